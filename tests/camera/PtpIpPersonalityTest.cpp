// The PTP/IP test camera as each body it plays, with the gphoto2 program as
// the reference client: every case starts the camera (kavelo-ptpip-camera)
// in a process of its own on a free port and runs gphoto2 against it, with a
// HOME of its own so that libgphoto2's saved capture target starts empty.

#include "Gphoto2Runner.h"
#include "JpegFrame.h"
#include "PtpIpCameraProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool IsCompleteJpeg(const std::vector<std::uint8_t>& b)
{
    return b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8 && b[b.size() - 2] == 0xFF && b.back() == 0xD9;
}

bool Contains(const std::vector<std::uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// gphoto2 --set-config NAME=VALUE for each entry.
std::vector<std::string> SetConfig(const std::vector<std::string>& settings)
{
    std::vector<std::string> args;
    for (const std::string& s : settings) {
        args.push_back("--set-config");
        args.push_back(s);
    }
    return args;
}

class PtpIpPersonality : public ::testing::Test {
protected:
    void Start(const std::string& settings)
    {
        if (!TGphoto2::Installed())
            GTEST_SKIP() << "gphoto2 is not installed (package gphoto2)";
        camera = std::make_unique<TPtpIpCameraProcess>("rate=0;personality=generic;" + settings);
        gphoto2 = std::make_unique<TGphoto2>(camera->PortPath());
    }

    // One capture, downloaded and kept on the camera.
    TGphoto2::TRun Capture(const std::vector<std::string>& settings = {})
    {
        std::vector<std::string> args = SetConfig(settings);
        args.insert(args.end(), {"--capture-image-and-download", "--keep"});
        return gphoto2->Run(args);
    }

    std::unique_ptr<TPtpIpCameraProcess> camera;
    std::unique_ptr<TGphoto2> gphoto2;
};

// What one capture gives on each body, into the camera's memory or onto
// the card: the files gphoto2 saves, and what the camera holds afterwards.
struct TCaptureCase {
    const char* Name;
    const char* Settings;
    std::vector<std::string> Config;
    std::vector<std::string> Files;
    const char* Make;     // EXIF make of the JPEG
    const char* Contents; // the camera's card and memory afterwards
};

const TCaptureCase kCaptureCases[] = {
    {"Generic", "", {"imagesize=640x480"}, {"KAV00001.JPG"}, "Kavelo", "card=KAV00001.JPG memory=0"},
    // Into the memory: libgphoto2 fetches the picture as /capt0000.jpg and
    // deletes it there; the card is left alone.
    {"NikonMemory", "personality=nikon", {"imagesize=2992x2000", "capturetarget=Internal RAM"}, {"capt0000.jpg"},
     "NIKON CORPORATION", "card= memory=0"},
    {"NikonCard", "personality=nikon", {"imagesize=2992x2000", "capturetarget=Memory card"}, {"DSC_0001.JPG"},
     "NIKON CORPORATION", "card=DSC_0001.JPG memory=0"},
    {"EosMemory", "personality=eos", {"imageformat=Tiny JPEG", "capturetarget=Internal RAM"}, {"capt0000.jpg"},
     "Canon", "card= memory=0"},
    {"EosCard", "personality=eos", {"imageformat=Tiny JPEG", "capturetarget=Memory card"}, {"IMG_0001.JPG"}, "Canon",
     "card=IMG_0001.JPG memory=0"},
    // RAW + JPEG: the capture gives the CR2, the event queue the JPEG; both
    // are fetched and nothing is left in the memory.
    {"EosRawAndJpegMemory", "personality=eos", {"imageformat=RAW + Large Fine JPEG", "capturetarget=Internal RAM"},
     {"capt0000.cr2", "capt0001.jpg"}, "Canon", "card= memory=0"},
    {"EosRawAndJpegCard", "personality=eos", {"imageformat=RAW + Large Fine JPEG", "capturetarget=Memory card"},
     {"IMG_0001.CR2", "IMG_0001.JPG"}, "Canon", "card=IMG_0001.CR2,IMG_0001.JPG memory=0"},
};

void PrintTo(const TCaptureCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PtpIpCapture : public PtpIpPersonality, public ::testing::WithParamInterface<TCaptureCase> {};

TEST_P(PtpIpCapture, GivesTheBodysFiles)
{
    const TCaptureCase& c = GetParam();
    TempDir made;
    Start(std::string(c.Settings) + ";record=" + made.Path().string());
    const TGphoto2::TRun run = Capture(c.Config);
    EXPECT_EQ(gphoto2->Downloaded(), c.Files) << run.Output;
    // Byte for byte the files the camera made, whatever libgphoto2 calls them.
    std::vector<std::vector<std::uint8_t>> madeBytes, gotBytes;
    for (const auto& e : std::filesystem::directory_iterator(made.Path())) {
        std::ifstream in(e.path(), std::ios::binary);
        madeBytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const std::string& name : gphoto2->Downloaded())
        gotBytes.push_back(gphoto2->Read(name));
    EXPECT_TRUE(madeBytes.size() == gotBytes.size() &&
                std::is_permutation(madeBytes.begin(), madeBytes.end(), gotBytes.begin()))
        << "gphoto2 got other bytes than the camera made";
    for (const std::string& name : gphoto2->Downloaded()) {
        const std::vector<std::uint8_t> bytes = gphoto2->Read(name);
        if (EndsWith(name, ".cr2") || EndsWith(name, ".CR2")) {
            // A TIFF with Canon's raw signature, not something a JPEG reader takes.
            ASSERT_GT(bytes.size(), 16u) << name;
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("II*\0", 4)) << name;
            EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), std::string("CR\x02\0", 4)) << name;
        } else {
            EXPECT_TRUE(IsCompleteJpeg(bytes)) << name;
            EXPECT_TRUE(Contains(bytes, c.Make)) << name << " lacks the make " << c.Make;
        }
    }
    EXPECT_EQ(camera->Contents(), c.Contents);
}

