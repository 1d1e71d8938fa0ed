#pragma once

#include <QString>

// Kinds of the program's own notices; the number selects the box's icon.
enum TAppMessageKind {
    amkError = 0,
    amkWarning = 1,
    amkInformation = 2,
};

// Shows a message box with no owner window, caption "Kavelo", one OK button
// and the icon of the kind (0 error, 1 warning, 2 information); any other kind
// shows nothing. Returns when the box is closed.
//
// Test hook: when the environment variable KAVELO_MESSAGE_LOG names a file,
// no box is shown; instead one line "<kind>\t<text>" is appended to that file
// (in the text, backslash, line feed and carriage return are written as "\\",
// "\n" and "\r"), so subprocess tests can run the program without a blocking box.
void ShowAppMessage(const QString& text, int kind);
