// Connection, loss of the camera, polling, erasing, enabling and the debug
// log of the camera panel's logic, driven against the simulator.

#include "PanelFixture.h"

#include "camera/PanelLayout.h"
#include "camera/TarnDLL.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Option setter for camera type 3; the tests that pass it expect the PELION M40 caption and a
// starting zoom of 71.
void SetType3(TOptions& o)
{
    o.CameraType = 3;
}

// Returns the latest SetLcdMode call in calls, or an empty string when there is none. It searches
// from the back so that the mode sent last wins over any earlier one.
std::string LastLcdCall(const std::vector<std::string>& calls)
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        // rfind with start position 0 can only match at the beginning, so this is a prefix test. A
        // call that merely contains the text further in does not match.
        if (it->rfind("SetLcdMode(", 0) == 0)
            return *it;
    }
    return {};
}

} // namespace

TEST_F(PanelTest, WithoutACameraTheWarningShowsOnceAndShowingOrConnectTriesAgain)
{
    // cameras=0 makes the camera count zero, so FormShow finds nothing. The result is a Warning,
    // not an Error, and the panel stays usable so Connect can still be pressed.
    Start("cameras=0;type=3", SetType3);
    session->FormShow();
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_EQ(host.Messages[0].Text, NotFound);
    EXPECT_EQ(host.Messages[0].Kind, TPanelMessageKind::Warning);
    ExpectDisconnectedAndUsable();
    EXPECT_TRUE(session->btnConnect.Enabled());
    EXPECT_TRUE(session->ToolBand.Enabled());

    // Hiding and showing the panel tries again.
    session->FormShow();
    // Each FormShow tries again and warns again, so the count of NotFound messages grows to 2
    // instead of staying at 1.
    EXPECT_EQ(host.MessagesWith(NotFound), 2);

    // The camera is plugged in: Connect finds it.
    sim.Configure("cameras=1;type=3");
    // After the reconfiguration, Connect succeeds without adding a message (the size stays 2). The
    // connection starts the poll timer, switches Connect off and Capture on.
    session->acConnectExecute();
    EXPECT_TRUE(session->Connected());
    EXPECT_EQ(host.Messages.size(), 2u);
    EXPECT_TRUE(session->cbResolution.Enabled());
    EXPECT_FALSE(session->acConnect.Enabled());
    EXPECT_TRUE(session->acCapture.Enabled());
    EXPECT_TRUE(host.TimerRunning);
}

TEST_F(PanelTest, ALibraryThatDoesNotLoadLeavesThePanelWithoutCameraFunctions)
{
    // The session is built by hand instead of through Start, so that a library path that does not
    // exist can be passed.
    options = std::make_unique<TOptions>();
    options->NoSave = true;
    session = std::make_unique<TCameraSession>(host, *options, nullptr, home.File("no-such-library.so"), false);
    // The load failure is reported once, as an Error, during FormCreate. InitFailed then stays
    // true.
    session->FormCreate();
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_EQ(host.Messages[0].Text, "Camera control module isn't properly registered.");
    EXPECT_EQ(host.Messages[0].Kind, TPanelMessageKind::Error);
    EXPECT_TRUE(session->InitFailed());

    // A later FormShow adds no message and leaves the connection and the camera controls off.
    session->FormShow();
    EXPECT_EQ(host.Messages.size(), 1u);
    EXPECT_FALSE(session->Connected());
    EXPECT_FALSE(session->acConnect.Enabled());
    EXPECT_FALSE(session->cbResolution.Enabled());
}

