// The capture control's rules without a window: graph build and tear-down,
// the capture file, the failure messages, graph events, stream formats and
// the saved configuration, on the synthetic devices.
#include "CaptureTestHost.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/CaptureFile.h"
#include "capture/graph/AviMux.h"
#include "capture/graph/CaptureGraphBuilder.h"
#include "capture/graph/FilterGraph.h"
#include "capture/graph/FrameConvert.h"
#include "capture/graph/Uuids.h"
#include "capture/synthetic/SyntheticDevices.h"

#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Collects the names of the filters in the control's current graph, in the order the graph
// enumerates them. It returns an empty list when there is no graph, so tests can check both what a
// graph contains and that it is gone.
std::vector<std::string> FilterNames(const TVideoCaptureCore& c)
{
    std::vector<std::string> names;
    // FilterGraph() is null after a failed filter set-up, as FailedFilterSetUpHoldsNothing
    // expects, so enumeration only runs when a graph exists.
    if (c.FilterGraph())
        for (const auto& f : c.FilterGraph()->EnumFilters())
            names.push_back(f->Name());
    return names;
}

// Asks the capture graph builder for the stream-configuration interface on the video capture
// filter's capture pin, which the tests use to read the format the device ended up with. If the
// lookup fails, the returned pointer stays empty. Callers use the result directly, so call this
// only after a build has succeeded.
std::shared_ptr<IAMStreamConfig> StreamConfig(const TVideoCaptureCore& c)
{
    std::shared_ptr<IAMStreamConfig> config;
    c.CaptureGraphBuilder()->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, c.VideoCaptureFilter(), config);
    return config;
}

// Counts the control's events.
struct TEventCounts {
    // Every counter starts at zero, so a test can compare exact counts of the events raised since
    // Attach.
    int Start = 0, Stop = 0, Device = 0, Compressor = 0, VMode = 0, AMode = 0, Lost = 0, Aborted = 0, Frames = 0;
    // Assigns a counting handler to each of the control's events, replacing any handler set
    // before. The lambdas capture this, so the counts object must stay alive for as long as the
    // control can still raise events.
    void Attach(TVideoCaptureCore& c)
    {
        c.OnStartPreview = [this] { ++Start; };
        c.OnStopPreview = [this] { ++Stop; };
        c.OnChangeDevice = [this] { ++Device; };
        c.OnChangeCompressor = [this] { ++Compressor; };
        c.OnChangeVCapMode = [this] { ++VMode; };
        c.OnChangeACapMode = [this] { ++AMode; };
        c.OnDeviceLost = [this] { ++Lost; };
        c.OnAborted = [this] { ++Aborted; };
        c.OnFrameRendered = [this] { ++Frames; };
    }
};

// Gives each test a runtime folder of its own through XDG_RUNTIME_DIR. It also lets a test choose
// the synthetic devices and their faults through environment variables that stay set for the rest
// of the test.
class CaptureControl : public ::testing::Test {
protected:
    // Capture folders go to a runtime folder of the test's own.
    TempDir runtime_;
    // runtime_ is declared first, so it is constructed before this member reads its path and
    // destroyed after this member.
    TScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.Path().c_str()};

    // Runs after every test body. It clears the device lists and resets the synthetic devices, so
    // devices or faults chosen by one test do not leak into the next.
    void TearDown() override
    {
        ClearAllDevices();
        ResetSyntheticDevices();
    }
    // emplace on an engaged optional destroys the old setting before building the new one. That is
    // how a test can call UseDevices several times, as InitializeReportsWhetherAVideoDeviceExists
    // does.
    void UseDevices(const char* list) { devices_.emplace("KAVELO_SYNTHETIC_VIDEO", list); }
    // The tests call this after Initialize, so the faults only meet the graph steps that follow,
    // not the device enumeration.
    void Fail(const char* faults) { faults_.emplace("KAVELO_SYNTHETIC_VIDEO_FAIL", faults); }
    // Resetting the optional destroys the fault setting, so the steps after this call run with no
    // faults.
    void NoFaults() { faults_.reset(); }

    // Both are optional so that a test which never picks devices or faults leaves those variables
    // as the fixture found them.
    std::optional<TScopedEnv> devices_;
    std::optional<TScopedEnv> faults_;
};

// Initialize reports true only when a video device exists: no devices and an audio-only list both
// give false. Each control is constructed after the device setting it is meant to see.
TEST_F(CaptureControl, InitializeReportsWhetherAVideoDeviceExists)
{
    TTestCapture none;
    EXPECT_FALSE(none.Initialize());
    UseDevices("audio");
    TTestCapture audioOnly;
    EXPECT_FALSE(audioOnly.Initialize());
    UseDevices("pattern");
    TTestCapture one;
    EXPECT_TRUE(one.Initialize());
    // A failed Initialize with no devices shows no message at all.
    EXPECT_THAT(none.Messages, IsEmpty());
}

