// The camera library's C functions on libgphoto2: real cameras over USB PTP
// and PTP/IP, and a folder of pictures as a camera. Failures are reported
// through TarnLastError with libgphoto2's reason and their kind; no call
// waits for the camera longer than a bound, and nothing leaves the camera
// before the caller has the picture safe.

#include "camera/gphoto2/GpApply.h"
#include "camera/gphoto2/GpBridge.h"

using namespace gpbridge;

namespace {

const char* const kStillBusy =
    "The camera is still busy with an earlier call that stopped answering; try again when it has ended "
    "(switching the camera off and on again ends it)";

void RefuseWhileStuck()
{
    if (TGpWorker::Stuck() > 0)
        throw ERefused(kStillBusy);
}

// A libgphoto2 call outside the connection (detection, the drivers, the
// settings file), bounded like a camera call.
template <class R>
R RunAlone(std::function<R()> job, const std::string& what)
{
    TGpWorker worker;
    auto result = std::make_shared<R>();
    try {
        worker.Run([result, job](const TGpWorker::TReport&) { *result = job(); }, Timeout(), {}, WaitHook());
    } catch (const EGpTimeout& e) {
        throw EFailed(what + ": " + e.what());
    } catch (const EGpCancelled& e) {
        throw ECancelled(what + ": " + e.what());
    }
    return std::move(*result);
}

// The cameras on port, or all libgphoto2 detects.
std::vector<TGpCameraId> Detect(const std::string& port)
{
    // A port that names its camera's model needs no word from libgphoto2.
    if (!GpModelForPort(port).empty())
        return FindGpCameras(port);
    RefuseWhileStuck();
    return RunAlone<std::vector<TGpCameraId>>([port] { return FindGpCameras(port); }, "Looking for cameras");
}

const TGpFile* CaptureFile(const TBridge& b)
{
    if (!b.LastCapture)
        return nullptr;
    const auto picture = CapturePicture(b.LastCapture->Files);
    return picture ? &b.LastCapture->Files[*picture] : nullptr;
}

const std::vector<TGpFile>& ListPictures(TBridge& b)
{
    if (!b.Pictures) {
        const auto files = OnCamera<std::vector<TGpFile>>(b, [](TGpCamera& c) { return c.ListFiles(true); }, 2);
        b.Pictures = OrderPictures(files, b.LastCapture ? b.LastCapture->Files : std::vector<TGpFile>{});
    }
    return *b.Pictures;
}

// Deletes files from the camera; those gone leave the capture record.
void DeleteFiles(TBridge& b, const std::vector<TGpFile>& files)
{
    if (files.empty())
        return;
    auto deleted = std::make_shared<std::vector<TGpFile>>();
    auto forget = [&] {
        if (!b.Session || !b.LastCapture)
            return;
        auto& kept = b.LastCapture->Files;
        for (const TGpFile& f : *deleted)
            kept.erase(std::remove(kept.begin(), kept.end(), f), kept.end());
    };
    try {
        OnCameraDo(
            b,
            [files, deleted](TGpCamera& c) {
                for (const TGpFile& f : files) {
                    c.Delete(f);
                    deleted->push_back(f);
                }
            },
            1 + static_cast<int>(files.size() / 20));
    } catch (...) {
        forget();
        throw;
    }
    forget();
}

// The camera's capture target for a capture mode (1 the card, 2 its
// memory), where it has a choice for it. The first change remembers what it
// was, to be put back at disconnection.
void SetTarget(TBridge& b, int mode)
{
    const TGpSetting& setting = GpSetting("CaptureTarget");
    const TGpWidget w = Widget(b, setting);
    b.TargetMode.reset();
    if (!w.Found || w.ReadOnly || !w.IsChoice)
        return;
    const auto index = FindChoice(setting, mode, w.Choices, &Translate);
    if (!index)
        return;
    if (w.Text != w.Choices[*index]) {
        if (!b.TargetBefore)
            b.TargetBefore = w.Text;
        // libgphoto2 also keeps it in its settings file, where other programs read it.
        if (!b.StoredTargetRemembered) {
            b.StoredTargetBefore = OnCamera<std::optional<std::string>>(
                b, [](TGpCamera&) { return GpStoredSetting("ptp2", "capturetarget"); });
            b.StoredTargetRemembered = true;
        }
        SetChoice(b, w, *index);
    }
    b.TargetMode = mode;
}

// Puts the capture target back as it was before the bridge changed it:
// on the camera while connected, and in libgphoto2's settings file.
void RestoreTarget(TBridge& b)
{
    if (b.Session && b.TargetBefore) {
        try {
            const TGpWidget w = Widget(b, GpSetting("CaptureTarget"));
            const auto before = std::find(w.Choices.begin(), w.Choices.end(), *b.TargetBefore);
            if (w.Found && !w.ReadOnly && w.Text != *b.TargetBefore && before != w.Choices.end())
                SetChoice(b, w, static_cast<std::size_t>(before - w.Choices.begin()));
        } catch (...) {
        }
    }
    b.TargetBefore.reset();
    if (!b.StoredTargetRemembered || TGpWorker::Stuck() > 0)
        return;
    const std::optional<std::string> before = b.StoredTargetBefore;
    try {
        RunAlone<bool>(
            [before] {
                if (before && GpStoredSetting("ptp2", "capturetarget") != before)
                    SetGpStoredSetting("ptp2", "capturetarget", *before);
                return true;
            },
            "Restoring the capture target");
        b.StoredTargetRemembered = false;
        b.StoredTargetBefore.reset();
    } catch (...) {
    }
}

void EndSession(TBridge& b)
{
    RestoreTarget(b);
    b.Session.reset();
    b.LastCapture.reset();
    b.TargetMode.reset();
    b.ForgetPictures();
}

std::shared_ptr<const std::vector<std::uint8_t>> ReadPicture(TBridge& b, const TSelection& s,
                                                             const std::function<void(std::int64_t)>& report)
{
    const TGpFile file = s.File;
    const bool capture = s.IsCapture;
    return OnCameraReporting<std::shared_ptr<const std::vector<std::uint8_t>>>(
        b,
        [file, capture](TGpCamera& c, const TGpWorker::TReport& alive) {
            return std::make_shared<const std::vector<std::uint8_t>>(
                c.Read(file, capture, TARN_MAX_PICTURE_BYTES,
                       [&alive](std::uint64_t done) { alive(static_cast<std::int64_t>(done)); }));
        },
        1, report);
}

} // namespace

