#pragma once

#include <QAction>

#include <vector>

// What an action's tag says about it.
enum : int {
    atAlways = 0,       // usable at any time
    atNeedsPicture = 1, // enabled only while there is a picture
    atUndo = 2,         // follows the undo record
};

// The main window's actions as designed: names, captions and hints (Czech
// design texts, English from the translation table), shortcuts, tags and
// check states, and where they appear in the menus and the tool bar. No
// widgets: the window adds the actions and builds its menus from the lists.
class TMainActions {
public:
    QAction* acFileOpen = nullptr;
    QAction* acFileSave = nullptr;
    QAction* acFilePrint = nullptr;
    QAction* acFilePrintSetup = nullptr;
    QAction* acFileInfo = nullptr;
    QAction* acFileExit = nullptr;
    QAction* acEditUndo = nullptr;
    QAction* acEditCopy = nullptr;
    QAction* acEditPaste = nullptr;
    QAction* acEditSelect = nullptr;
    QAction* acEditSelectAll = nullptr;
    QAction* acEditCrop = nullptr;
    QAction* acEditFlip = nullptr;
    QAction* acEditMirror = nullptr;
    QAction* acEditRotate90 = nullptr;
    QAction* acEditRotate270 = nullptr;
    QAction* acEditResize = nullptr;
    QAction* acEditColorBalance = nullptr;
    QAction* acEditContrast = nullptr;
    QAction* acCapture = nullptr;
    QAction* acShowZoomAll = nullptr;
    QAction* acShowZoom = nullptr;
    QAction* acShowZoomPlus = nullptr;
    QAction* acShowZoomMinus = nullptr;
    QAction* acShowPreview = nullptr;
    QAction* acShowExposure = nullptr; // histogram and clipped highlights over the picture
    QAction* acHelpContents = nullptr;
    QAction* acHelpAbout = nullptr;

    // Makes every action, owned by owner, with its design texts.
    void CreateActions(QObject* owner);
    // Captions and hints in the language now installed.
    void RetranslateActions();

    // Every action, in design order.
    const std::vector<QAction*>& Actions() const { return actions_; }
    static int ActionTag(const QAction* action);
    // Enables or disables exactly the actions tagged atNeedsPicture.
    void EnablePictureActions(bool enabled);

    // The menus and the tool bar as designed; nullptr stands for a separator.
    std::vector<QAction*> FileMenu() const;
    std::vector<QAction*> EditMenu() const;
    std::vector<QAction*> ViewMenu() const;
    std::vector<QAction*> HelpMenu() const;
    std::vector<QAction*> ToolBarActions() const;

private:
    std::vector<QAction*> actions_;
};