// Builds preview plus capture branch and checks that the capture side is wired but idle. The file
// exists with size zero and the mux has received nothing, while preview frames keep flowing.
TEST_F(CaptureControl, PreviewGraphWithCaptureBranchHeldStopped)
{
    UseDevices("pattern");
    TTestCapture c;
    c.WantCapture = true;
    c.UseTempFile = true;
    // A Windows-style path: only its file name, tmp.avi, is kept, and it is placed in a private
    // folder.
    c.SetTempCaptureFileName("c:\\tmp.avi");
    TEventCounts events;
    events.Attach(c);
    ASSERT_TRUE(c.Initialize());
    // The arguments are video index 0, audio index -1 (no audio device) and force set to true. The
    // failure table passes 0 for audio only when audio devices are listed.
    c.SelectDevicesByIndex(0, -1, true);

    EXPECT_THAT(c.Messages, IsEmpty());
    EXPECT_TRUE(c.GraphBuilt());
    EXPECT_TRUE(c.Previewing());
    EXPECT_EQ(events.Start, 1);
    EXPECT_EQ(events.Device, 1);
    // The file-writing filter is named after the full capture file path, which is why
    // c.CaptureFile() appears among the names.
    EXPECT_THAT(FilterNames(c), ElementsAre("Kavelo Test Pattern", "MySmartTee", "AVI Mux", c.CaptureFile(), "Video Renderer",
                                            "Color Space Converter"));

    // The capture file lives in a private folder of this process and stays empty.
    const std::filesystem::path file = c.CaptureFile(), folder = file.parent_path();
    EXPECT_EQ(file.filename(), "tmp.avi");
    EXPECT_EQ(folder.parent_path(), runtime_.Path());
    // The folder name carries this process's pid, and its permission bits are owner read, write
    // and execute only (0700).
    EXPECT_THAT(folder.filename().string(), ::testing::StartsWith("kavelo-" + std::to_string(::getpid()) + "-"));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    // Frames must have been shown before the checks below, so an empty file and zero mux samples
    // mean the branch did not run, not that it had not started yet.
    ASSERT_TRUE(c.WaitForFrames(3));
    ASSERT_TRUE(std::filesystem::exists(c.CaptureFile()));
    EXPECT_EQ(std::filesystem::file_size(c.CaptureFile()), 0u);
    std::shared_ptr<IBaseFilter> mux;
    ASSERT_TRUE(SUCCEEDED(c.FilterGraph()->FindFilterByName("AVI Mux", mux)));
    EXPECT_EQ(std::dynamic_pointer_cast<TAviMux>(mux)->SamplesReceived(), 0u);

    // The video fills the client area, and follows it.
    auto surface = c.Surface();
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->Visible);
    EXPECT_EQ(std::make_tuple(surface->X, surface->Y, surface->Width, surface->Height), std::make_tuple(0, 0, 320, 240));
    c.ClientWidth = 500;
    c.ClientHeight = 400;
    // Changing ClientWidth and ClientHeight alone does not move the surface; ResizeVideoWindow
    // reads them and applies them.
    c.ResizeVideoWindow();
    EXPECT_EQ(c.Surface()->Width, 500);
    EXPECT_EQ(c.Surface()->Height, 400);
    EXPECT_EQ(c.Surface()->Last->Width, 720);
    EXPECT_EQ(c.Surface()->Last->Height, 576);

    // Tear-down raises OnStopPreview once, drops the surface and deletes the capture folder along
    // with its file.
    c.TearDownGraph();
    EXPECT_FALSE(c.GraphBuilt());
    EXPECT_FALSE(c.Previewing());
    EXPECT_EQ(events.Stop, 1);
    EXPECT_FALSE(c.Surface());
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The source stays bound for the next build.
    EXPECT_THAT(FilterNames(c), ElementsAre("Kavelo Test Pattern"));
    // StartPreview builds a fresh graph around the source that was kept.
    EXPECT_TRUE(c.StartPreview());
    EXPECT_TRUE(c.WaitForFrames(1));
}

TEST_F(CaptureControl, TheCaptureFolderGoesWithTheGraph)
{
    UseDevices("pattern");
    TTestCapture c;
    c.WantCapture = true;
    c.UseTempFile = false;
    // The directory part is dropped, so the recording name becomes capture.avi inside the private
    // folder, never under /etc.
    c.SetCaptureFileName("/etc/capture.avi"); // only the name counts
    c.SetTempCaptureFileName("captemp.avi");
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.Previewing());
    const std::filesystem::path file = c.CaptureFile();
    EXPECT_EQ(file.filename(), "capture.avi");
    // The recording file is created empty at build time.
    EXPECT_EQ(ReadWholeFile(file), "");
    // The temporary name is deleted whatever UseTempFile says; the folder
    // goes with the other, which never holds a recording.
    c.TearDownGraph();
    // After tear-down nothing at all is left in the runtime folder.
    EXPECT_TRUE(std::filesystem::is_empty(runtime_.Path()));
    // A new build makes a new folder.
    ASSERT_TRUE(c.StartPreview());
    // Each build gets a new folder name, so a second build never reuses the first one's path.
    EXPECT_NE(std::filesystem::path(c.CaptureFile()).parent_path(), file.parent_path());
    EXPECT_TRUE(std::filesystem::exists(c.CaptureFile()));
}

// PreallocFileSize counts mebibytes. A value of 2 produces a file of 2 × 1048576 = 2097152 bytes
// as soon as the graph is built.
TEST_F(CaptureControl, PreallocatedCaptureFileHasItsSize)
{
    UseDevices("pattern");
    TTestCapture c;
    c.WantCapture = true;
    c.UseTempFile = true;
    c.SetTempCaptureFileName("prealloc.avi");
    c.DoPreallocFile = true;
    c.PreallocFileSize = 2;
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.Previewing());
    EXPECT_EQ(std::filesystem::file_size(c.CaptureFile()), 2u * 1048576);
}

