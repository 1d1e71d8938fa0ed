/*
 * Shows the program's HTML help in one window, made on first use. THelpWindow wires its toolbar
 * actions to the browser's history and keeps contents_, the last path given to ShowPage, for the
 * Contents action and F1. A path that is not a file is replaced by a generated notice, kept in
 * missing_ so a language change can redraw it. THHComp registers itself as the process-wide
 * instance, builds the window on the first ShowContents and deletes it when destroyed;
 * ShowHelpContents and the F1 shortcut reach it only through Instance.
 */
#include "shell/HHComp.h"

#include "common/AppFolder.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

THHComp* currentComponent = nullptr;

} // namespace

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    // An open help window must not keep the program running after the main window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(760, 560);

    auto* toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acBack_ = toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QString());
    acBack_->setShortcut(QKeySequence::Back);
    acForward_ = toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QString());
    acForward_->setShortcut(QKeySequence::Forward);
    acContents_ = toolBar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QString());
    acContents_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    // Both stay off until the browser reports history through the backward and forward signals
    // connected below.
    acBack_->setEnabled(false);
    acForward_->setEnabled(false);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("browser"));
    browser_->setOpenExternalLinks(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(browser_);

    connect(acBack_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(acForward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(acContents_, &QAction::triggered, this, [this]() {
        // Before the first ShowPage there is no page to go back to, so the action does nothing.
        if (!contents_.isEmpty())
            ShowPage(contents_);
    });
    connect(browser_, &QTextBrowser::backwardAvailable, acBack_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, acForward_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, &THelpWindow::UpdateTitle);

    // The help's own F1 goes to the contents as well.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, acContents_, &QAction::trigger);

    RetranslateUi();
}

void THelpWindow::RetranslateUi()
{
    acBack_->setText(tr("Zpět"));
    acForward_->setText(tr("Vpřed"));
    acContents_->setText(tr("Obsah"));
    if (!missing_.isEmpty())
        ShowMissing(missing_);
    UpdateTitle();
}

void THelpWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(event);
}

void THelpWindow::ShowPage(const QString& path)
{
    // Set even for a missing file, so Contents tries the same path again.
    contents_ = path;
    if (!QFileInfo(path).isFile()) {
        ShowMissing(path);
        return;
    }
    missing_.clear();
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // Asked for the page already shown, the browser reloads it, so a changed file is read again.
    if (browser_->source() == url)
        browser_->reload();
    else
        browser_->setSource(url);
    UpdateTitle();
}

void THelpWindow::ShowMissing(const QString& path)
{
    missing_ = path;
    // History and source are cleared, so back, forward and reload cannot lead to an earlier page
    // behind the notice.
    browser_->clearHistory();
    browser_->setSource(QUrl());
    browser_->setHtml(QStringLiteral("<h2>%1</h2><p>%2</p><p><code>%3</code></p><p>%4</p>")
                          .arg(tr("Nápověda není k dispozici").toHtmlEscaped(),
                              tr("Soubor nápovědy nebyl nalezen:").toHtmlEscaped(), path.toHtmlEscaped(),
                              tr("Přeinstalujte prosím program, aby se nápověda obnovila.").toHtmlEscaped()));
    // The notice has no title, so the window shows only the base title.
    UpdateTitle();
}

void THelpWindow::UpdateTitle()
{
    const QString page = browser_->documentTitle();
    const QString base = tr("Nápověda Kavelo");
    // A page titled "Index" gives the base title, a spaced hyphen, then "Index".
    setWindowTitle(page.isEmpty() ? base : base + QStringLiteral(" - ") + page);
}

THHComp::THHComp(QObject* parent)
    : QObject(parent), HelpFile(QString::fromStdString(ProgramFilesFolder(TProgramFiles::Help)) + QStringLiteral("index.html"))
{
    currentComponent = this;
}

THHComp::~THHComp()
{
    // Clears the pointer only when this is still the registered component, so destroying an older
    // one leaves a newer one reachable.
    CloseAll();
    if (currentComponent == this)
        currentComponent = nullptr;
}

THHComp* THHComp::Instance()
{
    return currentComponent;
}

void THHComp::ShowContents()
{
    // The QPointer turns null once the window is deleted, and a new one is then made; closing only
    // hides the window, so the same one is reused.
    if (!window_)
        window_ = new THelpWindow();
    window_->ShowPage(HelpFile);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void THHComp::CloseAll()
{
    delete window_.data();
}

void ShowHelpContents()
{
    if (THHComp* help = THHComp::Instance())
        help->ShowContents();
}

void InstallHelpShortcut(QWidget* window)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1), window);
    // Active while the window is active, whichever of its controls has the focus.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, []() { ShowHelpContents(); });
}
