/*
 * Drives TTarnDLL, the wrapper around the camera library, against the simulator library that
 * TSimControl configures. It checks downloads, how failures become exceptions, waits, progress,
 * held pictures and the loading of the library file. TarnDLLTest configures the simulated world
 * first and only then builds the wrapper and connects, so every case starts from the settings it
 * names. Most failure cases have the simulator fail one named function and then check the
 * exception's class, kind, reason and whether the connection ends. TarnLoading checks how the
 * library file is chosen, and what is raised when it cannot be loaded or does not start.
 */
#include "SimControl.h"
#include "TempDir.h"

#include "common/AppFolder.h"
#include "camera/TarnDLL.h"
#include "camera/TarnLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

using ::testing::HasSubstr;

namespace {

// The wrapper driving the simulator of this build, with a fresh simulated world.
class TarnDLLTest : public ::testing::Test {
protected:
    // The world is configured before the wrapper is built and connected; calling this again
    // replaces the previous wrapper.
    void SetUpWorld(const std::string& settings)
    {
        sim.Configure(settings);
        tarn = std::make_unique<TTarnDLL>(TSimControl::LibraryPath());
        tarn->Connect();
    }

    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    TSimControl sim;
    std::unique_ptr<TTarnDLL> tarn;
};

// True when the exact line occurs in the list.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST_F(TarnDLLTest, DownloadSelectsTheNewestForMinusOneOrAnIndexBeyondTheCount)
{
    struct Case {
        int Index;
        int Selected;
    };
    // Index -1 and index 7, beyond the 5 stored, both select picture 5, the newest; indices from 1
    // to 5 are taken as given.
    for (const Case c : {Case{-1, 5}, Case{7, 5}, Case{3, 3}, Case{5, 5}, Case{1, 1}}) {
        SCOPED_TRACE("Download(" + std::to_string(c.Index) + ")");
        SetUpWorld("stored=5;type=0");
        // A prior selection of 2 shows that Download sets the current picture itself.
        tarn->SetPropCurrentPicture(2); // a selection the download must replace
        tarn->Download(c.Index);
        EXPECT_TRUE(Contains(sim.Calls(), "SetPropCurrentPicture(0, " + std::to_string(c.Selected) + ")"));
        EXPECT_EQ(sim.Property("CurrentPicture"), c.Selected);
        char expectedName[16];
        // The simulator names picture n SIM with n in five digits, SIM00005.JPG for 5.
        std::snprintf(expectedName, sizeof expectedName, "SIM%05d.JPG", c.Selected);
        EXPECT_EQ(tarn->PictureFileName, expectedName);
        // The stream holds exactly GetPropPicSize bytes, is rewound to position 0 and begins with
        // the JPEG start marker 0xFF 0xD8.
        EXPECT_EQ(static_cast<int>(tarn->PictureStream.Size()), tarn->GetPropPicSize());
        EXPECT_EQ(tarn->PictureStream.Position(), 0u);
        ASSERT_GE(tarn->PictureStream.Size(), 2u);
        EXPECT_EQ(tarn->PictureStream.Memory()[0], 0xFF);
        EXPECT_EQ(tarn->PictureStream.Memory()[1], 0xD8);
    }
}

TEST_F(TarnDLLTest, DownloadMakesTheCallsInOrderAndReplacesTheStream)
{
    // The simulator also keeps a copy of what it delivers.
    SetUpWorld("stored=2;type=0;record=" + home.Path().string());
    // Twelve old bytes are written first. After the download the first twelve bytes differ, so the
    // stream was replaced rather than appended to, and the record setting lets the simulator's
    // copy be compared with it.
    tarn->PictureStream.Write("old contents", 12);
    tarn->Download(-1);
    const auto calls = sim.Calls();
    // The last five calls give the order: count, select the newest, size, fetch that many bytes,
    // then the file name.
    const std::vector<std::string> tail(calls.end() - 5, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"GetPropPicCount(0)", "SetPropCurrentPicture(0, 2)", "GetPropPicSize(0)",
                                              "GetPicture(0, " + std::to_string(tarn->PictureStream.Size()) + ")",
                                              "GetPropFileName(0)"}));
    EXPECT_EQ(tarn->PictureFileName, "SIM00002.JPG");
    EXPECT_NE(std::string(reinterpret_cast<const char*>(tarn->PictureStream.Memory()), 12), "old contents");
    EXPECT_EQ(ReadWholeFile(home.File("SIM00002.JPG")),
              std::string(tarn->PictureStream.Bytes().begin(), tarn->PictureStream.Bytes().end()));
}

