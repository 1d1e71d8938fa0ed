#pragma once

// For test programs that define KAVELO_SOURCE_DIR_PATH.

#include "TempDir.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

inline std::filesystem::path SourceHelpFolder()
{
    return std::filesystem::path(KAVELO_SOURCE_DIR_PATH) / "resources" / "help";
}

// A home folder holding a copy of the shipped help pages.
inline void CopyHelpTo(const TempDir& home)
{
    std::filesystem::copy(SourceHelpFolder(), home.Path() / "help", std::filesystem::copy_options::recursive);
}

// Presses F1 the way a user does: the window is active and the key goes
// through the shortcut machinery.
inline void PressF1In(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F1);
}