extern "C" {

int32_t InitControl(void)
{
    return Call<int32_t>(0, -1, [](TBridge& b) {
        if (!b.Initialised) {
            RunAlone<bool>([] { CheckGpDrivers(); return true; }, "Loading libgphoto2's camera drivers");
            b.Initialised = true;
        }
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
        // A second camera object on a port an abandoned call still uses would fight it for the camera.
        RefuseWhileStuck();
        if (b.Cameras.empty())
            b.Cameras = Detect(Port());
        if (cam < 0 || cam >= static_cast<int32_t>(b.Cameras.size()))
            throw EFailed(b.Cameras.empty() ? std::string("No camera is found")
                                            : "There is no camera number " + std::to_string(cam));
        if (b.Session)
            EndSession(b);
        b.LostReason.clear();
        b.ForgetPictures();
        b.LastCapture.reset();
        auto session = std::make_unique<TSession>();
        session->Id = b.Cameras[static_cast<std::size_t>(cam)];
        auto camera = std::make_shared<std::shared_ptr<TGpCamera>>();
        const TGpCameraId id = session->Id;
        const std::string connecting = "Connecting to the " + id.Model + " on " + id.Port;
        try {
            session->Worker->Run([camera, id](const TGpWorker::TReport&) { *camera = std::make_shared<TGpCamera>(id); },
                                 Timeout(), {}, WaitHook());
        } catch (const EGpTimeout& e) {
            LetGo(std::move(camera));
            throw EFailed(connecting + ": " + e.what());
        } catch (const EGpCancelled& e) {
            LetGo(std::move(camera));
            throw ECancelled(connecting + ": " + e.what());
        } catch (const EGpError& e) {
            // Whatever the camera answered, there is no connection.
            throw EFailed(e.what());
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
        // An unreleased capture stays where it is: nothing leaves the camera here.
        EndSession(b);
        b.LostReason.clear();
        return 0;
    }, false);
}

void SetLcdMode(int32_t cam, int32_t mode)
{
    // Only as far as the camera has a viewfinder switch.
    CallProc(cam, [mode](TBridge& b) { ApplySetting(b, {"Lcd"}, [mode](const auto& w) { return PlanLcd(w, mode); }); });
}

int32_t Capture(int32_t cam, int32_t /*arg*/)
{
    return Call<int32_t>(cam, -1, [](TBridge& b) {
        b.ForgetPictures();
        const int mode = b.CaptureRecord.CaptureMode == 2 ? 2 : 1;
        SetTarget(b, mode);
        // libgphoto2 would wait for the picture a camera with a full card
        // refused to take; the card is asked first.
        if (b.TargetMode != 2) {
            const std::uint64_t perPicture = b.LastPictureBytes ? b.LastPictureBytes : kAssumedPictureBytes;
            const auto room = OnCamera<std::optional<std::int64_t>>(
                b, [perPicture](TGpCamera& c) { return c.FreePictures(perPicture); });
            if (room && *room <= 0)
                throw ERefused("The memory card is full");
        }
        const auto files = OnCameraReporting<std::vector<TGpFile>>(
            b,
            [](TGpCamera& c, const TGpWorker::TReport& alive) {
                return c.Capture([&alive](std::uint64_t) { alive(0); });
            },
            3, {});
        // A new capture: the files of an earlier one stay where they are.
        b.LastCapture = TCapture{files, mode};
        const TGpFile* picture = CaptureFile(b);
        if (!picture) {
            std::string names;
            for (const TGpFile& f : files)
                names += (names.empty() ? "" : ", ") + f.Name;
            throw ERefused("The camera made no JPEG or TIFF picture (" + names +
                           "); choose a picture quality with a JPEG");
        }
        if (picture->SizeKnown && picture->Size > 0)
            b.LastPictureBytes = picture->Size;
        return 0;
    });
}

int32_t GetPropPicCount(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        if (b.Held())
            return 1;
        b.Pictures.reset(); // counted anew: the card may have changed
        const auto& pictures = ListPictures(b);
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
        if (b.Held()) {
            if (index == 1)
                b.Selected = TSelection{*CaptureFile(b), true, nullptr};
            return;
        }
        const auto& pictures = ListPictures(b);
        if (index < 1 || index > static_cast<int32_t>(pictures.size()))
            return;
        const TGpFile& file = pictures[static_cast<std::size_t>(index - 1)];
        const TGpFile* captured = CaptureFile(b);
        b.Selected = TSelection{file, captured && *captured == file, nullptr};
    });
}

