/*
 * Builds the main window's actions from one static design table and hands out the menu and tool
 * bar layouts as lists of those actions. CreateActions walks the table once: it makes each QAction
 * under the given owner, stores it through the row's member pointer into the matching field,
 * records it in actions_, and then sets the texts. RetranslateActions and the layout lists read
 * those same fields, so they hold nulls until CreateActions has run. The tag stored on each action
 * is what EnablePictureActions later reads to decide which actions follow the picture.
 */
#include "app/MainActions.h"

#include "shell/ToolIcons.h"

#include <QCoreApplication>

namespace {

// One row of the design table. Member points at the TMainActions field that receives the action,
// so the same row can both create the action and later find it again. Caption and Hint are
// untranslated design texts. Shortcut is a portable key string, and an empty one gives no
// shortcut. Tag is one of the at... values.
struct TActionDef {
    QAction* TMainActions::*Member;
    const char* Name;
    const char* Caption;
    const char* Hint;
    const char* Shortcut;
    int Tag;
    bool Checkable;
    bool Checked;
};

// The window's translation table holds the English texts.
const char* const Context = "TfrmTwain";

// Row order is design order: it fixes the order of Actions() but not the menu order, which the
// list methods below give separately. QT_TRANSLATE_NOOP only marks the Czech texts for the
// translation tools under the same context as Context; lookup happens later in RetranslateActions.
const TActionDef ActionDefs[] = {
    {&TMainActions::acFileOpen, "acFileOpen", QT_TRANSLATE_NOOP("TfrmTwain", "&Otevřít"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Otevřít obrázek"), "Ctrl+O", atAlways, false, false},
    {&TMainActions::acFileSave, "acFileSave", QT_TRANSLATE_NOOP("TfrmTwain", "&Uložit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Uložit obrázek"), "Ctrl+S", atNeedsPicture, false, false},
    {&TMainActions::acFilePrint, "acFilePrint", QT_TRANSLATE_NOOP("TfrmTwain", "&Tisk..."),
     QT_TRANSLATE_NOOP("TfrmTwain", "Tisk"), "Ctrl+P", atNeedsPicture, false, false},
    {&TMainActions::acFilePrintSetup, "acFilePrintSetup", QT_TRANSLATE_NOOP("TfrmTwain", "Nastavení tisku..."),
     QT_TRANSLATE_NOOP("TfrmTwain", "Nastavení tisku"), "", atNeedsPicture, false, false},
    {&TMainActions::acFileInfo, "acFileInfo", QT_TRANSLATE_NOOP("TfrmTwain", "Informace"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zobrazit informace o obrázku"), "Ctrl+I", atNeedsPicture, false, false},
    {&TMainActions::acFileExit, "acFileExit", QT_TRANSLATE_NOOP("TfrmTwain", "Konec"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Konec"), "Alt+X", atAlways, false, false},
    {&TMainActions::acEditUndo, "acEditUndo", QT_TRANSLATE_NOOP("TfrmTwain", "&Zpět"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Vrátit zpět poslední operaci"), "Ctrl+Z", atUndo, false, false},
    {&TMainActions::acEditCopy, "acEditCopy", QT_TRANSLATE_NOOP("TfrmTwain", "&Kopírovat"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Kopírovat"), "Ctrl+C", atAlways, false, false},
    {&TMainActions::acEditPaste, "acEditPaste", QT_TRANSLATE_NOOP("TfrmTwain", "&Vložit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Vložit obrázek ze schránky"), "Ctrl+V", atAlways, false, false},
    {&TMainActions::acEditSelect, "acEditSelect", QT_TRANSLATE_NOOP("TfrmTwain", "Vybrat"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Vybrat"), "", atNeedsPicture, true, false},
    {&TMainActions::acEditSelectAll, "acEditSelectAll", QT_TRANSLATE_NOOP("TfrmTwain", "Vybrat vše"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Vybrat vše"), "Ctrl+A", atNeedsPicture, false, false},
    {&TMainActions::acEditCrop, "acEditCrop", QT_TRANSLATE_NOOP("TfrmTwain", "&Oříznout"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Oříznout"), "", atAlways, false, false},
    {&TMainActions::acEditFlip, "acEditFlip", QT_TRANSLATE_NOOP("TfrmTwain", "&Vertikálně překlopit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Vertikálně překlopit"), "", atNeedsPicture, false, false},
    {&TMainActions::acEditMirror, "acEditMirror", QT_TRANSLATE_NOOP("TfrmTwain", "&Horizontálně překlopit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Horizontálně překlopit"), "", atNeedsPicture, false, false},
    {&TMainActions::acEditRotate90, "acEditRotate90", QT_TRANSLATE_NOOP("TfrmTwain", "Otočit doleva"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Otočit doleva o 90°"), "", atNeedsPicture, false, false},
    {&TMainActions::acEditRotate270, "acEditRotate270", QT_TRANSLATE_NOOP("TfrmTwain", "Otočit doprava"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Otočit doprava o 90°"), "", atNeedsPicture, false, false},
    {&TMainActions::acEditResize, "acEditResize", QT_TRANSLATE_NOOP("TfrmTwain", "&Velikost..."),
     QT_TRANSLATE_NOOP("TfrmTwain", "Změnit velikost obrázku"), "", atNeedsPicture, false, false},
    {&TMainActions::acEditColorBalance, "acEditColorBalance", QT_TRANSLATE_NOOP("TfrmTwain", "Upravit barvy"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Upravit barvy"), "", atNeedsPicture, false, false},
    {&TMainActions::acEditContrast, "acEditContrast", QT_TRANSLATE_NOOP("TfrmTwain", "Upravit jas/kontrast"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Upravit jas/kontrast"), "", atNeedsPicture, false, false},
    {&TMainActions::acCapture, "acCapture", QT_TRANSLATE_NOOP("TfrmTwain", "Nasnímat"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Otevřít ovládací panel"), "Ctrl+F", atAlways, false, false},
    {&TMainActions::acShowZoomAll, "acShowZoomAll", QT_TRANSLATE_NOOP("TfrmTwain", "Celý obrázek"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zobrazit celý obrázek"), "", atNeedsPicture, true, true},
    {&TMainActions::acShowZoom, "acShowZoom", QT_TRANSLATE_NOOP("TfrmTwain", "Skutečná velikost"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Skutečná velikost"), "", atNeedsPicture, false, false},
    {&TMainActions::acShowZoomPlus, "acShowZoomPlus", QT_TRANSLATE_NOOP("TfrmTwain", "Zvětšit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zvětšit"), "", atNeedsPicture, false, false},
    {&TMainActions::acShowZoomMinus, "acShowZoomMinus", QT_TRANSLATE_NOOP("TfrmTwain", "Zmenšit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zmenšit"), "", atNeedsPicture, false, false},
    {&TMainActions::acShowPreview, "acShowPreview", QT_TRANSLATE_NOOP("TfrmTwain", "&Náhled"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zobrazit/skrýt náhled"), "", atAlways, true, true},
    {&TMainActions::acShowExposure, "acShowExposure", QT_TRANSLATE_NOOP("TfrmTwain", "&Expozice"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zobrazit histogram a přepálená místa"), "Ctrl+H", atNeedsPicture, true, false},
    {&TMainActions::acHelpContents, "acHelpContents", QT_TRANSLATE_NOOP("TfrmTwain", "Nápověda"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Nápověda"), "", atAlways, false, false},
    {&TMainActions::acHelpAbout, "acHelpAbout", QT_TRANSLATE_NOOP("TfrmTwain", "O programu..."),
     QT_TRANSLATE_NOOP("TfrmTwain", "O programu"), "", atAlways, false, false},
};

} // namespace

void TMainActions::CreateActions(QObject* owner)
{
    for (const TActionDef& def : ActionDefs) {
        // The owner is the action's parent and deletes it; this class keeps only raw pointers,
        // which dangle once the owner is gone.
        auto* action = new QAction(owner);
        action->setObjectName(QString::fromLatin1(def.Name));
        // The tag travels as a dynamic property named "Tag", which ActionTag reads back.
        action->setProperty("Tag", def.Tag);
        action->setShortcut(QKeySequence(QString::fromLatin1(def.Shortcut)));
        // With WindowShortcut the key fires only while a widget the action was added to sits in
        // the active window, so the window must add the actions for the shortcuts to work.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setCheckable(def.Checkable);
        action->setChecked(def.Checked);
        // The icon is looked up by the action's object name, so renaming a row also changes its
        // icon.
        action->setIcon(ToolIcon(QString::fromLatin1(def.Name)));
        // Writes through the member pointer; the first row, for example, fills acFileOpen.
        this->*def.Member = action;
        actions_.push_back(action);
    }
    // Texts are set last, so creation and a later language switch share one path.
    RetranslateActions();
}

void TMainActions::RetranslateActions()
{
    // Finds each action through the member pointer rather than actions_; calling this before
    // CreateActions dereferences null fields.
    for (const TActionDef& def : ActionDefs) {
        QAction* action = this->*def.Member;
        // translate looks up the Czech design text under the window's context; with no translation
        // installed it returns that Czech text unchanged.
        action->setText(QCoreApplication::translate(Context, def.Caption));
        const QString hint = QCoreApplication::translate(Context, def.Hint);
        // One hint serves as both tool tip and status bar tip.
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
}

int TMainActions::ActionTag(const QAction* action)
{
    // An action without the property yields an invalid variant, which converts to 0, atAlways.
    return action->property("Tag").toInt();
}

void TMainActions::EnablePictureActions(bool enabled)
{
    for (QAction* action : actions_) {
        // Only atNeedsPicture actions change here; acEditUndo (atUndo) and the atAlways ones keep
        // their state.
        if (ActionTag(action) == atNeedsPicture)
            action->setEnabled(enabled);
    }
}

std::vector<QAction*> TMainActions::FileMenu() const
{
    // Each nullptr marks a separator, so this yields Open, Save, separator, Capture, separator,
    // Print Setup, Print, separator, Exit.
    return {acFileOpen, acFileSave, nullptr, acCapture, nullptr, acFilePrintSetup, acFilePrint, nullptr, acFileExit};
}

std::vector<QAction*> TMainActions::EditMenu() const
{
    // acEditCopy appears in none of the menu lists, only in the tool bar list; its Ctrl+C shortcut
    // therefore depends on the tool bar or the window adding it.
    return {acEditUndo,     acEditPaste,    acEditSelectAll, acEditSelect,       nullptr,
            acEditFlip,     acEditMirror,   acEditRotate90,  acEditRotate270,    acEditCrop,
            acEditResize,   nullptr,        acEditColorBalance, acEditContrast};
}

std::vector<QAction*> TMainActions::ViewMenu() const
{
    // The picture information action sits in the View menu, not the File menu.
    return {acFileInfo, acShowPreview, acShowExposure, nullptr, acShowZoomMinus, acShowZoomAll, acShowZoom, acShowZoomPlus};
}

std::vector<QAction*> TMainActions::HelpMenu() const
{
    return {acHelpContents, acHelpAbout};
}

std::vector<QAction*> TMainActions::ToolBarActions() const
{
    // The tool bar mixes file, edit and view actions, with nullptr separators between the groups.
    return {acFileOpen,   acFileSave,     acFilePrint,     acFileInfo,         nullptr,
            acEditUndo,   acEditCopy,     acEditPaste,     nullptr,            acCapture,
            nullptr,      acEditSelect,   acEditFlip,      acEditMirror,       acEditRotate90,
            acEditRotate270, acEditCrop,  acEditResize,    nullptr,            acEditColorBalance,
            acEditContrast, nullptr,      acShowZoomMinus, acShowZoomAll,      acShowZoom,
            acShowZoomPlus, nullptr,      acShowPreview,   acShowExposure};
}
