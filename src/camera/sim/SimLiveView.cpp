/*
 * Implements TSimLiveView on a steady clock. Frame numbers come from the time since Start; Next
 * hands each number out at most once and draws it, and NextDue says when the following number
 * begins. Draw reuses a cached specimen render, which SetLook discards when any look field
 * changes, and encodes each frame as a plain JFIF.
 */
#include "camera/sim/SimLiveView.h"

#include "camera/sim/SimShot.h"

#include <algorithm>
#include <cmath>

namespace {

// Live view JPEGs are small and plain: no EXIF, as the bodies send them.
constexpr int kQuality = 75;

} // namespace

TSimLiveView::TSimLiveView(int width, int height, int fps) : width_(width), height_(height), fps_(fps) {}

void TSimLiveView::Start(TClock::time_point now)
{
    // Starting while already on keeps the old start time; a fresh start resets handed_ to -1 so
    // frame 0 is due at once.
    if (on_)
        return;
    on_ = true;
    start_ = now;
    handed_ = -1;
}

void TSimLiveView::Stop()
{
    on_ = false;
}

long long TSimLiveView::FrameNumber(TClock::time_point now) const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
    // Floors elapsed time times rate: at 30 fps, 100000 µs gives frame 3, and times before start_
    // count as frame 0.
    return std::max<long long>(0, elapsed) * fps_ / 1000000;
}

TSimLiveView::TFrame TSimLiveView::Next(TClock::time_point now)
{
    const long long n = FrameNumber(now);
    if (n == handed_)
        return nullptr;
    handed_ = n;
    return Draw(n);
}

TSimLiveView::TClock::time_point TSimLiveView::NextDue() const
{
    const long long next = handed_ + 1;
    // Rounds up to whole microseconds so that FrameNumber has advanced by then. At 30 fps after
    // frame 0, 1000000/30 is 33333 remainder 10, giving 33334 µs, where FrameNumber yields 1;
    // 33333 would still yield 0.
    return start_ + std::chrono::microseconds(next * 1000000 / fps_ + (next * 1000000 % fps_ ? 1 : 0));
}

void TSimLiveView::SetLook(const TSceneLook& look)
{
    const bool same = look.Magnification == look_.Magnification && look.Defocus == look_.Defocus &&
                      std::equal(look.Gain, look.Gain + 3, look_.Gain) && look.ExposureEv == look_.ExposureEv &&
                      look.Noise == look_.Noise && look.Seed == look_.Seed && look.Depth == look_.Depth &&
                      look.FocusDepth == look_.FocusDepth && look.Micrometer == look_.Micrometer &&
                      look.MicrometerField == look_.MicrometerField;
    if (same)
        return;
    look_ = look;
    scene_.clear();
}

TSimLiveView::TFrame TSimLiveView::Draw(long long number)
{
    if (scene_.empty())
        scene_ = RenderSpecimen(look_, width_, height_);
    // A dark particle crossing the field once every four seconds or so,
    // wobbling up and down; only its square is redrawn on a copy.
    std::vector<std::uint8_t> rgb = scene_;
    const double t = static_cast<double>(number) / fps_;
    const int r = std::max(4, height_ / 40);
    // Moves a quarter of the width per second and wraps by fmod; vertically it swings a quarter of
    // the height either way, with a period of π seconds.
    const int cx = static_cast<int>(std::fmod(t * width_ / 4.0, width_));
    const int cy = height_ / 2 + static_cast<int>(height_ / 4 * std::sin(t * 2.0));
    for (int y = std::max(0, cy - r); y < std::min(height_, cy + r + 1); ++y)
        for (int x = std::max(0, cx - r); x < std::min(width_, cx + r + 1); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width_ + x) * 3];
                p[0] = static_cast<std::uint8_t>(p[0] / 4);
                p[1] = static_cast<std::uint8_t>(p[1] / 4 + 20);
                p[2] = static_cast<std::uint8_t>(p[2] / 4);
            }
    return std::make_shared<const std::vector<std::uint8_t>>(EncodeJpeg(rgb, width_, height_, kQuality, {}));
}
