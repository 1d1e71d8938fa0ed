/*
 * Simulates one camera body and its memory card: a fixed table gives each camera type its zoom
 * range, full picture size and quality codes, and the constructor fills the card with pictures
 * taken before the session. Capture makes a picture from the current settings and keeps it either
 * on the card or, in capture mode 2, as a single held picture that hides the card until it is
 * released or dropped. A 1-based selection then picks among the visible pictures; SelectPicture
 * must come before the size, name and bytes calls, and StartLiveView before LiveViewFrame. Setters
 * check the body's lacks bits and value ranges and raise TSimFault.
 */
#include "camera/sim/SimCamera.h"

#include <algorithm>
#include <cstdio>
#include <thread>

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

// Looks up the fixed facts of a camera type; any type outside 0..7 falls back to the first entry,
// so a bad type still yields a usable model.
const TCameraModel& CameraModel(int type)
{
    // A reference into the static table is returned, so it stays valid for the life of the program
    // and can be held as the member model_.
    return kModels[(type >= 0 && type < 8) ? type : 0];
}

// Each camera gets its own seed base from its index, e.g. index 2 gives 81 + 2 * 7919 = 15919, so
// two simulated cameras never make identical pictures.
TSimCamera::TSimCamera(int type, const TSimConfig& config, int cameraIndex)
    : model_(CameraModel(type)), type_(type), capacity_(config.Capacity), full_(config.Full),
      lacks_(config.Lacks), focusFail_(config.FocusFail), scene_(config.Scene), micrometerUmpp_(config.MicrometerUmpp),
      seedBase_(0x51u + static_cast<std::uint32_t>(cameraIndex) * 7919u),
      liveView_(config.LiveViewWidth, config.LiveViewHeight, config.LiveViewFps)
{
    // A new body starts at the widest zoom of its lens.
    Settings.Zoom = model_.ZoomMin;
    // Pictures already on the card were taken earlier, one a minute, in the
    // smallest quality (quick to make when they are first read).
    Settings.Resolution = model_.Codes[3];
    // With Stored 3 the pictures are dated now - 180, now - 120 and now - 60 seconds, oldest
    // first, so the last on the card is the newest.
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < config.Stored; ++i)
        card_.push_back(NewPicture(now - 60 * (config.Stored - i)));
    // The live setting after construction is HQ; only the preloaded pictures carry the SQ2 code.
    Settings.Resolution = model_.Codes[1];
}

// Copies the current settings into a new picture and takes the next file number; the pixels are
// not made here, only when Bytes is first needed.
TSimPicture TSimCamera::NewPicture(std::time_t time)
{
    TSimPicture picture;
    picture.Settings = Settings;
    picture.Time = time;
    // The seed mixes the camera's base with the file number, so each picture of one camera renders
    // differently but reproducibly.
    picture.Seed = seedBase_ + static_cast<std::uint32_t>(nextNumber_) * 2654435761u;
    // Only the model's TIFF code gives a .TIF name; every other resolution code gives .JPG.
    const bool tiff = Settings.Resolution == model_.Codes[4];
    char name[16];
    // Number 7 as JPEG gives "SIM00007.JPG"; five digits fit the 16-byte buffer with room for the
    // extension.
    std::snprintf(name, sizeof name, "SIM%05d.%s", nextNumber_, tiff ? "TIF" : "JPG");
    picture.FileName = name;
    // After 99999 the numbering starts again at 1, so names repeat on a very long session.
    nextNumber_ = nextNumber_ >= 99999 ? 1 : nextNumber_ + 1;
    return picture;
}

void TSimCamera::Require(int bit, const char* what) const
{
    // Each feature the body lacks is a bit in lacks_ taken from the configuration; calls that need
    // it fail as unsupported rather than as a general failure.
    if (lacks_ & bit)
        throw TSimFault(std::string("The camera has no ") + what, TARN_UNSUPPORTED);
}

void TSimCamera::Connect()
{
    Connected = true;
    selected_ = 0;
}

// Only the connection state, selection, LCD mode and live view are reset; card and held picture
// survive a reconnect.
void TSimCamera::DisConnect()
{
    // A picture held in the camera's memory stays there until it is released.
    Connected = false;
    selected_ = 0;
    Settings.Lcd = 1;
    liveView_.Stop();
}

void TSimCamera::StartLiveView()
{
    Require(TARN_HAS_LIVEVIEW, "live view");
    liveView_.Start(TSimLiveView::TClock::now());
}

