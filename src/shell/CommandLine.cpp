/*
 * Turns the arguments after the program's name into a picture file to open, the no-camera switch
 * and the debug flag.
 */
#include "shell/CommandLine.h"

TCommandLine TCommandLine::Parse(const QStringList& arguments)
{
    const QString noCamera = QStringLiteral("-NOCAMERA");
    TCommandLine result;
    if (arguments.isEmpty())
        return result;
    result.NoCamera = arguments.first().compare(noCamera, Qt::CaseInsensitive) == 0;
    result.DebugLog = arguments.size() >= 2 && arguments.first().toUpper() == QLatin1String("DEBUG");
    // A lone -NOCAMERA is both first and last argument, so it sets NoCamera and leaves PictureFile
    // empty.
    if (arguments.last().compare(noCamera, Qt::CaseInsensitive) != 0)
        result.PictureFile = arguments.last();
    return result;
}
