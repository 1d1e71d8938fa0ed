/*
 * Prefers the desktop theme's icon, else an icon holding both embedded images.
 */
#include "shell/ProgramIcon.h"

#include <QString>

QIcon ProgramIcon()
{
    QIcon builtIn(QStringLiteral(":/icons/kavelo-48.png"));
    builtIn.addFile(QStringLiteral(":/icons/kavelo-256.png"));
    return QIcon::fromTheme(QStringLiteral("kavelo"), builtIn);
}
