/*
 * Paces the reading of libgphoto2's events after a capture: NextWait gives the next wait, the
 * caller reports each event to Seen, and the loop ends when NextWait gives nothing.
 */
#include "camera/gphoto2/GpCaptureDrain.h"

#include <algorithm>

std::optional<int> TGpCaptureDrain::NextWait(std::int64_t nowMs) const
{
    if (over_ || events_ >= kMaxEvents || nowMs - start_ >= kLimitMs)
        return std::nullopt;
    // Once complete, only what is queued already.
    if (complete_)
        return 0;
    const std::int64_t quiet = quietFrom_ + kQuietMs - nowMs;
    const std::int64_t limit = start_ + kLimitMs - nowMs;
    // Start 0, file at 9500, now 9800: quiet 700, limit 200, wait 200.
    return static_cast<int>(std::clamp<std::int64_t>(std::min(quiet, limit), 0, kQuietMs));
}

void TGpCaptureDrain::Seen(TGpEvent event, std::int64_t nowMs)
{
    ++events_;
    switch (event) {
    case TGpEvent::Timeout:
        over_ = true;
        break;
    case TGpEvent::FileAdded:
        quietFrom_ = nowMs;
        break;
    case TGpEvent::CaptureComplete:
        complete_ = true;
        break;
    case TGpEvent::Other:
        break;
    }
}
