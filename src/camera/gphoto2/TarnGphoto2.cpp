// The camera library's C functions on libgphoto2: real cameras over USB PTP
// and PTP/IP, and a folder of pictures as a camera. Failures are reported
// through TarnLastError with libgphoto2's reason; no call waits for the
// camera longer than a bound.

#include "camera/gphoto2/GpApply.h"
#include "camera/gphoto2/GpBridge.h"

using namespace gpbridge;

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
    // Only as far as the camera has a viewfinder switch.
    CallProc(cam, [mode](TBridge& b) { ApplySetting(b, {"Lcd"}, [mode](const auto& w) { return PlanLcd(w, mode); }); });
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
    return tFailed;
}

} // extern "C"
