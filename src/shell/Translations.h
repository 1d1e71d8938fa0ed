#pragma once

#include <QStringList>

// The compiled translation tables built into the program (one per unit).
QStringList TranslationFiles();

// Installs every table (one translator each) on the application: all windows
// receive QEvent::LanguageChange and show their English texts. Calling it
// again does nothing.
void SwitchToEnglish();
