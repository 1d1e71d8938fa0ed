/*
 * Checks TRegionDrag, which turns a press, moves and a release on a display surface into a
 * rectangle in frame pixels. It also checks the FrameToSurface and SurfaceToFrame conversions
 * between the two spaces. Each drag sets the geometry first. The rectangle is scaled by frame size
 * over surface size and clipped to the frame. There is no rectangle for a click, a drag too narrow
 * or wholly outside, a cancelled drag, or a zero-size frame.
 */
#include "capture/RegionDrag.h"

#include <gtest/gtest.h>

namespace {

struct TDragCase {
    const char* Name;
    TSurfacePoint From, To;
    std::optional<TPixelRect> Region;
};

// A 200 x 100 surface showing a 400 x 300 frame: 2 frame pixels across, 3 down, per surface pixel.
const TDragCase kDrags[] = {
    {"down and right", {10, 10}, {60, 40}, TPixelRect{20, 30, 100, 90}},
    {"up and left", {60, 40}, {10, 10}, TPixelRect{20, 30, 100, 90}},
    {"past the right and bottom edges", {150, 50}, {500, 900}, TPixelRect{300, 150, 100, 150}},
    {"past the left and top edges", {20, 20}, {-40, -3}, TPixelRect{0, 0, 40, 60}},
    {"the whole surface", {0, 0}, {200, 100}, TPixelRect{0, 0, 400, 300}},
    {"a click", {30, 30}, {30, 30}, std::nullopt},
    {"too narrow to judge", {30, 30}, {33, 60}, std::nullopt},
    {"just wide enough", {30, 30}, {34, 60}, TPixelRect{60, 90, 8, 90}},
    {"wholly outside", {300, 300}, {400, 400}, std::nullopt},
};

TEST(RegionDrag, RectangleInFramePixelsClippedToTheFrame)
{
    for (const TDragCase& c : kDrags) {
        SCOPED_TRACE(c.Name);
        TRegionDrag drag;
        drag.SetGeometry(200, 100, 400, 300);
        drag.Press(c.From);
        EXPECT_TRUE(drag.Dragging());
        // The move goes halfway and stays on the start row, so the result must depend on the
        // release point alone.
        drag.Move({(c.From.X + c.To.X) / 2, c.From.Y});
        const std::optional<TPixelRect> r = drag.Release(c.To);
        EXPECT_FALSE(drag.Dragging());
        EXPECT_EQ(r.has_value(), c.Region.has_value());
        if (r && c.Region) {
            EXPECT_EQ(*r, *c.Region);
        }
    }
}

TEST(RegionDrag, ShowsTheRectangleWhileDragging)
{
    TRegionDrag drag;
    drag.SetGeometry(200, 100, 400, 300);
    EXPECT_TRUE(drag.Current().Empty());
    drag.Press({50, 50});
    drag.Move({40, 60});
    // 50 to 40 across is 10 surface pixels, so 20 frame pixels from x 80; 50 to 60 down is 10, so
    // 30 frame pixels from y 150.
    EXPECT_EQ(drag.Current(), (TPixelRect{80, 150, 20, 30}));
    drag.Cancel();
    EXPECT_FALSE(drag.Dragging());
    EXPECT_FALSE(drag.Release({100, 100}));
}

TEST(RegionDrag, NothingWithoutAFrame)
{
    TRegionDrag drag;
    drag.SetGeometry(200, 100, 0, 0);
    drag.Press({10, 10});
    EXPECT_FALSE(drag.Dragging());
    EXPECT_FALSE(drag.Release({100, 90}));
}

TEST(RegionDrag, FrameRectanglesOnTheSurface)
{
    struct TCase {
        const char* Name;
        TPixelRect Frame, Surface;
    };
    // Partly outside: 300 / 2 = 150 and 150 / 3 = 50, then clipped to the 200 x 100 surface, which
    // leaves 50 x 50. One frame pixel is a third of a surface pixel down, yet it is kept at 1 x 1.
    const TCase cases[] = {
        {"inside", {20, 30, 100, 90}, {10, 10, 50, 30}},
        {"partly outside", {300, 150, 400, 400}, {150, 50, 50, 50}},
        {"one pixel stays visible", {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"outside", {500, 500, 10, 10}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FrameToSurface(c.Frame, 200, 100, 400, 300), c.Surface);
    }
    EXPECT_TRUE(FrameToSurface({0, 0, 10, 10}, 0, 100, 400, 300).Empty());
    // Large sizes do not overflow.
    EXPECT_EQ(SurfaceToFrame({70000, 70000}, 70000, 70000, 60000, 60000).X, 60000);
}

} // namespace
