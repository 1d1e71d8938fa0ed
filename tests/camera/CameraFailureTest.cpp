// The camera as real bodies are: settings a body lacks, refusals, a camera
// that keeps the panel waiting, and a picture that stays in the camera until
// the main window has it. Driven against the simulator.

#include "PanelFixture.h"

#include "camera/TarnDLL.h"

#include <gmock/gmock.h>

#include <algorithm>

using ::testing::HasSubstr;

namespace {

// Every message about a picture that stays in the camera ends with this; the tests match it with
// EndsWith.
const std::string StillInCamera = "\n\rThe picture is still in the camera.";

void SetType3(TOptions& o)
{
    o.CameraType = 3;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // rfind starting at position 0 can match only at the start, so this is a prefix test.
    return text.rfind(prefix, 0) == 0;
}

// The position of the first call that starts with prefix, or -1.
long IndexOf(const std::vector<std::string>& calls, const std::string& prefix)
{
    // Simulator calls are recorded as text such as "SetPropIsoSpeed(0, 1)", so a prefix match
    // finds a call whatever its arguments are.
    const auto it =
        std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return StartsWith(c, prefix); });
    return it == calls.end() ? -1 : static_cast<long>(it - calls.begin());
}

// Counts the lines that contain part anywhere; the tests use it to check that each skip or refusal
// is logged exactly once.
long CountOf(const std::vector<std::string>& lines, const std::string& part)
{
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

} // namespace

TEST_F(PanelTest, ABodyWithoutZoomAutoIsoFlashOrFocusPositionConnectsGreysThemAndStillWorks)
{
    // The lacks list takes these settings away from the simulated body, and stored=1 leaves one
    // picture in its memory.
    Start("type=3;stored=1;lacks=zoom,isoauto,flash,focusposition", SetType3);
    // Manual focus, automatic ISO and a flash mode: all of it absent on this body.
    session->Profile(0).Exposure = 2;
    session->Profile(0).Focus = 100;
    session->FormShow();
    // If the connection fails, the last message shown says why.
    ASSERT_TRUE(session->Connected()) << (host.Messages.empty() ? "" : host.Messages.back().Text);
    EXPECT_TRUE(host.Messages.empty());

    // Greyed while connected: the zoom, the flash, "Auto" of the sensitivity
    // and the focus slider even in manual focus; the rest as always.
    EXPECT_FALSE(session->tbZoom.Enabled());
    EXPECT_FALSE(session->cbFlash.Enabled());
    EXPECT_TRUE(session->cbSensitivity.Enabled());
    // Only the Auto entry is greyed; a manual value such as item 2 stays available, so the combo
    // itself stays enabled.
    EXPECT_FALSE(session->cbSensitivity.Items()[0].Enabled);
    EXPECT_TRUE(session->cbSensitivity.Items()[2].Enabled);
    EXPECT_EQ(session->cbCameraMode.ItemIndex(), 2);
    EXPECT_FALSE(session->tbFocus.Enabled());
    EXPECT_FALSE(session->lblFocusNear.Enabled());
    EXPECT_TRUE(session->cbWB.Enabled());
    EXPECT_TRUE(session->cbResolution.Enabled());
    EXPECT_TRUE(session->acCapture.Enabled());

    // A capture sends what the body has and skips the rest, one log line each.
    const std::size_t logBefore = session->LogLines().size();
    session->acCaptureExecute();
    ASSERT_EQ(host.HandOffs.size(), 1u);
    EXPECT_TRUE(host.Messages.empty());
    const std::vector<std::string> captureLog(session->LogLines().begin() + static_cast<long>(logBefore),
                                              session->LogLines().end());
    EXPECT_EQ(CountOf(captureLog, "Flash: not offered by the camera, skipped"), 1);
    EXPECT_EQ(CountOf(captureLog, "IsoSpeed: not offered by the camera, skipped"), 1);
    EXPECT_EQ(CountOf(captureLog, "Focus: not offered by the camera, skipped"), 1);
    // Exactly three in all, so nothing other than flash, ISO and focus was reported as skipped.
    EXPECT_EQ(CountOf(captureLog, "not offered"), 3);

    // A profile runs through as well.
    session->acStandardExecute(1);
    EXPECT_TRUE(session->Connected());
    EXPECT_TRUE(host.Messages.empty());
    EXPECT_TRUE(session->acMicroscope.Checked());

    // The operator cannot choose what is greyed; the numbers go out.
    session->cbSensitivity.Choose(2);
    std::size_t before = sim.Calls().size();
    // Choosing the greyed Auto entry is ignored: the index stays 2 and no call reaches the camera.
    session->cbSensitivity.Choose(0);
    EXPECT_EQ(session->cbSensitivity.ItemIndex(), 2);
    EXPECT_TRUE(CallsSince(before).empty());
    session->cbSensitivity.Choose(1);
    // A real sensitivity is sent, followed by an LCD mode call.
    EXPECT_EQ(CallsSince(before), (std::vector<std::string>{"SetPropIsoSpeed(0, 1)", "SetLcdMode(0, 2)"}));

    // Closing puts back no zoom it never read, and disconnects.
    before = sim.Calls().size();
    session->FormClose();
    // No SetPropOpticalZoom here because the zoom was never read on this body; the closing test
    // further down shows the restore when it was.
    EXPECT_EQ(CallsSince(before), (std::vector<std::string>{"SetLcdMode(0, 1)", "DisConnect(0)"}));

    // Nothing the body lacks was ever sent.
    for (const std::string& call : sim.Calls()) {
        EXPECT_FALSE(StartsWith(call, "GetPropOpticalZoom") || StartsWith(call, "SetPropOpticalZoom") ||
                     StartsWith(call, "SetPropFlash") || StartsWith(call, "GetPropFlash") ||
                     call == "SetPropIsoSpeed(0, 0)" || StartsWith(call, "SetPropFocusPosition"))
            << call;
    }
    // Disconnected, the controls show what they will send next time again.
    EXPECT_TRUE(session->cbSensitivity.Items()[0].Enabled);
}

