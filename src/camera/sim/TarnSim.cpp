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

constexpr std::size_t kMaxLogBytes = 1 << 20;

struct TWorld {
    std::mutex Lock;
    bool ConfigLoaded = false;
    std::string ConfigError; // a bad KAVELO_SIM makes InitControl fail
    TSimConfig Config;
    std::vector<TSimCamera> Cameras;
    bool Initialised = false;
    long Calls = 0;
    bool Vanished = false;
    std::string CallLog;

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

    void EnsureConfig()
    {
        if (ConfigLoaded)
            return;
        const char* text = std::getenv("KAVELO_SIM");
        // The camera the program is set up for, unless KAVELO_SIM names one.
        std::string settings;
        const char* type = std::getenv("KAVELO_CAMERA_TYPE");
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

thread_local bool tFailed = false;
thread_local std::string tReason;
thread_local std::string tText; // backs the strings handed out

void Succeed()
{
    tFailed = false;
    tReason.clear();
}

void Fail(const std::string& reason)
{
    tFailed = true;
    tReason = reason;
}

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
    ++w.Calls;
    if (w.Config.VanishAfter >= 0 && w.Calls > w.Config.VanishAfter)
        w.Vanished = true;
    if (w.Config.Fail.count(name)) {
        Fail(std::string(name) + " failed (simulated fault)");
        return false;
    }
    return true;
}

// The camera a call addresses, or nullptr with the reason set.
TSimCamera* Camera(TWorld& w, int32_t cam, bool mustBeConnected = true)
{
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

// Runs one camera call: the common checks, then body(camera).
template <class R, class F>
R CameraCall(const char* name, std::initializer_list<long> args, int32_t cam, R failValue, F&& body,
             bool mustBeConnected = true)
{
    Succeed();
    TWorld& w = World();
    std::lock_guard<std::mutex> guard(w.Lock);
    if (!Enter(w, name, Describe(name, args)))
        return failValue;
    TSimCamera* camera = Camera(w, cam, mustBeConnected);
    if (!camera)
        return failValue;
    try {
        return body(*camera);
    } catch (const std::bad_alloc&) {
        Fail(std::string(name) + ": out of memory");
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    return failValue;
}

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

int32_t InitControl(void)
{
    Succeed();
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
    return CameraCall<int32_t>("GetPropPicSize", {cam}, cam, 0, [](TSimCamera& c) { return c.SelectedSize(); });
}

const char* GetPropFileName(int32_t cam)
{
    tText.clear();
    CameraProc("GetPropFileName", {cam}, cam, [](TSimCamera& c) { tText = c.SelectedFileName(); });
    return tText.c_str();
}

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
                throw TSimFault("GetPicture: negative size " + std::to_string(size));
            if (size > 0 && !buffer)
                throw TSimFault("GetPicture: no buffer");
            auto picture = c.SelectedBytes();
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

    const std::size_t total = std::min(static_cast<std::size_t>(size), bytes->size());
    auto* out = static_cast<std::uint8_t*>(buffer);
    // About fifty progress steps a picture, in chunks of 4 to 64 KiB.
    const std::size_t chunkBytes = std::clamp<std::size_t>(total / 50, 4096, 65536);
    std::size_t done = 0;
    while (done < total || (total == 0 && done == 0)) {
        const std::size_t chunk = std::min(chunkBytes, total - done);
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
        std::ofstream copy(record + "/" + name, std::ios::binary | std::ios::trunc);
        copy.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(total));
    }
    Succeed();
    return 0;
}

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
    return CameraCall<int32_t>("GetPropOpticalZoom", {cam}, cam, 0, [](TSimCamera& c) { return c.Settings.Zoom; });
}

void SetPropOpticalZoom(int32_t cam, int32_t position)
{
    CameraProc("SetPropOpticalZoom", {cam, position}, cam, [&](TSimCamera& c) { c.SetZoom(position); });
}

int32_t GetPropFlash(int32_t cam)
{
    return CameraCall<int32_t>("GetPropFlash", {cam}, cam, 0, [](TSimCamera& c) { return c.Settings.Flash; });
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

int32_t TarnLastError(char* reason, int32_t reasonSize)
{
    if (reason && reasonSize > 0) {
        const std::size_t n = std::min(tReason.size(), static_cast<std::size_t>(reasonSize - 1));
        std::memcpy(reason, tReason.data(), n);
        reason[n] = '\0';
    }
    return tFailed ? 1 : 0;
}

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
    tText = w.CallLog;
    return tText.c_str();
}

} // extern "C"
