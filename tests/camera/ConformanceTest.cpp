// Conformance of a camera library to the C interface the program calls.
// Written against the C functions only, so any libTarnDLL.so can be run
// through it: KAVELO_TARNDLL names the library (default: the simulator in
// KAVELO_BIN_DIR). KAVELO_CONFORMANCE_TYPE gives a real camera's type (0-7)
// for its resolution codes; tests that erase the card run on a real camera
// only with KAVELO_CONFORMANCE_ALLOW_ERASE=1. The simulator is also run with
// its faults switched on.

#include "camera/TarnApi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TLibrary {
    std::string Path;
    std::string LoadError;
#define KAVELO_FN(name) decltype(&::name) name = nullptr;
    KAVELO_FN(InitControl) KAVELO_FN(GetPropCameraCount) KAVELO_FN(Connect) KAVELO_FN(DisConnect)
    KAVELO_FN(SetLcdMode) KAVELO_FN(Capture) KAVELO_FN(GetPropPicCount) KAVELO_FN(GetRemainCount)
    KAVELO_FN(SetPropCurrentPicture) KAVELO_FN(GetPropPicSize) KAVELO_FN(GetPropFileName) KAVELO_FN(GetPicture)
    KAVELO_FN(EraseAll) KAVELO_FN(EraseLast) KAVELO_FN(ErasePicture) KAVELO_FN(GetPropOpticalZoom)
    KAVELO_FN(SetPropOpticalZoom) KAVELO_FN(GetPropFlash) KAVELO_FN(SetPropFlash) KAVELO_FN(SetPropResolution)
    KAVELO_FN(SetPropIsoSpeed) KAVELO_FN(SetPropWhiteBalance) KAVELO_FN(SetPropExpoBias) KAVELO_FN(SetPropMetering)
    KAVELO_FN(SetPropFocusMode) KAVELO_FN(SetPropFocusPosition) KAVELO_FN(GetExposureProp)
    KAVELO_FN(SetExposureProp) KAVELO_FN(GetCaptureProp) KAVELO_FN(SetCaptureProp) KAVELO_FN(TarnLastError)
#undef KAVELO_FN
    // The simulator's controls; absent from other libraries.
    int32_t (*SimConfigure)(const char*) = nullptr;
    int32_t (*SimProperty)(int32_t, const char*) = nullptr;

    bool IsSimulator() const { return SimConfigure && SimProperty; }

    // The reason of the last call's failure, or "" when it succeeded.
    std::string Failure() const
    {
        char reason[512] = {};
        if (TarnLastError(reason, sizeof reason) == 0)
            return "";
        return reason[0] ? reason : "(failed without a reason)";
    }
};

const TLibrary& Library()
{
    static const TLibrary library = [] {
        TLibrary lib;
        const char* named = std::getenv("KAVELO_TARNDLL");
        const char* bin = std::getenv("KAVELO_BIN_DIR");
        lib.Path = named && *named ? named : std::string(bin && *bin ? bin : ".") + "/libTarnDLL.so";
        void* h = dlopen(lib.Path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            lib.LoadError = dlerror();
            return lib;
        }
        std::string missing;
#define KAVELO_FN(name)                                                                                          \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(h, #name));                                          \
    if (!lib.name)                                                                                             \
        missing += " " #name;
        KAVELO_FN(InitControl) KAVELO_FN(GetPropCameraCount) KAVELO_FN(Connect) KAVELO_FN(DisConnect)
        KAVELO_FN(SetLcdMode) KAVELO_FN(Capture) KAVELO_FN(GetPropPicCount) KAVELO_FN(GetRemainCount)
        KAVELO_FN(SetPropCurrentPicture) KAVELO_FN(GetPropPicSize) KAVELO_FN(GetPropFileName)
        KAVELO_FN(GetPicture) KAVELO_FN(EraseAll) KAVELO_FN(EraseLast) KAVELO_FN(ErasePicture)
        KAVELO_FN(GetPropOpticalZoom) KAVELO_FN(SetPropOpticalZoom) KAVELO_FN(GetPropFlash)
        KAVELO_FN(SetPropFlash) KAVELO_FN(SetPropResolution) KAVELO_FN(SetPropIsoSpeed)
        KAVELO_FN(SetPropWhiteBalance) KAVELO_FN(SetPropExpoBias) KAVELO_FN(SetPropMetering)
        KAVELO_FN(SetPropFocusMode) KAVELO_FN(SetPropFocusPosition) KAVELO_FN(GetExposureProp)
        KAVELO_FN(SetExposureProp) KAVELO_FN(GetCaptureProp) KAVELO_FN(SetCaptureProp) KAVELO_FN(TarnLastError)
#undef KAVELO_FN
        if (!missing.empty())
            lib.LoadError = "missing functions:" + missing;
        lib.SimConfigure = reinterpret_cast<int32_t (*)(const char*)>(dlsym(h, "TarnSimConfigure"));
        lib.SimProperty = reinterpret_cast<int32_t (*)(int32_t, const char*)>(dlsym(h, "TarnSimProperty"));
        return lib;
    }();
    return library;
}

