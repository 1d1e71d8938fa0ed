/*
 * Each setter checks its input, returns early when nothing changes, and otherwise calls Changed to
 * bump the revision. Accept then rejects any measurement taken under an older revision. Turning
 * focus on or off and changing the region also reset the best sharpness or drop the current
 * result, so stale readings are not shown.
 */
#include "capture/FocusAid.h"

#include <string>

void TFocusAid::SetFocus(bool on)
{
    // An unchanged value does not bump the revision, so measurements already in flight stay
    // acceptable.
    if (on == settings_.Focus)
        return;
    settings_.Focus = on;
    // Only switching the aid on starts a new best value.
    if (on)
        best_.Reset();
    // The last tint showed what was on; it must not outlive the switch.
    result_.reset();
    Changed();
}

void TFocusAid::SetExposure(bool on)
{
    if (on == settings_.Exposure)
        return;
    settings_.Exposure = on;
    result_.reset();
    Changed();
}

void TFocusAid::SetPeakingColour(TRGBQuad colour)
{
    if (colour == settings_.PeakingColour)
        return;
    settings_.PeakingColour = colour;
    Changed();
}

void TFocusAid::SetThreshold(int threshold)
{
    // Out-of-range values throw before any state changes.
    if (threshold < 1 || threshold > 255)
        throw Exception("Invalid edge threshold: " + std::to_string(threshold) + " (1 to 255)");
    if (threshold == settings_.Threshold)
        return;
    settings_.Threshold = threshold;
    Changed();
}

void TFocusAid::SetLoupeFactor(int factor)
{
    if (factor != 0 && factor != 2 && factor != 4)
        throw Exception("Invalid loupe magnification: " + std::to_string(factor) + " (0, 2 or 4)");
    if (factor == settings_.LoupeFactor)
        return;
    settings_.LoupeFactor = factor;
    Changed();
}

void TFocusAid::SetRegion(TPixelRect region)
{
    if (region.Width < 0 || region.Height < 0)
        throw Exception("Invalid region size: " + std::to_string(region.Width) + " x " + std::to_string(region.Height));
    // Every empty region becomes {}, so, for example, a 0 x 50 region at (10, 10) compares equal
    // to the default.
    if (region.Empty())
        region = {};
    if (region == settings_.Region)
        return;
    settings_.Region = region;
    best_.Reset();
    Changed();
}

bool TFocusAid::Accept(std::shared_ptr<const TFocusAidResult> result)
{
    // A null result or one measured under older settings is refused.
    if (!result || result->Revision != revision_)
        return false;
    // frameWidth_ stays 0 until the first result arrives, so that result never counts as a size
    // change. On a size change the revision is bumped, which also refuses every other measurement
    // still in flight for the old size.
    if (frameWidth_ && (result->Width != frameWidth_ || result->Height != frameHeight_)) {
        frameWidth_ = result->Width;
        frameHeight_ = result->Height;
        settings_.Region = {};
        best_.Reset();
        result_.reset();
        Changed();
        return false;
    }
    frameWidth_ = result->Width;
    frameHeight_ = result->Height;
    // Only focus measurements feed the best value.
    if (result->Focus)
        best_.Add(result->Sharpness);
    result_ = std::move(result);
    return true;
}
