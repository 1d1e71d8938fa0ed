/*
 * Holds the one working picture with its file record, the camera's bytes, its scale, a one-level
 * undo and its saved state, and decides how it is written. Captured, Opened and Made reset all of
 * this for a new picture. An edit calls BeginChange, then SetPicture, and UndoLastChange either
 * turns the picture back or restores the kept copy. Modified is cleared again only when an undo
 * brings the change count to zero, and it decides whether the camera's bytes can still be saved as
 * they are. Saves that fail once writing begins call SaveAbandoned, so a pending exit asks again.
 */
#include "app/PictureDocument.h"

#include "common/SafeWrite.h"
#include "config/PictureTagging.h"
#include "imaging/FlipReverseRotateLibrary.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// Compares size, format and then Width * 3 bytes of each row, the 24-bit pixels alone, so padding
// at row ends never makes two pictures differ.
bool SamePicture(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    const std::size_t rowBytes = std::size_t(a.Width()) * 3;
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), rowBytes) != 0)
            return false;
    }
    return true;
}

// The file's bytes with the record and pixel size added; the bytes as they
// are when there is nothing to add.
std::vector<std::uint8_t> WithSpecimen(const std::vector<std::uint8_t>& bytes, const TSpecimenRecord& record,
                                       double umPerPixel)
{
    if (record.Empty() && umPerPixel == 0)
        return bytes;
    try {
        return TagPictureBytes(bytes, record, umPerPixel);
    } catch (const Exception& e) {
        // The message keeps the tagging error and tells the operator how to save without the
        // record.
        throw Exception(std::string("The specimen record cannot be written into the file: ") + e.what() +
                        " Clear the record to save the picture without it.");
    }
}

// These four are undone by a turn back, so BeginChange keeps no copy for them.
bool Lossless(TUndoKind kind)
{
    return kind == TUndoKind::Mirror || kind == TUndoKind::Flip || kind == TUndoKind::RotateLeft ||
           kind == TUndoKind::RotateRight;
}

// What takes a lossless change back: the same mirror or flip, the opposite turn.
TUndoKind Inverse(TUndoKind kind)
{
    if (kind == TUndoKind::RotateLeft)
        return TUndoKind::RotateRight;
    if (kind == TUndoKind::RotateRight)
        return TUndoKind::RotateLeft;
    return kind;
}

} // namespace

// Mirror and Flip differ only in which FlipReverse flag is set; RotateLeft passes 90 and
// RotateRight 270 to Rotate90. Copy and Nothing throw.
TBitmap TurnPicture(TUndoKind kind, const TBitmap& picture, TProgressSink* progress)
{
    switch (kind) {
    case TUndoKind::Mirror:
        return FlipReverse(false, true, picture, progress);
    case TUndoKind::Flip:
        return FlipReverse(true, false, picture, progress);
    case TUndoKind::RotateLeft:
        return Rotate90(90, picture, progress);
    case TUndoKind::RotateRight:
        return Rotate90(270, picture, progress);
    default:
        throw EBitmapError("Not a lossless change of the picture");
    }
}

std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

TPictureDocument::TPictureDocument() = default;

void TPictureDocument::Captured(TBitmap picture, const std::string& fileName,
                                const std::vector<std::uint8_t>& cameraBytes)
{
    // Converted before anything is recorded, so a failure changes nothing.
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    options_.Modified = false;
    // Zero marks exactly the camera's picture; an undo that brings the count back here clears
    // Modified so the bytes can be saved as they are.
    changeCount_ = 0;
    picture_ = std::move(picture);
    ++revision_;
    saved_ = false;
    // Only the address is kept: the vector must outlive this picture, because SaveCameraBytes
    // writes from it.
    cameraBytes_ = &cameraBytes;
    options_.SetFileName(fileName);
    options_.FileSize = static_cast<long long>(cameraBytes.size());
    std::size_t position = 0;
    options_.ReadMetadataFromStream(cameraBytes.data(), cameraBytes.size(), position);
    // The window sets the scale of the calibration in use afterwards.
    pixelSize_ = UnknownPixelSize;
    calibrationName_.clear();
    undoCopy_ = TBitmap();
    undoKind_ = TUndoKind::Nothing;
    record_ = {};
}

void TPictureDocument::Made(TBitmap picture, const std::string& name)
{
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    options_.Modified = true;
    // Starting at 100, one change and its undo return to 100, never to 0, so the picture stays
    // Modified and is saved by encoding.
    changeCount_ = OpenedPictureChangeCount;
    picture_ = std::move(picture);
    ++revision_;
    cameraBytes_ = nullptr;
    options_.SetFileName(name);
    options_.FileSize = 0;
    std::size_t position = 0;
    options_.ReadMetadataFromStream(nullptr, 0, position); // none of an earlier picture's
    // The window gives it the scale and the record of its series afterwards.
    pixelSize_ = UnknownPixelSize;
    calibrationName_.clear();
    record_ = {};
    saved_ = false;
    undoCopy_ = TBitmap();
    undoKind_ = TUndoKind::Nothing;
}

void TPictureDocument::Opened(TBitmap picture, const std::string& path)
{
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    options_.Modified = true;
    changeCount_ = OpenedPictureChangeCount;
    picture_ = std::move(picture);
    ++revision_;
    options_.SetFileName(FileNameOf(path));
    std::error_code error;
    // The error_code form returns instead of throwing, so an unreadable size only records 0.
    const auto size = std::filesystem::file_size(path, error);
    options_.FileSize = error ? 0 : static_cast<long long>(size);
    options_.ReadMetadataFromFile(path);
    pixelSize_ = UnknownPixelSize;
    calibrationName_.clear();
    saved_ = false;
    undoCopy_ = TBitmap();
    undoKind_ = TUndoKind::Nothing;
    record_ = {};
}

