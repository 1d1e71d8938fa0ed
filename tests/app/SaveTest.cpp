/*
 * Drives the picture window's Save command end to end through SaveFixture: a picture is captured
 * or opened, sometimes edited, and the fixture answers the save-file dialog, then the test checks
 * the bytes on disk, the document's saved state, the stored file name and whether the quality
 * dialog showed. An untouched capture is expected on disk as exactly the camera's bytes. Edits,
 * opened files and a change of type go through the quality dialog, which writes only on OK. Later
 * groups check what the save dialog is asked, failed writes, the exit question, the desktop
 * session's end, and RunSaveDialog on a real QFileDialog driven from zero-delay timers.
 */
#include "SaveFixture.h"

#include "imaging/PictureFiles.h"
#include "config/uOptionsObject.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Counts the entries directly inside the folder, not recursively; tests use it to show that no
// temporary file is left beside the target.
std::size_t FilesIn(const fs::path& folder)
{
    std::size_t n = 0;
    // Only the count matters, so the entry itself is unused.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

// --- an untouched capture is written as the camera's bytes

struct TRawCase {
    // Name the capture is recorded under; the save dialog's suggestion is built from it.
    const char* Captured;
    // Leading bytes handed to CameraBytes, so the buffer starts the way that format's file would.
    const char* Magic;
    // Bare file name inside the output folder; it is also what PictureOptions().FileName and the
    // window title must show afterwards.
    const char* Target;
    std::size_t Position; // where the panel's stream was left
};

// Runs the full SaveFixture once per TRawCase below.
class RawSaveCases : public SaveFixture, public ::testing::WithParamInterface<TRawCase> {};

TEST_P(RawSaveCases, UntouchedCaptureIsTheCamerasFileByteForByte)
{
    const TRawCase c = GetParam();
    // A 5000-byte buffer, so the Position values 0, 2500, 4999 and 5000 below cover the start, the
    // middle, the last byte and the very end.
    const std::vector<std::uint8_t> bytes = CameraBytes(c.Magic, 5000);
    Capture(c.Captured, bytes);
    // The panel's stream is left somewhere other than the start, and the saved file must still
    // hold the whole buffer.
    panel.Stream.SetPosition(c.Position);

    // out.File gives the full path, while FileName below is compared with the bare name only.
    const std::string target = out.File(c.Target);
    SaveAs(target);
    EXPECT_EQ(ReadWholeFile(target), AsString(bytes));
    EXPECT_TRUE(frame->Document().Saved());
    EXPECT_FALSE(frame->PictureOptions().Modified);
    EXPECT_EQ(frame->PictureOptions().FileName, c.Target);
    EXPECT_EQ(frame->windowTitle().toStdString(), std::string("Kavelo - Image Editing and Saving - ") + c.Target);
    // An untouched capture is never sent through the quality dialog.
    EXPECT_FALSE(compress->isVisible());
    EXPECT_TRUE(errors.empty());

    // Again under a second name: the same bytes.
    const std::string second = out.File(std::string("again_") + c.Target);
    // A second save of the same capture must again give the camera's bytes, not an encoding of the
    // first file.
    SaveAs(second);
    EXPECT_EQ(ReadWholeFile(second), AsString(bytes));
    // Exactly the two targets; a third entry would be a leftover temporary file.
    EXPECT_EQ(FilesIn(out.Path()), 2u) << "no temporary file is left behind";
}

// The second case writes JPEG bytes under a .bmp name and the last uses an upper-case TIFF
// extension: for an untouched capture the target's extension does not trigger encoding.
INSTANTIATE_TEST_SUITE_P(Formats, RawSaveCases,
                         ::testing::Values(TRawCase{"IMG_0001.jpg", "\xFF\xD8\xFF", "specimen.jpg", 0},
                                           TRawCase{"IMG_0002.jpg", "\xFF\xD8\xFF", "specimen.bmp", 2500},
                                           TRawCase{"IMG_0003.tif", "II*", "specimen.tif", 4999},
                                           TRawCase{"IMG_0004.tif", "MM", "specimen.TIFF", 5000}));

TEST_F(SaveFixture, FlipAndUndoIsTheCapturedPictureAgain)
{
    const std::vector<std::uint8_t> bytes = CameraBytes("\xFF\xD8", 3000);
    Capture("IMG_0005.jpg", bytes);
    // A flip is undone by flipping again, so Modified must return to false for the raw path to be
    // taken.
    frame->acEditFlip->trigger();
    ASSERT_TRUE(frame->PictureOptions().Modified);
    frame->acEditUndo->trigger(); // flips once more
    ASSERT_FALSE(frame->PictureOptions().Modified);

    const std::string target = out.File("flipped.jpg");
    SaveAs(target);
    EXPECT_EQ(ReadWholeFile(target), AsString(bytes));
    EXPECT_FALSE(compress->isVisible());
    EXPECT_TRUE(frame->Document().Saved());
}

// --- anything else goes through the quality dialog

TEST_F(SaveFixture, ChangedPictureIsWrittenAsTheDialogMeasuredIt)
{
    Capture("IMG_0006.jpg", CameraBytes("\xFF\xD8", 3000));
    frame->acEditMirror->trigger();
    int encodings = 0;
    // The real encoder is kept and wrapped so every call is counted while the output stays
    // genuine.
    const TJpegEncoder real = compress->Calculation().Primary;
    compress->Calculation().Primary = [&](const TBitmap& picture, int quality) {
        ++encodings;
        return real(picture, quality);
    };

    const std::string target = out.File("changed.jpg");
    SaveAs(target);
    ASSERT_TRUE(compress->isVisible());
    EXPECT_EQ(compress->TargetFileName(), target);
    // 40 is the captured picture's width; a mirror keeps it.
    EXPECT_EQ(compress->SourceImage().Width(), 40);
    // Until OK nothing may be on disk and the document stays unsaved.
    EXPECT_FALSE(fs::exists(target)) << "nothing is written before OK";
    EXPECT_FALSE(frame->Document().Saved());

    // Quality 30, then Calculate (btnSize) encodes once and keeps the result as ResultImage.
    compress->tbCompress->setValue(30);
    compress->btnSize->click();
    ASSERT_TRUE(compress->Calculated());
    const std::vector<std::uint8_t> measured = compress->ResultImage();
    compress->btnOk->click();

    EXPECT_FALSE(compress->isVisible());
    // One call in all: OK reused the bytes Calculate measured instead of encoding again.
    EXPECT_EQ(encodings, 1) << "OK after Calculate writes what was measured";
    EXPECT_EQ(ReadWholeFile(target), AsString(measured));
    EXPECT_TRUE(frame->Document().Saved());
    // The document counts as saved while Modified stays true, since the file on disk is not the
    // camera's bytes.
    EXPECT_TRUE(frame->PictureOptions().Modified) << "the file is a new encoding";
    EXPECT_EQ(frame->PictureOptions().FileName, "changed.jpg");
    // A real JPEG of the picture.
    EXPECT_EQ(LoadPictureFile(target).Width(), 40);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SaveFixture, OkWithoutCalculateEncodesOnceAtTheSliderValue)
{
    Capture("IMG_0007.jpg", CameraBytes("\xFF\xD8", 3000));
    frame->acEditRotate90->trigger();
    std::vector<int> qualities;
    std::vector<std::uint8_t> produced;
    const TJpegEncoder real = compress->Calculation().Primary;
    compress->Calculation().Primary = [&](const TBitmap& picture, int quality) {
        qualities.push_back(quality);
        produced = real(picture, quality);
        return produced;
    };
    const std::string target = out.File("rotated.jpg");
    SaveAs(target);
    compress->tbCompress->setValue(70);
    compress->btnOk->click();
    // Without Calculate, OK encodes exactly once, at the slider's value when OK is pressed.
    EXPECT_EQ(qualities, std::vector<int>{70});
    EXPECT_EQ(ReadWholeFile(target), AsString(produced));
    EXPECT_EQ(LoadPictureFile(target).Width(), 30);
}

TEST_F(SaveFixture, DialogOpenedAgainForgetsTheOlderPicture)
{
    Capture("IMG_0008.jpg", CameraBytes("\xFF\xD8", 3000));
    frame->acEditFlip->trigger();
    // The dialog opens for first.jpg and a result is calculated, then the picture is rotated while
    // the dialog is still open.
    SaveAs(out.File("first.jpg"));
    compress->btnSize->click();
    ASSERT_TRUE(compress->Calculated());
    frame->acEditRotate90->trigger();
    // Still open, asked again for the picture as it is now.
    SaveAs(out.File("second.jpg"));
    // Asking again clears the earlier calculation and retargets the dialog.
    EXPECT_FALSE(compress->Calculated());
    compress->btnOk->click();
    // Width 30 shows the rotated picture went to second.jpg; first.jpg never appears.
    EXPECT_EQ(LoadPictureFile(out.File("second.jpg")).Width(), 30);
    EXPECT_FALSE(fs::exists(out.File("first.jpg")));
    EXPECT_TRUE(frame->Document().Saved());
}

TEST_F(SaveFixture, PictureEditedWhileTheDialogIsOpenStaysUnsaved)
{
    Capture("IMG_0009.jpg", CameraBytes("\xFF\xD8", 3000));
    frame->acEditFlip->trigger();
    // The dialog takes the picture as it is now; the mirror that follows does not reach it.
    SaveAs(out.File("early.jpg"));
    frame->acEditMirror->trigger();
    // Flip and mirror both keep width 40, so the check below shows which picture was written only
    // through Saved() and FileName.
    compress->btnOk->click();
    // The file holds the picture as it was when the dialog opened...
    EXPECT_EQ(LoadPictureFile(out.File("early.jpg")).Width(), 40);
    // ...which is not the picture in the window any more.
    EXPECT_FALSE(frame->Document().Saved());
    EXPECT_EQ(frame->PictureOptions().FileName, "IMG_0009.jpg");
}

TEST_F(SaveFixture, ChangedPictureUnderATiffNameWritesAndShowsNothing)
{
    Capture("IMG_0010.tif", CameraBytes("II*", 3000));
    frame->acEditFlip->trigger();
    // Both spellings of the TIFF extension are refused for a changed picture, with no file, no
    // dialog and no error message.
    for (const char* name : {"changed.tif", "changed.TIFF"}) {
        SaveAs(out.File(name));
        EXPECT_FALSE(fs::exists(out.File(name))) << name;
    }
    EXPECT_FALSE(compress->isVisible());
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(frame->Document().Saved());
    EXPECT_EQ(frame->PictureOptions().FileName, "IMG_0010.tif");
}

TEST_F(SaveFixture, UntouchedTiffCaptureSavedAsJpegIsEncoded)
{
    // The camera's bytes are TIFF, so saving them under a .jpg name needs encoding even without
    // edits.
    Capture("IMG_0011.tif", CameraBytes("II*", 3000));
    const std::string target = out.File("converted.jpg");
    SaveAs(target);
    ASSERT_TRUE(compress->isVisible());
    compress->btnOk->click();
    EXPECT_EQ(LoadPictureFile(target).Width(), 40);
    EXPECT_TRUE(frame->Document().Saved());
}

TEST_F(SaveFixture, OpenedJpegSavedWithoutEditsIsEncodedAgain)
{
    const std::string source = out.File("opened.jpg");
    // A 24 by 16 pattern encoded at quality 90 is the file opened from disk.
    const std::vector<std::uint8_t> original = EncodePictureAsJPEG(SavePattern(24, 16), 90);
    WriteWholeFile(source, AsString(original));
    frame->LoadPicture(QString::fromStdString(source));
    // The loaded picture must report a ChangeCount of 100, not an untouched capture's state.
    ASSERT_EQ(frame->Document().ChangeCount(), 100);

    const std::string target = out.File("resaved.jpg");
    SaveAs(target);
    ASSERT_TRUE(compress->isVisible());
    EXPECT_FALSE(fs::exists(target));
    compress->tbCompress->setValue(20);
    compress->btnOk->click();
    // Re-encoded at quality 20, the new file differs from the opened one and equals the dialog's
    // result.
    EXPECT_NE(ReadWholeFile(target), AsString(original));
    EXPECT_EQ(ReadWholeFile(target), AsString(compress->ResultImage()));
}

TEST_F(SaveFixture, CancelledDialogsWriteNothing)
{
    Capture("IMG_0012.jpg", CameraBytes("\xFF\xD8", 3000));
    // An empty path means the save-file dialog was cancelled: nothing written, still unsaved.
    SaveAs("");
    EXPECT_FALSE(frame->Document().Saved());
    EXPECT_EQ(FilesIn(out.Path()), 0u);

    frame->acEditFlip->trigger();
    SaveAs(out.File("never.jpg"));
    // Calculate followed by Cancel still writes nothing, and the stored name stays the capture's.
    compress->btnSize->click();
    compress->btnCancel->click();
    EXPECT_FALSE(compress->isVisible());
    EXPECT_EQ(FilesIn(out.Path()), 0u);
    EXPECT_FALSE(frame->Document().Saved());
    EXPECT_EQ(frame->PictureOptions().FileName, "IMG_0012.jpg");
}

TEST_F(SaveFixture, EmptyPictureOpensNoDialog)
{
    // With no picture, Save makes no request of the save-file dialog.
    frame->acFileSave->trigger();
    EXPECT_TRUE(requests.empty());
}

// --- what the save dialog is asked

TEST_F(SaveFixture, FiltersOfferTiffOnlyForTheCamerasTiffBytes)
{
    Capture("IMG_0013.tif", CameraBytes("II*", 100));
    SaveAs("");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Filters,
              (QStringList{"Soubor JPEG (*.jpg, *.jpeg) (*.jpg *.jpeg)", "Soubor TIFF (*.tif) (*.tif)"}));
    // The index counts from 1, so 2 preselects the TIFF entry because the camera's bytes are TIFF.
    EXPECT_EQ(requests[0].FilterIndex, 2);
    // The suggestion is the capture's name without its extension.
    EXPECT_EQ(requests[0].FileName, "IMG_0013");
    // "Save image" once the program has switched to English.
    EXPECT_EQ(requests[0].Title, QCoreApplication::translate("TfrmTwain", "Uložit obrázek"));

    // Changed: JPEG only.
    frame->acEditFlip->trigger();
    SaveAs("");
    // A changed picture is offered JPEG only, with a single pattern.
    EXPECT_EQ(requests[1].Filters, QStringList{"Soubor JPEG (*.jpg, *.jpeg) (*.jpg)"});
    EXPECT_EQ(requests[1].FilterIndex, 1);

    // A JPEG capture: JPEG only, the name without its extension.
    Capture("DSC.0014.jpg", CameraBytes("\xFF\xD8", 100));
    SaveAs("");
    EXPECT_EQ(requests[2].Filters, QStringList{"Soubor JPEG (*.jpg, *.jpeg) (*.jpg)"});
    // Only the last extension is removed, so "DSC.0014.jpg" suggests "DSC.0014".
    EXPECT_EQ(requests[2].FileName, "DSC.0014");
}