TEST_F(PanelTest, ConnectingProbesAppliesTheProfileAndSwitchesTheLiveImageOn)
{
    // stored=2 gives the card two pictures (PictureCount 2 below). Profile 2 is put in the options
    // before the start, so connecting must apply it.
    Start("type=3;stored=2", [](TOptions& o) {
        o.CameraType = 3;
        o.Profile = 2;
    });
    // The call count is taken before FormShow so that CallsSince returns only what the connection
    // sent.
    const std::size_t before = sim.Calls().size();
    session->FormShow();
    ASSERT_TRUE(session->Connected());
    const std::vector<std::string> calls = CallsSince(before);
    // Count, open, ask what the camera offers, read the zoom, and probe with
    // the card count, which changes nothing, before anything else.
    ASSERT_GE(calls.size(), 5u);
    // The card count comes right after the zoom read and before any setting. It is the probe that
    // the refusal test below makes fail.
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 5),
                ElementsAre("GetPropCameraCount()", "Connect(0)", "GetPropSupport(0)", "GetPropOpticalZoom(0)",
                            "GetRemainCount(0)"));
    // The last LCD call sends mode 2, which is the state that leaves the live image on with the
    // LCD action checked.
    EXPECT_EQ(LastLcdCall(calls), "SetLcdMode(0, 2)");
    EXPECT_TRUE(session->acLCD.Checked());
    EXPECT_TRUE(session->acRefreshLCD.Enabled());
    // 71 is the zoom read at connection; FormClose later sends this value back.
    EXPECT_EQ(session->InitialZoom, 71);
    EXPECT_EQ(session->PictureCount, 2);
    EXPECT_TRUE(host.TimerRunning);
    EXPECT_EQ(host.WindowCaption, "Digital camera control panel - PELION M40");
    // Profile 2 (Macro) is applied and its button checked.
    EXPECT_TRUE(session->acMakro.Checked());
    EXPECT_FALSE(session->acStandard.Checked());
    EXPECT_FALSE(session->SettingsModified());
    // Applying the profile shows up in the camera's own properties, not only in the buttons.
    EXPECT_EQ(sim.Property("Metering"), 3);   // spot
    EXPECT_EQ(sim.Property("FocusMode"), 1);  // macro
}

TEST_F(PanelTest, ACameraThatRefusesTheProbeIsNotFoundAndDisconnected)
{
    // fail=GetRemainCount makes the probe fail. The connection then counts as not found, the fault
    // text follows NotFound after "\n\r", and DisConnect closes the camera that was opened.
    Start("type=3;fail=GetRemainCount", SetType3);
    session->FormShow();
    EXPECT_FALSE(session->Connected());
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_EQ(host.Messages[0].Text, NotFound + "\n\rGetRemainCount failed (simulated fault)");
    EXPECT_TRUE(Contains(sim.Calls(), "DisConnect(0)"));
    EXPECT_EQ(sim.Property("Connected"), 0);
    ExpectDisconnectedAndUsable();
}

TEST_F(PanelTest, TheTimerNoticesAnUnpluggedCameraAndLeavesFullScreen)
{
    // Full screen needs live video (see the enabling test), so a fake video source is installed
    // first.
    video = std::make_unique<TFakeVideo>();
    // A dry run tells how many calls the start takes; the camera then goes
    // with the first call after it.
    StartConnected("type=3", SetType3);
    // The simulator's Calls property counts every call so far. Passed as vanish_after, it makes
    // the second, identical start succeed and the camera vanish at the first call after it, the
    // timer's poll.
    const int afterStart = sim.Property("Calls");
    // Session and host are reset so the second start begins with empty records.
    session.reset();
    host = TRecordingHost();

    StartConnected("type=3;vanish_after=" + std::to_string(afterStart), SetType3);
    session->acFullscreenExecute();
    ASSERT_TRUE(session->LiveImage.FullScreen());
    // The failed poll reports Disconnected as an Error and leaves full screen; the host saw full
    // screen switched on and then off.
    session->TimerTick();
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_EQ(host.Messages[0].Text, Disconnected + "\n\rThe camera does not respond (disconnected)");
    EXPECT_EQ(host.Messages.back().Kind, TPanelMessageKind::Error);
    EXPECT_FALSE(session->LiveImage.FullScreen());
    EXPECT_THAT(host.FullScreenWindows, ElementsAre(true, false));
    ExpectDisconnectedAndUsable();

    // Further ticks do nothing; the camera comes back and Connect works.
    session->TimerTick();
    EXPECT_EQ(host.Messages.size(), 1u);
    sim.Configure("type=3");
    session->acConnectExecute();
    EXPECT_TRUE(session->Connected());
}

