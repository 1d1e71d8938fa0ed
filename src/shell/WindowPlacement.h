#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

// Moves the window to the middle of the screen its parent is on (or the
// primary screen when it has none).
void CentreOnScreen(QWidget* window);

// Minimises every visible window of the program except one (the program
// goes to the task bar as a whole) and returns those it minimised.
std::vector<QPointer<QWidget>> MinimizeOtherWindows(const QWidget* except);
// Brings back those still minimised.
void RestoreWindows(const std::vector<QPointer<QWidget>>& windows);