TEST_F(TarnDLLTest, FailingPropertyCallsBecomeErrorSettingProperty)
{
    // Every wrapped call, run against a library where exactly that function fails.
    const std::vector<std::pair<std::string, std::function<void(TTarnDLL&)>>> calls = {
        {"SetLcdMode", [](TTarnDLL& t) { t.SetLcdMode(2); }},
        {"SetPropCurrentPicture", [](TTarnDLL& t) { t.SetPropCurrentPicture(1); }},
        {"SetPropOpticalZoom", [](TTarnDLL& t) { t.SetPropOpticalZoom(100); }},
        {"SetPropFlash", [](TTarnDLL& t) { t.SetPropFlash(2); }},
        {"SetPropResolution", [](TTarnDLL& t) { t.SetPropResolution(9); }},
        {"SetPropIsoSpeed", [](TTarnDLL& t) { t.SetPropIsoSpeed(0); }},
        {"SetPropWhiteBalance", [](TTarnDLL& t) { t.SetPropWhiteBalance(1); }},
        {"SetPropExpoBias", [](TTarnDLL& t) { t.SetPropExpoBias(-13); }},
        {"SetPropMetering", [](TTarnDLL& t) { t.SetPropMetering(5); }},
        {"SetPropFocusMode", [](TTarnDLL& t) { t.SetPropFocusMode(3); }},
        {"SetPropFocusPosition", [](TTarnDLL& t) { t.SetPropFocusPosition(10); }},
        {"GetExposureProp", [](TTarnDLL& t) { TExposureProp p{}; t.GetExposureProp(p); }},
        {"SetExposureProp", [](TTarnDLL& t) { t.SetExposureProp(TExposureProp{2, 56, 10, 8000, 0}); }},
        {"GetCaptureProp", [](TTarnDLL& t) { TCaptureProp p{}; t.GetCaptureProp(p); }},
        {"SetCaptureProp", [](TTarnDLL& t) { t.SetCaptureProp(TCaptureProp{2, {}}); }},
    };
    // Each function fails alone through fail=name and becomes a PropertyError with a fixed
    // message; afterwards GetPropPicCount must still answer.
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        SetUpWorld("stored=1;fail=" + name);
        try {
            call(*tarn);
            ADD_FAILURE() << "no error raised";
        } catch (const PropertyError& e) {
            EXPECT_STREQ(e.what(), "Error setting property");
        }
        // The camera itself still works: only that function fails.
        EXPECT_NO_THROW(tarn->GetPropPicCount());
    }
}

