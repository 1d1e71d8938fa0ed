#include "camera/sim/SimCamera.h"

#include <algorithm>
#include <cstdio>

namespace {

// Model names follow the program's list of supported cameras.
const TCameraModel kModels[8] = {
    {"S10", 71, 213, 3.0, 1600, 1200, {14, 13, 9, 5, 38}, false},
    {"S20", 71, 213, 3.0, 2048, 1536, {3, 2, 10, 6, 37}, false},
    {"S30Z", 71, 213, 3.0, 2048, 1536, {3, 2, 10, 6, 37}, false},
    {"M40", 71, 213, 3.0, 2272, 1704, {10, 9, 6, 4, 36}, false},
    {"M45", 71, 213, 3.0, 2560, 1920, {14, 13, 9, 5, 38}, false},
    {"X50", 71, 213, 3.0, 2560, 1920, {16, 15, 13, 7, 39}, true},
    {"X60", 57, 229, 4.0, 2816, 2112, {16, 15, 13, 7, 39}, true},
    {"X70", 71, 356, 5.0, 3264, 2448, {20, 19, 2, 7, 48}, true},
};

} // namespace

const TCameraModel& CameraModel(int type)
{
    return kModels[(type >= 0 && type < 8) ? type : 0];
}

TSimCamera::TSimCamera(int type, const TSimConfig& config, int cameraIndex)
    : model_(CameraModel(type)), type_(type), capacity_(config.Capacity), full_(config.Full),
      seedBase_(0x51u + static_cast<std::uint32_t>(cameraIndex) * 7919u)
{
    Settings.Zoom = model_.ZoomMin;
    // Pictures already on the card were taken earlier, one a minute, in the
    // smallest quality (quick to make when they are first read).
    Settings.Resolution = model_.Codes[3];
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < config.Stored; ++i)
        card_.push_back(NewPicture(now - 60 * (config.Stored - i)));
    Settings.Resolution = model_.Codes[1];
}

TSimPicture TSimCamera::NewPicture(std::time_t time)
{
    TSimPicture picture;
    picture.Settings = Settings;
    picture.Time = time;
    picture.Seed = seedBase_ + static_cast<std::uint32_t>(nextNumber_) * 2654435761u;
    const bool tiff = Settings.Resolution == model_.Codes[4];
    char name[16];
    std::snprintf(name, sizeof name, "SIM%05d.%s", nextNumber_, tiff ? "TIF" : "JPG");
    picture.FileName = name;
    nextNumber_ = nextNumber_ >= 99999 ? 1 : nextNumber_ + 1;
    return picture;
}

void TSimCamera::Connect()
{
    Connected = true;
    selected_ = 0;
}

void TSimCamera::DisConnect()
{
    Connected = false;
    held_.reset();
    selected_ = 0;
    Settings.Lcd = 1;
}

void TSimCamera::SetLcdMode(int mode)
{
    if (mode != 1 && mode != 2)
        throw TSimFault("SetLcdMode: unsupported mode " + std::to_string(mode));
    Settings.Lcd = mode;
}

void TSimCamera::Capture()
{
    const bool toCard = CaptureProp.CaptureMode != 2;
    if (toCard && RemainCount() <= 0)
        throw TSimFault("Capture: the memory card is full");
    TSimPicture picture = NewPicture(std::time(nullptr));
    // A real camera is busy until the picture is written, so develop it now.
    picture.Bytes = std::make_shared<const std::vector<std::uint8_t>>(DevelopPicture(picture, type_));
    if (!toCard)
        held_ = std::move(picture);
    else {
        held_.reset();
        card_.push_back(std::move(picture));
    }
    selected_ = 0;
}

int TSimCamera::PicCount() const
{
    return held_ ? 1 : static_cast<int>(card_.size());
}

int TSimCamera::RemainCount() const
{
    return full_ ? 0 : std::max(0, capacity_ - static_cast<int>(card_.size()));
}

void TSimCamera::SelectPicture(int index)
{
    selected_ = (index >= 1 && index <= PicCount()) ? index : 0;
}

