#include "camera/CameraSession.h"

#include "camera/TarnDLL.h"
#include "common/AppFolder.h"
#include "common/SafeWrite.h"
#include "config/uOptionsObject.h"
#include "config/uProfile.h"

#include <cstdlib>
#include <utility>

namespace {

const char* const NotFoundMessage =
    "Camera not found.\n\r1. Make sure that the camera is on, connected to your PC and switched to Camera Control "
    "Mode.\n\r2. Press Connect button to continue.";
const char* const NotRegisteredMessage = "Camera control module isn't properly registered.";
const char* const DisconnectedMessage = "Camera has been disconnected.";
const char* const EraseQuestion = "Erase memory card contents?";

constexpr int LcdOn = 2;
constexpr int LcdOff = 1;

} // namespace

TCameraSession::TCameraSession(ICameraPanelHost& host, TOptions& options, ILiveVideoDevice* video,
                               std::string libraryPath, bool debugLog)
    : LiveImage(host, options, video), host_(host), options_(options), libraryPath_(std::move(libraryPath)),
      debugLog_(debugLog)
{
    controls_ = {&ToolBand, &CommandToolBar, &ProfileToolBar, &btnConnect, &btnLCD, &ToolButton2, &btnErase,
                 &btnSetup, &btnStandard, &btnMicroscope, &btnMakro, &btnUser, &btnCapture, &bbCapture,
                 &bbRefreshLCD, &bbFullscreen, &cbResolution, &cbSensitivity, &cbWB, &cbFlash, &cbCameraMode,
                 &cbExposureMetering, &cbExposureAdjustment, &lblExposureAdjustment, &tbZoom, &tbShutter,
                 &cbAperture, &lblShutter, &Label33, &lblAperture, &tbFocus, &lblFocus, &lblFocusNear,
                 &lblFocusFar, &LiveImage.tbBrightness, &LiveImage.tbContrast, &LiveImage.tbHue,
                 &LiveImage.tbSaturation, &LiveImage.tbBorderZoom, &LiveImage.btnDefault, &LiveImage.btnFullscreen};
    actions_ = {&acConnect, &acLCD, &acRefreshLCD, &acDeleteCard, &acSetup, &acStandard, &acMicroscope,
                &acMakro, &acUser, &acCapture, &acCapture2, &LiveImage.acFullscreen};
    acStandard.SetChecked(true);

    for (const char* item : ResolutionItems())
        cbResolution.Add(item);
    for (const char* item : SensitivityItems())
        cbSensitivity.Add(item);
    for (const char* item : FlashItems())
        cbFlash.Add(item);
    for (const char* item : FocusModeItems())
        cbCameraMode.Add(item);
    for (const char* item : MeteringItems())
        cbExposureMetering.Add(item);
    for (const TCodedItem& item : ExposureCompensationList())
        cbExposureAdjustment.Add(item.Label, item.Code);
    cbResolution.SetItemIndex(0);
    cbSensitivity.SetItemIndex(0);
    cbFlash.SetItemIndex(0);
    cbCameraMode.SetItemIndex(FocusModeAutomatic);
    cbExposureMetering.SetItemIndex(0);
    cbExposureAdjustment.SetItemIndex(6);

    tbZoom.SetLineSize(30);
    tbZoom.SetPageSize(30);
    tbZoom.SetFrequency(30);
    tbFocus.SetPageSize(20);
    tbFocus.SetFrequency(10);
    tbShutter.SetLineSize(5);
    tbShutter.SetPageSize(5);
    lblFocusNear.SetCaption("0.2 m");
    Label33.SetCaption(ShutterSpeeds()[0].Label);

    cbResolution.OnChange = [this] { cbResolutionChange(); };
    cbSensitivity.OnChange = [this] { cbSensitivityChange(); };
    cbWB.OnChange = [this] { cbWBChange(); };
    cbFlash.OnChange = [this] { cbFlashChange(); };
    cbCameraMode.OnChange = [this] { cbCameraModeChange(); };
    cbExposureMetering.OnChange = [this] { cbExposureMeteringChange(); };
    cbExposureAdjustment.OnChange = [this] { cbExposureAdjustmentChange(); };
    cbAperture.OnChange = [this] { cbApertureChange(); };
    tbShutter.OnChange = [this] { cbApertureChange(); };
    tbZoom.OnChange = [this] { tbZoomChange(); };
    tbFocus.OnChange = [this] { tbFocusChange(); };
}

