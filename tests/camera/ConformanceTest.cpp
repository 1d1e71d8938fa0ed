// Conformance of a camera library to the C interface the program calls.
// Written against the C functions only, so any libTarnDLL.so can be run
// through it: KAVELO_TARNDLL names the library (default: the simulator in
// KAVELO_BIN_DIR). KAVELO_CONFORMANCE_TYPE gives a real camera's type (0-7)
// for its resolution codes; tests that erase the card run on a real camera
// only with KAVELO_CONFORMANCE_ALLOW_ERASE=1. The simulator is also run with
// its faults switched on.
//
// With KAVELO_CONFORMANCE_CAMERA=ptpip the library is the libgphoto2 bridge,
// and every test gets a PTP/IP test camera of its own on 127.0.0.1 in the
// state the test's world describes, reached through libgphoto2's ptp2 driver.
// Where the library says which settings the camera offers (GetPropSupport),
// the tests hold it to that; KAVELO_CONFORMANCE_LACKS names the values a
// camera lacks of a setting it has ("SetPropFlash(1)").

#include "camera/TarnApi.h"
#include "PtpIpCameraProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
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
    // Optional functions of the interface.
    decltype(&::ReleaseCapture) ReleaseCapture = nullptr;
    decltype(&::SetWaitCallback) SetWaitCallback = nullptr;
    decltype(&::GetPropSupport) GetPropSupport = nullptr;
    decltype(&::StartLiveView) StartLiveView = nullptr;
    decltype(&::GetLiveViewFrame) GetLiveViewFrame = nullptr;
    decltype(&::StopLiveView) StopLiveView = nullptr;
    decltype(&::GetPropCameraModel) GetPropCameraModel = nullptr;

    bool IsSimulator() const { return SimConfigure && SimProperty; }

    // The kind of the last call's failure (TARN_...), 0 when it succeeded.
    int32_t Kind() const { return TarnLastError(nullptr, 0); }

    // The reason of the last call's failure, or "" when it succeeded.
    std::string Failure() const
    {
        char reason[512] = {};
        if (TarnLastError(reason, sizeof reason) == 0)
            return "";
        return reason[0] ? reason : "(failed without a reason)";
    }

    // What the last call, having succeeded, set instead of what was asked ("" for exactly that).
    std::string Note() const
    {
        char note[512] = {};
        return TarnLastError(note, sizeof note) == 0 ? note : "";
    }

    // The TARN_HAS_ bits of the connected camera; every one without GetPropSupport.
    int32_t Support() const
    {
        if (!GetPropSupport)
            return TARN_HAS_ALL;
        const int32_t bits = GetPropSupport(0);
        return TarnLastError(nullptr, 0) == 0 ? bits : TARN_HAS_ALL;
    }
};

const TLibrary& Library()
{
    static const TLibrary library = [] {
        TLibrary lib;
        const char* named = std::getenv("KAVELO_TARNDLL");
        const char* bin = std::getenv("KAVELO_BIN_DIR");
        lib.Path = named && *named ? named : std::string(bin && *bin ? bin : ".") + "/libTarnDLL-sim.so";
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
        lib.ReleaseCapture = reinterpret_cast<decltype(lib.ReleaseCapture)>(dlsym(h, "ReleaseCapture"));
        lib.SetWaitCallback = reinterpret_cast<decltype(lib.SetWaitCallback)>(dlsym(h, "SetWaitCallback"));
        lib.GetPropSupport = reinterpret_cast<decltype(lib.GetPropSupport)>(dlsym(h, "GetPropSupport"));
        lib.StartLiveView = reinterpret_cast<decltype(lib.StartLiveView)>(dlsym(h, "StartLiveView"));
        lib.GetLiveViewFrame = reinterpret_cast<decltype(lib.GetLiveViewFrame)>(dlsym(h, "GetLiveViewFrame"));
        lib.StopLiveView = reinterpret_cast<decltype(lib.StopLiveView)>(dlsym(h, "StopLiveView"));
        lib.GetPropCameraModel = reinterpret_cast<decltype(lib.GetPropCameraModel)>(dlsym(h, "GetPropCameraModel"));
        return lib;
    }();
    return library;
}

// Resolution codes of SHQ, HQ, SQ1, SQ2 and TIFF for each camera type.
const int kResolutionCodes[8][5] = {
    {14, 13, 9, 5, 38}, {3, 2, 10, 6, 37}, {3, 2, 10, 6, 37}, {10, 9, 6, 4, 36},
    {14, 13, 9, 5, 38}, {16, 15, 13, 7, 39}, {16, 15, 13, 7, 39}, {20, 19, 2, 7, 48},
};

