/*
 * Drives the print setup dialog through its own widgets with simulated keys, clicks and combo-box
 * choices. It checks what the dialog shows from the shared print options, and what it stores back
 * into them and into the QPrinter's orientation. A subclass records error messages instead of
 * showing them, so failed stores can be counted without a modal box. Each test builds a fresh
 * dialog for a 1600 x 1200 picture. Show hides and reshows the dialog so that it reloads its
 * fields after the options change.
 */
#include "PrintTestSupport.h"
#include "imaging/uPrintSetup.h"
#include "shell/ErrorBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The dialog with its error box replaced by a record of the messages.
class TTestPrintSetup : public TfrmPrintSetup {
public:
    using TfrmPrintSetup::TfrmPrintSetup;
    QStringList Errors;

protected:
    // Records each message instead of opening an error box, so a test can count failures and never
    // blocks on a modal message.
    void ShowError(const QString& message) override { Errors << message; }
};

class PrintSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // The application must exist before any widget is built; the 1600 x 1200 picture gives the
        // aspect link a 4 : 3 ratio.
        dialog = std::make_unique<TTestPrintSetup>(nullptr, options.get(), &printer);
        dialog->SetPictureSize(1600, 1200);
    }
    // Destroys the dialog while the application guard, options and printer it refers to are still
    // alive.
    void TearDown() override { dialog.reset(); }

    void Show()
    {
        // Hiding first makes show run the dialog's showing step again even when it is already
        // visible.
        dialog->hide();
        dialog->show();
    }
    static QLineEdit* Edit(TPrintNumberEdit* field) { return field->findChild<QLineEdit*>(); }
    static void Type(TPrintNumberEdit* field, const QString& keys)
    {
        // Clears the field the way an operator would, with select all and then Backspace, so the
        // typed keys pass through the field's own key filter.
        field->setFocus();
        Edit(field)->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, keys);
    }
    void ChooseMode(int index)
    {
        dialog->cbSelectZoom->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so
        // the signal is emitted by hand to run the dialog's mode handler.
        emit dialog->cbSelectZoom->activated(index);
    }

    TApplicationGuard app;
    TTestOptions options;
    QPrinter printer;
    std::unique_ptr<TTestPrintSetup> dialog;
};

} // namespace

TEST_F(PrintSetup, ShowingSelectsTheModeAndAnnotationsFromTheOptions)
{
    const struct {
        TPrintOptions set;
        int mode;
        bool name, date;
    } cases[] = {
        {TPrintOptions().set(poFitToPage), 0, false, false},
        {TPrintOptions().set(poCustomSize).set(poPrintName), 2, true, false},
        {TPrintOptions().set(poPrintDateTime), 1, false, true},
        {TPrintOptions().set(poFitToPage).set(poCustomSize).set(poPrintName).set(poPrintDateTime), 0, true, true},
    };
    for (const auto& c : cases) {
        options->PrintOptions = c.set;
        Show();
        // Mode index 0 is fit to page, 1 is own size and 2 is custom size; with both fit and
        // custom flags set, fit wins. Only mode 2 enables the custom size group and its fields.
        EXPECT_EQ(dialog->cbSelectZoom->currentIndex(), c.mode) << c.set;
        EXPECT_EQ(dialog->cbImageName->isChecked(), c.name) << c.set;
        EXPECT_EQ(dialog->cbDateTime->isChecked(), c.date) << c.set;
        const bool custom = c.mode == 2;
        EXPECT_EQ(dialog->gbCustomSize->isEnabled(), custom) << c.set;
        EXPECT_EQ(dialog->eWidth->isEnabled(), custom) << c.set;
        EXPECT_EQ(dialog->cbAspectRatio->isEnabled(), custom) << c.set;
    }
}

TEST_F(PrintSetup, ShowingFillsTheNumberFields)
{
    options->MarginLeft = 1;
    options->MarginRight = 2;
    options->MarginTop = 3;
    options->MarginBottom = 4;
    options->PrintWidth = 150;
    options->PrintHeight = 90;
    Show();
    EXPECT_EQ(dialog->eLeft->Text(), "1");
    EXPECT_EQ(dialog->eRight->Text(), "2");
    EXPECT_EQ(dialog->eTop->Text(), "3");
    EXPECT_EQ(dialog->eBottom->Text(), "4");
    EXPECT_EQ(dialog->eWidth->Text(), "150");
    EXPECT_EQ(dialog->eHeight->Text(), "90");
    EXPECT_FALSE(dialog->cbAspectRatio->isChecked());
}

