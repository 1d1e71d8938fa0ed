/*
 * Prints real pictures through PrintPicture and ExecutePrint into a PDF file, then rasterises it
 * back with the pdftoppm command at the printer's resolution. It measures where the picture and
 * its annotation text landed, in dots. The fixture makes a fresh 4 x 3 inch printer for each
 * print, and every printer writes to one PDF path in the test's options directory; Render reads
 * back every page. Colour tests tell the strongly coloured picture from the dark grey text, and
 * their bounding boxes are compared with expected rectangles to within a dot.
 */
#include "imaging/Bitmap.h"
#include "imaging/PrintPicture.h"
#include "PrintTestSupport.h"

#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPrinter>
#include <QProcess>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// A picture whose top-left quarter is blue and the rest red, so a swapped
// byte order or a mirrored placement shows.
TBitmap TestPicture(int width, int height)
{
    // Byte 0 of each three-byte pixel carries blue and byte 2 red, so the bitmap's order is blue,
    // green, red; byte 1 is left as the bitmap holds it.
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool blue = x < width / 2 && y < height / 2;
            row[3 * x + 0] = blue ? 255 : 0;
            row[3 * x + 2] = blue ? 0 : 255;
        }
    }
    return b;
}

// Chroma is the spread between the strongest and weakest channel: 0 for any grey and 255 for pure
// red or blue, so it separates the picture from black text whatever the brightness.
int Chroma(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}); }
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }
bool IsBlue(QRgb c) { return qBlue(c) > 200 && qGreen(c) < 80 && qRed(c) < 80; }
// The picture's pixels, including the smoothed edges at least half coloured.
bool IsPicture(QRgb c) { return Chroma(c) >= 128; }
// Grey text: dark and without colour (the red-blue seam inside the picture is dark too).
bool IsInk(QRgb c) { return qRed(c) < 128 && qGreen(c) < 128 && qBlue(c) < 128 && Chroma(c) < 40; }

// Bounding box of the pixels that pass the test, in image pixels.
template <typename Pred>
QRect BoundingBox(const QImage& image, Pred pred)
{
    // A default QRect is empty, and uniting it with the first matching pixel gives that 1 x 1 box;
    // with no match the result stays empty. The row cast needs a 32-bit format such as the RGB32
    // that Render converts to.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (pred(row[x]))
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

class PrintToPdf : public ::testing::Test {
protected:
    // A 4 x 3 inch page without printer margins, so the printable area is the
    // page: 2400 x 1800 dots at 600 dpi, 1200 x 900 at 300 dpi.
    std::unique_ptr<QPrinter> MakePrinter(int dpi)
    {
        // 288 x 216 points is 4 x 3 inches, and ExactMatch keeps that size instead of snapping to
        // a standard paper.
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setResolution(dpi);
        printer->setPageSize(QPageSize(QSize(288, 216), QStringLiteral("4x3"), QPageSize::ExactMatch));
        printer->setPageOrientation(QPageLayout::Portrait);
        printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        return printer;
    }

    // Renders every page at the printer's resolution: one image pixel per dot.
    std::vector<QImage> Render(int dpi)
    {
        const QString prefix = QString::fromStdString(options.Dir().File("page"));
        QProcess p;
        // pdftoppm writes prefix-1.png, prefix-2.png and so on, one file per page; rendering at
        // the printer's dpi makes one image pixel one dot, so boxes compare directly with dot
        // positions.
        p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, prefix});
        EXPECT_TRUE(p.waitForFinished(120000)) << "pdftoppm (poppler-utils) is needed";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QImageReader::setAllocationLimit(1024); // an A4 page at 600 dpi is past Qt's default
        std::vector<QImage> pages;
        // Reads pages in number order until the first missing file.
        for (int i = 1;; ++i) {
            const QImage page(prefix + "-" + QString::number(i) + ".png");
            if (page.isNull())
                break;
            pages.push_back(page.convertToFormat(QImage::Format_RGB32));
        }
        return pages;
    }

    static QRect PictureBox(const QImage& page)
    {
        return BoundingBox(page, IsPicture);
    }

    // Each edge may be off by one dot where the picture's border is smoothed; right and bottom are
    // QRect's inclusive edges, so a 400-dot width starting at 240 ends at 639.
    static void ExpectNear(const QRect& got, const QRect& want, const char* what)
    {
        EXPECT_NEAR(got.left(), want.left(), 1) << what;
        EXPECT_NEAR(got.top(), want.top(), 1) << what;
        EXPECT_NEAR(got.right(), want.right(), 1) << what;
        EXPECT_NEAR(got.bottom(), want.bottom(), 1) << what;
    }

    TApplicationGuard app;
    TTestOptions options;
    // Built from options, which is declared first and therefore initialised first.
    QString pdf = QString::fromStdString(options.Dir().File("out.pdf"));
};

} // namespace

