#pragma once

#include <QIcon>
#include <QString>

// The tool bar image of an action, by the action's name; drawn, so it scales
// and needs no image files. An unknown name gives an empty icon.
QIcon ToolIcon(const QString& actionName);
