// The capture sequence against the simulator: what reaches the camera, the
// progress, the hand-off, and that no failure loses a picture.

#include "PanelFixture.h"

#include "camera/TarnDLL.h"

#include <dlfcn.h>

#include <cstdint>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The same card-full text as in the settings tests, matched whole.
const std::string CardFull = "Memory card is full.\n\rFree some space for further capturing.";

// True when every expected call occurs in calls, in this order.
bool InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& expected)
{
    // Each search starts just after the previous match. The expected calls must therefore appear
    // in this order, other calls may lie between them, and a repeated entry needs a later
    // occurrence.
    auto at = calls.begin();
    for (const std::string& e : expected) {
        at = std::find(at, calls.end(), e);
        if (at == calls.end())
            return false;
        ++at;
    }
    return true;
}

void SetType(TOptions& o, int type)
{
    o.CameraType = type;
}

} // namespace

TEST_F(PanelTest, ACaptureHandsOverExactlyTheCameraBytesWithProgress)
{
    StartConnected("type=3", [](TOptions& o) {
        o.CameraType = 3;
        o.PicOnCard = true; // the picture stays on the card, so it can be fetched again
    });
    // On success CapturePicture returns the session's own RawPicture.
    const TMemoryStream* result = session->CapturePicture();
    ASSERT_EQ(result, &session->RawPicture);
    ASSERT_EQ(host.HandOffs.size(), 1u);
    const TMainWindowPicture& shown = host.MainWindow;
    EXPECT_EQ(shown.Name, "SIM00002.jpg"); // SIM00001 was the connection's test shot
    EXPECT_EQ(shown.Width, 640);
    EXPECT_EQ(shown.Height, 480);
    EXPECT_EQ(shown.Bytes, session->RawPicture.Bytes());
    EXPECT_EQ(static_cast<int>(shown.Bytes.size()), session->PictureSize);
    EXPECT_EQ(session->RawPicture.Position(), 0u); // reset after the receiver moved it
    EXPECT_EQ(session->CapturedGraphic, nullptr);  // the receiver took it

    // Progress: six steps in the window, the download in percent, then "Opening";
    // the hand-off comes before the window closes and the live image returns.
    EXPECT_EQ(host.ProgressMaximum, 6);
    EXPECT_EQ(host.ProgressPosition, 6);
    const auto capturing = std::find(host.ProgressLabels.begin(), host.ProgressLabels.end(), "Capturing image");
    ASSERT_NE(capturing, host.ProgressLabels.end());
    // The search starts at "Capturing image", so the 100% label must come after it.
    EXPECT_TRUE(std::find(capturing, host.ProgressLabels.end(), "Downloading image 100%") != host.ProgressLabels.end());
    EXPECT_EQ(host.ProgressLabels.back(), "Opening");
    // The hand-off happens while the progress window is still showing and before the live image is
    // switched back on.
    EXPECT_TRUE(host.ProgressVisibleAtHandOff);
    EXPECT_FALSE(host.LiveImageOnAtHandOff);
    EXPECT_FALSE(host.ProgressVisible);

    // Afterwards: live image on again, controls on, the profile still checked.
    EXPECT_TRUE(session->acLCD.Checked());
    EXPECT_EQ(sim.Property("Lcd"), 2);
    EXPECT_TRUE(host.LiveVideoShown);
    EXPECT_TRUE(session->acCapture.Enabled());
    EXPECT_TRUE(session->cbResolution.Enabled());
    EXPECT_FALSE(session->SettingsModified());
    EXPECT_TRUE(session->acStandard.Checked());
    EXPECT_FALSE(session->Busy());

    // The bytes are the camera's file, fetched again.
    session->Camera()->Download(-1);
    EXPECT_EQ(session->Camera()->PictureStream.Bytes(), shown.Bytes);
}

