#pragma once

#include "imaging/Progress.h"

#include <QCoreApplication>
#include <QEvent>

// Private window messages of the main window, as Qt event types.
enum : int {
    WM_OPERATION_PROGRESS = 40000,
    WM_RELOAD_CONFIGURATION = 40002,
};

// Progress of a long image operation: phase 1 working (Percent 0..100), 2
// finished. Always sent synchronously.
class TOperationProgressEvent : public QEvent {
public:
    TOperationProgressEvent(int phase, int percent)
        : QEvent(static_cast<QEvent::Type>(WM_OPERATION_PROGRESS)), Phase(phase), Percent(percent)
    {
    }
    int Phase;
    int Percent;
};

// Where image operations report progress: each report is sent to the window
// at once, as the message above.
class TWindowProgressSink : public TProgressSink {
public:
    explicit TWindowProgressSink(QObject* window) : window_(window) {}
    void Progress(int phase, int percent) override
    {
        TOperationProgressEvent event(phase, percent);
        QCoreApplication::sendEvent(window_, &event);
    }

private:
    QObject* window_;
};
