/*
 * Drives the Qt settings dialog and the folder picker as an operator would, against fake panel and
 * video objects that log every call they receive. Each fixture builds its own options, fakes and
 * dialog, with the home folder redirected to a temporary one. After each click the tests read the
 * widgets and the fakes' logs. Where a click opens a modal dialog, the answer must be queued with
 * WhenModalOpens before the click, because the click does not return until the modal closes.
 */
#include "config/uSetup.h"

#include "config/BrowseFolder.h"
#include "config/BrowseFolderRules.h"
#include "config/uOptionsObject.h"
#include "shell/HHComp.h"
#include "shell/Translations.h"
#include "HelpTestSupport.h"
#include "SetupFakes.h"
#include "TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

class SetupDialogTest : public ::testing::Test {
protected:
    SetupDialogTest()
    {
        // English is switched on before the dialog is built, so the texts compared below are
        // English; camera type 2 and the capture source are what the pages are expected to show.
        SwitchToEnglish();
        options.NoSave = true;
        options.CameraType = 2;
        options.SaveFolder = home.File("Pictures");
        options.CapSource = "Grand Capture";
    }

    // Shows the dialog as the panel's Settings command does.
    TfrmSetup& Shown()
    {
        // processEvents lets the show-time handlers run before the test reads the widgets.
        dialog.show();
        QApplication::processEvents();
        return dialog;
    }

    // Members are built in declaration order: the home folder comes before the scope that points
    // at it, and the options and fakes come before the dialog that receives them.
    TempDir home;
    ScopedHome scoped{home.Folder()};
    TOptions options;
    TFakeSetupPanel panel;
    TFakeSetupVideo video;
    TfrmSetup dialog{options, panel, video};
};

// Runs check on the modal dialog that the next step opens.
void WhenModalOpens(std::function<void(QWidget*)> check)
{
    // A zero timer fires from the event loop that the modal dialog runs, so the modal is already
    // active when the check looks for it; a failed ASSERT here only leaves the lambda.
    QTimer::singleShot(0, [check = std::move(check)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        check(modal);
    });
}

TEST_F(SetupDialogTest, ShowsTheFourPagesInEnglishWithTheSettings)
{
    TfrmSetup& d = Shown();
    EXPECT_EQ(d.windowTitle(), "Settings");
    ASSERT_EQ(d.PageControl->count(), 4);
    EXPECT_EQ(d.PageControl->tabText(0), "Profiles");
    EXPECT_EQ(d.PageControl->tabText(1), "Camera");
    EXPECT_EQ(d.PageControl->tabText(2), "Folders");
    EXPECT_EQ(d.PageControl->tabText(3), "Live image");
    EXPECT_EQ(d.PageControl->currentIndex(), 0);
    EXPECT_EQ(d.btnMicro->text(), "Microscope");
    EXPECT_EQ(d.btnUser->text(), "Custom");
    EXPECT_EQ(d.rgInput->title(), "Input");
    EXPECT_EQ(d.Button1->text(), "Advanced...");
    EXPECT_EQ(d.BrowseFolder->Title, "Select folder");
    EXPECT_GE(d.width(), 278);
    EXPECT_GE(d.height(), 284);

    // Seven camera models are listed, and the fixture's CameraType 2 checks the third.
    ASSERT_EQ(d.clbCameras->count(), 7);
    EXPECT_EQ(d.clbCameras->item(0)->text().toStdString(), "Pelion " + CameraModelName(0));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(d.clbCameras->item(i)->checkState(), i == 2 ? Qt::Checked : Qt::Unchecked) << i;
    EXPECT_EQ(d.eFolder->text().toStdString(), home.File("Pictures"));
    EXPECT_FALSE(d.cbPicOnCard->isChecked());
    EXPECT_TRUE(d.btnRestore->isEnabled());
    EXPECT_TRUE(d.PageControl->isTabVisible(3));
    EXPECT_EQ(d.cbDevices->count(), 3);
    EXPECT_EQ(d.cbDevices->currentText(), "Grand Capture");
    // The exact entry text, trailing spaces included, for the fake card's standard.
    EXPECT_EQ(d.cbTVFormats->currentText(), "PAL-D   ");
    EXPECT_TRUE(d.rbComposite->isChecked());
    // A fixed dialog: one size whichever page shows.
    const QSize size = d.size();
    // The dialog has a fixed size, so every page must keep the size the first page had.
    for (int i = 0; i < 4; ++i) {
        d.PageControl->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_EQ(d.size(), size) << "page " << i;
    }
}

