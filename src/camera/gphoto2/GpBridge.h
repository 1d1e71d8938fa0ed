#pragma once

// What the bridge's exported functions share: the one connection, its worker,
// the failure report and the checks every call makes.

#include "camera/TarnApi.h"
#include "camera/gphoto2/GpCamera.h"
#include "camera/gphoto2/GpSettingsMap.h"
#include "camera/gphoto2/GpWorker.h"

#include <algorithm>
#include <chrono>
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

// A failure that the caller hears about through TarnLastError, with its kind.
// A plain EBridge is a refusal: the camera is there and nothing changed, but
// it did not do what was asked.
class EBridge : public std::runtime_error {
public:
    explicit EBridge(const std::string& reason, int kind = TARN_REFUSED) : std::runtime_error(reason), kind_(kind) {}
    int Kind() const { return kind_; }

private:
    int kind_;
};

// The camera lacks this setting or this value of it.
class EUnsupported : public EBridge {
public:
    explicit EUnsupported(const std::string& reason) : EBridge(reason, TARN_UNSUPPORTED) {}
};

// The camera is there but did not do it; the connection stays.
class ERefused : public EBridge {
public:
    explicit ERefused(const std::string& reason) : EBridge(reason, TARN_REFUSED) {}
};

// The connection is over.
class EFailed : public EBridge {
public:
    explicit EFailed(const std::string& reason) : EBridge(reason, TARN_FAILED) {}
};

// The caller gave the wait up; the connection is over.
class ECancelled : public EBridge {
public:
    explicit ECancelled(const std::string& reason) : EBridge(reason, TARN_CANCELLED) {}
};

// The calling thread's account of its last call, and the wait it is in.
struct TCallState {
    int Kind = 0;           // 0: the last call succeeded
    std::string Reason;
    std::string Text;       // backs the strings handed out
    bool InWaitCallback = false;
    std::chrono::steady_clock::time_point Start;
};
TCallState& ThisCall();

int EnvNumber(const char* name, int low, int high, int fallback);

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

std::string Port();

// libgphoto2 shows its labels in the user's language when it has translations.
std::string Translate(const std::string& label);
std::string JoinChoices(const std::vector<std::string>& choices);
std::string JoinNames(const std::vector<std::string>& names);

struct TSession {
    TGpCameraId Id;
    std::shared_ptr<TGpCamera> Camera; // used on the worker's thread only
    std::unique_ptr<TGpWorker> Worker = std::make_unique<TGpWorker>();
    bool LiveView = false;
    // The frame StartLiveView fetched to see live view run, handed out first.
    std::vector<std::uint8_t> FirstFrame;

    TSession() = default;
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;
    // The camera is closed on a worker's thread, like every other call to it:
    // closing writes to the camera, which may be gone.
    ~TSession();
};

// The files one Capture made and the mode it was taken in.
struct TCapture {
    std::vector<TGpFile> Files;
    int Mode = 1;
};

// The picture SetPropCurrentPicture chose.
struct TSelection {
    TGpFile File;
    bool IsCapture = false;
    // Read ahead when the camera did not give its size.
    std::shared_ptr<const std::vector<std::uint8_t>> Bytes;
};

struct TBridge {
    std::recursive_mutex Lock;
    bool Initialised = false;
    bool Transferring = false;
    std::vector<TGpCameraId> Cameras;
    std::unique_ptr<TSession> Session;
    std::string LostReason; // why the connection ended by itself
    std::optional<std::vector<TGpFile>> Pictures; // oldest first, the last capture's picture last
    std::optional<TSelection> Selected;
    std::optional<TCapture> LastCapture; // this connection's, while its files may be on the camera
    std::uint64_t LastPictureBytes = 0;
    bool ExposureSent = false;
    TExposureProp Exposure{2, 0, 10, 0, 0};
    // The camera's choices for the exposure record last sent: while it still
    // shows them, reading the record back gives the codes that were sent.
    std::optional<std::string> ApertureSent, ShutterSent, ProgramSent;
    TCaptureProp CaptureRecord{1, {0, 0, 0, 0, 0, 0, 0}};
    // The capture target: the mode it is set for now (nothing: not set, or the
    // camera has no choice for the mode), and what the camera and libgphoto2's
    // settings file said before the bridge first changed it.
    std::optional<int> TargetMode;
    std::optional<std::string> TargetBefore;
    bool StoredTargetRemembered = false;
    std::optional<std::string> StoredTargetBefore;

    void ForgetPictures()
    {
        Pictures.reset();
        Selected.reset();
    }
    // A picture not kept on the card, not yet released: until then it is the
    // camera's only picture (number 1 and the count).
    bool Held() const;
};

TBridge& Bridge();

