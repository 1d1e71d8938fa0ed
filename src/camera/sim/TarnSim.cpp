// The exported C functions of the simulated camera library. Each call is
// counted and logged, may be made to fail by the configured faults, and
// reports failure through TarnLastError instead of raising.

#include "camera/TarnApi.h"
#include "camera/sim/SimCamera.h"
#include "camera/sim/SimConfig.h"
#include "camera/sim/TarnSim.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Limit of the in-memory call log; beyond it Enter drops roughly the older half.
constexpr std::size_t kMaxLogBytes = 1 << 20;

// The single process-wide simulator state, reached through World(). The exported calls take Lock
// before they read or change any field.
struct TWorld {
    std::mutex Lock;
    bool ConfigLoaded = false;
    std::string ConfigError; // a bad KAVELO_SIM makes InitControl fail
    TSimConfig Config;
    std::vector<TSimCamera> Cameras;
    bool Initialised = false;
    long Calls = 0;
    // Set once Calls passes VanishAfter or a transfer is cut. While it is set, Camera() rejects
    // every camera call and GetPropCameraCount reports 0; only Reset clears it.
    bool Vanished = false;
    std::string CallLog;
    // Stored by SetWaitCallback and passed to WaitAsSlow for slow calls.
    TTarnWaitCallback WaitCallback = nullptr;
    void* WaitUserData = nullptr;

    // Rebuilds the cameras from scratch, so connections and pictures are lost, and clears the
    // count and log. Initialised is left as it was, so an initialised library stays usable after
    // reconfiguring.
    void Reset(const TSimConfig& config)
    {
        Config = config;
        ConfigLoaded = true;
        ConfigError.clear();
        Cameras.clear();
        for (int i = 0; i < config.Cameras; ++i)
            Cameras.emplace_back(config.Type, config, i);
        Calls = 0;
        Vanished = false;
        CallLog.clear();
    }

    // Reads the environment once, on first use. After TarnSimConfigure has run, ConfigLoaded is
    // already set, so the environment is never read.
    void EnsureConfig()
    {
        if (ConfigLoaded)
            return;
        const char* text = std::getenv("KAVELO_SIM");
        // The camera the program is set up for, unless KAVELO_SIM names one.
        std::string settings;
        const char* type = std::getenv("KAVELO_CAMERA_TYPE");
        // Only a single digit from 0 to 7 is taken as a camera type; any other value is ignored.
        if (type && type[0] >= '0' && type[0] <= '7' && type[1] == '\0')
            settings = std::string("type=") + type + ";";
        settings += text ? text : "";
        try {
            Reset(ParseSimConfig(settings));
        } catch (const std::exception& e) {
            Reset(TSimConfig());
            ConfigError = std::string("KAVELO_SIM: ") + e.what();
        }
    }
};

TWorld& World()
{
    static TWorld world;
    return world;
}

// Each thread keeps its own error state, so TarnLastError reports the outcome of that thread's
// last call.
thread_local int tKind = 0; // of the last call's failure; 0 when it succeeded
thread_local std::string tReason;
// A string returned by GetPropFileName or TarnSimCallLog stays valid only until the same thread
// makes the next such call.
thread_local std::string tText; // backs the strings handed out
thread_local bool tInWait = false; // the wait callback runs

void Succeed()
{
    tKind = 0;
    tReason.clear();
}

void Fail(const std::string& reason, int kind = TARN_FAILED)
{
    tKind = kind;
    tReason = reason;
}

// The wait callback may not call back into the library (it would wait on itself).
bool RefusedInWait()
{
    // tInWait is per thread, so only a call made from the waiting thread is refused. Other threads
    // proceed, because the slow wait has released the lock.
    if (!tInWait)
        return false;
    Fail("The camera library was called from its wait callback", TARN_REFUSED);
    return true;
}

// For example, "SetPropFlash" with {0, 2} gives "SetPropFlash(0, 2)".
std::string Describe(const char* name, std::initializer_list<long> args)
{
    std::string line = name;
    line += '(';
    bool first = true;
    for (long a : args) {
        if (!first)
            line += ", ";
        line += std::to_string(a);
        first = false;
    }
    line += ')';
    return line;
}

