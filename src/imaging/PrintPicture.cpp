/*
 * Prints a picture through a process-wide QPrinter, which is created on first use and deleted when
 * the application shuts down. PrintPicture builds a TPrintLayout from the printer and the options,
 * stacks the file name and date lines in a band above the picture, takes the rectangle from
 * PictureRect, and draws each copy as its own page while the printer's copy count is held at 1.
 * ExecutePrint wraps this in the print dialog and shows any failure in a message box.
 */
#include "imaging/PrintPicture.h"

#include "imaging/Bitmap.h"
#include "config/uOptionsObject.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <vector>

namespace {

QPrinter* appPrinter = nullptr;

void DeletePrinter()
{
    delete appPrinter;
    appPrinter = nullptr;
}

struct TAnnotation {
    QPoint TopLeft;
    QString Text;
};

// Puts the copy count back when the job ends, however it ends: the printer
// must not repeat the pages we print for each copy ourselves.
class TCopyCountGuard {
public:
    // The count is read here, before PrintPicture sets it to 1.
    explicit TCopyCountGuard(QPrinter& printer) : printer_(printer), copies_(printer.copyCount()) {}
    ~TCopyCountGuard() { printer_.setCopyCount(copies_); }
    // A count below 1 still prints one copy.
    int Copies() const { return copies_ < 1 ? 1 : copies_; }

private:
    QPrinter& printer_;
    int copies_;
};

} // namespace

QPrinter& Printer()
{
    if (!appPrinter) {
        appPrinter = new QPrinter(QPrinter::HighResolution);
        // The post routine runs when the QCoreApplication is destroyed.
        qAddPostRoutine(DeletePrinter);
    }
    return *appPrinter;
}

QString PrintDateTimeText(const QDateTime& when, const QLocale& locale)
{
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), QLocale::LongFormat);
}

void PrintPicture(const TBitmap& picture, const QString& name, const TOptions& options, QPrinter& printer)
{
    // An empty picture prints nothing and raises nothing.
    if (picture.Empty())
        return;

    // The printed picture is always 24-bit; the usual one is shown as it is.
    TBitmap converted;
    const TBitmap* source = &picture;
    if (picture.PixelFormat() != TPixelFormat::pf24bit) {
        converted = picture;
        converted.SetPixelFormat(TPixelFormat::pf24bit);
        source = &converted;
    }
    // The QImage uses the bitmap's rows in place, with BytesPerLine as the stride and B, G, R byte
    // order; source stays alive until the function returns.
    const QImage image(source->Bits(), source->Width(), source->Height(),
        static_cast<qsizetype>(source->BytesPerLine()), QImage::Format_BGR888);

    TPrintLayout layout;
    layout.PictureWidth = source->Width();
    layout.PictureHeight = source->Height();
    layout.PageWidth = printer.width();
    layout.PageHeight = printer.height();
    layout.DotsPerMmX = DotsPerMillimetre(printer.logicalDpiX());
    layout.DotsPerMmY = DotsPerMillimetre(printer.logicalDpiY());
    layout.FitToPage = options.PrintOptions.test(poFitToPage);
    layout.CustomSize = options.PrintOptions.test(poCustomSize);
    layout.MarginLeft = options.MarginLeft;
    layout.MarginTop = options.MarginTop;
    layout.MarginRight = options.MarginRight;
    layout.MarginBottom = options.MarginBottom;
    layout.PrintWidth = options.PrintWidth;
    layout.PrintHeight = options.PrintHeight;

    QFont font = QGuiApplication::font();
    font.setPointSize(8);
    const QFontMetrics metrics(font, &printer);

    std::vector<TAnnotation> annotations;
    auto annotate = [&](const QString& text) {
        const int left = layout.PageWidth / 2 - metrics.horizontalAdvance(text) / 2;
        // Each line sits at the top margin plus the band so far, and the band then grows by the
        // line's height plus 5 dots, so the lines stack and the picture starts below the last one.
        const int top = options.MarginTop * layout.DotsPerMmY + layout.Band;
        annotations.push_back({QPoint(left, top), text});
        layout.Band += metrics.height() + 5;
    };
    if (options.PrintOptions.test(poPrintName))
        annotate(QFileInfo(name).fileName());
    if (options.PrintOptions.test(poPrintDateTime))
        annotate(PrintDateTimeText(QDateTime::currentDateTime()));

    // This must follow the annotations, since PictureRect reads the final band height.
    const TPrintRect r = PictureRect(layout);
    // Margins wider than the page or a custom size of 0 would print a blank
    // or mirrored page; say so before anything goes to the printer.
    if (r.Empty())
        throw EPrintError("The picture does not fit on the page: the margins or the custom size leave no room for it.");
    const QRect target(r.Left, r.Top, r.Width(), r.Height());

    const QString fileName = QFileInfo(name).fileName();
    printer.setDocName(fileName.isEmpty() ? QStringLiteral("Kavelo") : fileName);

    TCopyCountGuard copies(printer);
    // The loop below prints the copies itself, so the printer must make only one.
    printer.setCopyCount(1);

    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrintError("The print job could not be started.");
    try {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (const auto& a : annotations)
            painter.drawText(QPoint(a.TopLeft.x(), a.TopLeft.y() + metrics.ascent()), a.Text);
        painter.drawImage(target, image);
        // Only the first page carries the annotations; each further copy is a new page with the
        // picture alone.
        for (int copy = 1; copy < copies.Copies(); ++copy) {
            if (!printer.newPage())
                throw EPrintError("The printer could not start a new page.");
            painter.drawImage(target, image);
        }
    } catch (...) {
        // The job is aborted before the painter is ended; the guard restores the copy count as the
        // exception leaves.
        printer.abort();
        painter.end();
        throw;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw EPrintError("The print job failed.");
}

bool ExecutePrint(const TBitmap& picture, const QString& name, const TOptions& options, QPrinter& printer,
    QWidget* parent)
{
    if (picture.Empty())
        return false;
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    try {
        PrintPicture(picture, name, options, printer);
        return true;
    } catch (const std::exception& e) {
        // Only std::exception messages are shown; other exceptions pass to the caller.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Kavelo"), QString::fromStdString(e.what()),
            QMessageBox::Ok, parent);
        box.exec();
        return false;
    }
}
