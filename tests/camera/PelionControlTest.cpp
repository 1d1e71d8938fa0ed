// The camera panel's window: its widgets show the session, its keys and
// buttons reach it, and a capture reaches whoever takes the hand-off.

#include "SimControl.h"
#include "TempDir.h"

#include "camera/FocusAidButtons.h"
#include "camera/uCameraWait.h"
#include "camera/uPelionControl.h"
#include "capture/CapDeviceCatalogue.h"
#include "capture/FocusAidView.h"
#include "capture/VCap.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "config/uOptionsObject.h"
#include "config/uProfile.h"
#include "imaging/PictureFiles.h"
#include "shell/HHComp.h"
#include "shell/uProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// What a main window keeps of a hand-off.
struct TReceived {
    std::string Name;
    int Width = 0;
    std::vector<std::uint8_t> Bytes;
    bool ProgressShown = false;
};

class PelionControlTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        panel.reset();
        ClearAllDevices();
        ResetSyntheticDevices();
    }

    // The panel on a fresh simulated camera, shown and connected.
    void ShowConnected(const std::string& simSettings)
    {
        sim.Configure(simSettings);
        options = std::make_unique<TOptions>();
        options->NoSave = true;
        options->CameraType = 3;
        options->Profile = 0;
        panel = std::make_unique<TfrmPelionControl>(*options, &progress, TSimControl::LibraryPath());
        for (int n = 0; n < 4; ++n)
            panel->Session().Profile(n).Resolution = 3; // small pictures
        panel->OnPictureCaptured = [this](TCameraPanelLink* sender) {
            ASSERT_EQ(sender, panel.get());
            ASSERT_TRUE(sender->CapturedGraphic);
            std::unique_ptr<TBitmap> graphic = std::move(sender->CapturedGraphic);
            received.push_back({sender->CapturedFileName, graphic->Width(), sender->RawPicture(),
                                progress.isVisible() || panel->pnlFullscreenProgress->isVisible()});
        };
        panel->ShowPanel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->Connected() && panel->Session().Idle(); }, 30000))
            << ReadWholeFile(home.File("messages.log"));
    }

    std::string Messages() { return ReadWholeFile(home.File("messages.log")); }

    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    ScopedEnvVar messages{"KAVELO_MESSAGE_LOG", home.File("messages.log").c_str()};
    TSimControl sim;
    TfrmProgress progress;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TfrmPelionControl> panel;
    std::vector<TReceived> received;
};

