/*
 * Drives the JPEG quality dialog through its widgets: Open hands it a picture and a target name,
 * Calculate encodes at the slider's quality and shows the size, and OK hides the dialog and emits
 * SaveConfirmed, whose handler reads EncodedResult. The fixture swaps the encoder for a counting
 * wrapper, so tests can tell a reused measurement from a new encoding. A subclass collects error
 * messages instead of showing them, and the dialog writes no target file.
 */
#include "TempDir.h"
#include "shell/Translations.h"
#include "imaging/jpeg.h"
#include "imaging/uCompress.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// QApplication keeps references to argc and argv, so they are static; the application is created
// once, and later calls return early.
void EnsureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_compress";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

TBitmap Picture()
{
    TBitmap bmp(50, 40);
    // The inner loop covers 150 bytes, three per pixel; the picture is identical on every call,
    // which the comparisons with a fresh EncodeJPEG(Picture(), q) rely on.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 150; ++x)
            bmp.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 3 + y * 7);
    return bmp;
}

// Records the error box instead of showing it.
class TTestCompress : public TfrmCompress {
public:
    TTestCompress() : TfrmCompress(nullptr) {}
    QStringList Errors;

protected:
    // Collecting the messages keeps tests from blocking on an error box and lets them check the
    // exact text.
    void ShowError(const QString& message) override { Errors << message; }
};

class CompressDialog : public ::testing::Test {
protected:
    CompressDialog()
    {
        EnsureApplication();
        dlg_ = std::make_unique<TTestCompress>();
        // Every encoding through the primary path increments encodes_.
        dlg_->Calculation().Primary = [this](const TBitmap& p, int q) {
            ++encodes_;
            return EncodeJPEG(p, q);
        };
    }

    QString SizeOf(int quality) const
    {
        // Formatted with the locale's decimal point, as the dialog's size label is.
        return QString::fromStdString(FormatJpegSize(EncodeJPEG(Picture(), quality).size(), QLocale().decimalPoint().toStdString()));
    }

    TempDir dir_;
    // Declared after dir_, so it is built from a folder that already exists.
    ScopedHome home_{dir_.Folder()};
    std::unique_ptr<TTestCompress> dlg_;
    int encodes_ = 0;
};

} // namespace