TEST_F(SaveFixture, DefaultExtensionFollowsTheChosenTypeFromSaveToSave)
{
    Capture("IMG_0015.tif", CameraBytes("II*", 100));
    // The second argument is the type picked in the dialog; picking 2 switches to TIFF.
    SaveAs(out.File("a.tif"), 2);
    SaveAs(out.File("b.tif"));
    frame->acEditFlip->trigger();
    SaveAs("");
    SaveAs("", 1); // switched to JPEG, then cancelled: the switch still counts
    SaveAs("");
    ASSERT_EQ(requests.size(), 5u);
    // Trace: the first request still has "jpg", the TIFF pick makes the next three "tif" (also the
    // one offering JPEG only), and the pick of 1 in the cancelled fourth makes the fifth "jpg".
    const char* expected[] = {"jpg", "tif", "tif", "tif", "jpg"};
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].DefaultExt.toStdString(), expected[i]) << "save " << i;
    EXPECT_EQ(frame->Saving().DefaultExt(), "jpg");
}

TEST_F(SaveFixture, DialogStartsInTheSaveFolderOfTheFirstShowing)
{
    TOptions options;
    options.NoSave = true;
    options.SaveFolder = out.Path().string();
    // The options must be installed before MakeFrame; TUnset removes them again even when an
    // ASSERT ends the test early.
    SetOptions(&options);
    struct TUnset {
        ~TUnset() { SetOptions(nullptr); }
    } unset;
    MakeFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // Changed after the window is shown, so the dialog's folder must come from the first showing,
    // not from the options now.
    options.SaveFolder = "/elsewhere";
    Capture("IMG_0016.jpg", CameraBytes("\xFF\xD8", 100));
    SaveAs("");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Folder.toStdString(), out.Path().string());
}