TEST_F(PanelTest, TheTimerSkipsItsTurnWhileASequenceRuns)
{
    StartConnected("type=3", SetType3);
    int ticks = 0;
    // Each time the host runs pending events during a sequence, this fires the timer as though it
    // had elapsed then.
    host.DuringEvents = [&] {
        ++ticks;
        session->TimerTick();
    };
    std::size_t before = sim.Calls().size();
    session->acCaptureExecute();
    ASSERT_GT(ticks, 0);
    const auto countRemain = [](const std::vector<std::string>& calls) {
        return std::count(calls.begin(), calls.end(), "GetRemainCount(0)");
    };
    // Ticks ran during the capture, yet only one count request appears, so a tick that arrives
    // while a sequence is busy polls nothing.
    EXPECT_EQ(countRemain(CallsSince(before)), 1); // the capture's own count only

    before = sim.Calls().size();
    // The same holds while profile 1 is being applied.
    session->acStandardExecute(1);
    EXPECT_EQ(countRemain(CallsSince(before)), 1);

    // Without the hook, a plain tick does poll, with exactly one count request. This shows the
    // skips above come from the busy state.
    host.DuringEvents = nullptr;
    before = sim.Calls().size();
    session->TimerTick();
    EXPECT_EQ(countRemain(CallsSince(before)), 1);
}

TEST_F(PanelTest, CommandsArrivingWhileASequenceRunsAreIgnored)
{
    StartConnected("type=3", SetType3);
    // A Yes is queued so that, had the erase command run, its question would have been answered.
    // No question being asked proves the command was ignored.
    host.Answers = {TPanelAnswer::Yes};
    // All four commands are fired from inside the running capture.
    host.DuringEvents = [&] {
        session->acCaptureExecute();
        session->acStandardExecute(2);
        session->acDeleteCardExecute();
        session->acConnectExecute();
    };
    const std::size_t before = sim.Calls().size();
    session->acCaptureExecute();
    const std::vector<std::string> calls = CallsSince(before);
    // Only the outer capture exposes, no erase runs, Profile stays 0 because acStandardExecute(2)
    // was dropped, and exactly one picture is handed off.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Capture(0, 0)"), 1);
    EXPECT_FALSE(Contains(calls, "EraseAll(0)"));
    EXPECT_TRUE(host.Questions.empty());
    EXPECT_EQ(host.HandOffs.size(), 1u);
    EXPECT_EQ(options->Profile, 0);
}

TEST_F(PanelTest, EraseAsksAndErasesTwiceOnlyForTheLastTwoCameraTypes)
{
    // Each case gives the camera type, the answer to the question and how many EraseAll calls must
    // follow.
    struct Case {
        int Type;
        TPanelAnswer Answer;
        long Erases;
    };
    // On Yes, types 6 and 7 erase twice and type 3 once. No and Cancel erase nothing and leave all
    // three stored pictures.
    for (const Case c : {Case{7, TPanelAnswer::Yes, 2}, Case{6, TPanelAnswer::Yes, 2}, Case{3, TPanelAnswer::Yes, 1},
                         Case{7, TPanelAnswer::No, 0}, Case{7, TPanelAnswer::Cancel, 0}}) {
        SCOPED_TRACE("type " + std::to_string(c.Type) + ", answer " + std::to_string(int(c.Answer)));
        session.reset();
        host = TRecordingHost();
        StartConnected("stored=3;type=" + std::to_string(c.Type), [&](TOptions& o) { o.CameraType = c.Type; });
        host.Answers = {c.Answer};
        const std::size_t before = sim.Calls().size();
        session->acDeleteCardExecute();
        ASSERT_EQ(host.Questions.size(), 1u);
        EXPECT_EQ(host.Questions[0], "Erase memory card contents?");
        const std::vector<std::string> calls = CallsSince(before);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "EraseAll(0)"), c.Erases);
        // The calls after the question are only the erases, so erasing sends nothing else. With No
        // or Cancel the list is empty.
        EXPECT_EQ(calls.size(), static_cast<std::size_t>(c.Erases)); // the counts are not read here
        // Any erase empties the card; without one, the three stored pictures remain.
        EXPECT_EQ(sim.Property("CardCount"), c.Erases ? 0 : 3);
        EXPECT_TRUE(session->Connected());
        EXPECT_FALSE(session->Busy());
    }
}

