#pragma once

#include "camera/CameraLiveView.h"
#include "camera/CameraPanelHost.h"
#include "camera/CameraTables.h"
#include "camera/LiveImage.h"
#include "camera/MemoryStream.h"
#include "camera/PanelControls.h"
#include "camera/TarnApi.h"
#include "imaging/Bitmap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TOptions;
class TProfile;
class TTarnDLL;

// The camera control panel without its window: connection and loss of the
// camera, the live image switch, the capture sequence and its hand-off,
// erasing the card, polling, the enabling rules, the settings controls with
// their value tables, profiles, and the debug log. The form mirrors the
// control models below, forwards the operator's commands and implements the
// host; nothing here touches a widget.
//
// Every camera call runs in a trap, and what a failure means depends on its
// kind: a camera that is gone (or a wait the operator gave up) is the loss of
// the camera (ConnectionLost, with the library's reason); a setting the body
// lacks is skipped with a line in the log; a refusal (busy, card full, focus
// not found) is shown with its reason and the connection stays. A captured
// picture leaves the camera only once the main window has it. Commands do not
// nest: one that arrives while a sequence runs, or while a call waits for the
// camera, is ignored.
class TCameraSession {
public:
    // libraryPath names the camera library; empty: the program's own
    // (TarnLibraryPath). video may be null: then there is no live video.
    TCameraSession(ICameraPanelHost& host, TOptions& options, ILiveVideoDevice* video, std::string libraryPath,
                   bool debugLog);
    ~TCameraSession();
    TCameraSession(const TCameraSession&) = delete;
    TCameraSession& operator=(const TCameraSession&) = delete;

    // --- the window's life
    void FormCreate();
    // Each time the panel becomes visible.
    void FormShow();
    void FormClose();
    // At program exit: closes the camera, saves the profiles and live image settings.
    void FormDestroy();
    // The main window reloaded the options: set the capture device up again.
    void ReloadConfiguration();
    // Writes the profiles and the live image settings now, camera untouched:
    // the program was asked to end and may not get to its orderly end.
    void StoreSettings();

    // --- commands
    void acConnectExecute();
    void acLCDExecute();
    void acRefreshLCDExecute();
    void acDeleteCardExecute();
    // A profile button: the profile number is the action's Tag (0..3).
    void acStandardExecute(int profileNumber);
    // Capture, Ctrl+Enter, and the full-screen toolbar's capture.
    void acCaptureExecute();
    void acFullscreenExecute();
    // The polling timer's tick.
    void TimerTick();

    // --- sequences
    bool ConnectCamera();
    void OpenCamera();
    void CloseCamera();
    void ConnectionLost();
    // The same, the reason (the library's) shown after the message and logged.
    void ConnectionLost(const std::string& reason);
    void RefreshCardCounts();
    // tag -1: every control whose Tag is not 99.
    void EnableControls(int tag, bool enable);
    // The picture's bytes after a complete capture, otherwise null.
    const TMemoryStream* CapturePicture();
    void DownloadProgress(std::int32_t bytesDone);

    // --- settings (value tables per camera type, profiles)
    void ConfigureForCameraType(int type); // -1: the configured type
    void FillApertureList();
    void FillWhiteBalanceList(bool longList);
    void ApplyProfile(int n);
    void SendAllSettings();
    // Stores the controls' current settings into profile n (setup dialog).
    void StoreCurrentSettings(int n);
    void SelectProfileAction(TActionItem* action);
    void CheckProfileButton(int n);

    // Change handlers (the list models run them when the operator chooses an
    // item; the sliders whenever their position changes).
    void cbResolutionChange();
    void cbSensitivityChange();
    void cbWBChange();
    void cbFlashChange();
    void cbCameraModeChange();
    void cbExposureMeteringChange();
    void cbExposureAdjustmentChange();
    void tbZoomChange();
    void tbFocusChange();
    void cbApertureChange();

    // --- debug log
    void Log(const std::string& text);
    void LogValue(const std::string& name, std::int64_t value);
    const std::vector<std::string>& LogLines() const { return logLines_; }
    bool DebugLog() const { return debugLog_; }
    // Writes the log to KVTest.log in the application folder (failures are ignored).
    void WriteLogFile() const;