TSimPicture* TSimCamera::Selected()
{
    if (selected_ == 0)
        return nullptr;
    return held_ ? &*held_ : &card_[static_cast<std::size_t>(selected_ - 1)];
}

int TSimCamera::SelectedSize()
{
    const auto bytes = Selected() ? SelectedBytes() : nullptr;
    return bytes ? static_cast<int>(bytes->size()) : 0;
}

std::string TSimCamera::SelectedFileName() const
{
    if (selected_ == 0)
        return std::string();
    return held_ ? held_->FileName : card_[static_cast<std::size_t>(selected_ - 1)].FileName;
}

std::shared_ptr<const std::vector<std::uint8_t>> TSimCamera::SelectedBytes()
{
    TSimPicture* picture = Selected();
    if (!picture)
        throw TSimFault("No picture is selected");
    if (!picture->Bytes)
        picture->Bytes = std::make_shared<const std::vector<std::uint8_t>>(DevelopPicture(*picture, type_));
    return picture->Bytes;
}

void TSimCamera::EraseAll()
{
    card_.clear();
    held_.reset();
    selected_ = 0;
}

void TSimCamera::EraseLast()
{
    if (held_)
        held_.reset();
    else if (!card_.empty())
        card_.pop_back();
    selected_ = 0;
}

void TSimCamera::ErasePicture()
{
    if (selected_ == 0)
        throw TSimFault("ErasePicture: no picture is selected");
    if (held_)
        held_.reset();
    else
        card_.erase(card_.begin() + (selected_ - 1));
    selected_ = 0;
}

// Enumerations refuse unknown values, as the camera would; positions are
// clamped into the lens's range.
void TSimCamera::SetZoom(int position)
{
    Settings.Zoom = std::clamp(position, model_.ZoomMin, model_.ZoomMax);
}

void TSimCamera::SetFlash(int mode)
{
    if (mode < 0 || mode > 3)
        throw TSimFault("SetPropFlash: unsupported flash mode " + std::to_string(mode));
    Settings.Flash = mode;
}

void TSimCamera::SetResolution(int code)
{
    if (code < 0 || code > 63)
        throw TSimFault("SetPropResolution: unsupported code " + std::to_string(code));
    Settings.Resolution = code;
}

void TSimCamera::SetIsoSpeed(int index)
{
    if (index < 0 || index > 3)
        throw TSimFault("SetPropIsoSpeed: unsupported index " + std::to_string(index));
    Settings.IsoSpeed = index;
}

void TSimCamera::SetWhiteBalance(int code)
{
    if (!((code >= 0 && code <= 9) || code == 255))
        throw TSimFault("SetPropWhiteBalance: unsupported code " + std::to_string(code));
    Settings.WhiteBalance = code;
}

void TSimCamera::SetExpoBias(int tenths)
{
    Settings.ExpoBias = std::clamp(tenths, -20, 20);
}

void TSimCamera::SetMetering(int code)
{
    if (code < 1 || code > 5)
        throw TSimFault("SetPropMetering: unsupported code " + std::to_string(code));
    Settings.Metering = code;
}

void TSimCamera::SetFocusMode(int mode)
{
    if (mode < 1 || mode > 3)
        throw TSimFault("SetPropFocusMode: unsupported mode " + std::to_string(mode));
    Settings.FocusMode = mode;
}

void TSimCamera::SetFocusPosition(int position)
{
    Settings.FocusPosition = std::clamp(position, 1, 240);
}

void TSimCamera::SetExposureProp(const TExposureProp& prop)
{
    if (prop.ExposureMode < 1 || prop.ExposureMode > 4)
        throw TSimFault("SetExposureProp: unsupported exposure mode " + std::to_string(prop.ExposureMode));
    Settings.Exposure = prop;
}

void TSimCamera::SetCaptureProp(const TCaptureProp& prop)
{
    CaptureProp = prop;
    // Leaving the keep-in-memory mode returns the camera to its card.
    if (prop.CaptureMode != 2 && held_) {
        held_.reset();
        selected_ = 0;
    }
}