// Logs and counts the call and applies the switched-on faults. Returns false
// (with the reason set) when the call must fail before doing anything.
bool Enter(TWorld& w, const char* name, const std::string& description)
{
    w.EnsureConfig();
    if (w.CallLog.size() > kMaxLogBytes)
        w.CallLog.erase(0, w.CallLog.find('\n', w.CallLog.size() / 2) + 1);
    w.CallLog += description;
    w.CallLog += '\n';
    if (!w.Config.CallLog.empty()) {
        // The file is reopened and appended on every call, so it keeps every line even after the
        // in-memory log is trimmed.
        std::ofstream file(w.Config.CallLog, std::ios::app);
        file << description << '\n';
    }
    ++w.Calls;
    // A negative VanishAfter turns this off. With VanishAfter 3, the fourth call and every later
    // one find the camera gone, including the call that crossed the limit, because Vanished is set
    // before the camera is looked up.
    if (w.Config.VanishAfter >= 0 && w.Calls > w.Config.VanishAfter)
        w.Vanished = true;
    // The failure fault is checked before the busy one, so a name in both lists gets the plain
    // failure.
    if (w.Config.Fail.count(name)) {
        Fail(std::string(name) + " failed (simulated fault)");
        return false;
    }
    if (w.Config.Busy.count(name)) {
        Fail(std::string(name) + ": the camera is busy", TARN_REFUSED);
        return false;
    }
    return true;
}

// A slow call: waits ms (-1: until the caller gives up), calling the wait
// callback every 100 ms. False, with the failure set, when the wait was given
// up, or when it could not end at all for want of a callback.
bool WaitAsSlow(const char* name, long ms, TTarnWaitCallback callback, void* userData)
{
    // An endless wait with no callback could never end, so it fails at once.
    if (ms < 0 && !callback) {
        Fail(std::string(name) + ": the camera stopped answering");
        return false;
    }
    long elapsed = 0;
    while (ms < 0 || elapsed < ms) {
        // A wait of 250 ms sleeps 100, 100 and 50. The callback runs after the first two steps but
        // not after the last, because by then the wait is over.
        const long step = ms < 0 ? 100 : std::min(100L, ms - elapsed);
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        elapsed += step;
        if (callback && (ms < 0 || elapsed < ms)) {
            tInWait = true;
            // The callback receives the milliseconds waited so far, capped to fit an int32_t.
            const int32_t giveUp = callback(static_cast<int32_t>(std::min<long>(elapsed, INT32_MAX)), userData);
            tInWait = false;
            if (giveUp) {
                Fail(std::string(name) + ": the wait for the camera was given up", TARN_CANCELLED);
                return false;
            }
        }
    }
    return true;
}

// The camera a call addresses, or nullptr with the reason set.
TSimCamera* Camera(TWorld& w, int32_t cam, bool mustBeConnected = true)
{
    // The checks run in this order: initialisation, disappearance, camera number, connection. The
    // first check that fails sets the reason.
    if (!w.Initialised) {
        Fail("The camera library is not initialised (InitControl was not called)");
        return nullptr;
    }
    if (w.Vanished) {
        Fail("The camera does not respond (disconnected)");
        return nullptr;
    }
    if (cam < 0 || cam >= static_cast<int32_t>(w.Cameras.size())) {
        Fail("There is no camera number " + std::to_string(cam));
        return nullptr;
    }
    TSimCamera& camera = w.Cameras[static_cast<std::size_t>(cam)];
    if (mustBeConnected && !camera.Connected) {
        Fail("Camera " + std::to_string(cam) + " is not connected");
        return nullptr;
    }
    return &camera;
}