// These are not property calls, so their failures keep the library's reason, name failed
// (simulated fault).
TEST_F(TarnDLLTest, OtherFailingCallsPassTheLibrarysReason)
{
    const std::vector<std::pair<std::string, std::function<void(TTarnDLL&)>>> calls = {
        {"Capture", [](TTarnDLL& t) { t.Capture(0); }},
        {"GetPropPicCount", [](TTarnDLL& t) { t.GetPropPicCount(); }},
        {"GetRemainCount", [](TTarnDLL& t) { t.GetRemainCount(); }},
        {"GetPropPicSize", [](TTarnDLL& t) { t.GetPropPicSize(); }},
        {"GetPropFileName", [](TTarnDLL& t) { t.GetPropFileName(); }},
        {"EraseAll", [](TTarnDLL& t) { t.EraseAll(); }},
        {"EraseLast", [](TTarnDLL& t) { t.EraseLast(); }},
        {"GetPropOpticalZoom", [](TTarnDLL& t) { t.GetPropOpticalZoom(); }},
        {"GetPropFlash", [](TTarnDLL& t) { t.GetPropFlash(); }},
        {"DisConnect", [](TTarnDLL& t) { t.DisConnect(); }},
        {"GetPropCameraCount", [](TTarnDLL& t) { t.GetPropCameraCount(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        SetUpWorld("stored=1;fail=" + name);
        // PropertyError is caught first because it is itself an ECameraError, as the cast in the
        // kind test shows.
        try {
            call(*tarn);
            ADD_FAILURE() << "no error raised";
        } catch (const PropertyError&) {
            ADD_FAILURE() << "translated although not a property call";
        } catch (const ECameraError& e) {
            EXPECT_EQ(std::string(e.what()), name + " failed (simulated fault)");
        }
    }
}

TEST_F(TarnDLLTest, RecordReadsFillTheCallersRecordOnlyOnSuccess)
{
    SetUpWorld("");
    const TExposureProp sent{1, 71, 10, 250, 12345};
    tarn->SetExposureProp(sent);
    TExposureProp read{};
    tarn->GetExposureProp(read);
    // The records are compared with memcmp, so every field written, Reserved included, must come
    // back as sent.
    EXPECT_EQ(std::memcmp(&read, &sent, sizeof read), 0);

    TCaptureProp capture{};
    tarn->GetCaptureProp(capture);
    capture.CaptureMode = 2;
    // Changing Other[6] checks that the array after the mode is carried through too.
    capture.Other[6] = 77;
    tarn->SetCaptureProp(capture);
    TCaptureProp back{};
    tarn->GetCaptureProp(back);
    EXPECT_EQ(std::memcmp(&back, &capture, sizeof back), 0);

    // When both reads fail the caller's records keep their 9s, so the wrapper fills a record only
    // after the library succeeded.
    SetUpWorld("fail=GetExposureProp,GetCaptureProp");
    TExposureProp untouched{9, 9, 9, 9, 9};
    EXPECT_THROW(tarn->GetExposureProp(untouched), PropertyError);
    EXPECT_EQ(untouched.ExposureMode, 9);
    EXPECT_EQ(untouched.Reserved, 9);
    TCaptureProp untouchedCapture{9, {9, 9, 9, 9, 9, 9, 9}};
    EXPECT_THROW(tarn->GetCaptureProp(untouchedCapture), PropertyError);
    EXPECT_EQ(untouchedCapture.CaptureMode, 9);
}

TEST(TarnCallback, ReturnsTheSecondValueWithoutAListener)
{
    // TransferCallback is static and returns the second value of the progress record, with or
    // without a wrapper or a listener.
    const TTransferProgress progress{1000, 4242};
    // No wrapper at all, and a wrapper without OnProgress.
    EXPECT_EQ(TTarnDLL::TransferCallback(nullptr, &progress, nullptr), 4242);
    TSimControl sim;
    sim.Configure("");
    TTarnDLL tarn(TSimControl::LibraryPath());
    EXPECT_EQ(TTarnDLL::TransferCallback(nullptr, &progress, &tarn), 4242);

    std::vector<std::pair<int, int>> heard;
    void* sender = &heard;
    // sender first points at heard, so finding nullptr afterwards proves the listener was given
    // the callback's first argument.
    tarn.OnProgress = [&](void* s, int32_t done, int32_t second) {
        sender = s;
        heard.emplace_back(done, second);
    };
    EXPECT_EQ(TTarnDLL::TransferCallback(nullptr, &progress, &tarn), 4242);
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{1000, 4242}}));
    EXPECT_EQ(sender, nullptr);
}

TEST_F(TarnDLLTest, DownloadReportsProgressOnTheCallingThread)
{
    SetUpWorld("type=3;stored=0");
    tarn->SetPropResolution(10); // full size, so the transfer takes several chunks
    tarn->Capture(0);
    const auto caller = std::this_thread::get_id();
    std::vector<int32_t> done;
    bool otherThread = false;
    // Every reported byte count is kept, with a note whether any report came from another thread.
    tarn->OnProgress = [&](void*, int32_t bytes, int32_t) {
        done.push_back(bytes);
        otherThread |= std::this_thread::get_id() != caller;
    };
    tarn->Download(-1);
    ASSERT_GT(done.size(), 2u);
    EXPECT_FALSE(otherThread);
    // The counts never fall, and the last equals the whole picture's size.
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), static_cast<int32_t>(tarn->PictureStream.Size()));
}

