#pragma once

#include "camera/gphoto2/GpPictures.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct _Camera Camera;
typedef struct _GPContext GPContext;

// A failed libgphoto2 call, with its reason and its kind (TARN_FAILED,
// TARN_REFUSED, ... of TarnApi.h).
class EGpError : public std::runtime_error {
public:
    EGpError(const std::string& reason, int kind) : std::runtime_error(reason), kind_(kind) {}
    int Kind() const { return kind_; }

private:
    int kind_;
};

// A camera libgphoto2 can reach: its model and port as libgphoto2 names them.
struct TGpCameraId {
    std::string Model;
    std::string Port;
};

// The cameras to offer: with a port given (KAVELO_GPHOTO2_PORT), the one
// camera on it, with the model that port needs ("ptpip:..." a PTP/IP camera,
// "disk:..." a folder); otherwise what libgphoto2 detects.
std::vector<TGpCameraId> FindGpCameras(const std::string& port);
// The model a port needs, or "" when the camera on it must be detected.
std::string GpModelForPort(const std::string& port);

// A configuration value as libgphoto2 offers it.
struct TGpWidget {
    std::string Name;
    bool Found = false;
    bool ReadOnly = false;
    bool IsChoice = false; // radio or menu
    bool IsRange = false;
    bool IsToggle = false;
    std::vector<std::string> Choices;
    std::string Text;      // the current choice or text
    float Value = 0;       // range value, or toggle 0/1
    float Min = 0, Max = 0, Step = 0;
};

// A connected libgphoto2 camera. Every method raises EGpError with the
// library's reason. Not thread-safe: one thread at a time, and only while
// that thread holds libgphoto2 (TGpWorker's jobs).
class TGpCamera {
public:
    // Reports bytes done so far; also says the call is alive.
    using TProgress = std::function<void(std::uint64_t)>;

    explicit TGpCamera(const TGpCameraId& id);
    ~TGpCamera();
    TGpCamera(const TGpCamera&) = delete;
    TGpCamera& operator=(const TGpCamera&) = delete;

    const TGpCameraId& Id() const { return id_; }

    // Every file in every folder (with the captures libgphoto2 keeps in its
    // own memory); only JPEG and TIFF files when picturesOnly.
    std::vector<TGpFile> ListFiles(bool picturesOnly);
    // Free room in pictures, estimated from free bytes over bytesPerPicture
    // when the camera does not count pictures; nothing when it says neither.
    std::optional<std::int64_t> FreePictures(std::uint64_t bytesPerPicture);
    // Takes a picture: every file it made, the one libgphoto2 returns first
    // and those its event queue adds (a RAW + JPEG pair).
    std::vector<TGpFile> Capture(const TProgress& alive);
    // Reads a whole file: exactly its listed size when known (a file that
    // delivers more or less fails), at most maxBytes. Card files are read in
    // parts where the driver can; captures from libgphoto2's copy or whole.
    std::vector<std::uint8_t> Read(const TGpFile& file, bool capture, std::uint64_t maxBytes,
                                   const TProgress& progress);
    void Delete(const TGpFile& file);

    // Whether the camera's driver offers live view (its abilities say so; a
    // body may still refuse it).
    bool OffersLiveView();
    // One live view frame as the driver hands it over (a JPEG on the bodies
    // that have live view), started by the driver when needed. A frame
    // larger than maxBytes is refused; a body without live view raises
    // TARN_UNSUPPORTED.
    std::vector<std::uint8_t> LiveViewFrame(std::uint64_t maxBytes);
    // Ends the body's live view through its viewfinder switch, where it has one.
    void EndLiveView();

    // The first of names the camera offers; Found false when none.
    TGpWidget Widget(const std::vector<std::string>& names);
    // Every setting the camera offers, read in one pass.
    std::vector<TGpWidget> AllWidgets();
    void SetChoice(const TGpWidget& widget, const std::string& choice);
    void SetValue(const TGpWidget& widget, float value);

private:
    struct TContextDeleter {
        void operator()(GPContext* c) const;
    };
    struct TCameraDeleter {
        void operator()(Camera* c) const;
    };

    [[noreturn]] void Fail(const std::string& what, int result);
    [[noreturn]] void Refuse(const std::string& reason);
    void Check(const std::string& what, int result)
    {
        if (result < 0)
            Fail(what, result);
    }
    void ListFolder(const std::string& folder, int depth, bool picturesOnly, std::vector<TGpFile>& files);
    void Describe(TGpFile& file);
    // The listed size in parts; fallBack when the driver cannot read this file so.
    std::vector<std::uint8_t> ReadParts(const TGpFile& file, const TProgress& progress, bool& fallBack);
    std::vector<std::uint8_t> ReadWhole(const TGpFile& file, std::uint64_t maxBytes, const TProgress& progress);

    TGpCameraId id_;
    std::string lastMessage_;
    bool connected_ = false;
    // The context goes last: closing the camera still reports through it.
    std::unique_ptr<GPContext, TContextDeleter> context_;
    std::unique_ptr<Camera, TCameraDeleter> camera_;
};

// Raises EGpError when libgphoto2 cannot load its camera drivers.
void CheckGpDrivers();

// libgphoto2's own settings file (~/.gphoto/settings), where some drivers keep
// their choices (the ptp2 driver's capture target of Nikon and Canon bodies).
std::optional<std::string> GpStoredSetting(const std::string& id, const std::string& key);
void SetGpStoredSetting(const std::string& id, const std::string& key, const std::string& value);
