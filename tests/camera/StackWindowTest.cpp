// The panel's Stack window on the simulator: captures counted into the
// series, a fused picture handed to the main window, and Cancel or a missing
// tool handing on nothing.

#include "SimControl.h"
#include "TempDir.h"

#include "camera/StackCapture.h"
#include "camera/uPelionControl.h"
#include "camera/uStackCapture.h"
#include "capture/CapDeviceCatalogue.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "config/uOptionsObject.h"
#include "config/uProfile.h"
#include "imaging/FocusStack.h"
#include "shell/uProgress.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// enfuse stand-ins: the last shot as the fused picture, or one that never ends.
const char* const kFuseOk = "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                            "for a; do case \"$a\" in --output=*) out=${a#--output=};; -*) ;; *) last=$a;; esac; done\n"
                            "convert \"$last\" -compress None \"TIFF:$out\"\n";
// A script that only sleeps for 600 seconds, so fusing with it ends only when cancelled.
const char* const kFuseHangs = "#!/bin/sh\nexec /bin/sleep 600\n";

class StackWindowTest : public ::testing::Test {
protected:
    // The panel is destroyed before the device lists are cleared and the synthetic devices reset.
    void TearDown() override
    {
        panel.reset();
        ClearAllDevices();
        ResetSyntheticDevices();
    }

    void ShowConnected()
    {
        // The simulator gets the depth scene before the panel is built and connects.
        sim.Configure("type=0;scene=depth");
        options = std::make_unique<TOptions>();
        options->NoSave = true;
        options->Profile = 0;
        options->SaveFolder = saves.Path().string();
        panel = std::make_unique<TfrmPelionControl>(*options, &progress, TSimControl::LibraryPath());
        // All four profiles, n = 0..3, get resolution 3.
        for (int n = 0; n < 4; ++n)
            panel->Session().Profile(n).Resolution = 3; // small pictures
        // Captures that reach the main window are counted and their graphic dropped.
        panel->OnPictureCaptured = [this](TCameraPanelLink* sender) {
            sender->CapturedGraphic.reset();
            ++captured;
        };
        // A fused picture must come with a graphic; its file name and width are kept for the
        // checks.
        panel->OnPictureFused = [this](TCameraPanelLink* sender) {
            ASSERT_TRUE(sender->CapturedGraphic);
            fused.push_back({sender->CapturedFileName, sender->CapturedGraphic->Width()});
            sender->CapturedGraphic.reset();
        };
        panel->ShowPanel();
        // Waits up to 30 seconds for a connected, idle session and prints the message log if that
        // time runs out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->Connected() && panel->Session().Idle(); }, 30000))
            << Messages();
        // The Stack button opens a TfrmStack that is a child of the panel, found with findChild.
        panel->btnStack->click();
        window = panel->findChild<TfrmStack*>();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Writes the script into the tools folder, where kStackToolsVariable points, and makes it
    // executable for its owner.
    void Tool(const char* name, const char* script)
    {
        const std::string path = tools.File(name);
        std::ofstream(path) << script;
        fs::permissions(path, fs::perms::owner_all);
    }

    // Presses Cancel of the fusing's progress once it shows.
    void CancelWhenShown()
    {
        // Checks every 50 ms until a modal progress dialog is active, then cancels it. The timer
        // is set before the click, because the click returns only after fusing has ended.
        QTimer::singleShot(50, [this] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                CancelWhenShown();
                return;
            }
            dialog->cancel();
        });
    }

    std::string Messages() { return ReadWholeFile(home.File("messages.log")); }

    struct TFused {
        std::string Name;
        int Width = 0;
    };

    TempDir home;
    TempDir saves;
    TempDir tools;
    ScopedHome scopedHome{home.Folder()};
    // The panel's messages go to a log in home, so each test can read what it reported.
    ScopedEnvVar messages{"KAVELO_MESSAGE_LOG", home.File("messages.log").c_str()};
    ScopedEnvVar toolFolder{kStackToolsVariable, tools.Path().c_str()};
    TSimControl sim;
    TfrmProgress progress;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TfrmPelionControl> panel;
    TfrmStack* window = nullptr;
    int captured = 0;
    std::vector<TFused> fused;
};

} // namespace

