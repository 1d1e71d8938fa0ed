/*
 * Builds the focus and exposure aid toolbar buttons, plus the focus button's drop-down menu, and
 * keeps them in step with a TFocusAidView. Menu actions and button clicks call the view's setters.
 * The view's SettingsChanged signal runs Sync, which checks the button and the menu entry matching
 * each current setting, so changes made by keys or elsewhere also show here. The three choice
 * tables drive both construction and Sync by index, so an action's position in its group matches
 * its table row. Texts are set only by Retranslate, which the constructor calls once before the
 * first Sync.
 */
#include "camera/FocusAidButtons.h"

#include "capture/FocusAidView.h"
#include "shell/ToolIcons.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

namespace {

// The panel's translation table holds the English texts.
const char* const Context = "TfrmPelionControl";

// The context must equal the one given to QT_TRANSLATE_NOOP in the tables, or the lookups find no
// entry and return the text unchanged.
QString Tr(const char* text)
{
    return QCoreApplication::translate(Context, text);
}

struct TColourChoice {
    const char* Name;
    TRGBQuad Colour;
};
// Names are only marked for translation here; Retranslate looks them up each time the language is
// applied.
const TColourChoice kColours[] = {
    {QT_TRANSLATE_NOOP("TfrmPelionControl", "Červená"), {0, 0, 255, 0}},
    {QT_TRANSLATE_NOOP("TfrmPelionControl", "Zelená"), {0, 255, 0, 0}},
    {QT_TRANSLATE_NOOP("TfrmPelionControl", "Žlutá"), {0, 255, 255, 0}},
    {QT_TRANSLATE_NOOP("TfrmPelionControl", "Modrá"), {255, 128, 0, 0}},
    {QT_TRANSLATE_NOOP("TfrmPelionControl", "Bílá"), {255, 255, 255, 0}},
};

// Edge strength on the luma scale: lower marks weaker edges.
struct TThresholdChoice {
    const char* Name;
    int Threshold;
};
// The default threshold sits in the middle, between 20 and 56.
const TThresholdChoice kThresholds[] = {
    {QT_TRANSLATE_NOOP("TfrmPelionControl", "Vysoká"), 20},
    {QT_TRANSLATE_NOOP("TfrmPelionControl", "Střední"), kPeakingDefault},
    {QT_TRANSLATE_NOOP("TfrmPelionControl", "Nízká"), 56},
};

struct TLoupeChoice {
    const char* Name;
    int Factor;
};
// Only the factor-0 entry is translated; the zoom entries are shown as written.
const TLoupeChoice kLoupes[] = {
    {QT_TRANSLATE_NOOP("TfrmPelionControl", "Vypnuta"), 0},
    {"2×", 2},
    {"4×", 4},
};

// The icon name is "ac" plus the button name after its first three characters, e.g. "btnFocusAid"
// gives "acFocusAid".
QToolButton* AidButton(QWidget* band, const char* name)
{
    auto* b = new QToolButton(band);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(ToolIcon(QStringLiteral("ac") + QString::fromLatin1(name + 3)));
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumSize(56, 36);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    // Checkable so that Sync can show each aid's on/off state in its button.
    b->setCheckable(true);
    return b;
}

} // namespace