    // --- state
    bool Connected() const { return connected_; }
    bool Busy() const { return busy_ > 0; }
    bool ApplyingProfile() const { return applyingProfile_; }
    bool SettingsModified() const { return settingsModified_; }
    bool InitFailed() const { return initFailed_; }
    // No command or sequence runs: a new one would start now.
    bool Idle() const { return busy_ == 0 && !applyingProfile_ && sequence_ == 0 && !waiting_; }
    // A camera call waits for the camera (the wait callback runs).
    bool WaitingForCamera() const { return waiting_; }
    // The settings the connected camera offers (TARN_HAS_ bits); all while disconnected.
    std::int32_t CameraSupport() const { return support_; }
    // How long a call waits before the panel shows that it waits.
    static constexpr std::int32_t CameraWaitNoticeMs = 1000;
    std::int32_t CameraCount = 0;
    std::int32_t RemainCount = 0;
    std::int32_t PictureCount = 0;
    std::int32_t PictureSize = 0;
    std::int32_t InitialZoom = 0;
    std::array<std::int32_t, 5> ResolutionCodes{};

    // The hand-off. RawPicture is the last capture's file, owned for the whole
    // run; CapturedGraphic the decoded picture, taken by the receiver.
    TMemoryStream RawPicture;
    std::unique_ptr<TBitmap> CapturedGraphic;
    std::string CapturedFileName;

    TProfile& Profile(int n);
    // The camera library wrapper; null when it failed to load.
    TTarnDLL* Camera() { return tarn_.get(); }
    // The connected camera's live view, listed as a video device; none
    // while disconnected or when the camera offers none.
    const std::shared_ptr<TCameraLiveView>& LiveView() const { return liveView_; }

    // The window caption.
    std::string Caption() const { return caption_; }

    // --- control models (the form mirrors them)
    TControlState ToolBand{"ToolBand", 0};
    TControlState CommandToolBar{"CommandToolBar", 0};
    TControlState ProfileToolBar{"ProfileToolBar", 0};
    TControlState btnConnect{"btnConnect", 0};
    TControlState btnLCD{"btnLCD", 10};
    TControlState ToolButton2{"ToolButton2", 10};
    TControlState btnErase{"btnErase", 10};
    TControlState btnSetup{"btnSetup", 0};
    TControlState btnStandard{"btnStandard", 20};
    TControlState btnMicroscope{"btnMicroscope", 1};
    TControlState btnMakro{"btnMakro", 2};
    TControlState btnUser{"btnUser", 3};
    TControlState btnCapture{"btnCapture", 0};
    TControlState bbCapture{"bbCapture", 0};
    TControlState bbRefreshLCD{"bbRefreshLCD", 0};
    TControlState bbFullscreen{"bbFullscreen", 0};

    TListControl cbResolution{"cbResolution", 10};
    TListControl cbSensitivity{"cbSensitivity", 10};
    TListControl cbWB{"cbWB", 10};
    TListControl cbFlash{"cbFlash", 10};
    TListControl cbCameraMode{"cbCameraMode", 10};
    TListControl cbExposureMetering{"cbExposureMetering", 10};
    TListControl cbExposureAdjustment{"cbExposureAdjustment", 10};
    TControlState lblExposureAdjustment{"lblExposureAdjustment", 0};
    TSliderControl tbZoom{"tbZoom", 10, 57, 356, 57};
    // The shutter-and-aperture panel.
    TSliderControl tbShutter{"tbShutter", 10, 0, 42, 0};
    TListControl cbAperture{"cbAperture", 10};
    TControlState lblShutter{"lblShutter", 10};
    TControlState Label33{"Label33", 10}; // the shutter value
    TControlState lblAperture{"lblAperture", 10};
    // Manual focus.
    TSliderControl tbFocus{"tbFocus", 5, 1, 240, 121};
    TControlState lblFocus{"lblFocus", 5};
    TControlState lblFocusNear{"lblFocusNear", 5};
    TControlState lblFocusFar{"lblFocusFar", 5};

    TActionItem acConnect{"acConnect", 0};
    TActionItem acLCD{"acLCD", 0};
    TActionItem acRefreshLCD{"acRefreshLCD", 0};
    TActionItem acDeleteCard{"acDeleteCard", 0};
    TActionItem acSetup{"acSetup", 0};
    TActionItem acStandard{"acStandard", 0, "ActionProfile"};
    TActionItem acMicroscope{"acMicroscope", 1, "ActionProfile"};
    TActionItem acMakro{"acMakro", 2, "ActionProfile"};
    TActionItem acUser{"acUser", 3, "ActionProfile"};
    TActionItem acCapture{"acCapture", 0};
    TActionItem acCapture2{"acCapture2", 0};

