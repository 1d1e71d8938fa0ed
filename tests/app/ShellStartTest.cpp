/*
 * Checks the main window as built: its menu and action texts before and after the language switch,
 * the order of tool bar and menu entries, shortcuts, status bar panel widths and the preview
 * panel's start state. It also checks that an exception thrown from an event handler reaches the
 * error box and does not end the run. Each window test first points the home folder at a fresh
 * temporary folder through ScopedHome, so no settings from an earlier run leak in.
 */
#include "shell/ErrorBox.h"
#include "shell/Translations.h"
#include "app/PreviewPanel.h"
#include "app/TwainFrame.h"
#include "app/frstatus.h"

#include "common/Exception.h"
#include "QtPrinters.h"
#include "TempDir.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Reads the top-level menu titles in menu bar order, mnemonic ampersands included, so they can be
// compared as one list.
QStringList MenuTitles(TfrmTwain& frame)
{
    QStringList titles;
    for (QAction* a : frame.menuBar()->actions())
        titles << a->text();
    return titles;
}

// The windows are designed in Czech; after the switch every text is English.
TEST(Translations, SwitchShowsEnglishTexts)
{
    TempDir home;
    ScopedHome scoped(home.Folder());
    // Without translation files the switch below would change nothing, and the English checks
    // would fail for the wrong reason.
    ASSERT_FALSE(TranslationFiles().isEmpty());
    TfrmTwain frame;
    EXPECT_EQ(MenuTitles(frame), QStringList({"&Soubor", "&Upravit", "&Zobrazit", "&Měření", "&Nápověda"}));
    EXPECT_EQ(frame.acFileOpen->text(), "&Otevřít");

    // The switch acts on the window that already exists: the same frame object is checked again
    // below.
    SwitchToEnglish();
    EXPECT_EQ(MenuTitles(frame), QStringList({"&File", "&Edit", "&View", "&Measure", "&Help"}));
    EXPECT_EQ(frame.acFileOpen->text(), "&Open");
    EXPECT_EQ(frame.acEditUndo->text(), "&Back");
    EXPECT_EQ(frame.acEditUndo->toolTip(), "Undo last operation");
    EXPECT_EQ(frame.acCapture->toolTip(), "Open control panel");
    EXPECT_EQ(frame.acEditRotate90->text(), "Rotate counter-clockwise");
    EXPECT_EQ(frame.acEditColorBalance->text(), "Adjust colors");
    EXPECT_EQ(frame.acShowPreview->toolTip(), "Show/hide preview panel");
    // Set by code, never translated.
    EXPECT_EQ(frame.windowTitle(), "Kavelo - Image Editing and Saving");

    // A window made after the switch is English from the start.
    TfrmTwain later;
    EXPECT_EQ(later.acFileExit->text(), "Exit");
    // Every action of the later window is checked. The character class holds the accented letters
    // of the design language, so an untranslated text fails with its own text in the message.
    for (QAction* a : later.Actions())
        EXPECT_FALSE(a->text().contains(QRegularExpression("[áéěíóúůýčďňřšťž]"))) << a->text().toStdString();
}

TEST(MainWindowDesign, ToolBarMenusAndStatusBarAsDesigned)
{
    TempDir home;
    ScopedHome scoped(home.Folder());
    TfrmTwain frame;
    QStringList bar;
    // Separators become "|" and every other entry its object name, so one joined string pins both
    // order and grouping.
    for (QAction* a : frame.ToolBar()->actions())
        bar << (a->isSeparator() ? "|" : a->objectName());
    EXPECT_EQ(bar.join(' '),
              "acFileOpen acFileSave acFilePrint acFileInfo | acEditUndo acEditCopy acEditPaste | acCapture | "
              "acEditSelect acEditFlip acEditMirror acEditRotate90 acEditRotate270 acEditCrop acEditResize | "
              "acEditColorBalance acEditContrast | acShowZoomMinus acShowZoomAll acShowZoom acShowZoomPlus | "
              "acShowPreview acShowExposure");

    // Takes the top-level menu at index i (0 file, 1 edit, 2 view) and renders its entries the
    // same way as the tool bar.
    auto menu = [&](int i) {
        QStringList items;
        for (QAction* a : frame.menuBar()->actions().at(i)->menu()->actions())
            items << (a->isSeparator() ? "|" : a->objectName());
        return items.join(' ');
    };
    EXPECT_EQ(menu(0), "acFileOpen acFileSave | acCapture | acFilePrintSetup acFilePrint | acFileExit");
    EXPECT_EQ(menu(1), "acEditUndo acEditPaste acEditSelectAll acEditSelect | acEditFlip acEditMirror acEditRotate90 "
                       "acEditRotate270 acEditCrop acEditResize | acEditColorBalance acEditContrast");
    EXPECT_EQ(menu(2), "acFileInfo acShowPreview acShowExposure | acShowZoomMinus acShowZoomAll acShowZoom acShowZoomPlus");

    EXPECT_EQ(frame.acFileExit->shortcut(), QKeySequence("Alt+X"));
    EXPECT_EQ(frame.acCapture->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(frame.acShowExposure->shortcut(), QKeySequence("Ctrl+H"));
    EXPECT_EQ(frame.acEditSelectAll->shortcut(), QKeySequence("Ctrl+A"));
    EXPECT_EQ(TfrmTwain::ActionTag(frame.acEditUndo), 2);

    EXPECT_EQ(frame.StatusBar()->Panel(0)->width(), 200);
    EXPECT_EQ(frame.StatusBar()->Panel(1)->width(), 100);
    EXPECT_EQ(frame.StatusBar()->Panel(2)->width(), 100);
    // Panel 3 is only bounded from below, unlike the fixed widths of panels 0 to 2.
    EXPECT_GE(frame.StatusBar()->Panel(3)->minimumWidth(), 50);
    EXPECT_EQ(frame.PreviewPanel()->width(), 105);
    // Preview checked at design and toggled at creation: hidden at start.
    EXPECT_FALSE(frame.acShowPreview->isChecked());
    EXPECT_TRUE(frame.PreviewPanel()->isHidden());
    EXPECT_FALSE(frame.FitToWindow());
    EXPECT_EQ(frame.ZoomFactor(), 1.0);
}

// An error that a handler lets through reaches the error box, and the
// program goes on.
class TThrowingWidget : public QWidget {
protected:
    // Only the User event type throws; every other event goes to the base class, so the widget
    // still behaves normally.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw Exception("Handler failed");
        return QWidget::event(e);
    }
};

TEST(Application, ErrorsFromHandlersAreShownNotFatal)
{
    std::vector<QString> shown;
    // The hook collects the text in place of a modal box, which would block the test. It is reset
    // to null afterwards so later tests get the real box.
    TErrorBox::Hook = [&](const QString& text) { shown.push_back(text); };
    TThrowingWidget widget;
    // Two posted events, each run by its own processEvents: the second message only appears if
    // event handling survived the first exception.
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    TErrorBox::Hook = nullptr;
    EXPECT_EQ(shown, (std::vector<QString>{"Handler failed", "Handler failed"}));
}

} // namespace
