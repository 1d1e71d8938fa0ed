#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QTextBrowser;
class QToolBar;
class QAction;

// The program's help window: a browser over the HTML pages shipped in the
// help folder, with back, forward and contents.
class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the page; a missing page gets a message of our own in its place.
    void ShowPage(const QString& path);
    QTextBrowser* Browser() const { return browser_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void UpdateTitle();
    void ShowMissing(const QString& path);

    QTextBrowser* browser_;
    QAction* acBack_;
    QAction* acForward_;
    QAction* acContents_;
    QString contents_;
    QString missing_; // the page that was not found, while its message shows
};

// The help component: one for the whole run, made at start. It shows the help
// pages and closes its help window when it is destroyed.
class THHComp : public QObject {
    Q_OBJECT
public:
    explicit THHComp(QObject* parent = nullptr);
    ~THHComp() override;

    // The contents page: the application folder followed by "help/index.html".
    QString HelpFile;

    // Opens the contents page in the help window (made on first use) and
    // brings the window to the front.
    void ShowContents();
    // Closes every help window this component opened.
    void CloseAll();

    // The open help window, or nullptr.
    THelpWindow* HelpWindow() const { return window_; }

    // The component made last and not yet destroyed, or nullptr.
    static THHComp* Instance();

private:
    QPointer<THelpWindow> window_;
};

// Opens the help contents through the program's help component; does nothing
// when no component exists.
void ShowHelpContents();

// Makes F1 in the window (and any of its controls) call ShowHelpContents.
void InstallHelpShortcut(QWidget* window);
