// The synthetic devices' picture: it moves, counts, and follows the device's
// input, standard and picture controls.
#include "capture/graph/FrameConvert.h"
#include "capture/synthetic/PatternPainter.h"
#include "capture/synthetic/SyntheticSource.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Paints one frame into a buffer of width times height times bytes per pixel: 2 for YUY2 and 3
// otherwise, with a stride of one packed row. For 320 x 240 YUY2 that is 153600 bytes, with rows
// of 640.
std::vector<std::uint8_t> Paint(const TPatternLook& look, std::uint64_t counter, std::int64_t phase, TPatternFormat format = TPatternFormat::YUY2,
                                int width = 320, int height = 240)
{
    TPatternPainter painter;
    const int bpp = format == TPatternFormat::YUY2 ? 2 : 3;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * bpp);
    painter.Paint(format, width, height, look, counter, phase, frame.data(), width * bpp);
    return frame;
}

// YUY2 bytes alternate luma and chroma, so the even bytes are summed and divided by their count,
// 76800 for 320 x 240.
double MeanLuma(const std::vector<std::uint8_t>& yuy2)
{
    double sum = 0;
    for (std::size_t i = 0; i < yuy2.size(); i += 2)
        sum += yuy2[i];
    return sum / static_cast<double>(yuy2.size() / 2);
}

// The odd bytes are the U and V samples. Their mean distance from 128, which is no colour,
// measures how coloured the picture is.
double MeanChroma(const std::vector<std::uint8_t>& yuy2)
{
    double sum = 0;
    for (std::size_t i = 1; i < yuy2.size(); i += 2)
        sum += std::abs(yuy2[i] - 128);
    return sum / static_cast<double>(yuy2.size() / 2);
}

TEST(PatternPainter, MovesAndCounts)
{
    const TPatternLook look;
    const auto a = Paint(look, 5, 100);
    EXPECT_EQ(a, Paint(look, 5, 100)) << "the same frame twice is the same picture";
    EXPECT_NE(a, Paint(look, 5, 101)) << "time moves the picture";
    EXPECT_NE(a, Paint(look, 6, 100)) << "the counter shows";
}

TEST(PatternPainter, ControlsInputsAndCaptionChangeThePicture)
{
    TPatternLook look;
    const auto neutral = Paint(look, 0, 0);
    look.Brightness = 40;
    EXPECT_LT(MeanLuma(Paint(look, 0, 0)), MeanLuma(neutral) - 40);
    // Each look is reset to the defaults, so only one control differs from the neutral picture.
    look = TPatternLook();
    look.Contrast = 40;
    EXPECT_LT(MeanLuma(Paint(look, 0, 0)), MeanLuma(neutral) - 20);
    look = TPatternLook();
    look.Saturation = 0;
    // A saturation of 0 leaves almost no chroma: the mean distance from 128 is under 1.
    EXPECT_LT(MeanChroma(Paint(look, 0, 0)), 1.0);
    look = TPatternLook();
    look.Hue = 0;
    EXPECT_NE(Paint(look, 0, 0), neutral);
    look = TPatternLook();
    look.Input = 1;
    EXPECT_NE(Paint(look, 0, 0), neutral);
    look = TPatternLook();
    look.Caption = "PAL-B";
    const auto pal = Paint(look, 0, 0);
    look.Caption = "NTSC-M";
    EXPECT_NE(Paint(look, 0, 0), pal);
}

TEST(PatternPainter, RgbFramesShowTheSamePicture)
{
    const TPatternLook look;
    const auto yuv = Paint(look, 3, 7, TPatternFormat::YUY2, 64, 48);
    const auto rgb = Paint(look, 3, 7, TPatternFormat::RGB24, 64, 48);
    // RGB32 has 4 bytes per pixel, so the strides are 128 for 64 YUY2 pixels and 256 for the
    // converted rows.
    std::vector<std::uint8_t> converted(64 * 48 * 4);
    ConvertYUY2ToRGB32(yuv.data(), 128, converted.data(), 256, 64, 48);
    int differing = 0;
    for (int i = 0; i < 64 * 48; ++i)
        for (int c = 0; c < 3; ++c)
            differing += std::abs(converted[static_cast<std::size_t>(4 * i + c)] - rgb[static_cast<std::size_t>(3 * i + c)]) > 3;
    // Chroma is shared by pixel pairs in YUY2, so edges may differ.
    EXPECT_LT(differing, 64 * 48 / 10);
}

TEST(SyntheticSource, CaptionFollowsStandardAndInput)
{
    const auto owner = std::make_shared<TSyntheticVideoSource>(TSyntheticKind::Pattern, "Kavelo Test Pattern");
    TSyntheticVideoSource& source = *owner;
    EXPECT_EQ(source.Look().Caption, "Kavelo Test Pattern  PAL-B  COMPOSITE  720X576");
    source.put_TVFormat(AnalogVideo_SECAM_B);
    // Routing output 0 to input 1 makes the look's input 1 and changes the caption from COMPOSITE
    // to S-VIDEO.
    source.Crossbar()->Route(0, 1);
    source.Set(VideoProcAmp_Saturation, 10, 0);
    const TPatternLook look = source.Look();
    EXPECT_EQ(look.Caption, "Kavelo Test Pattern  SECAM-B  S-VIDEO  720X576");
    EXPECT_EQ(look.Input, 1);
    EXPECT_EQ(look.Saturation, 10);
}

} // namespace