TEST_F(PrintToPdf, PictureLandsWhereTheRectangleSays)
{
    const struct {
        const char* what;
        int dpi;
        TPrintOptions mode;
        int pictureWidth, pictureHeight;
        int margin;
        int printWidth, printHeight;
        QRect rect;   // in dots
    } cases[] = {
        // 600 dpi: 24 dots per mm.
        {"own size, 10 mm margins", 600, {}, 400, 300, 10, 0, 0, QRect(240, 240, 400, 300)},
        {"fit, 10 mm margins", 600, TPrintOptions().set(poFitToPage), 400, 200, 10, 0, 0, QRect(240, 240, 1920, 960)},
        {"own size too large is fitted", 600, {}, 3000, 1000, 10, 0, 0, QRect(240, 240, 1920, 640)},
        {"custom 50 x 30 mm", 600, TPrintOptions().set(poCustomSize), 40, 40, 10, 50, 30, QRect(240, 240, 1200, 720)},
        // 300 dpi: 12 dots per mm.
        {"own size at 300 dpi", 300, {}, 400, 300, 5, 0, 0, QRect(60, 60, 400, 300)},
        {"custom 50 x 30 mm at 300 dpi", 300, TPrintOptions().set(poCustomSize), 10, 30, 5, 50, 30,
            QRect(60, 60, 600, 360)},
    };
    // At 600 dpi the page is 2400 x 1800 dots and 10 mm margins are 240 dots, leaving 1920 x 1320.
    // The 400 x 200 fit case scales by 1920 / 400 = 4.8 to 1920 x 960. Custom sizes ignore the
    // picture's proportions: 40 x 40 pixels become 50 x 30 mm, which is 1200 x 720 dots.
    for (const auto& c : cases) {
        options->PrintOptions = c.mode;
        options->MarginLeft = options->MarginTop = options->MarginRight = options->MarginBottom = c.margin;
        options->PrintWidth = c.printWidth;
        options->PrintHeight = c.printHeight;
        auto printer = MakePrinter(c.dpi);
        // Confirms that the printable area is the whole page, so no printer margin shifts the
        // expected positions.
        ASSERT_EQ(printer->width(), 4 * c.dpi);
        ASSERT_EQ(printer->height(), 3 * c.dpi);
        PrintPicture(TestPicture(c.pictureWidth, c.pictureHeight), "pic.jpg", *options, *printer);

        const auto pages = Render(c.dpi);
        ASSERT_EQ(pages.size(), 1u) << c.what;
        const QImage& page = pages[0];
        const QRect box = PictureBox(page);
        ExpectNear(box, c.rect, c.what);
        // Blue quarter at the top left, red elsewhere: neither mirrored nor
        // with red and blue swapped.
        EXPECT_TRUE(IsBlue(page.pixel(box.left() + box.width() / 4, box.top() + box.height() / 4))) << c.what;
        // Points a quarter in from the box's edges lie well inside one colour region, clear of the
        // smoothed border and the blue-red seam.
        EXPECT_TRUE(IsRed(page.pixel(box.right() - box.width() / 4, box.bottom() - box.height() / 4))) << c.what;
        EXPECT_TRUE(IsRed(page.pixel(box.right() - box.width() / 4, box.top() + box.height() / 4))) << c.what;
        EXPECT_TRUE(BoundingBox(page, IsInk).isEmpty()) << c.what << ": no annotations were asked for";
        std::filesystem::remove(pdf.toStdString());
    }
}