// One simulated world the behaviour tests run in: the simulator's settings,
// the PTP/IP test camera's, and the camera type; a real camera runs as it is.
struct TWorld {
    const char* Name;
    const char* Settings;
    int Type;
    const char* PtpIpSettings;
};

const TWorld kWorlds[] = {
    {"EmptyCard", "type=3", 3, ""},
    {"CardWithPictures", "type=7;stored=4;capacity=20", 7, "stored=4;capacity=20"},
    {"NearlyFullCard", "type=0;stored=8;capacity=10", 0, "stored=8;capacity=10"},
    {"TwoCameras", "type=6;cameras=2;stored=1", 6, "stored=1"},
};

// The setters, or calls with one value ("SetPropFlash(1)"), a camera has no
// setting or choice for (KAVELO_CONFORMANCE_LACKS, comma-separated): they must
// fail with a reason rather than succeed, and keep the connection.
bool CameraLacks(const std::string& function)
{
    const char* lacks = std::getenv("KAVELO_CONFORMANCE_LACKS");
    std::istringstream names(lacks ? lacks : "");
    for (std::string name; std::getline(names, name, ',');)
        if (name == function)
            return true;
    return false;
}

bool WithPtpIpCamera()
{
    const char* camera = std::getenv("KAVELO_CONFORMANCE_CAMERA");
    return camera && std::string(camera) == "ptpip";
}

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

    // Loads, sets up the simulator or the test camera, initialises and connects.
    void Open(const char* simSettings, int simType, const char* ptpIpSettings = "")
    {
        ASSERT_TRUE(lib.LoadError.empty()) << lib.Path << ": " << lib.LoadError;
        if (lib.IsSimulator()) {
            ASSERT_EQ(lib.SimConfigure((std::string("rate=0;") + simSettings).c_str()), 0) << lib.Failure();
            type = simType;
        } else if (WithPtpIpCamera()) {
            camera = std::make_unique<TPtpIpCameraProcess>(ptpIpSettings);
            setenv("KAVELO_GPHOTO2_PORT", camera->PortPath().c_str(), 1);
            type = simType;
            setenv("KAVELO_CAMERA_TYPE", std::to_string(type).c_str(), 1);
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
        return lib.IsSimulator() || camera || (allow && std::string(allow) == "1");
    }

    int32_t Count()
    {
        const int32_t n = lib.GetPropPicCount(0);
        EXPECT_EQ(lib.Failure(), "");
        return n;
    }

    // The picture of the last capture is safe: what its mode does not keep may go.
    void Release()
    {
        if (!lib.ReleaseCapture)
            return;
        lib.ReleaseCapture(0);
        EXPECT_EQ(lib.Failure(), "");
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

    // Every camera call on an unplugged camera fails. A library may answer
    // from its own memory what needs no word from the camera (the selection,
    // the capture record, a viewfinder the camera does not have).
    void ExpectEveryCameraCallFails(bool exceptMemoryOnly)
    {
        TExposureProp exposure{};
        TCaptureProp capture{};
        std::vector<std::uint8_t> buffer(16);
        std::vector<std::pair<const char*, std::function<void()>>> calls = {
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
        if (lib.StartLiveView && lib.GetLiveViewFrame) {
            calls.push_back({"StartLiveView", [&] { lib.StartLiveView(0); }});
            calls.push_back({"GetLiveViewFrame", [&] { lib.GetLiveViewFrame(0, buffer.data(), 16); }});
        }
        char model[64];
        if (lib.GetPropCameraModel)
            calls.push_back({"GetPropCameraModel", [&] { lib.GetPropCameraModel(0, model, sizeof model); }});
        const std::vector<std::string> memoryOnly = {"DisConnect", "SetLcdMode", "SetPropCurrentPicture",
                                                     "GetPropPicSize", "GetPropFileName", "GetCaptureProp",
                                                     "SetCaptureProp"};
        for (const auto& [name, call] : calls) {
            if (exceptMemoryOnly && std::find(memoryOnly.begin(), memoryOnly.end(), name) != memoryOnly.end())
                continue;
            call();
            EXPECT_NE(lib.Failure(), "") << name << " succeeded on an unplugged camera";
        }
    }

    // A download that the camera cuts halfway: GetPicture fails with a reason,
    // after some progress, without touching the caller's buffer; the camera
    // is gone afterwards.
    void ExpectATransferCutHalfway()
    {
        lib.SetPropCurrentPicture(0, 1);
        const int32_t size = lib.GetPropPicSize(0);
        ASSERT_GT(size, 0);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0xA5);
        TProgressLog log;
        log.Caller = std::this_thread::get_id();
        lib.GetPicture(0, size, buffer.data(), &OnProgress, &log);
        EXPECT_NE(lib.Failure(), "");
        ASSERT_FALSE(log.Steps.empty()) << "no progress before the camera went";
        EXPECT_LT(log.Steps.back().BytesDone, size);
        EXPECT_FALSE(log.OtherThread);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), size) << "a failed download wrote to the buffer";
        lib.GetPropPicCount(0);
        EXPECT_NE(lib.Failure(), "");
        connected = false;
    }

    bool connected = false;
    std::unique_ptr<TPtpIpCameraProcess> camera; // the test camera, when the library is the bridge
};

