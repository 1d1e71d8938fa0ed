/*
 * Checks that MeasureFocusAid, which fills one TFocusAidResult from a frame and a
 * TFocusAidSettings, agrees with the single measures it combines: Sharpness, FocusPeakingMask,
 * ClippedMask, FrameHistogram and Loupe. Further tests check that it measures only what the
 * settings switch on and that a reused result object is cleared on each call. FocusRegion and
 * LoupeSource are checked for clamping their rectangles to the frame, and bad settings must throw.
 * The cases run on the 60 x 40 scene from Scene.
 */
#include "FrameTestUtil.h"
#include "imaging/FocusAidMeasure.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 60 x 40 frame: dark left half, a bright right half, a burnt-out corner.
TTestFrame Scene(int bpp = 4)
{
    TTestFrame f(60, 40, bpp);
    // Only x >= 30 and y >= 30 is 255, a 30 x 10 burnt-out block; this is the 300 clipped pixels
    // expected below.
    f.Fill([](int x, int y) { return x >= 30 && y >= 30 ? 255 : x < 30 ? 40 : 160; });
    return f;
}

TEST(FocusAidMeasure, AgreesWithTheSingleMeasures)
{
    for (int bpp : {3, 4}) {
        SCOPED_TRACE(std::to_string(bpp) + " bytes a pixel");
        const TTestFrame f = Scene(bpp);
        TFocusAidSettings s;
        s.Focus = s.Exposure = true;
        s.Region = {20, 5, 20, 20};
        s.LoupeFactor = 4;
        s.LoupeSide = 40;
        TFocusAidResult r;
        MeasureFocusAid(f.View(), s, r);

        EXPECT_EQ(r.Region, s.Region);
        EXPECT_DOUBLE_EQ(r.Sharpness, Sharpness(f.View(), s.Region));
        std::vector<std::uint8_t> peaking, clipped;
        EXPECT_EQ(r.PeakingCount, FocusPeakingMask(f.View(), s.Threshold, peaking));
        EXPECT_EQ(r.ClippedCount, ClippedMask(f.View(), clipped));
        const TFrameHistogram h = FrameHistogram(f.View(), kLiveHistogramStep);
        EXPECT_EQ(r.Histogram.Luma, h.Luma);
        EXPECT_EQ(r.Histogram.Red, h.Red);
        // The tint: clipped highlights over peaking, the frame elsewhere.
        ASSERT_EQ(r.Overlay.size(), 60u * 40u);
        for (std::size_t i = 0; i < r.Overlay.size(); ++i) {
            // Clipped wins over peaking where both masks mark a pixel; pixels that neither mask
            // marks must be 0.
            const std::uint32_t want = clipped[i] ? OverlayPixel(s.ClippedColour)
                                       : peaking[i] ? OverlayPixel(s.PeakingColour)
                                                    : 0u;
            ASSERT_EQ(r.Overlay[i], want) << "pixel " << i;
        }
        // The loupe: 10 x 10 frame pixels around the region's centre, 4 times.
        EXPECT_EQ(r.LoupeSource, (TPixelRect{25, 10, 10, 10}));
        const TFrameImage loupe = Loupe(f.View(), r.LoupeSource, 4);
        EXPECT_EQ(r.Loupe.Width, 40);
        EXPECT_EQ(r.Loupe.Pixels, loupe.Pixels);
    }
}

TEST(FocusAidMeasure, MeasuresOnlyWhatIsSwitchedOn)
{
    const TTestFrame f = Scene();
    TFocusAidResult r;
    TFocusAidSettings s;
    s.Exposure = true;
    MeasureFocusAid(f.View(), s, r);
    EXPECT_EQ(r.PeakingCount, 0u);
    EXPECT_EQ(r.Sharpness, 0);
    EXPECT_EQ(r.Loupe.Width, 0);
    // Exposure alone still counts the 30 x 10 clipped block and tints (35, 35) inside it, while
    // pixel 0 lies in the dark half.
    EXPECT_EQ(r.ClippedCount, 30u * 10u);
    EXPECT_EQ(r.Overlay[35 * 60 + 35], OverlayPixel(s.ClippedColour));
    EXPECT_EQ(r.Overlay[0], 0u);

    // The same result object measured again forgets what it held.
    s.Exposure = false;
    s.Focus = true;
    // With factor 0 no loupe is made, as the width check below shows.
    s.LoupeFactor = 0;
    MeasureFocusAid(f.View(), s, r);
    EXPECT_EQ(r.ClippedCount, 0u);
    // The dark half has grey 40, so a zero count there shows the histogram was cleared once
    // exposure was switched off.
    EXPECT_EQ(r.Histogram.Luma[40], 0u);
    EXPECT_GT(r.PeakingCount, 0u);
    EXPECT_EQ(r.Overlay[35 * 60 + 35], 0u);
    EXPECT_EQ(r.Loupe.Width, 0);

    s.Focus = false;
    MeasureFocusAid(f.View(), s, r);
    // With both measures off no overlay is produced at all.
    EXPECT_TRUE(r.Overlay.empty());
}

TEST(FocusAidMeasure, RegionFallsBackToTheCentreThird)
{
    struct TCase {
        const char* Name;
        TPixelRect Region, Judged;
    };
    // A missing or wholly outside region becomes the centre third, 60 / 3 = 20 and 40 / 3 = 13
    // giving {20, 13, 20, 13}; a partly outside one is cut at the frame edge.
    const TCase cases[] = {
        {"none", {}, {20, 13, 20, 13}},
        {"inside", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"partly outside", {50, 30, 40, 40}, {50, 30, 10, 10}},
        {"wholly outside", {100, 100, 10, 10}, {20, 13, 20, 13}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FocusRegion(c.Region, 60, 40), c.Judged);
    }
}

TEST(FocusAidMeasure, LoupeSourceStaysInTheFrame)
{
    struct TCase {
        const char* Name;
        TPixelRect Region;
        int Factor, Side;
        TPixelRect Source;
    };
    // Factor 2 and side 20 need a 10 x 10 source centred on the region and pushed back inside the
    // frame at its edges; a side larger than the frame gives the whole frame.
    const TCase cases[] = {
        {"centre", {}, 2, 20, {25, 14, 10, 10}},
        {"top left corner", {0, 0, 4, 4}, 2, 20, {0, 0, 10, 10}},
        {"bottom right corner", {56, 36, 4, 4}, 4, 40, {50, 30, 10, 10}},
        {"larger than the frame", {}, 2, 200, {0, 0, 60, 40}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LoupeSource(c.Region, 60, 40, c.Factor, c.Side), c.Source);
    }
}

TEST(FocusAidMeasure, RefusesBadSettings)
{
    const TTestFrame f = Scene();
    TFocusAidResult r;
    TFocusAidSettings s;
    s.Focus = true;
    // Factor 3 is refused while 2 is accepted; a threshold of 0 and an empty frame view are
    // refused as well.
    s.LoupeFactor = 3;
    EXPECT_THROW(MeasureFocusAid(f.View(), s, r), Exception);
    s.LoupeFactor = 2;
    s.Threshold = 0;
    EXPECT_THROW(MeasureFocusAid(f.View(), s, r), Exception);
    s.Threshold = kPeakingDefault;
    EXPECT_THROW(MeasureFocusAid(TFrameView{}, s, r), Exception);
}

} // namespace
