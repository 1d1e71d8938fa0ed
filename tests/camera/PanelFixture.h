#pragma once

#include "SimControl.h"
#include "TempDir.h"

#include "camera/CameraPanelHost.h"
#include "camera/CameraSession.h"
#include "camera/LiveVideoDevice.h"
#include "config/uOptionsObject.h"
#include "config/uProfile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The panel's messages about the connection.
inline const std::string NotFound =
    "Camera not found.\n\r1. Make sure that the camera is on, connected to your PC and switched to Camera Control "
    "Mode.\n\r2. Press Connect button to continue.";
inline const std::string Disconnected = "Camera has been disconnected.";

// What the main window keeps of a capture handed to it.
struct TMainWindowPicture {
    int Width = 0;
    int Height = 0;
    std::string Name;
    std::vector<std::uint8_t> Bytes;
    bool operator==(const TMainWindowPicture&) const = default;
};

// The window around the session, recorded. The hand-off behaves as the main
// window does: it takes the decoded picture and copies name and bytes.
class TRecordingHost : public ICameraPanelHost {
public:
    TCameraSession* Session = nullptr;

    struct TMessage {
        std::string Text;
        TPanelMessageKind Kind;
    };
    std::vector<TMessage> Messages;
    std::vector<std::string> Questions;
    std::deque<TPanelAnswer> Answers; // answered in turn; No when empty

    bool ProgressVisible = false;
    int ProgressMaximum = 0;
    int ProgressPosition = 0;
    std::vector<std::string> ProgressLabels; // every label shown, in order
    bool StripVisible = false;
    int StripMaximum = 0;
    int StripPosition = 0;
    int ProcessEventsCalls = 0;
    // Runs inside ProcessEvents, as a timer tick or a key press would.
    std::function<void()> DuringEvents;

    bool LiveVideoShown = true;
    std::vector<TMainWindowPicture> HandOffs;
    bool ProgressVisibleAtHandOff = false;
    bool LiveImageOnAtHandOff = false;
    TMainWindowPicture MainWindow;
    bool TimerRunning = false;
    std::string WindowCaption;
    bool ZoomMarker = false;
    std::vector<bool> FullScreenWindows;
    int LayoutChanges = 0;