class Conformance : public ConformanceBase, public ::testing::WithParamInterface<TWorld> {
protected:
    void SetUp() override { Open(GetParam().Settings, GetParam().Type, GetParam().PtpIpSettings); }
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

// The camera's model, where the library tells it: a name, cut to the buffer
// with its terminating zero, and the whole name's length.
TEST_P(Conformance, TheCameraModelWhereTheLibraryTellsIt)
{
    if (!lib.GetPropCameraModel)
        GTEST_SKIP() << "the library does not tell the camera's model";
    char name[256];
    const int32_t length = lib.GetPropCameraModel(0, name, sizeof name);
    ASSERT_GT(length, 0) << lib.Failure();
    EXPECT_EQ(std::string(name).size(), static_cast<std::size_t>(length));
    char shortName[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(lib.GetPropCameraModel(0, shortName, sizeof shortName), length);
    EXPECT_EQ(std::string(shortName), std::string(name).substr(0, 3));
}

// Live view, where the library has it: no frame before it is started; a
// camera without it is refused as unsupported; started, whole JPEGs until it
// is stopped.
TEST_P(Conformance, LiveViewWhereTheLibraryHasIt)
{
    if (!lib.StartLiveView && !lib.GetLiveViewFrame && !lib.StopLiveView)
        GTEST_SKIP() << "the library has no live view";
    ASSERT_TRUE(lib.StartLiveView && lib.GetLiveViewFrame && lib.StopLiveView) << "live view is all three or none";
    std::vector<std::uint8_t> buffer(TARN_MAX_LIVEVIEW_BYTES);
    const int32_t size = static_cast<int32_t>(buffer.size());
    EXPECT_EQ(lib.GetLiveViewFrame(0, buffer.data(), size), 0);
    EXPECT_EQ(lib.Kind(), TARN_REFUSED) << "a frame before StartLiveView: " << lib.Failure();
    if (lib.StartLiveView(0) != 1) {
        EXPECT_EQ(lib.Kind(), TARN_UNSUPPORTED) << lib.Failure();
        EXPECT_FALSE(lib.Support() & TARN_HAS_LIVEVIEW && lib.IsSimulator()) << "offered, then refused";
        EXPECT_GE(Count(), 0) << "the connection stays";
        return;
    }
    EXPECT_EQ(lib.Failure(), "");
    for (int i = 0; i < 2; ++i) {
        const int32_t n = lib.GetLiveViewFrame(0, buffer.data(), size);
        ASSERT_GT(n, 4) << lib.Failure();
        EXPECT_TRUE(buffer[0] == 0xFF && buffer[1] == 0xD8 && buffer[n - 2] == 0xFF && buffer[n - 1] == 0xD9)
            << "frame " << i << " is no whole JPEG";
    }
    EXPECT_EQ(lib.StopLiveView(0), 1) << lib.Failure();
    EXPECT_EQ(lib.GetLiveViewFrame(0, buffer.data(), size), 0);
    EXPECT_EQ(lib.Kind(), TARN_REFUSED) << "a frame after StopLiveView: " << lib.Failure();
}

TEST_P(Conformance, EverySetterAcceptsTheValuesTheProgramSends)
{
    struct Setter {
        const char* Name;
        void (*Call)(int32_t, int32_t);
        std::vector<int32_t> Values;
        const char* SimProperty;
        int32_t Bit;
    };
    const int* codes = kResolutionCodes[type];
    const std::vector<Setter> setters = {
        {"SetLcdMode", lib.SetLcdMode, {2, 1}, "Lcd", TARN_HAS_LCD},
        {"SetPropFlash", lib.SetPropFlash, {0, 1, 3, 2}, "Flash", TARN_HAS_FLASH},
        {"SetPropResolution", lib.SetPropResolution, {codes[0], codes[2], codes[3], codes[4], codes[1]}, "Resolution",
         TARN_HAS_RESOLUTION},
        {"SetPropIsoSpeed", lib.SetPropIsoSpeed, {1, 2, 3}, "IsoSpeed", TARN_HAS_ISO},
        {"SetPropIsoSpeed", lib.SetPropIsoSpeed, {0}, "IsoSpeed", TARN_HAS_ISO_AUTO},
        {"SetPropWhiteBalance", lib.SetPropWhiteBalance, {1, 255, 0}, "WhiteBalance", TARN_HAS_WHITEBALANCE},
        {"SetPropExpoBias", lib.SetPropExpoBias, {-20, -13, 7, 20, 0}, "ExpoBias", TARN_HAS_EXPOBIAS},
        {"SetPropMetering", lib.SetPropMetering, {3, 5}, "Metering", TARN_HAS_METERING},
        {"SetPropFocusMode", lib.SetPropFocusMode, {1, 3, 2}, "FocusMode", TARN_HAS_FOCUSMODE},
        {"SetPropFocusPosition", lib.SetPropFocusPosition, {1, 240, 121}, "FocusPosition", TARN_HAS_FOCUSPOSITION},
    };
    const int32_t support = lib.Support();
    for (const Setter& s : setters)
        for (const int32_t value : s.Values) {
            const std::string call = std::string(s.Name) + "(" + std::to_string(value) + ")";
            SCOPED_TRACE(call);
            s.Call(0, value);
            if (!(support & s.Bit)) {
                // A setting the camera does not offer: refused as such, or (the
                // live image) a switch the camera does not need, ignored.
                if (s.Bit == TARN_HAS_LCD && lib.Kind() == 0)
                    continue;
                EXPECT_EQ(lib.Kind(), TARN_UNSUPPORTED) << lib.Failure();
                EXPECT_NE(lib.Failure(), "");
                continue;
            }
            if (CameraLacks(s.Name) || CameraLacks(call)) {
                EXPECT_NE(lib.Failure(), "") << "a value the camera lacks fails with its reason";
                EXPECT_NE(lib.Kind(), TARN_FAILED) << "a value the camera lacks ended the connection";
                continue;
            }
            EXPECT_EQ(lib.Failure(), "");
            if (lib.IsSimulator()) {
                EXPECT_EQ(lib.SimProperty(0, s.SimProperty), value) << "the camera did not keep the value";
            }
        }
    EXPECT_GE(Count(), 0) << "the connection stayed";

    if (support & TARN_HAS_FLASH) {
        for (const int32_t flash : {1, 2}) {
            if (CameraLacks("SetPropFlash(" + std::to_string(flash) + ")"))
                continue;
            lib.SetPropFlash(0, flash);
            EXPECT_EQ(lib.GetPropFlash(0), flash);
            EXPECT_EQ(lib.Failure(), "");
        }
    } else {
        lib.GetPropFlash(0);
        EXPECT_EQ(lib.Kind(), TARN_UNSUPPORTED) << lib.Failure();
    }

    if (!(support & TARN_HAS_ZOOM)) {
        // A body without a zoom the program may set: reading it is refused as well, and nothing moves.
        lib.GetPropOpticalZoom(0);
        EXPECT_EQ(lib.Kind(), TARN_UNSUPPORTED) << lib.Failure();
        lib.SetPropOpticalZoom(0, 100);
        EXPECT_EQ(lib.Kind(), TARN_UNSUPPORTED) << lib.Failure();
        return;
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
    // Without an exposure program the program may choose, only the automatic one (2) is taken.
    const bool modes = lib.Support() & TARN_HAS_EXPOSURE;
    for (const TExposureProp sent : {TExposureProp{1, 56, 10, 8000, reserved}, TExposureProp{2, 28, 10, 250, reserved},
                                     TExposureProp{1, 80, 10, 16000000, reserved}}) {
        SCOPED_TRACE("exposure mode " + std::to_string(sent.ExposureMode));
        TExposureProp before{};
        lib.GetExposureProp(0, &before);
        lib.SetExposureProp(0, &sent);
        TExposureProp read{};
        if (modes) {
            EXPECT_EQ(lib.Failure(), "");
            lib.GetExposureProp(0, &read);
            EXPECT_EQ(lib.Failure(), "");
            EXPECT_EQ(std::memcmp(&read, &sent, sizeof read), 0);
        } else if (sent.ExposureMode == 2) {
            // The camera's own program: aperture and shutter are what the camera chose.
            EXPECT_EQ(lib.Failure(), "");
            lib.GetExposureProp(0, &read);
            EXPECT_EQ(lib.Failure(), "");
            EXPECT_EQ(read.ExposureMode, 2);
            EXPECT_EQ(read.Reserved, reserved);
        } else {
            EXPECT_EQ(lib.Kind(), TARN_UNSUPPORTED) << lib.Failure();
            EXPECT_NE(lib.Failure(), "");
            lib.GetExposureProp(0, &read);
            EXPECT_EQ(lib.Failure(), "");
            EXPECT_EQ(std::memcmp(&read, &before, sizeof read), 0) << "a refused record changed nothing";
        }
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

    // The TIFF quality gives a TIFF, or on a body without one the JPEG it said it set instead.
    lib.SetPropResolution(0, kResolutionCodes[type][4]);
    ASSERT_EQ(lib.Failure(), "");
    const bool tiffOffered = lib.Note().empty();
    if (lib.GetRemainCount(0) > 0) {
        lib.Capture(0, 0);
        ASSERT_EQ(lib.Failure(), "");
        const auto tiff = Fetch(Count());
        ASSERT_GT(tiff.size(), 4u);
        if (tiffOffered) {
            EXPECT_TRUE(tiff[0] == tiff[1] && (tiff[0] == 'I' || tiff[0] == 'M'));
        } else {
            EXPECT_EQ(tiff[0], 0xFF) << "the substitute is a JPEG";
        }
    }
}

TEST_P(Conformance, APictureNotKeptOnTheCardIsPictureOneAndTheNewest)
{
    // Both ways the program selects the new picture after a capture in this
    // mode must reach it: picture 1, and the picture numbered by the count.
    const int32_t remain = lib.GetRemainCount(0);
    const int32_t before = Count();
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
    Release();
    capture.CaptureMode = 1;
    lib.SetCaptureProp(0, &capture);
    EXPECT_EQ(Count(), before) << "the picture stayed on the card";
}

// The capture sequence of the camera panel, call by call, with the picture
// kept off the card (the default) and kept on it.
TEST_P(Conformance, ThePanelsCaptureSequence)
{
    for (const bool onCard : {false, true}) {
        SCOPED_TRACE(onCard ? "picture kept on the card" : "picture not kept on the card");
        const int32_t before = Count();
        if (lib.GetRemainCount(0) <= 0)
            GTEST_SKIP() << "the card is full";
        ASSERT_EQ(lib.Failure(), "");
        lib.SetLcdMode(0, 1);
        EXPECT_EQ(lib.Failure(), "");
        // Every setting, as before each capture.
        lib.SetPropResolution(0, kResolutionCodes[type][2]);
        lib.SetPropIsoSpeed(0, 1);
        lib.SetPropWhiteBalance(0, 0);
        lib.SetPropFlash(0, 2);
        lib.SetPropFocusMode(0, 3);
        lib.SetPropFocusMode(0, 2);
        lib.SetPropExpoBias(0, -3);
        TExposureProp exposure{};
        lib.GetExposureProp(0, &exposure);
        exposure.ExposureMode = 2;
        lib.SetExposureProp(0, &exposure);
        lib.SetPropMetering(0, 5);
        EXPECT_EQ(lib.Failure(), "");
        if (onCard) {
            lib.Capture(0, 0);
            ASSERT_EQ(lib.Failure(), "");
            lib.SetPropCurrentPicture(0, lib.GetPropPicCount(0));
        } else {
            TCaptureProp capture{};
            lib.GetCaptureProp(0, &capture);
            capture.CaptureMode = 2;
            lib.SetCaptureProp(0, &capture);
            lib.Capture(0, 0);
            ASSERT_EQ(lib.Failure(), "");
            lib.SetPropCurrentPicture(0, 1);
        }
        EXPECT_GT(lib.GetPropPicSize(0), 0);
        // The download: the newest picture, with progress, then its name.
        std::string name;
        const auto bytes = Fetch(Count(), &name);
        EXPECT_FALSE(bytes.empty());
        // Handed to the main window: the capture may be released.
        Release();
        lib.SetLcdMode(0, 2);
        EXPECT_EQ(lib.Failure(), "");
        TCaptureProp capture{};
        lib.GetCaptureProp(0, &capture);
        capture.CaptureMode = 1;
        lib.SetCaptureProp(0, &capture);
        EXPECT_EQ(Count(), before + (onCard ? 1 : 0));
    }
}

TEST_P(Conformance, Erasing)
{
    if (!MayErase())
        GTEST_SKIP() << "erasing a real camera's card needs KAVELO_CONFORMANCE_ALLOW_ERASE=1";
    lib.SetPropResolution(0, kResolutionCodes[type][3]);
    // EraseLast erases the picture this connection took last.
    do
        lib.Capture(0, 0);
    while (Count() < 3 && lib.GetRemainCount(0) > 0);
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
    void SetUp() override
    {
        if (!lib.IsSimulator())
            GTEST_SKIP() << "faults are switched only in the simulator";
    }
    void OpenWith(const char* settings) { Open(settings, 3); }
};

TEST_F(SimulatorFaults, ANamedFunctionFailsAndTheRestWorks)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith("fail=SetPropFlash,Capture"));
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
    ASSERT_NO_FATAL_FAILURE(OpenWith("full=1;stored=2"));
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
    ASSERT_NO_FATAL_FAILURE(OpenWith("vanish_after=7;stored=2"));
    EXPECT_EQ(Count(), 2);
    lib.SetPropFlash(0, 1);
    EXPECT_EQ(lib.Failure(), "");

    ExpectEveryCameraCallFails(false);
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
    ASSERT_NO_FATAL_FAILURE(OpenWith("vanish_in_transfer=1;stored=1"));
    ExpectATransferCutHalfway();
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

// The PTP/IP test camera with its faults, through libgphoto2: what a failing
// real camera looks like to the program.
class PtpIpCameraFaults : public ConformanceBase {
protected:
    void SetUp() override
    {
        if (!WithPtpIpCamera())
            GTEST_SKIP() << "needs the libgphoto2 bridge and KAVELO_CONFORMANCE_CAMERA=ptpip";
    }
    void OpenWith(const char* settings) { Open("", 3, settings); }
    // Opens with settings the test camera may not know yet: false when it does not start with them.
    bool OpenIfKnown(const char* settings)
    {
        try {
            TPtpIpCameraProcess probe(settings);
        } catch (const std::runtime_error&) {
            return false;
        }
        OpenWith(settings);
        return true;
    }
    void TearDown() override
    {
        if (lib.SetWaitCallback)
            lib.SetWaitCallback(nullptr, nullptr);
        ConformanceBase::TearDown();
        // A call given up may still run inside libgphoto2; with the camera gone it ends, and the
        // next test must find the library free.
        camera.reset();
        for (int i = 0; i < 600; ++i) {
            lib.Connect(0);
            if (lib.Failure().find("still busy") == std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        lib.DisConnect(0);
        unsetenv("KAVELO_GPHOTO2_TIMEOUT");
    }

    // The names of pictures 1 to Count().
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int32_t i = 1, n = Count(); i <= n; ++i) {
            lib.SetPropCurrentPicture(0, i);
            names.push_back(lib.GetPropFileName(0));
        }
        return names;
    }

    void SetCaptureMode(int32_t mode)
    {
        TCaptureProp capture{};
        lib.GetCaptureProp(0, &capture);
        capture.CaptureMode = mode;
        lib.SetCaptureProp(0, &capture);
        ASSERT_EQ(lib.Failure(), "");
    }
};

TEST_F(PtpIpCameraFaults, TheCameraIsSwitchedOffDuringATransfer)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith("vanish=drop;stored=1"));
    ExpectATransferCutHalfway();
}

TEST_F(PtpIpCameraFaults, TheCameraFallsSilentDuringATransfer)
{
    // The connection stays open and nothing more comes: the wait is bounded.
    setenv("KAVELO_GPHOTO2_TIMEOUT", "2", 1);
    ASSERT_NO_FATAL_FAILURE(OpenWith("vanish=stall;stored=1"));
    ExpectATransferCutHalfway();
    // The stuck call still holds the camera: no second connection is opened beside it.
    lib.Connect(0);
    EXPECT_EQ(lib.Kind(), TARN_REFUSED);
    EXPECT_NE(lib.Failure().find("still busy"), std::string::npos) << lib.Failure();
}

TEST_F(PtpIpCameraFaults, AfterTheCameraVanishesEveryCameraCallFails)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith("stored=2"));
    EXPECT_EQ(Count(), 2);
    camera->Vanish();
    ExpectEveryCameraCallFails(true);
    lib.InitControl();
    EXPECT_EQ(lib.Failure(), "");
    connected = false;
}