int32_t GetPropPicSize(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        if (!b.Selected)
            return 0;
        TSelection& s = *b.Selected;
        std::uint64_t size = s.File.Size;
        if (s.Bytes) {
            size = s.Bytes->size();
        } else if (!s.File.SizeKnown || s.File.Size == 0) {
            // The camera did not say: the picture is read now, and its size is what arrived.
            auto bytes = ReadPicture(b, s, {});
            if (b.Selected)
                b.Selected->Bytes = bytes;
            size = bytes->size();
        }
        if (size > static_cast<std::uint64_t>(TARN_MAX_PICTURE_BYTES))
            throw ERefused("The picture is too large (" + std::to_string(size) + " bytes; at most " +
                           std::to_string(TARN_MAX_PICTURE_BYTES) + ")");
        return static_cast<int32_t>(size);
    });
}

const char* GetPropFileName(int32_t cam)
{
    std::string& text = ThisCall().Text;
    text.clear();
    CallProc(cam, [&text](TBridge& b) {
        if (b.Selected)
            text = b.Selected->File.Name;
    });
    return text.c_str();
}

int32_t GetPicture(int32_t cam, int32_t size, void* buffer, TTarnProgressCallback callback, void* userData)
{
    return Call<int32_t>(cam, -1, [=](TBridge& b) {
        if (size < 0)
            throw ERefused("GetPicture: negative size " + std::to_string(size));
        if (size > 0 && !buffer)
            throw ERefused("GetPicture: no buffer");
        if (!b.Selected)
            throw ERefused("No picture is selected");
        const TSelection selected = *b.Selected;
        auto report = [&](std::int64_t done) {
            if (!callback)
                return;
            const TTransferProgress progress{static_cast<std::int32_t>(std::clamp<std::int64_t>(done, 0, size)), size};
            callback(nullptr, &progress, userData);
        };
        b.Transferring = true;
        struct TClear {
            bool& Flag;
            ~TClear() { Flag = false; }
        } clear{b.Transferring};
        // Read into the bridge's own memory: a failed download leaves the caller's buffer as it was.
        std::shared_ptr<const std::vector<std::uint8_t>> bytes = selected.Bytes;
        if (!bytes) {
            bytes = ReadPicture(b, selected, report);
        } else {
            // Already here: handed over in parts all the same, so progress looks the same.
            const std::int64_t part = std::max<std::int64_t>(size / 50, 4096);
            for (std::int64_t done = std::min<std::int64_t>(part, size); done < size; done += part)
                report(done);
        }
        if (bytes->size() != static_cast<std::size_t>(size))
            throw ERefused("GetPicture: the picture has " + std::to_string(bytes->size()) + " bytes, not the " +
                           std::to_string(size) + " asked for");
        if (size > 0)
            std::memcpy(buffer, bytes->data(), static_cast<std::size_t>(size));
        report(size);
        return 0;
    });
}