// The caller's wait callback (SetWaitCallback), for every call from now on.
void SetWaitHook(TTarnWaitCallback callback, void* userData);
// While the caller waits for the camera: its wait callback, on its thread.
TGpWorker::TWait WaitHook();

// Lets go of what a job that was given up may still fill (a camera being
// opened): on a worker's thread, once libgphoto2 is free, never on this one.
void LetGo(std::shared_ptr<void> what);

// Ends the connection for reason; the kind of what is raised says why.
[[noreturn]] void Lose(TBridge& b, const EBridge& why);

// Runs body(camera, alive) on the camera's thread and returns its result;
// each alive(count) restarts the wait and reaches onReport on this thread. A
// camera that stays silent past the bound, a wait the caller gives up and a
// failed port end the connection.
template <class R>
R OnCameraReporting(TBridge& b, std::function<R(TGpCamera&, const TGpWorker::TReport&)> body, int timeoutFactor,
                    const std::function<void(std::int64_t)>& onReport)
{
    if (!b.Session || !b.Session->Camera)
        throw EFailed(b.LostReason.empty() ? "The camera is not connected" : b.LostReason);
    auto result = std::make_shared<R>();
    try {
        // Only the job holds the camera: when the connection ends the camera
        // must go on a worker's thread, never on this one.
        b.Session->Worker->Run(
            [camera = b.Session->Camera, result, body](const TGpWorker::TReport& alive) {
                *result = body(*camera, alive);
            },
            Timeout(timeoutFactor), onReport, WaitHook());
    } catch (const EGpTimeout& e) {
        Lose(b, EFailed(std::string("The camera stopped answering: ") + e.what()));
    } catch (const EGpCancelled& e) {
        Lose(b, ECancelled(std::string("The camera call was cancelled: ") + e.what()));
    } catch (const EGpError& e) {
        if (e.Kind() == TARN_FAILED)
            Lose(b, EFailed(e.what()));
        throw;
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

TGpWidget Widget(TBridge& b, const TGpSetting& setting);
// The setting as the camera offers it; EUnsupported when it has none.
TGpWidget Offered(TBridge& b, const TGpSetting& setting, const char* what);
// The setting as the camera offers it, and lets it be changed.
TGpWidget Required(TBridge& b, const TGpSetting& setting, const char* what);
void SetChoice(TBridge& b, const TGpWidget& w, std::size_t index);
void SetValue(TBridge& b, const TGpWidget& w, float value);
// Sets the choice choose picks, where the camera offers the setting as a list
// it lets change. False when it does not, or choose finds nothing there.
bool SetOfferedChoice(TBridge& b, const char* setting,
                      const std::function<std::optional<std::size_t>(const std::vector<std::string>&)>& choose);
// A list setting: the choice the table gives for code. Returns the label set.
std::string SetListSetting(TBridge& b, const char* setting, const char* what, int code, const char* valueName);
// A numeric setting: the offered value nearest to value. Returns the label set.
std::string SetNumber(TBridge& b, const char* setting, const char* what, double value, bool logScale);

void RequireInitialised(const TBridge& b);
// A number beyond the cameras last found; any number while none was looked for.
void RequireCameraNumber(const TBridge& b, int32_t cam);
void RequireConnected(TBridge& b, int32_t cam);
// A value the binding does not know: EUnsupported.
void CheckRange(const char* function, const char* what, int value, int low, int high);

void Succeed();
void Fail(int kind, const std::string& reason);

// Runs one exported call: checks, body, and the failure report. A call from
// inside the caller's wait callback is refused.
template <class R, class F>
R Call(int32_t cam, R failValue, F&& body, bool needsConnection = true)
{
    TCallState& call = ThisCall();
    if (call.InWaitCallback) {
        Fail(TARN_REFUSED, "The camera library cannot be called while it waits for the camera (from the wait "
                           "callback)");
        return failValue;
    }
    TBridge& b = Bridge();
    std::lock_guard<std::recursive_mutex> guard(b.Lock);
    call.Start = std::chrono::steady_clock::now();
    // A call that succeeds may leave a note (a substitute taken) in its reason.
    Succeed();
    try {
        if (needsConnection)
            RequireConnected(b, cam);
        R result = body(b);
        call.Kind = 0;
        return result;
    } catch (const EBridge& e) {
        Fail(e.Kind(), e.what());
    } catch (const EGpError& e) {
        Fail(e.Kind(), e.what());
    } catch (const std::bad_alloc&) {
        Fail(TARN_REFUSED, "Out of memory");
    } catch (const std::exception& e) {
        Fail(TARN_FAILED, e.what());
    }
    return failValue;
}

template <class F>
void CallProc(int32_t cam, F&& body)
{
    Call<int>(cam, 0, [&](TBridge& b) {
        body(b);
        return 0;
    });
}

} // namespace gpbridge