TEST_F(PtpIpCameraFaults, AFullCardReportsNoRoomAndRefusesACapture)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith("full=1;stored=2"));
    EXPECT_EQ(lib.GetRemainCount(0), 0);
    lib.Capture(0, 0);
    EXPECT_NE(lib.Failure(), "");
    EXPECT_EQ(Count(), 2);
}

TEST_F(PtpIpCameraFaults, NoCameraAnswersOnThePort)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith(""));
    lib.DisConnect(0);
    connected = false;
    const std::string port = camera->PortPath();
    camera.reset(); // nothing listens there any more
    lib.Connect(0);
    const std::string reason = lib.Failure();
    EXPECT_NE(reason, "");
    EXPECT_NE(reason.find(port), std::string::npos) << reason;
}

// The bridge with the test camera: what it promises beyond the interface's
// minimum, picture by picture.
using PtpIpCamera = PtpIpCameraFaults;

TEST_F(PtpIpCamera, APictureNotKeptOnTheCardStaysOnTheCameraUntilReleased)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith("stored=2"));
    ASSERT_TRUE(lib.ReleaseCapture);
    const int32_t before = Count();
    ASSERT_NO_FATAL_FAILURE(SetCaptureMode(2));
    lib.Capture(0, 0);
    ASSERT_EQ(lib.Failure(), "");
    std::string name;
    const auto first = Fetch(1, &name);
    // Downloading deleted nothing: the picture can be read again.
    EXPECT_EQ(Fetch(1), first);
    // The caller failed to store it and never released it: it is still on the camera.
    ASSERT_NO_FATAL_FAILURE(SetCaptureMode(1));
    EXPECT_EQ(Count(), before + 1);
    EXPECT_EQ(Names().back(), name);
    // Released, every file of that capture goes, whatever the mode is now.
    lib.ReleaseCapture(0);
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_EQ(Count(), before);
    // A picture kept on the card after one that was not stays there.
    lib.Capture(0, 0);
    ASSERT_EQ(lib.Failure(), "");
    const std::string kept = Names().back();
    Fetch(Count());
    lib.ReleaseCapture(0);
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_EQ(Count(), before + 1);
    EXPECT_EQ(Names().back(), kept);
}

