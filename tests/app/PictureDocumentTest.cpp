// The picture document without any window.

#include "app/PictureDocument.h"

#include "common/Exception.h"
#include "imaging/FlipReverseRotateLibrary.h"

#include "PictureSamples.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Builds a fake camera file of size bytes: byte i is i × 13 + 1 kept to eight bits, then the
// magic's bytes overwrite the start. size must be at least strlen(magic).
std::vector<std::uint8_t> CameraFile(const char* magic, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    std::memcpy(bytes.data(), magic, std::strlen(magic));
    return bytes;
}

// Turns bytes into a string, so a file's contents can be compared with EXPECT_EQ.
std::string AsString(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// An edit as the main window makes it: the new picture, then the record.
void Edit(TPictureDocument& doc, TUndoKind kind, const std::function<TBitmap(const TBitmap&)>& operation)
{
    // The operation reads the current picture before BeginChange records the change, so a Copy
    // record keeps the picture as it was before the edit.
    TBitmap result = operation(doc.Picture());
    doc.BeginChange(kind);
    doc.SetPicture(std::move(result));
}

// Maps each lossless undo kind to the edit it names; any other kind, RotateRight included, falls
// to a 270° turn.
TBitmap Turned(TUndoKind kind, const TBitmap& picture)
{
    switch (kind) {
    case TUndoKind::Mirror:
        return FlipReverse(false, true, picture);
    case TUndoKind::Flip:
        return FlipReverse(true, false, picture);
    case TUndoKind::RotateLeft:
        return Rotate90(90, picture);
    default:
        return Rotate90(270, picture);
    }
}

// Takes the top-left quarter: width and height are halved with integer division (40 × 30 becomes
// 20 × 15), and each row copies the first half of the source row's bytes.
TBitmap Cropped(const TBitmap& picture)
{
    TBitmap out(picture.Width() / 2, picture.Height() / 2);
    for (int y = 0; y < out.Height(); ++y)
        std::memcpy(out.ScanLine(y), picture.ScanLine(y), std::size_t(out.Width()) * 3);
    return out;
}

class PictureDocumentTest : public ::testing::Test {
protected:
    // Each capture gets a fresh 4000-byte file behind the same 40 × 30 pattern, with a .jpg name
    // by default.
    void Capture(const char* name = "IMG_0001.jpg", const char* magic = "\xFF\xD8\xFF")
    {
        camera = CameraFile(magic, 4000);
        doc.Captured(original, name, camera);
    }

    TempDir dir;
    // Pattern gives every pixel distinct bytes, so any turn or flip of it differs from it.
    TBitmap original = Pattern(40, 30);
    std::vector<std::uint8_t> camera;
    TPictureDocument doc;
};

TEST_F(PictureDocumentTest, CapturedPictureIsTheCamerasFileUntilChanged)
{
    Capture();
    // A fresh capture is unchanged and unsaved, so closing would ask; its file size is the byte
    // count passed in.
    EXPECT_TRUE(SamePixels(doc.Picture(), original));
    EXPECT_EQ(doc.ChangeCount(), 0);
    EXPECT_FALSE(doc.PictureOptions().Modified);
    EXPECT_FALSE(doc.Saved());
    EXPECT_EQ(doc.PictureOptions().FileName, "IMG_0001.jpg");
    EXPECT_EQ(doc.PictureOptions().FileSize, 4000);
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_TRUE(doc.NeedsSaveQuestion());

    // After one edit the picture is modified, and a .jpg target needs encoding instead of the
    // camera's bytes.
    Edit(doc, TUndoKind::Flip, [](const TBitmap& p) { return Turned(TUndoKind::Flip, p); });
    EXPECT_EQ(doc.ChangeCount(), 1);
    EXPECT_TRUE(doc.PictureOptions().Modified);
    EXPECT_EQ(doc.SaveWayFor("x.jpg"), TSaveWay::Jpeg);
}

// Every lossless change is taken back by its inverse, without a copy.
class LosslessUndo : public PictureDocumentTest, public ::testing::WithParamInterface<TUndoKind> {};

// Runs once for each of the four lossless kinds. Undo applies the inverse edit, so change count 0
// and the camera's own bytes come back.
TEST_P(LosslessUndo, LeavesTheCapturedPictureUnchangedAgain)
{
    Capture();
    const TUndoKind kind = GetParam();
    Edit(doc, kind, [kind](const TBitmap& p) { return Turned(kind, p); });
    ASSERT_FALSE(SamePixels(doc.Picture(), original));
    EXPECT_EQ(doc.UndoKind(), kind);
    EXPECT_TRUE(doc.UndoCopy().Empty()) << "lossless edits keep no copy";

    EXPECT_EQ(doc.UndoLastChange(), kind);
    EXPECT_TRUE(SamePixels(doc.Picture(), original));
    EXPECT_EQ(doc.ChangeCount(), 0);
    EXPECT_FALSE(doc.PictureOptions().Modified);
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(doc.SaveWayFor("again.jpg"), TSaveWay::CameraBytes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LosslessUndo,
                         ::testing::Values(TUndoKind::Mirror, TUndoKind::Flip, TUndoKind::RotateLeft,
                                           TUndoKind::RotateRight));

TEST_F(PictureDocumentTest, UndoGoesBackOneStepOnly)
{
    Capture();
    // A crop is recorded as Copy, so the whole picture from before it is kept as the undo copy.
    Edit(doc, TUndoKind::Copy, Cropped);
    const TBitmap afterCrop = doc.Picture();
    EXPECT_TRUE(SamePixels(doc.UndoCopy(), original));
    Edit(doc, TUndoKind::RotateRight, [](const TBitmap& p) { return Turned(TUndoKind::RotateRight, p); });

    // Only one step is kept. After the turn is undone, a second undo returns Nothing and leaves
    // the crop and its one change.
    EXPECT_EQ(doc.UndoLastChange(), TUndoKind::RotateRight);
    EXPECT_TRUE(SamePixels(doc.Picture(), afterCrop)) << "only the turn is undone";
    EXPECT_EQ(doc.ChangeCount(), 1);
    EXPECT_TRUE(doc.PictureOptions().Modified);
    EXPECT_EQ(doc.UndoLastChange(), TUndoKind::Nothing) << "undo is not itself undoable";
    EXPECT_TRUE(SamePixels(doc.Picture(), afterCrop));
    EXPECT_EQ(doc.ChangeCount(), 1);
}

TEST_F(PictureDocumentTest, CopyUndoGivesBackThePictureBeforeTheChange)
{
    // A .tif capture. While the crop is in place TIFF is not offered; undoing the crop offers TIFF
    // and the camera bytes again.
    Capture("IMG_0002.tif", "II*");
    Edit(doc, TUndoKind::Copy, Cropped);
    EXPECT_FALSE(doc.OffersTiff());
    EXPECT_EQ(doc.UndoLastChange(), TUndoKind::Copy);
    EXPECT_TRUE(SamePixels(doc.Picture(), original));
    EXPECT_EQ(doc.ChangeCount(), 0);
    EXPECT_TRUE(doc.OffersTiff());
    EXPECT_EQ(doc.SaveWayFor("back.tif"), TSaveWay::CameraBytes);
}

TEST_F(PictureDocumentTest, AChangeWithoutUndoKeepsTheLastUndo)
{
    Capture();
    Edit(doc, TUndoKind::Mirror, [](const TBitmap& p) { return Turned(TUndoKind::Mirror, p); });
    // A change of kind Nothing still counts as a change, but it keeps the mirror as the step to
    // undo.
    doc.BeginChange(TUndoKind::Nothing);
    EXPECT_EQ(doc.ChangeCount(), 2);
    EXPECT_EQ(doc.UndoKind(), TUndoKind::Mirror);
}

TEST_F(PictureDocumentTest, OpenedFileIsAlwaysSavedByEncoding)
{
    const std::string path = dir.File("specimen.jpg");
    // The file holds twelve bytes, so FileSize can be checked against it.
    WriteWholeFile(path, "twelve bytes");
    // Leaves an undo step on the empty document, so the test can see Opened clear it.
    Edit(doc, TUndoKind::Copy, [](const TBitmap&) { return Pattern(3, 3); }); // something to undo first
    doc.Opened(Pattern(8, 6), path);
    // An opened picture starts at OpenedPictureChangeCount and modified, and the test expects this
    // to last even after its edits are undone.
    EXPECT_EQ(doc.ChangeCount(), OpenedPictureChangeCount);
    EXPECT_TRUE(doc.PictureOptions().Modified);
    EXPECT_EQ(doc.PictureOptions().FileName, "specimen.jpg");
    EXPECT_EQ(doc.PictureOptions().FileSize, 12);
    EXPECT_FALSE(doc.CanUndo()) << "nothing of the previous picture is left to undo";
    EXPECT_TRUE(doc.UndoCopy().Empty());

    Edit(doc, TUndoKind::Flip, [](const TBitmap& p) { return Turned(TUndoKind::Flip, p); });
    doc.UndoLastChange();
    EXPECT_TRUE(doc.PictureOptions().Modified);
    EXPECT_FALSE(doc.OffersTiff());
    // Undoing the flip brings back no camera file, since there is none, so a .jpg target still
    // encodes.
    EXPECT_EQ(doc.SaveWayFor("specimen.jpg"), TSaveWay::Jpeg);
}

// One save-way case: the captured name, whether the picture was flipped after capture, the target
// name and the expected way.
struct TWayCase {
    const char* Captured;
    bool Changed;
    const char* Target;
    TSaveWay Way;
};

class SaveWays : public PictureDocumentTest, public ::testing::WithParamInterface<TWayCase> {};

TEST_P(SaveWays, FollowTheFormatOfTheNameAndWhetherThePictureChanged)
{
    const TWayCase c = GetParam();
    Capture(c.Captured);
    if (c.Changed)
        Edit(doc, TUndoKind::Flip, [](const TBitmap& p) { return Turned(TUndoKind::Flip, p); });
    EXPECT_EQ(doc.SaveWayFor(c.Target), c.Way);
}

// Every capture here uses the default magic, so only the names differ. An unchanged picture saved
// to its own format, matched in any letter case, keeps the camera bytes. An unchanged JPEG saved
// as TIFF gives Nothing, an unchanged TIFF saved as JPEG encodes, and a changed TIFF cannot be
// saved as TIFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveWays,
    ::testing::Values(TWayCase{"IMG.jpg", false, "a.jpg", TSaveWay::CameraBytes},
                      // any name that is not TIFF counts as JPEG
                      TWayCase{"IMG.jpg", false, "a.bmp", TSaveWay::CameraBytes},
                      TWayCase{"IMG.jpg", false, "a.tif", TSaveWay::Nothing},
                      TWayCase{"IMG.tif", false, "a.TIFF", TSaveWay::CameraBytes},
                      TWayCase{"IMG.tif", false, "a.jpg", TSaveWay::Jpeg},
                      TWayCase{"IMG.jpg", true, "a.jpg", TSaveWay::Jpeg},
                      TWayCase{"IMG.tif", true, "a.tif", TSaveWay::Nothing}));

TEST_F(PictureDocumentTest, CameraBytesAreWrittenWholeAndTheNameFollows)
{
    Capture();
    const std::string target = dir.File("saved.jpg");
    // The file must equal the captured vector byte for byte, and the document takes the target's
    // name.
    doc.SaveCameraBytes(target);
    EXPECT_EQ(ReadWholeFile(target), AsString(camera));
    EXPECT_TRUE(doc.Saved());
    EXPECT_EQ(doc.PictureOptions().FileName, "saved.jpg");
    EXPECT_FALSE(doc.NeedsSaveQuestion());

    // A change makes it unsaved again; so does any undo, which changes it too.
    Edit(doc, TUndoKind::Copy, Cropped);
    EXPECT_FALSE(doc.Saved());
    doc.SaveCameraBytes(dir.File("cropped.jpg"));
    ASSERT_TRUE(doc.Saved());
    // Undoing is a change too, so the saved crop is no longer the picture.
    doc.UndoLastChange();
    EXPECT_FALSE(doc.Saved());
    EXPECT_TRUE(doc.NeedsSaveQuestion());
}

TEST_F(PictureDocumentTest, FailedWriteIsPassedOnAndLeavesThePictureUnsaved)
{
    Capture();
    // A pending exit request lets the test see a failed save drop it.
    doc.RequestExit();
    // The directory does not exist, so the write throws EFileError, yet the document still takes
    // the target's name.
    EXPECT_THROW(doc.SaveCameraBytes(dir.File("missing/saved.jpg")), EFileError);
    EXPECT_FALSE(doc.Saved());
    EXPECT_FALSE(doc.ExitRequested()) << "closing asks again";
    EXPECT_EQ(doc.PictureOptions().FileName, "saved.jpg") << "the name follows the target all the same";

    Edit(doc, TUndoKind::Flip, [](const TBitmap& p) { return Turned(TUndoKind::Flip, p); });
    doc.RequestExit();
    // A SaveJpeg that fails the same way keeps the name saved.jpg instead of taking enc.jpg.
    EXPECT_THROW(doc.SaveJpeg(dir.File("missing/enc.jpg"), {1, 2, 3}, doc.Picture()), EFileError);
    EXPECT_FALSE(doc.Saved());
    EXPECT_FALSE(doc.ExitRequested());
    EXPECT_EQ(doc.PictureOptions().FileName, "saved.jpg");
}

TEST_F(PictureDocumentTest, EncodedFileCountsOnlyWhileItIsStillThePicture)
{
    Capture();
    Edit(doc, TUndoKind::Mirror, [](const TBitmap& p) { return Turned(TUndoKind::Mirror, p); });
    // given is a copy of the picture at this moment, as the quality dialog holds it while it
    // encodes.
    const TBitmap given = doc.Picture(); // what the quality dialog encodes
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0x00, 0xFF, 0xD9};

    // SaveJpeg returns true while given is still the document's picture. The file then holds the
    // encoded bytes exactly, and Modified stays set.
    EXPECT_TRUE(doc.SaveJpeg(dir.File("first.jpg"), jpeg, given));
    EXPECT_EQ(ReadWholeFile(dir.File("first.jpg")), AsString(jpeg));
    EXPECT_TRUE(doc.Saved());
    EXPECT_TRUE(doc.PictureOptions().Modified) << "the file is a new encoding";
    EXPECT_EQ(doc.PictureOptions().FileName, "first.jpg");

    Edit(doc, TUndoKind::Flip, [](const TBitmap& p) { return Turned(TUndoKind::Flip, p); });
    doc.RequestExit();
    // After another edit, given is stale: the file is still written, but SaveJpeg returns false,
    // the document stays unsaved, the exit request is dropped and the name stays first.jpg.
    EXPECT_FALSE(doc.SaveJpeg(dir.File("second.jpg"), jpeg, given));
    EXPECT_TRUE(fs::exists(dir.File("second.jpg")));
    EXPECT_FALSE(doc.Saved());
    EXPECT_FALSE(doc.ExitRequested());
    EXPECT_EQ(doc.PictureOptions().FileName, "first.jpg");
}