    // Live image adjustment, device choice and full screen.
    TLiveImage LiveImage;

    // Every control the enabling rules reach, and every action.
    const std::vector<TControlState*>& Controls() const { return controls_; }
    const std::vector<TActionItem*>& Actions() const { return actions_; }

private:
    // Counts one nesting level (of Busy, of a command) while it lives.
    class TCountScope {
    public:
        explicit TCountScope(int& count) : count_(count) { ++count_; }
        ~TCountScope() { --count_; }
        TCountScope(const TCountScope&) = delete;
        TCountScope& operator=(const TCountScope&) = delete;

    private:
        int& count_;
    };
    // Raised inside a sequence once a nested handler has lost the camera.
    struct TCameraGone {};

    int ProfileNumber() const;
    int CameraType() const;
    // The camera library reads the camera type from KAVELO_CAMERA_TYPE (the
    // bridge to real cameras maps quality codes by it): set before the
    // library is loaded and whenever the type changes.
    void PublishCameraType();
    void StepProgress();
    void CloseProgress();
    void ShowCardFull();
    void RequireConnected() const;
    void CaptureSteps(bool onStrip, bool& pictureTaken);
    void ApplyProfileSteps(int n);
    // always: the record goes even when it already says automatic (before a capture).
    void SendMetering(int index, bool always = false);
    bool SendFocusMode(int index);
    bool SendIsoSpeed(int index);
    void SetShutterPanelEnabled(bool enabled);
    void SetFocusControlsEnabled(bool enabled);
    // Ends the library's connection: the zoom put back first when asked and
    // read at connection, then DisConnect, which is tried whatever happened before.
    void CloseConnection(bool restoreZoom);
    void ConnectionLost(const std::string& reason, const std::string& note);
    // Inside a catch: acts on the failure as its kind says. note follows the
    // reason in the message (a picture left in the camera).
    void CameraFailed(const std::string& note = {});
    // The camera did not do it; it stays connected.
    void ShowRefusal(const std::string& reason, const std::string& note = {});
    void NotFound(const std::string& reason);
    // The card counts, raising on failure (inside a sequence).
    void ReadCardCounts();
    // Sends one setting; a setting the camera lacks (its bit not offered, or
    // an unsupported answer) is skipped with a line in the log. bit 0: always
    // tried. Returns whether it was sent.
    bool SendSetting(std::int32_t bit, const std::string& name, const std::function<void()>& send);
    bool Offered(std::int32_t bit) const { return (support_ & bit) == bit; }
    // Greys, while connected, the controls of what the camera does not offer.
    void GreyAbsentControls();
    void ResetSupport();
    void TakeTestShot(int type);
    // Lists the connected camera's live view as a video device, when it has one.
    void AttachLiveView();
    void DetachLiveView();
    // Keeps the live view from asking for frames while the panel uses the camera.
    TCameraLiveView::THold HoldLiveView() { return TCameraLiveView::THold(liveView_); }
    // The wrapper's wait callback and its end.
    bool CameraWaits(std::int32_t elapsedMs);
    void CameraAnswered();
    TActionItem* ProfileAction(int n);
    template <class F>
    void SettingsHandler(bool uncheckProfiles, F&& send);

    ICameraPanelHost& host_;
    TOptions& options_;
    std::string libraryPath_;
    bool debugLog_;
    std::unique_ptr<TTarnDLL> tarn_;
    std::shared_ptr<TCameraLiveView> liveView_;
    std::array<std::unique_ptr<TProfile>, 4> profiles_;
    std::vector<std::string> logLines_;
    std::vector<TControlState*> controls_;
    std::vector<TActionItem*> actions_;
    std::string caption_;

    bool connected_ = false;
    int busy_ = 0;
    int sequence_ = 0;
    bool applyingProfile_ = false;
    bool settingsModified_ = false;
    bool initFailed_ = false;
    bool longWhiteBalance_ = false;
    bool whiteBalanceFilled_ = false;
    TApertureTable apertureTable_{};
    bool progressOnStrip_ = false;

    std::int32_t support_ = TARN_HAS_ALL;
    bool zoomRead_ = false;           // InitialZoom was read at connection
    std::string openFailure_;         // why OpenCamera did not connect
    int stepsDepth_ = 0;              // a capture's or a profile's steps run: handlers leave failures to them
    bool pictureInCamera_ = false;    // a capture's picture is not yet with the main window
    bool waiting_ = false;
    bool waitShown_ = false;
    bool waitCancelled_ = false;
};