TEST_F(PtpIpCamera, EraseLastErasesOnlyWhatThisConnectionTook)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith("stored=3"));
    const std::vector<std::string> users = Names();
    ASSERT_EQ(users.size(), 3u);
    lib.EraseLast(0);
    EXPECT_EQ(lib.Kind(), TARN_REFUSED) << "no picture was taken, none may be erased";
    EXPECT_EQ(Names(), users);
    lib.Capture(0, 0);
    ASSERT_EQ(lib.Failure(), "");
    EXPECT_EQ(Count(), 4);
    lib.EraseLast(0);
    EXPECT_EQ(lib.Failure(), "");
    EXPECT_EQ(Names(), users) << "the test shot went, the user's pictures stayed";
    lib.EraseLast(0);
    EXPECT_EQ(lib.Kind(), TARN_REFUSED) << "that capture is erased already";
    EXPECT_EQ(Names(), users);
}

TEST_F(PtpIpCamera, TheCapturedPictureIsHandedOverWhateverTheCardsDates)
{
    // The card's pictures are dated an hour after the camera's clock.
    if (!OpenIfKnown("stored=3;skew=3600"))
        GTEST_SKIP() << "the test camera has no skew= setting";
    const std::vector<std::string> users = Names();
    std::vector<std::vector<std::uint8_t>> userBytes;
    for (int32_t i = 1; i <= 3; ++i)
        userBytes.push_back(Fetch(i));
    for (const int32_t mode : {1, 2}) {
        SCOPED_TRACE("capture mode " + std::to_string(mode));
        ASSERT_NO_FATAL_FAILURE(SetCaptureMode(mode));
        lib.Capture(0, 0);
        ASSERT_EQ(lib.Failure(), "");
        // As the panel selects it: the count with the picture on the card, else picture 1.
        std::string name;
        const auto bytes = Fetch(mode == 1 ? Count() : 1, &name);
        EXPECT_EQ(std::find(users.begin(), users.end(), name), users.end()) << name << " is the user's";
        EXPECT_EQ(std::find(userBytes.begin(), userBytes.end(), bytes), userBytes.end());
        lib.EraseLast(0);
        EXPECT_EQ(lib.Failure(), "");
        ASSERT_NO_FATAL_FAILURE(SetCaptureMode(1));
        EXPECT_EQ(Names(), users);
    }
}