TEST_F(PanelTest, TheCaptureChoosesWhereThePictureIsKeptByCameraTypeAndOption)
{
    // Both ways name the capture mode before the exposure, and the picture is
    // released (which a picture kept on the card survives) after the download.
    struct Case {
        int Type;
        bool PicOnCard;
        std::vector<std::string> Expected;
    };
    // Type 3 without kept pictures sets capture mode 2 and reads picture 1. With PicOnCard, or on
    // type 2, it sets mode 1 and reads the count, then takes picture 3: two stored plus the new
    // one.
    const Case cases[] = {
        {3, false, {"GetCaptureProp(0)", "SetCaptureProp(0, 2)", "Capture(0, 0)", "SetPropCurrentPicture(0, 1)",
                    "GetPropPicSize(0)", "GetPicture(0, ", "ReleaseCapture(0)"}},
        {3, true, {"GetCaptureProp(0)", "SetCaptureProp(0, 1)", "Capture(0, 0)", "GetPropPicCount(0)",
                   "SetPropCurrentPicture(0, 3)", "GetPropPicSize(0)", "GetPicture(0, ", "ReleaseCapture(0)"}},
        {2, false, {"GetCaptureProp(0)", "SetCaptureProp(0, 1)", "Capture(0, 0)", "GetPropPicCount(0)",
                    "SetPropCurrentPicture(0, 3)", "GetPropPicSize(0)", "GetPicture(0, ", "ReleaseCapture(0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.Type) + (c.PicOnCard ? ", pictures kept" : ""));
        session.reset();
        host = TRecordingHost();
        StartConnected("stored=2;type=" + std::to_string(c.Type), [&](TOptions& o) {
            o.CameraType = c.Type;
            o.PicOnCard = c.PicOnCard;
        });
        const std::size_t before = sim.Calls().size();
        session->acCaptureExecute();
        std::vector<std::string> calls = CallsSince(before);
        // The transfer's size differs from run to run.
        for (std::string& call : calls) {
            if (call.rfind("GetPicture(0, ", 0) == 0)
                call = "GetPicture(0, ";
        }
        EXPECT_TRUE(InOrder(calls, c.Expected)) << ::testing::PrintToString(calls);
        EXPECT_EQ(host.HandOffs.size(), 1u);
        // Nothing is erased after the download, whichever way it went.
        EXPECT_FALSE(Contains(calls, "EraseLast(0)"));
        // A kept picture raises the card from 2 to 3. Otherwise the count stays at 2.
        const bool kept = c.PicOnCard || c.Type == 2;
        EXPECT_EQ(sim.Property("CardCount"), kept ? 3 : 2);
        // In every case the simulator holds no picture after ReleaseCapture.
        EXPECT_EQ(sim.Property("HeldPicture"), 0);
    }
}

TEST_F(PanelTest, EverySettingIsSentBeforeTheExposure)
{
    StartConnected("type=3", [](TOptions& o) { o.CameraType = 3; });
    session->cbCameraMode.Choose(2); // manual focus: the position goes too
    session->tbFocus.SetPosition(90);
    session->cbWB.Choose(2);
    session->cbExposureAdjustment.Choose(2);
    const std::size_t before = sim.Calls().size();
    session->acCaptureExecute();
    const std::vector<std::string> calls = CallsSince(before);
    // The exposure record goes back as automatic even though the camera already says so.
    EXPECT_TRUE(InOrder(calls, {"SetLcdMode(0, 1)", "SetPropResolution(0, 4)", "SetPropIsoSpeed(0, 0)",
                                "SetPropWhiteBalance(0, 2)", "SetPropFlash(0, 0)", "SetPropFocusMode(0, 3)",
                                "SetPropExpoBias(0, -13)", "GetExposureProp(0)", "SetExposureProp(0, 2, 56, 10, 8000)",
                                "SetPropMetering(0, 5)", "SetPropFocusPosition(0, 90)", "Capture(0, 0)"}))
        << ::testing::PrintToString(calls);
    // A capture keeps the settings marked as changed by hand.
    EXPECT_TRUE(session->SettingsModified());
    EXPECT_FALSE(session->acStandard.Checked());
}

TEST_F(PanelTest, TheModelThatNeedsItTakesAPrimingShotOnAnEmptyCardOnce)
{
    // Type 6; the card is erased first so that the next capture meets an empty card.
    StartConnected("type=6", [](TOptions& o) { SetType(o, 6); });
    host.Answers = {TPanelAnswer::Yes};
    session->acDeleteCardExecute();
    ASSERT_EQ(sim.Property("CardCount"), 0);

    std::size_t before = sim.Calls().size();
    session->acCaptureExecute();
    std::vector<std::string> calls = CallsSince(before);
    // On the empty card a priming shot is taken at resolution 1 with flash 2 before the real shot
    // at resolution 7.
    EXPECT_TRUE(InOrder(calls, {"SetLcdMode(0, 1)", "SetPropResolution(0, 1)", "SetPropFlash(0, 2)", "Capture(0, 0)",
                                "SetPropResolution(0, 7)", "Capture(0, 0)"}))
        << ::testing::PrintToString(calls);
    EXPECT_EQ(sim.Property("CardCount"), 1); // the priming shot stays
    ASSERT_EQ(host.HandOffs.size(), 1u);

    before = sim.Calls().size();
    session->acCaptureExecute();
    calls = CallsSince(before);
    // With a picture already on the card, no priming shot is needed: only one Capture.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Capture(0, 0)"), 1);
    EXPECT_EQ(host.HandOffs.size(), 2u);
}

TEST_F(PanelTest, AFullCardTakesNoPictureSaysSoAndKeepsTheLiveImage)
{
    StartConnected("type=3;full=1", [](TOptions& o) { SetType(o, 3); });
    EXPECT_EQ(host.MessagesWith(CardFull), 1); // the connection's profile skipped its test shot
    const std::size_t before = sim.Calls().size();
    // CapturePicture returns nullptr when nothing was taken.
    EXPECT_EQ(session->CapturePicture(), nullptr);
    EXPECT_EQ(host.MessagesWith(CardFull), 2);
    EXPECT_EQ(host.Messages.back().Kind, TPanelMessageKind::Warning);
    // Counted, nothing taken, then the live image state and metering sent again.
    EXPECT_THAT(CallsSince(before), ElementsAre("GetRemainCount(0)", "GetPropPicCount(0)", "SetLcdMode(0, 2)",
                                                "GetExposureProp(0)", "SetPropMetering(0, 5)"));
    EXPECT_TRUE(host.HandOffs.empty());
    EXPECT_TRUE(session->Connected());
    EXPECT_TRUE(session->acLCD.Checked());
    EXPECT_FALSE(host.ProgressVisible);
    EXPECT_TRUE(session->acCapture.Enabled());
}

TEST_F(PanelTest, ATiffPictureArrivesAsTif)
{
    smallPictures = false;
    Start("type=0", [](TOptions& o) { SetType(o, 0); });
    // Resolution 4 on type 0 gives a TIFF file, so the name ends in .tif and the bytes start with
    // the little-endian marker "II".
    session->Profile(0).Resolution = 4;
    // The profile is changed before FormShow so that the connection applies it.
    session->FormShow();
    ASSERT_TRUE(session->Connected());
    session->acCaptureExecute();
    ASSERT_EQ(host.HandOffs.size(), 1u);
    EXPECT_EQ(host.MainWindow.Name, "SIM00002.tif");
    EXPECT_EQ(host.MainWindow.Width, 1600);
    EXPECT_EQ(host.MainWindow.Height, 1200);
    ASSERT_GT(host.MainWindow.Bytes.size(), 2u);
    EXPECT_EQ(host.MainWindow.Bytes[0], 'I');
    EXPECT_EQ(host.MainWindow.Bytes[1], 'I');
}

TEST_F(PanelTest, InFullScreenTheProgressGoesToTheStrip)
{
    video = std::make_unique<TFakeVideo>();
    StartConnected("type=3", [](TOptions& o) { SetType(o, 3); });
    session->acFullscreenExecute();
    ASSERT_TRUE(session->LiveImage.FullScreen());
    session->acCaptureExecute();
    ASSERT_EQ(host.HandOffs.size(), 1u);
    // In full screen the same six steps go to the strip. The window's labels never show "Capturing
    // image", and full screen stays on after the capture.
    EXPECT_EQ(host.StripMaximum, 6);
    EXPECT_EQ(host.StripPosition, 6);
    EXPECT_FALSE(host.StripVisible);
    EXPECT_FALSE(Contains(host.ProgressLabels, "Capturing image"));
    EXPECT_TRUE(session->LiveImage.FullScreen());
}

TEST_F(PanelTest, ACameraUnpluggedHalfwayThroughTheDownloadLosesNothing)
{
    // The first capture arrives; the second download is cut halfway.
    StartConnected("type=3;vanish_in_transfer=2", [](TOptions& o) { SetType(o, 3); });
    session->acCaptureExecute();
    ASSERT_EQ(host.HandOffs.size(), 1u);
    const TMainWindowPicture earlier = host.MainWindow;
    // The host records are cleared so that the second capture's records stand alone.
    host.ClearRecords();

    session->acCaptureExecute();
    EXPECT_TRUE(host.HandOffs.empty());
    // The failed download leaves the earlier picture both in the main window and in RawPicture.
    EXPECT_EQ(host.MainWindow, earlier);
    EXPECT_EQ(session->RawPicture.Bytes(), earlier.Bytes);
    // A partial percentage was shown but never 100%, and "Opening" was never reached.
    EXPECT_TRUE(std::any_of(host.ProgressLabels.begin(), host.ProgressLabels.end(), [](const std::string& l) {
        return l.rfind("Downloading image ", 0) == 0 && l != "Downloading image 100%";
    }));
    EXPECT_FALSE(Contains(host.ProgressLabels, "Opening"));
    ASSERT_EQ(host.Messages.size(), 1u);
    // The message says that the picture is still in the camera, because the transfer stopped
    // before any release.
    EXPECT_EQ(host.Messages[0].Text, Disconnected + "\n\rThe camera was disconnected during the transfer"
                                                    "\n\rThe picture is still in the camera.");
    ExpectDisconnectedAndUsable();
}

TEST_F(PanelTest, ALostCameraInFullScreenLeavesFullScreenAndHidesTheStrip)
{
    video = std::make_unique<TFakeVideo>();
    StartConnected("type=3;vanish_in_transfer=1", [](TOptions& o) { SetType(o, 3); });
    session->acFullscreenExecute();
    session->acCaptureExecute();
    // Losing the camera in full screen leaves full screen; the host saw it switched on and then
    // off.
    EXPECT_FALSE(session->LiveImage.FullScreen());
    EXPECT_THAT(host.FullScreenWindows, ElementsAre(true, false));
    ExpectDisconnectedAndUsable();
}

// A camera whose file is no picture, or that claims a file larger than any
// picture: reported, nothing handed on, the earlier capture kept, and the
// camera stays connected (a size it claims is refused before the transfer).
TEST_F(PanelTest, APictureThatCannotBeOpenedIsReportedAndTheCameraStaysConnected)
{
    // The garbled library is opened here so that the test can set the picture size it claims and
    // read its transfer and release counters.
    void* garbled = dlopen(KAVELO_GARBLED_TARN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(garbled, nullptr);
    auto claimSize = reinterpret_cast<void (*)(int32_t)>(dlsym(garbled, "GarbledTarnClaimSize"));
    auto transfers = reinterpret_cast<int32_t (*)()>(dlsym(garbled, "GarbledTarnTransfers"));
    auto releases = reinterpret_cast<int32_t (*)()>(dlsym(garbled, "GarbledTarnReleases"));
    ASSERT_TRUE(claimSize && transfers && releases);
    struct Case {
        int32_t Size;
        const char* Reason;
        int Transfers;
    };
    // 64 bytes are transferred once but do not open as a picture. One byte over
    // TARN_MAX_PICTURE_BYTES, and INT32_MAX, are both refused before any transfer, each with its
    // own reason.
    for (const Case c : {Case{64, "", 1}, Case{TARN_MAX_PICTURE_BYTES + 1, "a picture may have at most", 0},
                         Case{INT32_MAX, "The camera reports a picture of 2147483647 bytes", 0}}) {
        SCOPED_TRACE(c.Size);
        claimSize(c.Size);
        options = std::make_unique<TOptions>();
        options->NoSave = true;
        options->CameraType = 3;
        // The session is built by hand, as in the failed library test, so that it uses the garbled
        // library.
        session = std::make_unique<TCameraSession>(host, *options, nullptr, KAVELO_GARBLED_TARN, false);
        host.Session = session.get();
        session->FormCreate();
        session->FormShow();
        ASSERT_TRUE(session->Connected());
        // A small earlier picture is placed in RawPicture to prove that a failed capture does not
        // overwrite it.
        const std::vector<std::uint8_t> earlier{0xFF, 0xD8, 7, 0xFF, 0xD9};
        session->RawPicture.Assign(earlier);
        const int32_t before = transfers();

        EXPECT_EQ(session->CapturePicture(), nullptr);
        ASSERT_FALSE(host.Messages.empty());
        EXPECT_THAT(host.Messages.back().Text, HasSubstr("The picture from the camera cannot be opened.\n\r"));
        EXPECT_THAT(host.Messages.back().Text, HasSubstr(c.Reason));
        EXPECT_THAT(host.Messages.back().Text, ::testing::EndsWith("\n\rThe picture is still in the camera."));
        EXPECT_EQ(host.Messages.back().Kind, TPanelMessageKind::Error);
        EXPECT_EQ(transfers() - before, c.Transfers);
        EXPECT_EQ(releases(), 0) << "a picture that did not open is not released";
        EXPECT_TRUE(host.HandOffs.empty());
        EXPECT_EQ(session->RawPicture.Bytes(), earlier);
        EXPECT_TRUE(session->Connected());
        EXPECT_FALSE(host.ProgressVisible);
        EXPECT_TRUE(session->acCapture.Enabled());
        EXPECT_TRUE(session->acLCD.Checked());
    }
    // Restores 64, the size of the first case.
    claimSize(64);
}

TEST_F(PanelTest, TheDownloadPercentRoundsHalvesToEven)
{
    Start("type=3");
    // With a size of 200, the percent is bytes × 100 / 200, that is bytes / 2. So 1 → 0.5 → 0, 3 →
    // 1.5 → 2, 5 → 2.5 → 2 and 7 → 3.5 → 4, which shows that halves round to the even neighbour.
    session->PictureSize = 200;
    struct Case {
        int Bytes;
        const char* Label;
    };
    for (const Case c : {Case{1, "Downloading image 0%"}, Case{3, "Downloading image 2%"},
                         Case{5, "Downloading image 2%"}, Case{7, "Downloading image 4%"},
                         Case{200, "Downloading image 100%"}}) {
        session->DownloadProgress(c.Bytes);
        EXPECT_EQ(host.ProgressLabels.back(), c.Label);
    }
}
