// The camera library's C functions on libgphoto2: real cameras over USB PTP
// and PTP/IP, and a folder of pictures as a camera. Failures are reported
// through TarnLastError with libgphoto2's reason; no call waits for the
// camera longer than a bound.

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

namespace {

// Room for pictures is reported as this when the camera does not tell.
constexpr std::int32_t kUnknownRoom = 9999;
// Free bytes are counted in pictures of this size until one is known.
constexpr std::uint64_t kAssumedPictureBytes = 8u << 20;

// A failure that the caller hears about through TarnLastError.
class EBridge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

int EnvNumber(const char* name, int low, int high, int fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return (*end || v < low || v > high) ? fallback : static_cast<int>(v);
}

// How long a camera may stay silent: KAVELO_GPHOTO2_TIMEOUT seconds (30).
std::chrono::milliseconds Timeout(int factor = 1)
{
    return std::chrono::seconds(EnvNumber("KAVELO_GPHOTO2_TIMEOUT", 1, 3600, 30) * factor);
}

// The program's camera type, which decides what a picture quality code means.
int CameraType()
{
    return EnvNumber("KAVELO_CAMERA_TYPE", 0, 7, 0);
}

std::string Port()
{
    const char* port = std::getenv("KAVELO_GPHOTO2_PORT");
    return port ? port : "";
}

// libgphoto2 shows its labels in the user's language when it has translations.
std::string Translate(const std::string& label)
{
    return dgettext("libgphoto2-6", label.c_str());
}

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

TBridge& Bridge()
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

void OnCameraDo(TBridge& b, std::function<void(TGpCamera&)> body, int timeoutFactor = 1)
{
    OnCamera<bool>(b, [body](TGpCamera& c) { body(c); return true; }, timeoutFactor);
}

TGpWidget Widget(TBridge& b, const TGpSetting& setting)
{
    return OnCamera<TGpWidget>(b, [&setting](TGpCamera& c) { return c.Widget(setting.Names); });
}

// The setting as the camera offers it; failing when it has none.
TGpWidget Offered(TBridge& b, const TGpSetting& setting, const char* what)
{
    TGpWidget w = Widget(b, setting);
    if (!w.Found)
        throw EBridge(std::string("The camera offers no ") + what + " setting (libgphoto2 " + JoinNames(setting.Names) +
                      ")");
    return w;
}

// The setting as the camera offers it, and lets it be changed.
TGpWidget Required(TBridge& b, const TGpSetting& setting, const char* what)
{
    TGpWidget w = Offered(b, setting, what);
    if (w.ReadOnly)
        throw EBridge(std::string("The camera's ") + what + " setting (" + w.Name + ") cannot be changed");
    return w;
}

void SetChoice(TBridge& b, const TGpWidget& w, std::size_t index)
{
    const std::string choice = w.Choices.at(index);
    OnCameraDo(b, [w, choice](TGpCamera& c) { c.SetChoice(w, choice); });
}

void SetValue(TBridge& b, const TGpWidget& w, float value)
{
    OnCameraDo(b, [w, value](TGpCamera& c) { c.SetValue(w, value); });
}

// Sets the choice choose picks, where the camera offers the setting as a list
// it lets change. False when it does not, or choose finds nothing there.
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

// A list setting: the choice the table gives for code. Returns the label set.
std::string SetListSetting(TBridge& b, const char* setting, const char* what, int code, const char* valueName)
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
std::string SetNumber(TBridge& b, const char* setting, const char* what, double value, bool logScale)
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

void RequireInitialised(const TBridge& b)
{
    if (!b.Initialised)
        throw EBridge("The camera library is not initialised (InitControl was not called)");
}

// A number beyond the cameras last found; any number while none was looked for.
void RequireCameraNumber(const TBridge& b, int32_t cam)
{
    if (cam < 0 || (!b.Cameras.empty() && cam >= static_cast<int32_t>(b.Cameras.size())))
        throw EBridge("There is no camera number " + std::to_string(cam));
}

void RequireConnected(TBridge& b, int32_t cam)
{
    RequireInitialised(b);
    if (b.Transferring)
        throw EBridge("The camera is busy with a download");
    RequireCameraNumber(b, cam);
    if (!b.Session)
        throw EBridge(b.LostReason.empty() ? "Camera " + std::to_string(cam) + " is not connected" : b.LostReason);
}

// Removes the held picture from the camera, as its capture mode promised.
void DropHeld(TBridge& b, bool reportFailure)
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

const std::vector<TGpFile>& Pictures(TBridge& b)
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
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    return failValue;
}