namespace {

struct TWaitLog {
    const TLibrary* Lib = nullptr;
    std::thread::id Caller;
    std::vector<int32_t> Elapsed;
    bool OtherThread = false;
    int32_t NestedKind = -1;
};

int32_t OnWait(int32_t elapsedMs, void* userData)
{
    auto* log = static_cast<TWaitLog*>(userData);
    log->Elapsed.push_back(elapsedMs);
    log->OtherThread |= std::this_thread::get_id() != log->Caller;
    if (log->NestedKind < 0) {
        log->Lib->GetPropPicCount(0);
        log->NestedKind = log->Lib->Kind();
    }
    return log->Elapsed.size() >= 3 ? 1 : 0;
}

} // namespace

TEST_F(PtpIpCamera, AWaitCanBeGivenUpAndNoSecondConnectionOpensBesideIt)
{
    // The camera stops answering halfway through the download, keeping its connection.
    ASSERT_NO_FATAL_FAILURE(OpenWith("vanish=stall;stored=1"));
    ASSERT_TRUE(lib.SetWaitCallback);
    lib.SetPropCurrentPicture(0, 1);
    const int32_t size = lib.GetPropPicSize(0);
    ASSERT_GT(size, 0);
    TWaitLog log;
    log.Lib = &lib;
    log.Caller = std::this_thread::get_id();
    lib.SetWaitCallback(&OnWait, &log);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0xA5);
    lib.GetPicture(0, size, buffer.data(), nullptr, nullptr);
    EXPECT_EQ(lib.Kind(), TARN_CANCELLED) << lib.Failure();
    lib.SetWaitCallback(nullptr, nullptr);
    ASSERT_FALSE(log.Elapsed.empty());
    EXPECT_FALSE(log.OtherThread) << "the wait callback ran on another thread";
    EXPECT_TRUE(std::is_sorted(log.Elapsed.begin(), log.Elapsed.end()));
    EXPECT_EQ(log.NestedKind, TARN_REFUSED) << "a call from inside the wait callback";
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), size) << "a cancelled download wrote to the buffer";
    // The connection is over, and the call given up still runs: no new connection beside it.
    lib.GetPropPicCount(0);
    EXPECT_EQ(lib.Kind(), TARN_FAILED);
    connected = false;
    lib.Connect(0);
    EXPECT_EQ(lib.Kind(), TARN_REFUSED);
    EXPECT_NE(lib.Failure().find("still busy"), std::string::npos) << lib.Failure();
}

