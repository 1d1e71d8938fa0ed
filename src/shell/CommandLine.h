#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of the program; shared by the main window and
// the camera panel.
struct TCommandLine {
    // The last argument, unless it is the switch -NOCAMERA: a picture to open.
    QString PictureFile;
    // The first argument is -NOCAMERA (any letter case): the panel stays hidden.
    bool NoCamera = false;
    // At least two arguments, the first DEBUG (any letter case): the camera
    // panel keeps its debug log.
    bool DebugLog = false;

    // From the arguments after the program's own name.
    static TCommandLine Parse(const QStringList& arguments);
};
