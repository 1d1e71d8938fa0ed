// The simulator's stage micrometer (scene=micrometer): a calibration drawn
// over its 1 mm scale gives the scene's pixel size, at every picture size and
// zoom, and measuring with it gives the known distances.

#include "SimControl.h"
#include "TempDir.h"

#include "camera/TarnDLL.h"
#include "camera/sim/SimMicrometer.h"
#include "camera/sim/SimScene.h"
#include "imaging/PictureFiles.h"
#include "imaging/PixelSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Centres of the dark lines crossing row y, to a fraction of a pixel: each
// run of darkened pixels weighted by how dark it is.
std::vector<double> LineCentres(const TBitmap& picture, int y)
{
    std::vector<double> centres;
    double weight = 0, moment = 0;
    for (int x = 0; x <= picture.Width(); ++x) {
        const int level = x < picture.Width() ? picture.Pixel(x, y).Green : 255;
        const double ink = std::max(0, 200 - level);
        if (ink > 0) {
            weight += ink;
            moment += ink * (x + 0.5);
        } else if (weight > 0) {
            centres.push_back(moment / weight);
            weight = moment = 0;
        }
    }
    return centres;
}

class SimulatorMicrometer : public ::testing::Test {
protected:
    TBitmap Capture(const std::string& settings, int resolution, int zoom = 0)
    {
        sim.Configure(settings);
        tarn = std::make_unique<TTarnDLL>(TSimControl::LibraryPath());
        tarn->Connect();
        tarn->SetPropResolution(resolution);
        if (zoom)
            tarn->SetPropOpticalZoom(zoom);
        tarn->Capture(0);
        tarn->Download(-1);
        return DecodeCapturedPicture(tarn->PictureStream.Memory(), tarn->PictureStream.Size());
    }

    TempDir dir;
    ScopedHome home{dir.Folder()};
    TSimControl sim;
    std::unique_ptr<TTarnDLL> tarn;
};

} // namespace

TEST_F(SimulatorMicrometer, CalibratingOverOneMillimetreGivesTheScenesPixelSize)
{
    const struct {
        const char* settings;
        int resolution;
        int zoom;
        int width;
        double umpp; // what the scene is drawn at
    } cases[] = {
        {"type=0;scene=micrometer", 14, 0, 1600, 1.0},          // full size
        {"type=0;scene=micrometer", 5, 0, 640, 2.5},            // SQ2: the same field in fewer pixels
        {"type=3;scene=micrometer;umpp=0.8", 6, 0, 1280, 0.8 * 2272 / 1280},
        {"type=0;scene=micrometer;umpp=2", 9, 142, 1280, 2.0 * 1600 / 1280 / 2.0}, // zoom half way: 2x
    };
    for (const auto& c : cases) {
        const TBitmap picture = Capture(c.settings, c.resolution, c.zoom);
        ASSERT_EQ(picture.Width(), c.width) << c.settings;
        const int y = int(MicrometerBaseY(picture.Height())) - 4;
        const std::vector<double> ticks = LineCentres(picture, y);
        ASSERT_EQ(ticks.size(), 101u) << c.settings << " " << c.resolution;

        const double umpp = PixelSizeFromLine(ticks[0], y, ticks[100], y, ParseLength("1mm"));
        EXPECT_NEAR(umpp, c.umpp, c.umpp * 0.005) << c.settings << " " << c.resolution;
        // Another known distance measured with that calibration: 0.35 mm.
        const double measured = LineLength(ticks[15], y, ticks[50], y) * umpp;
        EXPECT_NEAR(measured, 350.0, 3.5) << c.settings << " " << c.resolution;
    }
}

TEST_F(SimulatorMicrometer, AnUnusablePixelSizeSettingIsRefusedWithItsReason)
{
    ASSERT_TRUE(sim.Loaded());
    EXPECT_EQ(sim.TryConfigure("scene=micrometer;umpp=0.325"), 0) << sim.LastError();
    for (const char* bad : {"umpp=0", "umpp=-1", "umpp=abc", "umpp=1.5x", "umpp=5000", "umpp="}) {
        EXPECT_NE(sim.TryConfigure(bad), 0) << bad;
        EXPECT_NE(sim.LastError().find("umpp"), std::string::npos) << bad << ": " << sim.LastError();
    }
    EXPECT_NE(sim.TryConfigure("scene=ruler"), 0);
    EXPECT_NE(sim.LastError().find("micrometer"), std::string::npos) << sim.LastError();
}

// Live view frames are drawn from the same look: the field, not the frame
// size, sets the scale.
TEST(SimulatorMicrometerScene, ALiveViewSizedFrameShowsTheSameField)
{
    TSceneLook look;
    look.Micrometer = true;
    look.MicrometerField = 1600; // µm across
    const int width = 960, height = 640;
    const std::vector<std::uint8_t> rgb = RenderSpecimen(look, width, height);
    TBitmap frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            frame.ScanLine(y)[x] = rgb[std::size_t(y) * width * 3 + x];
    const int y = int(MicrometerBaseY(height)) - 4;
    const std::vector<double> ticks = LineCentres(frame, y);
    ASSERT_EQ(ticks.size(), 101u);
    EXPECT_NEAR(PixelSizeFromLine(ticks[0], y, ticks[100], y, 1000), 1600.0 / width, 1600.0 / width * 0.005);
}
