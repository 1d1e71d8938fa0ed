#pragma once

#include "imaging/FocusAidMeasure.h"

#include <cstdint>
#include <memory>

// The live video's focus and exposure aids as the operator sets them, and
// what the newest measurement said. The settings carry a revision, so a
// result measured with settings since changed is never shown or counted.
class TFocusAid {
public:
    const TFocusAidSettings& Settings() const { return settings_; }
    std::uint64_t Revision() const { return revision_; }
    bool Active() const { return settings_.Focus || settings_.Exposure; }

    // Switching the focus aid on starts a new best value.
    void SetFocus(bool on);
    void SetExposure(bool on);
    void SetPeakingColour(TRGBQuad colour);
    // 1..255; raises Exception otherwise.
    void SetThreshold(int threshold);
    // 0 (no loupe), 2 or 4; raises Exception otherwise.
    void SetLoupeFactor(int factor);
    // In frame pixels; empty goes back to the centre third. A different
    // region starts a new best value.
    void SetRegion(TPixelRect region);
    void ResetBest() { best_.Reset(); }

    // A measurement came back. Taken (true) only when measured with the
    // current settings; a frame of another size than before drops the
    // dragged region and the best value, which belonged to the old picture.
    bool Accept(std::shared_ptr<const TFocusAidResult> result);
    // The newest accepted measurement; none while the aids are off.
    const TFocusAidResult* Result() const { return Active() ? result_.get() : nullptr; }
    const TBestSharpness& Best() const { return best_; }

private:
    void Changed() { ++revision_; }

    TFocusAidSettings settings_;
    std::uint64_t revision_ = 1;
    std::shared_ptr<const TFocusAidResult> result_;
    TBestSharpness best_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
};