// Runs one camera call: the common checks, a slow call's wait, then body(camera).
template <class R, class F>
R CameraCall(const char* name, std::initializer_list<long> args, int32_t cam, R failValue, F&& body,
             bool mustBeConnected = true)
{
    Succeed();
    if (RefusedInWait())
        return failValue;
    TWorld& w = World();
    // A unique_lock is needed because a slow call releases and retakes the lock around its wait.
    std::unique_lock<std::mutex> guard(w.Lock);
    if (!Enter(w, name, Describe(name, args)))
        return failValue;
    TSimCamera* camera = Camera(w, cam, mustBeConnected);
    if (!camera)
        return failValue;
    if (const auto slow = w.Config.Slow.find(name); slow != w.Config.Slow.end()) {
        const long ms = slow->second;
        TTarnWaitCallback callback = w.WaitCallback;
        void* userData = w.WaitUserData;
        // The lock is dropped so other threads are not blocked during the wait. Callback and user
        // data were copied first because SetWaitCallback may change them meanwhile.
        guard.unlock();
        const bool waited = WaitAsSlow(name, ms, callback, userData);
        guard.lock();
        // The world may have been made anew meanwhile.
        const std::string reason = tReason;
        const int kind = tKind;
        // The camera is looked up again because a Reset while unlocked rebuilds Cameras, which
        // would leave the old pointer dangling.
        camera = Camera(w, cam, mustBeConnected);
        if (!camera)
            return failValue;
        if (!waited) {
            // A wait given up leaves the connection over.
            if (kind == TARN_CANCELLED)
                camera->Connected = false;
            Fail(reason, kind);
            return failValue;
        }
        // A refused call from inside the wait is no failure of this one.
        Succeed();
    }
    // The body runs with the lock held. A TSimFault keeps its own kind; any other exception
    // becomes TARN_FAILED.
    try {
        return body(*camera);
    } catch (const std::bad_alloc&) {
        Fail(std::string(name) + ": out of memory");
    } catch (const TSimFault& e) {
        Fail(e.what(), e.Kind());
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    return failValue;
}

// For calls without a result, failure shows only through TarnLastError; the camera must always be
// connected.
template <class F>
void CameraProc(const char* name, std::initializer_list<long> args, int32_t cam, F&& body)
{
    CameraCall<int>(name, args, cam, 0, [&](TSimCamera& c) {
        body(c);
        return 0;
    });
}

} // namespace