// The cameras on port, or all libgphoto2 detects. Looking at the USB bus can
// hang on a broken device, so it is bounded like a camera call.
std::vector<TGpCameraId> Detect(const std::string& port)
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

void CheckRange(const char* function, const char* what, int value, int low, int high)
{
    if (value < low || value > high)
        throw EBridge(std::string(function) + ": unsupported " + what + " " + std::to_string(value));
}

} // namespace

extern "C" {

int32_t InitControl(void)
{
    return Call<int32_t>(0, -1, [](TBridge& b) {
        CheckGpDrivers();
        b.Initialised = true;
        return 0;
    }, false);
}

int32_t GetPropCameraCount(void)
{
    return Call<int32_t>(0, 0, [](TBridge& b) {
        RequireInitialised(b);
        const std::string port = Port();
        if (port.rfind("disk:", 0) == 0) {
            std::error_code ec;
            b.Cameras.clear();
            if (std::filesystem::is_directory(port.substr(5), ec))
                b.Cameras.push_back({GpModelForPort(port), port});
            return static_cast<int32_t>(b.Cameras.size());
        }
        b.Cameras = Detect(port);
        return static_cast<int32_t>(std::min<std::size_t>(b.Cameras.size(), INT32_MAX));
    }, false);
}

int32_t Connect(int32_t cam)
{
    return Call<int32_t>(cam, -1, [cam](TBridge& b) {
        RequireInitialised(b);
        if (b.Cameras.empty())
            b.Cameras = Detect(Port());
        if (cam < 0 || cam >= static_cast<int32_t>(b.Cameras.size()))
            throw EBridge(b.Cameras.empty() ? std::string("No camera is found") : "There is no camera number " + std::to_string(cam));
        if (b.Session) {
            DropHeld(b, false);
            b.Session.reset();
        }
        b.LostReason.clear();
        b.ForgetPictures();
        b.Held.reset();
        auto session = std::make_unique<TSession>();
        session->Id = b.Cameras[static_cast<std::size_t>(cam)];
        auto camera = std::make_shared<std::shared_ptr<TGpCamera>>();
        const TGpCameraId id = session->Id;
        try {
            session->Worker->Run([camera, id](const TGpWorker::TReport&) { *camera = std::make_shared<TGpCamera>(id); },
                                 Timeout());
        } catch (const EGpTimeout& e) {
            throw EBridge("Connecting to the " + id.Model + " on " + id.Port + ": " + e.what());
        }
        session->Camera = *camera;
        b.Session = std::move(session);
        return 0;
    }, false);
}

int32_t DisConnect(int32_t cam)
{
    return Call<int32_t>(cam, -1, [cam](TBridge& b) {
        RequireInitialised(b);
        RequireCameraNumber(b, cam);
        if (!b.Session) {
            b.LostReason.clear();
            return 0;
        }
        DropHeld(b, false);
        b.Session.reset();
        b.ForgetPictures();
        return 0;
    }, false);
}

void SetLcdMode(int32_t cam, int32_t mode)
{
    CallProc(cam, [mode](TBridge& b) {
        CheckRange("SetLcdMode", "mode", mode, 1, 2);
        // Only as far as the camera has a viewfinder switch.
        const TGpWidget w = Widget(b, GpSetting("Lcd"));
        if (w.Found && !w.ReadOnly && w.IsToggle)
            SetValue(b, w, mode == 2 ? 1.0f : 0.0f);
    });
}

int32_t Capture(int32_t cam, int32_t /*arg*/)
{
    return Call<int32_t>(cam, -1, [](TBridge& b) {
        DropHeld(b, false);
        b.ForgetPictures();
        // libgphoto2 would wait for the picture a camera with a full card
        // refused to take; the card is asked first.
        if (b.CaptureRecord.CaptureMode != 2) {
            const std::uint64_t perPicture = b.LastPictureBytes ? b.LastPictureBytes : kAssumedPictureBytes;
            const auto room = OnCamera<std::optional<std::int64_t>>(
                b, [perPicture](TGpCamera& c) { return c.FreePictures(perPicture); });
            if (room && *room <= 0)
                throw EBridge("The memory card is full");
        }
        const TGpFile file = OnCamera<TGpFile>(b, [](TGpCamera& c) { return c.Capture(); }, 3);
        if (file.Size > 0)
            b.LastPictureBytes = file.Size;
        if (b.CaptureRecord.CaptureMode == 2)
            b.Held = THeld{file, true, nullptr};
        return 0;
    });
}

int32_t GetPropPicCount(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        if (b.Held)
            return 1;
        b.Pictures.reset(); // counted anew: the card may have changed
        const auto& pictures = Pictures(b);
        return static_cast<int32_t>(std::min<std::size_t>(pictures.size(), INT32_MAX));
    });
}