TEST_F(PictureDocumentTest, TheExitQuestionIsAskedOnlyForAnUnsavedPicture)
{
    EXPECT_FALSE(doc.NeedsSaveQuestion()) << "no picture";
    Capture();
    EXPECT_TRUE(doc.NeedsSaveQuestion());
    doc.RequestExit();
    // After RequestExit the question is not asked, until SaveAbandoned brings it back.
    EXPECT_FALSE(doc.NeedsSaveQuestion());
    doc.SaveAbandoned();
    EXPECT_TRUE(doc.NeedsSaveQuestion());
}

TEST_F(PictureDocumentTest, ANewCaptureStartsAfresh)
{
    Capture();
    Edit(doc, TUndoKind::Copy, Cropped);
    // Saved before the new capture, so the test sees Saved reset along with the undo state.
    doc.SaveJpeg(dir.File("a.jpg"), {1}, doc.Picture());
    Capture("IMG_0003.jpg");
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_TRUE(doc.UndoCopy().Empty());
    EXPECT_EQ(doc.ChangeCount(), 0);
    EXPECT_FALSE(doc.Saved());
    EXPECT_EQ(doc.PictureOptions().FileName, "IMG_0003.jpg");
}

TEST_F(PictureDocumentTest, EveryPictureBecomesTwentyFourBit)
{
    // An 8-bit picture set into an empty document comes out 24-bit.
    TBitmap grey(5, 4, TPixelFormat::pf8bit);
    doc.BeginChange(TUndoKind::Copy);
    doc.SetPicture(std::move(grey));
    EXPECT_EQ(doc.Picture().PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(doc.UndoLastChange(), TUndoKind::Copy);
    // Undoing that Copy restores the empty picture held before it.
    EXPECT_TRUE(doc.Empty()) << "undo gives the empty picture back";
}

TEST_F(PictureDocumentTest, PixelSizeFollowsThePictureThroughEveryChange)
{
    Capture();
    doc.SetPixelSize(2.0, "10x objective");
    ASSERT_DOUBLE_EQ(doc.PixelSize(), 2.0);

    // Crop and a quarter turn keep the size of a pixel although the width changes.
    Edit(doc, TUndoKind::Copy, Cropped);
    EXPECT_DOUBLE_EQ(doc.PixelSize(), 2.0);
    Edit(doc, TUndoKind::RotateLeft, [](const TBitmap& p) { return Turned(TUndoKind::RotateLeft, p); });
    EXPECT_DOUBLE_EQ(doc.PixelSize(), 2.0);
    EXPECT_EQ(doc.CalibrationName(), "10x objective");

    // A resize to twice the width halves it; undo of that copy gives it back.
    const int width = doc.Picture().Width();
    doc.BeginChange(TUndoKind::Copy);
    // ScaledByWidth divides by the width ratio: 2.0 × width / (2 × width) = 1.0, and undo restores
    // 2.0 along with the picture.
    doc.SetPicture(Pattern(width * 2, 10), TPixelSizeChange::ScaledByWidth);
    EXPECT_DOUBLE_EQ(doc.PixelSize(), 1.0);
    EXPECT_EQ(doc.UndoLastChange(), TUndoKind::Copy);
    EXPECT_DOUBLE_EQ(doc.PixelSize(), 2.0);

    // A pasted picture has no known scale, nor any calibration.
    doc.BeginChange(TUndoKind::Copy);
    // Unknown clears both the size and the calibration name; undo brings both back.
    doc.SetPicture(Pattern(8, 8), TPixelSizeChange::Unknown);
    EXPECT_DOUBLE_EQ(doc.PixelSize(), UnknownPixelSize);
    EXPECT_EQ(doc.CalibrationName(), "");
    doc.UndoLastChange();
    EXPECT_DOUBLE_EQ(doc.PixelSize(), 2.0);
    EXPECT_EQ(doc.CalibrationName(), "10x objective");

    // The next picture starts unknown until the window sets its scale.
    Capture("IMG_0004.jpg");
    EXPECT_DOUBLE_EQ(doc.PixelSize(), UnknownPixelSize);
    // A negative size is refused, so the size stays unknown and the name stays empty.
    doc.SetPixelSize(-3, "bad");
    EXPECT_DOUBLE_EQ(doc.PixelSize(), UnknownPixelSize);
    EXPECT_EQ(doc.CalibrationName(), "");
}

} // namespace
