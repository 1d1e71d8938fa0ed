// The specimen record form beside the panel: typing reaches the options,
// problems show, the next name follows, and "Read label" fills the
// catalogue number from the picture it is given.

#include "SimControl.h"
#include "TempDir.h"

#include "camera/SpecimenRecordForm.h"
#include "camera/uPelionControl.h"
#include "capture/CapDeviceCatalogue.h"
#include "capture/VCap.h"
#include "capture/graph/FrameSlot.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "config/uOptionsObject.h"
#include "imaging/PictureFiles.h"
#include "shell/uProgress.h"

#include <QCheckBox>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using ::testing::HasSubstr;

namespace {

bool ZintInstalled()
{
    // `command -v` exits 0 only when the shell finds zint.
    return std::system("command -v zint >/dev/null 2>&1") == 0;
}

// Draws each code with zint and places them side by side on a white label with 40-pixel margins;
// for codes 100 and 150 wide the label is 40 + 140 + 190 = 370 wide, and 80 taller than the
// tallest code. If zint fails, an empty bitmap is returned.
TBitmap ZintLabel(const TempDir& dir, const std::vector<std::pair<int, std::string>>& codes)
{
    std::vector<TBitmap> parts;
    for (const auto& [symbology, text] : codes) {
        // Every code reuses one file, which works because each is loaded before the next zint run
        // overwrites it.
        const std::string path = dir.File("code.bmp");
        const std::string command = "zint -b " + std::to_string(symbology) + " --scale=3 --filetype=BMP -o '" +
                                    path + "' -d '" + text + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return {};
        parts.push_back(LoadPictureFile(path));
        // Converted to 24 bits so its rows can be copied byte for byte into the label.
        parts.back().SetPixelFormat(TPixelFormat::pf24bit);
    }
    int width = 40, height = 0;
    for (const TBitmap& p : parts) {
        width += p.Width() + 40;
        height = std::max(height, p.Height());
    }
    TBitmap label(width, height + 80);
    for (int y = 0; y < label.Height(); ++y)
        std::memset(label.ScanLine(y), 255, std::size_t(label.Width()) * 3);
    int x = 40;
    for (const TBitmap& p : parts) {
        for (int y = 0; y < p.Height(); ++y)
            std::memcpy(label.ScanLine(y + 40) + 3 * x, p.ScanLine(y), std::size_t(p.Width()) * 3);
        x += p.Width() + 40;
    }
    return label;
}

class SpecimenRecordFormTest : public ::testing::Test {
protected:
    SpecimenRecordFormTest()
    {
        // SaveFolder lies inside the temporary home, so nothing is written outside it.
        options.NoSave = true;
        options.SaveFolder = home.File("Images");
    }
    TempDir home;
    // Members are built in declaration order, so home must come first for Folder() to name an
    // existing folder.
    ScopedHome scopedHome{home.Folder()};
    TOptions options;
};

TEST_F(SpecimenRecordFormTest, TypingReachesTheOptionsAndTheNextName)
{
    options.Naming.Counter = 7;
    // The form edits this options object directly, as the checks on options.Record after typing
    // show.
    TfrmSpecimenRecord form(options);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Specimen record"));
    EXPECT_EQ(form.seCounter->value(), 7);
    EXPECT_FALSE(form.cbAutoSave->isChecked());

    QTest::keyClicks(form.edCatalog, QStringLiteral("NHM-"));
    // Ž has no Qt key code, so it is sent as a key event carrying only its text.
    QTest::sendKeyEvent(QTest::Click, form.edCatalog, Qt::Key_unknown, QStringLiteral("Ž"), Qt::NoModifier);
    QTest::keyClicks(form.edCatalog, QStringLiteral(" 12"));
    QTest::keyClicks(form.edOperator, QStringLiteral("Jana"));
    form.edNotes->setPlainText(QStringLiteral("two\nlines"));
    EXPECT_EQ(options.Record.Catalog, "NHM-Ž 12");
    EXPECT_EQ(options.Record.Operator, "Jana");
    EXPECT_EQ(options.Record.Notes, "two\nlines");
    // The default name is the catalogue number with the counter padded to three digits: 7 becomes
    // 007.
    EXPECT_EQ(form.lblNextName->text(), QStringLiteral("Next file: NHM-Ž 12_007.jpg"));
    EXPECT_FALSE(form.lblProblems->isVisible());

    form.edPattern->selectAll();
    // {counter:04} pads 7 to 0007.
    QTest::keyClicks(form.edPattern, QStringLiteral("{operator}-{counter:04}"));
    EXPECT_EQ(form.lblNextName->text(), QStringLiteral("Next file: Jana-0007.jpg"));
    form.seCounter->setValue(12);
    EXPECT_EQ(options.Naming.Counter, 12);
    EXPECT_EQ(form.lblNextName->text(), QStringLiteral("Next file: Jana-0012.jpg"));
    form.cbAutoSave->click();
    EXPECT_TRUE(options.Naming.AutoSave);
}

TEST_F(SpecimenRecordFormTest, ProblemsShowAndTheLastValidRecordStays)
{
    TfrmSpecimenRecord form(options);
    form.show();
    QTest::keyClicks(form.edCatalog, QStringLiteral("A1"));
    // setText does not emit textEdited, so the next line emits it by hand; 300 characters are over
    // the 256-byte limit.
    form.edCatalog->setText(QString(300, QLatin1Char('x')));
    emit form.edCatalog->textEdited(form.edCatalog->text());
    EXPECT_TRUE(form.lblProblems->isVisible());
    EXPECT_THAT(form.lblProblems->text().toStdString(), HasSubstr("Catalogue number is longer than 256 bytes"));
    EXPECT_FALSE(form.edCatalog->styleSheet().isEmpty());
    // The invalid text stays in the field but options keeps the last valid value, A1.
    EXPECT_EQ(options.Record.Catalog, "A1");
    form.Refresh(); // the periodic refresh keeps what is being corrected
    EXPECT_EQ(form.edCatalog->text().size(), 300);

    form.edPattern->setText(QStringLiteral("{nothing}"));
    emit form.edPattern->textEdited(form.edPattern->text());
    EXPECT_THAT(form.lblNextName->text().toStdString(), HasSubstr("unknown field"));
}

TEST_F(SpecimenRecordFormTest, ReadLabelFillsTheCatalogueNumberOrSaysWhyNot)
{
    if (!ZintInstalled())
        GTEST_SKIP() << "zint is not installed";
    TfrmSpecimenRecord form(options);
    TBitmap picture;
    // The picture is captured by reference, so reassigning picture changes what the next read
    // sees.
    form.LabelPicture = [&] { return picture; };
    QStringList offered;
    QString answer;
    // ChooseCode receives the codes found; returning the empty answer is taken as cancelled.
    form.ChooseCode = [&](const QStringList& codes) {
        offered = codes;
        return answer;
    };
    form.show();

    // zint symbology 20 is Code 128, matching the CODE-128 result text.
    picture = ZintLabel(home, {{20, "NHM-E 004512"}});
    form.btnReadLabel->click();
    EXPECT_EQ(form.edCatalog->text(), QStringLiteral("NHM-E 004512"));
    EXPECT_EQ(options.Record.Catalog, "NHM-E 004512");
    EXPECT_THAT(form.lblLabelResult->text().toStdString(), HasSubstr("CODE-128"));
    // A single code is taken without offering a choice.
    EXPECT_TRUE(offered.isEmpty());

    // Symbology 58 is QR Code, so this label carries two codes and the choice is offered.
    picture = ZintLabel(home, {{58, "ZMB 1"}, {20, "ZMB 2"}});
    form.ReadLabel(); // cancelled: nothing taken
    EXPECT_EQ(offered, QStringList({"ZMB 1", "ZMB 2"}));
    EXPECT_EQ(form.edCatalog->text(), QStringLiteral("NHM-E 004512"));
    EXPECT_EQ(form.lblLabelResult->text(), QStringLiteral("Nothing chosen; the catalogue number stays."));
    answer = QStringLiteral("ZMB 2");
    // A shortcut reaches the form only while its window is active.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.btnReadLabel->shortcut().toString(), QStringLiteral("Ctrl+L"));
    QTest::keyClick(form.windowHandle(), Qt::Key_L, Qt::ControlModifier); // the button's shortcut
    // A shortcut clicks the button a moment later, as a pressed button shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.edCatalog->text() == QStringLiteral("ZMB 2"); }, 5000));
    EXPECT_EQ(options.Record.Catalog, "ZMB 2");

    // A blank 100x60 bitmap carries no code.
    picture = TBitmap(100, 60);
    form.ReadLabel();
    EXPECT_EQ(form.lblLabelResult->text(), QStringLiteral("No barcode or QR code was found in the picture."));
    EXPECT_EQ(form.edCatalog->text(), QStringLiteral("ZMB 2"));
}

// On the panel: its button shows the form beside it, and the label is read
// from the live image while that runs.
class PanelRecordTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The panel goes before the devices are cleared, so it never outlives them.
        panel.reset();
        ClearAllDevices();
        ResetSyntheticDevices();
    }
    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    // Routes the panel's messages to a log inside the temporary home.
    ScopedEnvVar messages{"KAVELO_MESSAGE_LOG", home.File("messages.log").c_str()};
    TSimControl sim;
    TfrmProgress progress;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TfrmPelionControl> panel;
};

