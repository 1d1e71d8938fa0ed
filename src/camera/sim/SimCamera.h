#pragma once

#include "camera/TarnApi.h"
#include "camera/sim/SimConfig.h"
#include "camera/sim/SimLiveView.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A failed camera call; the message is what TarnLastError reports, with its
// kind (TARN_FAILED unless the camera is still there).
class TSimFault : public std::runtime_error {
public:
    explicit TSimFault(const std::string& message, int kind = TARN_FAILED) : std::runtime_error(message), kind_(kind) {}
    int Kind() const { return kind_; }

private:
    int kind_;
};

// Everything the camera is set to; a picture keeps a copy of the settings it was taken with.
struct TCameraSettings {
    int Lcd = 1;
    int Flash = 2;
    int Resolution = 0;
    int IsoSpeed = 0;
    int WhiteBalance = 0;
    int ExpoBias = 0;
    int Metering = 5;
    int FocusMode = 2;
    int FocusPosition = 121;
    int Zoom = 0;
    TExposureProp Exposure{2, 56, 10, 8000, 0};
};

struct TSimPicture {
    std::string FileName;
    TCameraSettings Settings;
    std::time_t Time = 0;
    std::uint32_t Seed = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> Bytes; // made on first use
};

// The fixed facts of one camera type.
struct TCameraModel {
    const char* Name;
    int ZoomMin, ZoomMax;
    double MaxMagnification;
    int FullWidth, FullHeight;
    int Codes[5]; // resolution codes of SHQ, HQ, SQ1, SQ2, TIFF
    bool LongWhiteBalance;
};

const TCameraModel& CameraModel(int type);

// One simulated camera with its memory card. Methods raise TSimFault.
class TSimCamera {
public:
    TSimCamera(int type, const TSimConfig& config, int cameraIndex);

    bool Connected = false;
    TCameraSettings Settings;
    TCaptureProp CaptureProp{1, {1, 0, 0, 0, 0, 0, 0}};

    void Connect();
    void DisConnect();
    // The settings the body has (TARN_HAS_ bits).
    int Support() const { return (TARN_HAS_ALL | TARN_HAS_LIVEVIEW) & ~lacks_; }
    std::string ModelName() const { return std::string("Pelion ") + model_.Name; }
    void SetLcdMode(int mode);
    void Capture();
    // The picture of the last capture is safe with the caller: a picture held
    // in the camera's memory (capture mode 2) goes, also from the card where
    // the body has no capture target and put it there.
    void ReleaseCapture();
    int PicCount() const;
    int RemainCount() const;
    void SelectPicture(int index);
    int SelectedIndex() const { return selected_; }
    int SelectedSize();
    std::string SelectedFileName() const;
    // The selected picture's file bytes; TSimFault when none is selected.
    std::shared_ptr<const std::vector<std::uint8_t>> SelectedBytes();
    void EraseAll();
    void EraseLast();
    void ErasePicture();
    int Zoom() const;
    void SetZoom(int position);
    int Flash() const;
    void SetFlash(int mode);
    void SetResolution(int code);
    void SetIsoSpeed(int index);
    void SetWhiteBalance(int code);
    void SetExpoBias(int tenths);
    void SetMetering(int code);
    void SetFocusMode(int mode);
    void SetFocusPosition(int position);
    void SetExposureProp(const TExposureProp& prop);
    void SetCaptureProp(const TCaptureProp& prop);

    void StartLiveView();
    // The next live view frame, a JPEG, waiting until it is due; refused
    // while live view is off.
    TSimLiveView::TFrame LiveViewFrame();
    void StopLiveView();

    int CardCount() const { return static_cast<int>(card_.size()); }
    bool HoldsPicture() const { return held_.has_value(); }

private:
    TSimPicture NewPicture(std::time_t time);
    TSimPicture* Selected();
    // Raises TARN_UNSUPPORTED unless the body has the setting.
    void Require(int bit, const char* what) const;
    // Forgets the held picture; erase: also its file on the card, if it has one.
    void DropHeld(bool erase);

    const TCameraModel& model_;
    int type_;
    int capacity_;
    bool full_;
    int lacks_;
    bool focusFail_;
    TSimScene scene_;
    double micrometerUmpp_;
    std::uint32_t seedBase_;
    std::vector<TSimPicture> card_;
    std::optional<TSimPicture> held_; // the picture of a capture in mode 2, until released
    bool heldOnCard_ = false;         // a body without capture target put it on the card as well
    int selected_ = 0;                // 1-based among the visible pictures; 0 none
    int nextNumber_ = 1;
    TSimLiveView liveView_;
};

// How the settings shape the live view of the scene: zoom and focus.
// micrometerUmpp: the micrometer scene's µm per pixel, full size at the widest zoom.
TSceneLook LiveViewLook(const TCameraSettings& settings, int type, TSimScene scene, double micrometerUmpp = 1.0);
// Renders and encodes a picture of the scene from its settings.
std::vector<std::uint8_t> DevelopPicture(const TSimPicture& picture, int type, TSimScene scene,
                                         double micrometerUmpp = 1.0);
