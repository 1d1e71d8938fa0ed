#pragma once

// What the bridge's exported functions share: the one connection, its worker,
// the failure report and the checks every call makes.

#include "camera/TarnApi.h"
#include "camera/gphoto2/GpCamera.h"
#include "camera/gphoto2/GpSettingsMap.h"
#include "camera/gphoto2/GpWorker.h"

#include <libintl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace gpbridge {

// Room for pictures is reported as this when the camera does not tell.
constexpr std::int32_t kUnknownRoom = 9999;
// Free bytes are counted in pictures of this size until one is known.
constexpr std::uint64_t kAssumedPictureBytes = 8u << 20;

// A failure that the caller hears about through TarnLastError.
class EBridge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The camera lacks the setting, or this value of it: nothing changed and the
// connection stays (TARN_UNSUPPORTED).
class EUnsupported : public EBridge {
public:
    using EBridge::EBridge;
};

inline thread_local int32_t tFailed = 0; // the kind of the last failure, 0 for none
inline thread_local std::string tReason;
inline thread_local std::string tText; // backs the strings handed out

inline void Succeed()
{
    tFailed = 0;
    tReason.clear();
}

inline void Fail(const std::string& reason, int32_t kind = TARN_FAILED)
{
    tFailed = kind;
    tReason = reason;
}

inline int EnvNumber(const char* name, int low, int high, int fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return (*end || v < low || v > high) ? fallback : static_cast<int>(v);
}

// How long a camera may stay silent: KAVELO_GPHOTO2_TIMEOUT seconds (30).
inline std::chrono::milliseconds Timeout(int factor = 1)
{
    return std::chrono::seconds(EnvNumber("KAVELO_GPHOTO2_TIMEOUT", 1, 3600, 30) * factor);
}

// The program's camera type, which decides what a picture quality code means.
inline int CameraType()
{
    return EnvNumber("KAVELO_CAMERA_TYPE", 0, 7, 0);
}

inline std::string Port()
{
    const char* port = std::getenv("KAVELO_GPHOTO2_PORT");
    return port ? port : "";
}

// libgphoto2 shows its labels in the user's language when it has translations.
inline std::string Translate(const std::string& label)
{
    return dgettext("libgphoto2-6", label.c_str());
}

inline std::string JoinChoices(const std::vector<std::string>& choices)
{
    std::string text;
    for (const std::string& c : choices)
        text += (text.empty() ? "" : ", ") + c;
    return text.empty() ? "none" : text;
}

inline std::string JoinNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : " or ") + n;
    return text;
}

struct TSession {
    TGpCameraId Id;
    std::shared_ptr<TGpCamera> Camera; // used on the worker's thread only
    std::unique_ptr<TGpWorker> Worker = std::make_unique<TGpWorker>();

    // The camera is closed on its own thread, like every other call to it:
    // closing writes to the camera, which may be gone.
    ~TSession()
    {
        if (!Camera)
            return;
        if (!Worker->Abandoned()) {
            try {
                Worker->Run([camera = std::move(Camera)](const TGpWorker::TReport&) mutable { camera.reset(); },
                            Timeout());
                return;
            } catch (...) {
            }
        }
        // The worker is stuck in an earlier call; the camera goes when that call ends.
        TGpWorker last;
        try {
            last.Run([camera = std::move(Camera)](const TGpWorker::TReport&) mutable { camera.reset(); },
                     std::chrono::milliseconds(0));
        } catch (...) {
        }
    }
};

// A picture taken in capture mode 2: kept off the card. The bridge downloads
// it and removes it from the camera; until the next capture, an erase, a
// disconnection or another capture mode it is the camera's only picture.
struct THeld {
    TGpFile File;
    bool OnCamera = true;
    std::shared_ptr<const std::vector<std::uint8_t>> Bytes;
};

struct TBridge {
    std::recursive_mutex Lock;
    bool Initialised = false;
    bool Transferring = false;
    std::vector<TGpCameraId> Cameras;
    std::unique_ptr<TSession> Session;
    std::string LostReason; // why the connection ended by itself
    std::optional<std::vector<TGpFile>> Pictures; // oldest first
    std::optional<TGpFile> Selected;
    bool HeldSelected = false;
    std::optional<THeld> Held;
    std::uint64_t LastPictureBytes = 0;
    bool ExposureSent = false;
    TExposureProp Exposure{2, 0, 10, 0, 0};
    // The camera's choices for the exposure record last sent: while it still
    // shows them, reading the record back gives the codes that were sent.
    std::optional<std::string> ApertureSent, ShutterSent, ProgramSent;
    TCaptureProp CaptureRecord{1, {0, 0, 0, 0, 0, 0, 0}};

