/*
 * Runs the camera control panel's logic against the camera library wrapper and a host interface,
 * with no widgets involved. The constructor builds the control models and wires their change
 * handlers, FormCreate loads the library and profiles, FormShow connects, and FormClose and
 * FormDestroy close the camera and save settings. Commands check Idle and hold a TCountScope on
 * sequence_ or busy_, so a command that arrives mid-sequence or during a camera wait returns
 * without effect. Camera failures go through CameraFailed, which sorts them into loss of the
 * camera, a refusal that keeps the connection, or another error. Connection state lives in
 * connected_, support_ and zoomRead_, which OpenCamera sets and the closing paths reset.
 */
#include "camera/CameraSession.h"

#include "camera/TarnDLL.h"
#include "common/AppFolder.h"
#include "common/SafeWrite.h"
#include "capture/liveview/FrameProvider.h"
#include "config/uOptionsObject.h"
#include "config/uProfile.h"

#include <cstdlib>
#include <utility>

namespace {

// NotFound shows this, with the library's reason after LineBreak when there is one.
const char* const NotFoundMessage =
    "Camera not found.\n\r1. Make sure that the camera is on, connected to your PC and switched to Camera Control "
    "Mode.\n\r2. Press Connect button to continue.";
const char* const NotRegisteredMessage = "Camera control module isn't properly registered.";
const char* const DisconnectedMessage = "Camera has been disconnected.";
const char* const EraseQuestion = "Erase memory card contents?";
const char* const RefusedWithoutReason = "The camera did not do what was asked.";
const char* const LineBreak = "\n\r";
const char* const WaitingLabel = "Waiting for the camera...";

// Values passed to SetLcdMode: LcdOn when acLCD is checked and on refresh, LcdOff when it is
// unchecked and when the camera is closed.
constexpr int LcdOn = 2;
constexpr int LcdOff = 1;

// Appends the reason on its own line only when there is one; with an empty reason the message
// comes back unchanged.
std::string WithReason(const std::string& message, const std::string& reason)
{
    return reason.empty() ? message : message + LineBreak + reason;
}

// The library's reason of a failure; the message when it gave none.
std::string ReasonOf(const std::exception& e)
{
    // Only ECameraError carries a Reason; any other exception, or a camera error with an empty
    // reason, falls back to what().
    if (const auto* camera = dynamic_cast<const ECameraError*>(&e); camera && !camera->Reason().empty())
        return camera->Reason();
    return e.what();
}

} // namespace