int32_t GetRemainCount(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        std::uint64_t perPicture = b.LastPictureBytes;
        if (b.Pictures && !b.Pictures->empty() && b.Pictures->back().Size > 0)
            perPicture = b.Pictures->back().Size;
        if (perPicture == 0)
            perPicture = kAssumedPictureBytes;
        const auto room =
            OnCamera<std::optional<std::int64_t>>(b, [perPicture](TGpCamera& c) { return c.FreePictures(perPicture); });
        if (!room)
            return kUnknownRoom;
        return static_cast<int32_t>(std::clamp<std::int64_t>(*room, 0, INT32_MAX));
    });
}

void SetPropCurrentPicture(int32_t cam, int32_t index)
{
    CallProc(cam, [index](TBridge& b) {
        b.Selected.reset();
        b.HeldSelected = false;
        if (b.Held) {
            b.HeldSelected = index == 1;
            return;
        }
        const auto& pictures = Pictures(b);
        if (index >= 1 && index <= static_cast<int32_t>(pictures.size()))
            b.Selected = pictures[static_cast<std::size_t>(index - 1)];
    });
}

int32_t GetPropPicSize(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        std::uint64_t size = 0;
        if (b.HeldSelected && b.Held)
            size = b.Held->Bytes ? b.Held->Bytes->size() : b.Held->File.Size;
        else if (b.Selected)
            size = b.Selected->Size;
        if (size > INT32_MAX)
            throw EBridge("The picture is too large (" + std::to_string(size) + " bytes)");
        return static_cast<int32_t>(size);
    });
}

const char* GetPropFileName(int32_t cam)
{
    tText.clear();
    CallProc(cam, [](TBridge& b) {
        if (b.HeldSelected && b.Held)
            tText = b.Held->File.Name;
        else if (b.Selected)
            tText = b.Selected->Name;
    });
    return tText.c_str();
}