TEST_F(TarnDLLTest, AFailedDownloadKeepsThePreviousPicture)
{
    SetUpWorld("stored=2;type=0");
    tarn->Download(1);
    // The first download's bytes and name are what the failed downloads must leave in place.
    const auto bytes = tarn->PictureStream.Bytes();
    const std::string name = tarn->PictureFileName;

    // A listener that fails: the error arrives after the transfer, nothing changes.
    tarn->OnProgress = [](void*, int32_t, int32_t) { throw std::runtime_error("listener broke"); };
    // The error is rethrown so EXPECT_THROW sees it as well; its message must be the listener's
    // own.
    EXPECT_THROW(
        try { tarn->Download(2); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "listener broke");
            throw;
        },
        std::runtime_error);
    // Stream and name are unchanged after the listener's error, so they are replaced only after
    // the whole transfer succeeds.
    EXPECT_EQ(tarn->PictureStream.Bytes(), bytes);
    EXPECT_EQ(tarn->PictureFileName, name);
    tarn->OnProgress = nullptr;

    // The camera unplugged in the middle of the transfer.
    sim.Configure("stored=2;type=0;vanish_in_transfer=1");
    // The camera vanishes during the transfer: the download fails, the old picture stays, later
    // calls fail and the camera count falls to 0.
    tarn->Connect();
    EXPECT_THROW(tarn->Download(2), ECameraError);
    EXPECT_EQ(tarn->PictureStream.Bytes(), bytes);
    EXPECT_EQ(tarn->PictureFileName, name);
    EXPECT_THROW(tarn->GetPropPicCount(), ECameraError);
    EXPECT_EQ(tarn->GetPropCameraCount(), 0);
}

TEST_F(TarnDLLTest, LastResultHoldsOnlyConnectionResults)
{
    SetUpWorld("");
    EXPECT_EQ(tarn->CameraIndex, 0);
    // Starting from 99, a successful GetRemainCount leaves LastResult at 0, and DisConnect returns
    // the value it stores there.
    tarn->LastResult = 99;
    tarn->GetRemainCount();
    EXPECT_EQ(tarn->LastResult, 0);
    tarn->LastResult = 99;
    EXPECT_EQ(tarn->DisConnect(), tarn->LastResult);
    EXPECT_EQ(tarn->LastResult, 0);
}

// Loading the library: which file, and what happens when it cannot serve.
class TarnLoading : public ::testing::Test {
protected:
    // KAVELO_TARNDLL is unset before and after each test, so no override reaches the lookup of
    // another test.
    void SetUp() override { unsetenv("KAVELO_TARNDLL"); }
    void TearDown() override { unsetenv("KAVELO_TARNDLL"); }

    TempDir home;
    ScopedHome scopedHome{home.Folder()};
};

TEST_F(TarnLoading, LooksInTheApplicationFolderThenBesideTheExecutable)
{
    // With no override and no copy in home, the library is libTarnDLL.so in the executable's
    // folder. A copy in the application folder, home here, wins over that, and KAVELO_TARNDLL wins
    // over both.
    EXPECT_EQ(TarnLibraryPath(), ExecutableFolder() + "libTarnDLL.so");
    std::filesystem::copy_file(TSimControl::LibraryPath(), home.File("libTarnDLL.so"));
    EXPECT_EQ(TarnLibraryPath(), home.Folder() + "libTarnDLL.so");
    setenv("KAVELO_TARNDLL", TSimControl::LibraryPath().c_str(), 1);
    EXPECT_EQ(TarnLibraryPath(), TSimControl::LibraryPath());

    // The copy in the application folder is a working library.
    unsetenv("KAVELO_TARNDLL");
    // Default construction loads the file TarnLibraryPath gives, the copy in home, and the camera
    // count answers.
    TTarnDLL tarn;
    EXPECT_EQ(tarn.LibraryPath(), home.Folder() + "libTarnDLL.so");
    EXPECT_GE(tarn.GetPropCameraCount(), 0);
}

