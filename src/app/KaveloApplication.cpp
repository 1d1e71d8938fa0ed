#include "app/KaveloApplication.h"

#include "shell/ErrorBox.h"

TKaveloApplication::TKaveloApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Every event passes here: a plain try block, with no command object made
// for each one.
bool TKaveloApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCaughtError();
    }
    return false;
}
