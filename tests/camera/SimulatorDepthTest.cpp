// The simulator's tilted slide (scene=depth): a band of the picture is sharp
// around the manual focus position and the rest blurs with its distance, in
// captures and live view alike; without the setting the slide is drawn as
// it always was.

#include "SimControl.h"
#include "TempDir.h"

#include "camera/TarnDLL.h"
#include "camera/sim/SimScene.h"
#include "imaging/FocusMeasure.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kStrips = 5;

// Manual focus positions whose focus depth is the middle of each strip:
// the slide's depth runs from 0 at the left edge to 1 at the right over 1..240.
constexpr std::array<int, kStrips> kStripFocus = {25, 73, 121, 168, 216};

struct TBgrPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Bgr;
    TFrameView View() const { return {Bgr.data(), Width, Height, static_cast<std::ptrdiff_t>(Width) * 3, 3}; }
};

TBgrPicture DecodeBgr(const std::uint8_t* data, std::size_t size)
{
    TBgrPicture out;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    out.Width = static_cast<int>(cinfo.output_width);
    out.Height = static_cast<int>(cinfo.output_height);
    out.Bgr.resize(static_cast<std::size_t>(out.Width) * out.Height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.Bgr.data() + static_cast<std::size_t>(cinfo.output_scanline) * out.Width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Sharpness of each vertical strip, left to right.
std::array<double, kStrips> StripSharpness(const TBgrPicture& picture)
{
    std::array<double, kStrips> s{};
    const int w = picture.Width / kStrips;
    for (int k = 0; k < kStrips; ++k)
        s[k] = Sharpness(picture.View(), TPixelRect{k * w, 0, w, picture.Height});
    return s;
}

class SimulatorDepth : public ::testing::Test {
protected:
    void SetUpCamera(const std::string& settings)
    {
        sim.Configure(settings);
        tarn = std::make_unique<TTarnDLL>(TSimControl::LibraryPath());
        tarn->Connect();
        tarn->SetPropResolution(5); // SQ2 of type 0: 640 x 480
    }

    TBgrPicture Shoot(int focusMode, int position)
    {
        tarn->SetPropFocusMode(focusMode);
        tarn->SetPropFocusPosition(position);
        tarn->Capture(0);
        tarn->Download(-1);
        return DecodeBgr(tarn->PictureStream.Memory(), tarn->PictureStream.Size());
    }

    TBgrPicture LiveFrame()
    {
        std::vector<std::uint8_t> frame;
        tarn->GetLiveViewFrame(frame);
        return DecodeBgr(frame.data(), frame.size());
    }

    TempDir dir;
    ScopedHome home{dir.Folder()};
    TSimControl sim;
    std::unique_ptr<TTarnDLL> tarn;
};

} // namespace

TEST_F(SimulatorDepth, OnlyTheStripAtTheFocusDepthIsSharp)
{
    SetUpCamera("type=0;scene=depth");
    std::array<std::array<double, kStrips>, kStrips> s{}; // [strip focused on][strip measured]
    for (int f = 0; f < kStrips; ++f)
        s[f] = StripSharpness(Shoot(3, kStripFocus[f]));
    for (int f = 0; f < kStrips; ++f) {
        SCOPED_TRACE("focus on strip " + std::to_string(f));
        const auto sharpest = std::max_element(s[f].begin(), s[f].end()) - s[f].begin();
        EXPECT_EQ(sharpest, f) << "the sharp band follows the focus position";
        // The same strip with the focus at the far end of the slide.
        const int far = f < kStrips / 2 ? kStrips - 1 : 0;
        EXPECT_GT(s[f][f], 3 * s[far][f]);
        // Blur grows with the distance from the focus depth.
        for (int k = 0; k + 1 < f; ++k)
            EXPECT_LT(s[f][k], s[f][k + 1]) << "strip " << k;
        for (int k = f + 1; k + 1 < kStrips; ++k)
            EXPECT_GT(s[f][k], s[f][k + 1]) << "strip " << k;
    }
}

TEST_F(SimulatorDepth, AutomaticFocusSettlesOnTheMiddle)
{
    SetUpCamera("type=0;scene=depth");
    for (const int mode : {1, 2}) {
        SCOPED_TRACE("focus mode " + std::to_string(mode));
        const auto s = StripSharpness(Shoot(mode, 1));
        EXPECT_EQ(std::max_element(s.begin(), s.end()) - s.begin(), kStrips / 2)
            << "a position set for manual focus does not move automatic focus";
    }
}

TEST_F(SimulatorDepth, LiveViewFollowsTheFocusPosition)
{
    SetUpCamera("type=0;scene=depth;lvfps=60");
    tarn->SetPropFocusMode(3);
    tarn->StartLiveView();
    for (const int f : {0, kStrips - 1, 1}) {
        SCOPED_TRACE("focus on strip " + std::to_string(f));
        tarn->SetPropFocusPosition(kStripFocus[f]);
        const TBgrPicture frame = LiveFrame();
        ASSERT_EQ(frame.Width, 960);
        const auto s = StripSharpness(frame);
        EXPECT_EQ(std::max_element(s.begin(), s.end()) - s.begin(), f);
    }
    tarn->StopLiveView();
}

TEST(SimulatorScene, WithoutDepthTheSlideIsDrawnAsBefore)
{
    // Digests of the flat slide as it was drawn before the tilted one
    // existed: plain with noise, and zoomed, defocused, cast and exposed.
    const auto digest = [](const std::vector<std::uint8_t>& bytes) {
        std::uint64_t h = 1469598103934665603ull;
        for (const std::uint8_t b : bytes)
            h = (h ^ b) * 1099511628211ull;
        return h;
    };
    TSceneLook plain;
    plain.Noise = 0.024;
    plain.Seed = 77;
    TSceneLook shaped;
    shaped.Magnification = 2.0;
    shaped.Defocus = 0.01;
    shaped.Gain[2] = 1.3;
    shaped.ExposureEv = 0.5;
    shaped.Seed = 5;
    shaped.Noise = 0.006;
    EXPECT_EQ(digest(RenderSpecimen(plain, 640, 480)), 0x67204cbe51544b58ull);
    EXPECT_EQ(digest(RenderSpecimen(shaped, 320, 200)), 0xc779537b9bd8c6ecull);

    // A tilted slide focused on its middle differs from the flat one at
    // the sides only.
    TSceneLook tilted = plain;
    tilted.Depth = true;
    const std::vector<std::uint8_t> flat = RenderSpecimen(plain, 640, 480);
    const std::vector<std::uint8_t> depth = RenderSpecimen(tilted, 640, 480);
    ASSERT_EQ(depth.size(), flat.size());
    EXPECT_NE(depth, flat);
    for (int y = 0; y < 480; y += 37)
        EXPECT_TRUE(std::equal(&flat[(y * 640 + 300) * 3], &flat[(y * 640 + 340) * 3], &depth[(y * 640 + 300) * 3]))
            << "row " << y;
}

TEST_F(SimulatorDepth, TheFlatSlideIsTheDefault)
{
    // A fresh camera's first picture has the same noise whatever the scene.
    const auto shoot = [this](const std::string& settings) {
        SetUpCamera(settings);
        return Shoot(3, kStripFocus[0]).Bgr;
    };
    const std::vector<std::uint8_t> unset = shoot("type=0");
    EXPECT_EQ(shoot("type=0;scene=slide"), unset);
    EXPECT_NE(shoot("type=0;scene=depth"), unset);
}