// Two programs, or two controls, each with its own runtime folder or sharing
// one: each gets a folder of its own and none is left behind, not after a
// failed build either.
TEST_F(CaptureControl, CaptureFoldersNeverMeetAndNoneIsLeft)
{
    UseDevices("pattern");
    // Sets up a control for capture with a temporary file name. Initialize is checked through
    // EXPECT rather than ASSERT, because ASSERT cannot be used inside a lambda that returns void.
    const auto withCapture = [](TTestCapture& c) {
        c.WantCapture = true;
        c.UseTempFile = true;
        c.SetTempCaptureFileName("c:\\tmp.avi");
        EXPECT_TRUE(c.Initialize());
    };
    TempDir otherRuntime;
    {
        // a and shared use the fixture's runtime folder, while b builds under otherRuntime.
        TTestCapture a, b, shared;
        withCapture(a);
        withCapture(b);
        withCapture(shared);
        a.SelectDevicesByIndex(0, -1, true);
        {
            // XDG_RUNTIME_DIR points at otherRuntime only while b builds. The inner scope ends
            // before shared builds, so shared lands in runtime_ again.
            TScopedEnv other("XDG_RUNTIME_DIR", otherRuntime.Path().c_str());
            b.SelectDevicesByIndex(0, -1, true);
        }
        shared.SelectDevicesByIndex(0, -1, true);
        for (TTestCapture* c : {&a, &b, &shared}) {
            EXPECT_THAT(c->Messages, IsEmpty());
            EXPECT_TRUE(c->Previewing());
            EXPECT_TRUE(c->WaitForFrames(1));
        }
        EXPECT_EQ(std::filesystem::path(b.CaptureFile()).parent_path().parent_path(), otherRuntime.Path());
        EXPECT_NE(std::filesystem::path(a.CaptureFile()).parent_path(), std::filesystem::path(shared.CaptureFile()).parent_path());
        // a and shared each made one folder in runtime_, so it holds exactly two entries.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(runtime_.Path()), {}), 2);
    }
    // Leaving the block destroys all three controls, and with them every folder they made.
    EXPECT_TRUE(std::filesystem::is_empty(runtime_.Path()));
    EXPECT_TRUE(std::filesystem::is_empty(otherRuntime.Path()));

    TTestCapture failing;
    withCapture(failing);
    // The fault takes effect after Initialize, so the build fails at rendering the preview. Even
    // so, no folder is left behind.
    Fail("render-preview");
    failing.SelectDevicesByIndex(0, -1, true);
    EXPECT_THAT(failing.Messages, ElementsAre("Can't render preview stream!"));
    EXPECT_TRUE(std::filesystem::is_empty(runtime_.Path()));
}

TEST_F(CaptureControl, WithoutARuntimeFolderTheTemporaryFolderServes)
{
    UseDevices("pattern");
    TempDir tmp;
    // A null value unsets the variable, so the control has to fall back to TMPDIR for its folder.
    TScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    TScopedEnv tmpdir("TMPDIR", tmp.Path().c_str());
    TTestCapture c;
    c.WantCapture = true;
    c.UseTempFile = true;
    c.SetTempCaptureFileName("tmp.avi");
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.Previewing());
    EXPECT_EQ(std::filesystem::path(c.CaptureFile()).parent_path().parent_path(), tmp.Path());
    c.TearDownGraph();
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
}

