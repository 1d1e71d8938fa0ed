/*
 * Checks that the small windows switch their texts to English when English translation tables are
 * installed while they exist, switch back when the tables are removed, and that every tr() text in
 * their sources has an English entry. Units lists each window's source folder, source file and
 * translation context. QmOf finds the compiled table for a unit, and ScopedEnglish installs all
 * the tables for its own lifetime. The first test builds the windows before any table is
 * installed, so it exercises the language-change path rather than construction. The second test
 * scans each source file with a regular expression and looks up every captured text in that unit's
 * table.
 */
#include "shell/HHComp.h"
#include "shell/Translations.h"
#include "app/uAbout.h"
#include "app/uInfo.h"
#include "shell/uProgress.h"

#include "QtPrinters.h"
#include "TempDir.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTranslator>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One row per window. folder and unit build both the source path src/<folder>/<unit>.cpp and the
// table suffix /<unit>_en.qm, and context is the class name that tr() texts are looked up under.
// ScopedEnglish and the source scan both walk every row.
const struct {
    const char* folder;
    const char* unit;
    const char* context;
} Units[] = {
    {"app", "uAbout", "TfrmAbout"},
    {"app", "uInfo", "TfrmInfo"},
    {"shell", "uProgress", "TfrmProgress"},
    {"shell", "HHComp", "THelpWindow"},
    {"camera", "uPelionControl", "TfrmPelionControl"},
    {"config", "uSetup", "TfrmSetup"},
    {"config", "LiveImageControls", "TLiveImageControls"},
};

QString QmOf(const char* unit)
{
    for (const QString& file : TranslationFiles())
        if (file.endsWith(QStringLiteral("/%1_en.qm").arg(QLatin1String(unit))))
            return file;
    // An empty result makes QTranslator::load fail, and the caller's check then reports the unit.
    return {};
}

