/*
 * Drives the resize and adjust dialogs through their Qt widgets as an operator would: keys typed
 * into spin boxes, focus-out events, slider moves and button clicks. A single QApplication is made
 * the first time one is needed and is shared by all tests. The resize tests point the message log
 * at a temporary file through an environment variable, so any message the dialog shows can be read
 * back as text. The adjust tests check the centre sample taken from the picture, how each slider
 * moves with its up-down, and that the preview equals colours then contrast applied to the sample.
 * Both dialogs report OK through their Confirmed signal, and the tests connect to it in place of
 * the main window.
 */
#include "PixelTestUtil.h"
#include "TempDir.h"
#include "shell/Translations.h"
#include "imaging/imageProcess.h"
#include "imaging/uAdjust.h"
#include "imaging/uResize.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Later calls find the existing application through instance() and return at once.
void EnsureApplication()
{
    if (QApplication::instance())
        return;
    // QApplication keeps references to argc and argv for as long as it lives, so they are static.
    // The application itself is never deleted and lasts for the rest of the run.
    static int argc = 1;
    static char name[] = "test_imaging_ui";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Replaces what the operator has in the field, key by key.
void Type(QSpinBox* field, const QString& text)
{
    // Selecting the whole text first makes Delete clear it, so the new text replaces the old
    // instead of being added to it.
    field->findChild<QLineEdit*>()->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    // Keys arrive one at a time, so the dialog reacts to each partial text; typing "200" passes
    // through "2" and "20" first.
    QTest::keyClicks(field, text);
}

void LeaveField(QWidget* field)
{
    // Sending the event straight to the field runs its focus-out handling at once, without moving
    // the real keyboard focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

class ResizeDialog : public ::testing::Test {
protected:
    ResizeDialog()
    {
        EnsureApplication();
        // Members are built in declaration order, so the log path is already set here. The
        // variable is set before the dialog is made so that the dialog's messages go to that file.
        setenv("KAVELO_MESSAGE_LOG", log_.c_str(), 1);
        dlg_ = std::make_unique<TfrmResize>(nullptr);
    }
    // Removes the variable so that tests outside this fixture log as usual.
    ~ResizeDialog() override { unsetenv("KAVELO_MESSAGE_LOG"); }

    std::string Messages() const { return ReadWholeFile(log_); }

    TempDir dir_;
    // The home folder becomes the temporary folder, which is removed together with dir_.
    ScopedHome home_{dir_.Folder()};
    std::string log_ = dir_.File("messages.log");
    std::unique_ptr<TfrmResize> dlg_;
};

TEST_F(ResizeDialog, FillingTheSizesNeverTriggersTheLink)
{
    dlg_->SetPictureSize(400, 300);
    // The ratio becomes 640 / 100 = 6.4, and both fields take the new sizes as given while the
    // link stays ticked.
    dlg_->SetPictureSize(640, 100); // a very different ratio: neither field may be recomputed
    EXPECT_EQ(dlg_->lblOrigWidth->text(), "640");
    EXPECT_EQ(dlg_->lblOrigHeight->text(), "100");
    EXPECT_EQ(dlg_->NewWidth(), 640);
    EXPECT_EQ(dlg_->NewHeight(), 100);
    EXPECT_DOUBLE_EQ(dlg_->Ratio, 6.4);
    EXPECT_TRUE(dlg_->Link);
    EXPECT_TRUE(dlg_->cbAspectRatio->isChecked());
}

TEST_F(ResizeDialog, LinkedSizesFollowTheRatioRoundingHalvesToEven)
{
    struct Case {
        int pw, ph;
        bool typeWidth;
        const char* text;
        int width, height;
    };
    // 400 x 300 with width 200 gives 200 * 300 / 400 = 150. Height 100 gives 100 * 400 / 300 =
    // 133.3, so 133. For 1 x 1000, width 20 would need a height of 20000, which is held at 10000.
    const Case cases[] = {
        {400, 300, true, "200", 200, 150},
        {400, 300, false, "100", 133, 100},
        {3, 2, false, "3", 4, 3},   // 4.5 goes to 4
        {3, 2, false, "5", 8, 5},   // 7.5 goes to 8
        {2, 3, true, "3", 3, 4},    // 4.5 goes to 4
        {1000, 1, true, "10000", 10000, 10}, // the other side stays within range
        {1, 1000, true, "20", 20, 10000},
    };
    for (const Case& c : cases) {
        dlg_->SetPictureSize(c.pw, c.ph);
        Type(c.typeWidth ? dlg_->eWidth : dlg_->eHeight, c.text);
        EXPECT_EQ(dlg_->NewWidth(), c.width) << c.pw << "x" << c.ph << " " << c.text;
        EXPECT_EQ(dlg_->NewHeight(), c.height) << c.pw << "x" << c.ph << " " << c.text;
    }
}

TEST_F(ResizeDialog, ArrowsMoveTheOtherSizeFromTheNewValue)
{
    dlg_->SetPictureSize(400, 300);
    // Four steps from 400 give 404, and 404 * 300 / 400 = 303.
    dlg_->eWidth->stepBy(4); // 404 -> 303
    EXPECT_EQ(dlg_->NewWidth(), 404);
    EXPECT_EQ(dlg_->NewHeight(), 303);
}

TEST_F(ResizeDialog, UntickedSizesAreIndependentAndTickingAgainRecomputesNothing)
{
    dlg_->SetPictureSize(400, 300);
    // Unticking clears Link, and from then on each field changes on its own.
    dlg_->cbAspectRatio->click();
    EXPECT_FALSE(dlg_->Link);
    Type(dlg_->eWidth, "50");
    EXPECT_EQ(dlg_->NewHeight(), 300);
    Type(dlg_->eHeight, "70");
    EXPECT_EQ(dlg_->NewWidth(), 50);
    // Ticking again leaves 50 x 70 as it is, although that is not 4:3.
    dlg_->cbAspectRatio->click();
    EXPECT_TRUE(dlg_->Link);
    EXPECT_EQ(dlg_->NewWidth(), 50);
    EXPECT_EQ(dlg_->NewHeight(), 70);
}

TEST_F(ResizeDialog, TextThatIsNotAnIntegerIsRefusedWhenLeavingTheField)
{
    // The window must be active, with focus first on eHeight, so that eWidth's focus handling
    // behaves as it does in real use.
    dlg_->show();
    dlg_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
    dlg_->SetPictureSize(400, 300);
    dlg_->eHeight->setFocus();
    Type(dlg_->eWidth, "12a");
    EXPECT_EQ(dlg_->NewWidth(), 12); // "12" was taken while typing, the "a" is ignored
    // 12 * 300 / 400 = 9.
    EXPECT_EQ(dlg_->NewHeight(), 9);
    EXPECT_EQ(Messages(), "");
    LeaveField(dlg_->eWidth);
    // The message appears only on leaving the field. The text stays as typed, and focus goes back
    // to the field once pending events have run.
    EXPECT_EQ(Messages(), "0\tEnter integer number.\n");
    EXPECT_EQ(dlg_->eWidth->Text(), "12a");
    QApplication::processEvents();
    EXPECT_TRUE(dlg_->eWidth->hasFocus());

    // OK does not go ahead while the field is wrong.
    int resizes = 0;
    // Connected only now, so the count covers this one OK click.
    QObject::connect(dlg_.get(), &TfrmResize::Confirmed, [&] { ++resizes; });
    dlg_->btnOk->click();
    EXPECT_EQ(resizes, 0);
    EXPECT_TRUE(dlg_->isVisible());

    // Mended, it is taken.
    Type(dlg_->eWidth, "80");
    LeaveField(dlg_->eWidth);
    EXPECT_EQ(dlg_->NewWidth(), 80);
    EXPECT_EQ(dlg_->NewHeight(), 60);
    // Still a single message: the mended value leaves the field without an error.
    EXPECT_EQ(Messages(), "0\tEnter integer number.\n");
}

TEST_F(ResizeDialog, SizesStayWithinOneToTenThousand)
{
    dlg_->SetPictureSize(400, 300);
    // With the link off, each limit is checked on its own field.
    dlg_->cbAspectRatio->click();
    Type(dlg_->eWidth, "20000");
    EXPECT_LE(dlg_->NewWidth(), 10000);
    // Both 0 and an empty field are raised to at least 1 on leaving the field.
    Type(dlg_->eHeight, "0");
    LeaveField(dlg_->eHeight);
    EXPECT_GE(dlg_->NewHeight(), 1);
    Type(dlg_->eHeight, "");
    LeaveField(dlg_->eHeight);
    EXPECT_GE(dlg_->NewHeight(), 1);
    EXPECT_EQ(Messages(), ""); // an empty field is not an error
    // Sizes coming from the picture are held to the same range: 30000 falls to 10000 and 0 rises
    // to 1.
    dlg_->SetPictureSize(30000, 0);
    EXPECT_EQ(dlg_->NewWidth(), 10000);
    EXPECT_EQ(dlg_->NewHeight(), 1);
}

TEST_F(ResizeDialog, OkClosesThenCallsTheMainWindowAndCancelOnlyCloses)
{
    bool visibleDuringCall = true;
    int calls = 0;
    QObject::connect(dlg_.get(), &TfrmResize::Confirmed, [&] {
        ++calls;
        // Records whether the dialog is visible inside the handler, which shows that the dialog
        // hides before Confirmed is emitted.
        visibleDuringCall = dlg_->isVisible();
    });
    dlg_->SetPictureSize(40, 30);
    dlg_->show();
    dlg_->btnCancel->click();
    EXPECT_FALSE(dlg_->isVisible());
    EXPECT_EQ(calls, 0);
    dlg_->show();
    dlg_->btnOk->click();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(visibleDuringCall);
    // OK is the default button, so Enter confirms the dialog.
    EXPECT_TRUE(dlg_->btnOk->isDefault());
}

// ---------------------------------------------------------------------------

class AdjustDialog : public ::testing::Test {
protected:
    AdjustDialog()
    {
        EnsureApplication();
        dlg_ = std::make_unique<TfrmAdjust>(nullptr);
    }
    std::unique_ptr<TfrmAdjust> dlg_;
};

// Builds what the preview should be: colours into a new bitmap, then contrast applied in place on
// that bitmap.
TBitmap ExpectedPreview(const TBitmap& orig, const TAdjustValues& v)
{
    TBitmap d(orig.Width(), orig.Height());
    AdjustColors(d, orig, v.Blue, v.Green, v.Red, v.Brightness);
    AdjustContrast(d, d, v.Contrast, true, true, true);
    return d;
}

TEST_F(AdjustDialog, OpeningTakesTheCentreSampleSelectsThePageAndStartsAtZero)
{
    const TBitmap picture = RandomBitmap(400, 300, 5);
    dlg_->Open(picture, TfrmAdjust::PageColors);
    // PageColors is page index 1.
    EXPECT_EQ(dlg_->PageControl->currentIndex(), 1);
    ASSERT_EQ(dlg_->OrigSample().Width(), 180);
    ASSERT_EQ(dlg_->OrigSample().Height(), 140);
    // Left 200 - 90 = 110, top 150 - 70 = 80.
    EXPECT_EQ(0, std::memcmp(dlg_->OrigSample().ScanLine(0), picture.ScanLine(80) + 110 * 3, 180 * 3));
    // The sample's last row, 139, is picture row 80 + 139 = 219.
    EXPECT_EQ(0, std::memcmp(dlg_->OrigSample().ScanLine(139), picture.ScanLine(219) + 110 * 3, 180 * 3));
    EXPECT_TRUE(dlg_->Values().AllZero());
    EXPECT_EQ(dlg_->imOrig->size(), QSize(180, 140));
    EXPECT_EQ(dlg_->imDest->size(), QSize(180, 140));

    // Changes two values so that the next Open must put every value back to zero.
    dlg_->tbContrast->setValue(100);
    dlg_->udHue->setValue(-30);
    dlg_->close();
    dlg_->Open(picture, TfrmAdjust::PageBrightnessContrast);
    EXPECT_EQ(dlg_->PageControl->currentIndex(), 0);
    EXPECT_TRUE(dlg_->Values().AllZero());
    for (QSlider* s : {dlg_->tbBrightness, dlg_->tbContrast, dlg_->tbHue, dlg_->tbSaturation, dlg_->tbLuminance})
        EXPECT_EQ(s->value(), 0);
    // With every value at zero the preview equals the sample.
    EXPECT_TRUE(SamePixels(dlg_->DestSample(), dlg_->OrigSample()));
}

TEST_F(AdjustDialog, SmallPictureGivesAFullSampleWithThePictureInItsCentre)
{
    const TBitmap picture = RandomBitmap(50, 40, 2);
    dlg_->Open(picture, 0);
    const TBitmap& s = dlg_->OrigSample();
    ASSERT_EQ(s.Width(), 180);
    ASSERT_EQ(s.Height(), 140);
    // left = 25 - 90 = -65, top = 20 - 70 = -50
    EXPECT_EQ(0, std::memcmp(s.ScanLine(50) + 65 * 3, picture.ScanLine(0), 50 * 3));
    EXPECT_EQ(0, std::memcmp(s.ScanLine(89) + 65 * 3, picture.ScanLine(39), 50 * 3));
    // Outside the picture the sample stays zero, as its first and last bytes show.
    EXPECT_EQ(s.ScanLine(0)[0], 0);
    EXPECT_EQ(s.ScanLine(139)[179 * 3 + 2], 0);
}

TEST_F(AdjustDialog, SlidersAndUpDownsMoveTogetherAndRedrawThePreview)
{
    const TBitmap picture = RandomBitmap(300, 200, 8);
    dlg_->Open(picture, 1);
    struct Pair {
        QSlider* slider;
        QSpinBox* upDown;
    };
    const Pair pairs[] = {{dlg_->tbBrightness, dlg_->udBrightness}, {dlg_->tbContrast, dlg_->udContrast},
                          {dlg_->tbHue, dlg_->udHue}, {dlg_->tbSaturation, dlg_->udSaturation},
                          {dlg_->tbLuminance, dlg_->udLuminance}};
    // The pairs start at 17, 28, 39, 50 and 61 and each ends at v - 40. That gives -23, -12, -1,
    // 10, 21 for brightness, contrast, hue, saturation and luminance.
    int v = 17;
    for (const Pair& p : pairs) {
        p.slider->setValue(v);
        EXPECT_EQ(p.upDown->value(), v);
        p.upDown->stepBy(1);
        EXPECT_EQ(p.slider->value(), v + 1);
        // -300 is held at -255 on both controls.
        p.slider->setValue(-300); // beyond the range: held at the end
        EXPECT_EQ(p.upDown->value(), -255);
        p.upDown->setValue(v - 40);
        EXPECT_EQ(p.slider->value(), v - 40);
        EXPECT_EQ(p.slider->tickInterval(), 15);
        EXPECT_TRUE(p.upDown->findChild<QLineEdit*>()->isReadOnly());
        v += 11;
    }
    // Values of both pages take part, whichever page shows.
    const TAdjustValues values = dlg_->Values();
    // The end values of the last three pairs come first, then brightness -23 and contrast -12.
    EXPECT_EQ(values, (TAdjustValues{-1, 10, 21, -23, -12}));
    EXPECT_TRUE(SamePixels(dlg_->DestSample(), ExpectedPreview(dlg_->OrigSample(), values)));
    EXPECT_FALSE(SamePixels(dlg_->DestSample(), dlg_->OrigSample()));
    const QImage shown = dlg_->imDest->pixmap().toImage();
    const std::uint8_t* px = dlg_->DestSample().ScanLine(70) + 90 * 3;
    // The shown image takes red, green and blue from bytes 2, 1 and 0 of the sample at the same
    // point.
    EXPECT_EQ(shown.pixel(90, 70), qRgb(px[2], px[1], px[0]));
}

TEST_F(AdjustDialog, OkAppliesBeforeClosingAndCancelOnlyCloses)
{
    const TBitmap picture = RandomBitmap(64, 64, 3);
    TBitmap result = picture;
    int applied = 0;
    bool visible = false;
    QObject::connect(dlg_.get(), &TfrmAdjust::Confirmed, [&] {
        // What the main window does: nothing at all for five zeros.
        ++applied;
        visible = dlg_->isVisible();
        if (!dlg_->Values().AllZero())
            result = ApplyAdjustments(result, dlg_->Values());
    });
    dlg_->Open(picture, 0);
    dlg_->btnOk->click();
    EXPECT_EQ(applied, 1);
    // Unlike the resize dialog, the adjust dialog is still visible when Confirmed is emitted, and
    // it closes afterwards.
    EXPECT_TRUE(visible);
    EXPECT_FALSE(dlg_->isVisible());
    // Five zeros leave the result unchanged.
    EXPECT_TRUE(SamePixels(result, picture));

    dlg_->Open(picture, 0);
    dlg_->tbBrightness->setValue(40);
    dlg_->btnCancel->click();
    // Cancel emits nothing, so the brightness change is dropped.
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(SamePixels(result, picture));

    dlg_->Open(picture, 0);
    dlg_->tbBrightness->setValue(40);
    dlg_->btnOk->click();
    // The fourth value is brightness, matching the slider that was moved.
    EXPECT_TRUE(SamePixels(result, ApplyAdjustments(picture, {0, 0, 0, 40, 0})));
}

TEST(ImagingDialogs, EnglishTexts)
{
    EnsureApplication();
    // Switched before the dialogs are made, so their texts are created in English.
    SwitchToEnglish();
    TfrmResize resize(nullptr);
    TfrmAdjust adjust(nullptr);
    EXPECT_EQ(resize.windowTitle(), "Resize");
    EXPECT_EQ(resize.cbAspectRatio->text(), "Constrain proportions");
    EXPECT_EQ(resize.btnCancel->text(), "Cancel");
    EXPECT_EQ(adjust.windowTitle(), "Adjust");
    EXPECT_EQ(adjust.PageControl->tabText(0), "Brightness/Contrast");
    EXPECT_EQ(adjust.PageControl->tabText(1), "Red/Green/Blue");
    // The adjust dialog's Cancel carries the & mnemonic marker; the resize dialog's does not.
    EXPECT_EQ(adjust.btnCancel->text(), "&Cancel");
}

} // namespace