extern "C" {

// Enter runs first, so even a failing InitControl is logged and counted, and a configured
// InitControl fault is reported ahead of a settings error.
int32_t InitControl(void)
{
    Succeed();
    if (RefusedInWait())
        return -1;
    TWorld& w = World();
    std::lock_guard<std::mutex> guard(w.Lock);
    if (!Enter(w, "InitControl", "InitControl()"))
        return -1;
    if (!w.ConfigError.empty()) {
        Fail(w.ConfigError);
        return -1;
    }
    w.Initialised = true;
    return 0;
}

int32_t GetPropCameraCount(void)
{
    Succeed();
    if (RefusedInWait())
        return 0;
    TWorld& w = World();
    std::lock_guard<std::mutex> guard(w.Lock);
    if (!Enter(w, "GetPropCameraCount", "GetPropCameraCount()"))
        return 0;
    if (!w.Initialised) {
        Fail("The camera library is not initialised (InitControl was not called)");
        return 0;
    }
    // An unplugged camera is simply not found any more.
    return w.Vanished ? 0 : static_cast<int32_t>(w.Cameras.size());
}

// The camera may be addressed while unconnected, but InitControl must have been called and the
// camera must not have vanished.
int32_t Connect(int32_t cam)
{
    return CameraCall<int32_t>("Connect", {cam}, cam, -1, [](TSimCamera& c) {
        c.Connect();
        return 0;
    }, false);
}

int32_t DisConnect(int32_t cam)
{
    return CameraCall<int32_t>("DisConnect", {cam}, cam, -1, [](TSimCamera& c) {
        c.DisConnect();
        return 0;
    }, false);
}

void SetLcdMode(int32_t cam, int32_t mode)
{
    CameraProc("SetLcdMode", {cam, mode}, cam, [&](TSimCamera& c) { c.SetLcdMode(mode); });
}

// arg is only logged.
int32_t Capture(int32_t cam, int32_t arg)
{
    return CameraCall<int32_t>("Capture", {cam, arg}, cam, -1, [](TSimCamera& c) {
        c.Capture();
        return 0;
    });
}

int32_t GetPropPicCount(int32_t cam)
{
    return CameraCall<int32_t>("GetPropPicCount", {cam}, cam, 0, [](TSimCamera& c) { return c.PicCount(); });
}

int32_t GetRemainCount(int32_t cam)
{
    return CameraCall<int32_t>("GetRemainCount", {cam}, cam, 0, [](TSimCamera& c) { return c.RemainCount(); });
}

void SetPropCurrentPicture(int32_t cam, int32_t index)
{
    CameraProc("SetPropCurrentPicture", {cam, index}, cam, [&](TSimCamera& c) { c.SelectPicture(index); });
}

int32_t GetPropPicSize(int32_t cam)
{
    return CameraCall<int32_t>("GetPropPicSize", {cam}, cam, 0, [](TSimCamera& c) {
        // With Misreport -10, a 5000-byte picture is listed as 4990, which GetPicture then
        // refuses; the clamp keeps the result within 0..INT32_MAX, and a size of 0 or less is
        // passed on unchanged.
        const int32_t size = c.SelectedSize();
        // misreport: a listing that no longer matches the file.
        return size > 0 ? static_cast<int32_t>(std::clamp<long>(size + World().Config.Misreport, 0, INT32_MAX)) : size;
    });
}

const char* GetPropFileName(int32_t cam)
{
    // Cleared first, so a failed call returns an empty string.
    tText.clear();
    CameraProc("GetPropFileName", {cam}, cam, [](TSimCamera& c) { tText = c.SelectedFileName(); });
    return tText.c_str();
}

// size must equal the listed picture's byte count exactly, so callers ask GetPropPicSize first.
// The bytes reach buffer only after every progress step has passed.
int32_t GetPicture(int32_t cam, int32_t size, void* buffer, TTarnProgressCallback callback, void* userData)
{
    // Take the bytes under the lock, then transfer without it, so a progress
    // listener may do what it likes.
    bool dropHalfway = false;
    long rate = 0;
    std::string record, name;
    const auto bytes = CameraCall<std::shared_ptr<const std::vector<std::uint8_t>>>(
        "GetPicture", {cam, size}, cam, nullptr, [&](TSimCamera& c) {
            if (size < 0)
                throw TSimFault("GetPicture: negative size " + std::to_string(size), TARN_REFUSED);
            if (size > 0 && !buffer)
                throw TSimFault("GetPicture: no buffer", TARN_REFUSED);
            // The shared pointer keeps these bytes alive after the lock is released, even if the
            // card changes meanwhile.
            auto picture = c.SelectedBytes();
            // The whole file or nothing: a size that does not match is never cut or padded.
            if (picture->size() != static_cast<std::size_t>(size))
                throw TSimFault("GetPicture: the picture has " + std::to_string(picture->size()) +
                                    " bytes, not the " + std::to_string(size) + " asked for",
                                TARN_REFUSED);
            // With VanishInTransfer 2, the first transfer counts it down to 1 and completes, and
            // the second reaches 0 and is cut.
            TWorld& w = World();
            // Counted down by every transfer; the one that reaches 0 is cut.
            if (w.Config.VanishInTransfer > 0)
                dropHalfway = --w.Config.VanishInTransfer == 0;
            rate = w.Config.Rate;
            record = w.Config.Record;
            name = c.SelectedFileName();
            return picture;
        });
    if (!bytes)
        return -1;

    const std::size_t total = bytes->size();
    auto* out = static_cast<std::uint8_t*>(buffer);
    // About fifty progress steps a picture, in chunks of 4 to 64 KiB.
    const std::size_t chunkBytes = std::clamp<std::size_t>(total / 50, 4096, 65536);
    std::size_t done = 0;
    // An empty picture still gets one progress report, 0 of 0, and the break then ends the loop.
    while (done < total || (total == 0 && done == 0)) {
        const std::size_t chunk = std::min(chunkBytes, total - done);
        // The cut falls on the first chunk that would pass the midpoint. The lock is retaken
        // because Vanished is shared state.
        if (dropHalfway && done + chunk > total / 2) {
            TWorld& w = World();
            std::lock_guard<std::mutex> guard(w.Lock);
            w.Vanished = true;
            Fail("The camera was disconnected during the transfer");
            return -1;
        }
        done += chunk;
        if (rate > 0 && chunk > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(chunk) * 1000000 / rate));
        if (callback) {
            const TTransferProgress progress{static_cast<int32_t>(done), static_cast<int32_t>(total)};
            // The callback runs without the lock, so it may call the library from this thread.
            callback(nullptr, &progress, userData);
        }
        if (total == 0)
            break;
    }
    // Handed over once the whole transfer has succeeded: a cut one leaves the buffer as it was.
    if (total > 0)
        std::memcpy(out, bytes->data(), total);
    // What the camera delivered, for tests to compare with what was made of it.
    if (!record.empty()) {
        // The file is named after the picture inside the Record directory and overwritten each
        // time.
        std::ofstream copy(record + "/" + name, std::ios::binary | std::ios::trunc);
        copy.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(total));
    }
    // A library call made from the progress callback on this thread would have replaced the error
    // state; this restores success for the transfer.
    Succeed();
    return 0;
}

