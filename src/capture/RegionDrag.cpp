/*
 * Converts points and rectangles between video-surface pixels and frame pixels by integer
 * proportion, and tracks a mouse drag as a rectangle in frame pixels. SetGeometry must come before
 * Press, which starts a drag only when all four sizes are positive. Move and Release then map each
 * position into the frame, and Current orders the two corners so a drag in any direction gives a
 * rectangle with non-negative sides.
 */
#include "capture/RegionDrag.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Scales v from one size to another, in 64 bits so large sizes cannot overflow.
int Scale(long long v, int from, int to)
{
    // Integer division truncates toward zero: from 640 to 720, v 100 gives 72000 / 640 = 112.
    // Every caller checks that from is at least 1 first.
    return static_cast<int>(v * to / from);
}

} // namespace

TSurfacePoint SurfaceToFrame(TSurfacePoint p, int surfaceWidth, int surfaceHeight, int frameWidth, int frameHeight)
{
    if (surfaceWidth < 1 || surfaceHeight < 1 || frameWidth < 1 || frameHeight < 1)
        return {};
    // Clamping before scaling keeps the result within the frame: on a 640-wide surface x -5
    // becomes 0, and x 700 becomes 640, which maps to frameWidth.
    const int x = std::clamp(p.X, 0, surfaceWidth), y = std::clamp(p.Y, 0, surfaceHeight);
    // A point on the surface's far edge is the frame's far edge (a corner, not a pixel).
    return {Scale(x, surfaceWidth, frameWidth), Scale(y, surfaceHeight, frameHeight)};
}

TPixelRect FrameToSurface(TPixelRect r, int surfaceWidth, int surfaceHeight, int frameWidth, int frameHeight)
{
    if (surfaceWidth < 1 || surfaceHeight < 1 || frameWidth < 1 || frameHeight < 1 || r.Width < 0 || r.Height < 0)
        return {};
    // Only the part inside the frame is mapped; when nothing of it remains, the result is empty.
    const TPixelRect c = ClipRect(r, frameWidth, frameHeight);
    if (c.Empty())
        return {};
    const int left = Scale(c.Left, frameWidth, surfaceWidth), top = Scale(c.Top, frameHeight, surfaceHeight);
    // The far edges are scaled on their own and the size is taken as their difference; the sums
    // are formed in 64 bits.
    const int right = Scale(static_cast<long long>(c.Left) + c.Width, frameWidth, surfaceWidth);
    const int bottom = Scale(static_cast<long long>(c.Top) + c.Height, frameHeight, surfaceHeight);
    // A rectangle that shrinks below a pixel keeps sides of at least 1: Left 100, Width 1 from 720
    // to 360 gives left 50 and right 50, so width 1, not 0.
    return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

void TRegionDrag::SetGeometry(int surfaceWidth, int surfaceHeight, int frameWidth, int frameHeight)
{
    surfaceWidth_ = surfaceWidth;
    surfaceHeight_ = surfaceHeight;
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
}

void TRegionDrag::Press(TSurfacePoint p)
{
    // Without all four sizes no drag starts, and Release then returns none.
    dragging_ = frameWidth_ > 0 && frameHeight_ > 0 && surfaceWidth_ > 0 && surfaceHeight_ > 0;
    start_ = end_ = SurfaceToFrame(p, surfaceWidth_, surfaceHeight_, frameWidth_, frameHeight_);
}

void TRegionDrag::Move(TSurfacePoint p)
{
    if (dragging_)
        end_ = SurfaceToFrame(p, surfaceWidth_, surfaceHeight_, frameWidth_, frameHeight_);
}

TPixelRect TRegionDrag::Current() const
{
    if (!dragging_)
        return {};
    const int left = std::min(start_.X, end_.X), top = std::min(start_.Y, end_.Y);
    // Corners in any order give the same rectangle: start (50,40) and end (10,60) give left 10,
    // top 40, 40 x 20.
    return {left, top, std::abs(end_.X - start_.X), std::abs(end_.Y - start_.Y)};
}

std::optional<TPixelRect> TRegionDrag::Release(TSurfacePoint p)
{
    if (!dragging_)
        return std::nullopt;
    Move(p);
    const TPixelRect r = Current();
    // The drag ends whether or not the rectangle is kept.
    dragging_ = false;
    // A 40 x 5 drag is under MinSide in height, so it counts as a click.
    if (r.Width < MinSide || r.Height < MinSide)
        return std::nullopt;
    return r;
}