TEST_F(PanelTest, ASettingAnsweredAsUnsupportedIsSkippedAndTheCameraStays)
{
    // The library claims every setting; the body answers that it has no flash.
    StartConnected("type=3;support=8191;lacks=flash,whitebalance", SetType3);
    EXPECT_TRUE(host.Messages.empty());
    EXPECT_TRUE(session->cbFlash.Enabled());
    const std::size_t logBefore = session->LogLines().size();
    const std::size_t before = sim.Calls().size();
    session->acCaptureExecute();
    ASSERT_EQ(host.HandOffs.size(), 1u);
    EXPECT_TRUE(host.Messages.empty());
    EXPECT_TRUE(session->Connected());
    // The flash set is still attempted: the skip comes from the camera's answer, not from the
    // support answer.
    EXPECT_GE(IndexOf(CallsSince(before), "SetPropFlash"), 0) << "tried, as the library offered it";
    const std::vector<std::string> log(session->LogLines().begin() + static_cast<long>(logBefore),
                                       session->LogLines().end());
    // Each refusal is logged once in the camera's own wording, and the capture still completes.
    EXPECT_EQ(CountOf(log, "Flash: The camera has no flash, skipped"), 1);
    EXPECT_EQ(CountOf(log, "WB: The camera has no white balance setting, skipped"), 1);
}