// A program that ends without taking its graph down leaves no folder.
TEST_F(CaptureControl, NoCaptureFolderOutlivesTheProgram)
{
    UseDevices("pattern");
    // EXPECT_EXIT runs the block in a child process. The empty pattern accepts any stderr output.
    // The child exits with 0 only if a graph was built and its capture file existed, which makes
    // the emptiness check below meaningful.
    EXPECT_EXIT(
        {
            auto* c = new TTestCapture; // never freed: the program just ends
            c->WantCapture = true;
            c->WantPreview = false; // built, nothing streams
            c->SetTempCaptureFileName("tmp.avi");
            c->UseTempFile = true;
            c->Initialize();
            c->SelectDevicesByIndex(0, -1, true);
            // A quick exit, as the test's own folders must outlive this child.
            std::quick_exit(c->GraphBuilt() && std::filesystem::exists(c->CaptureFile()) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    // The child never destroyed its control, yet the parent finds its runtime folder empty.
    EXPECT_TRUE(std::filesystem::is_empty(runtime_.Path()));
}

// Each message of the failure table, through a named failure.
struct TFailureCase {
    // Used as the test name suffix, which is why it contains only letters and underscores.
    const char* Name;
    // Passed to UseDevices.
    const char* Devices;
    // Passed to Fail after Initialize. An empty string selects no fault, for cases where Setup
    // alone causes the failure.
    const char* Faults;
    // May be null; it runs before Initialize.
    std::function<void(TTestCapture&)> Setup;
    // The exact messages, in order; the frame_rate case expects two messages from a single fault.
    std::vector<std::string> Expected;
    // True for the failures the control reports and then carries on past: stream_config,
    // audio_config, grabber, grabber_depth, video_window, frame_rate and master_stream.
    bool Previewing;
};

// Audio comes from a separate audio device, with audio preview, rather than from the DV stream.
void WithAudio(TTestCapture& c)
{
    c.WantAudio = true;
    c.WantDVAudio = false;
    c.WantAudioPreview = true;
}
void WithCapture(TTestCapture& c)
{
    c.WantCapture = true;
    c.UseTempFile = true;
    c.SetTempCaptureFileName("tmp.avi");
}
// Audio is taken from the DV stream itself, which brings in the DV splitter.
void WithDVAudio(TTestCapture& c)
{
    c.WantAudio = true;
    c.WantDVAudio = true;
}

// Each row: name, device list, fault, setup, expected messages, and whether preview survives.
const TFailureCase kFailureCases[] = {
    {"builder", "pattern", "builder", nullptr, {"Can't init graph builder. Probably DirectShow is not installed!"}, false},
    {"bind", "pattern", "bind", nullptr,
     {"Error 80004005.\r\nCan't create video capture filter - propably you havn't video capture device!"}, false},
    {"graph", "pattern", "graph", nullptr, {"Can't init graph. Probably DirectShow is not installed!"}, false},
    {"set_graph", "pattern", "set-graph", nullptr, {"Can't set filter graph!"}, false},
    {"add_video", "pattern", "add-video", nullptr, {"Error 80004005: Can't add video capture filter into graph!"}, false},
    {"stream_config", "pattern", "stream-config", nullptr, {"Error 80004002: Can't find VCapture:IAMStreamConfig!"}, true},
    {"dv_decoder", "dv", "dv-decoder", nullptr, {"Can't add DV Decoder"}, false},
    {"dv_splitter", "dv", "dv-splitter", WithDVAudio, {"Can't add DV Splitter"}, false},
    {"bind_audio", "pattern,audio", "bind-audio", WithAudio, {"Can't create audio capture filter!"}, false},
    {"add_audio", "pattern,audio", "add-audio", WithAudio, {"Error 80004005: Can't add audio capture filter into graph!"}, false},
    {"audio_config", "pattern,audio", "audio-config", WithAudio, {"Can't find ACapture:IAMStreamConfig!"}, true},
    {"no_file_name", "pattern", "",
     [](TTestCapture& c) {
         WithCapture(c);
         // Clearing the temporary name after WithCapture leaves capture with no file name.
         c.SetTempCaptureFileName("");
     },
     {"Capture filename required!"}, false},
    {"prealloc", "pattern", "prealloc",
     [](TTestCapture& c) {
         WithCapture(c);
         c.DoPreallocFile = true;
     },
     {"Can't allocate space for capture file! Disk full?"}, false},
    {"render_dv", "dv", "render-dv", nullptr, {"Can't render video capture stream!"}, false},
    {"smart_tee", "pattern", "smart-tee", nullptr, {"Can't add SmartTee"}, false},
    {"inf_tee", "pattern,audio", "inf-tee", WithAudio, {"Can't add InfiniteTee"}, false},
    {"audio_preview", "pattern,audio", "audio-preview", WithAudio, {"Can't render audio preview stream!"}, false},
    {"output_file", "pattern", "output-file", WithCapture, {"Can't set capture file!"}, false},
    {"render_capture", "pattern", "render-capture", WithCapture, {"Can't render video capture stream!"}, false},
    {"render_audio_capture", "pattern,audio", "render-audio-capture",
     [](TTestCapture& c) {
         WithAudio(c);
         WithCapture(c);
     },
     {"Can't render audio capture stream!"}, false},
    {"render_preview", "pattern", "render-preview", nullptr, {"Can't render preview stream!"}, false},
    {"grabber", "pattern", "grabber", [](TTestCapture& c) { c.WantBitmaps = true; },
     {"Can't install SampleGrabber. Probably wrong color depth used?"}, true},
    {"grabber_depth", "pattern", "",
     [](TTestCapture& c) {
         c.WantBitmaps = true;
         c.BitmapPixelFormat = 1; // nothing converts to one bit
     },
     {"Can't install SampleGrabber. Probably wrong color depth used?"}, true},
    {"video_window", "pattern", "video-window", nullptr, {"This graph cannot preview!"}, true},
    {"frame_rate", "pattern", "set-format",
     [](TTestCapture& c) {
         c.UseFrameRate = true;
         c.SetFrameRate(25);
     },
     {"80004005: can't set preview frame rate!", "Cannot set frame rate for capture!"}, true},
    {"master_stream", "pattern,audio", "master-stream",
     [](TTestCapture& c) {
         WithAudio(c);
         WithCapture(c);
     },
     {"SetMasterStream failed!"}, true},
    {"run", "pattern", "run", nullptr, {"Error 80004005: Cannot run preview graph!"}, false},
};

// Combines the fixture's per-test folders and device settings with a row of the table as the
// parameter.
class FailureTable : public CaptureControl, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(FailureTable, ShowsItsMessage)
{
    const TFailureCase& f = GetParam();
    UseDevices(f.Devices);
    TTestCapture c;
    if (f.Setup)
        f.Setup(c);
    ASSERT_TRUE(c.Initialize());
    Fail(f.Faults);
    // Audio index 0 only when the audio list has entries; otherwise -1, meaning no audio device.
    c.SelectDevicesByIndex(0, AudioDevices.Items.empty() ? -1 : 0, true);
    EXPECT_EQ(c.Messages, f.Expected);
    EXPECT_EQ(c.Previewing(), f.Previewing);
    if (f.Previewing) {
        // A failure that still leaves preview running must also leave the graph built.
        EXPECT_TRUE(c.GraphBuilt());
    }
}

// Uses each row's Name as the generated test name, so a failing case shows which message it
// covers.
INSTANTIATE_TEST_SUITE_P(EveryMessage, FailureTable, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<TFailureCase>& info) { return std::string(info.param.Name); });

// After the video capture filter cannot be added, the graph, the builder and the capture filter
// are all released. A later StartPreview then fails at once without adding a second message.
TEST_F(CaptureControl, FailedFilterSetUpHoldsNothing)
{
    UseDevices("pattern");
    TTestCapture c;
    ASSERT_TRUE(c.Initialize());
    Fail("add-video");
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_FALSE(c.FilterGraph());
    EXPECT_FALSE(c.CaptureGraphBuilder());
    EXPECT_FALSE(c.VideoCaptureFilter());
    EXPECT_FALSE(c.StartPreview());
    EXPECT_EQ(c.Messages.size(), 1u) << "nothing to build: no second message";
}

TEST_F(CaptureControl, StopFailureKeepsPreviewing)
{
    UseDevices("pattern");
    TTestCapture c;
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.Previewing());
    Fail("stop");
    // A failed stop reports false, shows the message, and leaves preview running.
    EXPECT_FALSE(c.StopPreview());
    EXPECT_THAT(c.Messages, ElementsAre("Error 80004005: Cannot stop preview graph!"));
    EXPECT_TRUE(c.Previewing());
    NoFaults();
    // With the fault gone, the same control can stop normally.
    EXPECT_TRUE(c.StopPreview());
}

// A failed build keeps the graph it had started. The next StartPreview reuses it, finds the source
// still connected to the first smart tee, and fails to add another one.
TEST_F(CaptureControl, TwoBuildFailuresInARowMeetTheFirstOnesFilters)
{
    UseDevices("pattern");
    TTestCapture c;
    ASSERT_TRUE(c.Initialize());
    Fail("render-preview");
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_THAT(c.Messages, ElementsAre("Can't render preview stream!"));
    EXPECT_FALSE(c.GraphBuilt());
    NoFaults();
    // The source is still connected to the first smart tee.
    EXPECT_FALSE(c.StartPreview());
    EXPECT_THAT(c.Messages, ElementsAre("Can't render preview stream!", "Can't add SmartTee"));
    // A new device selection starts from a new graph.
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_TRUE(c.Previewing());
}

TEST_F(CaptureControl, StartAndStopAreIdempotentAndSelectionOnlyActsOnChange)
{
    UseDevices("pattern,pattern");
    TTestCapture c;
    TEventCounts events;
    events.Attach(c);
    // Stopping before Initialize, with nothing running, returns false.
    EXPECT_FALSE(c.StopPreview());
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, false);
    EXPECT_EQ(events.Device, 1);
    EXPECT_TRUE(c.StartPreview());
    EXPECT_EQ(events.Start, 1);
    c.SelectDevicesByIndex(0, -1, false);
    EXPECT_EQ(events.Device, 1) << "same monikers, no force: nothing happens";
    EXPECT_EQ(events.Start, 1);
    // Forcing the same device stops and restarts: Device becomes 2, Stop 1 and Start 2.
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_EQ(events.Device, 2);
    EXPECT_EQ(events.Stop, 1);
    EXPECT_EQ(events.Start, 2);
    c.SelectDevicesByIndex(1, -1, false);
    EXPECT_EQ(c.VideoDeviceName(), "Kavelo Test Pattern (2)");
    // Index 5 is past the two devices. The bind fails with "Error 0.", preview ends and the device
    // name reads empty.
    c.SelectDevicesByIndex(5, -1, false);
    EXPECT_THAT(c.Messages.back(), ::testing::StartsWith("Error 0.\r\nCan't create video capture filter"));
    EXPECT_FALSE(c.Previewing());
    EXPECT_EQ(c.VideoDeviceName(), "");
}