// Resolution codes of SHQ, HQ, SQ1, SQ2 and TIFF for each camera type.
const int kResolutionCodes[8][5] = {
    {14, 13, 9, 5, 38}, {3, 2, 10, 6, 37}, {3, 2, 10, 6, 37}, {10, 9, 6, 4, 36},
    {14, 13, 9, 5, 38}, {16, 15, 13, 7, 39}, {16, 15, 13, 7, 39}, {20, 19, 2, 7, 48},
};

// One simulated world the behaviour tests run in; a real library runs as it is.
struct TWorld {
    const char* Name;
    const char* Settings;
    int Type;
};

const TWorld kWorlds[] = {
    {"EmptyCard", "type=3", 3},
    {"CardWithPictures", "type=7;stored=4;capacity=20", 7},
    {"NearlyFullCard", "type=0;stored=8;capacity=10", 0},
    {"TwoCameras", "type=6;cameras=2;stored=1", 6},
};

struct TProgressLog {
    std::thread::id Caller;
    std::vector<TTransferProgress> Steps;
    void* UserData = nullptr;
    bool OtherThread = false;
};

int32_t OnProgress(void*, const TTransferProgress* progress, void* userData)
{
    auto* log = static_cast<TProgressLog*>(userData);
    log->Steps.push_back(*progress);
    log->OtherThread |= std::this_thread::get_id() != log->Caller;
    return progress->Second;
}

class ConformanceBase : public ::testing::Test {
protected:
    const TLibrary& lib = Library();
    int type = 3;

    // Loads, configures the simulator (when it is one), initialises and connects.
    void Open(const char* simSettings, int simType)
    {
        ASSERT_TRUE(lib.LoadError.empty()) << lib.Path << ": " << lib.LoadError;
        if (lib.IsSimulator()) {
            ASSERT_EQ(lib.SimConfigure((std::string("rate=0;") + simSettings).c_str()), 0) << lib.Failure();
            type = simType;
        } else if (const char* t = std::getenv("KAVELO_CONFORMANCE_TYPE"); t && *t) {
            type = std::atoi(t) & 7;
        }
        lib.InitControl();
        ASSERT_EQ(lib.Failure(), "");
        const int32_t cameras = lib.GetPropCameraCount();
        ASSERT_EQ(lib.Failure(), "");
        if (cameras <= 0)
            GTEST_SKIP() << "no camera is connected";
        lib.Connect(0);
        ASSERT_EQ(lib.Failure(), "");
        connected = true;
        // Pictures go to the card unless a test says otherwise.
        TCaptureProp capture{};
        lib.GetCaptureProp(0, &capture);
        ASSERT_EQ(lib.Failure(), "");
        capture.CaptureMode = 1;
        lib.SetCaptureProp(0, &capture);
        ASSERT_EQ(lib.Failure(), "");
    }

    void TearDown() override
    {
        if (connected)
            lib.DisConnect(0);
    }

    bool MayErase() const
    {
        const char* allow = std::getenv("KAVELO_CONFORMANCE_ALLOW_ERASE");
        return lib.IsSimulator() || (allow && std::string(allow) == "1");
    }