TEST_F(PanelTest, ARefusedCaptureSaysWhyEndsWithoutAPictureAndKeepsTheCamera)
{
    struct Case {
        const char* Settings;
        const char* Reason;
    };
    // Two ways the camera refuses a capture: busy on Capture, and failing to focus.
    for (const Case c : {Case{"busy=Capture", "Capture: the camera is busy"},
                         Case{"focusfail=1", "The camera could not focus"}}) {
        SCOPED_TRACE(c.Settings);
        // A fresh session and host for each case, so messages and hand-offs from the previous case
        // do not count.
        session.reset();
        host = TRecordingHost();
        StartConnected(std::string("type=3;") + c.Settings, SetType3);
        host.ClearRecords();
        // An earlier picture in the main window and in RawPicture, to show that a refused capture
        // leaves both alone.
        host.MainWindow = {320, 240, "EARLIER.jpg", {0xFF, 0xD8, 1, 0xFF, 0xD9}};
        session->RawPicture.Assign(host.MainWindow.Bytes);
        const std::size_t before = sim.Calls().size();
        const std::size_t logBefore = session->LogLines().size();

        EXPECT_EQ(session->CapturePicture(), nullptr);
        ASSERT_EQ(host.Messages.size(), 1u);
        EXPECT_EQ(host.Messages[0].Text, c.Reason);
        EXPECT_EQ(host.Messages[0].Kind, TPanelMessageKind::Warning);
        const std::vector<std::string> calls = CallsSince(before);
        // The refusal comes before the download, so neither GetPicture nor ReleaseCapture is
        // called.
        EXPECT_EQ(IndexOf(calls, "GetPicture"), -1);
        EXPECT_EQ(IndexOf(calls, "ReleaseCapture"), -1);
        EXPECT_TRUE(host.HandOffs.empty());
        EXPECT_EQ(session->RawPicture.Bytes(), host.MainWindow.Bytes);
        // Ended cleanly: connected, usable, the live image back on.
        EXPECT_TRUE(session->Connected());
        EXPECT_TRUE(session->Idle());
        EXPECT_FALSE(host.ProgressVisible);
        // The polling timer runs again once the capture has ended.
        EXPECT_TRUE(host.TimerRunning);
        EXPECT_TRUE(session->acCapture.Enabled());
        EXPECT_TRUE(session->cbResolution.Enabled());
        EXPECT_TRUE(session->acLCD.Checked());
        EXPECT_EQ(sim.Property("Lcd"), 2);
        const std::vector<std::string> log(session->LogLines().begin() + static_cast<long>(logBefore),
                                           session->LogLines().end());
        // The log line is "Refused: " followed by the same reason the message shows.
        EXPECT_EQ(CountOf(log, std::string("Refused: ") + c.Reason), 1);
    }
}

TEST_F(PanelTest, AProfileWhoseTestShotIsRefusedSaysWhyAndSendsTheRest)
{
    // focusfail makes the profile's test shot fail to focus.
    StartConnected("type=3;focusfail=1", SetType3);
    host.ClearRecords();
    const std::size_t before = sim.Calls().size();
    session->acStandardExecute(1); // Microscope: flash off, quality SQ2
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_EQ(host.Messages[0].Text, "The camera could not focus");
    const std::vector<std::string> calls = CallsSince(before);
    // The test shot is the first Capture; the settings after it must still be sent.
    const long shot = IndexOf(calls, "Capture(0, 0)");
    ASSERT_GE(shot, 0);
    EXPECT_EQ(IndexOf(calls, "EraseLast"), -1) << "no shot, nothing to erase";
    const std::vector<std::string> after(calls.begin() + shot, calls.end());
    // Both settings named in the profile comment are sent after the refused shot.
    EXPECT_GE(IndexOf(after, "SetPropFlash(0, 2)"), 0);
    EXPECT_GE(IndexOf(after, "SetPropResolution(0, 4)"), 0);
    EXPECT_TRUE(session->Connected());
    EXPECT_FALSE(session->ApplyingProfile());
    EXPECT_FALSE(host.ProgressVisible);
    EXPECT_TRUE(session->cbResolution.Enabled());
}

