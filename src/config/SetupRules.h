#pragma once

#include "config/LiveImagePage.h"

#include <functional>
#include <string>
#include <vector>

class TOptions;
class TProfile;

// The camera control panel as the setup dialog uses it.
class ISetupPanel {
public:
    virtual ~ISetupPanel() = default;

    virtual bool Connected() = 0;
    virtual bool NoVideo() = 0;
    // The panel's profiles: 0 Standard, 1 Microscope, 2 Macro, 3 User.
    virtual TProfile& Profile(int n) = 0;
    // The panel's current camera settings into profile n.
    virtual void StoreCurrentSettings(int n) = 0;
    virtual void CheckProfileButton(int n) = 0;
    virtual void ReadBackVideoDevice() = 0;
    virtual void pnlVideoResize() = 0;
    virtual void ConfigureForCameraType(int type) = 0;
    virtual void LoadVideoAdjustments(bool reset) = 0;
    virtual void ApplyTVFormatAndInput() = 0;
    virtual void StartLiveVideo() = 0;
    // The panel's window to the front.
    virtual void BringToFront() = 0;
};

// The argument the setup dialog starts the setup wizard with: the wizard
// then belongs to a running program, which it asks to reload at its end.
inline constexpr const char* SetupWizardArgument = "-s";

enum class TSetupAnswer {
    Yes,
    No,
    Cancel,
};

// The setup dialog without its widgets: the profile commands with their
// questions, the camera model list that acts as radio buttons, the card and
// folder choices, the live image page, and what OK, Cancel and Wizard do.
// The form mirrors the fields, calls a handler after the operator changed
// something, and implements the window's side (the functions below).
class TSetupRules {
public:
    TSetupRules(TOptions& options, ISetupPanel& panel, ISetupVideo& video);

    // Entries of the camera model list: "Pelion " and the model's name, one
    // per camera type 0..6 (type 7 is left out).
    std::vector<std::string> CameraNames;  // clbCameras
    std::vector<bool> CameraChecks;
    int CameraIndex = -1;                  // the entry the operator clicked
    bool PicOnCard = false;                // cbPicOnCard
    std::string Folder;                    // eFolder
    bool ProfilesEnabled = false;          // the profile buttons and btnRestore
    bool LiveImageVisible = false;         // tsLiveImage
    TLiveImagePage LiveImage;

    // The window's side. A question owned by the dialog, captioned "Kavelo",
    // Yes, No and Cancel with the given default.
    std::function<TSetupAnswer(const std::string& text, TSetupAnswer defaultAnswer)> Ask;
    // An information box.
    std::function<void(const std::string& text)> Inform;
    // Starts the setup wizard; false when it cannot be started.
    std::function<bool()> StartWizard;
    // Writes the program's settings to config.xml now.
    std::function<void()> StoreSettings;

    void FormCreate();
    void FormShow();
    // The operator clicked the check box of entry CameraIndex.
    void clbCamerasClickCheck();
    // A profile button: n is its Tag, 0 Standard .. 3 User.
    void btnStandardClick(int n);
    void btnRestoreClick();
    // The options and the panel take the dialog's choices; the form then
    // closes and brings the panel to the front.
    void btnOkClick();
    void BringPanelToFront();
    // The live video goes back to the stored device, standard and input;
    // the form closes.
    void btnCancelClick();
    // The live video is released for the wizard, which then runs apart.
    void btnWizardClick();
    void cbDevicesClick();
    void cbTVFormatsClick();
    void rgInputClick();
    void TntButton1Click();
    void RefreshLiveImageTab();
    // Video devices came or went: the device list, the live image page and
    // whether it shows follow.
    void DevicesChanged();

private:
    bool VideoPresent();

    TOptions& options_;
    ISetupPanel& panel_;
    ISetupVideo& video_;
};