TEST_F(SetupDialogTest, WithoutVideoOrCameraThePagesSaySo)
{
    // With no video and no camera, the live image tab is hidden and the camera-dependent profile
    // buttons are disabled.
    panel.HasNoVideo = true;
    panel.IsConnected = false;
    TfrmSetup& d = Shown();
    EXPECT_FALSE(d.PageControl->isTabVisible(3));
    EXPECT_FALSE(d.btnRestore->isEnabled());
    EXPECT_FALSE(d.btnStandard->isEnabled());
    // Esc cancels without touching a device.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    // Cancelling sent nothing to the video device.
    EXPECT_TRUE(video.Log.empty());
}

TEST_F(SetupDialogTest, CheckingASecondModelUnchecksTheFirstAndOkStoresIt)
{
    TfrmSetup& d = Shown();
    // Setting the state is what a click does; the dialog itself must uncheck entry 2.
    d.clbCameras->item(5)->setCheckState(Qt::Checked); // as the operator's click does
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(d.clbCameras->item(i)->checkState(), i == 5 ? Qt::Checked : Qt::Unchecked) << i;
    d.cbPicOnCard->click();
    QTest::mouseClick(d.btnOk, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(options.CameraType, 5);
    EXPECT_TRUE(options.PicOnCard);
    // After Ok, bringing the panel to the front is the last thing the panel is asked to do.
    EXPECT_EQ(panel.Log.back(), "BringToFront");
}

TEST_F(SetupDialogTest, DeviceChosenInTheListActsAtOnceAndCancelSwitchesBack)
{
    TfrmSetup& d = Shown();
    d.PageControl->setCurrentWidget(d.tsLiveImage);
    // Emitting activated stands in for the operator's pick, because changing the index in code
    // does not emit that signal.
    emit d.cbDevices->activated(2); // the operator picks "USB 2.0 Capture"
    EXPECT_EQ(video.Current, 2);
    EXPECT_EQ(d.cbTVFormats->count(), 2);
    // The newly chosen card offers two formats, and its default is applied at once.
    EXPECT_EQ(d.cbTVFormats->currentText(), "PAL") << "the card's defaults were applied";
    emit d.cbTVFormats->activated(1);
    EXPECT_EQ(video.Log.back(), "ClickPageButton NTSC");
    d.rbSVideo->click();
    EXPECT_EQ(video.Log.back(), "ClickPageButton S-Video");

    // The device goes back to index 0, and the panel resends the stored format and input.
    d.close(); // the window's close button cancels too
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(video.Current, 0);
    EXPECT_EQ(panel.Log.back(), "ApplyTVFormatAndInput");
}

TEST_F(SetupDialogTest, FolderButtonTakesTheChosenFolder)
{
    const std::filesystem::path chosen = home.Path() / "Specimens";
    std::filesystem::create_directories(chosen);
    TfrmSetup& d = Shown();
    // The picker's answer is queued before the click that opens it.
    WhenModalOpens([&](QWidget* modal) {
        auto* picker = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->windowTitle(), "Select folder");
        picker->selectFile(QString::fromStdString(chosen.string()));
        static_cast<QDialog*>(picker)->accept();
    });
    d.btnSelectFolder->click();
    // The field shows the choice at once; the options change only on Ok.
    EXPECT_EQ(d.eFolder->text().toStdString(), chosen.string());
    d.btnOk->click();
    EXPECT_EQ(options.SaveFolder, chosen.string());
}