TEST_F(PanelTest, ARefusedSettingEndsAProfileWithOneMessageAndTheOperatorMayTryAgain)
{
    // The white balance refusal happens during the connection's own profile.
    StartConnected("type=3;busy=SetPropWhiteBalance", SetType3);
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_EQ(host.Messages[0].Text, "SetPropWhiteBalance: the camera is busy");
    EXPECT_FALSE(session->ApplyingProfile());
    EXPECT_FALSE(host.ProgressVisible);
    EXPECT_TRUE(session->cbWB.Enabled());
    EXPECT_TRUE(session->acLCD.Checked()); // the connection went on to the live image

    // By hand: the same answer, the camera stays.
    session->cbWB.Choose(1);
    // Choosing by hand brings exactly one more message; the session stays connected and is not
    // left busy.
    EXPECT_EQ(host.Messages.size(), 2u);
    EXPECT_TRUE(session->Connected());
    EXPECT_FALSE(session->Busy());
}

TEST_F(PanelTest, ThePictureLeavesTheCameraOnlyAfterTheMainWindowHasIt)
{
    StartConnected("type=3", SetType3);
    int heldAtHandOff = -1;
    std::size_t callsAtHandOff = 0;
    // DuringHandOff runs inside the hand-off, so it samples the simulator while the main window is
    // receiving the picture.
    host.DuringHandOff = [&] {
        heldAtHandOff = sim.Property("HeldPicture");
        callsAtHandOff = sim.Calls().size();
    };
    const std::size_t before = sim.Calls().size();
    session->acCaptureExecute();
    ASSERT_EQ(host.HandOffs.size(), 1u);
    EXPECT_EQ(heldAtHandOff, 1) << "downloaded, decoded, and still in the camera while handed over";
    const std::vector<std::string> calls = sim.Calls();
    const long release = IndexOf(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()),
                                 "ReleaseCapture(0)");
    ASSERT_GE(release, 0);
    // release is counted from before, so adding before gives an absolute call index; it must be at
    // or past the count taken during the hand-off, which puts ReleaseCapture after it.
    EXPECT_GE(static_cast<std::size_t>(release) + before, callsAtHandOff);
    // Once released, the camera holds no picture.
    EXPECT_EQ(sim.Property("HeldPicture"), 0);
}

