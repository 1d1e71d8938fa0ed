#pragma once

#include <QProgressBar>
#include <QWidget>

class QLabel;

// A progress bar that also knows its step, as the camera sequences use it.
class TStepProgressBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;

    int Step() const { return step_; }
    void SetStep(int step) { step_ = step; }
    // Advances by one step; past the maximum the bar starts over at its minimum.
    void StepIt();

private:
    int step_ = 1;
};

// The small borderless window the camera panel shows while it works. Users
// set Label1's text and the bar's range, step or position, show it and close it.
class TfrmProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    // The widest text its users put in the label.
    static constexpr const char* LongestText = "Downloading image 100%";

    QLabel* Label1;
    TStepProgressBar* pbScan;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
};
