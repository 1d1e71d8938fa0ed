// The wizard with a camera on the simulator and no capture device: the
// camera's live view is listed and previewed under the name the program
// gives it, and the camera is let go of whenever the wizard is done with it.
#include "wizard/SetupWizardDialog.h"
#include "wizard/WizardVideo.h"

#include "camera/CameraLiveView.h"
#include "camera/TarnDLL.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/VCap.h"
#include "capture/liveview/FrameProvider.h"
#include "config/LiveImageControls.h"
#include "config/uOptionsObject.h"
#include "shell/InstanceGuard.h"
#include "HotplugIo.h"
#include "SimControl.h"
#include "TempDir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int M40 = 3;

class WizardCameraLiveViewTest : public ::testing::Test {
protected:
    WizardCameraLiveViewTest()
    {
        TVideoCapture::SetErrorHandler([this](const std::string& text) { messages.push_back(text); });
        sim.Configure("type=3");
    }
    ~WizardCameraLiveViewTest() override
    {
        TVideoCapture::SetErrorHandler(nullptr);
        ClearAllDevices();
    }

    static QStringList Listed(const TSetupWizard& wizard)
    {
        QStringList names;
        for (int i = 0; wizard.LiveImageControls && i < wizard.LiveImageControls->cbDevices->count(); ++i)
            names << wizard.LiveImageControls->cbDevices->itemText(i);
        return names;
    }
    static QWizardPage* CameraPage(const TSetupWizard& wizard)
    {
        return static_cast<QWizardPage*>(wizard.cbCamera->parentWidget());
    }
    static void GoToCameraPage(TSetupWizard& wizard)
    {
        while (wizard.currentPage() != CameraPage(wizard))
            wizard.next();
    }
    std::size_t CallCount(const std::string& name)
    {
        const auto calls = sim.Calls();
        return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(),
                                                      [&](const std::string& c) { return c.rfind(name + "(", 0) == 0; }));
    }
    // Every connection made has been ended.
    bool Disconnected() { return CallCount("Connect") > 0 && CallCount("DisConnect") == CallCount("Connect"); }

    TScopedHotplugIo io; // no capture device at all
    TempDir home;
    ScopedHome scoped{home.Folder()};
    TempDir runtime; // no running program unless a test holds its lock
    ScopedEnvVar runtimeDir{"XDG_RUNTIME_DIR", runtime.Folder().c_str()};
    ScopedEnvVar library{"KAVELO_TARNDLL", TSimControl::LibraryPath().c_str()};
    ScopedEnvVar noSynthetic{"KAVELO_SYNTHETIC_VIDEO", nullptr};
    TSimControl sim;
    std::vector<std::string> messages;
    const QString name = QString::fromStdString("Pelion " + CameraModelName(M40) + " (live view)");
};

TEST_F(WizardCameraLiveViewTest, ThePageListsAndPreviewsItAndFinishStoresItsName)
{
    TWizardVideo video;
    auto* preview = static_cast<TVideoCapture*>(video.Preview());
    TSetupWizard wizard(&video);
    wizard.OnConfigurationWritten = [] {};
    wizard.eSaveFolder->setText(QString::fromStdString(home.File("Pictures")));
    wizard.cbCamera->setCurrentIndex(M40);
    wizard.show();
    ASSERT_FALSE(wizard.HasDevicePage());
    EXPECT_EQ(CallCount("Connect"), 0u) << "not before the camera page";

    GoToCameraPage(wizard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.HasDevicePage(); }, 30000)) << "the live view gives the page";
    EXPECT_FALSE(wizard.CameraHeld());
    wizard.next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Previewing(); }, 30000));
    EXPECT_EQ(Listed(wizard), QStringList{name});
    EXPECT_EQ(wizard.LiveImageControls->cbDevices->currentText(), name) << "with no capture device it is the choice";
    EXPECT_EQ(preview->VideoDeviceName(), name.toStdString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return CallCount("GetLiveViewFrame") > 1; }, 30000)) << "frames are fetched for the preview";

    wizard.accept();
    const std::string xml = ReadWholeFile(home.File("config.xml"));
    EXPECT_NE(xml.find("VCapSource='" + name.toStdString() + "'"), std::string::npos) << xml;
    // Free for the program the wizard starts next.
    EXPECT_TRUE(Disconnected());
    EXPECT_TRUE(FrameProviders().empty());
    EXPECT_TRUE(messages.empty()) << messages.front();

    // The program's next start, a capture device plugged in meanwhile: its
    // panel connects the camera and lists the live view before the live
    // video starts, which takes the stored device.
    io->Plug("/dev/video0", "Cam", "usb-0000:00:14.0-6");
    TTarnDLL camera(TSimControl::LibraryPath());
    camera.Connect();
    const auto view = TCameraLiveView::Open(camera, M40, [](const std::string&) {});
    ASSERT_NE(view, nullptr);
    RegisterFrameProvider(view);
    {
        TWizardVideo next;
        ASSERT_TRUE(next.Start());
        EXPECT_EQ(next.Controls().VideoDeviceName(), name.toStdString()) << "the name the panel registers";
        next.Stop();
    }
    RemoveFrameProvider(view.get());
    view->Detach();
    camera.DisConnect();
}