TSimLiveView::TFrame TSimCamera::LiveViewFrame()
{
    // A frame is refused, not waited for, while live view is off.
    if (!liveView_.On())
        throw TSimFault("Live view is not on (StartLiveView first)", TARN_REFUSED);
    // At most one frame per frame time, as a camera gives them.
    std::this_thread::sleep_until(liveView_.NextDue());
    // The look is taken from the settings at each frame, so a zoom or focus change shows in the
    // next frame.
    liveView_.SetLook(LiveViewLook(Settings, type_, scene_, micrometerUmpp_));
    TSimLiveView::TFrame frame = liveView_.Next(TSimLiveView::TClock::now());
    // Next can still return no frame if the clock has not reached the due time after the wait.
    if (!frame)
        throw TSimFault("No live view frame was due", TARN_REFUSED);
    return frame;
}

void TSimCamera::StopLiveView()
{
    liveView_.Stop();
}

void TSimCamera::SetLcdMode(int mode)
{
    Require(TARN_HAS_LCD, "live image switch");
    if (mode != 1 && mode != 2)
        throw TSimFault("SetLcdMode: unsupported mode " + std::to_string(mode), TARN_UNSUPPORTED);
    Settings.Lcd = mode;
}

void TSimCamera::Capture()
{
    // Capture mode 2 keeps the picture in the camera's memory; every other mode writes to the
    // card.
    const bool toCard = CaptureProp.CaptureMode != 2;
    const bool hasTarget = !(lacks_ & TARN_HAS_CAPTURETARGET);
    // Focus is searched in the automatic modes only; manual focus always releases.
    if (focusFail_ && Settings.FocusMode != 3)
        throw TSimFault("The camera could not focus", TARN_REFUSED);
    // A body without a capture target writes to the card even in mode 2, so the card must have
    // room then too.
    if ((toCard || !hasTarget) && RemainCount() <= 0)
        throw TSimFault("The memory card is full", TARN_REFUSED);
    TSimPicture picture = NewPicture(std::time(nullptr));
    // A real camera is busy until the picture is written, so develop it now.
    picture.Bytes = std::make_shared<const std::vector<std::uint8_t>>(DevelopPicture(picture, type_, scene_, micrometerUmpp_));
    // Dropping without erase forgets the previous held picture but leaves any copy it put on the
    // card.
    DropHeld(false);
    if (toCard) {
        card_.push_back(std::move(picture));
    } else {
        // Without a capture target the body writes to its card all the same;
        // the picture is still shown alone until released.
        if (!hasTarget)
            card_.push_back(picture);
        // Remembering that the held picture is also on the card lets ReleaseCapture and the erase
        // calls remove that copy.
        heldOnCard_ = !hasTarget;
        held_ = std::move(picture);
    }
    // The visible pictures have changed, so any earlier index no longer points to the same
    // picture.
    selected_ = 0;
}

void TSimCamera::DropHeld(bool erase)
{
    // The card copy is found by file name, as its position may have moved since the capture.
    if (held_ && heldOnCard_ && erase) {
        const std::string name = held_->FileName;
        const auto it =
            std::find_if(card_.begin(), card_.end(), [&](const TSimPicture& p) { return p.FileName == name; });
        if (it != card_.end())
            card_.erase(it);
    }
    held_.reset();
    heldOnCard_ = false;
}

void TSimCamera::ReleaseCapture()
{
    if (held_) {
        DropHeld(true);
        selected_ = 0;
    }
}

int TSimCamera::PicCount() const
{
    // While a picture is held it is the only visible one, even if the card has more.
    return held_ ? 1 : static_cast<int>(card_.size());
}

int TSimCamera::RemainCount() const
{
    // Full forces 0 whatever the card holds; otherwise capacity 50 with 48 pictures gives 2, and
    // never below 0.
    return full_ ? 0 : std::max(0, capacity_ - static_cast<int>(card_.size()));
}

void TSimCamera::SelectPicture(int index)
{
    // An index outside 1..PicCount clears the selection instead of failing; a later SelectedBytes
    // then raises.
    selected_ = (index >= 1 && index <= PicCount()) ? index : 0;
}

TSimPicture* TSimCamera::Selected()
{
    if (selected_ == 0)
        return nullptr;
    // While a picture is held, a selection of 1 means the held picture.
    return held_ ? &*held_ : &card_[static_cast<std::size_t>(selected_ - 1)];
}

int TSimCamera::SelectedSize()
{
    // Selecting a picture does not make its bytes, so asking its size develops it.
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
        throw TSimFault("No picture is selected", TARN_REFUSED);
    // Pixels are made once and kept in the picture, so a later size or download reuses them.
    if (!picture->Bytes)
        picture->Bytes = std::make_shared<const std::vector<std::uint8_t>>(DevelopPicture(*picture, type_, scene_, micrometerUmpp_));
    // The shared pointer keeps the bytes alive for the caller even if the picture is erased
    // meanwhile.
    return picture->Bytes;
}

void TSimCamera::EraseAll()
{
    // The card is cleared first, so the held picture needs no separate erase from it.
    card_.clear();
    DropHeld(false);
    selected_ = 0;
}

