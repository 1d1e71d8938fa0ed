#pragma once

class QWidget;

// Moves the window to the middle of the screen its parent is on (or the
// primary screen when it has none).
void CentreOnScreen(QWidget* window);