int32_t ReleaseCapture(int32_t cam)
{
    return Call<int32_t>(cam, -1, [](TBridge& b) {
        // A picture kept on the card stays; one that was not to be kept goes, with every file of its capture.
        if (!b.LastCapture || b.LastCapture->Mode != 2)
            return 0;
        const std::vector<TGpFile> files = b.LastCapture->Files;
        b.ForgetPictures();
        DeleteFiles(b, files);
        b.LastCapture.reset();
        return 0;
    });
}

int32_t GetPropCaptureInLibrary(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        // libgphoto2 names what it already took from the camera's memory after its root folder.
        const TGpFile* picture = b.LastCapture ? CaptureFile(b) : nullptr;
        return picture && picture->Folder == "/" ? 1 : 0;
    });
}

int32_t GetPropCameraModel(int32_t cam, char* name, int32_t size)
{
    return Call<int32_t>(cam, 0, [name, size](TBridge& b) {
        if (!name || size <= 0)
            throw ERefused("GetPropCameraModel needs a buffer and its size");
        // libgphoto2's name for the model it drives the camera as.
        const std::string& model = b.Session->Id.Model;
        const std::size_t n = std::min(model.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(name, model.data(), n);
        name[n] = '\0';
        return static_cast<int32_t>(model.size());
    });
}

int32_t EraseAll(int32_t cam)
{
    return Call<int32_t>(cam, -1, [](TBridge& b) {
        auto files = OnCamera<std::vector<TGpFile>>(b, [](TGpCamera& c) { return c.ListFiles(true); }, 2);
        if (b.LastCapture)
            for (const TGpFile& f : b.LastCapture->Files)
                if (std::find(files.begin(), files.end(), f) == files.end())
                    files.push_back(f);
        b.ForgetPictures();
        DeleteFiles(b, files);
        b.LastCapture.reset();
        return 0;
    });
}

int32_t EraseLast(int32_t cam)
{
    return Call<int32_t>(cam, -1, [](TBridge& b) {
        // Only what this connection took: the camera's clock cannot tell which file is the newest.
        if (!b.LastCapture || b.LastCapture->Files.empty())
            throw ERefused("No picture was taken since connecting, so none is erased (only the last picture taken "
                           "through this connection is)");
        const std::vector<TGpFile> files = b.LastCapture->Files;
        b.ForgetPictures();
        DeleteFiles(b, files);
        b.LastCapture.reset();
        return 0;
    });
}

int32_t ErasePicture(int32_t cam)
{
    return Call<int32_t>(cam, -1, [](TBridge& b) {
        if (!b.Selected)
            throw ERefused("ErasePicture: no picture is selected");
        const TGpFile file = b.Selected->File;
        b.ForgetPictures();
        DeleteFiles(b, {file});
        return 0;
    });
}

void GetCaptureProp(int32_t cam, TCaptureProp* prop)
{
    CallProc(cam, [prop](TBridge& b) {
        if (!prop)
            throw ERefused("GetCaptureProp: no record");
        *prop = b.CaptureRecord;
    });
}

void SetCaptureProp(int32_t cam, const TCaptureProp* prop)
{
    CallProc(cam, [prop](TBridge& b) {
        if (!prop)
            throw ERefused("SetCaptureProp: no record");
        // The camera's capture target follows the mode at each capture.
        b.CaptureRecord = *prop;
        b.ForgetPictures();
    });
}

void SetWaitCallback(TTarnWaitCallback callback, void* userData)
{
    SetWaitHook(callback, userData);
}

int32_t TarnLastError(char* reason, int32_t reasonSize)
{
    const TCallState& call = ThisCall();
    if (reason && reasonSize > 0) {
        const std::size_t n = std::min(call.Reason.size(), static_cast<std::size_t>(reasonSize - 1));
        std::memcpy(reason, call.Reason.data(), n);
        reason[n] = '\0';
    }
    return call.Kind;
}

} // extern "C"