TCameraSession::~TCameraSession() = default;

int TCameraSession::CameraType() const
{
    const int type = options_.CameraType;
    return (type < 0 || type > 7) ? 0 : type;
}

void TCameraSession::PublishCameraType()
{
    const std::string type = std::to_string(CameraType());
    const char* current = std::getenv("KAVELO_CAMERA_TYPE");
    // Only on a change: the library's threads may read the environment.
    if (!current || type != current)
        setenv("KAVELO_CAMERA_TYPE", type.c_str(), 1);
}

int TCameraSession::ProfileNumber() const
{
    // A damaged configuration must not pick a profile that does not exist.
    const int n = options_.Profile;
    return (n < 0 || n > 3) ? 1 : n;
}

TProfile& TCameraSession::Profile(int n)
{
    return *profiles_.at(static_cast<std::size_t>(n));
}

// --- the window's life

void TCameraSession::FormCreate()
{
    LiveImage.acFullscreen.SetVisible(false);
    // The reduced metering list: only the first two choices.
    cbExposureMetering.Delete(4);
    cbExposureMetering.Delete(3);
    cbExposureMetering.Delete(2);
    RawPicture.Clear();
    logLines_.clear();
    PublishCameraType();
    try {
        tarn_ = libraryPath_.empty() ? std::make_unique<TTarnDLL>() : std::make_unique<TTarnDLL>(libraryPath_);
        tarn_->InitControl();
        Log("Init");
        tarn_->OnProgress = [this](void*, std::int32_t bytesDone, std::int32_t) { DownloadProgress(bytesDone); };
    } catch (...) {
        tarn_.reset();
        host_.ShowMessage(NotRegisteredMessage, TPanelMessageKind::Error);
        EnableControls(10, false);
        initFailed_ = true;
    }
    profiles_[0] = std::make_unique<TProfile>(pkStandard);
    profiles_[1] = std::make_unique<TProfile>(pkMicroscope);
    profiles_[2] = std::make_unique<TProfile>(pkMacro);
    profiles_[3] = std::make_unique<TProfile>(pkUser);
    lblFocusFar.SetCaption("\u221E");
    FillWhiteBalanceList(CameraType() == 5 || CameraType() == 6);
}

void TCameraSession::FormShow()
{
    if (!LiveImage.Switching()) {
        LiveImage.InitializeVideo();
        acConnectExecute();
        if (!LiveImage.NoVideo())
            LiveImage.StartLiveVideo();
    }
    host_.VideoLayoutChanged();
}

void TCameraSession::FormClose()
{
    if (connected_)
        CloseCamera();
    LiveImage.SaveLiveImageSettings(TOptions::ConfigXmlPath());
}

void TCameraSession::FormDestroy()
{
    if (CameraCount > 0 && connected_)
        CloseCamera();
    // Each profile writes itself to the configuration as it goes.
    for (auto& profile : profiles_)
        profile.reset();
    LiveImage.SaveLiveImageSettings(TOptions::ConfigXmlPath());
    tarn_.reset();
    Log("Free");
}

void TCameraSession::StoreSettings()
{
    for (auto& profile : profiles_) {
        try {
            if (profile)
                profile->Save();
        } catch (...) {
            // The orderly end tries again.
        }
    }
    try {
        LiveImage.SaveLiveImageSettings(TOptions::ConfigXmlPath());
    } catch (...) {
    }
}

void TCameraSession::ReloadConfiguration()
{
    if (!LiveImage.NoVideo())
        LiveImage.StartLiveVideo();
    host_.VideoLayoutChanged();
}

// --- connection

void TCameraSession::acConnectExecute()
{
    if (!Idle())
        return;
    TCountScope command(sequence_);
    if (!connected_)
        connected_ = ConnectCamera();
}

