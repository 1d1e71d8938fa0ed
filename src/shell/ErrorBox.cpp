#include "shell/ErrorBox.h"

#include "shell/AppMessage.h"

#include <exception>

std::function<void(const QString&)> TErrorBox::Hook;

void TErrorBox::Show(const QString& message)
{
    if (Hook) {
        Hook(message);
        return;
    }
    // The same box as the program's own error notices (and the same test log).
    ShowAppMessage(message, amkError);
}

void ShowCaughtError()
{
    try {
        throw;
    } catch (const std::exception& e) {
        TErrorBox::Show(QString::fromUtf8(e.what()));
    } catch (...) {
        TErrorBox::Show(QStringLiteral("Unknown error"));
    }
}

bool RunGuarded(const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (...) {
        ShowCaughtError();
    }
    return false;
}