    void ForgetPictures()
    {
        Pictures.reset();
        Selected.reset();
        HeldSelected = false;
    }
};

inline TBridge& Bridge()
{
    static TBridge bridge;
    return bridge;
}

// Runs body(camera, alive) on the camera's thread and returns its result;
// each alive(count) restarts the wait and reaches onReport on this thread. A
// camera that stays silent past the bound is given up: the connection ends.
template <class R>
R OnCameraReporting(TBridge& b, std::function<R(TGpCamera&, const TGpWorker::TReport&)> body, int timeoutFactor,
                    const std::function<void(std::int64_t)>& onReport)
{
    if (!b.Session || !b.Session->Camera)
        throw EBridge(b.LostReason.empty() ? "The camera is not connected" : b.LostReason);
    auto result = std::make_shared<R>();
    auto camera = b.Session->Camera;
    try {
        b.Session->Worker->Run(
            [camera, result, body](const TGpWorker::TReport& alive) { *result = body(*camera, alive); },
            Timeout(timeoutFactor), onReport);
    } catch (const EGpTimeout& e) {
        b.LostReason = std::string("The camera stopped answering: ") + e.what();
        b.Session.reset();
        b.Held.reset();
        b.ForgetPictures();
        throw EBridge(b.LostReason);
    }
    return std::move(*result);
}

template <class R>
R OnCamera(TBridge& b, std::function<R(TGpCamera&)> body, int timeoutFactor = 1)
{
    return OnCameraReporting<R>(
        b, [body](TGpCamera& c, const TGpWorker::TReport&) { return body(c); }, timeoutFactor, {});
}

inline void OnCameraDo(TBridge& b, std::function<void(TGpCamera&)> body, int timeoutFactor = 1)
{
    OnCamera<bool>(b, [body](TGpCamera& c) { body(c); return true; }, timeoutFactor);
}

inline TGpWidget Widget(TBridge& b, const TGpSetting& setting)
{
    return OnCamera<TGpWidget>(b, [&setting](TGpCamera& c) { return c.Widget(setting.Names); });
}

// The setting as the camera offers it; failing when it has none.
inline TGpWidget Offered(TBridge& b, const TGpSetting& setting, const char* what)
{
    TGpWidget w = Widget(b, setting);
    if (!w.Found)
        throw EBridge(std::string("The camera offers no ") + what + " setting (libgphoto2 " + JoinNames(setting.Names) +
                      ")");
    return w;
}

// The setting as the camera offers it, and lets it be changed.
inline TGpWidget Required(TBridge& b, const TGpSetting& setting, const char* what)
{
    TGpWidget w = Offered(b, setting, what);
    if (w.ReadOnly)
        throw EBridge(std::string("The camera's ") + what + " setting (" + w.Name + ") cannot be changed");
    return w;
}

inline void SetChoice(TBridge& b, const TGpWidget& w, std::size_t index)
{
    const std::string choice = w.Choices.at(index);
    OnCameraDo(b, [w, choice](TGpCamera& c) { c.SetChoice(w, choice); });
}

inline void SetValue(TBridge& b, const TGpWidget& w, float value)
{
    OnCameraDo(b, [w, value](TGpCamera& c) { c.SetValue(w, value); });
}

// Sets the choice choose picks, where the camera offers the setting as a list
// it lets change. False when it does not, or choose finds nothing there.
inline bool SetOfferedChoice(TBridge& b, const char* setting,
                      const std::function<std::optional<std::size_t>(const std::vector<std::string>&)>& choose)
{
    const TGpWidget w = Widget(b, GpSetting(setting));
    if (!w.Found || w.ReadOnly || !w.IsChoice)
        return false;
    const auto index = choose(w.Choices);
    if (!index)
        return false;
    SetChoice(b, w, *index);
    return true;
}