TEST_F(SetupDialogTest, ProfileButtonAsksAndStores)
{
    const std::string messages = home.File("messages.log");
    // With this variable set, the information message ends up in the file read at the end; it is
    // unset right after the click so later tests are not affected.
    setenv("KAVELO_MESSAGE_LOG", messages.c_str(), 1);
    TfrmSetup& d = Shown();
    WhenModalOpens([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Kavelo");
        EXPECT_EQ(box->text(), "Do you want to save current settings to profile Macro?");
        // Yes is the default button of the question.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        box->button(QMessageBox::Yes)->click();
    });
    d.btnMacro->click();
    unsetenv("KAVELO_MESSAGE_LOG");
    // Macro is profile 2: its settings are stored first, then its button is checked.
    EXPECT_TRUE(Logged(panel.Log, "StoreCurrentSettings 2"));
    EXPECT_EQ(panel.Log.back(), "CheckProfileButton 2");
    EXPECT_EQ(ReadWholeFile(messages), "2\tSettings saved succesfully.\n");
}

TEST_F(SetupDialogTest, AdvancedShowsTheGraphDialog)
{
    int shown = 0;
    // The hook stands in for the graph dialog, so the test only counts calls.
    dialog.ShowAdvanced = [&] { ++shown; };
    TfrmSetup& d = Shown();
    d.Button1->click();
    EXPECT_EQ(shown, 1);
}

TEST_F(SetupDialogTest, F1OpensTheHelpContents)
{
    // Copies the help files into the temporary home; the help object exists before F1 so the test
    // can find its window.
    CopyHelpTo(home);
    THHComp help;
    PressF1In(&dialog);
    ASSERT_TRUE(help.HelpWindow());
    EXPECT_TRUE(help.HelpWindow()->isVisible());
}

class BrowseFolderTest : public ::testing::Test {
protected:
    TempDir root;
    QWidget front;
};

TEST_F(BrowseFolderTest, OpensOverTheFrontWindowWithTheFolderSelectedAndItsPathBelow)
{
    const std::filesystem::path deep = root.Path() / "Documents and Settings" / "operator" / "My Documents" / "Pictures";
    std::filesystem::create_directories(deep);
    // A known window position lets the test compute where the picker must open.
    front.setGeometry(200, 100, 400, 300);
    front.show();
    QApplication::setActiveWindow(&front);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));

    TBrowseFolder browse(&front);
    browse.Title = "Select folder";
    browse.Directory = QString::fromStdString(deep.string());
    WhenModalOpens([&](QWidget* modal) {
        auto* picker = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->windowTitle(), "Select folder");
        EXPECT_TRUE(picker->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
        // The picker opens in the folder's parent, one level above the folder itself.
        EXPECT_EQ(picker->directory().absolutePath().toStdString(), deep.parent_path().string());
        auto* status = picker->findChild<QLabel*>("lblStatus");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text(), TBrowseFolder::StatusText(QString::fromStdString(deep.string())));
        // The long path is shortened to its root, "..." and its last parts.
        EXPECT_TRUE(status->text().startsWith("/.../")) << status->text().toStdString();
        EXPECT_TRUE(status->text().endsWith("/My Documents/Pictures")) << status->text().toStdString();
        const QRect area = front.frameGeometry();
        // Uses the same rule the BrowseFolderRules tests check, with the picker's own frame width.
        const TBrowsePosition at =
            BrowserPosition(area.left(), area.top(), area.width(), area.height(), picker->frameGeometry().width());
        EXPECT_EQ(picker->pos(), QPoint(at.Left, at.Top));
        static_cast<QDialog*>(picker)->accept();
    });
    ASSERT_TRUE(browse.Execute());
    EXPECT_EQ(browse.Directory.toStdString(), deep.string());
}

TEST_F(BrowseFolderTest, CancelKeepsTheFolder)
{
    TBrowseFolder browse(&front);
    browse.Directory = QString::fromStdString(root.Path().string());
    // Rejecting makes Execute return false and leaves Directory as it was.
    WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(browse.Execute());
    EXPECT_EQ(browse.Directory.toStdString(), root.Path().string());
}

} // namespace
