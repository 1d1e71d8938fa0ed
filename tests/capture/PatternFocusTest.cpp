// The test pattern out of focus, as the focus measures see it.
#include "capture/synthetic/PatternBlur.h"
#include "capture/synthetic/PatternFont.h"
#include "capture/synthetic/PatternPainter.h"
#include "capture/synthetic/SyntheticSource.h"
#include "imaging/FocusMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Rows are packed with no padding, so the stride is Width times Bpp; the view points into Bytes
// and is valid only while this object lives.
struct TPainted {
    int Width, Height, Bpp;
    std::vector<std::uint8_t> Bytes;
    TFrameView View() const { return {Bytes.data(), Width, Height, static_cast<std::ptrdiff_t>(Width) * Bpp, Bpp}; }
};

// The counter is off so that two paintings with the same focus and phase are byte for byte equal.
// Bpp is 2 for YUY2 and 3 for RGB24, so the default 720 x 576 RGB frame is 1,244,160 bytes.
TPainted Paint(int focus, std::int64_t phase, TPatternFormat format = TPatternFormat::RGB24, int width = 720, int height = 576)
{
    TPatternLook look;
    look.Caption = "FOCUS " + std::to_string(focus);
    look.ShowCounter = false;
    look.Focus = focus;
    TPatternPainter painter;
    TPainted p{width, height, format == TPatternFormat::YUY2 ? 2 : 3, {}};
    p.Bytes.resize(static_cast<std::size_t>(width) * height * p.Bpp);
    painter.Paint(format, width, height, look, 0, phase, p.Bytes.data(), static_cast<std::ptrdiff_t>(width) * p.Bpp);
    return p;
}

// The caption band's height in rows: kGlyphHeight plus four, times one scale step per full 240
// rows, at least one step and never more than the frame. At 120 rows the scale is 1, at 576 rows
// it is 2.
int Band(int height)
{
    return std::min(height, (kGlyphHeight + 4) * std::max(1, height / 240));
}

TEST(PatternFocus, FrameIsTheSharpSceneBlurredByTheFocusValue)
{
    // Phase 0 puts the box in the scene's top left corner, where its blur
    // wraps to the right edge; the others put it inside and at the bottom.
    for (TPatternFormat format : {TPatternFormat::RGB24, TPatternFormat::YUY2})
        for (int focus : {1, 4, 10})
            for (std::int64_t phase : {0, 7, 31, 50}) {
                SCOPED_TRACE(testing::Message() << (format == TPatternFormat::YUY2 ? "YUY2" : "RGB") << " focus " << focus << " phase " << phase);
                const TPainted painted = Paint(focus, phase, format, 160, 120);
                TPainted expected = Paint(0, phase, format, 160, 120);
                // The caption reads "FOCUS" with the focus value, so the band has to come from a
                // painting at that focus, not from the sharp one.
                TPainted caption = Paint(focus, phase, format, 160, 120);
                const int band = Band(120);
                const std::ptrdiff_t stride = 160 * expected.Bpp;
                // The sharp scene is copied out because the blur writes into the expected buffer's
                // rows; source and destination must not be the same memory.
                std::vector<std::uint8_t> scene(expected.Bytes.begin() + band * stride, expected.Bytes.end());
                BlurPattern(format, scene.data(), stride, 160, 120 - band, focus, true, expected.Bytes.data() + band * stride, stride);
                // The caption band stays as painted, sharp.
                std::copy(caption.Bytes.begin(), caption.Bytes.begin() + band * stride, expected.Bytes.begin());
                // The whole frame must match exactly; SCOPED_TRACE names the format, focus and
                // phase of the first combination that fails.
                ASSERT_TRUE(painted.Bytes == expected.Bytes);
            }
}

TEST(PatternFocus, NoBlurPaintsAsBefore)
{
    TPatternLook look;
    ASSERT_EQ(look.Focus, 0);
    TPainted a = Paint(0, 12, TPatternFormat::YUY2, 160, 120);
    // An unblurred scene row is the bars: few distinct values.
    const int y = 60;
    // A YUY2 row of 160 pixels is 320 bytes; row 60 is counted for its distinct byte values.
    std::vector<std::uint8_t> row(a.Bytes.begin() + y * 320, a.Bytes.begin() + (y + 1) * 320);
    std::sort(row.begin(), row.end());
    EXPECT_LT(std::unique(row.begin(), row.end()) - row.begin(), 30);
}