// The erase calls return -1 on any failure and 0 on success.
int32_t EraseAll(int32_t cam)
{
    return CameraCall<int32_t>("EraseAll", {cam}, cam, -1, [](TSimCamera& c) {
        c.EraseAll();
        return 0;
    });
}

int32_t EraseLast(int32_t cam)
{
    return CameraCall<int32_t>("EraseLast", {cam}, cam, -1, [](TSimCamera& c) {
        c.EraseLast();
        return 0;
    });
}

int32_t ErasePicture(int32_t cam)
{
    return CameraCall<int32_t>("ErasePicture", {cam}, cam, -1, [](TSimCamera& c) {
        c.ErasePicture();
        return 0;
    });
}

int32_t GetPropOpticalZoom(int32_t cam)
{
    return CameraCall<int32_t>("GetPropOpticalZoom", {cam}, cam, 0, [](TSimCamera& c) { return c.Zoom(); });
}

void SetPropOpticalZoom(int32_t cam, int32_t position)
{
    CameraProc("SetPropOpticalZoom", {cam, position}, cam, [&](TSimCamera& c) { c.SetZoom(position); });
}

int32_t GetPropFlash(int32_t cam)
{
    return CameraCall<int32_t>("GetPropFlash", {cam}, cam, 0, [](TSimCamera& c) { return c.Flash(); });
}

void SetPropFlash(int32_t cam, int32_t mode)
{
    CameraProc("SetPropFlash", {cam, mode}, cam, [&](TSimCamera& c) { c.SetFlash(mode); });
}

void SetPropResolution(int32_t cam, int32_t code)
{
    CameraProc("SetPropResolution", {cam, code}, cam, [&](TSimCamera& c) { c.SetResolution(code); });
}

void SetPropIsoSpeed(int32_t cam, int32_t index)
{
    CameraProc("SetPropIsoSpeed", {cam, index}, cam, [&](TSimCamera& c) { c.SetIsoSpeed(index); });
}

void SetPropWhiteBalance(int32_t cam, int32_t code)
{
    CameraProc("SetPropWhiteBalance", {cam, code}, cam, [&](TSimCamera& c) { c.SetWhiteBalance(code); });
}

void SetPropExpoBias(int32_t cam, int32_t tenthsEv)
{
    CameraProc("SetPropExpoBias", {cam, tenthsEv}, cam, [&](TSimCamera& c) { c.SetExpoBias(tenthsEv); });
}

void SetPropMetering(int32_t cam, int32_t code)
{
    CameraProc("SetPropMetering", {cam, code}, cam, [&](TSimCamera& c) { c.SetMetering(code); });
}

void SetPropFocusMode(int32_t cam, int32_t mode)
{
    CameraProc("SetPropFocusMode", {cam, mode}, cam, [&](TSimCamera& c) { c.SetFocusMode(mode); });
}