TEST_F(TarnLoading, AMissingOrIncompleteLibraryMakesInitControlFail)
{
    struct Case {
        std::string File;
        std::string Reason;
    };
    const std::string notALibrary = home.File("libTarnDLL.so");
    WriteWholeFile(notALibrary, "this is not a shared library");
    // The three cases are no file, a library without DisConnect and a file that is not a shared
    // library; each error names the file and its reason.
    for (const Case& c : {Case{home.File("nowhere/libTarnDLL.so"), "was not found"},
                          Case{KAVELO_INCOMPLETE_TARN, "lacks the function DisConnect"},
                          Case{notALibrary, "cannot be loaded"}}) {
        SCOPED_TRACE(c.File);
        setenv("KAVELO_TARNDLL", c.File.c_str(), 1);
        try {
            // Construction itself raises, so no wrapper ever exists for a library that cannot
            // serve.
            TTarnDLL tarn;
            ADD_FAILURE() << "the library was accepted";
        } catch (const ECameraError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.File));
            EXPECT_THAT(e.what(), HasSubstr(c.Reason));
        }
    }
}

TEST_F(TarnLoading, AFailingInitControlRaisesTheLibrarysReason)
{
    TSimControl sim;
    sim.Configure("fail=InitControl");
    try {
        TTarnDLL tarn(TSimControl::LibraryPath());
        ADD_FAILURE() << "construction succeeded";
    } catch (const ECameraError& e) {
        // The error carries the library's reason unchanged.
        EXPECT_STREQ(e.what(), "InitControl failed (simulated fault)");
    }
    // The simulator is configured again with no settings afterwards.
    sim.Configure("");
}

TEST_F(TarnDLLTest, BothCaptureBranchesDownloadTheNewPictureAndTheTestShotLeavesNoTrace)
{
    struct Case {
        const char* Name;
        bool PicOnCard;
        int CardAfter; // three pictures were there before
    };
    for (const Case c : {Case{"kept on the card", true, 4}, Case{"not kept on the card", false, 3}}) {
        SCOPED_TRACE(c.Name);
        SetUpWorld("type=3;stored=3");

        // The profile's test shot, erased at once.
        tarn->SetPropResolution(1);
        // The test shot at resolution 1 with flash is erased at once, so the card holds three
        // again, yet it used number 4.
        tarn->SetPropFlash(2);
        tarn->Capture(0);
        tarn->EraseLast();
        ASSERT_EQ(tarn->GetPropPicCount(), 3);

        tarn->SetPropResolution(4); // SQ2 of type 3
        // On the card, the new picture is selected by the count. With capture mode 2 it is
        // selected as number 1, the camera showing only the new picture.
        if (c.PicOnCard) {
            tarn->Capture(0);
            tarn->SetPropCurrentPicture(tarn->GetPropPicCount());
        } else {
            TCaptureProp record{};
            tarn->GetCaptureProp(record);
            record.CaptureMode = 2;
            tarn->SetCaptureProp(record);
            tarn->Capture(0);
            tarn->SetPropCurrentPicture(1);
        }
        const int32_t size = tarn->GetPropPicSize();
        ASSERT_GT(size, 0);
        tarn->Download(-1);
        EXPECT_EQ(static_cast<int32_t>(tarn->PictureStream.Size()), size);
        EXPECT_EQ(tarn->PictureFileName, "SIM00005.JPG") << "the test shot used number 4";
        // The card holds 4 when the picture is kept and stays at 3 in mode 2.
        EXPECT_EQ(sim.Property("CardCount"), c.CardAfter);

        // A second capture in the same mode again reaches its own picture.
        tarn->Capture(0);
        // The second shot is SIM00006 in both modes; only the kept case adds it to the card.
        tarn->Download(-1);
        EXPECT_EQ(tarn->PictureFileName, "SIM00006.JPG");
        EXPECT_EQ(sim.Property("CardCount"), c.CardAfter + (c.PicOnCard ? 1 : 0));
    }
}