// After a refresh, the name lookup for the old moniker finds nothing and returns an empty string.
// The lookup itself refreshes the list, which still holds the one device.
TEST_F(CaptureControl, DeviceNamesOfMonikersFromBeforeARefreshAreEmpty)
{
    UseDevices("pattern");
    TTestCapture c;
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_EQ(c.VideoDeviceName(), "Kavelo Test Pattern");
    RefreshAllDevices();
    EXPECT_EQ(c.VideoDeviceName(), "");
    EXPECT_EQ(VideoDevices.Items.size(), 1u) << "the failed lookup refreshed the list";
}

TEST(CaptureMessages, AFailedSystemCallIsSaidInWords)
{
    // The code is printed as eight hex digits. Errno values map into the 0x8007xxxx range: EBUSY
    // 16 → 80070010, EACCES 13 → 8007000D, ENOSPC 28 → 8007001C. Only some codes get a
    // parenthesised hint.
    const std::pair<HRESULT, const char*> cases[] = {
        {HResultFromErrno(EBUSY),
         "Error 80070010: Cannot run preview graph! (Device or resource busy: another program may be using the video device)"},
        {HResultFromErrno(EACCES),
         "Error 8007000D: Cannot run preview graph! (Permission denied: add your user to the group \"video\" and log in again)"},
        {HResultFromErrno(ENOSPC), "Error 8007001C: Cannot run preview graph! (No space left on device)"},
        {E_OUTOFMEMORY, "Error 8007000E: Cannot run preview graph! (Not enough memory)"},
        {E_FAIL, "Error 80004005: Cannot run preview graph!"},
        {E_INVALIDARG, "Error 80070057: Cannot run preview graph!"},
        {VFW_E_NOT_FOUND, "Error 80040216: Cannot run preview graph!"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(FormatCaptureError("Error %x: Cannot run preview graph!", code), text);
    // A text without %x is returned unchanged when the code is 0.
    EXPECT_EQ(FormatCaptureError("Can't set capture file!", 0), "Can't set capture file!");

    // AccessHint gives the path, a colon and the errno text. Only EACCES adds the advice, after "
    // - ".
    EXPECT_EQ(AccessHint("/dev/video0", EACCES), "/dev/video0: Permission denied - add your user to the group \"video\" and log in again");
    EXPECT_EQ(AccessHint("/dev/video3", EBUSY), "/dev/video3: Device or resource busy");
}

TEST_F(CaptureControl, FrameRateSetterAndTheIntervalItSets)
{
    TTestCapture c;
    // Pairs of set value and read-back value: 0.5, 0 and 60 all read back as 25, while 1, 50 and
    // 29.97 are kept.
    const std::pair<double, double> cases[] = {{0.5, 25}, {60, 25}, {0, 25}, {1, 1}, {50, 50}, {29.97, 29.97}};
    for (const auto& [in, out] : cases) {
        c.SetFrameRate(in);
        EXPECT_EQ(c.FrameRate(), out) << in;
    }
    UseDevices("pattern");
    c.UseFrameRate = true;
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_THAT(c.Messages, IsEmpty());
    TMediaType mt;
    ASSERT_TRUE(SUCCEEDED(StreamConfig(c)->GetFormat(mt)));
    // The last rate set was 29.97, so the interval is 10,000,000 / 29.97 ≈ 333667 units of 100 ns.
    // It was set before Initialize and still applies once UseFrameRate is on.
    EXPECT_EQ(VideoFrameInterval(mt), 333667);
}

TEST_F(CaptureControl, FrameRateReachesADeviceWithTheNewerVideoHeader)
{
    UseDevices("usb2");
    TTestCapture c;
    c.UseFrameRate = true;
    c.SetFrameRate(25);
    ASSERT_TRUE(c.Initialize());
    // Two forced builds check that the rate is applied again on a rebuild, not only on the first
    // build.
    for (int build = 0; build < 2; ++build) {
        c.SelectDevicesByIndex(0, -1, true);
        ASSERT_TRUE(c.Previewing());
    }
    EXPECT_THAT(c.Messages, IsEmpty());
    TMediaType mt;
    ASSERT_TRUE(SUCCEEDED(StreamConfig(c)->GetFormat(mt)));
    EXPECT_EQ(mt.formattype, FORMAT_VideoInfo2);
    // 25 fps gives 10,000,000 / 25 = 400000 units of 100 ns, written into the newer video header
    // this device uses.
    EXPECT_EQ(VideoFrameInterval(mt), 400000);
}

// A lost device is not started again at once (that could only fail): it is
// let go of, told of once and awaited.
TEST_F(CaptureControl, DeviceLostStopsThePreviewAndAwaitsTheDevice)
{
    UseDevices("pattern");
    TTestCapture c;
    TEventCounts events;
    events.Attach(c);
    ASSERT_TRUE(c.Initialize());
    // The synthetic device reports its loss after the preview has started, so the loss reaches a
    // running graph.
    Fail("lost-after=3");
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.Previewing());
    // PumpUntil returns true once the predicate holds, so the asserts below see the state after
    // the loss was handled.
    ASSERT_TRUE(c.PumpUntil([&] { return events.Lost == 1; }));
    EXPECT_EQ(events.Stop, 1);
    EXPECT_EQ(events.Start, 1);
    EXPECT_THAT(c.Messages, ElementsAre(DeviceDisconnectedText));
    EXPECT_FALSE(c.Previewing());
    EXPECT_TRUE(c.DeviceLost());
    EXPECT_FALSE(c.VideoCaptureFilter());
    // While the device is lost, starting fails without a second message.
    EXPECT_FALSE(c.StartPreview());
    EXPECT_THAT(c.Messages, ElementsAre(DeviceDisconnectedText));
}

TEST_F(CaptureControl, ADeviceLostBeforeATearDownLeavesTheNextGraphAlone)
{
    UseDevices("pattern");
    TTestCapture c;
    TEventCounts events;
    events.Attach(c);
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.Previewing());
    // The streaming thread's report, still waiting when the graph is rebuilt.
    c.FilterGraph()->Notify(EC_DEVICE_LOST, 0, 0);
    c.TearDownGraph();
    ASSERT_TRUE(c.StartPreview());
    ASSERT_EQ(events.Stop, 1);
    ASSERT_TRUE(c.WaitForFrames(2));
    EXPECT_EQ(events.Lost, 0);
    EXPECT_EQ(events.Stop, 1);
    EXPECT_TRUE(c.Previewing());
    EXPECT_THAT(c.Messages, IsEmpty());
}

