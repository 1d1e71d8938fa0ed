// The setup dialog among the program's windows: opened by the camera panel's
// Settings command, acting on the panel's live video, and filled again when
// the program reloads its configuration.

#include "app/ApplicationWindows.h"

#include "app/TwainFrame.h"
#include "app/WindowMessages.h"
#include "camera/uPelionControl.h"
#include "capture/CapDeviceCatalogue.h"
#include "capture/VCap.h"
#include "capture/uGraphConfig.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "config/uOptionsObject.h"
#include "config/uSetup.h"
#include "shell/ErrorBox.h"

#include "QtPrinters.h"
#include "TempDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class SetupWiringTest : public ::testing::Test {
protected:
    SetupWiringTest()
    {
        options.NoSave = true;
        SetOptions(&options); // the program's options, as a reload finds them
        TVideoCapture::SetErrorHandler([this](const std::string& text) { captureErrors.push_back(text); });
    }
    ~SetupWiringTest() override
    {
        TVideoCapture::SetErrorHandler(nullptr);
        SetOptions(nullptr);
        ClearAllDevices();
        ResetSyntheticDevices();
    }

    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    ScopedEnvVar camera{"KAVELO_TARNDLL", (std::string(std::getenv("KAVELO_BIN_DIR")) + "/libTarnDLL-sim.so").c_str()};
    ScopedEnvVar messages{"KAVELO_MESSAGE_LOG", home.File("messages.log").c_str()};
    ScopedEnvVar video{"KAVELO_SYNTHETIC_VIDEO", "pattern,usb2"};
    // The synthetic devices are the capture devices: a camera without live view of its own.
    ScopedEnvVar simulated{"KAVELO_SIM", "lacks=liveview"};
    std::vector<std::string> captureErrors;
    TOptions options;
    TApplicationWindows windows{options};
};

TEST_F(SetupWiringTest, SettingsCommandOpensTheDialogOnThePanelsLiveVideo)
{
    TfrmPelionControl& panel = windows.PelionControl();
    TfrmSetup& setup = windows.Setup();
    panel.ShowPanel();
    // The panel connects and starts its video once it is on the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.Cap->VideoDeviceName().empty(); }, 5000));
    ASSERT_FALSE(panel.NoVideo());
    const std::string device = panel.Cap->VideoDeviceName();
    ASSERT_FALSE(device.empty());
    ASSERT_EQ(options.CapSource, device);

    ASSERT_FALSE(setup.isVisible());
    panel.btnSetup->click();
    ASSERT_TRUE(setup.isVisible());
    EXPECT_TRUE(setup.PageControl->isTabVisible(setup.PageControl->indexOf(setup.tsLiveImage)));
    ASSERT_EQ(setup.cbDevices->count(), 2);
    EXPECT_EQ(setup.cbDevices->currentText().toStdString(), device);

    // Advanced... opens the advanced settings on the panel's live video.
    setup.Button1->click();
    EXPECT_TRUE(windows.GraphConfig().isVisible());
    EXPECT_EQ(windows.GraphConfig().Capture, panel.Cap);
    windows.GraphConfig().reject();

    // Another device acts at once; Cancel brings the stored one back.
    const int other = 1 - setup.cbDevices->currentIndex();
    emit setup.cbDevices->activated(other);
    EXPECT_EQ(panel.Cap->VideoDeviceName(), setup.cbDevices->itemText(other).toStdString());
    setup.btnCancel->click();
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(panel.Cap->VideoDeviceName(), device);
    EXPECT_EQ(options.CapSource, device);
    // The stick's newer video header refuses the panel's frame rate, as it should.
    for (const std::string& error : captureErrors)
        EXPECT_EQ(error, "Cannot set frame rate for capture!");
}

TEST_F(SetupWiringTest, AReloadFillsTheOpenDialogAgain)
{
    windows.PelionControl().ShowPanel();
    windows.PelionControl().btnSetup->click();
    TfrmSetup& setup = windows.Setup();
    ASSERT_EQ(setup.eFolder->text().toStdString(), options.SaveFolder);

    // What the wizard does: a new folder in config.xml, then the request.
    const std::string folder = home.File("new pictures");
    {
        TOptions written;
        written.SaveFolder = folder;
    }
    QCoreApplication::postEvent(&windows.MainWindow(), new QEvent(static_cast<QEvent::Type>(WM_RELOAD_CONFIGURATION)));
    QCoreApplication::processEvents();
    EXPECT_EQ(options.SaveFolder, folder);
    EXPECT_EQ(setup.eFolder->text().toStdString(), folder);
}

} // namespace