TEST_F(TarnLoading, TheSimulatorTakesItsConditionsFromTheEnvironment)
{
    // A copy of the library is a fresh instance that reads KAVELO_SIM anew.
    // Without a type of its own it simulates the type the program is set to.
    struct Case {
        std::string Settings;
        const char* ProgramType;
        std::string InitFailure; // empty: loads
    };
    int n = 0;
    // The first case gives type 7 itself, the second takes 7 from KAVELO_CAMERA_TYPE, and the last
    // two must fail at load with exactly the messages shown.
    for (const Case& c : {Case{"cameras=2;stored=3;type=7;rate=0", "3", ""},
                          Case{"cameras=2;stored=3;rate=0", "7", ""},
                          Case{"cameras=1;colour=red", "7", "KAVELO_SIM: unknown setting 'colour'"},
                          Case{"scene=tilted", "7", "KAVELO_SIM: bad value 'tilted' for scene (slide, depth, micrometer)"}}) {
        SCOPED_TRACE(c.Settings);
        // Each case loads a new copy, sim0.so, sim1.so and so on, because only a fresh copy reads
        // KAVELO_SIM again.
        const std::string copy = home.File("sim" + std::to_string(n++) + ".so");
        std::filesystem::copy_file(TSimControl::LibraryPath(), copy);
        setenv("KAVELO_SIM", c.Settings.c_str(), 1);
        setenv("KAVELO_CAMERA_TYPE", c.ProgramType, 1);
        try {
            TTarnDLL tarn(copy);
            // Getting here means the library loaded, which only cases with an empty InitFailure
            // expect.
            EXPECT_EQ(c.InitFailure, "");
            EXPECT_EQ(tarn.GetPropCameraCount(), 2);
            tarn.Connect();
            EXPECT_EQ(tarn.GetPropPicCount(), 3);
            EXPECT_EQ(tarn.GetPropOpticalZoom(), 71);
            tarn.SetPropOpticalZoom(400);
            // Zoom starts at 71, and a request for 400 is held at 356.
            EXPECT_EQ(tarn.GetPropOpticalZoom(), 356) << "type 7 zooms to 356";
        } catch (const ECameraError& e) {
            EXPECT_EQ(e.what(), c.InitFailure);
        }
        unsetenv("KAVELO_SIM");
        unsetenv("KAVELO_CAMERA_TYPE");
    }
}