// The peaked share of the scene (below the caption band).
double PeakedShare(const TPainted& p)
{
    std::vector<std::uint8_t> mask;
    FocusPeakingMask(p.View(), kPeakingDefault, mask);
    // Counting starts one row below the caption band and divides by the pixels from there to the
    // end, one mask byte per pixel, so the caption text never adds to the share.
    const std::size_t from = static_cast<std::size_t>(Band(p.Height) + 1) * p.Width;
    const auto marked = std::count(mask.begin() + static_cast<std::ptrdiff_t>(from), mask.end(), 255);
    return static_cast<double>(marked) / static_cast<double>(mask.size() - from);
}

TEST(PatternFocus, SharpnessRisesAsTheBlurGoesFromTenToNothing)
{
    TBestSharpness best;
    // Starting at -1 lets the first measurement pass the rise check. Each step toward focus 0 must
    // be strictly sharper, so the best mark moves to every new value.
    double previous = -1;
    double sharpest = 0;
    for (int focus = 10; focus >= 0; --focus) {
        const TPainted p = Paint(focus, 0);
        const double s = Sharpness(p.View());
        EXPECT_GT(s, previous) << "focus " << focus;
        previous = s;
        best.Add(s);
        EXPECT_EQ(best.Best(), s) << "focus " << focus;
        sharpest = s;
    }
    // Turning past the best point again leaves the mark where it was.
    for (int focus : {3, 6})
        best.Add(Sharpness(Paint(focus, 0).View()));
    EXPECT_EQ(best.Best(), sharpest);
}

TEST(PatternFocus, PeakingMarksTheEdgesOnlyWhenSharp)
{
    // The sharp pattern must mark more than half a percent of the scene; at focus 10 less than one
    // in ten thousand pixels may be marked.
    const double sharp = PeakedShare(Paint(0, 0));
    const double blurred = PeakedShare(Paint(10, 0));
    EXPECT_GT(sharp, 0.005);
    EXPECT_LT(blurred, 0.0001);
}

TEST(SyntheticSource, FocusControlBlursThePattern)
{
    const auto owner = std::make_shared<TSyntheticVideoSource>(TSyntheticKind::Pattern, "Kavelo Test Pattern");
    TSyntheticVideoSource& source = *owner;
    std::vector<TDeviceControl> controls;
    ASSERT_EQ(source.GetControls(controls), S_OK);
    const auto focus = std::find_if(controls.begin(), controls.end(), [](const TDeviceControl& c) { return c.Name == "Focus"; });
    ASSERT_NE(focus, controls.end());
    EXPECT_EQ(focus->Type, TDeviceControlType::Integer);
    EXPECT_EQ(focus->Minimum, 0);
    EXPECT_EQ(focus->Maximum, 10);
    EXPECT_EQ(focus->Default, 0);
    EXPECT_EQ(source.Look().Focus, 0) << "sharp until moved";

    std::int64_t value = -1;
    ASSERT_EQ(source.SetControlValue(focus->Id, 6), S_OK);
    ASSERT_EQ(source.GetControlValue(focus->Id, value), S_OK);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(source.Look().Focus, 6);
    // Values outside 0 to 10 are refused with E_INVALIDARG, and the stored focus keeps its last
    // accepted value, 6.
    for (std::int64_t bad : {-1, 11, 1000})
        EXPECT_EQ(source.SetControlValue(focus->Id, bad), E_INVALIDARG) << bad;
    EXPECT_EQ(source.Look().Focus, 6) << "a refused value changes nothing";

    const auto usb = std::make_shared<TSyntheticVideoSource>(TSyntheticKind::Usb2, "USB 2.0 Capture");
    // The id found on the pattern source is refused by a source of the Usb2 kind.
    EXPECT_EQ(usb->SetControlValue(focus->Id, 3), E_INVALIDARG) << "only the pattern has a lens";
}

} // namespace