int32_t GetPicture(int32_t cam, int32_t size, void* buffer, TTarnProgressCallback callback, void* userData)
{
    return Call<int32_t>(cam, -1, [=](TBridge& b) {
        if (size < 0)
            throw EBridge("GetPicture: negative size " + std::to_string(size));
        if (size > 0 && !buffer)
            throw EBridge("GetPicture: no buffer");
        const bool held = b.HeldSelected && b.Held;
        if (!held && !b.Selected)
            throw EBridge("No picture is selected");
        const TGpFile file = held ? b.Held->File : *b.Selected;
        std::shared_ptr<const std::vector<std::uint8_t>> bytes = held ? b.Held->Bytes : nullptr;
        const std::uint64_t expected = bytes ? bytes->size() : file.Size;
        const std::int32_t total = static_cast<std::int32_t>(std::min<std::uint64_t>(size, expected));
        auto report = [&](std::int64_t done) {
            if (!callback)
                return;
            const TTransferProgress progress{static_cast<std::int32_t>(std::min<std::int64_t>(done, total)), total};
            callback(nullptr, &progress, userData);
        };
        b.Transferring = true;
        struct TClear {
            bool& Flag;
            ~TClear() { Flag = false; }
        } clear{b.Transferring};
        if (!bytes) {
            // Read into the bridge's own memory: a failed download leaves the caller's buffer as it was.
            bytes = OnCameraReporting<std::shared_ptr<const std::vector<std::uint8_t>>>(
                b,
                [file](TGpCamera& c, const TGpWorker::TReport& alive) {
                    return std::make_shared<const std::vector<std::uint8_t>>(
                        c.Read(file, [&alive](std::uint64_t done) { alive(static_cast<std::int64_t>(done)); }));
                },
                1, report);
            if (held && b.Held) {
                b.Held->Bytes = bytes;
                // Not to stay on the card: it goes once it is safely here.
                if (b.Held->OnCamera) {
                    b.Held->OnCamera = false;
                    try {
                        OnCameraDo(b, [file](TGpCamera& c) { c.Delete(file); });
                    } catch (...) {
                        // The picture is here; one left on the card loses nothing.
                    }
                }
            }
        } else {
            // Already here: handed over in parts all the same, so progress looks the same.
            const std::int64_t part = std::max<std::int64_t>(total / 50, 4096);
            for (std::int64_t done = std::min<std::int64_t>(part, total); done < total; done += part)
                report(done);
        }
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), bytes->size());
        if (n > 0)
            std::memcpy(buffer, bytes->data(), n);
        report(static_cast<std::int64_t>(n));
        return 0;
    });
}

int32_t EraseAll(int32_t cam)
{
    return Call<int32_t>(cam, -1, [](TBridge& b) {
        DropHeld(b, true);
        b.Pictures.reset();
        const std::vector<TGpFile> pictures = Pictures(b);
        b.ForgetPictures();
        OnCameraDo(b, [pictures](TGpCamera& c) {
            for (const TGpFile& f : pictures)
                c.Delete(f);
        }, 1 + static_cast<int>(pictures.size() / 20));
        return 0;
    });
}

int32_t EraseLast(int32_t cam)
{
    return Call<int32_t>(cam, -1, [](TBridge& b) {
        if (b.Held) {
            DropHeld(b, true);
            return 0;
        }
        b.Pictures.reset();
        const std::vector<TGpFile> pictures = Pictures(b);
        b.ForgetPictures();
        if (!pictures.empty()) {
            const TGpFile last = pictures.back();
            OnCameraDo(b, [last](TGpCamera& c) { c.Delete(last); });
        }
        return 0;
    });
}

int32_t ErasePicture(int32_t cam)
{
    return Call<int32_t>(cam, -1, [](TBridge& b) {
        if (b.HeldSelected && b.Held) {
            DropHeld(b, true);
            return 0;
        }
        if (!b.Selected)
            throw EBridge("ErasePicture: no picture is selected");
        const TGpFile file = *b.Selected;
        b.ForgetPictures();
        OnCameraDo(b, [file](TGpCamera& c) { c.Delete(file); });
        return 0;
    });
}

int32_t GetPropOpticalZoom(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        const TGpWidget w = Offered(b, GpSetting("Zoom"), "zoom");
        // Positions are focal lengths in tenths of a millimetre.
        if (w.IsRange)
            return static_cast<int32_t>(std::lround(w.Value * 10.0));
        if (const auto mm = LabelNumber(w.Text))
            return static_cast<int32_t>(std::lround(*mm * 10.0));
        throw EBridge("The camera's zoom setting (" + w.Name + ") reads \"" + w.Text + "\"");
    });
}

void SetPropOpticalZoom(int32_t cam, int32_t position)
{
    CallProc(cam, [position](TBridge& b) { SetNumber(b, "Zoom", "zoom", position / 10.0, false); });
}

int32_t GetPropFlash(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        const TGpSetting& s = GpSetting("Flash");
        const TGpWidget w = Offered(b, s, "flash");
        const auto code = CodeOfChoice(s, w.Text, &Translate);
        if (!code)
            throw EBridge("The camera's flash mode \"" + w.Text + "\" is none the program knows");
        return static_cast<int32_t>(*code);
    });
}