TEST_F(CaptureControl, ErrorAbortIsReportedAndThePreviewStays)
{
    UseDevices("pattern");
    TTestCapture c;
    TEventCounts events;
    events.Attach(c);
    ASSERT_TRUE(c.Initialize());
    // An abort raises OnAborted but shows no message and does not stop preview.
    Fail("abort-after=2");
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.PumpUntil([&] { return events.Aborted == 1; }));
    EXPECT_TRUE(c.Previewing());
    EXPECT_THAT(c.Messages, IsEmpty());
}

TEST_F(CaptureControl, FrameRenderedForEveryBufferThroughTheGrabber)
{
    UseDevices("pattern");
    TTestCapture c;
    // WantBitmaps adds the grabber to the graph, and OnFrameRendered is counted per buffer it
    // passes.
    c.WantBitmaps = true;
    TEventCounts events;
    events.Attach(c);
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_THAT(FilterNames(c), ::testing::Contains("MyBitmapGrabber"));
    ASSERT_TRUE(c.PumpUntil([&] { return events.Frames >= 3; }));
    ASSERT_TRUE(c.WaitForFrames(1));
}

TEST_F(CaptureControl, VideoModesOfThePattern)
{
    UseDevices("pattern");
    TTestCapture c;
    TEventCounts events;
    events.Attach(c);
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    // Out-of-range indices, 4 and -1, return a zeroed mode, which the tests detect by its Width of
    // 0.
    ASSERT_EQ(c.VideoModeCount(), 4);
    const TVCapMode m0 = c.VideoModeAt(0);
    EXPECT_EQ(m0.SubType, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(std::make_tuple(m0.Width, m0.Height, m0.BitCount), std::make_tuple(320, 240, 16));
    EXPECT_NEAR(m0.Fps, 30, 0.001);
    EXPECT_NEAR(m0.MinFps, 25, 0.001);
    EXPECT_NEAR(m0.MaxFps, 30, 0.001);
    EXPECT_EQ(c.VideoModeAt(3).SubType, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(c.VideoModeAt(4).Width, 0);
    EXPECT_EQ(c.VideoModeAt(-1).Width, 0);

    const TVCapMode current = c.CurrentVideoMode();
    EXPECT_EQ(std::make_tuple(current.Width, current.Height), std::make_tuple(720, 576));
    // The current mode comes from the device's format, which carries no rate range, so Fps reads
    // 0.
    EXPECT_EQ(current.Fps, 0) << "rates only come with the capabilities";

    // Choosing a mode tears the graph down; the next start builds it anew.
    EXPECT_TRUE(c.SetVideoMode(3));
    EXPECT_EQ(events.VMode, 1);
    EXPECT_FALSE(c.GraphBuilt());
    EXPECT_EQ(c.CurrentVideoMode().SubType, MEDIASUBTYPE_RGB24);
    ASSERT_TRUE(c.StartPreview());
    ASSERT_TRUE(c.WaitForFrames(1));
    EXPECT_EQ(c.Surface()->Last->Width, 640);
    EXPECT_FALSE(c.SetVideoMode(9));

    // Selecting the current mode touches nothing; frame rates do not count.
    TVCapMode same = c.CurrentVideoMode();
    // Fps and MajorType differ from the current mode, but SelectVideoMode ignores them and sees no
    // change.
    same.Fps = 12;
    same.MajorType = TGuid{};
    EXPECT_TRUE(c.SelectVideoMode(same));
    EXPECT_EQ(events.VMode, 1);
    EXPECT_TRUE(c.SelectVideoMode(m0));
    EXPECT_EQ(events.VMode, 2);
    // A zeroed mode matches none of the device's modes, so it is refused.
    EXPECT_FALSE(c.SelectVideoMode(TVCapMode{}));
}

TEST_F(CaptureControl, DVModesComeFromTheDecoder)
{
    UseDevices("dv");
    TTestCapture c;
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.IsDVSource());
    ASSERT_TRUE(c.Previewing());
    EXPECT_THAT(FilterNames(c), ::testing::IsSupersetOf({"MyDVDecoder", "MySmartTee"}));
    ASSERT_EQ(c.VideoModeCount(), 4);
    // Each DV size halves the one before it: 720×576, 360×288, 180×144, then 88×72.
    const int sizes[4][2] = {{720, 576}, {360, 288}, {180, 144}, {88, 72}};
    for (int i = 0; i < 4; ++i) {
        const TVCapMode m = c.VideoModeAt(i);
        EXPECT_EQ(std::make_tuple(m.Width, m.Height, m.BitCount), std::make_tuple(sizes[i][0], sizes[i][1], 24));
        EXPECT_TRUE(m.SubType.IsNull());
    }
    EXPECT_EQ(c.CurrentVideoMode().Width, 720) << "dvrDontWorry leaves the decoder at its own full resolution";
    c.SetDVResolution(dvrFull);
    EXPECT_FALSE(c.GraphBuilt()) << "the setter tears the graph down";

    // On a DV source the index sets the decoder resolution: index 2 gives dvrQuater, and the next
    // preview shows 180×144. The call itself returns false.
    EXPECT_FALSE(c.SetVideoMode(2));
    EXPECT_EQ(c.DVResolution(), dvrQuater);
    ASSERT_TRUE(c.StartPreview());
    ASSERT_TRUE(c.WaitForFrames(1));
    EXPECT_EQ(c.Surface()->Last->Width, 180);
    EXPECT_EQ(c.Surface()->Last->Height, 144);
    const TVCapMode current = c.CurrentVideoMode();
    EXPECT_EQ(std::make_tuple(current.Width, current.Height, current.BitCount), std::make_tuple(180, 144, 24));
}

TEST_F(CaptureControl, DVAudioComesFromTheSplitter)
{
    UseDevices("dv");
    TTestCapture c;
    c.WantAudio = true;
    c.WantDVAudio = true;
    WithCapture(c);
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_THAT(c.Messages, IsEmpty());
    ASSERT_TRUE(c.Previewing());
    // The DV audio path adds the splitter, the decoder, the infinite tee and an audio renderer.
    EXPECT_THAT(FilterNames(c), ::testing::IsSupersetOf({"MyDVSplitter", "MyDVDecoder", "MyInfTee", "Audio Renderer"}));
    EXPECT_TRUE(c.WaitForFrames(2));
}

TEST_F(CaptureControl, AudioModes)
{
    UseDevices("pattern,audio");
    TTestCapture c;
    WithAudio(c);
    TEventCounts events;
    events.Attach(c);
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, 0, true);
    ASSERT_TRUE(c.Previewing());
    ASSERT_EQ(c.AudioModeCount(), 4);
    EXPECT_EQ(c.CurrentAudioMode().SampleRate, 44100);
    EXPECT_EQ(c.AudioModeAt(2).SampleRate, 22050);
    EXPECT_EQ(c.AudioModeAt(2).Channels, 1);
    // Index 7 is past the four modes and yields a zeroed mode.
    EXPECT_EQ(c.AudioModeAt(7).SampleRate, 0);
    // Selecting the current mode raises no OnChangeACapMode.
    EXPECT_TRUE(c.SelectAudioMode(c.CurrentAudioMode()));
    EXPECT_EQ(events.AMode, 0);
    EXPECT_EQ(c.AudioDeviceName(), "Kavelo Test Tone");
}

