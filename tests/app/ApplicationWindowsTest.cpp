// The program's windows wired together as Kavelo makes them.

#include "app/ApplicationWindows.h"

#include "app/TwainFrame.h"
#include "camera/uPelionControl.h"
#include "config/uOptionsObject.h"
#include "imaging/uAdjust.h"
#include "imaging/uResize.h"
#include "shell/ErrorBox.h"

#include "QtPrinters.h"
#include "TempDir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

class ApplicationWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        options.NoSave = true;
        TErrorBox::Hook = [this](const QString& text) { shown << text; };
    }
    void TearDown() override { TErrorBox::Hook = nullptr; }

    void PasteAPicture()
    {
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QGuiApplication::clipboard()->setImage(image);
        main().acEditPaste->trigger();
        ASSERT_EQ(main().Picture().Width(), 7);
    }
    TfrmTwain& main() { return windows.MainWindow(); }

    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    // The camera panel is made with the others: the simulated camera, and
    // its notices in a file instead of boxes.
    ScopedEnvVar camera{"KAVELO_TARNDLL", (std::string(std::getenv("KAVELO_BIN_DIR")) + "/libTarnDLL-sim.so").c_str()};
    ScopedEnvVar messages{"KAVELO_MESSAGE_LOG", home.File("messages.log").c_str()};
    ScopedEnvVar instantTransfers{"KAVELO_SIM", "rate=0"};
    TOptions options;
    TApplicationWindows windows{options};
    QStringList shown;
};

// The resize dialog stays open while the picture goes on changing; its OK
// then meets a picture it cannot resize. The error ends at the dialog's edge.
TEST_F(ApplicationWindowsTest, FailingDialogCommandIsShownAndChangesNothing)
{
    PasteAPicture();
    main().acEditResize->trigger();
    ASSERT_TRUE(windows.Resize().isVisible());
    main().acEditUndo->trigger(); // back to no picture at all
    ASSERT_TRUE(main().Picture().Empty());
    const int changes = main().Document().ChangeCount();

    windows.Resize().btnOk->click(); // returns: nothing unwinds through the signal
    EXPECT_EQ(shown, QStringList{"Source bitmap too small"});
    EXPECT_TRUE(main().Picture().Empty());
    EXPECT_EQ(main().Document().ChangeCount(), changes);
    EXPECT_FALSE(main().Document().CanUndo());
    EXPECT_FALSE(main().acEditUndo->isEnabled());
}

TEST_F(ApplicationWindowsTest, DialogsOpenForThePictureAndTheirOkChangesIt)
{
    PasteAPicture();
    main().acEditResize->trigger();
    EXPECT_EQ(windows.Resize().NewWidth(), 7);
    windows.Resize().eWidth->setValue(14);
    windows.Resize().btnOk->click();
    EXPECT_EQ(main().Picture().Width(), 14);
    EXPECT_EQ(main().Picture().Height(), 10);

    main().acEditContrast->trigger();
    ASSERT_TRUE(windows.Adjust().isVisible());
    windows.Adjust().tbBrightness->setValue(30);
    windows.Adjust().btnOk->click();
    EXPECT_EQ(main().Document().UndoKind(), TUndoKind::Copy);
    EXPECT_EQ(main().Document().ChangeCount(), 3);
    EXPECT_TRUE(shown.isEmpty());
}

// The camera panel is one of the program's windows: shown at the first
// activation, its capture reaches the main window as an unchanged picture,
// and the main window's capture command brings it back.
TEST_F(ApplicationWindowsTest, TheCameraPanelHandsItsCaptureToTheMainWindow)
{
    TfrmPelionControl& panel = windows.PelionControl();
    EXPECT_FALSE(panel.parent()) << "a window of its own, with its own task bar button";
    main().FirstActivationWork();
    ASSERT_TRUE(panel.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.Connected() && panel.Session().Idle(); }, 30000))
        << ReadWholeFile(home.File("messages.log"));

    panel.btnCapture->click();
    EXPECT_THAT(main().PictureOptions().FileName, ::testing::MatchesRegex("SIM[0-9]{5}\\.(jpg|tif)"));
    EXPECT_FALSE(main().Picture().Empty());
    EXPECT_EQ(main().Document().ChangeCount(), 0);
    EXPECT_EQ(main().PictureOptions().FileSize, static_cast<long long>(panel.RawPicture().size()));
    EXPECT_TRUE(shown.isEmpty());

    panel.close();
    EXPECT_FALSE(panel.Connected());
    main().acCapture->trigger();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.Connected(); }, 30000));
}

} // namespace
