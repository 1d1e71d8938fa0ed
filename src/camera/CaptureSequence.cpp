// The capture sequence: take a picture, download it with progress, decode it
// and hand it to the main window.

#include "camera/CameraError.h"
#include "camera/CameraSession.h"
#include "camera/PanelLayout.h"
#include "camera/TarnDLL.h"
#include "config/uOptionsObject.h"
#include "imaging/PictureFiles.h"

#include <cstdio>
#include <utility>

namespace {

const char* const CardFullMessage = "Memory card is full.\n\rFree some space for further capturing.";
const char* const UnreadablePictureMessage = "The picture from the camera cannot be opened.\n\r";
const char* const HandOffFailedMessage = "The picture could not be handed to the main window.\n\r";
const char* const NoSizeMessage = "The camera did not tell the size of the picture.";
const char* const StillInCamera = "\n\rThe picture is still in the camera.";

constexpr int ProgressSteps = 6;
static_assert(TARN_MAX_PICTURE_BYTES == TBitmap::MaxPixelBytes, "a camera picture may be as large as a picture");
constexpr int CameraTypeWithPriming = 6;
constexpr int CameraTypeKeepingPictures = 2;
constexpr std::int32_t KeptOnCard = 1;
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
    const auto held = HoldLiveView();
    const bool modified = settingsModified_;
    const bool liveImage = acLCD.Checked();
    if (!connected_)
        return nullptr;

    // The strip in full screen, the window otherwise; losing the camera leaves
    // full screen, so remember which one this capture shows.
    const bool onStrip = LiveImage.FullScreen();
    progressOnStrip_ = onStrip;
    bool taken = false;
    pictureInCamera_ = false;
    try {
        CaptureSteps(onStrip, taken);
    } catch (...) {
        CameraFailed(pictureInCamera_ ? StillInCamera : "");
    }
    pictureInCamera_ = false;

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
    TCountScope steps(stepsDepth_);
    ReadCardCounts();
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
        SendSetting(TARN_HAS_RESOLUTION, "Resolution", [&] { tarn_->SetPropResolution(1); });
        SendSetting(TARN_HAS_FLASH, "Flash", [&] { tarn_->SetPropFlash(2); });
        tarn_->Capture(0);
        ++PictureCount;
    }
    SendAllSettings();
    if (cbCameraMode.ItemIndex() == FocusModeManual) {
        tbFocusChange();
        RequireConnected();
    }
    StepProgress();

    // Both ways name where the picture goes, so a camera left in the other
    // mode by an earlier capture does not decide it.
    TCaptureProp record{};
    tarn_->GetCaptureProp(record);
    if (CameraType() == CameraTypeKeepingPictures || options_.PicOnCard) {
        record.CaptureMode = KeptOnCard;
        tarn_->SetCaptureProp(record);
        tarn_->Capture(0);
        pictureInCamera_ = true;
        StepProgress();
        tarn_->SetPropCurrentPicture(tarn_->GetPropPicCount());
    } else {
        record.CaptureMode = NotKeptOnCard;
        tarn_->SetCaptureProp(record);
        tarn_->Capture(0);
        pictureInCamera_ = true;
        StepProgress();
        tarn_->SetPropCurrentPicture(1);
    }
    PictureSize = tarn_->GetPropPicSize();
    StepProgress();
    if (PictureSize <= 0) {
        ShowRefusal(NoSizeMessage, StillInCamera);
        return;
    }

    // The wrapper downloads into a buffer of its own and replaces its stream
    // only when the whole file has arrived.
    try {
        tarn_->Download(-1);
    } catch (const ECameraPictureTooLarge& e) {
        // The connection works; what it offers is no picture of ours.
        Log(std::string("Picture refused: ") + e.what());
        host_.ShowMessage(UnreadablePictureMessage + std::string(e.what()) + StillInCamera,
                          TPanelMessageKind::Error);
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
        Log(std::string("Picture not opened: ") + e.what());
        host_.ShowMessage(UnreadablePictureMessage + std::string(e.what()) + StillInCamera,
                          TPanelMessageKind::Error);
        return;
    }
    // Only a picture that decoded replaces the last capture; until the main
    // window has it, the last capture comes back on any failure.
    std::string earlierName = CapturedFileName;
    TMemoryStream earlier;
    bool swapped = false;
    bool handedOver = false;
    std::string handOffFailure;
    try {
        CapturedFileName = CapturedFileNameFor(tarn_->PictureFileName, file.Memory(), file.Size());
        CapturedGraphic = std::move(picture);
        StepProgress();
        RawPicture.Swap(earlier);
        swapped = true;
        RawPicture.LoadFromStream(file);
        StepProgress();
        RawPicture.SetPosition(0);
        host_.PictureCaptured();
        handedOver = true;
    } catch (const std::exception& e) {
        handOffFailure = e.what();
    } catch (...) {
        handOffFailure = "unknown failure";
    }
    if (!handedOver) {
        if (swapped)
            RawPicture.Swap(earlier);
        CapturedFileName = std::move(earlierName);
        CapturedGraphic.reset();
        Log("Hand-off failed: " + handOffFailure);
        host_.ShowMessage(HandOffFailedMessage + handOffFailure + StillInCamera, TPanelMessageKind::Error);
        return;
    }
    RawPicture.SetPosition(0);
    pictureTaken = true;
    // Safe with the main window: only now may the camera let the picture go.
    pictureInCamera_ = false;
    tarn_->ReleaseCapture();
}