TEST_F(PanelTest, APictureThatIsNotSafeStaysInTheCameraAndTheMessageSaysSo)
{
    struct Case {
        const char* Name;
        std::string Settings;
        std::string HandOffFailure;
        std::string Message;
    };
    // Two unsafe outcomes: the host refuses the hand-off, or the simulator misreports the file's
    // size; the second message is matched only by its start.
    const Case cases[] = {
        {"the main window cannot take it", "", "not enough memory for the picture",
         "The picture could not be handed to the main window.\n\rnot enough memory for the picture" + StillInCamera},
        {"the file's size changed", "misreport=100", "", "GetPicture: the picture has "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        session.reset();
        host = TRecordingHost();
        StartConnected("type=3;" + c.Settings, SetType3);
        // A non-empty HandOffFailure makes the recording host refuse the picture with that text.
        host.HandOffFailure = c.HandOffFailure;
        const TMainWindowPicture earlier{320, 240, "EARLIER.jpg", {0xFF, 0xD8, 7, 0xFF, 0xD9}};
        host.MainWindow = earlier;
        session->RawPicture.Assign(earlier.Bytes);
        session->CapturedFileName = earlier.Name;
        const std::size_t before = sim.Calls().size();

        EXPECT_EQ(session->CapturePicture(), nullptr);
        ASSERT_EQ(host.Messages.size(), 1u);
        EXPECT_THAT(host.Messages[0].Text, HasSubstr(c.Message));
        EXPECT_THAT(host.Messages[0].Text, ::testing::EndsWith(StillInCamera));
        // Nothing left the camera, nothing of the earlier picture changed.
        EXPECT_EQ(IndexOf(CallsSince(before), "ReleaseCapture"), -1);
        EXPECT_EQ(sim.Property("HeldPicture"), 1);
        // The main window, RawPicture, file name and graphic all keep the earlier picture.
        EXPECT_EQ(host.MainWindow, earlier);
        EXPECT_EQ(session->RawPicture.Bytes(), earlier.Bytes);
        EXPECT_EQ(session->CapturedFileName, earlier.Name);
        EXPECT_EQ(session->CapturedGraphic, nullptr);
        EXPECT_TRUE(session->Connected());
        EXPECT_FALSE(host.ProgressVisible);
        EXPECT_TRUE(session->acCapture.Enabled());
    }
}

TEST_F(PanelTest, APictureKeptOnTheCardIsAskedForExplicitlyAndStaysThere)
{
    StartConnected("type=3;stored=2", [](TOptions& o) {
        o.CameraType = 3;
        o.PicOnCard = true;
    });
    // A camera left holding pictures in its memory must not decide where this one goes.
    TCaptureProp record{};
    session->Camera()->GetCaptureProp(record);
    record.CaptureMode = 2;
    session->Camera()->SetCaptureProp(record);
    const int onCard = sim.Property("CardCount");
    const std::size_t before = sim.Calls().size();
    session->acCaptureExecute();
    ASSERT_EQ(host.HandOffs.size(), 1u);
    const std::vector<std::string> calls = CallsSince(before);
    // The panel must set capture mode 1 before Capture; the card count then grows by one and the
    // mode stays 1.
    const long mode = IndexOf(calls, "SetCaptureProp(0, 1)");
    ASSERT_GE(mode, 0);
    EXPECT_LT(mode, IndexOf(calls, "Capture(0, 0)"));
    EXPECT_EQ(sim.Property("CardCount"), onCard + 1);
    EXPECT_EQ(sim.Property("CaptureMode"), 1);
}

TEST_F(PanelTest, AShortWaitRunsEventsWithoutShowingIt)
{
    // A 300 ms download is too short for the wait to be shown.
    StartConnected("type=3;slow=GetPicture:300", SetType3);
    session->acCaptureExecute();
    ASSERT_EQ(host.HandOffs.size(), 1u);
    // Events are still run while the panel waits.
    EXPECT_GE(host.WaitEventRuns, 1);
    EXPECT_TRUE(host.WaitsShown.empty());
    EXPECT_FALSE(session->WaitingForCamera());
}

TEST_F(PanelTest, ALongWaitIsShownAndNothingElseReachesTheCameraMeanwhile)
{
    // The download keeps the panel waiting for more than a second.
    StartConnected("type=3;slow=GetPicture:1200", SetType3);
    // A Yes answer is queued in case a question is asked; the check further down confirms none
    // was.
    host.Answers = {TPanelAnswer::Yes};
    std::size_t callsAtWait = 0;
    int waits = 0;
    host.DuringWait = [&] {
        // The call count is taken at the first wait run only; later runs compare against it.
        if (waits++ == 0)
            callsAtWait = sim.Calls().size();
        EXPECT_TRUE(session->WaitingForCamera());
        EXPECT_FALSE(session->Idle());
        // The timer, a second command, a setting by hand, a profile: all wait their turn.
        session->TimerTick();
        session->acCaptureExecute();
        session->acStandardExecute(2);
        session->acDeleteCardExecute();
        session->acLCDExecute();
        session->acRefreshLCDExecute();
        session->cbWB.Choose(3);
        // Nothing done during the wait reached the camera.
        EXPECT_EQ(sim.Calls().size(), callsAtWait);
    };
    session->acCaptureExecute();
    ASSERT_GT(waits, 0);
    ASSERT_EQ(host.HandOffs.size(), 1u);
    EXPECT_EQ(host.WaitsShown, (std::vector<std::string>{"Waiting for the camera..."}));
    // One show and one hide, however many times the wait ran.
    EXPECT_EQ(host.WaitsHidden, 1);
    EXPECT_FALSE(host.WaitVisible);
    EXPECT_TRUE(host.Questions.empty());
    EXPECT_TRUE(session->Connected());
    EXPECT_TRUE(session->Idle());
}

TEST_F(PanelTest, CancelEndsAWaitThatWouldNotEnd)
{
    struct Case {
        const char* Settings;
        bool Connect; // the wait is the connection's own
        std::string Message;
    };
    // "forever" never returns, and the host cancels at the first shown run; the download case ends
    // with StillInCamera, while the connection case reports NotFound.
    for (const Case& c : {Case{"slow=GetPicture:forever", false,
                               Disconnected + "\n\rGetPicture: the wait for the camera was given up" + StillInCamera},
                          Case{"slow=Connect:forever", true,
                               NotFound + "\n\rConnect: the wait for the camera was given up"}}) {
        SCOPED_TRACE(c.Settings);
        session.reset();
        host = TRecordingHost();
        host.CancelAtShownRun = 1;
        Start(std::string("type=3;") + c.Settings, SetType3);
        session->FormShow();
        // In the connection case FormShow has already waited and been cancelled, so no capture is
        // made.
        if (!c.Connect) {
            ASSERT_TRUE(session->Connected());
            session->acCaptureExecute();
        }
        ASSERT_EQ(host.Messages.size(), 1u);
        EXPECT_EQ(host.Messages[0].Text, c.Message);
        EXPECT_EQ(host.WaitsShown.size(), 1u);
        EXPECT_EQ(host.WaitsHidden, 1);
        EXPECT_TRUE(host.HandOffs.empty());
        // In both cases the simulator's connection ends closed.
        EXPECT_EQ(sim.Property("Connected"), 0);
        ExpectDisconnectedAndUsable();
        EXPECT_TRUE(session->Idle());
    }
}

TEST_F(PanelTest, ClosingDisconnectsEvenWhenTheZoomCannotBePutBack)
{
    // debugLog makes the session write KVTest.log in the home folder, which is read at the end.
    debugLog = true;
    StartConnected("type=3;busy=SetPropOpticalZoom", SetType3);
    const std::size_t before = sim.Calls().size();
    session->FormClose();
    // A refused zoom restore does not stop the disconnect that follows it.
    EXPECT_EQ(CallsSince(before),
              (std::vector<std::string>{"SetLcdMode(0, 1)", "SetPropOpticalZoom(0, 71)", "DisConnect(0)"}));
    EXPECT_EQ(sim.Property("Connected"), 0);
    EXPECT_FALSE(session->Connected());
    // The zoom failure is logged under "Closing:" and the Disconnect line comes straight after it.
    EXPECT_THAT(ReadWholeFile(home.File("KVTest.log")),
                HasSubstr("Closing: SetPropOpticalZoom: the camera is busy\n12:00:00: Disconnect\n"));
}

TEST_F(PanelTest, EveryConnectionFailureShowsAndLogsTheLibrarysReason)
{
    struct Case {
        const char* Settings;
        const char* Reason;
    };
    // Failures at three stages: opening the connection, the first query, and the support query.
    for (const Case c : {Case{"fail=Connect", "Connect failed (simulated fault)"},
                         Case{"busy=GetRemainCount", "GetRemainCount: the camera is busy"},
                         Case{"fail=GetPropSupport", "GetPropSupport failed (simulated fault)"}}) {
        SCOPED_TRACE(c.Settings);
        session.reset();
        host = TRecordingHost();
        debugLog = true;
        Start(std::string("type=3;") + c.Settings, SetType3);
        session->FormShow();
        ASSERT_EQ(host.Messages.size(), 1u);
        // The message is always NotFound, a separator, then the library's reason.
        EXPECT_EQ(host.Messages[0].Text, NotFound + "\n\r" + c.Reason);
        EXPECT_EQ(host.Messages[0].Kind, TPanelMessageKind::Warning);
        EXPECT_THAT(ReadWholeFile(home.File("KVTest.log")), HasSubstr(std::string("Not connected: ") + c.Reason));
        ExpectDisconnectedAndUsable();
        // A connection the library opened is closed again.
        EXPECT_EQ(sim.Property("Connected"), 0);
    }
}