TEST_F(PrintSetup, ShowingRunsTheAspectLinkAsTheOperatorWould)
{
    options->PrintWidth = 100;
    options->PrintHeight = 60;
    options->Aspect = true;
    // First showing: the box is still clear while the fields are set, then
    // ticking it computes the height from the width.
    Show();
    EXPECT_TRUE(dialog->cbAspectRatio->isChecked());
    EXPECT_EQ(dialog->eWidth->Text(), "100");
    EXPECT_EQ(dialog->eHeight->Text(), "75");
    // Later showings: the link is on while the fields are set, so the width
    // ends up computed from the stored height, even when nothing changes.
    Show();
    // Width 100 gives height 75, then the stored height 60 gives width 60 * 1600 / 1200 = 80.
    EXPECT_EQ(dialog->eWidth->Text(), "80");
    EXPECT_EQ(dialog->eHeight->Text(), "60");
    dialog->SetPictureSize(1000, 1000);
    Show();
    // With a square picture, the stored height 60 gives a width of 60 as well.
    EXPECT_EQ(dialog->eWidth->Text(), "60");
    EXPECT_EQ(dialog->eHeight->Text(), "60");
}

TEST_F(PrintSetup, AspectLinkFollowsTypedSizes)
{
    options->PrintOptions.set(poCustomSize);
    Show();
    dialog->cbAspectRatio->setChecked(true);
    const struct {
        bool width;
        QString typed;
        QString other;
    } cases[] = {
        {true, "100", "75"},
        {false, "300", "400"},
        {true, "1", "1"},       // 0.75 rounds up
        {true, "2", "2"},       // 1.5 rounds to the even 2
        {true, "6", "4"},       // 4.5 rounds to the even 4
        {true, "", "0"},        // an empty field counts as 0
        {false, "1000", "1000"}, // 1333 stays within the field's range
    };
    // Cases run in order on the same two fields, using the 1200 / 1600 = 0.75 ratio with halves
    // rounded to even. The typed field keeps its text and the computed one does not feed back: a
    // height of 1000 gives 1333, clamped to the 1000 maximum, and the height stays 1000.
    for (const auto& c : cases) {
        Type(c.width ? dialog->eWidth : dialog->eHeight, c.typed);
        EXPECT_EQ((c.width ? dialog->eWidth : dialog->eHeight)->Text(), c.typed);
        EXPECT_EQ((c.width ? dialog->eHeight : dialog->eWidth)->Text(), c.other) << c.typed.toStdString();
    }
}

TEST_F(PrintSetup, AspectLinkOffOrWithoutPictureLeavesTheOtherField)
{
    options->PrintOptions.set(poCustomSize);
    options->PrintWidth = 10;
    options->PrintHeight = 20;
    Show();
    Type(dialog->eWidth, "100");
    EXPECT_EQ(dialog->eHeight->Text(), "20");
    // Without a picture size there is no ratio, so even with the link ticked the other field keeps
    // its value.
    dialog->SetPictureSize(0, 0);
    dialog->cbAspectRatio->setChecked(true);
    Type(dialog->eWidth, "50");
    EXPECT_EQ(dialog->eHeight->Text(), "20");
}

TEST_F(PrintSetup, AspectTickRecomputesHeightFromWidth)
{
    options->PrintOptions.set(poCustomSize);
    options->PrintWidth = 200;
    options->PrintHeight = 10;
    Show();
    // Ticking the box recomputes the height from the width, 200 * 0.75 = 150, replacing the stored
    // 10.
    dialog->cbAspectRatio->click();
    EXPECT_EQ(dialog->eWidth->Text(), "200");
    EXPECT_EQ(dialog->eHeight->Text(), "150");
    dialog->cbAspectRatio->click(); // clearing it changes nothing
    EXPECT_EQ(dialog->eHeight->Text(), "150");
}