TEST_F(PrintToPdf, CopiesArePagesWithTheAnnotationsOnTheFirstOnly)
{
    options->PrintOptions = TPrintOptions().set(poFitToPage).set(poPrintName).set(poPrintDateTime);
    options->MarginLeft = options->MarginTop = options->MarginRight = options->MarginBottom = 10;
    auto printer = MakePrinter(600);
    printer->setCopyCount(3);
    PrintPicture(TestPicture(400, 200), "/some/folder/specimen 12.tif", *options, *printer);
    EXPECT_EQ(printer->copyCount(), 3) << "the dialog's copy count is kept for the next run";

    const auto pages = Render(600);
    ASSERT_EQ(pages.size(), 3u);
    const QRect first = PictureBox(pages[0]);
    // Fitted by width: 1920 dots wide, half as high, below the band.
    EXPECT_NEAR(first.left(), 240, 1);
    EXPECT_NEAR(first.width(), 1920, 2);
    EXPECT_NEAR(first.height(), 960, 2);
    // The picture's offset below the 240-dot top margin is taken as the height of the annotation
    // band.
    const int band = first.top() - 240;
    EXPECT_GT(band, 2 * 10); // two lines of 8-point text and 5 dots each

    const QRect ink = BoundingBox(pages[0], IsInk);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.top(), 240);
    EXPECT_LT(ink.bottom(), first.top());
    // Both lines are centred on the page.
    const int pageWidth = pages[0].width();
    EXPECT_NEAR(ink.center().x(), pageWidth / 2, 20);
    // The band holds two lines: ink on both halves of it.
    const QRect upper = BoundingBox(pages[0].copy(0, 240, pageWidth, band / 2), IsInk);
    const QRect lower = BoundingBox(pages[0].copy(0, 240 + band / 2, pageWidth, band - band / 2), IsInk);
    EXPECT_FALSE(upper.isEmpty());
    EXPECT_FALSE(lower.isEmpty());

    // Later copies repeat the first page's picture box exactly, so the band's space is left above
    // the picture there too, but no text is drawn.
    for (std::size_t i = 1; i < pages.size(); ++i) {
        EXPECT_EQ(PictureBox(pages[i]), first) << "page " << i + 1;
        EXPECT_TRUE(BoundingBox(pages[i], IsInk).isEmpty()) << "page " << i + 1;
    }
}

TEST_F(PrintToPdf, OnlyTheFileNameIsPrinted)
{
    // A name line as wide as the whole path would start further left.
    options->PrintOptions = TPrintOptions().set(poPrintName);
    options->MarginTop = 10;
    auto printer = MakePrinter(600);
    PrintPicture(TestPicture(100, 100), "/a/very/long/folder/name/that/would/be/wide/x.jpg", *options, *printer);
    const auto pages = Render(600);
    ASSERT_EQ(pages.size(), 1u);
    const QRect ink = BoundingBox(pages[0], IsInk);
    ASSERT_FALSE(ink.isEmpty());
    // At 600 dpi, 300 dots is half an inch: room for the short file name but not for the long
    // path.
    EXPECT_LT(ink.width(), 300);
    EXPECT_NEAR(ink.center().x(), pages[0].width() / 2, 20);
}

