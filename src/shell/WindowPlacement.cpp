/*
 * Centres a window on its parent's screen, and minimises the program's other visible top-level
 * windows, returning guarded pointers that RestoreWindows later uses to bring them back.
 */
#include "shell/WindowPlacement.h"

#include <QApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

void CentreOnScreen(QWidget* window)
{
    const QWidget* parent = window->parentWidget();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->geometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

std::vector<QPointer<QWidget>> MinimizeOtherWindows(const QWidget* except)
{
    std::vector<QPointer<QWidget>> minimized;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Hidden, already minimised and popup windows are skipped, so a restore never reopens a
        // window the user had minimised.
        if (w == except || !w->isVisible() || w->isMinimized() || w->windowType() == Qt::Popup)
            continue;
        minimized.emplace_back(w);
        w->showMinimized();
    }
    return minimized;
}

void RestoreWindows(const std::vector<QPointer<QWidget>>& windows)
{
    for (const QPointer<QWidget>& w : windows) {
        if (w && w->isMinimized())
            w->showNormal();
    }
}