    void ShowMessage(const std::string& text, TPanelMessageKind kind) override { Messages.push_back({text, kind}); }
    TPanelAnswer AskYesNoCancel(const std::string& text) override
    {
        Questions.push_back(text);
        if (Answers.empty())
            return TPanelAnswer::No;
        const TPanelAnswer answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void ShowProgressWindow(const std::string& label, int maximum) override
    {
        ProgressVisible = true;
        ProgressMaximum = maximum;
        ProgressPosition = 0;
        ProgressLabels.push_back(label);
    }
    bool ProgressWindowVisible() const override { return ProgressVisible; }
    void CloseProgressWindow() override { ProgressVisible = false; }
    void SetProgressLabel(const std::string& label) override { ProgressLabels.push_back(label); }
    void StepProgressWindow() override { ++ProgressPosition; }
    void ShowFullScreenProgress(int maximum) override
    {
        StripVisible = true;
        StripMaximum = maximum;
        StripPosition = 0;
    }
    void StepFullScreenProgress() override { ++StripPosition; }
    void HideFullScreenProgress() override { StripVisible = false; }
    void ProcessEvents() override
    {
        ++ProcessEventsCalls;
        if (DuringEvents)
            DuringEvents();
    }
    void ShowLiveVideo(bool shown) override { LiveVideoShown = shown; }
    // The main window fails to take the picture with this text (none: it takes it).
    std::string HandOffFailure;
    // Runs as the hand-off begins.
    std::function<void()> DuringHandOff;
    // The panel's own use of a capture (a focus series): true when it took it.
    std::function<bool()> TakenByPanel;
    void PictureCaptured() override
    {
        if (DuringHandOff)
            DuringHandOff();
        if (TakenByPanel && TakenByPanel())
            return;
        if (!HandOffFailure.empty())
            throw std::runtime_error(HandOffFailure);
        ASSERT_NE(Session, nullptr);
        ASSERT_NE(Session->CapturedGraphic, nullptr);
        std::unique_ptr<TBitmap> graphic = std::move(Session->CapturedGraphic);
        MainWindow = {graphic->Width(), graphic->Height(), Session->CapturedFileName, Session->RawPicture.Bytes()};
        HandOffs.push_back(MainWindow);
        ProgressVisibleAtHandOff = ProgressVisible || StripVisible;
        LiveImageOnAtHandOff = Session->acLCD.Checked();
        Session->RawPicture.SetPosition(Session->RawPicture.Size()); // the receiver may move it
    }
    // Waiting for the camera: the labels shown, how often the wait was hidden
    // and events ran; Cancel is pressed at this run of events once the wait
    // shows (0: never). DuringWait runs inside each run of events.
    std::vector<std::string> WaitsShown;
    int WaitsHidden = 0;
    bool WaitVisible = false;
    int WaitEventRuns = 0;
    int CancelAtShownRun = 0;
    std::function<void()> DuringWait;
    void ShowCameraWait(const std::string& label) override
    {
        WaitsShown.push_back(label);
        WaitVisible = true;
        shownRuns_ = 0;
    }
    bool ProcessCameraWait() override
    {
        ++WaitEventRuns;
        if (DuringWait)
            DuringWait();
        if (!WaitVisible)
            return false;
        ++shownRuns_;
        return CancelAtShownRun > 0 && shownRuns_ >= CancelAtShownRun;
    }
    void HideCameraWait() override
    {
        ++WaitsHidden;
        WaitVisible = false;
    }

    void SetPollingTimer(bool running) override { TimerRunning = running; }
    std::string TimeText() override { return "12:00:00"; }
    void SetCaption(const std::string& caption) override { WindowCaption = caption; }
    void ShowZoomMarker(bool shown) override { ZoomMarker = shown; }
    // Runs inside the window's part of the full-screen switch, where the
    // window is shown anew.
    std::function<void()> DuringFullScreenSwitch;
    void SetFullScreenWindow(bool fullScreen) override
    {
        FullScreenWindows.push_back(fullScreen);
        if (DuringFullScreenSwitch)
            DuringFullScreenSwitch();
    }
    void VideoLayoutChanged() override { ++LayoutChanges; }

    // Forgets what was recorded; the window's state (progress, timer, live
    // video, main window) stays as it is.
    void ClearRecords()
    {
        Messages.clear();
        Questions.clear();
        ProgressLabels.clear();
        HandOffs.clear();
        FullScreenWindows.clear();
    }

private:
    int shownRuns_ = 0;

public:
    int MessagesWith(const std::string& text) const
    {
        int n = 0;
        for (const TMessage& m : Messages)
            n += m.Text == text;
        return n;
    }

    // Messages that are text followed by a reason on lines of their own.
    int MessagesWithReason(const std::string& text) const
    {
        int n = 0;
        for (const TMessage& m : Messages)
            n += m.Text.rfind(text + "\n\r", 0) == 0 && m.Text.size() > text.size() + 2;
        return n;
    }
};

// A capture device as the session sees it, with its answers set by the test.
class TFakeVideo : public ILiveVideoDevice {
public:
    bool InitializeResult = true;
    std::vector<std::string> Devices{"Synthetic video"};
    std::string Current = "Synthetic video";
    TCaptureConfig Config; // what ReadConfig gives (VCapSource follows Current)
    std::vector<TCaptureConfig> Applied;
    std::vector<TVideoModeInfo> Modes;
    std::optional<TStreamFormat> Format = TStreamFormat{640, 480};
    int CardKind = 0;
    int TVStandard = 16;
    bool AcceptStandard = true;
    int RoutedInput = 2;
    std::map<std::string, bool> PageButtons; // pressed state by caption
    bool ProcAmp = true;
    std::map<int, TProcAmpRange> Ranges;
    std::map<int, int> Values;
    std::vector<std::string> Calls;

