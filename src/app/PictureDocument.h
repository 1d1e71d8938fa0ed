#pragma once

#include "config/SpecimenRecord.h"
#include "config/uOptionsObject.h"
#include "imaging/Bitmap.h"
#include "imaging/PixelSize.h"
#include "imaging/Progress.h"

#include <cstdint>
#include <string>
#include <vector>

// The kinds of change the one-level undo knows; the numbers are those the
// picture's record has always used.
enum class TUndoKind : int {
    Mirror = 0,
    Flip = 1,
    RotateLeft = 2,
    RotateRight = 3,
    Copy = 4,    // the picture before the change is kept whole
    Nothing = 5, // nothing to undo
};

// How a save writes the picture.
enum class TSaveWay {
    CameraBytes, // the camera's own file, byte for byte
    Jpeg,        // encoded anew through the quality dialog
    Nothing,     // a changed picture under a TIFF name: there is no TIFF encoder
};

// An opened file never counts as unchanged, so it is always saved by encoding:
// its change count starts far from zero.
constexpr int OpenedPictureChangeCount = 100;

// The one picture the main window works on: its record, the camera's bytes it
// came with, the one-level undo and whether it has been saved. No widgets; the
// main window shows it and runs the commands that change it.
class TPictureDocument {
public:
    TPictureDocument();
    TPictureDocument(const TPictureDocument&) = delete;
    TPictureDocument& operator=(const TPictureDocument&) = delete;

    // Always 24 bits; empty when there is no picture.
    const TBitmap& Picture() const { return picture_; }
    bool Empty() const { return picture_.Empty(); }
    TPictureOptions& PictureOptions() { return options_; }
    const TPictureOptions& PictureOptions() const { return options_; }
    // Net changes since the picture arrived: 0 is exactly what the camera gave.
    int ChangeCount() const { return changeCount_; }
    // Goes up whenever the pixels change (arrival, edit, undo), so what is
    // derived from them is worked out again only then.
    std::uint64_t Revision() const { return revision_; }
    bool Saved() const { return saved_; }
    bool ExitRequested() const { return exitRequested_; }
    TUndoKind UndoKind() const { return undoKind_; }
    bool CanUndo() const { return undoKind_ != TUndoKind::Nothing; }
    const TBitmap& UndoCopy() const { return undoCopy_; }

    // --- scale
    // Micrometres per pixel of the picture as it is now; UnknownPixelSize (0)
    // when not known. It follows the picture through every change (see
    // SetPicture) and through undo.
    double PixelSize() const { return pixelSize_; }
    // The calibration the picture was taken with (empty when none).
    const std::string& CalibrationName() const { return calibrationName_; }
    // Sets the scale of the picture as it is now, e.g. right after a capture
    // from the current calibration, or after reading a file that carries one.
    void SetPixelSize(double micronsPerPixel, const std::string& calibrationName = std::string());

    // --- where pictures come from
    // A picture from the camera with the camera's file name and the bytes of
    // that file. The bytes stay the camera panel's, which keeps them for the
    // whole run; an unchanged picture is saved as them.
    void Captured(TBitmap picture, const std::string& fileName, const std::vector<std::uint8_t>& cameraBytes);
    // A picture read from the file at path; name, size and metadata are the file's.
    void Opened(TBitmap picture, const std::string& path);
    // A picture the program made (a fused focus series), named name: no file
    // and no camera bytes behind it, so it is new, unsaved and saved by encoding.
    void Made(TBitmap picture, const std::string& name);
    // The picture gets another name (a paste names it "noname").
    void Rename(const std::string& name) { options_.SetFileName(name); }
    // The specimen record of a capture as it was when it arrived; every save
    // writes it and the pixel size into the file. A new capture or an opened
    // file starts without it.
    void SetSpecimen(const TSpecimenRecord& record);
    const TSpecimenRecord& Specimen() const { return record_; }

    // --- changes: BeginChange, then the new picture
    // Records a change that is about to be made. Kind Copy keeps the picture
    // as it is now for undo; Nothing records the change without an undo.
    void BeginChange(TUndoKind kind);
    // The picture after a change, made 24-bit. The pixel size follows as
    // `change` says: kept for crop and turns, scaled by the width ratio for a
    // resize, unknown for a pasted picture.
    void SetPicture(TBitmap picture, TPixelSizeChange change = TPixelSizeChange::Kept);
    // Takes the last change back: the inverse turn for a lossless one, the kept
    // copy otherwise; afterwards there is nothing to undo. Returns the kind
    // undone (Nothing when there was none). Should the inverse turn fail,
    // nothing has changed.
    TUndoKind UndoLastChange(TProgressSink* progress = nullptr);

    // --- saving
    // TIFF is offered only for the camera's own TIFF bytes, unchanged.
    bool OffersTiff() const;
    // What a save under the target name writes.
    TSaveWay SaveWayFor(const std::string& target) const;
    // Writes the camera's bytes to target through a temporary file, with the
    // specimen record and pixel size added when there are any (the image
    // data untouched). The picture takes target's name either way; it counts
    // as saved only when the file was written. Errors are passed on.
    void SaveCameraBytes(const std::string& target);
    // Writes what the quality dialog encoded of `encoded` (the copy of the
    // picture it was given) to target, with the specimen record and pixel
    // size added as for the camera's bytes. Saved, and named after target, only
    // when that copy is still the picture: one edited since is not what the
    // file holds. Errors are passed on and leave the picture unsaved.
    bool SaveJpeg(const std::string& target, const std::vector<std::uint8_t>& jpeg, const TBitmap& encoded);
    // The picture, as it arrived, was written to path by the capture's
    // auto-save: it takes the file's name and counts as saved.
    void SavedOnArrival(const std::string& path);

    // --- closing
    // Closing must ask first: there is a picture, not saved since it arrived
    // or last changed, and the user has not already chosen to save it.
    bool NeedsSaveQuestion() const;
    // The user answered the question with "save first".
    void RequestExit() { exitRequested_ = true; }
    // A save ended without a file: the next close asks again.
    void SaveAbandoned() { exitRequested_ = false; }

private:
    TBitmap picture_;
    TPictureOptions options_;
    const std::vector<std::uint8_t>* cameraBytes_ = nullptr;
    int changeCount_ = 0;
    std::uint64_t revision_ = 0;
    bool saved_ = false;
    bool exitRequested_ = false;
    TUndoKind undoKind_ = TUndoKind::Nothing;
    TBitmap undoCopy_;
    double pixelSize_ = UnknownPixelSize;
    std::string calibrationName_;
    double undoPixelSize_ = UnknownPixelSize;
    std::string undoCalibrationName_;
    TSpecimenRecord record_;
};

// The file name part of a path (what the caption and the record show).
std::string FileNameOf(const std::string& path);

// The lossless change of a kind made to a picture: the mirror, the flip or a
// quarter turn (RotateLeft counter-clockwise). Other kinds raise EBitmapError.
TBitmap TurnPicture(TUndoKind kind, const TBitmap& picture, TProgressSink* progress = nullptr);
