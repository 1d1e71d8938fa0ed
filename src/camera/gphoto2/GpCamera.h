#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct _Camera Camera;
typedef struct _GPContext GPContext;

// A failed libgphoto2 call, with libgphoto2's reason.
class EGpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

// One picture file on the camera.
struct TGpFile {
    std::string Folder;
    std::string Name;
    std::uint64_t Size = 0;
    std::time_t Time = 0;
};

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
// library's reason. Not thread-safe: one thread at a time.
class TGpCamera {
public:
    explicit TGpCamera(const TGpCameraId& id);
    ~TGpCamera();
    TGpCamera(const TGpCamera&) = delete;
    TGpCamera& operator=(const TGpCamera&) = delete;

    const TGpCameraId& Id() const { return id_; }

    // Every JPEG and TIFF file in every folder, oldest first.
    std::vector<TGpFile> ListPictures();
    // Free room in pictures, estimated from free bytes over bytesPerPicture
    // when the camera does not count pictures; nothing when it says neither.
    std::optional<std::int64_t> FreePictures(std::uint64_t bytesPerPicture);
    TGpFile Capture();
    // Reads a whole file, reporting the bytes read so far after each part.
    std::vector<std::uint8_t> Read(const TGpFile& file, const std::function<void(std::uint64_t)>& progress);
    void Delete(const TGpFile& file);

    // The first of names the camera offers; Found false when none.
    TGpWidget Widget(const std::vector<std::string>& names);
    // Every setting the camera offers, read in one pass.
    std::vector<TGpWidget> AllWidgets();
    void SetChoice(const TGpWidget& widget, const std::string& choice);
    void SetValue(const TGpWidget& widget, float value);

private:
    [[noreturn]] void Fail(const std::string& what, int result);
    void Check(const std::string& what, int result)
    {
        if (result < 0)
            Fail(what, result);
    }
    void ListFolder(const std::string& folder, int depth, std::vector<TGpFile>& files);

    TGpCameraId id_;
    Camera* camera_ = nullptr;
    GPContext* context_ = nullptr;
    std::string lastMessage_;
};

// Raises EGpError when libgphoto2 cannot load its camera drivers.
void CheckGpDrivers();