void SetPropFocusPosition(int32_t cam, int32_t position)
{
    CameraProc("SetPropFocusPosition", {cam, position}, cam, [&](TSimCamera& c) { c.SetFocusPosition(position); });
}

void GetExposureProp(int32_t cam, TExposureProp* prop)
{
    CameraProc("GetExposureProp", {cam}, cam, [&](TSimCamera& c) {
        if (!prop)
            throw TSimFault("GetExposureProp: no record");
        *prop = c.Settings.Exposure;
    });
}

void SetExposureProp(int32_t cam, const TExposureProp* prop)
{
    CameraProc("SetExposureProp",
               {cam, prop ? prop->ExposureMode : 0, prop ? prop->ApertureCode : 0,
                prop ? prop->ApertureDivisor : 0, prop ? prop->ShutterCode : 0},
               cam, [&](TSimCamera& c) {
                   if (!prop)
                       throw TSimFault("SetExposureProp: no record");
                   c.SetExposureProp(*prop);
               });
}

void GetCaptureProp(int32_t cam, TCaptureProp* prop)
{
    CameraProc("GetCaptureProp", {cam}, cam, [&](TSimCamera& c) {
        if (!prop)
            throw TSimFault("GetCaptureProp: no record");
        *prop = c.CaptureProp;
    });
}

void SetCaptureProp(int32_t cam, const TCaptureProp* prop)
{
    CameraProc("SetCaptureProp", {cam, prop ? prop->CaptureMode : 0}, cam, [&](TSimCamera& c) {
        if (!prop)
            throw TSimFault("SetCaptureProp: no record");
        c.SetCaptureProp(*prop);
    });
}

int32_t GetPropSupport(int32_t cam)
{
    // A configured Support value overrides the camera's own answer.
    return CameraCall<int32_t>("GetPropSupport", {cam}, cam, 0, [](TSimCamera& c) {
        const auto& claimed = World().Config.Support;
        return claimed ? *claimed : c.Support();
    });
}

int32_t ReleaseCapture(int32_t cam)
{
    return CameraCall<int32_t>("ReleaseCapture", {cam}, cam, -1, [](TSimCamera& c) {
        c.ReleaseCapture();
        return 0;
    });
}

int32_t StartLiveView(int32_t cam)
{
    // Unlike most calls, live view reports success as 1 and failure as 0.
    return CameraCall<int32_t>("StartLiveView", {cam}, cam, 0, [](TSimCamera& c) {
        c.StartLiveView();
        return 1;
    });
}

int32_t GetLiveViewFrame(int32_t cam, void* buffer, int32_t size)
{
    // Returns the number of bytes copied. A frame larger than the buffer is refused, not cut.
    return CameraCall<int32_t>("GetLiveViewFrame", {cam, size}, cam, 0, [buffer, size](TSimCamera& c) {
        if (!buffer || size <= 0)
            throw TSimFault("GetLiveViewFrame needs a buffer and its size", TARN_REFUSED);
        const TSimLiveView::TFrame frame = c.LiveViewFrame();
        if (frame->size() > static_cast<std::size_t>(size))
            throw TSimFault("The live view frame has " + std::to_string(frame->size()) + " bytes, the buffer " +
                                std::to_string(size),
                            TARN_REFUSED);
        std::memcpy(buffer, frame->data(), frame->size());
        return static_cast<int32_t>(frame->size());
    });
}

int32_t StopLiveView(int32_t cam)
{
    return CameraCall<int32_t>("StopLiveView", {cam}, cam, 0, [](TSimCamera& c) {
        c.StopLiveView();
        return 1;
    });
}