TEST_F(PrintToPdf, NoRoomOnThePageIsReportedBeforePrinting)
{
    const struct {
        const char* what;
        TPrintOptions mode;
        int margin, printWidth, printHeight;
    } cases[] = {
        {"margins wider than the page", TPrintOptions().set(poFitToPage), 60, 0, 0},
        {"custom size 0", TPrintOptions().set(poCustomSize), 0, 0, 30},
    };
    for (const auto& c : cases) {
        options->PrintOptions = c.mode;
        options->MarginLeft = options->MarginTop = options->MarginRight = options->MarginBottom = c.margin;
        options->PrintWidth = c.printWidth;
        options->PrintHeight = c.printHeight;
        auto printer = MakePrinter(600);
        printer->setCopyCount(2);
        // Margins of 60 mm are 1440 dots on each side, more than the 2400-dot width. The error
        // comes before any document is started: no PDF appears and the copy count is untouched.
        EXPECT_THROW(PrintPicture(TestPicture(40, 40), "x.jpg", *options, *printer), EPrintError) << c.what;
        EXPECT_FALSE(QFileInfo::exists(pdf)) << c.what;
        EXPECT_EQ(printer->copyCount(), 2) << c.what;
    }
}

TEST_F(PrintToPdf, EmptyPicturePrintsNothing)
{
    auto printer = MakePrinter(600);
    PrintPicture(TBitmap(), "x.jpg", *options, *printer);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // No dialog answer is scheduled here, so ExecutePrint has to return false for an empty picture
    // without waiting on a print dialog.
    EXPECT_FALSE(ExecutePrint(TBitmap(), "x.jpg", *options, *printer));
}

TEST_F(PrintToPdf, PalettePicturesPrintIn24Bit)
{
    TBitmap picture = TestPicture(200, 100);
    picture.SetPixelFormat(TPixelFormat::pf8bit);
    auto printer = MakePrinter(600);
    PrintPicture(picture, "x.bmp", *options, *printer);
    const auto pages = Render(600);
    ASSERT_EQ(pages.size(), 1u);
    // The default test options leave no margins, so the picture's own 200 x 100 dots start at the
    // page corner.
    ExpectNear(PictureBox(pages[0]), QRect(0, 0, 200, 100), "8-bit picture at its own size");
    EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf8bit);
}

TEST_F(PrintToPdf, PrintCommandRunsThePrintDialogFirst)
{
    auto printer = MakePrinter(600);
    const TBitmap picture = TestPicture(100, 50);
    // Closes the print dialog as soon as it runs its event loop.
    auto answer = [](bool accept) {
        // A zero-delay timer fires once the dialog's own event loop is running, when the modal
        // dialog exists to be closed.
        QTimer::singleShot(0, [accept] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            accept ? dialog->accept() : dialog->reject();
        });
    };
    answer(false);
    EXPECT_FALSE(ExecutePrint(picture, "x.jpg", *options, *printer));
    EXPECT_FALSE(QFileInfo::exists(pdf));

    // The dialog may choose another paper; the picture keeps its own size.
    answer(true);
    EXPECT_TRUE(ExecutePrint(picture, "x.jpg", *options, *printer));
    // 150 dpi is a quarter of the 600-dpi dots, so the 100 x 50 dot picture shows as 25 x 12.5
    // pixels.
    const auto pages = Render(150); // a quarter dot per pixel
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(PictureBox(pages[0]).width(), 25, 1);
    EXPECT_NEAR(PictureBox(pages[0]).height(), 12.5, 1);
}

TEST(PrintDateTime, ShortDateThenLongTime)
{
    const QDateTime when(QDate(2026, 3, 7), QTime(14, 5, 9));
    // Only the start is compared, since the long time format may append more after the seconds.
    EXPECT_TRUE(PrintDateTimeText(when, QLocale(QLocale::English, QLocale::UnitedStates)).startsWith("3/7/26 2:05:09 PM"));
    EXPECT_TRUE(PrintDateTimeText(when, QLocale(QLocale::German, QLocale::Germany)).startsWith("07.03.26 14:05:09"));
}