TEST_F(CaptureControl, ConfigurationRoundTrip)
{
    UseDevices("pattern,usb2");
    TTestCapture c;
    TEventCounts events;
    events.Attach(c);
    TGraphConfig config;
    // Comma-separated key=value pairs; an entry containing a space is quoted whole. Keys left out
    // take their defaults.
    config.LoadFromText("WantCapture=0,WantAudio=0,WantBitmaps=0,\"VCapSource=USB 2.0 Capture\","
                        "VCapModeMediaSubType=5955593200001000800000AA00389B71,VCapModeWidth=352,VCapModeHeight=288,VCapModeBits=16,"
                        "TempCaptureFileName=c:\\tmp.avi");
    // ApplyConfig initializes, selects the named device and sets the mode in one call. Each of
    // VMode, Device and Compressor fires once.
    c.ApplyConfig(&config);
    EXPECT_THAT(c.Messages, IsEmpty());
    EXPECT_TRUE(c.Previewing());
    EXPECT_EQ(events.VMode, 1);
    EXPECT_EQ(events.Device, 1);
    EXPECT_EQ(events.Compressor, 1);
    EXPECT_EQ(c.VideoDeviceName(), "USB 2.0 Capture");
    ASSERT_TRUE(c.WaitForFrames(1));
    EXPECT_EQ(c.Surface()->Last->Width, 352);

    TGraphConfig read;
    c.ReadConfig(&read);
    // ReadConfig writes every key in a fixed order. Keys that were never given appear with their
    // defaults, and empty sources or a zero subtype stand for no audio device.
    EXPECT_EQ(read.SaveToText(),
              "WantBitmaps=0,WantCapture=0,WantAudio=0,PreallocFileSize=0,"
              "TempCaptureFileName=c:\\tmp.avi,CaptureFileName=capture.avi,DVResolution=1,PixelFormat=6,"
              "\"VCapSource=USB 2.0 Capture\",ACapSource=,AComp=,VComp=,"
              "ACapModeMediaSubType=00000000000000000000000000000000,ACapModeSampleRate=0,ACapModeAvgSampleRate=0,"
              "ACapModeSampleSize=0,ACapModeChannels=0,VCapModeMediaSubType=5955593200001000800000AA00389B71,"
              "VCapModeWidth=352,VCapModeHeight=288,VCapModeBits=16,VCompState=");

    // Missing switches read as on: UseTempFile and DoPreallocFile are set now.
    EXPECT_TRUE(c.UseTempFile);
    EXPECT_TRUE(c.DoPreallocFile);
    // The same configuration again: the device kept its mode, which is not set again.
    c.ApplyConfig(&config);
    EXPECT_EQ(events.VMode, 1);
    EXPECT_EQ(events.Device, 2);
    EXPECT_TRUE(c.Previewing());
}

