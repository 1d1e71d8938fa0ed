// The program's windows with the camera's live view as the only video: the
// panel shows it, the setup dialog lists it and has it chosen, and when the
// camera goes the dialog's list loses it without a video error box.

#include "app/ApplicationWindows.h"

#include "camera/uPelionControl.h"
#include "capture/CapDeviceCatalogue.h"
#include "capture/VCap.h"
#include "config/uOptionsObject.h"
#include "config/uSetup.h"

#include "HotplugIo.h"
#include "TempDir.h"

#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class LiveViewWiringTest : public ::testing::Test {
protected:
    LiveViewWiringTest()
    {
        options.NoSave = true;
        SetOptions(&options);
        TVideoCapture::SetErrorHandler([this](const std::string& text) { captureErrors.push_back(text); });
    }
    ~LiveViewWiringTest() override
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

    TScopedHotplugIo io; // no capture device at all
    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    ScopedEnvVar camera{"KAVELO_TARNDLL", (std::string(std::getenv("KAVELO_BIN_DIR")) + "/libTarnDLL-sim.so").c_str()};
    ScopedEnvVar messages{"KAVELO_MESSAGE_LOG", home.File("messages.log").c_str()};
    ScopedEnvVar noSynthetic{"KAVELO_SYNTHETIC_VIDEO", nullptr};
    std::vector<std::string> captureErrors;
    TOptions options;
    std::unique_ptr<TApplicationWindows> windows = std::make_unique<TApplicationWindows>(options);
};

TEST_F(LiveViewWiringTest, ThePanelShowsItAndTheSetupDialogListsIt)
{
    TfrmPelionControl& panel = windows->PelionControl();
    TfrmSetup& setup = windows->Setup();
    panel.ShowPanel();
    const QString name = QString::fromStdString("Pelion " + CameraModelName(options.CameraType) + " (live view)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.Cap->Previewing() && panel.Cap->VideoDeviceName() == name.toStdString(); },
                                30000))
        << panel.Cap->VideoDeviceName();
    EXPECT_FALSE(panel.NoVideo());

    panel.btnSetup->click();
    ASSERT_TRUE(setup.isVisible());
    EXPECT_EQ(SetupDevices(), QStringList{name});
    EXPECT_EQ(setup.cbDevices->currentText(), name);

    // The camera goes: the dialog's list loses it; the panel tells of the camera, the video of nothing.
    panel.Session().ConnectionLost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return SetupDevices().isEmpty() && panel.Cap->DeviceLost(); }, 30000));
    EXPECT_TRUE(captureErrors.empty()) << captureErrors.front();
}

} // namespace
