// The program's windows wired together as Kavelo makes them.

#include "app/ApplicationWindows.h"

#include "app/TwainFrame.h"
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

} // namespace
