// The program's windows when the capture device comes and goes: the panel's
// live video and the open setup dialog's device list follow without a
// restart; an unplugged device is told of once and its text stays in the
// black video area; plugged back in, the video comes back without a box.

#include "app/ApplicationWindows.h"

#include "camera/uPelionControl.h"
#include "capture/CapDeviceCatalogue.h"
#include "capture/VCap.h"
#include "config/uOptionsObject.h"
#include "config/uSetup.h"

#include "HotplugIo.h"
#include "TempDir.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

constexpr const char* Bus = "usb-0000:00:14.0-1";

class VideoHotplugWiringTest : public ::testing::Test {
protected:
    VideoHotplugWiringTest()
    {
        options.NoSave = true;
        SetOptions(&options);
        TVideoCapture::SetErrorHandler([this](const std::string& text) { captureErrors.push_back(text); });
    }
    ~VideoHotplugWiringTest() override
    {
        TVideoCapture::SetErrorHandler(nullptr);
        SetOptions(nullptr);
        ClearAllDevices();
    }

    QStringList SetupDevices()
    {
        QStringList names;
        for (int i = 0; i < windows->Setup().cbDevices->count(); ++i)
            names << windows->Setup().cbDevices->itemText(i);
        return names;
    }
    bool LiveImageTabShown()
    {
        TfrmSetup& setup = windows->Setup();
        return setup.PageControl->isTabVisible(setup.PageControl->indexOf(setup.tsLiveImage));
    }
    bool Previewing() { return windows->PelionControl().Cap->Previewing(); }

    TScopedHotplugIo io;
    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    ScopedEnvVar camera{"KAVELO_TARNDLL", (std::string(std::getenv("KAVELO_BIN_DIR")) + "/libTarnDLL-sim.so").c_str()};
    ScopedEnvVar messages{"KAVELO_MESSAGE_LOG", home.File("messages.log").c_str()};
    ScopedEnvVar noSynthetic{"KAVELO_SYNTHETIC_VIDEO", nullptr};
    // Video only from the devices plugged in: a camera without live view of its own.
    ScopedEnvVar simulated{"KAVELO_SIM", "lacks=liveview"};
    std::vector<std::string> captureErrors;
    TOptions options;
    std::unique_ptr<TApplicationWindows> windows = std::make_unique<TApplicationWindows>(options);
};

TEST_F(VideoHotplugWiringTest, ThePanelAndTheOpenSetupDialogFollowTheDevice)
{
    TfrmPelionControl& panel = windows->PelionControl();
    TfrmSetup& setup = windows->Setup();
    panel.ShowPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.Session().Connected(); }, 10000));
    ASSERT_TRUE(panel.NoVideo());
    panel.btnSetup->click();
    ASSERT_TRUE(setup.isVisible());
    EXPECT_FALSE(LiveImageTabShown());

    // The first device to arrive starts the live video and gets its page.
    io->Plug("/dev/video0", "Cam", Bus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Previewing(); }, 30000));
    EXPECT_FALSE(panel.NoVideo());
    EXPECT_EQ(options.CapSource, "Cam");
    ASSERT_TRUE(QTest::qWaitFor([&] { return LiveImageTabShown(); }, 30000));
    EXPECT_EQ(SetupDevices(), QStringList{"Cam"});
    EXPECT_EQ(setup.cbDevices->currentText(), "Cam");

    // Unplugged: told once; the video area says so; the dialog's list empties.
    io->Unplug("/dev/video0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return SetupDevices().isEmpty() && !captureErrors.empty(); }, 30000));
    EXPECT_EQ(captureErrors, std::vector<std::string>{DeviceDisconnectedText});
    EXPECT_EQ(io->OpenDescriptors("/dev/video0"), 0);
    EXPECT_EQ(panel.Cap->StatusText(), DeviceDisconnectedText);
    EXPECT_EQ(panel.Cap->geometry(), panel.pnlVideo->rect()) << "the text sits in the middle of the black area";
    EXPECT_FALSE(panel.NoVideo());

    // Back under another node: the video and the dialog's choice come back, no box.
    io->Plug("/dev/video1", "Cam", Bus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Previewing() && SetupDevices() == QStringList{"Cam"}; }, 30000));
    EXPECT_EQ(setup.cbDevices->currentText(), "Cam");
    EXPECT_EQ(panel.Cap->StatusText(), "");
    EXPECT_EQ(options.CapSource, "Cam");
    EXPECT_EQ(captureErrors, std::vector<std::string>{DeviceDisconnectedText});

    // Choosing it again in the dialog works as for any device.
    emit setup.cbDevices->activated(0);
    EXPECT_TRUE(Previewing());
    EXPECT_EQ(panel.Cap->VideoDeviceName(), "Cam");
}

} // namespace