TEST_F(PelionControlTest, ShowingConnectsAndTheWidgetsShowTheSessionInEnglish)
{
    ShowConnected("type=3");
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Digital camera control panel - PELION M40"));
    EXPECT_FALSE(panel->btnConnect->isEnabled());
    EXPECT_TRUE(panel->btnLCD->isChecked());
    EXPECT_TRUE(panel->ToolButton2->isEnabled());
    EXPECT_TRUE(panel->btnStandard->isChecked());
    EXPECT_FALSE(panel->btnMicroscope->isChecked());
    EXPECT_TRUE(panel->btnCapture->isEnabled());
    EXPECT_EQ(panel->btnCapture->text(), QStringLiteral("     Capture      "));
    EXPECT_EQ(panel->lblProfiles->text(), QStringLiteral("Profiles"));
    EXPECT_EQ(Items(panel->cbFlash), QStringList({"Auto", "Fill-in", "Off", "Red-eye reduction"}));
    EXPECT_EQ(Items(panel->cbCameraMode), QStringList({"Macro", "Auto", "Manual"}));
    EXPECT_EQ(Items(panel->cbExposureMetering), QStringList({"Digital QVM", "Spot"}));
    EXPECT_EQ(Items(panel->cbWB), QStringList({"Auto", "Daylight", "Tungsten", "Fluorescent", "Cloudy"}));
    EXPECT_EQ(panel->cbResolution->currentText(), QStringLiteral("SQ2"));
    EXPECT_EQ(panel->tbZoom->minimum(), 71);
    EXPECT_EQ(panel->tbZoom->maximum(), 213);
    // Only manual metering reaches shutter and aperture; only manual focus the focus.
    EXPECT_FALSE(panel->tbShutter->isEnabled());
    EXPECT_FALSE(panel->cbAperture->isEnabled());
    EXPECT_TRUE(panel->cbExposureAdjustment->isEnabled());
    EXPECT_FALSE(panel->tbFocus->isEnabled());
    EXPECT_FALSE(panel->btnFullscreen->isVisible());
    EXPECT_FALSE(panel->PageControl->tabBar()->isVisible());
    EXPECT_EQ(panel->PageControl->currentWidget(), panel->tsCamera);
    EXPECT_GE(panel->width(), 610);
    // Every caption of the tool band whole, none cut short for want of room.
    for (const QToolButton* b : panel->ToolBand->findChildren<QToolButton*>())
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString() << " \"" << b->text().toStdString() << '"';
    EXPECT_EQ(panel->btnStack->text(), QStringLiteral("Stack"));
    EXPECT_FALSE(panel->btnStack->icon().isNull());

    // The live video of the test pattern (720 x 576), laid out in the video area.
    EXPECT_FALSE(panel->NoVideo());
    EXPECT_TRUE(panel->Cap->Previewing());
    const auto layout = panel->Session().LiveImage.VideoLayout(panel->pnlVideo->width(), panel->pnlVideo->height());
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(panel->Cap->geometry(), QRect(layout->Left, layout->Top, layout->Width, layout->Height));

    // A choice by hand reaches the camera and unchecks the profile.
    panel->cbFlash->setCurrentIndex(1);
    emit panel->cbFlash->activated(1);
    EXPECT_EQ(sim.Property("Flash"), 1);
    EXPECT_FALSE(panel->btnStandard->isChecked());
    // A profile button applies its profile and shows itself checked.
    panel->btnMakro->click();
    EXPECT_TRUE(panel->btnMakro->isChecked());
    EXPECT_FALSE(panel->btnStandard->isChecked());
    EXPECT_EQ(options->Profile, 2);
    EXPECT_EQ(Messages(), "");
}