TEST_F(PtpIpCamera, TwoThreadsShareTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith("stored=3"));
    auto work = [this](bool count) {
        int failures = 0;
        for (int i = 0; i < 20; ++i) {
            const int32_t n = count ? lib.GetPropPicCount(0) : lib.GetRemainCount(0);
            failures += lib.Kind() != 0 || (count ? n != 3 : n <= 0);
        }
        return failures;
    };
    auto other = std::async(std::launch::async, work, false);
    EXPECT_EQ(work(true), 0);
    EXPECT_EQ(other.get(), 0);
}

TEST_F(PtpIpCamera, ConnectingAndDisconnectingCloseNoneOfTheProgramsFiles)
{
    // libgphoto2's PTP/IP disconnect closes descriptor 0, which the program may hold.
    struct stat before {};
    ASSERT_EQ(fstat(0, &before), 0) << "the test needs a standard input";
    ASSERT_NO_FATAL_FAILURE(OpenWith("stored=1"));
    for (int i = 0; i < 2; ++i) {
        lib.DisConnect(0);
        EXPECT_EQ(lib.Failure(), "");
        struct stat after {};
        ASSERT_EQ(fstat(0, &after), 0) << "descriptor 0 was closed";
        EXPECT_TRUE(after.st_dev == before.st_dev && after.st_ino == before.st_ino) << "descriptor 0 was replaced";
        lib.Connect(0);
        EXPECT_EQ(lib.Failure(), "");
    }
}