bool TCameraSession::ConnectCamera()
{
    Log("Connect Camera");
    if (initFailed_ || !tarn_) {
        EnableControls(10, false);
        acConnect.SetEnabled(false);
        btnConnect.SetEnabled(false);
        return false;
    }
    try {
        CameraCount = tarn_->GetPropCameraCount();
    } catch (...) {
        // A library that cannot even count its cameras has none to offer.
        CameraCount = 0;
    }
    LogValue("CameraCount", CameraCount);
    if (CameraCount <= 0) {
        host_.ShowMessage(NotFoundMessage, TPanelMessageKind::Warning);
        EnableControls(10, false);
        connected_ = false;
        return false;
    }
    OpenCamera();
    if (!connected_) {
        host_.ShowMessage(NotFoundMessage, TPanelMessageKind::Warning);
        EnableControls(10, false);
        return false;
    }
    RefreshCardCounts();
    if (!connected_)
        return false;
    EnableControls(10, true);
    host_.SetPollingTimer(connected_);
    FillApertureList();
    ApplyProfile(ProfileNumber());
    CheckProfileButton(ProfileNumber());
    acLCD.SetChecked(false);
    acLCDExecute();
    return connected_;
}

void TCameraSession::OpenCamera()
{
    if (CameraCount <= 0) {
        connected_ = false;
        return;
    }
    try {
        tarn_->Connect();
        Log("Connect");
        ConfigureForCameraType(-1);
        InitialZoom = tarn_->GetPropOpticalZoom();
        LogValue("InitialZoom", InitialZoom);
        connected_ = true;
    } catch (...) {
        connected_ = false;
    }
    // A camera that opens but takes no setting is not in camera control mode.
    try {
        tarn_->SetPropIsoSpeed(0);
        LogValue("isospeed", 0);
    } catch (...) {
        connected_ = false;
        RestoreZoomAndDisconnect();
        if (host_.ProgressWindowVisible())
            host_.CloseProgressWindow();
        EnableControls(10, false);
        host_.SetPollingTimer(false);
    }
}

void TCameraSession::RestoreZoomAndDisconnect()
{
    try {
        tarn_->SetPropOpticalZoom(InitialZoom);
        tarn_->DisConnect();
    } catch (...) {
    }
}

void TCameraSession::CloseCamera()
{
    try {
        host_.SetPollingTimer(false);
        tarn_->SetLcdMode(LcdOff);
        LogValue("LCD", LcdOff);
        tarn_->SetPropOpticalZoom(InitialZoom);
        LogValue("Zoom", tarn_->GetPropOpticalZoom());
        tarn_->DisConnect();
        Log("Disconnect");
    } catch (...) {
    }
    connected_ = false;
}

void TCameraSession::ConnectionLost()
{
    if (connected_) {
        connected_ = false;
        RestoreZoomAndDisconnect();
        if (host_.ProgressWindowVisible())
            host_.CloseProgressWindow();
        host_.ShowMessage(DisconnectedMessage, TPanelMessageKind::Error);
    }
    if (host_.ProgressWindowVisible())
        host_.CloseProgressWindow();
    connected_ = false;
    if (LiveImage.FullScreen())
        LiveImage.acFullscreenExecute();
    EnableControls(-1, true);
    EnableControls(10, false);
    host_.SetPollingTimer(false);
}

void TCameraSession::RefreshCardCounts()
{
    if (!connected_ || CameraCount <= 0)
        return;
    try {
        RemainCount = tarn_->GetRemainCount();
        PictureCount = tarn_->GetPropPicCount();
    } catch (...) {
        ConnectionLost();
    }
}

void TCameraSession::TimerTick()
{
    if (!connected_ || applyingProfile_ || busy_ > 0)
        return;
    try {
        RemainCount = tarn_->GetRemainCount();
    } catch (...) {
        host_.SetPollingTimer(false);
        ConnectionLost();
    }
}

// --- enabling

void TCameraSession::SetShutterPanelEnabled(bool enabled)
{
    for (TControlState* c : std::initializer_list<TControlState*>{&tbShutter, &cbAperture, &lblShutter, &Label33,
                                                                   &lblAperture})
        c->SetEnabled(enabled);
}

void TCameraSession::SetFocusControlsEnabled(bool enabled)
{
    for (TControlState* c : std::initializer_list<TControlState*>{&tbFocus, &lblFocus, &lblFocusNear, &lblFocusFar})
        c->SetEnabled(enabled);
}

