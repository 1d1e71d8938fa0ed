// The capture sequence: take a picture, download it with progress, decode it
// and hand it to the main window.

#include "camera/CameraSession.h"
#include "camera/PanelLayout.h"
#include "camera/TarnDLL.h"
#include "config/uOptionsObject.h"
#include "imaging/PictureFiles.h"

#include <cstdio>

namespace {

const char* const CardFullMessage = "Memory card is full.\n\rFree some space for further capturing.";
const char* const UnreadablePictureMessage = "The picture from the camera cannot be opened.\n\r";

constexpr int ProgressSteps = 6;
static_assert(TTarnDLL::MaxPictureBytes == TBitmap::MaxPixelBytes, "a camera picture may be as large as a picture");
constexpr int CameraTypeWithPriming = 6;
constexpr int CameraTypeKeepingPictures = 2;
constexpr std::int32_t NotKeptOnCard = 2;

} // namespace

void TCameraSession::StepProgress()
{
    if (progressOnStrip_)
        host_.StepFullScreenProgress();
    else
        host_.StepProgressWindow();
    host_.ProcessEvents();
}

void TCameraSession::RequireConnected() const
{
    if (!connected_)
        throw TCameraGone{};
}

void TCameraSession::ShowCardFull()
{
    host_.ShowMessage(CardFullMessage, TPanelMessageKind::Warning);
}

void TCameraSession::DownloadProgress(std::int32_t bytesDone)
{
    const int percent = PictureSize > 0 ? RoundHalfEven(double(bytesDone) / PictureSize * 100.0) : 0;
    char text[64];
    std::snprintf(text, sizeof text, "Downloading image %d%%", percent);
    host_.SetProgressLabel(text);
}

void TCameraSession::acCaptureExecute()
{
    CapturePicture();
}

const TMemoryStream* TCameraSession::CapturePicture()
{
    if (!Idle())
        return nullptr;
    TCountScope command(sequence_);
    TCountScope busy(busy_);
    const bool modified = settingsModified_;
    const bool liveImage = acLCD.Checked();
    if (!connected_)
        return nullptr;

    // The strip in full screen, the window otherwise; losing the camera leaves
    // full screen, so remember which one this capture shows.
    const bool onStrip = LiveImage.FullScreen();
    progressOnStrip_ = onStrip;
    bool taken = false;
    try {
        CaptureSteps(onStrip, taken);
    } catch (...) {
        ConnectionLost();
    }

    if (connected_) {
        acLCD.SetChecked(!liveImage);
        acLCDExecute();
    }
    host_.ShowLiveVideo(true);
    if (connected_) {
        EnableControls(-1, true);
        cbExposureMeteringChange();
        settingsModified_ = modified;
        if (!modified)
            CheckProfileButton(ProfileNumber());
    }
    if (onStrip)
        host_.HideFullScreenProgress();
    else if (host_.ProgressWindowVisible())
        host_.CloseProgressWindow();
    progressOnStrip_ = false;
    return taken ? &RawPicture : nullptr;
}

void TCameraSession::CaptureSteps(bool onStrip, bool& pictureTaken)
{
    RefreshCardCounts();
    RequireConnected();
    if (RemainCount == 0) {
        ShowCardFull();
        return;
    }
    if (onStrip)
        host_.ShowFullScreenProgress(ProgressSteps);
    else
        host_.ShowProgressWindow("Capturing image", ProgressSteps);
    EnableControls(-1, false);
    host_.ShowLiveVideo(false);
    host_.ProcessEvents();

    acLCD.SetChecked(true);
    acLCDExecute();
    RequireConnected();

    // This model takes its first picture badly on an empty card: a priming
    // shot that stays on the card.
    if (CameraType() == CameraTypeWithPriming && PictureCount == 0) {
        tarn_->SetPropResolution(1);
        tarn_->SetPropFlash(2);
        tarn_->Capture(0);
        ++PictureCount;
    }
    SendAllSettings();
    if (cbCameraMode.ItemIndex() == FocusModeManual) {
        tbFocusChange();
        RequireConnected();
    }
    StepProgress();

    if (CameraType() == CameraTypeKeepingPictures || options_.PicOnCard) {
        tarn_->Capture(0);
        StepProgress();
        tarn_->SetPropCurrentPicture(tarn_->GetPropPicCount());
    } else {
        TCaptureProp record{};
        tarn_->GetCaptureProp(record);
        record.CaptureMode = NotKeptOnCard;
        tarn_->SetCaptureProp(record);
        tarn_->Capture(0);
        StepProgress();
        tarn_->SetPropCurrentPicture(1);
    }
    PictureSize = tarn_->GetPropPicSize();
    StepProgress();
    if (PictureSize <= 0)
        return;

    // The wrapper downloads into a buffer of its own and replaces its stream
    // only when the whole file has arrived.
    try {
        tarn_->Download(-1);
    } catch (const ECameraPictureTooLarge& e) {
        // The connection works; what it offers is no picture of ours.
        host_.ShowMessage(UnreadablePictureMessage + std::string(e.what()), TPanelMessageKind::Error);
        return;
    }
    host_.SetProgressLabel("Opening");
    StepProgress();

    const TMemoryStream& file = tarn_->PictureStream;
    std::unique_ptr<TBitmap> picture;
    try {
        picture = std::make_unique<TBitmap>(DecodeCapturedPicture(file.Memory(), file.Size()));
    } catch (const std::exception& e) {
        // Not the camera's fault: it stays connected, and nothing is handed on.
        host_.ShowMessage(UnreadablePictureMessage + std::string(e.what()), TPanelMessageKind::Error);
        return;
    }
    // Only a picture that decoded replaces the last capture.
    CapturedFileName = CapturedFileNameFor(tarn_->PictureFileName, file.Memory(), file.Size());
    CapturedGraphic = std::move(picture);
    StepProgress();
    RawPicture.LoadFromStream(file);
    StepProgress();
    RawPicture.SetPosition(0);
    pictureTaken = true;
    host_.PictureCaptured();
    RawPicture.SetPosition(0);
}