// The English tables of the small windows, installed for the life of the object.
class ScopedEnglish {
public:
    ScopedEnglish()
    {
        for (const auto& u : Units) {
            // installTranslator does not take ownership, so each translator is kept alive in
            // translators_ until the destructor has removed it.
            auto translator = std::make_unique<QTranslator>();
            EXPECT_TRUE(translator->load(QmOf(u.unit))) << u.unit;
            QCoreApplication::installTranslator(translator.get());
            translators_.push_back(std::move(translator));
        }
        // The application posts the change on to its windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }
    // Removes every table and delivers the LanguageChange event again before the object goes away,
    // so the windows already show their untranslated texts again when the enclosing block ends.
    ~ScopedEnglish()
    {
        for (auto& t : translators_)
            QCoreApplication::removeTranslator(t.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }

private:
    // Owns the translators in install order; they stay installed exactly as long as this vector
    // holds them.
    std::vector<std::unique_ptr<QTranslator>> translators_;
};

// Tab captions in index order, for comparison with a QStringList.
QStringList TabTexts(const QTabWidget* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Only unnamed labels that are direct children of the page are listed, in findChildren order.
// Named labels and labels nested in other widgets are skipped.
QStringList Labels(const QWidget* page)
{
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->objectName().isEmpty())
            texts << label->text();
    return texts;
}

} // namespace

// Switching languages while the windows exist, as the program does at start.
TEST(WindowTranslations, WindowsSwitchToEnglishAndBack)
{
    // The windows are built with the home set to an empty temporary folder, which holds no help
    // pages.
    TempDir home;
    ScopedHome scoped(home.Folder());
    // The build number in the expected Build label comes from this probe executable's version
    // record. Label2 does not depend on the executable path.
    TfrmAbout about(nullptr, QStringLiteral(KAVELO_VERSION_PROBE_2_1_3_17));
    TfrmInfo info;
    TfrmProgress progress;
    THHComp help;
    help.ShowContents(); // no pages in this home: the window shows its own message
    THelpWindow* helpWindow = help.HelpWindow();
    ASSERT_TRUE(helpWindow);

    {
        // Every check inside this block runs while the English tables are installed.
        ScopedEnglish english;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
        EXPECT_EQ(about.Label2->text(), QStringLiteral("Version: 1.0"));
        EXPECT_EQ(about.Label1->text(), QStringLiteral("Build: 17"));
        EXPECT_EQ(about.btnOk->text(), QStringLiteral("Ok"));

        EXPECT_EQ(info.windowTitle(), QStringLiteral("Information"));
        EXPECT_EQ(TabTexts(info.pcInfo), QStringList({QStringLiteral("Image"), QStringLiteral("Metadata")}));
        EXPECT_EQ(Labels(info.tbPicture),
            QStringList({QStringLiteral("Image"), QStringLiteral("Name"), QStringLiteral("Size"),
                QStringLiteral("Width"), QStringLiteral("Height")}));
        EXPECT_EQ(info.lvExif->headerItem()->text(0), QStringLiteral("Tag"));
        EXPECT_EQ(info.lvExif->headerItem()->text(1), QStringLiteral("Value"));
        // The column width is checked under English too, so retranslating the header must keep the
        // width.
        EXPECT_EQ(info.lvExif->header()->sectionSize(0), 100);

        EXPECT_EQ(progress.windowTitle(), QStringLiteral("Progress"));
        EXPECT_EQ(progress.Label1->text(), QStringLiteral("Capturing image"));

        EXPECT_EQ(helpWindow->windowTitle(), QStringLiteral("Kavelo Help"));
        // The message comes from the empty home folder set above: there are no help pages to show.
        EXPECT_TRUE(helpWindow->Browser()->toPlainText().startsWith(QStringLiteral("Help is not available")));
        QStringList actions;
        for (QAction* a : helpWindow->findChild<QToolBar*>()->actions())
            actions << a->text();
        EXPECT_EQ(actions, QStringList({QStringLiteral("Back"), QStringLiteral("Forward"), QStringLiteral("Contents")}));
    }

    // The block has ended, so the destructor has removed the tables. These are the untranslated
    // titles again.
    EXPECT_EQ(about.windowTitle(), QStringLiteral("O programu:"));
    EXPECT_EQ(info.windowTitle(), QStringLiteral("Informace"));
    EXPECT_EQ(TabTexts(info.pcInfo), QStringList({QString::fromUtf8("Obrázek"), QStringLiteral("Metadata")}));
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Postup"));
    EXPECT_EQ(helpWindow->windowTitle(), QString::fromUtf8("Nápověda Kavelo"));
}

// Every text these windows put through tr() has an English entry.
TEST(WindowTranslations, EveryTranslatableTextHasAnEnglishEntry)
{
    // Captures the text of a tr("...") call that has a single string literal and no other
    // argument, allowing escaped quotes inside. Calls with a context argument or a disambiguation
    // argument do not match.
    const QRegularExpression trCall(QStringLiteral(R"re(\btr\("((?:[^"\\]|\\.)*)"\))re"));
    for (const auto& u : Units) {
        SCOPED_TRACE(u.unit);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QmOf(u.unit)));
        // The source file of each unit is read from the source tree, at the path built from its
        // folder and unit name.
        QFile source(QStringLiteral(KAVELO_SOURCE_DIR_PATH "/src/%1/%2.cpp").arg(QLatin1String(u.folder), QLatin1String(u.unit)));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QString code = QString::fromUtf8(source.readAll());
        int found = 0;
        // found is incremented once for each match, as the loop's step.
        for (auto it = trCall.globalMatch(code); it.hasNext(); ++found) {
            const QString text = it.next().captured(1);
            // QTranslator::translate returns an empty string when the context has no entry for the
            // text.
            EXPECT_FALSE(translator.translate(u.context, text.toUtf8().constData()).isEmpty()) << text.toStdString();
        }
        // Keeps the loop from passing with no matches at all, which would happen if the path or
        // the expression matched nothing.
        EXPECT_GT(found, 0);
    }
}
