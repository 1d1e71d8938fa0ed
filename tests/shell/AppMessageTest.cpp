/*
 * Checks ShowAppMessage both ways it can end. With KAVELO_MESSAGE_LOG set, each message of a known
 * kind appends one line to that file and nothing is shown. The line holds the kind's number, a tab
 * and the escaped text, and the expected lines give 2, 1 and 0 for information, warning and error.
 * With the variable unset, a modal box appears, which CatchNextBox, armed before the call, records
 * and accepts from the event loop. Any other kind is dropped either way.
 */
#include "shell/AppMessage.h"

#include "QtPrinters.h"
#include "TempDir.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets the variable for its lifetime and removes it on destruction, even when an assertion ends
// the test early.
class ScopedMessageLog {
public:
    explicit ScopedMessageLog(const std::string& path) { setenv("KAVELO_MESSAGE_LOG", path.c_str(), 1); }
    ~ScopedMessageLog() { unsetenv("KAVELO_MESSAGE_LOG"); }
};

// The box's properties as CatchNextBox copied them; the defaults differ from what the tests
// expect, so a box that was never caught fails each check.
struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool hasParent = true;
    Qt::TextFormat format = Qt::AutoText;
};

// Waits for the modal box without relying on time: the check re-queues itself
// until the box is up, records it and closes it.
void CatchNextBox(SeenBox& seen)
{
    QTimer::singleShot(0, [&seen]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            CatchNextBox(seen);
            return;
        }
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.hasParent = box->parentWidget() != nullptr;
        seen.format = box->textFormat();
        // Accepting ends the box's modal loop, so ShowAppMessage returns to the test.
        box->accept();
    });
}

} // namespace

TEST(AppMessage, LogHookRecordsKindAndEscapedTextInsteadOfShowing)
{
    TempDir dir;
    const std::string log = dir.File("messages.log");
    ScopedMessageLog hook(log);

    ShowAppMessage(QStringLiteral("Kavelo program is already running"), amkInformation);
    // Newline, carriage return and backslash are written as \n, \r and \\, keeping each message on
    // a single log line.
    ShowAppMessage(QStringLiteral("Card full\n\rback\\slash"), amkWarning);
    ShowAppMessage(QString::fromUtf8("Chyba: příliš velký"), amkError);
    ShowAppMessage(QStringLiteral("never shown"), 3);
    ShowAppMessage(QStringLiteral("never shown"), -1);

    EXPECT_EQ(ReadWholeFile(log),
        "2\tKavelo program is already running\n"
        "1\tCard full\\n\\rback\\\\slash\n"
        "0\tChyba: příliš velký\n");
}

TEST(AppMessage, BoxHasNoOwnerCaptionKaveloOkAndIconOfKind)
{
    unsetenv("KAVELO_MESSAGE_LOG");
    const struct {
        int kind;
        QMessageBox::Icon icon;
    } cases[] = {
        {amkError, QMessageBox::Critical},
        {amkWarning, QMessageBox::Warning},
        {amkInformation, QMessageBox::Information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        SeenBox seen;
        // Armed before the call, because ShowAppMessage blocks in the box's event loop until the
        // timer closes it.
        CatchNextBox(seen);
        // A file name that looks like markup stays text.
        ShowAppMessage(QStringLiteral("Cannot open <b>x</b>.jpg"), c.kind);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.title, QStringLiteral("Kavelo"));
        EXPECT_EQ(seen.text, QStringLiteral("Cannot open <b>x</b>.jpg"));
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_FALSE(seen.hasParent);
    }
}

TEST(AppMessage, BoxShowsEveryKindOfLineBreakAsOne)
{
    unsetenv("KAVELO_MESSAGE_LOG");
    SeenBox seen;
    CatchNextBox(seen);
    // Expected: \n\r, \r\n and a lone \r each become one \n.
    ShowAppMessage(QStringLiteral("Card full.\n\rErase it?\r\nNow\rplease"), amkWarning);
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.text, QStringLiteral("Card full.\nErase it?\nNow\nplease"));
}

TEST(AppMessage, OtherKindsShowNothing)
{
    unsetenv("KAVELO_MESSAGE_LOG");
    // Returns at once: a box here would block the test forever.
    ShowAppMessage(QStringLiteral("nothing"), 7);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
