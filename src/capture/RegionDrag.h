#pragma once

#include "imaging/FrameView.h"

#include <optional>

struct TSurfacePoint {
    int X = 0;
    int Y = 0;
};

// The video surface shows the whole frame scaled over its whole area; these
// map between its pixels and the frame's. Points outside either are pulled
// to the nearest edge. Sizes below 1 map everything to 0.
TSurfacePoint SurfaceToFrame(TSurfacePoint p, int surfaceWidth, int surfaceHeight, int frameWidth, int frameHeight);
TPixelRect FrameToSurface(TPixelRect r, int surfaceWidth, int surfaceHeight, int frameWidth, int frameHeight);

// The operator drags the focus region over the video: from where the button
// went down to where the mouse is, in any direction, clipped to the frame.
class TRegionDrag {
public:
    // Smaller rectangles (in frame pixels, either side) are a click, not a region.
    static constexpr int MinSide = 8;

    // The surface and frame sizes the positions refer to.
    void SetGeometry(int surfaceWidth, int surfaceHeight, int frameWidth, int frameHeight);

    void Press(TSurfacePoint p);
    void Move(TSurfacePoint p);
    // Ends the drag: the new region in frame pixels, or none for a click or
    // a drag without a frame.
    std::optional<TPixelRect> Release(TSurfacePoint p);
    void Cancel() { dragging_ = false; }

    bool Dragging() const { return dragging_; }
    // The rectangle so far, in frame pixels (empty when not dragging).
    TPixelRect Current() const;

private:
    int surfaceWidth_ = 0, surfaceHeight_ = 0, frameWidth_ = 0, frameHeight_ = 0;
    bool dragging_ = false;
    TSurfacePoint start_, end_; // in frame pixels
};