TEST_F(PanelRecordTest, TheButtonShowsTheFormAndLabelsAreReadFromTheLiveImage)
{
    sim.Configure("type=3");
    options = std::make_unique<TOptions>();
    options->NoSave = true;
    options->CameraType = 3;
    options->Profile = 0;
    panel = std::make_unique<TfrmPelionControl>(*options, &progress, TSimControl::LibraryPath());
    panel->ShowPanel();
    // Connecting the simulated camera may take up to 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->Connected() && panel->Session().Idle(); }, 30000));
    EXPECT_EQ(panel->btnRecord->text(), QStringLiteral("Record"));
    EXPECT_FALSE(panel->frmRecord->isVisible());
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QTest::keyClick(panel->windowHandle(), Qt::Key_R, Qt::ControlModifier); // the button's shortcut
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->frmRecord->isVisible(); }, 5000));
    EXPECT_TRUE(panel->btnRecord->isChecked());
    // Beside the panel where the screen has room, and never off the screen.
    const QRect area = panel->screen()->availableGeometry();
    const QRect form = panel->frmRecord->frameGeometry();
    EXPECT_GE(form.left(), area.left());
    EXPECT_GE(form.top(), area.top());
    // The side position is only required when the screen has room to the panel's right.
    if (panel->frameGeometry().right() + form.width() <= area.right()) {
        EXPECT_GT(form.left(), panel->frameGeometry().right());
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->Cap->Previewing(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto frames = panel->Cap->PreviewFrames();
        // Waits until the preview has a frame, so ReadLabel has a live image to read.
        return frames && frames->Latest();
    }, 10000));
    panel->frmRecord->ReadLabel(); // the test pattern has no code on it
    EXPECT_EQ(panel->frmRecord->lblLabelResult->text(),
              QStringLiteral("No barcode or QR code was found in the picture."));

    panel->frmRecord->close();
    // Closing the form also unchecks the panel's button.
    EXPECT_FALSE(panel->btnRecord->isChecked());
}

} // namespace