// LiveImage is built from the same host and options plus the video device, which may be null.
TCameraSession::TCameraSession(ICameraPanelHost& host, TOptions& options, ILiveVideoDevice* video,
                               std::string libraryPath, bool debugLog)
    : LiveImage(host, options, video), host_(host), options_(options), libraryPath_(std::move(libraryPath)),
      debugLog_(debugLog)
{
    // EnableControls walks this list and filters it by each model's Tag, so a control left out is
    // never enabled or greyed by tag.
    controls_ = {&ToolBand, &CommandToolBar, &ProfileToolBar, &btnConnect, &btnLCD, &ToolButton2, &btnErase,
                 &btnSetup, &btnStandard, &btnMicroscope, &btnMakro, &btnUser, &btnCapture, &bbCapture,
                 &bbRefreshLCD, &bbFullscreen, &cbResolution, &cbSensitivity, &cbWB, &cbFlash, &cbCameraMode,
                 &cbExposureMetering, &cbExposureAdjustment, &lblExposureAdjustment, &tbZoom, &tbShutter,
                 &cbAperture, &lblShutter, &Label33, &lblAperture, &tbFocus, &lblFocus, &lblFocusNear,
                 &lblFocusFar, &LiveImage.tbBrightness, &LiveImage.tbContrast, &LiveImage.tbHue,
                 &LiveImage.tbSaturation, &LiveImage.tbBorderZoom, &LiveImage.btnDefault, &LiveImage.btnFullscreen};
    // SelectProfileAction and CheckProfileButton walk this list and touch only the items of
    // category ActionProfile.
    actions_ = {&acConnect, &acLCD, &acRefreshLCD, &acDeleteCard, &acSetup, &acStandard, &acMicroscope,
                &acMakro, &acUser, &acCapture, &acCapture2, &LiveImage.acFullscreen};
    // Standard starts checked before any configuration is read; ConnectCamera later checks the
    // configured profile.
    acStandard.SetChecked(true);

    // The lists are filled from the value tables, so an item's index is what its change handler
    // works from.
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

    // Slider steps: the zoom moves 30 per line or page with a tick every 30, focus 20 per page
    // with a tick every 10, and shutter 5 per line or page.
    tbZoom.SetLineSize(30);
    tbZoom.SetPageSize(30);
    tbZoom.SetFrequency(30);
    tbFocus.SetPageSize(20);
    tbFocus.SetFrequency(10);
    tbShutter.SetLineSize(5);
    tbShutter.SetPageSize(5);
    lblFocusNear.SetCaption("0.2 m");
    // The shutter value label shows the first shutter speed's label until the slider moves.
    Label33.SetCaption(ShutterSpeeds()[0].Label);

    // Each list model calls its handler when the operator chooses an item; tbShutter shares
    // cbApertureChange, so shutter and aperture changes go through one handler.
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

TCameraSession::~TCameraSession()
{
    // Takes the live view off the device lists before the wrapper it was opened on is destroyed;
    // it does nothing when none is attached.
    DetachLiveView();
}

// Any configured type outside 0..7 is treated as 0; for example, 9 or -1 both give 0.
int TCameraSession::CameraType() const
{
    const int type = options_.CameraType;
    return (type < 0 || type > 7) ? 0 : type;
}

void TCameraSession::PublishCameraType()
{
    // The clamped type is published, so the environment never holds an out-of-range number.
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
    // For example, a stored Profile of 4 gives 1.
    return (n < 0 || n > 3) ? 1 : n;
}

TProfile& TCameraSession::Profile(int n)
{
    // Precondition: FormCreate has filled the slot; at() throws std::out_of_range for n outside
    // 0..3.
    return *profiles_.at(static_cast<std::size_t>(n));
}

// --- the window's life

void TCameraSession::FormCreate()
{
    LiveImage.acFullscreen.SetVisible(false);
    // The reduced metering list: only the first two choices.
    cbExposureMetering.Delete(4);
    // The deletions run from the top down: removing index 2 first would shift the items at 3 and 4
    // down to 2 and 3.
    cbExposureMetering.Delete(3);
    cbExposureMetering.Delete(2);
    // A fresh start, with no picture bytes and no log lines from an earlier window.
    RawPicture.Clear();
    logLines_.clear();
    // Published before the wrapper is created, because the library reads the type from the
    // environment as it loads.
    PublishCameraType();
    try {
        // An empty libraryPath_ uses the wrapper's default constructor; otherwise the named
        // library is loaded.
        tarn_ = libraryPath_.empty() ? std::make_unique<TTarnDLL>() : std::make_unique<TTarnDLL>(libraryPath_);
        tarn_->InitControl();
        Log("Init");
        // These callbacks capture this; FormDestroy clears OnWait and OnWaitEnded before the last
        // camera calls. Progress passes on only bytesDone.
        tarn_->OnProgress = [this](void*, std::int32_t bytesDone, std::int32_t) { DownloadProgress(bytesDone); };
        tarn_->OnWait = [this](std::int32_t elapsedMs) { return CameraWaits(elapsedMs); };
        tarn_->OnWaitEnded = [this] { CameraAnswered(); };
    } catch (const std::exception& e) {
        // After a failed load, tarn_ is null and initFailed_ is set, so ConnectCamera refuses at
        // once and greys the camera controls.
        Log("Init failed: " + ReasonOf(e));
        tarn_.reset();
        host_.ShowMessage(NotRegisteredMessage, TPanelMessageKind::Error);
        EnableControls(10, false);
        initFailed_ = true;
    } catch (...) {
        tarn_.reset();
        host_.ShowMessage(NotRegisteredMessage, TPanelMessageKind::Error);
        EnableControls(10, false);
        initFailed_ = true;
    }
    // The profiles are created whether or not the library loaded, so Profile(n) and the saving
    // code work either way.
    profiles_[0] = std::make_unique<TProfile>(pkStandard);
    profiles_[1] = std::make_unique<TProfile>(pkMicroscope);
    profiles_[2] = std::make_unique<TProfile>(pkMacro);
    profiles_[3] = std::make_unique<TProfile>(pkUser);
    lblFocusFar.SetCaption("\u221E");
    // Camera types 5 and 6 get the long white balance list.
    FillWhiteBalanceList(CameraType() == 5 || CameraType() == 6);
}

void TCameraSession::FormShow()
{
    // When LiveImage reports Switching, the show skips video set-up and connecting; the host is
    // told of the layout either way.
    if (!LiveImage.Switching()) {
        LiveImage.InitializeVideo();
        // The camera connects before live video starts; acConnectExecute does nothing when the
        // session is not Idle or is already connected.
        acConnectExecute();
        if (!LiveImage.NoVideo())
            LiveImage.StartLiveVideo();
    }
    host_.VideoLayoutChanged();
}

void TCameraSession::FormClose()
{
    // Only a connected camera is closed; the live image settings are saved regardless.
    if (connected_)
        CloseCamera();
    LiveImage.SaveLiveImageSettings(TOptions::ConfigXmlPath());
}

void TCameraSession::FormDestroy()
{
    // The window is going: the last calls wait without it.
    if (tarn_) {
        tarn_->OnWait = nullptr;
        tarn_->OnWaitEnded = nullptr;
    }
    // CloseCamera runs only when the library counted a camera and the session is connected.
    if (CameraCount > 0 && connected_)
        CloseCamera();
    // Each profile writes itself to the configuration as it goes.
    for (auto& profile : profiles_)
        profile.reset();
    LiveImage.SaveLiveImageSettings(TOptions::ConfigXmlPath());
    // The live view was opened on *tarn_, so it is detached before tarn_ is reset.
    DetachLiveView();
    tarn_.reset();
    Log("Free");
}

void TCameraSession::StoreSettings()
{
    // Each save is tried on its own, so one failing profile does not stop the others or the live
    // image settings; null slots are skipped.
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

// Only the video side is restarted; the camera connection is left as it is.
void TCameraSession::ReloadConfiguration()
{
    if (!LiveImage.NoVideo())
        LiveImage.StartLiveVideo();
    host_.VideoLayoutChanged();
}

// --- connection

void TCameraSession::acConnectExecute()
{
    // A connect that arrives during another command, a profile or a camera wait is dropped.
    if (!Idle())
        return;
    // sequence_ stays raised for the whole connect, so Idle is false throughout and nested
    // commands are ignored.
    TCountScope command(sequence_);
    if (!connected_)
        connected_ = ConnectCamera();
}

bool TCameraSession::ConnectCamera()
{
    Log("Connect Camera");
    // After a failed load nothing can connect, so the camera controls and the connect command are
    // greyed.
    if (initFailed_ || !tarn_) {
        EnableControls(10, false);
        acConnect.SetEnabled(false);
        btnConnect.SetEnabled(false);
        return false;
    }
    std::string reason;
    try {
        CameraCount = tarn_->GetPropCameraCount();
    } catch (const std::exception& e) {
        // A library that cannot even count its cameras has none to offer.
        CameraCount = 0;
        reason = ReasonOf(e);
    }
    LogValue("CameraCount", CameraCount);
    // A count of zero or below means not found; if the count itself failed, the library's reason
    // follows the message.
    if (CameraCount <= 0) {
        NotFound(reason);
        EnableControls(10, false);
        connected_ = false;
        return false;
    }
    // OpenCamera sets connected_, and sets openFailure_ when it fails.
    OpenCamera();
    if (!connected_) {
        NotFound(openFailure_);
        EnableControls(10, false);
        return false;
    }
    // RefreshCardCounts can lose the camera through CameraFailed, so connected_ is checked again.
    RefreshCardCounts();
    if (!connected_)
        return false;
    // Order matters: controls are enabled, then the aperture list and the profile are sent.
    EnableControls(10, true);
    host_.SetPollingTimer(connected_);
    FillApertureList();
    ApplyProfile(ProfileNumber());
    CheckProfileButton(ProfileNumber());
    // Last comes the LCD command; with acLCD unchecked it flips to checked and sends LcdOn.
    acLCD.SetChecked(false);
    acLCDExecute();
    // connected_ is returned rather than true, because the profile or LCD steps may have lost the
    // camera.
    return connected_;
}

void TCameraSession::NotFound(const std::string& reason)
{
    if (!reason.empty())
        Log("Not connected: " + reason);
    host_.ShowMessage(WithReason(NotFoundMessage, reason), TPanelMessageKind::Warning);
}

void TCameraSession::OpenCamera()
{
    // Cleared first so a reason left from an earlier attempt is never shown.
    openFailure_.clear();
    if (CameraCount <= 0) {
        connected_ = false;
        return;
    }
    bool opened = false;
    try {
        // opened records that Connect succeeded, so a later failure in this block still
        // disconnects.
        tarn_->Connect();
        opened = true;
        Log("Connect");
        ConfigureForCameraType(-1);
        support_ = tarn_->GetPropSupport();
        LogValue("Support", support_);
        // The zoom is read, and put back at the end, only on a camera that has one.
        zoomRead_ = false;
        // This returns false when TARN_HAS_ZOOM is not offered or the read answers Unsupported;
        // any other error goes to the catch below.
        if (SendSetting(TARN_HAS_ZOOM, "InitialZoom", [&] { InitialZoom = tarn_->GetPropOpticalZoom(); })) {
            zoomRead_ = true;
            LogValue("InitialZoom", InitialZoom);
        } else {
            // A zoom that cannot even be read is none.
            support_ &= ~TARN_HAS_ZOOM;
        }
        connected_ = true;
    } catch (const std::exception& e) {
        connected_ = false;
        openFailure_ = ReasonOf(e);
        ResetSupport();
        // DisConnect runs only if Connect had succeeded; the zoom was not changed, so it is not
        // put back.
        if (opened)
            CloseConnection(false);
        return;
    }
    // A camera that opens but cannot tell its card counts is not in camera
    // control mode. The probe changes nothing on the camera.
    try {
        // The count is only logged here; RemainCount is not updated.
        LogValue("RemainCount", tarn_->GetRemainCount());
    } catch (const std::exception& e) {
        openFailure_ = ReasonOf(e);
        connected_ = false;
        const auto* camera = dynamic_cast<const ECameraError*>(&e);
        // The zoom is restored only for a camera error that leaves the connection usable; a
        // connection-ending error or any other exception gets DisConnect alone.
        CloseConnection(camera && !camera->EndsConnection());
        ResetSupport();
        if (host_.ProgressWindowVisible())
            host_.CloseProgressWindow();
        EnableControls(10, false);
        host_.SetPollingTimer(false);
    }
    // A live view is listed only for a camera that passed both probes.
    if (connected_)
        AttachLiveView();
}

void TCameraSession::AttachLiveView()
{
    // Any previous live view is detached first, so at most one is registered.
    DetachLiveView();
    // When Open returns null, nothing is registered.
    liveView_ = TCameraLiveView::Open(*tarn_, CameraType(), [this](const std::string& line) { Log(line); });
    if (liveView_)
        RegisterFrameProvider(liveView_);
}

void TCameraSession::DetachLiveView()
{
    if (!liveView_)
        return;
    // Gone from the device lists first, then no call of it reaches the camera.
    RemoveFrameProvider(liveView_.get());
    liveView_->Detach();
    liveView_.reset();
}

void TCameraSession::CloseConnection(bool restoreZoom)
{
    DetachLiveView();
    // The zoom is written back only when it was read at connection, so InitialZoom is never sent
    // unread.
    if (restoreZoom && zoomRead_) {
        try {
            tarn_->SetPropOpticalZoom(InitialZoom);
        } catch (const std::exception& e) {
            Log("Zoom not restored: " + ReasonOf(e));
        }
    }
    // Always: the library keeps the camera claimed until it is told.
    try {
        tarn_->DisConnect();
    } catch (const std::exception& e) {
        Log("DisConnect failed: " + ReasonOf(e));
    }
    // Cleared so a later close does not restore a zoom from this connection.
    zoomRead_ = false;
}

void TCameraSession::CloseCamera()
{
    // Polling stops first so no tick reaches the camera while it is being closed.
    host_.SetPollingTimer(false);
    DetachLiveView();
    try {
        // The LCD goes off when the camera offers one. If this call throws, the zoom restore is
        // skipped, but DisConnect below still runs.
        SendSetting(TARN_HAS_LCD, "LCD", [&] {
            tarn_->SetLcdMode(LcdOff);
            LogValue("LCD", LcdOff);
        });
        if (zoomRead_) {
            tarn_->SetPropOpticalZoom(InitialZoom);
            LogValue("Zoom", tarn_->GetPropOpticalZoom());
        }
    } catch (const std::exception& e) {
        Log("Closing: " + ReasonOf(e));
    }
    zoomRead_ = false;
    try {
        tarn_->DisConnect();
        Log("Disconnect");
    } catch (const std::exception& e) {
        Log("DisConnect failed: " + ReasonOf(e));
    }
    // connected_ and support_ are reset even when DisConnect failed.
    connected_ = false;
    ResetSupport();
}

void TCameraSession::ConnectionLost()
{
    ConnectionLost(std::string());
}

void TCameraSession::ConnectionLost(const std::string& reason)
{
    ConnectionLost(reason, std::string());
}

// connected_ is cleared before CloseConnection; the message is shown only when the session was
// still connected, so a second loss stays silent.
void TCameraSession::ConnectionLost(const std::string& reason, const std::string& note)
{
    if (!reason.empty())
        Log("Camera lost: " + reason);
    DetachLiveView();
    if (connected_) {
        connected_ = false;
        // The connection is over: no call but DisConnect makes sense any more.
        CloseConnection(false);
        if (host_.ProgressWindowVisible())
            host_.CloseProgressWindow();
        host_.ShowMessage(WithReason(DisconnectedMessage, reason) + note, TPanelMessageKind::Error);
    }
    if (host_.ProgressWindowVisible())
        host_.CloseProgressWindow();
    connected_ = false;
    ResetSupport();
    // Full screen is left by toggling it.
    if (LiveImage.FullScreen())
        LiveImage.acFullscreenExecute();
    // Every control not tagged 99 is enabled, then those tagged 10 are disabled; with connected_
    // false, the connect command comes back.
    EnableControls(-1, true);
    EnableControls(10, false);
    host_.SetPollingTimer(false);
}

void TCameraSession::ShowRefusal(const std::string& reason, const std::string& note)
{
    // An empty reason is replaced by RefusedWithoutReason, and note follows either one.
    Log("Refused: " + reason);
    if (host_.ProgressWindowVisible())
        host_.CloseProgressWindow();
    host_.ShowMessage((reason.empty() ? std::string(RefusedWithoutReason) : reason) + note, TPanelMessageKind::Warning);
}

void TCameraSession::CameraFailed(const std::string& note)
{
    // throw; rethrows the exception being handled, so this must be called from inside a catch;
    // called anywhere else, std::terminate ends the program.
    try {
        throw;
    } catch (const TCameraGone&) {
        // A nested handler lost the camera and said so.
        ConnectionLost();
    } catch (const ECameraError& e) {
        // EndsConnection decides: a loss disconnects and shows the reason, while a refusal is
        // shown and the connection stays.
        if (e.EndsConnection())
            ConnectionLost(ReasonOf(e), note);
        else
            ShowRefusal(ReasonOf(e), note);
    } catch (const std::exception& e) {
        // Not the camera's doing (memory, a listener): it stays connected.
        Log(std::string("Failed: ") + e.what());
        if (host_.ProgressWindowVisible())
            host_.CloseProgressWindow();
        host_.ShowMessage(e.what() + note, TPanelMessageKind::Error);
    } catch (...) {
        // An exception of unknown type is treated as loss of the camera.
        ConnectionLost(std::string(), note);
    }
}

bool TCameraSession::SendSetting(std::int32_t bit, const std::string& name, const std::function<void()>& send)
{
    // A bit of 0 skips the check, so that setting is always tried.
    if (bit != 0 && !Offered(bit)) {
        Log(name + ": not offered by the camera, skipped");
        return false;
    }
    try {
        send();
        return true;
    } catch (const ECameraError& e) {
        // Only Unsupported is absorbed; busy answers, refusals and losses go on to the caller's
        // handler.
        if (e.Kind() != TCameraErrorKind::Unsupported)
            throw;
        Log(name + ": " + ReasonOf(e) + ", skipped");
        return false;
    }
}

void TCameraSession::ResetSupport()
{
    // Back to every bit offered, with the LCD command and every sensitivity item enabled, as while
    // disconnected.
    support_ = TARN_HAS_ALL;
    acLCD.SetEnabled(true);
    for (int i = 0; i < cbSensitivity.Count(); ++i)
        cbSensitivity.SetItemEnabled(i, true);
}

void TCameraSession::GreyAbsentControls()
{
    if (!connected_)
        return;
    // Each support bit is paired with the controls to grey when the camera lacks it. This only
    // disables; EnableControls enables first and then calls this.
    const std::pair<std::int32_t, std::vector<TControlState*>> absent[] = {
        {TARN_HAS_LCD, {&btnLCD, &ToolButton2, &bbRefreshLCD, &acLCD, &acRefreshLCD}},
        {TARN_HAS_ZOOM, {&tbZoom}},
        {TARN_HAS_FLASH, {&cbFlash}},
        {TARN_HAS_RESOLUTION, {&cbResolution}},
        {TARN_HAS_WHITEBALANCE, {&cbWB}},
        {TARN_HAS_EXPOBIAS, {&cbExposureAdjustment, &lblExposureAdjustment}},
        {TARN_HAS_METERING, {&cbExposureMetering}},
        {TARN_HAS_FOCUSMODE, {&cbCameraMode}},
        {TARN_HAS_FOCUSPOSITION, {&tbFocus, &lblFocus, &lblFocusNear, &lblFocusFar}},
        {TARN_HAS_EXPOSURE, {&tbShutter, &cbAperture, &lblShutter, &Label33, &lblAperture}},
    };
    for (const auto& [bit, controls] : absent) {
        if (!Offered(bit)) {
            for (TControlState* c : controls)
                c->SetEnabled(false);
        }
    }
    // Sensitivity: "Auto" and the numbers are offered apart.
    if (!Offered(TARN_HAS_ISO) && !Offered(TARN_HAS_ISO_AUTO))
        cbSensitivity.SetEnabled(false);
    // Item 0 is Auto and follows TARN_HAS_ISO_AUTO, while the rest follow TARN_HAS_ISO; a camera
    // offering only numbers gets item 0 disabled and the others enabled.
    for (int i = 0; i < cbSensitivity.Count(); ++i)
        cbSensitivity.SetItemEnabled(i, Offered(i == 0 ? TARN_HAS_ISO_AUTO : TARN_HAS_ISO));
}

void TCameraSession::ReadCardCounts()
{
    // Nothing is caught here; the callers decide what a failure means.
    RemainCount = tarn_->GetRemainCount();
    PictureCount = tarn_->GetPropPicCount();
}

void TCameraSession::RefreshCardCounts()
{
    if (!connected_ || CameraCount <= 0)
        return;
    try {
        ReadCardCounts();
    } catch (...) {
        // Inside a capture's or a profile's steps the failure is rethrown for them to handle;
        // otherwise it is handled here.
        if (stepsDepth_ > 0)
            throw;
        CameraFailed();
    }
}

void TCameraSession::TimerTick()
{
    // A tick is skipped during a profile, a command holding busy_, or a camera wait, so polling
    // does not cut into them.
    if (!connected_ || applyingProfile_ || busy_ > 0 || waiting_)
        return;
    // busy_ is held during the poll, so commands arriving meanwhile find the session not Idle.
    TCountScope busy(busy_);
    try {
        RemainCount = tarn_->GetRemainCount();
    } catch (const ECameraError& e) {
        if (e.EndsConnection()) {
            host_.SetPollingTimer(false);
            ConnectionLost(ReasonOf(e));
        } else {
            // Busy just now: the next tick asks again.
            Log("Polling: " + ReasonOf(e));
        }
    } catch (...) {
        host_.SetPollingTimer(false);
        ConnectionLost();
    }
}

// --- waiting for the camera

bool TCameraSession::CameraWaits(std::int32_t elapsedMs)
{
    // waiting_ stays set until CameraAnswered, and Idle and TimerTick refuse while it is set.
    waiting_ = true;
    // The notice appears once per wait, after CameraWaitNoticeMs; calls at 200 and 700 ms show
    // nothing, while the call at 1000 ms shows it.
    if (!waitShown_ && elapsedMs >= CameraWaitNoticeMs) {
        waitShown_ = true;
        Log("Waiting for the camera");
        host_.ShowCameraWait(WaitingLabel);
    }
    // A cancel counts only once the notice is visible; after that, every later callback of the
    // same wait returns true.
    if (host_.ProcessCameraWait() && waitShown_ && !waitCancelled_) {
        waitCancelled_ = true;
        Log("Waiting for the camera: cancelled");
    }
    return waitCancelled_;
}

void TCameraSession::CameraAnswered()
{
    // All wait state is reset for the next call; the notice is hidden only if it was shown.
    waiting_ = false;
    waitCancelled_ = false;
    if (waitShown_) {
        waitShown_ = false;
        host_.HideCameraWait();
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
        // Tag -1 reaches every listed control except those tagged 99; any other tag reaches only
        // equal tags, so 10 reaches cbResolution but not btnConnect.
        if (tag == -1 ? c->Tag() != 99 : c->Tag() == tag)
            c->SetEnabled(enable);
    }
    // Setup stays reachable: its command and the button that runs it.
    acSetup.SetEnabled(true);
    btnSetup.SetEnabled(true);
    // When metering is not manual, compensation is enabled and the shutter panel disabled; manual
    // metering gives the reverse, and with enable false both groups are off.
    const bool compensation = enable && cbExposureMetering.ItemIndex() != MeteringManual;
    SetShutterPanelEnabled(!compensation && enable);
    lblExposureAdjustment.SetEnabled(compensation);
    cbExposureAdjustment.SetEnabled(compensation);
    if (connected_) {
        // The manual focus controls are enabled only in manual focus mode, and only when the
        // camera offers focus position.
        SetFocusControlsEnabled(enable && cbCameraMode.ItemIndex() == FocusModeManual &&
                                Offered(TARN_HAS_FOCUSPOSITION));
    } else {
        SetFocusControlsEnabled(false);
        // While disconnected, the toolbars stay enabled so Connect and Setup can be reached.
        ToolBand.SetEnabled(true);
        CommandToolBar.SetEnabled(true);
    }
    // Connect is available exactly while disconnected, whatever enable is.
    acConnect.SetEnabled(!connected_);
    btnConnect.SetEnabled(!connected_);
    acCapture.SetEnabled(enable && connected_);
    btnCapture.SetEnabled(enable && connected_);
    const bool fullScreen = enable && !LiveImage.NoVideo();
    LiveImage.acFullscreen.SetEnabled(fullScreen);
    LiveImage.btnFullscreen.SetEnabled(fullScreen);
    // This comes last, so the camera's missing features override what was enabled above.
    GreyAbsentControls();
}

// --- live image switch, erasing, profiles, full screen

void TCameraSession::acLCDExecute()
{
    // Unlike the other commands this does not check Idle, so ConnectCamera can call it in the
    // middle of its sequence.
    if (!connected_ || waiting_)
        return;
    TCountScope busy(busy_);
    // held keeps the live view from asking for frames until this function returns.
    const auto held = HoldLiveView();
    const bool before = acLCD.Checked();
    try {
        // The check is flipped before sending, so the lambda sends the new state.
        acLCD.SetChecked(!before);
        SendSetting(TARN_HAS_LCD, "LCD", [&] { tarn_->SetLcdMode(acLCD.Checked() ? LcdOn : LcdOff); });
        Log("LCD");
        // Refresh is offered only while the LCD is on and the camera has one.
        acRefreshLCD.SetEnabled(acLCD.Checked() && Offered(TARN_HAS_LCD));
    } catch (...) {
        if (stepsDepth_ > 0)
            throw;
        CameraFailed();
        // Refused: the camera's live image is as it was.
        if (connected_)
            acLCD.SetChecked(before);
    }
}

void TCameraSession::acRefreshLCDExecute()
{
    if (!connected_ || applyingProfile_ || waiting_)
        return;
    TCountScope busy(busy_);
    const auto held = HoldLiveView();
    try {
        SendSetting(TARN_HAS_LCD, "LCD", [&] { tarn_->SetLcdMode(LcdOn); });
    } catch (...) {
        if (stepsDepth_ > 0)
            throw;
        CameraFailed();
    }
}

void TCameraSession::acDeleteCardExecute()
{
    if (!Idle() || !connected_)
        return;
    TCountScope command(sequence_);
    // Any answer but Yes, Cancel included, leaves the card untouched.
    if (host_.AskYesNoCancel(EraseQuestion) != TPanelAnswer::Yes)
        return;
    // The question waited for the operator; the camera may have gone meanwhile.
    if (!connected_)
        return;
    TCountScope busy(busy_);
    const auto held = HoldLiveView();
    try {
        tarn_->EraseAll();
        // Camera types 6 and 7 get a second EraseAll.
        if (CameraType() == 6 || CameraType() == 7)
            tarn_->EraseAll();
    } catch (...) {
        CameraFailed();
    }
}

TActionItem* TCameraSession::ProfileAction(int n)
{
    // The action is found by its Tag; any number outside the four tags gives null.
    for (TActionItem* action : {&acStandard, &acMicroscope, &acMakro, &acUser}) {
        if (action->Tag() == n)
            return action;
    }
    return nullptr;
}

void TCameraSession::acStandardExecute(int profileNumber)
{
    TActionItem* action = ProfileAction(profileNumber);
    // An unknown profile number, or a session that is not Idle, does nothing.
    if (!Idle() || !action)
        return;
    TCountScope command(sequence_);
    ApplyProfile(profileNumber);
    SelectProfileAction(action);
}

void TCameraSession::SelectProfileAction(TActionItem* action)
{
    // A null action marks the settings modified and leaves every profile action unchecked.
    if (!action)
        settingsModified_ = true;
    for (TActionItem* a : actions_) {
        if (a->Category() == "ActionProfile")
            a->SetChecked(a == action);
    }
}

void TCameraSession::CheckProfileButton(int n)
{
    // Unlike SelectProfileAction, this leaves settingsModified_ alone; an n outside 0..3 leaves
    // every profile action unchecked.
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
    // Each line is stamped with the host's time text; the list is cleared only in FormCreate.
    logLines_.push_back(host_.TimeText() + ": " + text);
    // With debugLog_ the file is rewritten after every line, so a successful write holds the whole
    // log so far.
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
        // The whole text goes to KVTest.log each time; any exception is absorbed.
        WriteFileAtomically(ApplicationFolder() + "KVTest.log", text);
    } catch (...) {
        // A log that cannot be written must not cost the camera.
    }
}