TEST_F(TarnDLLTest, FailuresAreRaisedByKindWithTheLibrarysReason)
{
    struct Case {
        std::string Settings;
        std::function<void(TTarnDLL&)> Call;
        TCameraErrorKind Kind;
        std::string Reason;
        bool Property; // raised as "Error setting property"
    };
    // Property cases keep the fixed what() text but still carry their real kind and reason. Only
    // Failed ends the connection.
    const Case cases[] = {
        {"fail=Capture", [](TTarnDLL& t) { t.Capture(0); }, TCameraErrorKind::Failed,
         "Capture failed (simulated fault)", false},
        {"vanish_after=2", [](TTarnDLL& t) { t.GetPropPicCount(); }, TCameraErrorKind::Failed,
         "The camera does not respond (disconnected)", false},
        {"busy=Capture", [](TTarnDLL& t) { t.Capture(0); }, TCameraErrorKind::Refused, "Capture: the camera is busy",
         false},
        {"focusfail=1", [](TTarnDLL& t) { t.Capture(0); }, TCameraErrorKind::Refused, "The camera could not focus",
         false},
        {"lacks=zoom", [](TTarnDLL& t) { t.GetPropOpticalZoom(); }, TCameraErrorKind::Unsupported,
         "The camera has no zoom", false},
        {"lacks=flash", [](TTarnDLL& t) { t.SetPropFlash(1); }, TCameraErrorKind::Unsupported,
         "The camera has no flash", true},
        {"lacks=isoauto", [](TTarnDLL& t) { t.SetPropIsoSpeed(0); }, TCameraErrorKind::Unsupported,
         "The camera has no automatic ISO", true},
        {"busy=SetPropFlash", [](TTarnDLL& t) { t.SetPropFlash(1); }, TCameraErrorKind::Refused,
         "SetPropFlash: the camera is busy", true},
        {"fail=SetPropFlash", [](TTarnDLL& t) { t.SetPropFlash(1); }, TCameraErrorKind::Failed,
         "SetPropFlash failed (simulated fault)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Settings);
        // After the failing call the camera must still answer, except in the vanish cases, where
        // it is gone and the next call fails too.
        SetUpWorld("stored=1;" + c.Settings);
        try {
            c.Call(*tarn);
            ADD_FAILURE() << "no error raised";
        } catch (const ECameraError& e) {
            EXPECT_EQ(e.Kind(), c.Kind);
            EXPECT_EQ(e.Reason(), c.Reason);
            EXPECT_EQ(dynamic_cast<const PropertyError*>(&e) != nullptr, c.Property);
            EXPECT_STREQ(e.what(), c.Property ? "Error setting property" : c.Reason.c_str());
            EXPECT_EQ(e.EndsConnection(), c.Kind == TCameraErrorKind::Failed);
            if (!c.Property) {
                // Refused and Unsupported each have a subclass; Failed must be ECameraError itself
                // and no subclass.
                const bool rightClass = c.Kind == TCameraErrorKind::Refused
                                            ? dynamic_cast<const ECameraRefused*>(&e) != nullptr
                                        : c.Kind == TCameraErrorKind::Unsupported
                                            ? dynamic_cast<const ECameraUnsupported*>(&e) != nullptr
                                            : typeid(e) == typeid(ECameraError);
                EXPECT_TRUE(rightClass);
            }
        }
        // Only that function failed; the camera itself answers, unless it is gone.
        if (c.Settings.rfind("vanish", 0) == 0)
            EXPECT_THROW(tarn->GetPropPicCount(), ECameraError);
        else
            EXPECT_NO_THROW(tarn->GetPropPicCount());
    }
}

TEST_F(TarnDLLTest, WhatTheCameraOffersComesFromTheLibraryOrIsEverything)
{
    // The support mask is TARN_HAS_ALL without the features listed in lacks; a support setting
    // given to the simulator is taken in place of that.
    SetUpWorld("lacks=zoom,isoauto,capturetarget");
    EXPECT_EQ(tarn->GetPropSupport(), TARN_HAS_ALL & ~(TARN_HAS_ZOOM | TARN_HAS_ISO_AUTO | TARN_HAS_CAPTURETARGET));
    SetUpWorld("lacks=zoom;support=8191");
    EXPECT_EQ(tarn->GetPropSupport(), TARN_HAS_ALL);

    // A library without the optional functions: everything offered, nothing to release.
    TTarnDLL plain(KAVELO_GARBLED_TARN);
    // The library at KAVELO_GARBLED_TARN has none of the optional functions, so it reports
    // TARN_HAS_ALL.
    EXPECT_EQ(plain.GetPropSupport(), TARN_HAS_ALL);
    bool waited = false;
    // The capture never calls OnWait here, so waited stays false.
    plain.OnWait = [&](std::int32_t) { return waited = true; };
    plain.Capture(0);
    EXPECT_FALSE(waited);
    // Live view only with all three of its functions; this library has two.
    EXPECT_FALSE(plain.HasLiveView());
    // Starting live view and reading a frame both raise ECameraUnsupported.
    EXPECT_THROW(plain.StartLiveView(), ECameraUnsupported);
    std::vector<std::uint8_t> frame;
    EXPECT_THROW(plain.GetLiveViewFrame(frame), ECameraUnsupported);
}

TEST_F(TarnDLLTest, ACallThatWaitsReportsItsWaitAndCanBeGivenUp)
{
    // Capture is slowed by 350 ms and GetPropPicCount never returns. Waits are reported every 100
    // ms, so 350 ms gives reports at 100, 200 and 300.
    SetUpWorld("slow=Capture:350,GetPropPicCount:forever");
    std::vector<std::int32_t> elapsed;
    int ended = 0;
    std::string nested;
    // Returning false keeps waiting; a library call made from inside the wait is refused with
    // ECameraRefused and its reason kept.
    tarn->OnWait = [&](std::int32_t ms) {
        elapsed.push_back(ms);
        // The library is not to be called from its own wait.
        try {
            tarn->GetRemainCount();
        } catch (const ECameraRefused& e) {
            nested = e.Reason();
        }
        return false;
    };
    // OnWaitEnded fires once for each call that waited.
    tarn->OnWaitEnded = [&] { ++ended; };
    tarn->Capture(0);
    EXPECT_EQ(elapsed, (std::vector<std::int32_t>{100, 200, 300}));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(nested, "The camera library was called from its wait callback");

    // A call that does not wait reports nothing.
    tarn->GetRemainCount();
    // A call that did not wait leaves the count of ended waits at 1.
    EXPECT_EQ(ended, 1);

    // Given up at the third report: cancelled, and the connection is over.
    elapsed.clear();
    // Returning true at the third report gives up: ECameraCancelled, which ends the connection,
    // and the simulator shows it disconnected.
    tarn->OnWait = [&](std::int32_t ms) {
        elapsed.push_back(ms);
        return elapsed.size() == 3;
    };
    try {
        tarn->GetPropPicCount();
        ADD_FAILURE() << "the wait did not end";
    } catch (const ECameraCancelled& e) {
        EXPECT_EQ(e.Reason(), "GetPropPicCount: the wait for the camera was given up");
        EXPECT_TRUE(e.EndsConnection());
    }
    EXPECT_EQ(elapsed.size(), 3u);
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(sim.Property("Connected"), 0);

    // Without anyone to give it up, a wait that never ends fails at once.
    tarn->Connect();
    // With no OnWait, the call that never returns raises ECameraError at once instead of blocking.
    tarn->OnWait = nullptr;
    EXPECT_THROW(tarn->GetPropPicCount(), ECameraError);
}

TEST_F(TarnDLLTest, ADownloadOfAnotherSizeThanClaimedFailsAndChangesNothing)
{
    // The simulator delivers 100 bytes more or fewer than GetPropPicSize claimed, and both are
    // refused.
    for (const int misreport : {100, -100}) {
        SCOPED_TRACE(misreport);
        SetUpWorld("stored=2;type=0;misreport=" + std::to_string(misreport));
        // The earlier bytes and name must survive the refused download.
        tarn->PictureStream.Assign({1, 2, 3});
        tarn->PictureFileName = "EARLIER.JPG";
        try {
            tarn->Download(-1);
            ADD_FAILURE() << "a picture of another size was taken";
        } catch (const ECameraRefused& e) {
            EXPECT_THAT(e.Reason(), HasSubstr("GetPicture: the picture has "));
            EXPECT_THAT(e.Reason(), HasSubstr(" asked for"));
        }
        EXPECT_EQ(tarn->PictureStream.Bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(tarn->PictureFileName, "EARLIER.JPG");
    }
}

TEST_F(TarnDLLTest, APictureNotKeptOnTheCardStaysUntilReleased)
{
    struct Case {
        std::string Settings;
        int CardWhileHeld; // one picture was on the card
    };
    // With a capture target the held picture stays off the card, which keeps 1; without one it
    // lands on the card as well, making 2.
    for (const Case& c : {Case{"", 1}, Case{"lacks=capturetarget", 2}}) {
        SCOPED_TRACE(c.Settings.empty() ? "a body with a capture target" : c.Settings);
        SetUpWorld("type=3;stored=1;" + c.Settings);
        TCaptureProp record{};
        tarn->GetCaptureProp(record);
        record.CaptureMode = 2;
        tarn->SetCaptureProp(record);
        tarn->Capture(0);
        tarn->Download(-1);
        const auto first = tarn->PictureStream.Bytes();
        // Downloaded, still there: the camera shows it alone, and again.
        EXPECT_EQ(sim.Property("HeldPicture"), 1);
        EXPECT_EQ(sim.Property("CardCount"), c.CardWhileHeld);
        // While the picture is held the camera counts only that picture, and Download(1) gives the
        // same bytes again.
        EXPECT_EQ(tarn->GetPropPicCount(), 1);
        tarn->Download(1);
        EXPECT_EQ(tarn->PictureStream.Bytes(), first);

        // ReleaseCapture drops the held picture, leaves one on the card and clears the selection,
        // so the file name is empty.
        tarn->ReleaseCapture();
        EXPECT_EQ(sim.Property("HeldPicture"), 0);
        EXPECT_EQ(sim.Property("CardCount"), 1);
        EXPECT_EQ(tarn->GetPropPicCount(), 1);
        EXPECT_EQ(tarn->GetPropFileName(), "") << "nothing selected after the release";

        // A picture taken onto the card is not released.
        record.CaptureMode = 1;
        // In mode 1 the shot goes onto the card, and ReleaseCapture leaves it there, making two.
        tarn->SetCaptureProp(record);
        tarn->Capture(0);
        tarn->ReleaseCapture();
        EXPECT_EQ(sim.Property("CardCount"), 2);
    }
}