TEST_F(PrintSetup, NumberFieldsTakeOnlyDigitsBackspaceAndEnter)
{
    options->PrintOptions.set(poCustomSize);
    Show();
    const struct {
        TPrintNumberEdit* field;
        QString keys;
        QString text;
    } cases[] = {
        {dialog->eLeft, "1a2", "12"},
        {dialog->eTop, "-5+.,e 7", "57"},
        {dialog->eWidth, "98x7", "987"},
        {dialog->eHeight, "0", "0"},
    };
    // Letters, signs, separators and spaces are dropped key by key; only digits reach the text.
    for (const auto& c : cases) {
        Type(c.field, c.keys);
        EXPECT_EQ(c.field->Text(), c.text) << c.keys.toStdString();
    }
    Type(dialog->eRight, "45");
    QTest::keyClick(dialog->eRight, Qt::Key_Backspace);
    EXPECT_EQ(dialog->eRight->Text(), "4");
    QTest::keyClick(dialog->eRight, Qt::Key_Up); // the up-down steps by 1
    EXPECT_EQ(dialog->eRight->Text(), "5");
    // Enter reaches the default button, which stores and closes.
    QTest::keyClick(dialog->eRight, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(options->MarginRight, 5);
}

TEST_F(PrintSetup, UpDownsKeepTheirRanges)
{
    for (auto* f : {dialog->eTop, dialog->eLeft, dialog->eRight, dialog->eBottom}) {
        EXPECT_EQ(f->minimum(), 0);
        EXPECT_EQ(f->maximum(), 100);
        EXPECT_EQ(f->singleStep(), 1);
    }
    for (auto* f : {dialog->eWidth, dialog->eHeight}) {
        EXPECT_EQ(f->minimum(), 0);
        EXPECT_EQ(f->maximum(), 1000);
    }
}

TEST_F(PrintSetup, PreviewShapesFollowOrientationAndMode)
{
    Show();
    // Only the width of the picture shape follows the mode; its height is taken once here and must
    // stay the same throughout.
    const QSize initialPicture = dialog->pnlPreview->PictureShape();
    const struct {
        bool landscape;
        int mode;
        QSize page;
        int pictureWidth;
    } cases[] = {
        {false, 0, {105, 137}, 90},
        {false, 1, {105, 137}, 40},
        {false, 2, {105, 137}, 40}, // custom size keeps the width it had
        {true, 2, {135, 105}, 40},
        {true, 0, {135, 105}, 120},
        {true, 1, {135, 105}, 70},
        {false, 1, {105, 137}, 40},
    };
    // Cases run in order on one dialog: custom size keeps whatever width the previous mode left,
    // 40 from own size, so reordering the rows changes what is expected.
    for (const auto& c : cases) {
        (c.landscape ? dialog->rbLanscape : dialog->rbPortrait)->click();
        ChooseMode(c.mode);
        EXPECT_EQ(dialog->pnlPreview->PageShape(), c.page) << c.landscape << " " << c.mode;
        EXPECT_EQ(dialog->pnlPreview->PictureShape().width(), c.pictureWidth) << c.landscape << " " << c.mode;
        EXPECT_EQ(dialog->pnlPreview->PictureShape().height(), initialPicture.height());
    }
}

TEST_F(PrintSetup, PortraitIsChosenWhenCreated)
{
    EXPECT_TRUE(dialog->rbPortrait->isChecked());
    EXPECT_FALSE(dialog->rbLanscape->isChecked());
    EXPECT_EQ(dialog->pnlPreview->PageShape(), QSize(105, 137));
    // The dialog opens as a tool window and does not block other windows.
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(dialog->isModal());
}

TEST_F(PrintSetup, OkStoresEverythingAndCloses)
{
    // The reserved flags set here are gone after OK, so the stored PrintOptions holds only what
    // the dialog's controls say.
    options->PrintOptions.set(poReserved2).set(poReserved5);
    Show();
    ChooseMode(2);
    dialog->cbImageName->setChecked(true);
    dialog->rbLanscape->click();
    Type(dialog->eLeft, "1");
    Type(dialog->eTop, "2");
    Type(dialog->eRight, "3");
    Type(dialog->eBottom, "4");
    Type(dialog->eWidth, "120");
    Type(dialog->eHeight, "80");
    dialog->cbAspectRatio->setChecked(false);
    dialog->btnOk->click();

    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(options->PrintOptions, TPrintOptions().set(poCustomSize).set(poPrintName));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(options->MarginLeft, 1);
    EXPECT_EQ(options->MarginTop, 2);
    EXPECT_EQ(options->MarginRight, 3);
    EXPECT_EQ(options->MarginBottom, 4);
    EXPECT_EQ(options->PrintWidth, 120);
    EXPECT_EQ(options->PrintHeight, 80);
    EXPECT_FALSE(options->Aspect);
    EXPECT_TRUE(dialog->Errors.isEmpty());

    // The modes store as their members; portrait goes back to the printer.
    const struct { int mode; bool date; TPrintOptions set; } modes[] = {
        {0, true, TPrintOptions().set(poFitToPage).set(poPrintName).set(poPrintDateTime)},
        {1, false, TPrintOptions().set(poPrintName)},
    };
    // The name box stays ticked from the previous store because showing reloads it from the
    // options; mode 1 stores no mode flag at all.
    for (const auto& m : modes) {
        Show();
        ChooseMode(m.mode);
        dialog->cbDateTime->setChecked(m.date);
        dialog->rbPortrait->click();
        dialog->btnOk->click();
        EXPECT_EQ(options->PrintOptions, m.set) << m.mode;
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    }
}

TEST_F(PrintSetup, CancelStoresNothing)
{
    options->MarginLeft = 7;
    Show();
    ChooseMode(2);
    dialog->rbLanscape->click();
    Type(dialog->eLeft, "50");
    dialog->btnCancel->click();
    EXPECT_FALSE(dialog->isVisible());
    // Neither the typed margin, the chosen mode nor the orientation reaches the options or the
    // printer.
    EXPECT_EQ(options->MarginLeft, 7);
    EXPECT_EQ(options->PrintOptions, TPrintOptions());
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

TEST_F(PrintSetup, FieldWithoutIntegerStopsStoringThereAndKeepsTheDialogOpen)
{
    options->MarginLeft = 9;
    options->MarginTop = 8;
    options->PrintWidth = 70;
    options->PrintHeight = 60;
    Show();
    ChooseMode(2);
    dialog->cbDateTime->setChecked(true);
    dialog->rbLanscape->click();
    Type(dialog->eTop, "33");
    Type(dialog->eWidth, "500");
    Type(dialog->eLeft, "");
    dialog->btnOk->click();

    // Storing runs in a fixed order. The mode, annotations and orientation come before the left
    // margin and are stored. The empty left margin stops storing there, so the typed top of 33 and
    // width of 500 are not stored, and one message is recorded.
    ASSERT_EQ(dialog->Errors.size(), 1);
    EXPECT_EQ(dialog->Errors[0], "'' is not a valid integer value");
    EXPECT_TRUE(dialog->isVisible());
    // What comes before the left margin is stored, the rest is not.
    EXPECT_EQ(options->PrintOptions, TPrintOptions().set(poCustomSize).set(poPrintDateTime));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(options->MarginLeft, 9);
    EXPECT_EQ(options->MarginTop, 8);
    EXPECT_EQ(options->PrintWidth, 70);
    EXPECT_EQ(options->PrintHeight, 60);
    // Store itself throws EPrintSetupError; the OK button turns that into a ShowError call and
    // leaves the dialog open.
    EXPECT_THROW(dialog->Store(), EPrintSetupError);

    // An emptied custom size fails after the margins.
    Type(dialog->eLeft, "5");
    Type(dialog->eHeight, "");
    int printed = 0;
    QObject::connect(dialog.get(), &TfrmPrintSetup::PrintRequested, [&] { ++printed; });
    // This time the margins pass and are stored, left 5 and top 33. The emptied height fails the
    // custom size, so neither dimension is stored even though the width field holds a valid 500,
    // and PrintRequested is not emitted.
    dialog->btnPrint->click();
    EXPECT_EQ(dialog->Errors.size(), 2);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(options->MarginLeft, 5);
    EXPECT_EQ(options->MarginTop, 33);
    EXPECT_EQ(options->PrintHeight, 60);
    EXPECT_EQ(options->PrintWidth, 70);
}

TEST_F(PrintSetup, PrintButtonStoresClosesAndPrints)
{
    Show();
    ChooseMode(1);
    Type(dialog->eBottom, "12");
    bool visibleWhenPrinting = true;
    int printed = 0;
    const auto connection = QObject::connect(dialog.get(), &TfrmPrintSetup::PrintRequested, [&] {
        ++printed;
        // The signal arrives after the dialog has hidden itself and after the bottom margin is
        // stored.
        visibleWhenPrinting = dialog->isVisible();
        EXPECT_EQ(options->MarginBottom, 12);
    });
    dialog->btnPrint->click();
    EXPECT_EQ(printed, 1);
    EXPECT_FALSE(visibleWhenPrinting);
    // Own size mode stores no mode flag.
    EXPECT_EQ(options->PrintOptions, TPrintOptions());

    // A failing print routine connected the way the program does it is
    // reported, not thrown through the signal.
    QObject::disconnect(connection);
    QStringList shown;
    TErrorBox::Hook = [&](const QString& text) { shown << text; };
    // Guarded wraps the slot so the thrown Exception becomes an error box message through the hook
    // instead of leaving through Qt's signal emission.
    QObject::connect(dialog.get(), &TfrmPrintSetup::PrintRequested, dialog.get(),
                     Guarded([] { throw Exception("printer on fire"); }));
    Show();
    dialog->btnPrint->click();
    // Resetting the hook keeps it from catching messages in later tests.
    TErrorBox::Hook = nullptr;
    EXPECT_EQ(shown, QStringList{"printer on fire"});
    EXPECT_FALSE(dialog->isVisible());
}