void SetPropFlash(int32_t cam, int32_t mode)
{
    CallProc(cam, [mode](TBridge& b) {
        CheckRange("SetPropFlash", "flash mode", mode, 0, 3);
        static const char* const kNames[] = {"Auto", "Fill-in", "Off", "Red-eye reduction"};
        SetListSetting(b, "Flash", "flash", mode, kNames[mode]);
    });
}

void SetPropResolution(int32_t cam, int32_t code)
{
    CallProc(cam, [code](TBridge& b) {
        CheckRange("SetPropResolution", "code", code, 0, 63);
        const TGpQuality quality = QualityOfCode(CameraType(), code);
        // Size and compression both where the camera has them; else the combined list.
        bool set = SetOfferedChoice(b, "ImageSize", [quality](const auto& c) { return ChooseImageSize(c, quality); });
        set |= SetOfferedChoice(b, "Compression", [quality](const auto& c) { return ChooseCompression(c, quality); });
        if (!set)
            set = SetOfferedChoice(b, "ImageFormat", [quality](const auto& c) { return ChooseImageFormat(c, quality); });
        if (!set)
            throw EBridge("The camera offers no picture size or quality setting (libgphoto2 imagesize, "
                          "imagequality or imageformat)");
    });
}

void SetPropIsoSpeed(int32_t cam, int32_t index)
{
    CallProc(cam, [index](TBridge& b) {
        CheckRange("SetPropIsoSpeed", "index", index, 0, 3);
        if (index == 0) {
            SetListSetting(b, "IsoSpeed", "sensitivity", 0, "Auto");
            return;
        }
        SetNumber(b, "IsoSpeed", "sensitivity", 50 << index, true);
    });
}

void SetPropWhiteBalance(int32_t cam, int32_t code)
{
    CallProc(cam, [code](TBridge& b) {
        if (!((code >= 0 && code <= 9) || code == 255))
            throw EBridge("SetPropWhiteBalance: unsupported code " + std::to_string(code));
        // Code 3 is a fluorescent lamp in the short list and tungsten light in the long one.
        const int entry = code == 3 && CameraType() >= 5 ? 103 : code;
        SetListSetting(b, "WhiteBalance", "white balance", entry, std::to_string(code).c_str());
    });
}

void SetPropExpoBias(int32_t cam, int32_t tenthsEv)
{
    CallProc(cam, [tenthsEv](TBridge& b) {
        SetNumber(b, "ExpoBias", "exposure compensation", std::clamp(tenthsEv, -20, 20) / 10.0, false);
    });
}

void SetPropMetering(int32_t cam, int32_t code)
{
    CallProc(cam, [code](TBridge& b) {
        CheckRange("SetPropMetering", "code", code, 1, 5);
        SetListSetting(b, "Metering", "metering", code, std::to_string(code).c_str());
    });
}

void SetPropFocusMode(int32_t cam, int32_t mode)
{
    CallProc(cam, [mode](TBridge& b) {
        CheckRange("SetPropFocusMode", "mode", mode, 1, 3);
        static const char* const kNames[] = {"", "Macro", "Auto", "Manual"};
        SetListSetting(b, "FocusMode", "focus mode", mode, kNames[mode]);
    });
}

void SetPropFocusPosition(int32_t cam, int32_t position)
{
    CallProc(cam, [position](TBridge& b) {
        const TGpWidget w = Required(b, GpSetting("FocusPosition"), "focus distance");
        if (!w.IsRange)
            throw EBridge("The camera's focus distance setting (" + w.Name + ") is not a distance");
        SetValue(b, w, static_cast<float>(FocusDistanceOf(std::clamp(position, 1, 240), w.Min, w.Max)));
    });
}

