#include "config/SetupRules.h"

#include "config/uOptionsObject.h"
#include "config/uProfile.h"

namespace {

// The list offers every model but the last camera type.
constexpr int ListedCameraModels = CameraModelCount - 1;

} // namespace

TSetupRules::TSetupRules(TOptions& options, ISetupPanel& panel, ISetupVideo& video)
    : LiveImage(video), options_(options), panel_(panel), video_(video)
{
}

bool TSetupRules::VideoPresent()
{
    return !panel_.NoVideo();
}

void TSetupRules::FormCreate()
{
    LiveImage.FillDevices();
    CameraNames.clear();
    for (int type = 0; type < CameraModelCount; ++type)
        CameraNames.push_back("Pelion " + CameraModelName(type));
    CameraNames.resize(ListedCameraModels);
    CameraChecks.assign(CameraNames.size(), false);
    CameraIndex = -1;
}

void TSetupRules::FormShow()
{
    PicOnCard = options_.PicOnCard;
    Folder = options_.SaveFolder;
    ProfilesEnabled = panel_.Connected();
    // The device list may have changed since the dialog was made; its
    // positions must stay those of the control's list. Where no device
    // monitor runs, showing the dialog is when devices are looked for again.
    video_.RescanDevices();
    if (VideoPresent())
        LiveImage.FillDevices();
    RefreshLiveImageTab();
    for (std::size_t i = 0; i < CameraChecks.size(); ++i)
        CameraChecks[i] = static_cast<int>(i) == options_.CameraType;
}

void TSetupRules::clbCamerasClickCheck()
{
    if (CameraIndex < 0 || CameraIndex >= static_cast<int>(CameraChecks.size()))
        return;
    for (std::size_t i = 0; i < CameraChecks.size(); ++i)
        CameraChecks[i] = static_cast<int>(i) == CameraIndex;
}

void TSetupRules::btnStandardClick(int n)
{
    if (!panel_.Connected() || n < 0 || n > 3)
        return;
    const std::string question =
        "Do you want to save current settings to profile " + panel_.Profile(n).Name + "?";
    if (!Ask || Ask(question, TSetupAnswer::Yes) != TSetupAnswer::Yes)
        return;
    panel_.StoreCurrentSettings(n);
    panel_.CheckProfileButton(n);
    if (Inform)
        Inform("Settings saved succesfully.");
}

void TSetupRules::btnRestoreClick()
{
    if (!panel_.Connected())
        return;
    const std::string question = "You are about to restore default profile settings.\n\rDo you want to proceed?";
    if (!Ask || Ask(question, TSetupAnswer::No) != TSetupAnswer::Yes)
        return;
    // Standard, Microscope and Macro; the User profile keeps its own.
    for (int n = 0; n < 3; ++n)
        panel_.Profile(n).RestoreDefaults();
    if (Inform)
        Inform("Default settings restored.");
}

void TSetupRules::btnOkClick()
{
    options_.PicOnCard = PicOnCard;
    options_.SaveFolder = Folder;
    for (std::size_t i = 0; i < CameraChecks.size(); ++i) {
        if (CameraChecks[i])
            options_.CameraType = static_cast<int>(i);
    }
    if (VideoPresent()) {
        panel_.ReadBackVideoDevice();
        panel_.pnlVideoResize();
    }
    panel_.ConfigureForCameraType(-1);
}

void TSetupRules::BringPanelToFront()
{
    panel_.BringToFront();
}

void TSetupRules::btnCancelClick()
{
    if (!VideoPresent())
        return;
    if (options_.CapSource != LiveImage.SelectedDevice()) {
        const int stored = LiveImage.DevicePosition(options_.CapSource);
        if (stored >= 0)
            video_.SelectDevicesByIndex(stored, -1, true);
    }
    panel_.LoadVideoAdjustments(false);
    panel_.ApplyTVFormatAndInput();
}

void TSetupRules::btnWizardClick()
{
    // The wizard starts from what the program holds now, and the device is
    // free for its live video page.
    if (StoreSettings)
        StoreSettings();
    video_.TearDownGraph();
    if (StartWizard && StartWizard())
        return;
    // No wizard will ask for the reload that brings the video back.
    if (VideoPresent())
        panel_.StartLiveVideo();
    if (Inform)
        Inform("The setup wizard cannot be started.");
}

void TSetupRules::cbDevicesClick()
{
    LiveImage.DeviceChosen();
    if (VideoPresent())
        panel_.LoadVideoAdjustments(false);
}

void TSetupRules::cbTVFormatsClick()
{
    LiveImage.TVFormatChosen();
}

void TSetupRules::rgInputClick()
{
    LiveImage.InputChosen();
}

void TSetupRules::TntButton1Click()
{
    LiveImage.RestoreDefaults();
    if (VideoPresent())
        panel_.LoadVideoAdjustments(false);
}

void TSetupRules::DevicesChanged()
{
    if (VideoPresent())
        LiveImage.FillDevices();
    RefreshLiveImageTab();
}

void TSetupRules::RefreshLiveImageTab()
{
    LiveImageVisible = VideoPresent();
    if (!LiveImageVisible)
        return;
    LiveImage.Refresh();
    panel_.LoadVideoAdjustments(false);
}
