#pragma once

#include <QIcon>

// The program's icon for its windows: the desktop's icon theme's "kavelo"
// when it has one, else the one built into the program.
QIcon ProgramIcon();