void GetExposureProp(int32_t cam, TExposureProp* prop)
{
    CallProc(cam, [prop](TBridge& b) {
        if (!prop)
            throw EBridge("GetExposureProp: no record");
        TExposureProp record = b.Exposure;
        if (!b.ExposureSent)
            record = TExposureProp{2, 0, 10, 0, 0};
        // What the camera is set to, unless it still holds what was sent.
        auto read = [&](const char* setting, const std::optional<std::string>& sent, auto convert) {
            const TGpWidget w = Widget(b, GpSetting(setting));
            if (!w.Found)
                return;
            const std::string current = w.IsRange ? std::to_string(w.Value) : w.Text;
            if (sent && *sent == current)
                return;
            convert(w, current);
        };
        read("ExposureMode", b.ProgramSent, [&](const TGpWidget&, const std::string& label) {
            if (const auto code = CodeOfChoice(GpSetting("ExposureMode"), label, &Translate))
                record.ExposureMode = *code;
        });
        read("Aperture", b.ApertureSent, [&](const TGpWidget&, const std::string& label) {
            if (const auto f = LabelNumber(label)) {
                record.ApertureCode = static_cast<int32_t>(std::lround(*f * 10));
                record.ApertureDivisor = 10;
            }
        });
        read("Shutter", b.ShutterSent, [&](const TGpWidget&, const std::string& label) {
            if (const auto s = LabelNumber(label); s && *s > 0)
                record.ShutterCode = static_cast<int32_t>(std::min(std::lround(*s * 1e6), long(INT32_MAX)));
        });
        *prop = record;
    });
}

void SetExposureProp(int32_t cam, const TExposureProp* prop)
{
    CallProc(cam, [prop](TBridge& b) {
        if (!prop)
            throw EBridge("SetExposureProp: no record");
        const TExposureProp record = *prop;
        CheckRange("SetExposureProp", "exposure mode", record.ExposureMode, 1, 4);
        const TGpSetting& program = GpSetting("ExposureMode");
        const TGpWidget w = Widget(b, program);
        std::optional<std::string> programSent, apertureSent, shutterSent;
        if (w.Found && !w.ReadOnly) {
            static const char* const kNames[] = {"", "Manual", "Automatic", "Aperture priority", "Shutter priority"};
            programSent = SetListSetting(b, "ExposureMode", "exposure program", record.ExposureMode,
                                         kNames[record.ExposureMode]);
        } else if (record.ExposureMode != 2) {
            // A camera without a program choice exposes automatically, which is all mode 2 asks.
            throw EBridge("The camera offers no exposure program setting (libgphoto2 " + JoinNames(program.Names) + ")");
        }
        const int mode = record.ExposureMode;
        if ((mode == 1 || mode == 3) && record.ApertureCode > 0) {
            const double f = double(record.ApertureCode) / (record.ApertureDivisor > 0 ? record.ApertureDivisor : 10);
            apertureSent = SetNumber(b, "Aperture", "aperture", f, true);
        }
        if ((mode == 1 || mode == 4) && record.ShutterCode > 0)
            shutterSent = SetNumber(b, "Shutter", "shutter speed", record.ShutterCode / 1e6, true);
        b.Exposure = record;
        b.ExposureSent = true;
        b.ProgramSent = programSent;
        if (apertureSent)
            b.ApertureSent = apertureSent;
        if (shutterSent)
            b.ShutterSent = shutterSent;
    });
}

void GetCaptureProp(int32_t cam, TCaptureProp* prop)
{
    CallProc(cam, [prop](TBridge& b) {
        if (!prop)
            throw EBridge("GetCaptureProp: no record");
        *prop = b.CaptureRecord;
    });
}

void SetCaptureProp(int32_t cam, const TCaptureProp* prop)
{
    CallProc(cam, [prop](TBridge& b) {
        if (!prop)
            throw EBridge("SetCaptureProp: no record");
        const bool keep = prop->CaptureMode == 2;
        // Where the camera has a choice, a picture not to be kept goes to its memory.
        SetOfferedChoice(b, "CaptureTarget", [keep](const auto& c) {
            return FindChoice(GpSetting("CaptureTarget"), keep ? 2 : 1, c, &Translate);
        });
        if (!keep)
            DropHeld(b, false);
        b.CaptureRecord = *prop;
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

} // extern "C"
