#pragma once

#include <QApplication>
#include <QString>

#include <functional>

// The application object: an error that a handler lets through is shown in
// the default error box and the program goes on.
class TKaveloApplication : public QApplication {
    Q_OBJECT
public:
    TKaveloApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Message, caption "Kavelo", stop icon. Tests may replace the box.
    static void ShowErrorBox(const QString& message);
    static std::function<void(const QString&)> ErrorBoxHook;
};