int32_t GetPropCameraModel(int32_t cam, char* name, int32_t size)
{
    // Returns the model's full length rather than the count copied, so a result of size or more
    // means the name was cut: "ABCDEFG" into a buffer of 4 gives "ABC" and returns 7.
    return CameraCall<int32_t>("GetPropCameraModel", {cam}, cam, 0, [name, size](TSimCamera& c) {
        if (!name || size <= 0)
            throw TSimFault("GetPropCameraModel needs a buffer and its size", TARN_REFUSED);
        const std::string model = c.ModelName();
        const std::size_t n = std::min(model.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(name, model.data(), n);
        name[n] = '\0';
        return static_cast<int32_t>(model.size());
    });
}

void SetWaitCallback(TTarnWaitCallback callback, void* userData)
{
    // No camera call: neither logged nor counted, and the last call's error stays.
    TWorld& w = World();
    std::lock_guard<std::mutex> guard(w.Lock);
    w.WaitCallback = callback;
    // With no callback, the user data is dropped as well.
    w.WaitUserData = callback ? userData : nullptr;
}

// Reads only this thread's state, so no lock is needed. A null buffer or a size of 0 or less skips
// the copy, but the kind is still returned.
int32_t TarnLastError(char* reason, int32_t reasonSize)
{
    if (reason && reasonSize > 0) {
        const std::size_t n = std::min(tReason.size(), static_cast<std::size_t>(reasonSize - 1));
        std::memcpy(reason, tReason.data(), n);
        reason[n] = '\0';
    }
    return tKind;
}

// Not logged or counted. Null means an empty settings text. If parsing throws, Reset is never
// reached, so the previous world stays as it was.
int32_t TarnSimConfigure(const char* settings)
{
    Succeed();
    TWorld& w = World();
    std::lock_guard<std::mutex> guard(w.Lock);
    try {
        w.Reset(ParseSimConfig(settings ? settings : ""));
        return 0;
    } catch (const std::exception& e) {
        Fail(std::string("Simulator settings: ") + e.what());
        return 1;
    }
}

// A test inspection: not logged or counted, and it needs neither InitControl nor a connection. An
// unknown name returns 0, which only TarnLastError tells apart from a real 0.
int32_t TarnSimProperty(int32_t cam, const char* name)
{
    Succeed();
    TWorld& w = World();
    std::lock_guard<std::mutex> guard(w.Lock);
    w.EnsureConfig();
    if (cam < 0 || cam >= static_cast<int32_t>(w.Cameras.size())) {
        Fail("There is no camera number " + std::to_string(cam));
        return 0;
    }
    const TSimCamera& c = w.Cameras[static_cast<std::size_t>(cam)];
    const TCameraSettings& s = c.Settings;
    const std::string key = name ? name : "";
    const std::pair<const char*, int32_t> values[] = {
        {"Connected", c.Connected ? 1 : 0},
        {"Lcd", s.Lcd},
        {"Flash", s.Flash},
        {"Resolution", s.Resolution},
        {"IsoSpeed", s.IsoSpeed},
        {"WhiteBalance", s.WhiteBalance},
        {"ExpoBias", s.ExpoBias},
        {"Metering", s.Metering},
        {"FocusMode", s.FocusMode},
        {"FocusPosition", s.FocusPosition},
        {"OpticalZoom", s.Zoom},
        {"ExposureMode", s.Exposure.ExposureMode},
        {"ApertureCode", s.Exposure.ApertureCode},
        {"ApertureDivisor", s.Exposure.ApertureDivisor},
        {"ShutterCode", s.Exposure.ShutterCode},
        {"CaptureMode", c.CaptureProp.CaptureMode},
        {"CurrentPicture", c.SelectedIndex()},
        {"CardCount", c.CardCount()},
        {"HeldPicture", c.HoldsPicture() ? 1 : 0},
        {"Calls", static_cast<int32_t>(std::min<long>(w.Calls, INT32_MAX))},
        {"Vanished", w.Vanished ? 1 : 0},
    };
    for (const auto& [n, v] : values)
        if (key == n)
            return v;
    Fail("No simulator property is called '" + key + "'");
    return 0;
}

const char* TarnSimCallLog(void)
{
    Succeed();
    TWorld& w = World();
    std::lock_guard<std::mutex> guard(w.Lock);
    // Copied under the lock, so the returned text cannot change while the caller reads it.
    tText = w.CallLog;
    return tText.c_str();
}

} // extern "C"