TEST_F(CaptureControl, ConfigurationOfADeviceNoLongerPresent)
{
    UseDevices("pattern");
    TTestCapture c;
    TGraphConfig config;
    config.VCapSource = "Kavelo Test Pattern (2)";
    config.WantPreview = true;
    // The configuration names a device that is no longer listed, so the bind fails with "Error 0."
    // and no preview starts.
    c.ApplyConfig(&config);
    EXPECT_THAT(c.Messages,
                ElementsAre("Error 0.\r\nCan't create video capture filter - propably you havn't video capture device!"));
    EXPECT_FALSE(c.Previewing());
    // Null configurations in both directions; the test only requires that these calls return.
    c.ApplyConfig(nullptr);
    c.ReadConfig(nullptr);
}

TEST_F(CaptureControl, NoPreviewWithoutWantPreview)
{
    UseDevices("pattern");
    TTestCapture c;
    c.WantPreview = false;
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_TRUE(c.GraphBuilt());
    EXPECT_FALSE(c.Previewing());
    // Without preview the graph stops at the smart tee: no renderer and no converter.
    EXPECT_THAT(FilterNames(c), ElementsAre("Kavelo Test Pattern", "MySmartTee"));
}

TEST_F(CaptureControl, FrameOnScreenIsThePatternConverted)
{
    UseDevices("pattern");
    TTestCapture c;
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.WaitForFrames(2));
    // Last is the most recent frame shown on the surface.
    const auto frame = c.Surface()->Last;
    // The caption band's background: dark grey (40, 40, 40) through YUV and back.
    const std::uint8_t* px = frame->Row(frame->Height > 0 ? 1 : 0) + 4 * (frame->Width - 2);
    EXPECT_NEAR(px[0], 40, 3);
    EXPECT_NEAR(px[1], 40, 3);
    EXPECT_NEAR(px[2], 40, 3);
    // Pixels are four bytes each; the fourth byte is fully opaque.
    EXPECT_EQ(px[3], 255);
}

} // namespace
