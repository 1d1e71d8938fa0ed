#include "app/PictureDocument.h"

#include "common/SafeWrite.h"
#include "imaging/FlipReverseRotateLibrary.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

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
    changeCount_ = 0;
    picture_ = std::move(picture);
    saved_ = false;
    cameraBytes_ = &cameraBytes;
    options_.SetFileName(fileName);
    options_.FileSize = static_cast<long long>(cameraBytes.size());
    std::size_t position = 0;
    options_.ReadMetadataFromStream(cameraBytes.data(), cameraBytes.size(), position);
    undoCopy_ = TBitmap();
    undoKind_ = TUndoKind::Nothing;
}

void TPictureDocument::Made(TBitmap picture, const std::string& name)
{
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    options_.Modified = true;
    changeCount_ = OpenedPictureChangeCount;
    picture_ = std::move(picture);
    cameraBytes_ = nullptr;
    options_.SetFileName(name);
    options_.FileSize = 0;
    std::size_t position = 0;
    options_.ReadMetadataFromStream(nullptr, 0, position); // none of an earlier picture's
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
    options_.SetFileName(FileNameOf(path));
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    options_.FileSize = error ? 0 : static_cast<long long>(size);
    options_.ReadMetadataFromFile(path);
    saved_ = false;
    undoCopy_ = TBitmap();
    undoKind_ = TUndoKind::Nothing;
}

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
    if (kind == TUndoKind::Copy)
        undoCopy_ = std::move(copy);
}

void TPictureDocument::SetPicture(TBitmap picture)
{
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture_ = std::move(picture);
}

TUndoKind TPictureDocument::UndoLastChange(TProgressSink* progress)
{
    const TUndoKind kind = undoKind_;
    if (kind == TUndoKind::Nothing)
        return kind;
    if (Lossless(kind)) {
        // The inverse is itself a change, which counts the undone one out.
        picture_ = TurnPicture(Inverse(kind), picture_, progress);
        options_.Modified = true;
    } else {
        picture_ = std::move(undoCopy_);
        undoCopy_ = TBitmap();
    }
    // Whatever was saved, this is not it any more.
    saved_ = false;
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
        WriteFileAtomically(target, cameraBytes_->data(), cameraBytes_->size());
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
        WriteFileAtomically(target, jpeg.data(), jpeg.size());
    } catch (...) {
        SaveAbandoned();
        throw;
    }
    if (!SamePicture(encoded, picture_)) {
        SaveAbandoned();
        return false;
    }
    saved_ = true;
    options_.SetFileName(FileNameOf(target));
    return true;
}

bool TPictureDocument::NeedsSaveQuestion() const
{
    return !exitRequested_ && !picture_.Empty() && !saved_;
}