INSTANTIATE_TEST_SUITE_P(Bodies, PtpIpCapture, ::testing::ValuesIn(kCaptureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PtpIpPersonality, GenericOffersWhatTheBridgeWasWrittenFor)
{
    Start("");
    const TGphoto2::TWidget iso = gphoto2->Config("iso");
    EXPECT_TRUE(iso.Offers("65535")) << "generic PTP shows ISO automatic as 65535";
    const TGphoto2::TWidget zoom = gphoto2->Config("focallength");
    EXPECT_TRUE(zoom.Found);
    EXPECT_FALSE(zoom.ReadOnly);
    EXPECT_TRUE(gphoto2->Config("focusmode").Offers("Automatic Macro"));
    EXPECT_TRUE(gphoto2->Config("flashmode").Found);
}

TEST_F(PtpIpPersonality, NikonHasNumericIsoAutoIsoAndNoZoom)
{
    Start("personality=nikon");
    const TGphoto2::TWidget iso = gphoto2->Config("iso");
    ASSERT_FALSE(iso.Choices.empty());
    for (const std::string& choice : iso.Choices)
        EXPECT_EQ(choice.find_first_not_of("0123456789"), std::string::npos) << "ISO choice " << choice;
    const TGphoto2::TWidget autoIso = gphoto2->Config("autoiso");
    EXPECT_EQ(autoIso.Choices, (std::vector<std::string>{"On", "Off"}));
    EXPECT_TRUE(gphoto2->Config("focallength").ReadOnly);
    const TGphoto2::TWidget focus = gphoto2->Config("focusmode");
    EXPECT_TRUE(focus.ReadOnly);
    EXPECT_EQ(focus.Current, "AF-A");
    EXPECT_TRUE(focus.Offers("Manual") && focus.Offers("AF-S") && focus.Offers("AF-C"));
    EXPECT_EQ(gphoto2->Config("flashmode").Choices, (std::vector<std::string>{"Flash off", "Red-eye automatic", "Auto"}));
    EXPECT_EQ(gphoto2->Config("whitebalance").Choices,
              (std::vector<std::string>{"Automatic", "Daylight", "Fluorescent", "Tungsten", "Flash", "Cloudy", "Shade",
                                        "Preset"}));

    // Settings stick, and the standard focus mode follows the autofocus mode.
    gphoto2->Run(SetConfig({"autoiso=Off", "iso=400", "focusmode2=MF (fixed)"}));
    EXPECT_EQ(gphoto2->Config("autoiso").Current, "Off");
    EXPECT_EQ(gphoto2->Config("iso").Current, "400");
    EXPECT_EQ(gphoto2->Config("focusmode").Current, "Manual");
    // The zoom ring is not driven remotely.
    const TGphoto2::TRun zoom = gphoto2->Run(SetConfig({"focallength=35"}));
    EXPECT_NE(zoom.Output.find("read only"), std::string::npos) << zoom.Output;
}

TEST_F(PtpIpPersonality, EosHasNoFlashModeNoZoomAndThreeFocusModes)
{
    Start("personality=eos");
    const std::vector<std::string> names = gphoto2->ConfigNames();
    ASSERT_NE(std::find(names.begin(), names.end(), "imageformat"), names.end());
    for (const char* absent : {"flashmode", "focallength"})
        EXPECT_EQ(std::find(names.begin(), names.end(), absent), names.end()) << absent;
    EXPECT_EQ(gphoto2->Config("focusmode").Choices, (std::vector<std::string>{"One Shot", "AI Focus", "AI Servo"}));
    const TGphoto2::TWidget wb = gphoto2->Config("whitebalance");
    EXPECT_TRUE(wb.Offers("Shadow"));
    EXPECT_FALSE(wb.Offers("Shade"));
    EXPECT_TRUE(gphoto2->Config("imageformat").Offers("RAW + Large Fine JPEG"));
    const TGphoto2::TWidget iso = gphoto2->Config("iso");
    EXPECT_EQ(iso.Current, "Auto");
    EXPECT_TRUE(iso.Offers("100") && iso.Offers("12800"));

    // Set through SetDevicePropValueEx and reported back through GetEvent.
    gphoto2->Run(SetConfig({"whitebalance=Shadow", "iso=400", "imageformat=Tiny JPEG"}));
    EXPECT_EQ(gphoto2->Config("whitebalance").Current, "Shadow");
    EXPECT_EQ(gphoto2->Config("iso").Current, "400");
    EXPECT_EQ(gphoto2->Config("imageformat").Current, "Tiny JPEG");
    EXPECT_EQ(gphoto2->Config("imageformatsd").Current, "Tiny JPEG");
}

// A card whose pictures are dated a day after the camera's clock: the newest
// file by time is not the newest capture.
class PtpIpSkew : public PtpIpPersonality, public ::testing::WithParamInterface<TCaptureCase> {};

TEST_P(PtpIpSkew, CardIsDatedAfterTheCameraClock)
{
    const TCaptureCase& c = GetParam();
    constexpr long long kDay = 86400;
    Start(std::string(c.Settings) + ";stored=2;skew=86400");
    const long long clock = std::atoll(gphoto2->Config("datetime").Current.c_str());
    ASSERT_GT(clock, 0);
    const TGphoto2::TRun run = Capture(c.Config);
    ASSERT_EQ(gphoto2->Downloaded().size(), 1u) << run.Output;
    const std::string captured = gphoto2->Downloaded().front();

    const std::vector<TGphoto2::TListedFile> files = gphoto2->ListFiles();
    ASSERT_EQ(files.size(), 3u);
    long long capturedTime = 0, oldestStored = 0;
    for (const TGphoto2::TListedFile& f : files) {
        if (f.Name == captured) {
            capturedTime = f.Time;
            continue;
        }
        // Two pictures a minute apart, the newest a minute before clock + skew.
        EXPECT_GE(f.Time, clock + kDay - 600) << f.Name;
        oldestStored = oldestStored == 0 ? f.Time : std::min(oldestStored, f.Time);
    }
    EXPECT_GE(capturedTime, clock);
    EXPECT_LT(capturedTime, clock + 600);
    EXPECT_LT(capturedTime, oldestStored);
}

const TCaptureCase kSkewCases[] = {
    {"Generic", "", {"imagesize=640x480"}, {}, "", ""},
    // The EOS clock is its CameraTime property.
    {"Eos", "personality=eos", {"imageformat=Tiny JPEG", "capturetarget=Memory card"}, {}, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Bodies, PtpIpSkew, ::testing::ValuesIn(kSkewCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A fault fails the next capture with the body's own report; the capture
// after it works again. A full card does not stop captures into the memory.
struct TFaultCase {
    const char* Name;
    const char* Settings;
    std::vector<std::string> Config;
    const char* Message; // in gphoto2's output
    std::vector<std::string> ThenConfig;
};

void PrintTo(const TFaultCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PtpIpFault : public PtpIpPersonality, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(PtpIpFault, FailsOneCaptureWithTheReason)
{
    const TFaultCase& c = GetParam();
    Start(c.Settings);
    const TGphoto2::TRun failed = Capture(c.Config);
    EXPECT_NE(failed.Output.find(c.Message), std::string::npos) << failed.Output;
    EXPECT_TRUE(gphoto2->Downloaded().empty());
    EXPECT_EQ(camera->Contents(), "card= memory=0");

    const TGphoto2::TRun next = Capture(c.ThenConfig);
    EXPECT_EQ(gphoto2->Downloaded().size(), 1u) << next.Output;
}

const TFaultCase kFaultCases[] = {
    // Nikon reports it through DeviceReady after the release.
    {"NikonFocus", "personality=nikon;affail=1", {"imagesize=2992x2000"}, "Out of Focus", {}},
    // EOS in the focus result after the half press.
    {"EosFocus", "personality=eos;affail=1", {"imageformat=Tiny JPEG"}, "Perhaps no focus?", {}},
    {"EosBusy", "personality=eos;busy=1", {"imageformat=Tiny JPEG"}, "PTP Device Busy", {}},
    {"NikonFullCard", "personality=nikon;full=1", {"imagesize=2992x2000", "capturetarget=Memory card"},
     "PTP Store Full", {"capturetarget=Internal RAM"}},
    {"EosFullCard", "personality=eos;full=1", {"imageformat=Tiny JPEG", "capturetarget=Memory card"},
     "PTP Store Full", {"capturetarget=Internal RAM"}},
};

INSTANTIATE_TEST_SUITE_P(Bodies, PtpIpFault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// libgphoto2 repeats a Nikon capture the camera answers busy (library.c
// camera_nikon_capture), so a few busy answers go unnoticed.
TEST_F(PtpIpPersonality, NikonBusyIsRetriedByLibgphoto2)
{
    Start("personality=nikon;busy=3");
    const TGphoto2::TRun run = Capture({"imagesize=2992x2000"});
    EXPECT_EQ(gphoto2->Downloaded(), (std::vector<std::string>{"capt0000.jpg"})) << run.Output;
}

// grow=B: the picture is B bytes longer than its ObjectInfo says (shorter
// when negative); the data is the whole picture either way.
class PtpIpGrow : public PtpIpPersonality, public ::testing::WithParamInterface<int> {};

TEST_P(PtpIpGrow, ObjectInfoSizeDiffersFromTheData)
{
    const int grow = GetParam();
    Start("stored=1;grow=" + std::to_string(grow));
    const TGphoto2::TRun info = gphoto2->Run({"--show-info", "1"});
    const std::size_t at = info.Output.find("Size:");
    ASSERT_NE(at, std::string::npos) << info.Output;
    const long long claimed = std::atoll(info.Output.c_str() + at + 5);
    gphoto2->Run({"--get-file", "1"});
    ASSERT_EQ(gphoto2->Downloaded(), (std::vector<std::string>{"KAV00001.JPG"}));
    const std::vector<std::uint8_t> bytes = gphoto2->Read("KAV00001.JPG");
    EXPECT_TRUE(IsCompleteJpeg(bytes));
    EXPECT_EQ(claimed, static_cast<long long>(bytes.size()) - grow);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PtpIpGrow, ::testing::Values(1000, -1000),
                         [](const auto& info) { return info.param > 0 ? std::string("Longer") : std::string("Shorter"); });

// Live view as libgphoto2 fetches it from each body (library.c
// camera_capture_preview): Nikon's GetLiveViewImage with its header before
// the JPEG, EOS's GetViewFinderData records.
struct TLiveViewCase {
    const char* Name;
    const char* Settings;
    int Width, Height;
    const char* Picture; // a picture size quick to make, larger than a frame
};

const TLiveViewCase kLiveViewCases[] = {
    {"Nikon", "personality=nikon", 960, 640, "imagesize=2992x2000"},
    {"Eos", "personality=eos", 960, 640, "imageformat=Medium Fine JPEG"},
    {"NikonFullHd", "personality=nikon;lvsize=1920x1080", 1920, 1080, "imagesize=2992x2000"},
    {"EosFullHd", "personality=eos;lvsize=1920x1080", 1920, 1080, "imageformat=Medium Fine JPEG"},
};

void PrintTo(const TLiveViewCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PtpIpLiveView : public PtpIpPersonality, public ::testing::WithParamInterface<TLiveViewCase> {
protected:
    static constexpr int kFps = 10;

    void Start() { PtpIpPersonality::Start(std::string(GetParam().Settings) + ";lvfps=" + std::to_string(kFps)); }

    // The frames of the movie gphoto2 wrote, each checked whole and at the size.
    std::vector<std::vector<std::uint8_t>> MovieFrames()
    {
        const std::vector<std::vector<std::uint8_t>> frames = SplitMjpeg(gphoto2->Read("movie.mjpg"));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const TJpegFrame f = DecodeJpegFrame(frames[i]);
            EXPECT_TRUE(f.Valid) << "frame " << i << ": " << f.Error;
            EXPECT_EQ(f.Width, GetParam().Width) << "frame " << i;
            EXPECT_EQ(f.Height, GetParam().Height) << "frame " << i;
        }
        return frames;
    }
};

TEST_P(PtpIpLiveView, PreviewIsAJpegOfTheLiveViewSize)
{
    Start();
    const TGphoto2::TRun run = gphoto2->Run({"--capture-preview"});
    ASSERT_EQ(gphoto2->Downloaded(), (std::vector<std::string>{"capture_preview.jpg"})) << run.Output;
    const TJpegFrame f = DecodeJpegFrame(gphoto2->Read("capture_preview.jpg"));
    EXPECT_TRUE(f.Valid) << f.Error;
    EXPECT_EQ(f.Width, GetParam().Width);
    EXPECT_EQ(f.Height, GetParam().Height);
}

// Frames move and come no faster than the set rate (a slow machine only
// gives fewer).
TEST_P(PtpIpLiveView, MovieHasMovingFramesAtMostAtTheRate)
{
    Start();
    const TGphoto2::TRun run = gphoto2->Run({"--capture-movie=2s"});
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::vector<std::vector<std::uint8_t>> frames = MovieFrames();
    ASSERT_GE(frames.size(), 2u) << run.Output;
    EXPECT_LE(frames.size(), 2u * kFps + 2) << "the camera serves more frames than lvfps allows";
    EXPECT_NE(frames.front(), frames.back()) << "the picture does not move";
}

// A capture in the middle of live view gives the picture, and live view
// goes on after it: the Nikon ends it for the shot and libgphoto2 starts it
// again; the EOS answers busy meanwhile.
TEST_P(PtpIpLiveView, CaptureInTheMiddleKeepsLiveViewGoing)
{
    Start();
    gphoto2->Run(SetConfig({GetParam().Picture}));
    const TGphoto2::TRun run = gphoto2->Run({"--capture-preview", "--capture-image-and-download",
                                              "--capture-movie=1s"});
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::vector<std::string> files = gphoto2->Downloaded();
    ASSERT_EQ(files, (std::vector<std::string>{"capt0000.jpg", "capture_preview.jpg", "movie.mjpg"})) << run.Output;
    const TJpegFrame picture = DecodeJpegFrame(gphoto2->Read("capt0000.jpg"));
    EXPECT_TRUE(picture.Valid) << picture.Error;
    EXPECT_GT(picture.Height, GetParam().Height) << "the picture, not a live view frame";
    EXPECT_GE(MovieFrames().size(), 1u) << run.Output;
    EXPECT_EQ(camera->Contents(), "card= memory=0");
}

INSTANTIATE_TEST_SUITE_P(Bodies, PtpIpLiveView, ::testing::ValuesIn(kLiveViewCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