// Parented to band, so the object and its buttons and menus are deleted with the band.
TFocusAidButtons::TFocusAidButtons(QWidget* band, TFocusAidView& aid) : QObject(band), aid_(aid)
{
    btnFocusAid = AidButton(band, "btnFocusAid");
    btnExposureAid = AidButton(band, "btnExposureAid");
    FocusMenu = new QMenu(band);
    FocusMenu->setObjectName(QStringLiteral("FocusMenu"));
    btnFocusAid->setMenu(FocusMenu);
    // With this popup mode, clicking the button body toggles the aid and the arrow opens the
    // settings menu.
    btnFocusAid->setPopupMode(QToolButton::MenuButtonPopup);

    colourMenu_ = FocusMenu->addMenu(QString());
    // A QActionGroup is exclusive by default, so at most one colour, one threshold and one loupe
    // entry is checked at a time.
    colours_ = new QActionGroup(this);
    for (const TColourChoice& c : kColours) {
        QAction* a = colourMenu_->addAction(QString());
        a->setCheckable(true);
        colours_->addAction(a);
        connect(a, &QAction::triggered, this, [this, colour = c.Colour] { aid_.SetPeakingColour(colour); });
    }
    thresholdMenu_ = FocusMenu->addMenu(QString());
    thresholds_ = new QActionGroup(this);
    for (const TThresholdChoice& c : kThresholds) {
        QAction* a = thresholdMenu_->addAction(QString());
        a->setCheckable(true);
        thresholds_->addAction(a);
        connect(a, &QAction::triggered, this, [this, t = c.Threshold] { aid_.SetThreshold(t); });
    }
    loupeMenu_ = FocusMenu->addMenu(QString());
    loupes_ = new QActionGroup(this);
    for (const TLoupeChoice& c : kLoupes) {
        QAction* a = loupeMenu_->addAction(QString());
        a->setCheckable(true);
        loupes_->addAction(a);
        connect(a, &QAction::triggered, this, [this, f = c.Factor] { aid_.SetLoupeFactor(f); });
    }
    FocusMenu->addSeparator();
    // An empty region makes the sharpness measurement use the centre; Sync enables this entry only
    // while a region is set.
    centre_ = FocusMenu->addAction(QString(), this, [this] { aid_.SetRegion({}); });
    resetBest_ = FocusMenu->addAction(QString(), this, [this] { aid_.ResetBest(); });

    // clicked passes the button's new checked state, which becomes the aid's switch.
    connect(btnFocusAid, &QToolButton::clicked, this, [this](bool on) { aid_.SetFocus(on); });
    connect(btnExposureAid, &QToolButton::clicked, this, [this](bool on) { aid_.SetExposure(on); });
    // Every change in the view, from any source, re-runs Sync.
    connect(&aid_, &TFocusAidView::SettingsChanged, this, &TFocusAidButtons::Sync);
    Retranslate();
    Sync();
}

void TFocusAidButtons::ToggleFocus()
{
    aid_.SetFocus(!aid_.Focus());
}

void TFocusAidButtons::ToggleExposure()
{
    aid_.SetExposure(!aid_.Exposure());
}

void TFocusAidButtons::Sync()
{
    const TFocusAidSettings& s = aid_.Aid().Settings();
    btnFocusAid->setChecked(s.Focus);
    btnExposureAid->setChecked(s.Exposure);
    // The indexes below rely on each group listing its actions in table order, as the constructor
    // added them.
    const QList<QAction*> colours = colours_->actions(), thresholds = thresholds_->actions(), loupes = loupes_->actions();
    for (int i = 0; i < colours.size(); ++i)
        colours[i]->setChecked(kColours[i].Colour == s.PeakingColour);
    for (int i = 0; i < thresholds.size(); ++i)
        thresholds[i]->setChecked(kThresholds[i].Threshold == s.Threshold);
    for (int i = 0; i < loupes.size(); ++i)
        loupes[i]->setChecked(kLoupes[i].Factor == s.LoupeFactor);
    // Greyed while the measurement already uses the centre.
    centre_->setEnabled(!s.Region.Empty());
}

void TFocusAidButtons::Retranslate()
{
    btnFocusAid->setText(Tr("Ostření"));
    btnFocusAid->setToolTip(Tr("Pomůcka ostření: zvýraznění ostrých hran, míra ostrosti a lupa (F)"));
    btnExposureAid->setText(Tr("Expozice"));
    btnExposureAid->setToolTip(Tr("Pomůcka expozice: histogram a přepálená místa (H)"));
    colourMenu_->setTitle(Tr("Barva zvýraznění"));
    thresholdMenu_->setTitle(Tr("Citlivost na hrany"));
    loupeMenu_->setTitle(Tr("Lupa"));
    centre_->setText(Tr("Měřit ostrost uprostřed"));
    resetBest_->setText(Tr("Vynulovat nejlepší hodnotu"));
    const QList<QAction*> colours = colours_->actions(), thresholds = thresholds_->actions(), loupes = loupes_->actions();
    for (int i = 0; i < colours.size(); ++i)
        colours[i]->setText(Tr(kColours[i].Name));
    for (int i = 0; i < thresholds.size(); ++i)
        thresholds[i]->setText(Tr(kThresholds[i].Name));
    for (int i = 0; i < loupes.size(); ++i)
        loupes[i]->setText(kLoupes[i].Factor ? QString::fromUtf8(kLoupes[i].Name) : Tr(kLoupes[i].Name));
}