    int32_t Count()
    {
        const int32_t n = lib.GetPropPicCount(0);
        EXPECT_EQ(lib.Failure(), "");
        return n;
    }

    // Selects a picture and copies it with progress; checks what every download must give.
    std::vector<std::uint8_t> Fetch(int32_t index, std::string* fileName = nullptr)
    {
        lib.SetPropCurrentPicture(0, index);
        EXPECT_EQ(lib.Failure(), "");
        const int32_t size = lib.GetPropPicSize(0);
        EXPECT_EQ(lib.Failure(), "");
        EXPECT_GT(size, 0);
        if (size <= 0)
            return {};
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
        TProgressLog log;
        log.Caller = std::this_thread::get_id();
        lib.GetPicture(0, size, bytes.data(), &OnProgress, &log);
        EXPECT_EQ(lib.Failure(), "");
        EXPECT_FALSE(log.Steps.empty()) << "no progress reported";
        EXPECT_FALSE(log.OtherThread) << "progress reported on another thread";
        for (std::size_t i = 1; i < log.Steps.size(); ++i)
            EXPECT_GE(log.Steps[i].BytesDone, log.Steps[i - 1].BytesDone);
        if (!log.Steps.empty()) {
            EXPECT_EQ(log.Steps.back().BytesDone, size);
        }
        const char* name = lib.GetPropFileName(0);
        EXPECT_EQ(lib.Failure(), "");
        EXPECT_TRUE(name && *name) << "no file name";
        if (fileName)
            *fileName = name ? name : "";
        const bool jpeg = bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
        const bool tiff = bytes.size() > 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                                               (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
        EXPECT_TRUE(jpeg || tiff) << "neither JPEG nor TIFF";
        return bytes;
    }

    bool connected = false;
};

class Conformance : public ConformanceBase, public ::testing::WithParamInterface<TWorld> {
protected:
    void SetUp() override { Open(GetParam().Settings, GetParam().Type); }
};

} // namespace

TEST_P(Conformance, CountsAndReconnection)
{
    EXPECT_GE(Count(), 0);
    const int32_t remain = lib.GetRemainCount(0);
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_GE(remain, 0);
    lib.DisConnect(0);
    EXPECT_EQ(lib.Failure(), "");
    lib.Connect(0); // a new connection needs no second InitControl
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_GE(Count(), 0);
}

TEST_P(Conformance, EverySetterAcceptsTheValuesTheProgramSends)
{
    struct Setter {
        const char* Name;
        void (*Call)(int32_t, int32_t);
        std::vector<int32_t> Values;
        const char* SimProperty;
    };
    const int* codes = kResolutionCodes[type];
    const std::vector<Setter> setters = {
        {"SetLcdMode", lib.SetLcdMode, {2, 1}, "Lcd"},
        {"SetPropFlash", lib.SetPropFlash, {0, 1, 3, 2}, "Flash"},
        {"SetPropResolution", lib.SetPropResolution, {codes[0], codes[2], codes[3], codes[4], codes[1]}, "Resolution"},
        {"SetPropIsoSpeed", lib.SetPropIsoSpeed, {1, 2, 3, 0}, "IsoSpeed"},
        {"SetPropWhiteBalance", lib.SetPropWhiteBalance, {1, 255, 0}, "WhiteBalance"},
        {"SetPropExpoBias", lib.SetPropExpoBias, {-20, -13, 7, 20, 0}, "ExpoBias"},
        {"SetPropMetering", lib.SetPropMetering, {3, 5}, "Metering"},
        {"SetPropFocusMode", lib.SetPropFocusMode, {1, 3, 2}, "FocusMode"},
        {"SetPropFocusPosition", lib.SetPropFocusPosition, {1, 240, 121}, "FocusPosition"},
    };
    for (const Setter& s : setters)
        for (const int32_t value : s.Values) {
            SCOPED_TRACE(std::string(s.Name) + "(" + std::to_string(value) + ")");
            s.Call(0, value);
            EXPECT_EQ(lib.Failure(), "");
            if (lib.IsSimulator()) {
                EXPECT_EQ(lib.SimProperty(0, s.SimProperty), value) << "the camera did not keep the value";
            }
        }

    for (const int32_t flash : {1, 2}) {
        lib.SetPropFlash(0, flash);
        EXPECT_EQ(lib.GetPropFlash(0), flash);
        EXPECT_EQ(lib.Failure(), "");
    }

    // The zoom keeps its position; the program restores the first one read.
    const int32_t initial = lib.GetPropOpticalZoom(0);
    EXPECT_EQ(lib.Failure(), "");
    lib.SetPropOpticalZoom(0, initial + 30);
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_EQ(lib.GetPropOpticalZoom(0), initial + 30);
    lib.SetPropOpticalZoom(0, initial);
    EXPECT_EQ(lib.GetPropOpticalZoom(0), initial);
}