// --- failed writes

struct TFailCase {
    const char* Name;
    // True when a flip sends the save through the quality dialog, so the write happens on OK.
    bool Encoded; // through the quality dialog
    // Chooses how the target is made unwritable in the switch below.
    int Kind;     // 0 missing folder, 1 target is a folder, 2 temporary file cannot be made
};

class FailedWriteCases : public SaveFixture, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(FailedWriteCases, ExistingFileSurvivesAndTheErrorShows)
{
    const TFailCase c = GetParam();
    Capture("IMG_0017.jpg", CameraBytes("\xFF\xD8", 3000));
    if (c.Encoded)
        frame->acEditFlip->trigger();
    std::string target;
    std::string existing;
    switch (c.Kind) {
    case 0:
        // The subfolder is never created.
        target = out.File("missing/picture.jpg");
        break;
    case 1:
        target = out.File("folder.jpg");
        // A directory takes the target's name; it must survive as a directory.
        fs::create_directory(target);
        break;
    default:
        // A name that fits, while the temporary name beside it is too long
        // for the file system: the write fails before the target is touched.
        target = out.File(std::string(250, 'p') + ".jpg");
        existing = "the previous file";
        WriteWholeFile(target, existing);
        break;
    }
    // Counted after the case's directory or file exists, so the count after the save must be
    // unchanged.
    const std::size_t before = FilesIn(out.Path());
    SaveAs(target);
    if (c.Encoded) {
        ASSERT_TRUE(compress->isVisible());
        compress->btnOk->click();
    }
    ASSERT_EQ(errors.size(), 1u);
    // Exactly one error message, whether the raw path or the encoded path failed.
    EXPECT_TRUE(errors[0].startsWith("Cannot write file")) << errors[0].toStdString();
    EXPECT_FALSE(frame->Document().Saved());
    EXPECT_EQ(FilesIn(out.Path()), before) << "nothing is left behind";
    if (c.Kind == 1) {
        EXPECT_TRUE(fs::is_directory(target));
    }
    if (c.Kind == 2) {
        // The earlier contents are untouched, so the failure came before the target was replaced.
        EXPECT_EQ(ReadWholeFile(target), existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FailedWriteCases,
                         ::testing::Values(TFailCase{"raw, missing folder", false, 0},
                                           TFailCase{"raw, folder", false, 1},
                                           TFailCase{"raw, existing file", false, 2},
                                           TFailCase{"encoded, missing folder", true, 0},
                                           TFailCase{"encoded, existing file", true, 2}));

// --- the exit question's Yes

class ExitSaveTest : public SaveFixture {
protected:
    void SetUp() override
    {
        SaveFixture::SetUp();
        // Every exit question is answered Yes and counted.
        frame->Saving().AskSaveBeforeExit = [this] {
            ++asked;
            return QMessageBox::Yes;
        };
        // Counts the window's Closed signal, which shows the program really ended.
        QObject::connect(frame.get(), &TfrmTwain::Closed, [this] { ++closed; });
        frame->show();
    }
    int asked = 0;
    int closed = 0;
};

TEST_F(ExitSaveTest, CapturedBytesWrittenThenTheProgramEnds)
{
    const std::vector<std::uint8_t> bytes = CameraBytes("\xFF\xD8", 3000);
    Capture("IMG_0020.jpg", bytes);
    nextPath = QString::fromStdString(out.File("exit.jpg"));
    // With camera bytes the write finishes inside close, so close succeeds and Closed fires once.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(ReadWholeFile(out.File("exit.jpg")), AsString(bytes));
}

TEST_F(ExitSaveTest, QualityDialogOkWritesThenTheProgramEnds)
{
    Capture("IMG_0021.jpg", CameraBytes("\xFF\xD8", 3000));
    frame->acEditFlip->trigger();
    nextPath = QString::fromStdString(out.File("exit.jpg"));
    // close returns false while the quality dialog waits; OK later writes the file and then ends
    // the program.
    EXPECT_FALSE(frame->close()) << "open while the quality is chosen";
    ASSERT_TRUE(compress->isVisible());
    EXPECT_EQ(closed, 0);
    compress->btnOk->click();
    EXPECT_EQ(ReadWholeFile(out.File("exit.jpg")), AsString(compress->ResultImage()));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(ExitSaveTest, CancelOrFailureKeepsTheProgramAndAsksAgain)
{
    Capture("IMG_0022.jpg", CameraBytes("\xFF\xD8", 3000));
    // Cancel in the save dialog.
    nextPath.clear();
    // Cancel in the save-file dialog: the close is refused and no exit stays pending.
    EXPECT_FALSE(frame->close());
    EXPECT_FALSE(frame->Document().ExitRequested());

    // A write that fails: the error shows, the picture stays.
    nextPath = QString::fromStdString(out.File("missing/exit.jpg"));
    // The missing folder makes the write fail with one error and no exit.
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(frame->Document().ExitRequested());

    // Cancel in the quality dialog.
    frame->acEditFlip->trigger();
    nextPath = QString::fromStdString(out.File("exit.jpg"));
    EXPECT_FALSE(frame->close());
    compress->btnCancel->click();
    EXPECT_FALSE(frame->Document().ExitRequested());
    EXPECT_FALSE(fs::exists(out.File("exit.jpg")));

    // A TIFF name for a changed picture writes nothing: still open.
    nextPath = QString::fromStdString(out.File("exit.tif"));
    // The TIFF name writes nothing for the flipped picture, so the close is refused once more.
    EXPECT_FALSE(frame->close());
    EXPECT_FALSE(frame->Document().ExitRequested());

    // Four close attempts, four questions: a refused close leaves no remembered answer.
    EXPECT_EQ(asked, 4) << "every close asked again";
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(frame->isVisible());
    // The flipped picture is still shown at width 40.
    EXPECT_EQ(frame->Picture().Width(), 40);
}

// --- the desktop session ends

class TFakeSession : public TSessionEnd {
public:
    explicit TFakeSession(bool allows) : allows_(allows) {}
    bool AllowsInteraction() override { return allows_; }
    void Cancel() override { ++Cancelled; }
    void Release() override { ++Released; }
    int Cancelled = 0;
    int Released = 0;

private:
    bool allows_;
};

struct TSessionCase {
    const char* Name;
    bool MayAsk;
    QMessageBox::StandardButton Answer;
    // The picture is flipped first.
    bool Changed;     // saved through the quality dialog
    bool NamesAFile;  // the save dialog gives a path
    // The expected results follow: whether the question came, whether the session was cancelled
    // and whether session.jpg exists.
    bool Asked;
    bool Cancelled;   // the session goes on
    bool Written;
};

class SessionEndCases : public SaveFixture, public ::testing::WithParamInterface<TSessionCase> {};

TEST_P(SessionEndCases, AskOnlyWhenAllowedAndKeepTheSessionForAnUnfinishedSave)
{
    const TSessionCase c = GetParam();
    int asked = 0;
    frame->Saving().AskSaveBeforeExit = [&] {
        ++asked;
        return c.Answer;
    };
    Capture("IMG_0030.jpg", CameraBytes("\xFF\xD8", 2000));
    if (c.Changed)
        frame->acEditFlip->trigger();
    nextPath = c.NamesAFile ? QString::fromStdString(out.File("session.jpg")) : QString();
    frame->show();
    int closed = 0;
    QObject::connect(frame.get(), &TfrmTwain::Closed, [&] { ++closed; });

    TFakeSession session(c.MayAsk);
    frame->Saving().CommitSessionData(session);
    // The question is asked only when the session allows interaction.
    EXPECT_EQ(asked, c.Asked ? 1 : 0);
    EXPECT_EQ(session.Cancelled, c.Cancelled ? 1 : 0);
    // Release follows each question, so its count matches the question's.
    EXPECT_EQ(session.Released, c.Asked ? 1 : 0) << "released after every question";
    EXPECT_EQ(fs::exists(out.File("session.jpg")), c.Written);
    // The quality dialog stays open only for a changed picture, a Yes and a named file.
    EXPECT_EQ(compress->isVisible(), c.Changed && c.Answer == QMessageBox::Yes && c.NamesAFile);
    EXPECT_EQ(closed, 0) << "ending the program is the session's work";
    EXPECT_FALSE(frame->Document().ExitRequested());
    EXPECT_TRUE(errors.empty());
}

// Trace of "yes, quality dialog": asked once, the session is cancelled since the save waits for
// OK, and nothing is written yet. "no" neither cancels nor writes; "cancel" cancels without
// writing.
INSTANTIATE_TEST_SUITE_P(
    Answers, SessionEndCases,
    ::testing::Values(TSessionCase{"may not ask", false, QMessageBox::Yes, false, true, false, false, false},
                      TSessionCase{"no", true, QMessageBox::No, false, true, true, false, false},
                      TSessionCase{"cancel", true, QMessageBox::Cancel, false, true, true, true, false},
                      TSessionCase{"yes, camera bytes", true, QMessageBox::Yes, false, true, true, false, true},
                      TSessionCase{"yes, save dialog cancelled", true, QMessageBox::Yes, false, false, true, true,
                                   false},
                      TSessionCase{"yes, quality dialog", true, QMessageBox::Yes, true, true, true, true, false}));

// A termination signal while the session's question shows: no second question.
TEST_F(SaveFixture, CloseRequestWhileTheSessionAsksWaitsForTheAnswer)
{
    Capture("IMG_0032.jpg", CameraBytes("\xFF\xD8", 2000));
    frame->show();
    int asked = 0;
    bool nestedClose = true;
    // The question itself tries to close the window, as a termination signal would, and then
    // answers Cancel.
    frame->Saving().AskSaveBeforeExit = [&] {
        ++asked;
        nestedClose = frame->close();
        return QMessageBox::Cancel;
    };
    TFakeSession session(true);
    frame->Saving().CommitSessionData(session);
    EXPECT_EQ(asked, 1);
    // The nested close is refused and asks no second question; the Cancel answer then cancels the
    // session.
    EXPECT_FALSE(nestedClose);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(session.Cancelled, 1);
}

TEST_F(SaveFixture, SavedPictureEndsTheSessionWithoutAQuestion)
{
    Capture("IMG_0031.jpg", CameraBytes("\xFF\xD8", 2000));
    // A raw save of the capture makes the document saved.
    SaveAs(out.File("saved.jpg"));
    ASSERT_TRUE(frame->Document().Saved());
    int asked = 0;
    frame->Saving().AskSaveBeforeExit = [&] {
        ++asked;
        return QMessageBox::Cancel;
    };
    TFakeSession session(true);
    frame->Saving().CommitSessionData(session);
    // A saved document ends the session without asking and without cancelling it.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(session.Cancelled, 0);
}

} // namespace

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>

namespace {

// The real dialog, driven as a user would: type a name without extension.
struct TDialogCase {
    QStringList Filters;
    int FilterIndex;
    // The extension remembered from earlier saves.
    const char* DefaultExt;
    // The extension the typed name must end with.
    const char* Appended;
};

class SaveDialogCases : public ::testing::TestWithParam<TDialogCase> {};

TEST_P(SaveDialogCases, NameTypedWithoutExtensionGetsTheShownType)
{
    const TDialogCase c = GetParam();
    TempDir folder;
    TSaveDialogRequest request;
    request.Title = "Save image";
    request.Filters = c.Filters;
    request.FilterIndex = c.FilterIndex;
    request.Folder = QString::fromStdString(folder.Path().string());
    request.FileName = "IMG_0001";
    request.DefaultExt = c.DefaultExt;
    QString shownFilter, suggested, title;
    // Runs once RunSaveDialog's modal loop starts: it records what the dialog shows, types a bare
    // name and accepts.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        shownFilter = dialog->selectedNameFilter();
        suggested = dialog->selectedFiles().value(0);
        dialog->selectFile("specimen");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const TSaveDialogAnswer answer = RunSaveDialog(nullptr, request);
    EXPECT_EQ(title, "Save image");
    // Shown without its pattern group.
    EXPECT_TRUE(c.Filters[c.FilterIndex - 1].startsWith(shownFilter + " (")) << shownFilter.toStdString();
    EXPECT_EQ(QFileInfo(suggested).absolutePath().toStdString(), folder.Path().string());
    EXPECT_EQ(answer.Path.toStdString(), folder.File(std::string("specimen.") + c.Appended));
    // 0 means the type was not switched.
    EXPECT_EQ(answer.ChosenFilter, 0) << "the user did not switch";
}

const QStringList JpegOnly{"Soubor JPEG (*.jpg, *.jpeg) (*.jpg)"};
const QStringList JpegTiff{"Soubor JPEG (*.jpg, *.jpeg) (*.jpg *.jpeg)", "Soubor TIFF (*.tif) (*.tif)"};

// The second case remembers "tif" with JPEG only on offer, and the typed name still gets ".jpg".
INSTANTIATE_TEST_SUITE_P(Types, SaveDialogCases,
                         ::testing::Values(TDialogCase{JpegOnly, 1, "jpg", "jpg"},
                                           // "tif" remembered, but only JPEG offered: a JPEG name.
                                           TDialogCase{JpegOnly, 1, "tif", "jpg"},
                                           TDialogCase{JpegTiff, 2, "jpg", "tif"},
                                           TDialogCase{JpegTiff, 2, "tif", "tif"},
                                           TDialogCase{JpegTiff, 1, "jpg", "jpg"}));

TEST(SaveDialog, SwitchingTheTypeIsReportedAndChangesTheExtension)
{
    TempDir folder;
    TSaveDialogRequest request;
    request.Filters = JpegTiff;
    request.FilterIndex = 2;
    request.Folder = QString::fromStdString(folder.Path().string());
    request.DefaultExt = "tif";
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        // What a pick in the list of types does.
        types->setCurrentIndex(0);
        emit types->activated(0);
        emit types->textActivated(types->currentText());
        dialog->selectFile("specimen");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const TSaveDialogAnswer answer = RunSaveDialog(nullptr, request);
    // Picking the first entry reports 1, so ChosenFilter counts from 1 and 0 means no switch.
    EXPECT_EQ(answer.ChosenFilter, 1);
    // The switch to JPEG overrides the remembered "tif".
    EXPECT_EQ(answer.Path.toStdString(), folder.File("specimen.jpg"));
}

TEST(SaveDialog, FolderThatDoesNotExistIsRefusedWithAMessage)
{
    TempDir folder;
    TSaveDialogRequest request;
    request.Title = "Save image";
    request.Filters = JpegOnly;
    request.Folder = QString::fromStdString(folder.Path().string());
    QString message;
    int rounds = 0;
    // Each step runs in the event loop of the window the one before opened.
    std::function<void()> step = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (++rounds == 1) {
                // The first round accepts a path inside a folder that does not exist.
                dialog->selectFile(QString::fromStdString(folder.File("missing/specimen.jpg")));
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                // The second round cancels and stops re-posting, which ends the loop.
                dialog->reject();
                return;
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // The refusal's text is kept and the box closed, which brings the file dialog back.
            message = box->text();
            box->accept();
        }
        QTimer::singleShot(0, step);
    };
    QTimer::singleShot(0, step);
    const TSaveDialogAnswer answer = RunSaveDialog(nullptr, request);
    EXPECT_TRUE(answer.Path.isEmpty());
    // Two rounds show the dialog reopened after the message instead of returning the bad path.
    EXPECT_EQ(rounds, 2) << "the dialog comes back after the message";
    EXPECT_TRUE(message.contains("does not exist")) << message.toStdString();
}

TEST(SaveDialog, CancelGivesNoPath)
{
    TSaveDialogRequest request;
    request.Filters = JpegOnly;
    // Rejects the dialog as soon as it is modal; the request has no folder or name.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    EXPECT_TRUE(RunSaveDialog(nullptr, request).Path.isEmpty());
}

} // namespace
