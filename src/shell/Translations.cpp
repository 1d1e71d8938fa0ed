/*
 * Finds the compiled .qm translation tables among the program's resources and installs one
 * translator per table on the running application, then delivers the queued language-change events
 * at once.
 */
#include "shell/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTranslator>

namespace {
const char* const TranslationFolder = ":/translations";
bool switched = false;
} // namespace

QStringList TranslationFiles()
{
    QStringList files;
    const QDir dir(TranslationFolder);
    for (const QString& name : dir.entryList({"*.qm"}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

void SwitchToEnglish()
{
    if (switched || !QCoreApplication::instance())
        return;
    // The flag is set before the loop, so a second call returns at once even if no table loaded.
    switched = true;
    for (const QString& file : TranslationFiles()) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(file))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    // Windows are told by posted events; deliver them now, so every window
    // shows English when this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}
