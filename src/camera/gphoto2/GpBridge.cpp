/*
 * The bridge's shared state and the helpers every exported call uses: a per-thread result (kind
 * and reason), the one TBridge, the caller's wait callback, and the steps that read and write
 * camera settings. Setting helpers build on each other: Widget looks a setting up, Offered
 * requires it to exist, Required also requires it to be writable, and SetChoice or SetValue then
 * writes it. Each camera access runs on the session's worker through OnCamera. Lose clears the
 * connection's state and raises the failure again, and a session's camera is always released on a
 * worker's thread.
 */
#include "camera/gphoto2/GpBridge.h"

#include <libintl.h>

namespace gpbridge {

// Each thread has its own state, so one thread's failure never overwrites another thread's report.
TCallState& ThisCall()
{
    // Kept for the thread's whole life and beyond: a connection still open at
    // exit is closed after the thread's own objects are gone.
    thread_local TCallState* state = new TCallState;
    return *state;
}

// Call runs this first, so a reason left by an earlier call never survives into the next one.
void Succeed()
{
    ThisCall().Kind = 0;
    ThisCall().Reason.clear();
}

void Fail(int kind, const std::string& reason)
{
    ThisCall().Kind = kind;
    ThisCall().Reason = reason;
}

// The whole text must be a base-10 number within [low, high]; for "45" with 1..3600 the result is
// 45, while "45s" (end points at 's'), "0" or an overflowing number give the fallback.
int EnvNumber(const char* name, int low, int high, int fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return (*end || v < low || v > high) ? fallback : static_cast<int>(v);
}

// An unset variable and an empty one both give "".
std::string Port()
{
    const char* port = std::getenv("KAVELO_GPHOTO2_PORT");
    return port ? port : "";
}

std::string Translate(const std::string& label)
{
    // When the domain has no translation, gettext returns the label unchanged.
    return dgettext("libgphoto2-6", label.c_str());
}

// For {"a", "b"} this gives "a, b"; an empty list gives "none" so messages never end in a blank.
std::string JoinChoices(const std::vector<std::string>& choices)
{
    std::string text;
    for (const std::string& c : choices)
        text += (text.empty() ? "" : ", ") + c;
    return text.empty() ? "none" : text;
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : " or ") + n;
    return text;
}

// The new worker is independent of the session's, which may be stuck; anything Run raises is
// swallowed, since LetGo reports nothing.
void LetGo(std::shared_ptr<void> what)
{
    TGpWorker last;
    try {
        // Given up at once: the job never runs, but what it holds goes on its thread.
        last.Run([what = std::move(what)](const TGpWorker::TReport&) mutable { what.reset(); },
                 std::chrono::milliseconds(0));
    } catch (...) {
    }
}

TSession::~TSession()
{
    if (!Camera)
        return;
    // Running the release on a stuck worker would only queue it behind the stuck call.
    if (Worker->Abandoned()) {
        // The worker is stuck in an earlier call.
        LetGo(std::move(Camera));
        return;
    }
    try {
        // Given up or not, the camera goes when the job ends.
        Worker->Run([camera = std::move(Camera)](const TGpWorker::TReport&) mutable { camera.reset(); }, Timeout(),
                    {}, WaitHook());
    } catch (...) {
    }
}

// True only when the last capture and the current capture record are both mode 2 and
// CapturePicture finds a picture among that capture's files.
bool TBridge::Held() const
{
    return LastCapture && LastCapture->Mode == 2 && CaptureRecord.CaptureMode == 2 &&
           CapturePicture(LastCapture->Files);
}

// One bridge for the process, built on first use.
TBridge& Bridge()
{
    static TBridge bridge;
    return bridge;
}

namespace {

// Lock lets SetWaitHook and WaitHook run on different threads.
struct TWaitCallback {
    std::mutex Lock;
    TTarnWaitCallback Callback = nullptr;
    void* UserData = nullptr;
};

// Never destroyed, as the connection may be closed while static objects go away.
TWaitCallback& WaitCallback()
{
    static TWaitCallback* callback = new TWaitCallback;
    return *callback;
}

} // namespace

void SetWaitHook(TTarnWaitCallback callback, void* userData)
{
    TWaitCallback& w = WaitCallback();
    std::lock_guard<std::mutex> guard(w.Lock);
    w.Callback = callback;
    w.UserData = userData;
}

// Copies the pair under the lock, so a later SetWaitHook leaves a wait already begun alone; an
// empty result means the worker waits without asking.
TGpWorker::TWait WaitHook()
{
    TWaitCallback& w = WaitCallback();
    TTarnWaitCallback callback = nullptr;
    void* userData = nullptr;
    {
        std::lock_guard<std::mutex> guard(w.Lock);
        callback = w.Callback;
        userData = w.UserData;
    }
    if (!callback)
        return {};
    // Time is counted from the start of the exported call, not from the start of the wait.
    const auto start = ThisCall().Start;
    return [callback, userData, start] {
        TCallState& call = ThisCall();
        // Sets InWaitCallback for the callback's duration and clears it even if the callback
        // throws; Call checks it to refuse calls made from inside the callback.
        struct TInside {
            bool& Flag;
            explicit TInside(bool& flag) : Flag(flag) { Flag = true; }
            ~TInside() { Flag = false; }
        } inside(call.InWaitCallback);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Elapsed milliseconds are capped at INT32_MAX to fit the callback's type; any nonzero
        // answer gives the wait up.
        return callback(static_cast<std::int32_t>(std::min<std::int64_t>(elapsed.count(), INT32_MAX)), userData) != 0;
    };
}