TEST_P(Conformance, RecordsReadBackAsWritten)
{
    TExposureProp exposure{};
    lib.GetExposureProp(0, &exposure);
    ASSERT_EQ(lib.Failure(), "");
    const int32_t reserved = exposure.Reserved;
    for (const TExposureProp sent : {TExposureProp{1, 56, 10, 8000, reserved}, TExposureProp{2, 28, 10, 250, reserved},
                                     TExposureProp{1, 80, 10, 16000000, reserved}}) {
        lib.SetExposureProp(0, &sent);
        EXPECT_EQ(lib.Failure(), "");
        TExposureProp read{};
        lib.GetExposureProp(0, &read);
        EXPECT_EQ(lib.Failure(), "");
        EXPECT_EQ(std::memcmp(&read, &sent, sizeof read), 0);
    }

    TCaptureProp capture{};
    lib.GetCaptureProp(0, &capture);
    ASSERT_EQ(lib.Failure(), "");
    TCaptureProp sent = capture;
    sent.CaptureMode = 2;
    lib.SetCaptureProp(0, &sent);
    EXPECT_EQ(lib.Failure(), "");
    TCaptureProp read{};
    lib.GetCaptureProp(0, &read);
    EXPECT_EQ(std::memcmp(&read, &sent, sizeof read), 0) << "the seven other fields come back unchanged";
    lib.SetCaptureProp(0, &capture);
}

TEST_P(Conformance, CaptureToTheCardAndDownloadTheNewestPicture)
{
    const int32_t before = Count();
    const int32_t remain = lib.GetRemainCount(0);
    if (remain <= 0)
        GTEST_SKIP() << "the card is full";
    lib.SetLcdMode(0, 1);
    lib.SetPropResolution(0, kResolutionCodes[type][3]);
    lib.Capture(0, 0);
    ASSERT_EQ(lib.Failure(), "");
    EXPECT_EQ(Count(), before + 1);
    EXPECT_EQ(lib.GetRemainCount(0), remain - 1);

    std::string name;
    const auto bytes = Fetch(Count(), &name);
    EXPECT_EQ(bytes.size() > 1 ? bytes[0] : 0, 0xFF) << "a JPEG quality gives a JPEG";
    if (before > 0) {
        std::string older;
        Fetch(before, &older);
        EXPECT_NE(older, name) << "each picture has a name of its own";
    }

    // The TIFF quality gives a TIFF.
    lib.SetPropResolution(0, kResolutionCodes[type][4]);
    if (lib.GetRemainCount(0) > 0) {
        lib.Capture(0, 0);
        ASSERT_EQ(lib.Failure(), "");
        const auto tiff = Fetch(Count());
        ASSERT_GT(tiff.size(), 4u);
        EXPECT_TRUE(tiff[0] == tiff[1] && (tiff[0] == 'I' || tiff[0] == 'M'));
    }
}

