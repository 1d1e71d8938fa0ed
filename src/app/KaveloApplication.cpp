#include "app/KaveloApplication.h"

#include "shell/ErrorBox.h"

#include <exception>

TKaveloApplication::TKaveloApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKaveloApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