TEST_F(WizardCameraLiveViewTest, TheCameraGoesWhenTheWizardLeavesItsPagesOrCloses)
{
    TWizardVideo video;
    auto wizard = std::make_unique<TSetupWizard>(&video);
    wizard->cbCamera->setCurrentIndex(M40);
    wizard->show();
    GoToCameraPage(*wizard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FrameProviders().empty(); }, 30000));

    // Back to the folder page: the camera is let go of, its device leaves the list.
    wizard->back();
    EXPECT_TRUE(Disconnected());
    EXPECT_TRUE(FrameProviders().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(*wizard).isEmpty(); }, 30000));

    // On again, then the wizard closes.
    wizard->next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FrameProviders().empty(); }, 30000));
    EXPECT_EQ(CallCount("Connect"), 2u);
    // Another camera type: connected anew with it, the old connection ended first.
    wizard->cbCamera->setCurrentIndex(M40 + 1);
    EXPECT_EQ(CallCount("DisConnect"), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FrameProviders().empty(); }, 30000));
    EXPECT_EQ(CallCount("Connect"), 3u);
    wizard.reset();
    EXPECT_TRUE(Disconnected());
    EXPECT_TRUE(FrameProviders().empty());
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(WizardCameraLiveViewTest, ALostCameraLeavesTheListWithoutAMessage)
{
    TWizardVideo video;
    auto* preview = static_cast<TVideoCapture*>(video.Preview());
    TSetupWizard wizard(&video);
    wizard.cbCamera->setCurrentIndex(M40);
    wizard.show();
    GoToCameraPage(wizard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.HasDevicePage(); }, 30000));
    wizard.next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Previewing(); }, 30000));

    // A new simulated world: the connected camera is gone.
    sim.Configure("type=3;cameras=0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(wizard).isEmpty() && FrameProviders().empty(); }, 30000));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(WizardCameraLiveViewTest, ACameraWithoutLiveViewChangesNothing)
{
    sim.Configure("type=3;lacks=liveview");
    TWizardVideo video;
    TSetupWizard wizard(&video);
    wizard.show();
    GoToCameraPage(wizard);
    // Asked, and let go of at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Disconnected(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(wizard.HasDevicePage());
    EXPECT_TRUE(FrameProviders().empty());
    EXPECT_EQ(CallCount("StartLiveView"), 0u);
    EXPECT_FALSE(wizard.CameraHeld());
    EXPECT_TRUE(wizard.findChild<QLabel*>(QStringLiteral("lblCameraHeld"))->isHidden());
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(WizardCameraLiveViewTest, WithoutACameraLibraryThePagesStayAsTheyWereWithoutAMessage)
{
    ScopedEnvVar missing{"KAVELO_TARNDLL", home.File("libTarnDLL.so").c_str()};
    TWizardVideo video;
    TSetupWizard wizard(&video);
    wizard.show();
    GoToCameraPage(wizard);
    wizard.back(); // waits for the attempt to end
    QCoreApplication::processEvents();
    EXPECT_FALSE(wizard.HasDevicePage());
    EXPECT_TRUE(FrameProviders().empty());
    EXPECT_TRUE(sim.Calls().empty());
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(WizardCameraLiveViewTest, WhileTheProgramRunsTheCameraIsLeftToItsPanel)
{
    TInstanceGuard running;
    ASSERT_TRUE(running.Acquire());
    TWizardVideo video;
    TSetupWizard wizard(&video);
    wizard.show();
    GoToCameraPage(wizard);
    EXPECT_TRUE(wizard.CameraHeld());
    const auto* note = wizard.findChild<QLabel*>(QStringLiteral("lblCameraHeld"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    EXPECT_FALSE(note->text().isEmpty());
    // Leaving the page ends any connection under way, so its calls would show now.
    wizard.back();
    EXPECT_TRUE(sim.Calls().empty()) << sim.Calls().front();
    EXPECT_FALSE(wizard.HasDevicePage());
}

} // namespace
