#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The small window that says the program waits for the camera, with a Cancel
// button. While it is shown it is the only window that takes the operator's
// input (application modal), so nothing else can be started meanwhile.
class TfrmCameraWait : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCameraWait(QWidget* parent = nullptr);

    // Shown centred over the parent's window; Cancelled starts false.
    void ShowWait(const QString& label);
    void HideWait();
    // Cancel (or Esc, or closing the window) was pressed since ShowWait.
    bool Cancelled() const { return cancelled_; }

    QLabel* Label1;
    QPushButton* btnCancel;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RetranslateUi();

    bool cancelled_ = false;
};