void TPictureDocument::SetSpecimen(const TSpecimenRecord& record)
{
    record_ = record;
}

// For Copy the whole picture is kept with its scale and calibration name; for the four turns only
// the kind is stored, as the undo turns back.
void TPictureDocument::BeginChange(TUndoKind kind)
{
    // The copy first: should memory run out, nothing is recorded.
    TBitmap copy;
    if (kind == TUndoKind::Copy)
        copy = picture_;
    options_.Modified = true;
    ++changeCount_;
    saved_ = false;
    if (kind != TUndoKind::Nothing)
        undoKind_ = kind;
    if (kind == TUndoKind::Copy) {
        undoCopy_ = std::move(copy);
        undoPixelSize_ = pixelSize_;
        undoCalibrationName_ = calibrationName_;
    }
}

void TPictureDocument::SetPicture(TBitmap picture, TPixelSizeChange change)
{
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    // The old width is read before picture_ is replaced, because PixelSizeAfter is given both
    // widths.
    const int oldWidth = picture_.Width();
    pixelSize_ = PixelSizeAfter(change, pixelSize_, oldWidth, picture.Width());
    if (change == TPixelSizeChange::Unknown || pixelSize_ == UnknownPixelSize)
        calibrationName_.clear();
    picture_ = std::move(picture);
    ++revision_;
}

void TPictureDocument::SetPixelSize(double micronsPerPixel, const std::string& calibrationName)
{
    pixelSize_ = PixelSizeAfter(TPixelSizeChange::Kept, micronsPerPixel, 0, 0);
    // The name is stored only when PixelSizeAfter leaves a known size, so an unknown scale never
    // carries a calibration name.
    calibrationName_ = pixelSize_ == UnknownPixelSize ? std::string() : calibrationName;
}

TUndoKind TPictureDocument::UndoLastChange(TProgressSink* progress)
{
    const TUndoKind kind = undoKind_;
    if (kind == TUndoKind::Nothing)
        return kind;
    if (Lossless(kind)) {
        // The inverse is itself a change, which counts the undone one out.
        picture_ = TurnPicture(Inverse(kind), picture_, progress);
        ++revision_;
        options_.Modified = true;
    } else {
        // The scale and name saved by BeginChange return with the copy; a turn back leaves them as
        // they are.
        picture_ = std::move(undoCopy_);
        ++revision_;
        undoCopy_ = TBitmap();
        pixelSize_ = undoPixelSize_;
        calibrationName_ = undoCalibrationName_;
    }
    // Whatever was saved, this is not it any more.
    saved_ = false;
    // Captured at 0, one crop makes 1 and its undo 0 again, which clears Modified; an opened
    // picture goes 100, 101, 100 and stays Modified.
    --changeCount_;
    undoKind_ = TUndoKind::Nothing;
    if (changeCount_ == 0)
        options_.Modified = false; // the camera's bytes again
    return kind;
}

bool TPictureDocument::OffersTiff() const
{
    return options_.FormatIndex() == 1 && !options_.Modified;
}

// Camera bytes need an unmodified picture, bytes to write and a target with the same format index
// as the current file; otherwise index 0 is encoded as JPEG and any other index gives Nothing.
TSaveWay TPictureDocument::SaveWayFor(const std::string& target) const
{
    const int format = TPictureOptions::FormatIndex(target);
    if (!options_.Modified && cameraBytes_ && format == options_.FormatIndex())
        return TSaveWay::CameraBytes;
    return format == 0 ? TSaveWay::Jpeg : TSaveWay::Nothing;
}

void TPictureDocument::SaveCameraBytes(const std::string& target)
{
    if (!cameraBytes_)
        throw Exception("The picture has no camera file to save");
    try {
        if (record_.Empty() && pixelSize_ == UnknownPixelSize)
            WriteFileAtomically(target, cameraBytes_->data(), cameraBytes_->size());
        else {
            const std::vector<std::uint8_t> tagged = WithSpecimen(*cameraBytes_, record_, pixelSize_);
            WriteFileAtomically(target, tagged.data(), tagged.size());
        }
    } catch (...) {
        options_.SetFileName(FileNameOf(target));
        SaveAbandoned();
        throw;
    }
    saved_ = true;
    options_.SetFileName(FileNameOf(target));
}

bool TPictureDocument::SaveJpeg(const std::string& target, const std::vector<std::uint8_t>& jpeg,
                                const TBitmap& encoded)
{
    try {
        const std::vector<std::uint8_t> tagged = WithSpecimen(jpeg, record_, pixelSize_);
        WriteFileAtomically(target, tagged.data(), tagged.size());
    } catch (...) {
        SaveAbandoned();
        throw;
    }
    // If the picture was edited while the dialog encoded, the file is written but holds the older
    // picture, so the document stays unsaved.
    if (!SamePicture(encoded, picture_)) {
        SaveAbandoned();
        return false;
    }
    saved_ = true;
    options_.SetFileName(FileNameOf(target));
    return true;
}

void TPictureDocument::SavedOnArrival(const std::string& path)
{
    saved_ = true;
    options_.SetFileName(FileNameOf(path));
}

bool TPictureDocument::NeedsSaveQuestion() const
{
    // After RequestExit the question is not asked again until SaveAbandoned clears the request.
    return !exitRequested_ && !picture_.Empty() && !saved_;
}