TEST_F(PanelTest, EnablingFollowsConnectionMeteringAndFocusMode)
{
    StartConnected("type=3", SetType3);
    // Connected, automatic focus: the camera controls are on, manual focus off,
    // the shutter-and-aperture panel off, exposure compensation on.
    EXPECT_TRUE(session->cbResolution.Enabled());
    EXPECT_TRUE(session->tbZoom.Enabled());
    EXPECT_FALSE(session->tbFocus.Enabled());
    EXPECT_FALSE(session->lblFocusFar.Enabled());
    EXPECT_FALSE(session->tbShutter.Enabled());
    EXPECT_FALSE(session->cbAperture.Enabled());
    EXPECT_FALSE(session->Label33.Enabled());
    EXPECT_TRUE(session->cbExposureAdjustment.Enabled());
    EXPECT_TRUE(session->lblExposureAdjustment.Enabled());
    EXPECT_EQ(session->cbExposureMetering.Count(), 2);

    // Manual focus by hand switches the focus slider and its labels on.
    session->cbCameraMode.Choose(2);
    EXPECT_TRUE(session->tbFocus.Enabled());
    EXPECT_TRUE(session->lblFocusNear.Enabled());
    // With -1 as the first argument, false switches the camera controls off but leaves Setup on.
    // true brings them back, and the focus slider returns because the mode is still manual.
    session->EnableControls(-1, false);
    EXPECT_FALSE(session->tbFocus.Enabled());
    EXPECT_FALSE(session->btnCapture.Enabled());
    EXPECT_FALSE(session->acCapture.Enabled());
    EXPECT_TRUE(session->acSetup.Enabled()); // Setup stays reachable, its button too
    EXPECT_TRUE(session->btnSetup.Enabled());
    session->EnableControls(-1, true);
    EXPECT_TRUE(session->tbFocus.Enabled());
    EXPECT_TRUE(session->acCapture.Enabled());
    // Without live video, full screen stays off.
    EXPECT_FALSE(session->LiveImage.acFullscreen.Enabled());

    // Closing the panel closes the camera; the controls keep their values.
    session->FormClose();
    EXPECT_FALSE(session->Connected());
    EXPECT_EQ(session->cbCameraMode.ItemIndex(), 2);
}

TEST_F(PanelTest, ClosingSwitchesTheLiveImageOffRestoresTheZoomAndDisconnects)
{
    StartConnected("type=3", SetType3);
    // A slider move is sent at once, as the simulator's zoom property shows.
    session->tbZoom.SetPosition(150);
    EXPECT_EQ(sim.Property("OpticalZoom"), 150);
    const std::size_t before = sim.Calls().size();
    // Closing follows a fixed order: live image off, the zoom read at connection (71) restored and
    // read back, then disconnect. The poll timer stops as well.
    session->FormClose();
    EXPECT_THAT(CallsSince(before), ElementsAre("SetLcdMode(0, 1)", "SetPropOpticalZoom(0, 71)",
                                                "GetPropOpticalZoom(0)", "DisConnect(0)"));
    EXPECT_FALSE(host.TimerRunning);
    EXPECT_FALSE(session->Connected());
    // Showing the panel again connects again.
    session->FormShow();
    EXPECT_TRUE(session->Connected());
}