TEST_P(Conformance, APictureNotKeptOnTheCardIsPictureOneAndTheNewest)
{
    // Both ways the program selects the new picture after a capture in this
    // mode must reach it: picture 1, and the picture numbered by the count.
    const int32_t remain = lib.GetRemainCount(0);
    TCaptureProp capture{};
    lib.GetCaptureProp(0, &capture);
    capture.CaptureMode = 2;
    lib.SetCaptureProp(0, &capture);
    lib.SetPropResolution(0, kResolutionCodes[type][3]);
    lib.Capture(0, 0);
    ASSERT_EQ(lib.Failure(), "");
    std::string first, newest;
    const auto viaFirst = Fetch(1, &first);
    const auto viaCount = Fetch(Count(), &newest);
    EXPECT_EQ(first, newest);
    EXPECT_EQ(viaFirst, viaCount);
    if (lib.IsSimulator()) {
        EXPECT_EQ(lib.GetRemainCount(0), remain) << "the card is untouched";
    }
    capture.CaptureMode = 1;
    lib.SetCaptureProp(0, &capture);
}

TEST_P(Conformance, Erasing)
{
    if (!MayErase())
        GTEST_SKIP() << "erasing a real camera's card needs KAVELO_CONFORMANCE_ALLOW_ERASE=1";
    lib.SetPropResolution(0, kResolutionCodes[type][3]);
    while (Count() < 3 && lib.GetRemainCount(0) > 0)
        lib.Capture(0, 0);
    const int32_t n = Count();
    ASSERT_GE(n, 3);
    std::string last;
    Fetch(n, &last);

    lib.EraseLast(0);
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_EQ(Count(), n - 1);
    std::string newest;
    Fetch(n - 1, &newest);
    EXPECT_NE(newest, last);

    std::string first, second;
    Fetch(2, &second);
    Fetch(1, &first);
    lib.ErasePicture(0); // picture 1 is selected
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_EQ(Count(), n - 2);
    std::string nowFirst;
    Fetch(1, &nowFirst);
    EXPECT_EQ(nowFirst, second);

    lib.EraseAll(0);
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_EQ(Count(), 0);
    EXPECT_GT(lib.GetRemainCount(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Worlds, Conformance, ::testing::ValuesIn(kWorlds),
                         [](const auto& info) { return std::string(info.param.Name); });

// The simulator with its faults switched on: what a failing camera looks like
// through the interface.
class SimulatorFaults : public ConformanceBase {
protected:
    void OpenWith(const char* settings)
    {
        if (!lib.IsSimulator())
            GTEST_SKIP() << "faults are switched only in the simulator";
        Open(settings, 3);
    }
};

TEST_F(SimulatorFaults, ANamedFunctionFailsAndTheRestWorks)
{
    OpenWith("fail=SetPropFlash,Capture");
    lib.SetPropFlash(0, 1);
    EXPECT_NE(lib.Failure(), "");
    EXPECT_EQ(lib.GetPropFlash(0), 2) << "a failed setter changes nothing";
    lib.Capture(0, 0);
    EXPECT_NE(lib.Failure(), "");
    EXPECT_EQ(Count(), 0);
    lib.SetPropIsoSpeed(0, 2);
    EXPECT_EQ(lib.Failure(), "");
}

TEST_F(SimulatorFaults, AFullCardReportsNoRoomAndRefusesACapture)
{
    OpenWith("full=1;stored=2");
    EXPECT_EQ(lib.GetRemainCount(0), 0);
    lib.Capture(0, 0);
    EXPECT_NE(lib.Failure(), "");
    EXPECT_EQ(Count(), 2);
}

TEST_F(SimulatorFaults, NoCameraIsFound)
{
    ASSERT_TRUE(lib.LoadError.empty()) << lib.LoadError;
    if (!lib.IsSimulator())
        GTEST_SKIP();
    ASSERT_EQ(lib.SimConfigure("cameras=0"), 0);
    lib.InitControl();
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_LE(lib.GetPropCameraCount(), 0);
    lib.Connect(0);
    EXPECT_NE(lib.Failure(), "");
}

TEST_F(SimulatorFaults, AfterTheCameraVanishesEveryCameraCallFails)
{
    // InitControl, count, connect and the capture-mode set-up are the first five calls.
    OpenWith("vanish_after=7;stored=2");
    EXPECT_EQ(Count(), 2);
    lib.SetPropFlash(0, 1);
    EXPECT_EQ(lib.Failure(), "");

    TExposureProp exposure{};
    TCaptureProp capture{};
    std::vector<std::uint8_t> buffer(16);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"Connect", [&] { lib.Connect(0); }},
        {"DisConnect", [&] { lib.DisConnect(0); }},
        {"SetLcdMode", [&] { lib.SetLcdMode(0, 2); }},
        {"Capture", [&] { lib.Capture(0, 0); }},
        {"GetPropPicCount", [&] { lib.GetPropPicCount(0); }},
        {"GetRemainCount", [&] { lib.GetRemainCount(0); }},
        {"SetPropCurrentPicture", [&] { lib.SetPropCurrentPicture(0, 1); }},
        {"GetPropPicSize", [&] { lib.GetPropPicSize(0); }},
        {"GetPropFileName", [&] { lib.GetPropFileName(0); }},
        {"GetPicture", [&] { lib.GetPicture(0, 16, buffer.data(), nullptr, nullptr); }},
        {"EraseAll", [&] { lib.EraseAll(0); }},
        {"EraseLast", [&] { lib.EraseLast(0); }},
        {"ErasePicture", [&] { lib.ErasePicture(0); }},
        {"GetPropOpticalZoom", [&] { lib.GetPropOpticalZoom(0); }},
        {"SetPropOpticalZoom", [&] { lib.SetPropOpticalZoom(0, 100); }},
        {"GetPropFlash", [&] { lib.GetPropFlash(0); }},
        {"SetPropFlash", [&] { lib.SetPropFlash(0, 2); }},
        {"SetPropResolution", [&] { lib.SetPropResolution(0, 9); }},
        {"SetPropIsoSpeed", [&] { lib.SetPropIsoSpeed(0, 0); }},
        {"SetPropWhiteBalance", [&] { lib.SetPropWhiteBalance(0, 0); }},
        {"SetPropExpoBias", [&] { lib.SetPropExpoBias(0, 0); }},
        {"SetPropMetering", [&] { lib.SetPropMetering(0, 5); }},
        {"SetPropFocusMode", [&] { lib.SetPropFocusMode(0, 2); }},
        {"SetPropFocusPosition", [&] { lib.SetPropFocusPosition(0, 100); }},
        {"GetExposureProp", [&] { lib.GetExposureProp(0, &exposure); }},
        {"SetExposureProp", [&] { lib.SetExposureProp(0, &exposure); }},
        {"GetCaptureProp", [&] { lib.GetCaptureProp(0, &capture); }},
        {"SetCaptureProp", [&] { lib.SetCaptureProp(0, &capture); }},
    };
    for (const auto& [name, call] : calls) {
        call();
        EXPECT_NE(lib.Failure(), "") << name << " succeeded on an unplugged camera";
    }
    // The library itself is still there; it just finds no camera.
    lib.InitControl();
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_LE(lib.GetPropCameraCount(), 0);
    connected = false;

    // Plugged in again.
    ASSERT_EQ(lib.SimConfigure("rate=0;stored=2"), 0);
    lib.Connect(0);
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_EQ(Count(), 2);
}

TEST_F(SimulatorFaults, TheCameraVanishesDuringATransfer)
{
    OpenWith("vanish_in_transfer=1;stored=1");
    lib.SetPropCurrentPicture(0, 1);
    const int32_t size = lib.GetPropPicSize(0);
    ASSERT_GT(size, 0);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    TProgressLog log;
    log.Caller = std::this_thread::get_id();
    lib.GetPicture(0, size, buffer.data(), &OnProgress, &log);
    EXPECT_NE(lib.Failure(), "");
    ASSERT_FALSE(log.Steps.empty());
    EXPECT_LT(log.Steps.back().BytesDone, size);
    lib.GetPropPicCount(0);
    EXPECT_NE(lib.Failure(), "");
    connected = false;
}

TEST_F(SimulatorFaults, ABadSettingIsRefusedWithItsName)
{
    if (!lib.IsSimulator())
        GTEST_SKIP();
    for (const char* bad : {"type=9", "fail=NoSuchFunction", "capacity=2;stored=3", "colour=red", "rate"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(lib.SimConfigure(bad), 0);
        EXPECT_NE(lib.Failure(), "");
    }
}