void TCameraSession::EnableControls(int tag, bool enable)
{
    for (TControlState* c : controls_) {
        if (tag == -1 ? c->Tag() != 99 : c->Tag() == tag)
            c->SetEnabled(enable);
    }
    // Setup stays reachable: its command and the button that runs it.
    acSetup.SetEnabled(true);
    btnSetup.SetEnabled(true);
    const bool compensation = enable && cbExposureMetering.ItemIndex() != MeteringManual;
    SetShutterPanelEnabled(!compensation && enable);
    lblExposureAdjustment.SetEnabled(compensation);
    cbExposureAdjustment.SetEnabled(compensation);
    if (connected_) {
        SetFocusControlsEnabled(enable && cbCameraMode.ItemIndex() == FocusModeManual);
    } else {
        SetFocusControlsEnabled(false);
        ToolBand.SetEnabled(true);
        CommandToolBar.SetEnabled(true);
    }
    acConnect.SetEnabled(!connected_);
    btnConnect.SetEnabled(!connected_);
    acCapture.SetEnabled(enable && connected_);
    btnCapture.SetEnabled(enable && connected_);
    const bool fullScreen = enable && !LiveImage.NoVideo();
    LiveImage.acFullscreen.SetEnabled(fullScreen);
    LiveImage.btnFullscreen.SetEnabled(fullScreen);
}

// --- live image switch, erasing, profiles, full screen

void TCameraSession::acLCDExecute()
{
    if (!connected_)
        return;
    TCountScope busy(busy_);
    try {
        acLCD.SetChecked(!acLCD.Checked());
        tarn_->SetLcdMode(acLCD.Checked() ? LcdOn : LcdOff);
        Log("LCD");
        acRefreshLCD.SetEnabled(acLCD.Checked());
    } catch (...) {
        ConnectionLost();
    }
}

void TCameraSession::acRefreshLCDExecute()
{
    if (!connected_ || applyingProfile_)
        return;
    TCountScope busy(busy_);
    try {
        tarn_->SetLcdMode(LcdOn);
    } catch (...) {
        ConnectionLost();
    }
}

void TCameraSession::acDeleteCardExecute()
{
    if (!Idle() || !connected_)
        return;
    TCountScope command(sequence_);
    if (host_.AskYesNoCancel(EraseQuestion) != TPanelAnswer::Yes)
        return;
    // The question waited for the operator; the camera may have gone meanwhile.
    if (!connected_)
        return;
    TCountScope busy(busy_);
    try {
        tarn_->EraseAll();
        if (CameraType() == 6 || CameraType() == 7)
            tarn_->EraseAll();
    } catch (...) {
        ConnectionLost();
    }
}

TActionItem* TCameraSession::ProfileAction(int n)
{
    for (TActionItem* action : {&acStandard, &acMicroscope, &acMakro, &acUser}) {
        if (action->Tag() == n)
            return action;
    }
    return nullptr;
}

void TCameraSession::acStandardExecute(int profileNumber)
{
    TActionItem* action = ProfileAction(profileNumber);
    if (!Idle() || !action)
        return;
    TCountScope command(sequence_);
    ApplyProfile(profileNumber);
    SelectProfileAction(action);
}

void TCameraSession::SelectProfileAction(TActionItem* action)
{
    if (!action)
        settingsModified_ = true;
    for (TActionItem* a : actions_) {
        if (a->Category() == "ActionProfile")
            a->SetChecked(a == action);
    }
}

void TCameraSession::CheckProfileButton(int n)
{
    for (TActionItem* a : actions_) {
        if (a->Category() == "ActionProfile")
            a->SetChecked(a->Tag() == n);
    }
}

void TCameraSession::acFullscreenExecute()
{
    if (!Idle())
        return;
    LiveImage.acFullscreenExecute();
}

// --- debug log

void TCameraSession::Log(const std::string& text)
{
    logLines_.push_back(host_.TimeText() + ": " + text);
    if (debugLog_)
        WriteLogFile();
}

void TCameraSession::LogValue(const std::string& name, std::int64_t value)
{
    Log(name + " = " + std::to_string(value));
}

void TCameraSession::WriteLogFile() const
{
    std::string text;
    for (const std::string& line : logLines_) {
        text += line;
        text += '\n';
    }
    try {
        WriteFileAtomically(ApplicationFolder() + "KVTest.log", text);
    } catch (...) {
        // A log that cannot be written must not cost the camera.
    }
}
