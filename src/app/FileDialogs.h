#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TPictureDocument;

// What the save dialog is given.
struct TSaveDialogRequest {
    QString Title;
    QStringList Filters; // Qt's form: "Description (*.a *.b)"
    int FilterIndex = 1; // entry selected at the start, counted from 1
    QString Folder;      // start folder
    QString FileName;    // suggested name, without folder
    QString DefaultExt;  // without the dot
};

// What it gives back: the chosen path (empty when cancelled) and the filter
// entry the user last switched to (0 when the user never switched).
struct TSaveDialogAnswer {
    QString Path;
    int ChosenFilter = 0;
};

// "Description|*.a;*.b|..." pairs as window designs keep their filters, in
// Qt's form; the patterns go in a trailing group that the dialogs hide.
QStringList DesignFilterToQt(const QString& filter);

// The request for saving the document: JPEG only, or JPEG and TIFF with TIFF
// chosen when the picture is still the camera's TIFF file; the picture's name
// without its extension.
TSaveDialogRequest SaveRequestFor(const TPictureDocument& document, const QString& title, const QString& folder,
                                  const QString& defaultExt);

// The extension the next save appends: that of the file type the user last
// switched to, also in a dialog that was cancelled.
QString DefaultExtAfter(const TSaveDialogAnswer& answer, const QString& defaultExt);

// The save dialog, the same on every desktop: it asks before overwriting,
// insists on an existing folder and appends the file type's extension to a
// name typed without one.
TSaveDialogAnswer RunSaveDialog(QWidget* parent, const TSaveDialogRequest& request);

// The open dialog for JPEG, TIFF and bitmap files; the chosen path, or empty.
QString RunOpenPictureDialog(QWidget* parent);
