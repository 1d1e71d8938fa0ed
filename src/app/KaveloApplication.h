#pragma once

#include <QApplication>

// The application object: an error that a handler lets through is shown in
// the default error box and the program goes on.
class TKaveloApplication : public QApplication {
    Q_OBJECT
public:
    TKaveloApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
