#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TCameraSession;
class TStackCapture;
class TBitmap;

// The camera panel's Stack window: collecting captures into a focus series,
// letting the camera step its focus over a range, and fusing the series. It
// only wires widgets to TStackCapture, which holds the rules.
class TfrmStack : public QWidget {
    Q_OBJECT
public:
    TfrmStack(TStackCapture& stack, TCameraSession& session, QWidget* parent);

    // Where a fused picture goes (the panel's hand-off to the main window).
    std::function<void(TBitmap picture, const std::string& name)> OnFused;
    // Runs a command the way the panel runs the operator's commands.
    std::function<void(const std::function<void()>&)> RunCommand;

    QCheckBox* cbCollect;
    QLabel* lblCount;
    QSpinBox* seFrom;
    QSpinBox* seTo;
    QSpinBox* seShots;
    QPushButton* btnSeries;
    QCheckBox* cbAlign;
    QPushButton* btnFuse;
    QPushButton* btnNew;

    void UpdateState();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TakeSeries();
    void Fuse();
    void Run(const std::function<void()>& command);

    TStackCapture& stack_;
    TCameraSession& session_;
};