void TSimCamera::EraseLast()
{
    // With a held picture the last picture is that one, and its card copy goes with it.
    if (held_)
        DropHeld(true);
    else if (!card_.empty())
        card_.pop_back();
    selected_ = 0;
}

void TSimCamera::ErasePicture()
{
    if (selected_ == 0)
        throw TSimFault("ErasePicture: no picture is selected", TARN_REFUSED);
    if (held_)
        DropHeld(true);
    else
        card_.erase(card_.begin() + (selected_ - 1));
    selected_ = 0;
}

// Enumerations refuse unknown values, as the camera would; positions are
// clamped into the lens's range.
int TSimCamera::Zoom() const
{
    Require(TARN_HAS_ZOOM, "zoom");
    return Settings.Zoom;
}

void TSimCamera::SetZoom(int position)
{
    Require(TARN_HAS_ZOOM, "zoom");
    Settings.Zoom = std::clamp(position, model_.ZoomMin, model_.ZoomMax);
}

int TSimCamera::Flash() const
{
    Require(TARN_HAS_FLASH, "flash");
    return Settings.Flash;
}

void TSimCamera::SetFlash(int mode)
{
    Require(TARN_HAS_FLASH, "flash");
    if (mode < 0 || mode > 3)
        throw TSimFault("SetPropFlash: unsupported flash mode " + std::to_string(mode), TARN_UNSUPPORTED);
    Settings.Flash = mode;
}

void TSimCamera::SetResolution(int code)
{
    Require(TARN_HAS_RESOLUTION, "quality setting");
    if (code < 0 || code > 63)
        throw TSimFault("SetPropResolution: unsupported code " + std::to_string(code), TARN_UNSUPPORTED);
    Settings.Resolution = code;
}

void TSimCamera::SetIsoSpeed(int index)
{
    // The range is checked before the feature, so an index of 4 is unsupported even on a body that
    // has ISO.
    if (index < 0 || index > 3)
        throw TSimFault("SetPropIsoSpeed: unsupported index " + std::to_string(index), TARN_UNSUPPORTED);
    // Index 0 is automatic ISO, a separate feature bit from the fixed ISO steps.
    if (index == 0)
        Require(TARN_HAS_ISO_AUTO, "automatic ISO");
    else
        Require(TARN_HAS_ISO, "ISO setting");
    Settings.IsoSpeed = index;
}

void TSimCamera::SetWhiteBalance(int code)
{
    Require(TARN_HAS_WHITEBALANCE, "white balance setting");
    // 255 is accepted beside 0..9.
    if (!((code >= 0 && code <= 9) || code == 255))
        throw TSimFault("SetPropWhiteBalance: unsupported code " + std::to_string(code), TARN_UNSUPPORTED);
    Settings.WhiteBalance = code;
}

void TSimCamera::SetExpoBias(int tenths)
{
    Require(TARN_HAS_EXPOBIAS, "exposure compensation");
    // Compensation is in tenths, clamped to -2.0..+2.0, so 35 becomes 20.
    Settings.ExpoBias = std::clamp(tenths, -20, 20);
}

void TSimCamera::SetMetering(int code)
{
    Require(TARN_HAS_METERING, "metering setting");
    if (code < 1 || code > 5)
        throw TSimFault("SetPropMetering: unsupported code " + std::to_string(code), TARN_UNSUPPORTED);
    Settings.Metering = code;
}

void TSimCamera::SetFocusMode(int mode)
{
    Require(TARN_HAS_FOCUSMODE, "focus mode setting");
    if (mode < 1 || mode > 3)
        throw TSimFault("SetPropFocusMode: unsupported mode " + std::to_string(mode), TARN_UNSUPPORTED);
    Settings.FocusMode = mode;
}

void TSimCamera::SetFocusPosition(int position)
{
    Require(TARN_HAS_FOCUSPOSITION, "focus position");
    Settings.FocusPosition = std::clamp(position, 1, 240);
}

void TSimCamera::SetExposureProp(const TExposureProp& prop)
{
    if (prop.ExposureMode < 1 || prop.ExposureMode > 4)
        throw TSimFault("SetExposureProp: unsupported exposure mode " + std::to_string(prop.ExposureMode),
                        TARN_UNSUPPORTED);
    // Mode 2 is allowed even on a body without the exposure feature; every other mode needs it.
    if (prop.ExposureMode != 2)
        Require(TARN_HAS_EXPOSURE, "exposure program but the automatic one");
    Settings.Exposure = prop;
}

void TSimCamera::SetCaptureProp(const TCaptureProp& prop)
{
    CaptureProp = prop;
    // Leaving the keep-in-memory mode returns the camera to its card.
    if (prop.CaptureMode != 2 && held_) {
        DropHeld(false);
        selected_ = 0;
    }
}