TEST_F(PelionControlTest, CtrlEnterCapturesWithProgressAndHandsThePictureOver)
{
    const TempDir delivered;
    ShowConnected("type=3;record=" + delivered.Path().string());
    QTest::keyClick(panel->cbResolution, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(received.size(), 1u);
    // The camera's name (its test shot took a number before) with the extension of a JPEG.
    EXPECT_THAT(received[0].Name, ::testing::MatchesRegex("SIM[0-9]{5}\\.jpg"));
    EXPECT_EQ(received[0].Width, 640);
    EXPECT_TRUE(received[0].ProgressShown);
    const std::string camera = ReadWholeFile(delivered.File(received[0].Name.substr(0, 8) + ".JPG"));
    EXPECT_FALSE(camera.empty());
    EXPECT_TRUE(std::string(received[0].Bytes.begin(), received[0].Bytes.end()) == camera);
    EXPECT_FALSE(panel->CapturedGraphic) << "the receiver took it";
    EXPECT_FALSE(progress.isVisible());
    EXPECT_TRUE(panel->Cap->isVisible());
    EXPECT_TRUE(panel->btnCapture->isEnabled());
    EXPECT_TRUE(panel->btnLCD->isChecked());

    // The big button does the same.
    panel->btnCapture->click();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_NE(received[1].Name, received[0].Name);
    // A plain Enter captures nothing.
    QTest::keyClick(panel->cbResolution, Qt::Key_Return);
    EXPECT_EQ(received.size(), 2u);
}

// The reload message sets the live video up again; one that arrives during
// a capture waits for its end.
TEST_F(PelionControlTest, AReloadDuringACaptureSetsTheVideoUpAfterIt)
{
    ShowConnected("type=3");
    int rebuilds = 0;
    panel->Cap->OnChangeDevice = [&] { ++rebuilds; };
    int duringCapture = -1;
    panel->OnPictureCaptured = [&](TCameraPanelLink* sender) {
        sender->CapturedGraphic.reset();
        panel->ReloadConfiguration();
        duringCapture = rebuilds;
    };
    panel->btnCapture->click();
    EXPECT_EQ(duringCapture, 0);
    EXPECT_GT(rebuilds, 0);
    EXPECT_TRUE(panel->Cap->Previewing());

    rebuilds = 0;
    panel->ReloadConfiguration();
    EXPECT_GT(rebuilds, 0);
}

TEST_F(PelionControlTest, ALostCameraLeavesThePanelUsableAndConnectTriesAgain)
{
    ShowConnected("type=3;vanish_in_transfer=1");
    panel->btnCapture->click();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(Messages(), "0\tCamera has been disconnected.\\n\\rThe camera was disconnected during the transfer"
                          "\\n\\rThe picture is still in the camera.\n");
    EXPECT_FALSE(panel->Connected());
    EXPECT_TRUE(panel->btnConnect->isEnabled());
    EXPECT_FALSE(panel->btnCapture->isEnabled());
    EXPECT_FALSE(panel->btnLCD->isEnabled());
    EXPECT_FALSE(panel->cbResolution->isEnabled());
    EXPECT_TRUE(panel->btnSetup->isEnabled());
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(panel->Timer1->isActive());

    // The camera is back.
    sim.Configure("type=3");
    panel->btnConnect->click();
    EXPECT_TRUE(panel->Connected());
    EXPECT_TRUE(panel->Timer1->isActive());
    EXPECT_TRUE(panel->cbResolution->isEnabled());
    EXPECT_FALSE(panel->btnConnect->isEnabled());
}

TEST_F(PelionControlTest, AWaitForTheCameraIsShownAndItsCancelButtonEndsIt)
{
    ShowConnected("type=3;slow=GetPicture:forever");
    // Whoever looks at the screen during the wait sees the box and presses Cancel.
    QString label, button;
    bool captureEnabledInput = true;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = panel->findChild<TfrmCameraWait*>();
        if (!box || !box->isVisible() || !label.isEmpty())
            return;
        label = box->Label1->text();
        button = box->btnCancel->text();
        // The panel takes no input meanwhile: the box is modal.
        captureEnabledInput = QApplication::activeModalWidget() != box;
        QTest::mouseClick(box->btnCancel, Qt::LeftButton);
    });
    watcher.start(50);
    panel->btnCapture->click();
    watcher.stop();
    EXPECT_EQ(label, QStringLiteral("Waiting for the camera..."));
    EXPECT_EQ(button, QStringLiteral("Cancel"));
    EXPECT_FALSE(captureEnabledInput);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(Messages(), "0\tCamera has been disconnected.\\n\\rGetPicture: the wait for the camera was given up"
                          "\\n\\rThe picture is still in the camera.\n");
    EXPECT_FALSE(panel->findChild<TfrmCameraWait*>()->isVisible());
    EXPECT_FALSE(panel->Connected());
    EXPECT_TRUE(panel->btnConnect->isEnabled());
}