// The reason is kept before the session goes, so RequireConnected can report it on later calls;
// resetting the session closes the camera through ~TSession.
void Lose(TBridge& b, const EBridge& why)
{
    b.LostReason = why.what();
    b.Session.reset();
    b.LastCapture.reset();
    b.TargetMode.reset();
    b.ForgetPictures();
    throw why;
}

TGpWidget Widget(TBridge& b, const TGpSetting& setting)
{
    return OnCamera<TGpWidget>(b, [&setting](TGpCamera& c) { return c.Widget(setting.Names); });
}

TGpWidget Offered(TBridge& b, const TGpSetting& setting, const char* what)
{
    TGpWidget w = Widget(b, setting);
    if (!w.Found)
        throw EUnsupported(std::string("The camera offers no ") + what + " setting (libgphoto2 " +
                           JoinNames(setting.Names) + ")");
    return w;
}

TGpWidget Required(TBridge& b, const TGpSetting& setting, const char* what)
{
    TGpWidget w = Offered(b, setting, what);
    if (w.ReadOnly)
        throw EUnsupported(std::string("The camera's ") + what + " setting (" + w.Name + ") cannot be changed");
    return w;
}

// The index is checked with at() before anything is sent to the camera.
void SetChoice(TBridge& b, const TGpWidget& w, std::size_t index)
{
    const std::string choice = w.Choices.at(index);
    OnCameraDo(b, [w, choice](TGpCamera& c) { c.SetChoice(w, choice); });
}

void SetValue(TBridge& b, const TGpWidget& w, float value)
{
    OnCameraDo(b, [w, value](TGpCamera& c) { c.SetValue(w, value); });
}

// Returns false instead of raising, for settings the caller can do without.
bool SetOfferedChoice(TBridge& b, const char* setting,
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

std::string SetListSetting(TBridge& b, const char* setting, const char* what, int code, const char* valueName)
{
    const TGpSetting& s = GpSetting(setting);
    const TGpWidget w = Required(b, s, what);
    // A setting that is not a list is reported like a list lacking the value, with its choices
    // shown.
    const auto index = w.IsChoice ? FindChoice(s, code, w.Choices, &Translate) : std::nullopt;
    if (!index)
        throw EUnsupported(std::string("The camera offers no ") + what + " \"" + valueName + "\" (" + w.Name +
                           " choices: " + JoinChoices(w.Choices) + ")");
    SetChoice(b, w, *index);
    return w.Choices[*index];
}

std::string SetNumber(TBridge& b, const char* setting, const char* what, double value, bool logScale)
{
    const TGpWidget w = Required(b, GpSetting(setting), what);
    // A range takes the value clamped to its bounds, e.g. 5000 on 100..3200 sets 3200; no label
    // exists, so "" is returned.
    if (w.IsRange) {
        SetValue(b, w, static_cast<float>(std::clamp(value, double(w.Min), double(w.Max))));
        return {};
    }
    const auto index = w.IsChoice ? NearestChoice(w.Choices, value, logScale) : std::nullopt;
    if (!index)
        throw EUnsupported(std::string("The camera's ") + what + " setting (" + w.Name + ") offers no value near " +
                           std::to_string(value) + " (choices: " + JoinChoices(w.Choices) + ")");
    SetChoice(b, w, *index);
    return w.Choices[*index];
}

void RequireInitialised(const TBridge& b)
{
    if (!b.Initialised)
        throw EFailed("The camera library is not initialised (InitControl was not called)");
}

void RequireCameraNumber(const TBridge& b, int32_t cam)
{
    if (cam < 0 || (!b.Cameras.empty() && cam >= static_cast<int32_t>(b.Cameras.size())))
        throw EFailed("There is no camera number " + std::to_string(cam));
}

// Order matters: a download in progress is a refusal that keeps the connection, and is reported
// before the camera number or connection checks.
void RequireConnected(TBridge& b, int32_t cam)
{
    RequireInitialised(b);
    if (b.Transferring)
        throw ERefused("The camera is busy with a download");
    RequireCameraNumber(b, cam);
    if (!b.Session)
        throw EFailed(b.LostReason.empty() ? "Camera " + std::to_string(cam) + " is not connected" : b.LostReason);
}

void CheckRange(const char* function, const char* what, int value, int low, int high)
{
    // Both bounds are inclusive.
    if (value < low || value > high)
        throw EUnsupported(std::string(function) + ": unsupported " + what + " " + std::to_string(value));
}

} // namespace gpbridge
