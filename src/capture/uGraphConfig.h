#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TVideoCaptureCore;

// Advanced settings: the dialogs the capture devices offer, by name; the
// chosen one shows over this dialog, and closing it (OK or Cancel, since
// the devices' dialogs apply their changes themselves) starts the preview.
// Also the recommended settings for the firm's cameras. Shown non-modally;
// it stays in front of the program's windows until closed.
class TfrmGraphConfig : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGraphConfig(QWidget* parent = nullptr);

    // The capture control it works on, set by the opener before showing it.
    TVideoCaptureCore* Capture = nullptr;

    QListWidget* lbDialogs;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnSetup;

public slots:
    // OK, Cancel, Esc and the window's close all end here.
    void reject() override;

signals:
    // The dialog has closed (the camera panel stores the standard chosen).
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void FillList();
    void ShowChosen();

    QLabel* lblSettings;
    QLabel* lblRecommended;
    QLabel* lblBullets[2];
    QLabel* lblTexts[2];
};