TEST_F(PanelTest, TheLiveImageSwitchAndRefreshSendTheLcdMode)
{
    StartConnected("type=3", SetType3);
    std::size_t before = sim.Calls().size();
    // The switch toggles. Off sends mode 1 and disables refresh; on again re-enables refresh.
    session->acLCDExecute();
    EXPECT_FALSE(session->acLCD.Checked());
    EXPECT_FALSE(session->acRefreshLCD.Enabled());
    EXPECT_THAT(CallsSince(before), ElementsAre("SetLcdMode(0, 1)"));
    session->acLCDExecute();
    EXPECT_TRUE(session->acLCD.Checked());
    EXPECT_TRUE(session->acRefreshLCD.Enabled());
    before = sim.Calls().size();
    // Refresh sends only mode 2 and leaves the session not busy.
    session->acRefreshLCDExecute();
    EXPECT_THAT(CallsSince(before), ElementsAre("SetLcdMode(0, 2)"));
    EXPECT_FALSE(session->Busy());
}

TEST_F(PanelTest, TheDebugLogIsWrittenAtEveryLineWhenAskedFor)
{
    // With debugLog set before Start, each log line is written to KVTest.log as it happens.
    debugLog = true;
    StartConnected("type=3", SetType3);
    const std::string log = ReadWholeFile(home.File("KVTest.log"));
    // The log follows the connection order checked in the connect test: count, connect, support,
    // zoom, remaining count.
    EXPECT_THAT(log, HasSubstr("12:00:00: Init\n12:00:00: Connect Camera\n12:00:00: CameraCount = 1\n"
                               "12:00:00: Connect\n12:00:00: Support = 8191\n12:00:00: InitialZoom = 71\n"
                               "12:00:00: RemainCount = 50\n"));
    EXPECT_THAT(log, HasSubstr("12:00:00: Profile = 0\n"));
    EXPECT_THAT(log, HasSubstr("12:00:00: LCD\n"));
    // FormDestroy logs the disconnect and then the library's release as the last two lines.
    session->FormDestroy();
    EXPECT_THAT(ReadWholeFile(home.File("KVTest.log")), HasSubstr("12:00:00: Disconnect\n12:00:00: Free\n"));
}

TEST_F(PanelTest, WithoutTheDebugArgumentTheLogIsWrittenOnlyOnRequest)
{
    StartConnected("type=3", SetType3);
    // Without the debug argument, the lines are only kept in memory (LogLines), and no file exists
    // until WriteLogFile is called.
    EXPECT_FALSE(std::filesystem::exists(home.File("KVTest.log")));
    EXPECT_EQ(session->LogLines().front(), "12:00:00: Init");
    session->WriteLogFile(); // Ctrl+Alt+F2 released
    EXPECT_THAT(ReadWholeFile(home.File("KVTest.log")), HasSubstr("12:00:00: Connect Camera\n"));
}

TEST_F(PanelTest, ALogThatCannotBeWrittenDoesNotCostTheCamera)
{
    debugLog = true;
    // A directory at the log's path makes writing the file fail. The capture must still run to its
    // hand-off.
    std::filesystem::create_directory(home.File("KVTest.log")); // a folder in the file's place
    StartConnected("type=3", SetType3);
    session->acCaptureExecute();
    EXPECT_TRUE(session->Connected());
    EXPECT_EQ(host.HandOffs.size(), 1u);
}

TEST(PanelRules, TheDebugLogNeedsTwoArgumentsTheFirstBeingDebug)
{
    using Args = std::vector<std::string>;
    // "debug" counts in either case as the first argument, and at least two arguments are needed.
    // A lone DEBUG, or DEBUG in second place, does not count.
    EXPECT_TRUE(DebugLogRequested(Args{"DEBUG", "x"}));
    EXPECT_TRUE(DebugLogRequested(Args{"debug", "picture.jpg", "more"}));
    EXPECT_FALSE(DebugLogRequested(Args{"DEBUG"}));
    EXPECT_FALSE(DebugLogRequested(Args{"picture.jpg", "DEBUG"}));
    EXPECT_FALSE(DebugLogRequested(Args{}));
}
