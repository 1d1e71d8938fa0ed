#include "app/FileDialogs.h"

#include "app/PictureDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

namespace {

// The save dialog's two filters; set by code, not translated.
const char* const JpegFilter = "Soubor JPEG (*.jpg, *.jpeg)|*.jpg";
const char* const JpegTiffFilter = "Soubor JPEG (*.jpg, *.jpeg)|*.jpg;*.jpeg|Soubor TIFF (*.tif)|*.tif";

// The extension of a filter entry's first pattern, "" for "*" or none.
QString FilterExtension(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf('(');
    const QString first = filter.mid(open + 1).section(' ', 0, 0).remove(')');
    return first.startsWith(QLatin1String("*.")) && first.lastIndexOf('*') == 0 ? first.mid(2) : QString();
}

// An entry as the dialog shows it when it hides the patterns.
QString FilterDescription(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf(QLatin1String(" ("));
    return open > 0 && filter.endsWith(')') ? filter.left(open).trimmed() : filter;
}

} // namespace

QStringList DesignFilterToQt(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ') + ")";
    return out;
}

TSaveDialogRequest SaveRequestFor(const TPictureDocument& document, const QString& title, const QString& folder,
                                  const QString& defaultExt)
{
    // TIFF is offered only for the camera's own TIFF bytes: there is no TIFF encoder.
    const bool offerTiff = document.OffersTiff();
    TSaveDialogRequest request;
    request.Title = title;
    request.Filters = DesignFilterToQt(QString::fromLatin1(offerTiff ? JpegTiffFilter : JpegFilter));
    request.FilterIndex = offerTiff ? 2 : 1;
    request.Folder = folder;
    request.FileName = QFileInfo(QString::fromStdString(document.PictureOptions().FileName)).completeBaseName();
    request.DefaultExt = defaultExt;
    return request;
}

QString DefaultExtAfter(const TSaveDialogAnswer& answer, const QString& defaultExt)
{
    if (answer.ChosenFilter == 1)
        return QStringLiteral("jpg");
    if (answer.ChosenFilter == 2)
        return QStringLiteral("tif");
    return defaultExt;
}

TSaveDialogAnswer RunSaveDialog(QWidget* parent, const TSaveDialogRequest& request)
{
    QFileDialog dialog(parent, request.Title);
    // The same dialog everywhere, with the behaviour below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    dialog.setNameFilters(request.Filters);
    const int start = std::clamp(request.FilterIndex, 1, int(std::max<qsizetype>(request.Filters.size(), 1)));
    if (!request.Filters.isEmpty())
        dialog.selectNameFilter(request.Filters[start - 1]);
    if (!request.Folder.isEmpty())
        dialog.setDirectory(request.Folder);
    dialog.selectFile(request.FileName);

    // A name typed without an extension gets the default one, unless the
    // file type shown offers other extensions only: then its own, so that
    // what is written is what the list promised.
    auto suffixFor = [&](int entry) {
        const QString filter = request.Filters.value(entry - 1);
        const QString patterns = filter.mid(filter.lastIndexOf('(') + 1);
        if (request.DefaultExt.isEmpty() || patterns.contains("*." + request.DefaultExt + ' ') ||
            patterns.contains("*." + request.DefaultExt + ')'))
            return request.DefaultExt;
        const QString own = FilterExtension(filter);
        return own.isEmpty() ? request.DefaultExt : own;
    };
    dialog.setDefaultSuffix(suffixFor(start));
    TSaveDialogAnswer answer;
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        // The dialog names the entry as shown, without its pattern group.
        answer.ChosenFilter = 0;
        for (qsizetype i = 0; i < request.Filters.size(); ++i) {
            if (request.Filters[i] == filter || FilterDescription(request.Filters[i]) == filter)
                answer.ChosenFilter = int(i) + 1;
        }
        dialog.setDefaultSuffix(suffixFor(answer.ChosenFilter));
    });
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return answer;
        const QString path = dialog.selectedFiles().first();
        const QFileInfo info(path);
        if (info.absoluteDir().exists() && !info.isDir()) {
            answer.Path = path;
            return answer;
        }
        QMessageBox::warning(&dialog, request.Title,
                             QStringLiteral("The folder \"%1\" does not exist.").arg(info.absolutePath()));
    }
}

QString RunOpenPictureDialog(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The filter belongs to the main window's design and translation table.
    dialog.setNameFilters(DesignFilterToQt(QCoreApplication::translate(
        "TfrmTwain", "Všechny obrázky (*.jpg;*.jpeg;*.bmp,*.tif)|*.jpg;*.jpeg;*.bmp;*.tif;*.tiff|Obrázky JPEG "
                     "(*.jpg,*.jpeg)|*.jpg;*.jpeg|Obrázky TIFF (*.tif)|*.tif;*.tiff|Bitmapy (*.bmp)|*.bmp")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