    bool Initialize() override { return InitializeResult; }
    std::vector<std::string> VideoDeviceNames() override { return Devices; }
    std::string VideoDeviceName() override { return Current; }
    void ReadConfig(TCaptureConfig& config) override
    {
        config = Config;
        config.Set(CaptureConfigKey::VCapSource, Current);
    }
    void ApplyConfig(const TCaptureConfig& config) override
    {
        Applied.push_back(config);
        const std::string source = config.Value(CaptureConfigKey::VCapSource);
        Current = std::find(Devices.begin(), Devices.end(), source) != Devices.end() ? source : "";
        Calls.push_back("ApplyConfig(" + source + ")");
    }
    int VideoModeCount() override { return static_cast<int>(Modes.size()); }
    TVideoModeInfo VideoModeAt(int index) override { return Modes.at(static_cast<std::size_t>(index)); }
    std::optional<TStreamFormat> CurrentStreamFormat() override { return Format; }
    int CaptureCardKind(const std::string&) override { return CardKind; }
    bool RouteCrossbarInput(int type) override
    {
        Calls.push_back("RouteCrossbarInput(" + std::to_string(type) + ")");
        RoutedInput = type == 12 ? RoutedInput : type;
        return true;
    }
    int RoutedInputType() override { return RoutedInput; }
    bool SetTVStandard(int standard) override
    {
        Calls.push_back("SetTVStandard(" + std::to_string(standard) + ")");
        if (AcceptStandard)
            TVStandard = standard;
        return AcceptStandard;
    }
    int GetTVStandard() override { return TVStandard; }
    bool ReadPageButton(const std::string& caption) override { return PageButtons[caption]; }
    bool ClickPageButton(const std::string& caption) override
    {
        Calls.push_back("ClickPageButton(" + caption + ")");
        PageButtons[caption] = true;
        return true;
    }
    bool ResetInputDefaults() override
    {
        Calls.push_back("ResetInputDefaults()");
        return true;
    }
    bool HasProcAmp() override { return ProcAmp; }
    bool ProcAmpGet(int property, int& value) override
    {
        const auto it = Values.find(property);
        if (it == Values.end())
            return false;
        value = it->second;
        return true;
    }
    bool ProcAmpRange(int property, TProcAmpRange& range) override
    {
        const auto it = Ranges.find(property);
        if (it == Ranges.end())
            return false;
        range = it->second;
        return true;
    }
    bool ProcAmpSet(int property, int value) override
    {
        Calls.push_back("ProcAmpSet(" + std::to_string(property) + ", " + std::to_string(value) + ")");
        Values[property] = value;
        return true;
    }
};

// A session on the simulator of this build, in a home folder of its own.
class PanelTest : public ::testing::Test {
protected:
    // A fresh simulated world and a session made on it; the camera's pictures
    // are small (quality SQ2) unless a test sets the profile otherwise.
    void Start(const std::string& simSettings, const std::function<void(TOptions&)>& setOptions = {})
    {
        sim.Configure(simSettings);
        if (!options) {
            options = std::make_unique<TOptions>();
            options->NoSave = true;
            options->Profile = 0;
        }
        if (setOptions)
            setOptions(*options);
        session = std::make_unique<TCameraSession>(host, *options, video.get(), TSimControl::LibraryPath(), debugLog);
        host.Session = session.get();
        session->FormCreate();
        if (smallPictures) {
            for (int n = 0; n < 4; ++n)
                session->Profile(n).Resolution = 3;
        }
    }

    // Start and show the panel, which connects.
    void StartConnected(const std::string& simSettings, const std::function<void(TOptions&)>& setOptions = {})
    {
        Start(simSettings, setOptions);
        session->FormShow();
        ASSERT_TRUE(session->Connected()) << (host.Messages.empty() ? "" : host.Messages.back().Text);
    }

    bool Contains(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The camera calls since the given line of the simulator's log.
    std::vector<std::string> CallsSince(std::size_t from)
    {
        const std::vector<std::string> all = sim.Calls();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
                                        all.end());
    }

    // The state a lost camera must leave: disconnected, idle, the camera
    // controls off and Connect on, no progress shown, the live video back.
    void ExpectDisconnectedAndUsable()
    {
        EXPECT_FALSE(session->Connected());
        EXPECT_FALSE(session->Busy());
        EXPECT_FALSE(session->ApplyingProfile());
        EXPECT_FALSE(host.ProgressVisible);
        EXPECT_FALSE(host.StripVisible);
        EXPECT_FALSE(host.TimerRunning);
        EXPECT_TRUE(host.LiveVideoShown);
        EXPECT_TRUE(session->acConnect.Enabled());
        EXPECT_FALSE(session->acCapture.Enabled());
        for (const TControlState* c : session->Controls()) {
            if (c->Tag() == 10 || c->Tag() == 5) {
                EXPECT_FALSE(c->Enabled()) << c->Name();
            }
        }
    }

    // A session rewrites config.xml dozens of times, each write flushed to
    // disk; a folder in memory, where there is one, keeps the tests quick.
    static std::filesystem::path QuickTempFolder()
    {
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        return std::filesystem::is_directory(shm, ec) && access(shm.c_str(), W_OK) == 0
                   ? shm
                   : std::filesystem::temp_directory_path();
    }

    TempDir home{QuickTempFolder()};
    ScopedHome scopedHome{home.Folder()};
    TSimControl sim;
    TRecordingHost host;
    std::unique_ptr<TFakeVideo> video;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TCameraSession> session;
    bool debugLog = false;
    bool smallPictures = true;
};