TEST_F(StackWindowTest, CapturesAreCountedAndTheFusedPictureGoesToTheMainWindow)
{
    ShowConnected();
    EXPECT_EQ(panel->btnStack->text(), QStringLiteral("Stack"));
    EXPECT_FALSE(window->btnFuse->isEnabled());
    // With collecting on, both captures go into the series and the Stack button shows their count.
    window->cbCollect->click();
    for (int i = 0; i < 2; ++i)
        panel->btnCapture->click();
    EXPECT_EQ(captured, 0) << "the main window's picture stays";
    EXPECT_EQ(panel->btnStack->text(), QStringLiteral("Stack: 2"));
    EXPECT_EQ(window->lblCount->text(), QStringLiteral("Pictures in the series: 2"));
    EXPECT_TRUE(window->btnFuse->isEnabled());

    // Cancel: nothing reaches the main window, nothing is said, the shots stay.
    Tool("enfuse", kFuseHangs);
    // Alignment is off, so fusing goes straight to enfuse, the script that sleeps.
    window->cbAlign->setChecked(false);
    CancelWhenShown();
    window->btnFuse->click();
    EXPECT_TRUE(fused.empty());
    EXPECT_EQ(Messages(), "");

    Tool("enfuse", kFuseOk);
    window->btnFuse->click();
    ASSERT_EQ(fused.size(), 1u) << Messages();
    // The fusing script passes its last shot through, so the result is as wide as one shot at
    // resolution 3.
    EXPECT_EQ(fused[0].Width, 640);
    EXPECT_EQ(fs::path(fused[0].Name).extension(), ".jpg");
    // The shots' folder carries the result's stem and holds the two shots.
    EXPECT_TRUE(fs::exists(saves.Path() / fs::path(fused[0].Name).stem())) << "the shots' folder is named after it";
    EXPECT_EQ(std::distance(fs::directory_iterator(saves.Path() / fs::path(fused[0].Name).stem()),
                            fs::directory_iterator()),
              2);

    // Collecting off: captures go to the main window again.
    window->cbCollect->click();
    // With collecting off again, the capture reaches the main window and the button loses its
    // count.
    panel->btnCapture->click();
    EXPECT_EQ(captured, 1);
    EXPECT_EQ(panel->btnStack->text(), QStringLiteral("Stack"));
}

TEST_F(StackWindowTest, AMissingToolIsNamedWithItsPackage)
{
    ShowConnected();
    window->cbCollect->click();
    for (int i = 0; i < 2; ++i)
        panel->btnCapture->click();
    // PATH is narrowed to the tools folder, which holds no align_image_stack, so the message names
    // that tool and its package.
    ScopedEnvVar path{"PATH", tools.Path().c_str()};
    window->btnFuse->click();
    EXPECT_TRUE(fused.empty());
    EXPECT_NE(Messages().find("align_image_stack"), std::string::npos) << Messages();
    EXPECT_NE(Messages().find("Install the package hugin-tools"), std::string::npos) << Messages();
}

TEST_F(StackWindowTest, TheCameraStepsItsFocusForASeries)
{
    ShowConnected();
    window->seFrom->setValue(21);
    window->seTo->setValue(220);
    window->seShots->setValue(3);
    // The focus series fills the window's count with 3, while the Stack button shows no count and
    // nothing reaches the main window.
    window->btnSeries->click();
    EXPECT_EQ(panel->btnStack->text(), QStringLiteral("Stack"));
    EXPECT_EQ(window->lblCount->text(), QStringLiteral("Pictures in the series: 3")) << Messages();
    EXPECT_EQ(captured, 0);
    EXPECT_EQ(Messages(), "");
}

TEST_F(StackWindowTest, CtrlKOpensTheWindowAndEscapeClosesIt)
{
    ShowConnected();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    // Ctrl+K is sent to the panel's resolution box and opens the window from there.
    QTest::keyClick(panel->cbResolution, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(window->isVisible());
}