// A list setting: the choice the table gives for code. Returns the label set.
inline std::string SetListSetting(TBridge& b, const char* setting, const char* what, int code, const char* valueName)
{
    const TGpSetting& s = GpSetting(setting);
    const TGpWidget w = Required(b, s, what);
    const auto index = w.IsChoice ? FindChoice(s, code, w.Choices, &Translate) : std::nullopt;
    if (!index)
        throw EBridge(std::string("The camera offers no ") + what + " \"" + valueName + "\" (" + w.Name +
                      " choices: " + JoinChoices(w.Choices) + ")");
    SetChoice(b, w, *index);
    return w.Choices[*index];
}

// A numeric setting: the offered value nearest to value. Returns the label set.
inline std::string SetNumber(TBridge& b, const char* setting, const char* what, double value, bool logScale)
{
    const TGpWidget w = Required(b, GpSetting(setting), what);
    if (w.IsRange) {
        SetValue(b, w, static_cast<float>(std::clamp(value, double(w.Min), double(w.Max))));
        return {};
    }
    const auto index = w.IsChoice ? NearestChoice(w.Choices, value, logScale) : std::nullopt;
    if (!index)
        throw EBridge(std::string("The camera's ") + what + " setting (" + w.Name + ") offers no value near " +
                      std::to_string(value) + " (choices: " + JoinChoices(w.Choices) + ")");
    SetChoice(b, w, *index);
    return w.Choices[*index];
}

inline void RequireInitialised(const TBridge& b)
{
    if (!b.Initialised)
        throw EBridge("The camera library is not initialised (InitControl was not called)");
}

// A number beyond the cameras last found; any number while none was looked for.
inline void RequireCameraNumber(const TBridge& b, int32_t cam)
{
    if (cam < 0 || (!b.Cameras.empty() && cam >= static_cast<int32_t>(b.Cameras.size())))
        throw EBridge("There is no camera number " + std::to_string(cam));
}

inline void RequireConnected(TBridge& b, int32_t cam)
{
    RequireInitialised(b);
    if (b.Transferring)
        throw EBridge("The camera is busy with a download");
    RequireCameraNumber(b, cam);
    if (!b.Session)
        throw EBridge(b.LostReason.empty() ? "Camera " + std::to_string(cam) + " is not connected" : b.LostReason);
}

// Removes the held picture from the camera, as its capture mode promised.
inline void DropHeld(TBridge& b, bool reportFailure)
{
    if (!b.Held)
        return;
    const THeld held = *b.Held;
    b.Held.reset();
    b.ForgetPictures();
    if (!held.OnCamera)
        return;
    try {
        const TGpFile file = held.File;
        OnCameraDo(b, [file](TGpCamera& c) { c.Delete(file); });
    } catch (...) {
        if (reportFailure)
            throw;
    }
}

inline const std::vector<TGpFile>& Pictures(TBridge& b)
{
    if (!b.Pictures)
        b.Pictures = OnCamera<std::vector<TGpFile>>(b, [](TGpCamera& c) { return c.ListPictures(); }, 2);
    return *b.Pictures;
}

// Runs one exported call: checks, body, and the failure report.
template <class R, class F>
R Call(int32_t cam, R failValue, F&& body, bool needsConnection = true)
{
    Succeed();
    TBridge& b = Bridge();
    std::lock_guard<std::recursive_mutex> guard(b.Lock);
    try {
        if (needsConnection)
            RequireConnected(b, cam);
        return body(b);
    } catch (const std::bad_alloc&) {
        Fail("Out of memory");
    } catch (const EUnsupported& e) {
        Fail(e.what(), TARN_UNSUPPORTED);
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    return failValue;
}

// The cameras on port, or all libgphoto2 detects. Looking at the USB bus can
// hang on a broken device, so it is bounded like a camera call.
inline std::vector<TGpCameraId> Detect(const std::string& port)
{
    TGpWorker worker;
    auto found = std::make_shared<std::vector<TGpCameraId>>();
    try {
        worker.Run([found, port](const TGpWorker::TReport&) { *found = FindGpCameras(port); }, Timeout());
    } catch (const EGpTimeout& e) {
        throw EBridge(std::string("Looking for cameras: ") + e.what());
    }
    return *found;
}

template <class F>
void CallProc(int32_t cam, F&& body)
{
    Call<int>(cam, 0, [&](TBridge& b) {
        body(b);
        return 0;
    });
}

inline void CheckRange(const char* function, const char* what, int value, int low, int high)
{
    if (value < low || value > high)
        throw EBridge(std::string(function) + ": unsupported " + what + " " + std::to_string(value));
}


} // namespace gpbridge