TEST_F(PelionControlTest, FullScreenByDoubleClickCapturesOnTheStripAndEscapeReturns)
{
    ShowConnected("type=3");
    QTest::mouseDClick(panel->Cap, Qt::LeftButton);
    ASSERT_TRUE(panel->FullScreenChecked());
    EXPECT_TRUE(panel->windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(panel->ToolBand->isVisible());
    EXPECT_FALSE(panel->PageControl->isVisible());
    EXPECT_TRUE(panel->pnlFullscreenCapture->isVisible());
    EXPECT_TRUE(panel->bbCapture->isVisible());
    EXPECT_FALSE(panel->bbFullscreen->isVisible());

    bool onStrip = false;
    panel->OnPictureCaptured = [&](TCameraPanelLink* sender) {
        onStrip = panel->pnlFullscreenProgress->isVisible() && !progress.isVisible();
        sender->CapturedGraphic.reset();
    };
    panel->bbCapture->click();
    EXPECT_TRUE(onStrip);
    EXPECT_FALSE(panel->pnlFullscreenProgress->isVisible());

    // The main window's capture command shows it in full screen again.
    panel->SetMaximized(panel->FullScreenChecked());
    EXPECT_TRUE(panel->windowState() & Qt::WindowFullScreen);

    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_FALSE(panel->FullScreenChecked());
    EXPECT_FALSE(panel->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(panel->ToolBand->isVisible());
    EXPECT_TRUE(panel->PageControl->isVisible());
    EXPECT_FALSE(panel->pnlFullscreenCapture->isVisible());
    // Outside full screen ESC does nothing.
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_FALSE(panel->FullScreenChecked());
}

TEST_F(PelionControlTest, F1OpensTheHelpAndTheDebugLogShowsWhileCtrlAltF2IsHeld)
{
    ShowConnected("type=3");
    THHComp help;
    QTest::keyClick(panel->cbWB, Qt::Key_F1);
    ASSERT_NE(help.HelpWindow(), nullptr);
    EXPECT_TRUE(help.HelpWindow()->isVisible());
    help.CloseAll();

    QTest::keyPress(panel.get(), Qt::Key_F2, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_NE(panel->LogView, nullptr);
    EXPECT_FALSE(panel->Cap->isVisible());
    EXPECT_EQ(panel->LogView->count(), static_cast<int>(panel->Session().LogLines().size()));
    // The time in the system's format, then the text.
    EXPECT_THAT(panel->LogView->item(0)->text().toStdString(),
                ::testing::MatchesRegex("[0-9]{1,2}:[0-9]{2}:[0-9]{2}( ?[AaPp][Mm])?: Init"));

    QTest::keyRelease(panel.get(), Qt::Key_F2, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(panel->LogView, nullptr);
    EXPECT_TRUE(panel->Cap->isVisible());
    EXPECT_THAT(ReadWholeFile(home.File("KVTest.log")), HasSubstr(": Connect Camera\n"));
}

TEST_F(PelionControlTest, ClosingDisconnectsShowingAgainConnectsAndSettingsAreAskedFor)
{
    // The test pattern is the capture device: a camera without live view of its own.
    ShowConnected("type=3;lacks=liveview");
    int setupRequests = 0;
    QObject::connect(panel.get(), &TfrmPelionControl::SetupRequested, [&] { ++setupRequests; });
    panel->btnSetup->click();
    EXPECT_EQ(setupRequests, 1);

    panel->close();
    EXPECT_FALSE(panel->Connected());
    EXPECT_EQ(sim.Property("Connected"), 0);
    const std::string stored = ReadWholeFile(home.File("config.xml"));
    EXPECT_THAT(stored, HasSubstr("VCapSource='Kavelo Test Pattern'"));
    // The live video control is stored with the panel's own settings: preview and the
    // capture branch on its temporary file, no audio of any kind, no grabber stage.
    EXPECT_THAT(stored, HasSubstr("<Config WantBitmaps='0' WantDVAudio='0' WantAudio='0' WantAudioPreview='0' "
                                  "DoPreallocFile='0' PreallocFileSize='1' TempCaptureFileName='captemp.avi' "
                                  "CaptureFileName='capture.avi' "));

    panel->ShowPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->Connected(); }, 30000));
    EXPECT_EQ(sim.Property("Connected"), 1);
}

} // namespace

