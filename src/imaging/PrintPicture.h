#pragma once

#include "common/Exception.h"
#include "imaging/PrintLayout.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

class QPrinter;
class QWidget;
class TBitmap;
class TOptions;

// The printer could not print.
class EPrintError : public Exception {
public:
    using Exception::Exception;
};

// The program's printer object: its orientation and the print dialog's
// choices last until the program ends.
QPrinter& Printer();

// The date and time line: the user's short date followed by the long time.
QString PrintDateTimeText(const QDateTime& when, const QLocale& locale = QLocale());

// Prints the picture on the printer as it stands (no dialog): one page per
// copy the printer was given, the name and date (when chosen) on the first
// page only. name may carry a folder; only the file name is printed. Raises
// EPrintError when the picture would not fit on the page or the printer fails;
// the printer's copy count is left as it was.
void PrintPicture(const TBitmap& picture, const QString& name, const TOptions& options, QPrinter& printer);

// The print command: nothing for an empty picture or when the print dialog is
// cancelled; otherwise prints. Errors are shown in the error box. Returns true
// when a job was printed.
bool ExecutePrint(const TBitmap& picture, const QString& name, const TOptions& options, QPrinter& printer,
    QWidget* parent = nullptr);