TEST_F(CompressDialog, StartsAtNinetyFiveWithSizeUnknown)
{
    EXPECT_EQ(dlg_->Quality(), 95);
    EXPECT_EQ(dlg_->lblCompressValue->text(), "95");
    EXPECT_EQ(dlg_->lbSize->text(), "unknown");
    EXPECT_FALSE(dlg_->Calculated());
    EXPECT_EQ(dlg_->tbCompress->minimum(), 10);
    EXPECT_EQ(dlg_->tbCompress->maximum(), 100);
    EXPECT_EQ(dlg_->tbCompress->tickInterval(), 10);
    EXPECT_TRUE(dlg_->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(dlg_->isModal());
}

// Left from 95 gives 85; twelve more presses stop at 10, twelve presses right stop at 100, and a
// value of 5 is clamped to the slider's minimum.
TEST_F(CompressDialog, ArrowKeysMoveByTenWithinTenToHundred)
{
    dlg_->Open(Picture(), dir_.File("out.jpg"));
    QTest::keyClick(dlg_->tbCompress, Qt::Key_Left);
    EXPECT_EQ(dlg_->Quality(), 85);
    EXPECT_EQ(dlg_->lblCompressValue->text(), "85");
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(dlg_->tbCompress, Qt::Key_Left);
    EXPECT_EQ(dlg_->Quality(), 10);
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(dlg_->tbCompress, Qt::Key_Right);
    EXPECT_EQ(dlg_->Quality(), 100);
    dlg_->tbCompress->setValue(5);
    EXPECT_EQ(dlg_->Quality(), 10);
}

TEST_F(CompressDialog, CalculateShowsTheSizeAndAnyMoveForgetsIt)
{
    dlg_->Open(Picture(), dir_.File("out.jpg"));
    dlg_->btnSize->click();
    EXPECT_TRUE(dlg_->Calculated());
    EXPECT_EQ(dlg_->lbSize->text(), SizeOf(95));
    EXPECT_EQ(dlg_->ResultImage(), EncodeJPEG(Picture(), 95));

    // Moving the slider discards the calculation, and calculating again measures the new quality.
    dlg_->tbCompress->setValue(30);
    EXPECT_FALSE(dlg_->Calculated());
    EXPECT_EQ(dlg_->lbSize->text(), "unknown");
    dlg_->btnSize->click();
    EXPECT_EQ(dlg_->lbSize->text(), SizeOf(30));

    // Showing the dialog again forgets the calculation too.
    dlg_->hide();
    dlg_->show();
    EXPECT_FALSE(dlg_->Calculated());
    EXPECT_EQ(dlg_->lbSize->text(), "unknown");
}

TEST_F(CompressDialog, OkClosesThenConfirmsExactlyTheMeasuredBytes)
{
    bool visibleDuringSignal = true;
    std::vector<std::uint8_t> confirmed;
    QObject::connect(dlg_.get(), &TfrmCompress::SaveConfirmed, [&] {
        visibleDuringSignal = dlg_->isVisible();
        confirmed = dlg_->EncodedResult();
    });
    dlg_->Open(Picture(), dir_.File("out.jpg"));
    EXPECT_EQ(dlg_->TargetFileName(), dir_.File("out.jpg"));
    dlg_->btnSize->click();
    const std::vector<std::uint8_t> measured = dlg_->ResultImage();
    // encodes_ stays at 1 because OK reuses the bytes measured by Calculate, and the signal
    // handler finds the dialog already hidden.
    dlg_->btnOk->click();
    EXPECT_FALSE(visibleDuringSignal);
    EXPECT_EQ(encodes_, 1);
    EXPECT_EQ(confirmed, measured);
    EXPECT_FALSE(std::filesystem::exists(dlg_->TargetFileName())) << "the dialog writes no file";
}

TEST_F(CompressDialog, OkWithoutCalculateOrAfterAMoveEncodesAtTheSliderValue)
{
    std::vector<std::uint8_t> confirmed;
    QObject::connect(dlg_.get(), &TfrmCompress::SaveConfirmed, [&] { confirmed = dlg_->EncodedResult(); });
    dlg_->Open(Picture(), dir_.File("out.jpg"));
    dlg_->tbCompress->setValue(20);
    dlg_->btnOk->click();
    EXPECT_EQ(encodes_, 1);
    EXPECT_EQ(confirmed, EncodeJPEG(Picture(), 20));

    // Calculate encodes once more, the move to 100 discards that result, and OK encodes again,
    // which makes three encodings in all.
    dlg_->Open(Picture(), dir_.File("out.jpg"));
    dlg_->btnSize->click();
    dlg_->tbCompress->setValue(100);
    dlg_->btnOk->click();
    EXPECT_EQ(encodes_, 3);
    EXPECT_EQ(confirmed, EncodeJPEG(Picture(), 100));
}

TEST_F(CompressDialog, CancelWritesNothing)
{
    bool confirmed = false;
    QObject::connect(dlg_.get(), &TfrmCompress::SaveConfirmed, [&] { confirmed = true; });
    dlg_->Open(Picture(), dir_.File("out.jpg"));
    dlg_->btnSize->click();
    // Cancel hides the dialog without emitting SaveConfirmed, even after a calculation.
    dlg_->btnCancel->click();
    EXPECT_FALSE(dlg_->isVisible());
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(std::filesystem::exists(dlg_->TargetFileName()));
}

TEST_F(CompressDialog, FailedCalculationIsReportedAndNothingCanBeSaved)
{
    // Both encoders fail: only the fallback's message is reported, once, the size label shows
    // zero, and EncodedResult rethrows the file error.
    dlg_->Calculation().Primary = [](const TBitmap&, int) -> std::vector<std::uint8_t> { throw EInvalidGraphic("refused"); };
    dlg_->Calculation().Fallback = [](const TBitmap&, int) -> std::vector<std::uint8_t> { throw EFileError("Error writing JPEG to file"); };
    dlg_->Open(Picture(), dir_.File("out.jpg"));
    dlg_->btnSize->click();
    EXPECT_EQ(dlg_->Errors, QStringList{"Error writing JPEG to file"});
    EXPECT_FALSE(dlg_->Calculated());
    EXPECT_EQ(dlg_->lbSize->text(), QString("0") + QLocale().decimalPoint() + "00 kB");
    EXPECT_THROW(dlg_->EncodedResult(), EFileError);
    EXPECT_FALSE(dlg_->Calculated());
    // No tmp.jpg is left in the temporary folder after the failure.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("tmp.jpg")));
}

TEST_F(CompressDialog, EnglishTextsAfterTheSwitch)
{
    SwitchToEnglish();
    // The language change reaches windows as a posted event.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(dlg_->windowTitle(), "Image quality");
    EXPECT_EQ(dlg_->btnSize->text(), "C&alculate");
    EXPECT_EQ(dlg_->btnCancel->text(), "&Cancel");
    EXPECT_EQ(dlg_->findChild<QLabel*>("lblLow")->text(), "Low quality,  \nhigh compression");
    EXPECT_EQ(dlg_->findChild<QLabel*>("lblHigh")->text(), "High quality,\nLow compression");
    // The size label stays unknown across the switch.
    EXPECT_EQ(dlg_->lbSize->text(), "unknown");
}
