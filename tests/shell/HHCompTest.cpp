/*
 * Exercises THHComp: while one exists it is THHComp::Instance(), and its HelpFile is
 * help/index.html in the home folder. ShowContents opens, or reuses, one THelpWindow that is
 * deleted with the component. F1 opens the contents in a widget given InstallHelpShortcut but not
 * in TfrmProgress. The HelpPages tests check the shipped HTML instead: each relative link
 * resolves, each page is linked from index.html, and the build's copies match the sources byte for
 * byte.
 */
#include "shell/HHComp.h"

#include "shell/uProgress.h"

#include "HelpTestSupport.h"
#include "QtPrinters.h"
#include "TempDir.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Counts the visible top-level help windows, so a test can see that a second ShowContents opened
// no new one and that destroying the component left none.
int VisibleHelpWindows()
{
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<THelpWindow*>(w) && w->isVisible())
            ++count;
    return count;
}

} // namespace

TEST(HelpComponent, ContentsPageOfTheApplicationFolderOpensAndClosesWithTheComponent)
{
    TempDir home;
    ScopedHome scoped(home.Folder());
    CopyHelpTo(home);

    // A QPointer becomes null when its window is deleted, which the check after the block depends
    // on.
    QPointer<THelpWindow> window;
    {
        THHComp help;
        EXPECT_EQ(help.HelpFile, QString::fromStdString(home.File("help/index.html")));
        EXPECT_EQ(THHComp::Instance(), &help);
        help.ShowContents();
        window = help.HelpWindow();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->Browser()->source(), QUrl::fromLocalFile(help.HelpFile));
        EXPECT_TRUE(window->Browser()->toPlainText().contains(QStringLiteral("Kavelo Help")));
        EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - Contents")));

        // Going elsewhere and asking for the contents again reuses the window.
        window->Browser()->setSource(QUrl::fromLocalFile(QString::fromStdString(home.File("help/editing.html"))));
        help.ShowContents();
        EXPECT_EQ(help.HelpWindow(), window.data());
        EXPECT_EQ(window->Browser()->source(), QUrl::fromLocalFile(help.HelpFile));
        EXPECT_EQ(VisibleHelpWindows(), 1);
        // The help window must not keep the program alive on its own.
        EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose));
    }
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(THHComp::Instance(), nullptr);
    EXPECT_EQ(VisibleHelpWindows(), 0);
}

TEST(HelpComponent, MissingHelpFileShowsAMessageOfItsOwn)
{
    TempDir home;
    ScopedHome scoped(home.Folder());
    THHComp help;
    // Nothing is copied into the home folder yet, so the window opens on a message naming the
    // missing file.
    help.ShowContents();
    ASSERT_TRUE(help.HelpWindow());
    const QString text = help.HelpWindow()->Browser()->toPlainText();
    EXPECT_TRUE(text.contains(help.HelpFile)) << text.toStdString();
    EXPECT_TRUE(help.HelpWindow()->isVisible());

    // Once the pages are there, the same window shows them.
    CopyHelpTo(home);
    help.ShowContents();
    EXPECT_TRUE(help.HelpWindow()->Browser()->toPlainText().contains(QStringLiteral("Kavelo Help")));
}

TEST(HelpComponent, WithoutAComponentShowHelpContentsDoesNothing)
{
    // Instance is process-wide, so this relies on every earlier component having been destroyed.
    ASSERT_EQ(THHComp::Instance(), nullptr);
    ShowHelpContents();
    EXPECT_EQ(VisibleHelpWindows(), 0);
}

TEST(HelpComponent, F1OpensTheContentsFromWindowsThatAskForIt)
{
    TempDir home;
    ScopedHome scoped(home.Folder());
    CopyHelpTo(home);
    THHComp help;

    QWidget plain;
    InstallHelpShortcut(&plain);
    PressF1In(&plain);
    ASSERT_TRUE(help.HelpWindow());
    EXPECT_TRUE(help.HelpWindow()->isVisible());
    plain.hide();

    // The progress window has no help.
    help.CloseAll();
    TfrmProgress progress;
    PressF1In(&progress);
    EXPECT_EQ(help.HelpWindow(), nullptr);
}

// Every link between the shipped pages leads to a page that exists, and every
// page can be reached from the contents.
TEST(HelpPages, LinksResolveAndEveryPageIsReachable)
{
    const QDir folder(QString::fromStdString(SourceHelpFolder().string()));
    ASSERT_TRUE(folder.exists(QStringLiteral("index.html")));
    const QStringList pages = folder.entryList({QStringLiteral("*.html")}, QDir::Files);
    // Captures the path of each href or src value with no colon, so links with a scheme are
    // skipped, and strips any #fragment; a link that is only a fragment has no path and does not
    // match.
    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#:]+)(?:#[^\"]*)?\""));
    QSet<QString> linkedFromContents;
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        QFile file(folder.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<title>")));
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(folder.exists(target)) << target.toStdString();
            // Reachability is one step deep: only links written in index.html count.
            if (page == QStringLiteral("index.html"))
                linkedFromContents.insert(target);
        }
    }
    for (const QString& page : pages) {
        if (page != QStringLiteral("index.html")) {
            EXPECT_TRUE(linkedFromContents.contains(page)) << page.toStdString();
        }
    }
}

TEST(HelpPages, BuildCopiesThemBesideTheExecutables)
{
    const std::string bin = KAVELO_BIN_DIR_PATH;
    // Every file in the source folder, not only HTML, needs an identical copy in help/ under
    // KAVELO_BIN_DIR_PATH.
    for (const auto& entry : std::filesystem::directory_iterator(SourceHelpFolder())) {
        const auto copy = std::filesystem::path(bin) / "help" / entry.path().filename();
        SCOPED_TRACE(copy.string());
        ASSERT_TRUE(std::filesystem::exists(copy));
        EXPECT_EQ(ReadWholeFile(copy.string()), ReadWholeFile(entry.path().string()));
    }
}