namespace {

// A "USB 2.0" stick keeps standard and input on its own property page: the
// panel sets and reads them through the page's buttons, driven unseen.
TEST_F(PelionControlTest, AStickWithItsOwnPageIsSetAndReadThroughItsButtons)
{
    ScopedEnvVar devices("KAVELO_SYNTHETIC_VIDEO", "usb2");
    // The stick's formats carry no frame rate the control can set; the
    // control says so at every build, which is not what this test is about.
    std::vector<std::string> captureErrors;
    TVideoCapture::SetErrorHandler([&](const std::string& text) { captureErrors.push_back(text); });
    // The stick is the capture device: a camera without live view of its own.
    ShowConnected("type=3;lacks=liveview");
    TVideoCapture::SetErrorHandler([](const std::string& text) { ADD_FAILURE() << "capture error: " << text; });
    for (const std::string& text : captureErrors)
        EXPECT_EQ(text, "Cannot set frame rate for capture!");
    ASSERT_FALSE(panel->NoVideo());
    EXPECT_EQ(options->CapSource, "USB 2.0 Capture");
    // The card's defaults: PAL on the composite input.
    EXPECT_EQ(options->LiveImage->TVFormat, 0);
    EXPECT_EQ(options->LiveImage->Input, 2);

    options->LiveImage->TVFormat = 1;
    options->LiveImage->Input = 3;
    panel->Session().LiveImage.ApplyTVFormatAndInput();
    options->LiveImage->TVFormat = options->LiveImage->Input = -1;
    panel->Session().LiveImage.ReadBackVideoDevice();
    EXPECT_EQ(options->LiveImage->TVFormat, 1); // NTSC
    EXPECT_EQ(options->LiveImage->Input, 3);    // S-Video
}

} // namespace

TEST_F(PelionControlTest, FocusAndExposureAidsFollowTheirKeysAndButtonsOnTheLiveVideo)
{
    ShowConnected("type=3");
    TFocusAidView& aid = panel->Cap->FocusAid();
    ASSERT_FALSE(aid.Focus());
    ASSERT_NE(panel->Cap->VideoWindowWidget(), nullptr);

    QTest::keyClick(panel.get(), Qt::Key_F);
    EXPECT_TRUE(aid.Focus());
    EXPECT_TRUE(panel->AidButtons->btnFocusAid->isChecked());
    // Measured on the frames the panel shows: the pattern has edges.
    ASSERT_TRUE(QTest::qWaitFor([&] { return aid.Aid().Result() != nullptr; }, 10000));
    EXPECT_GT(aid.Aid().Result()->Sharpness, 0);
    EXPECT_GT(aid.Aid().Result()->PeakingCount, 0u);
    EXPECT_TRUE(aid.Aid().Best().HasValue());

    panel->AidButtons->btnExposureAid->click();
    EXPECT_TRUE(aid.Exposure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return aid.Aid().Result() && aid.Aid().Result()->Exposure; }, 10000));
    const auto& luma = aid.Aid().Result()->Histogram.Luma;
    EXPECT_GT(std::accumulate(luma.begin(), luma.end(), 0u), 0u);

    // A held key repeats: only the first press counts. Modifiers make it another key.
    QTest::keyPress(panel.get(), Qt::Key_H);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(panel.get(), &repeat);
    QTest::keyRelease(panel.get(), Qt::Key_H);
    EXPECT_FALSE(aid.Exposure());
    EXPECT_FALSE(panel->AidButtons->btnExposureAid->isChecked());
    QTest::keyClick(panel.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(aid.Focus());

    // The menu's settings reach the aid, and the menu shows them.
    QAction* fourTimes = nullptr;
    for (QAction* a : panel->AidButtons->FocusMenu->findChildren<QAction*>())
        if (a->text() == QStringLiteral("4×"))
            fourTimes = a;
    ASSERT_NE(fourTimes, nullptr);
    fourTimes->trigger();
    EXPECT_EQ(aid.Aid().Settings().LoupeFactor, 4);
    EXPECT_TRUE(fourTimes->isChecked());

    panel->AidButtons->btnFocusAid->click();
    EXPECT_FALSE(aid.Focus());
    EXPECT_EQ(aid.Aid().Result(), nullptr);
}

