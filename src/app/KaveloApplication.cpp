#include "app/KaveloApplication.h"

#include "app/AppMessage.h"

#include <exception>

std::function<void(const QString&)> TKaveloApplication::ErrorBoxHook;

TKaveloApplication::TKaveloApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKaveloApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
}

void TKaveloApplication::ShowErrorBox(const QString& message)
{
    if (ErrorBoxHook) {
        ErrorBoxHook(message);
        return;
    }
    // The same box as the program's own error notices (and the same test log).
    ShowAppMessage(message, amkError);
}
