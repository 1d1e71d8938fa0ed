#pragma once

#include "config/SetupRules.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TBrowseFolder;
class TLiveImageControls;

// The setup dialog: profiles, camera type and card, the folder for saved
// pictures, the live video device, and the setup wizard. A modeless tool
// window made once; the camera panel's Settings command shows it. Its rules
// are TSetupRules'; this class gives them the widgets.
class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    TfrmSetup(TOptions& options, ISetupPanel& panel, ISetupVideo& video, QWidget* parent = nullptr);
    ~TfrmSetup() override;

    TSetupRules& Rules() { return rules_; }

    // Fills the controls from the options and the panel; runs on every
    // showing, and again after the program reloaded its configuration.
    void FormShow();
    // Video devices came or went: the live image page follows while shown.
    void DevicesChanged();

    // The advanced settings dialog for the panel's live video control; the
    // program installs it.
    std::function<void()> ShowAdvanced;

    QTabWidget* PageControl;
    QWidget* tbSetup;
    QWidget* tbCamera;
    QWidget* tbFolders;
    QWidget* tsLiveImage;
    TLiveImageControls* LiveImageControls;
    QToolButton* btnStandard;
    QToolButton* btnMicro;
    QToolButton* btnMacro;
    QToolButton* btnUser;
    QPushButton* btnRestore;
    QListWidget* clbCameras;
    QCheckBox* cbPicOnCard;
    QLineEdit* eFolder;
    QToolButton* btnSelectFolder;
    // The live image controls' widgets.
    QComboBox* cbDevices;
    QComboBox* cbTVFormats;
    QGroupBox* rgInput;
    QRadioButton* rbComposite;
    QRadioButton* rbSVideo;
    QPushButton* Button1;     // Advanced...
    QPushButton* TntButton1;  // Restore (device defaults)
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnWizard;
    TBrowseFolder* BrowseFolder;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void RetranslateUi();
    void StayInFront();
    void ShowRules();
    void ShowLiveImagePage();
    void btnOkClick();
    void btnCancelClick();
    void btnSetupTVClick();
    void btnSelectFolderClick();
    void CameraItemChanged(QListWidgetItem* item);
    bool StartWizard();

    TSetupRules rules_;
    QLabel* labels_[8];
    bool showing_ = false;       // the controls are being filled from the rules
    bool keepInFront_ = true;    // off while the advanced dialog opens
    bool placed_ = false;
};
