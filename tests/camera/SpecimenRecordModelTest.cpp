// The record form's rules: what reaches the options, the preview of the
// next name, and reading the catalogue number from a label.

#include "camera/SpecimenRecordModel.h"

#include "TempDir.h"
#include "config/uOptionsObject.h"
#include "imaging/PictureFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using ::testing::HasSubstr;

namespace {

// Each test gets its own temporary home and default TOptions with NoSave set; home is declared
// before scopedHome, so its folder exists when scopedHome is built from it.
class SpecimenRecordModelTest : public ::testing::Test {
protected:
    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    TOptions options;
    SpecimenRecordModelTest() { options.NoSave = true; }
};

TEST_F(SpecimenRecordModelTest, OnlyAValidRecordReachesTheOptions)
{
    // The model edits the options it is given, so each accepted change can be read back from
    // options.Record straight away.
    TSpecimenRecordModel model(options);
    model.SetField(TRecordField::Catalog, "NHM-1");
    model.SetField(TRecordField::Operator, "Jana");
    EXPECT_EQ(options.Record.Catalog, "NHM-1");
    EXPECT_EQ(options.Record.Operator, "Jana");
    EXPECT_TRUE(model.ProblemText().empty());

    // The \x01 control character makes Object invalid. Only that field is flagged, and the problem
    // text names it.
    model.SetField(TRecordField::Object, "bad\x01text");
    EXPECT_TRUE(model.FieldHasProblem(TRecordField::Object));
    EXPECT_FALSE(model.FieldHasProblem(TRecordField::Catalog));
    EXPECT_THAT(model.ProblemText(), HasSubstr("Object must be a single line"));
    // While any field has a problem, nothing is written to the options: Catalog keeps NHM-1 and
    // Object stays empty even though NHM-2 was accepted by the model.
    model.SetField(TRecordField::Catalog, "NHM-2");
    EXPECT_EQ(options.Record.Catalog, "NHM-1"); // held back while the object is wrong
    EXPECT_EQ(options.Record.Object, "");

    // Correcting Object releases the held-back values together, so the pending NHM-2 reaches the
    // options along with Carabus.
    model.SetField(TRecordField::Object, "Carabus");
    EXPECT_EQ(options.Record.Catalog, "NHM-2");
    EXPECT_EQ(options.Record.Object, "Carabus");
}

TEST_F(SpecimenRecordModelTest, PreviewShowsTheNextFreeNameOrWhatIsWrong)
{
    options.SaveFolder = home.File("Images");
    TSpecimenRecordModel model(options);
    // A fixed time is passed to Preview, so any date field of the pattern gives the same text on
    // every run.
    const TNameTime when{2026, 1, 2, 3, 4, 5};
    model.SetField(TRecordField::Catalog, "A7");
    // With counter 4 the preview reads A7_004.jpg, the counter written with three digits after the
    // catalogue number.
    model.SetCounter(4);
    EXPECT_EQ(model.Preview(when).Text, "Next file: A7_004.jpg");
    EXPECT_FALSE(model.Preview(when).Error);
    std::filesystem::create_directories(options.SaveFolder);
    // Once A7_004.jpg exists in the save folder the preview moves on to 005, so it looks at the
    // folder and not only at the counter.
    WriteWholeFile(options.SaveFolder + "/A7_004.jpg", "x");
    EXPECT_EQ(model.Preview(when).Text, "Next file: A7_005.jpg");

    // An unknown placeholder turns the preview into an error, yet the pattern is still stored in
    // the options, unlike an invalid record field.
    model.SetPattern("{date}_{nothing}");
    EXPECT_TRUE(model.Preview(when).Error);
    EXPECT_THAT(model.Preview(when).Text, HasSubstr("unknown field"));
    EXPECT_EQ(options.Naming.Pattern, "{date}_{nothing}");
    // The counter is still 4 although the preview showed 005, so previewing never advances the
    // stored counter.
    model.SetAutoSave(true);
    EXPECT_TRUE(options.Naming.AutoSave);
    EXPECT_EQ(options.Naming.Counter, 4);
}

// Writes text as a zint symbol of the given symbology into label.bmp in dir and loads it. An empty
// TBitmap comes back when zint exits with an error.
TBitmap ZintLabel(const TempDir& dir, int symbology, const std::string& text)
{
    const std::string path = dir.File("label.bmp");
    // Path and text are put in single quotes for the shell, and zint's output is discarded, so
    // only its exit status tells success.
    const std::string command = "zint -b " + std::to_string(symbology) + " --scale=3 --filetype=BMP -o '" + path +
                                "' -d '" + text + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    return LoadPictureFile(path);
}

TEST_F(SpecimenRecordModelTest, ReadingALabelFillsTheCatalogueNumber)
{
    // The label is made by zint, so the test is skipped rather than failed where zint cannot be
    // found.
    if (std::system("command -v zint >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "zint is not installed";
    TSpecimenRecordModel model(options);
    // A single code in the picture fills Catalog at once, and the outcome message names the kind
    // of code that was read.
    const auto outcome = model.ReadLabel(ZintLabel(home, 58, "ZMB 12345"));
    EXPECT_EQ(outcome.Kind, TSpecimenRecordModel::TLabelKind::Filled);
    EXPECT_THAT(outcome.Message, HasSubstr("QR-Code"));
    EXPECT_EQ(model.Record().Catalog, "ZMB 12345");
    EXPECT_EQ(options.Record.Catalog, "ZMB 12345");
}

TEST_F(SpecimenRecordModelTest, SeveralCodesAreOfferedAndTheChosenOneTaken)
{
    if (std::system("command -v zint >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "zint is not installed";
    const TBitmap a = ZintLabel(home, 20, "NHM-E 1");
    TBitmap qr = ZintLabel(home, 58, "  NHM-E 2 ");
    TBitmap label(a.Width() + qr.Width() + 120, std::max(a.Height(), qr.Height()) + 80);
    for (int y = 0; y < label.Height(); ++y)
        std::memset(label.ScanLine(y), 255, std::size_t(label.Width()) * 3);
    TBitmap a24 = a;
    a24.SetPixelFormat(TPixelFormat::pf24bit);
    qr.SetPixelFormat(TPixelFormat::pf24bit);
    for (int y = 0; y < a24.Height(); ++y)
        std::memcpy(label.ScanLine(y + 40) + 3 * 40, a24.ScanLine(y), std::size_t(a24.Width()) * 3);
    for (int y = 0; y < qr.Height(); ++y)
        std::memcpy(label.ScanLine(y + 40) + 3 * (80 + a24.Width()), qr.ScanLine(y), std::size_t(qr.Width()) * 3);

    TSpecimenRecordModel model(options);
    model.SetField(TRecordField::Catalog, "before");
    const auto outcome = model.ReadLabel(label);
    ASSERT_EQ(outcome.Kind, TSpecimenRecordModel::TLabelKind::Choose);
    ASSERT_EQ(outcome.Codes.size(), 2u);
    EXPECT_EQ(model.Record().Catalog, "before"); // nothing taken until the operator picks
    model.TakeCode(outcome.Codes[1].Text);
    EXPECT_EQ(model.Record().Catalog, "NHM-E 2");
}

TEST_F(SpecimenRecordModelTest, NoCodeOrNoPictureSaysSo)
{
    TSpecimenRecordModel model(options);
    model.SetField(TRecordField::Catalog, "kept");
    // A uniform grey 120x80 picture: every scan line is filled for width times three bytes with
    // the value 200.
    TBitmap blank(120, 80);
    for (int y = 0; y < blank.Height(); ++y)
        std::memset(blank.ScanLine(y), 200, std::size_t(blank.Width()) * 3);
    const auto none = model.ReadLabel(blank);
    EXPECT_EQ(none.Kind, TSpecimenRecordModel::TLabelKind::None);
    EXPECT_EQ(none.Message, "No barcode or QR code was found in the picture.");
    // A default TBitmap counts as no picture and gets a message of its own, not the one for a
    // picture without a code.
    const auto nothing = model.ReadLabel(TBitmap());
    EXPECT_EQ(nothing.Kind, TSpecimenRecordModel::TLabelKind::None);
    EXPECT_THAT(nothing.Message, HasSubstr("no picture"));
    // Neither outcome touches the record.
    EXPECT_EQ(model.Record().Catalog, "kept");
}

} // namespace