TEST_F(PelionControlTest, TheFocusRegionIsDraggedOnTheVideoAndTheAidStaysInFullScreen)
{
    ShowConnected("type=3");
    TFocusAidView& aid = panel->Cap->FocusAid();
    QWidget* video = panel->Cap->VideoWindowWidget();
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !aid.FrameSize().isEmpty(); }, 10000));

    // Off, a drag is no region.
    const QPoint origin = video->geometry().topLeft();
    QTest::mousePress(panel->Cap, Qt::LeftButton, {}, origin + QPoint(10, 10));
    QTest::mouseMove(panel->Cap, origin + QPoint(60, 50));
    QTest::mouseRelease(panel->Cap, Qt::LeftButton, {}, origin + QPoint(60, 50));
    EXPECT_TRUE(aid.Aid().Settings().Region.Empty());

    QTest::keyClick(panel.get(), Qt::Key_F);
    ASSERT_TRUE(aid.Focus());
    // Dragged up and left, past the video's edge: clipped to the frame.
    QTest::mousePress(panel->Cap, Qt::LeftButton, {}, origin + QPoint(60, 50));
    QTest::mouseMove(panel->Cap, origin + QPoint(20, 20));
    QTest::mouseRelease(panel->Cap, Qt::LeftButton, {}, origin + QPoint(-30, 20));
    const QSize frame = aid.FrameSize(), shown = video->size();
    const TPixelRect want{0, 20 * frame.height() / shown.height(), 60 * frame.width() / shown.width(),
                          50 * frame.height() / shown.height() - 20 * frame.height() / shown.height()};
    EXPECT_EQ(aid.Aid().Settings().Region, want);
    ASSERT_TRUE(QTest::qWaitFor([&] { return aid.Aid().Result() != nullptr; }, 10000));
    EXPECT_EQ(aid.Aid().Result()->Region, want);

    // The right button puts it back in the centre.
    QTest::mouseClick(panel->Cap, Qt::RightButton, {}, origin + QPoint(30, 30));
    EXPECT_TRUE(aid.Aid().Settings().Region.Empty());

    // A double click still switches to full screen, where the keys work too.
    QTest::mouseDClick(panel->Cap, Qt::LeftButton, {}, origin + QPoint(40, 40));
    ASSERT_TRUE(panel->FullScreenChecked());
    EXPECT_TRUE(aid.Aid().Settings().Region.Empty());
    QTest::keyClick(panel.get(), Qt::Key_H);
    EXPECT_TRUE(aid.Exposure());
    EXPECT_TRUE(panel->AidButtons->btnExposureAid->isChecked());
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_FALSE(panel->FullScreenChecked());
    EXPECT_TRUE(aid.Focus() && aid.Exposure());
}

TEST_F(PelionControlTest, TheAidsComeBackAsTheOperatorLeftThemAndADamagedSettingGivesItsDefault)
{
    ShowConnected("type=3");
    TFocusAidView& aid = panel->Cap->FocusAid();
    QTest::keyClick(panel.get(), Qt::Key_F);
    aid.SetThreshold(77);
    aid.SetPeakingColour(TRGBQuad{255, 0, 0, 0});
    aid.SetLoupeFactor(4);
    panel->StoreSettings();
    panel.reset();

    ShowConnected("type=3");
    const TFocusAidSettings& restored = panel->Cap->FocusAid().Aid().Settings();
    EXPECT_TRUE(restored.Focus);
    EXPECT_FALSE(restored.Exposure);
    EXPECT_EQ(restored.Threshold, 77);
    EXPECT_EQ(restored.PeakingColour, (TRGBQuad{255, 0, 0, 0}));
    EXPECT_EQ(restored.LoupeFactor, 4);
    EXPECT_TRUE(panel->AidButtons->btnFocusAid->isChecked());
    panel.reset();

    // A hand-edited threshold out of range: the default, the rest as kept.
    std::string xml = ReadWholeFile(home.File("config.xml"));
    const std::size_t at = xml.find("Threshold='77'");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 14, "Threshold='900'");
    WriteWholeFile(home.File("config.xml"), xml);
    ShowConnected("type=3");
    const TFocusAidSettings& read = panel->Cap->FocusAid().Aid().Settings();
    EXPECT_EQ(read.Threshold, TFocusAidSettings().Threshold);
    EXPECT_EQ(read.LoupeFactor, 4);
    EXPECT_TRUE(read.Focus);
}
