/*
 * Builds the setup dialog's widgets and binds them to a TSetupRules object, which holds the state
 * and makes the decisions, while the window only shows that state and forwards the operator's
 * actions. ShowRules copies the rules' fields into the controls with showing_ set, so the change
 * signals those copies raise are not taken as operator input. Each command handler calls a rules
 * method and then redraws through ShowRules or ShowLiveImagePage. The rules call back through Ask,
 * Inform and StartWizard. While shown, the dialog raises itself when it loses activation, unless
 * another dialog is active.
 */
#include "config/uSetup.h"

#include "common/AppFolder.h"
#include "config/BrowseFolder.h"
#include "config/LiveImageControls.h"
#include "config/uOptionsObject.h"
#include "shell/AppMessage.h"
#include "shell/ErrorBox.h"
#include "shell/HHComp.h"
#include "shell/ToolIcons.h"
#include "shell/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Indexes into labels_, whose eight slots match these eight entries; a new label needs an entry
// here and a larger array in the header.
enum TLabel {
    lblProfile,
    lblSaveTo,
    lblDefaults,
    lblCamera,
    lblCameraType,
    lblFolder,
    lblFolderNote,
    lblDeviceDefaults,
};

// A wrapped text that asks no height of its own for a width, so the
// fixed-size dialog keeps one size on every page.
class TNoteLabel : public QLabel {
public:
    explicit TNoteLabel(QWidget* parent) : QLabel(parent) { setWordWrap(true); }
    bool hasHeightForWidth() const override { return false; }
};

// A label with a bold copy of its default font; its text is set later by RetranslateUi.
QLabel* Heading(QWidget* page)
{
    auto* label = new QLabel(page);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// name becomes the object name, and action is the key the icon is looked up by through ToolIcon.
// When no icon comes back, the button shows text only.
QToolButton* ProfileButton(QWidget* page, const char* name, const char* action)
{
    auto* button = new QToolButton(page);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(ToolIcon(QString::fromLatin1(action)));
    // Flat like a tool bar's buttons when they have pictures; without, they
    // must still look like buttons.
    const bool pictured = !button->icon().isNull();
    button->setToolButtonStyle(pictured ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextOnly);
    button->setAutoRaise(pictured);
    return button;
}

// QString::fromStdString reads the rules' strings as UTF-8.
QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// The widgets come first, each parented to the dialog or to one of its pages. Next come the rules'
// callbacks and the signal connections. FormCreate, RetranslateUi and ShowRules run last, because
// they touch every widget created above.
TfrmSetup::TfrmSetup(TOptions& options, ISetupPanel& panel, ISetupVideo& video, QWidget* parent)
    : QDialog(parent, Qt::Tool), rules_(options, panel, video)
{
    setObjectName(QStringLiteral("frmSetup"));
    // The tab widget is parented to the dialog; each page below is parented to the tab widget
    // before addTab takes it over.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setUsesScrollButtons(false); // every page's tab in view

    // Profiles.
    tbSetup = new QWidget(PageControl);
    tbSetup->setObjectName(QStringLiteral("tbSetup"));
    // Labels are kept in labels_ under their TLabel index, because RetranslateUi sets all their
    // texts by that index.
    labels_[lblProfile] = Heading(tbSetup);
    labels_[lblSaveTo] = new QLabel(tbSetup);
    labels_[lblDefaults] = new QLabel(tbSetup);
    btnStandard = ProfileButton(tbSetup, "btnStandard", "acStandard");
    btnMicro = ProfileButton(tbSetup, "btnMicro", "acMicroscope");
    btnMacro = ProfileButton(tbSetup, "btnMacro", "acMakro");
    btnUser = ProfileButton(tbSetup, "btnUser", "acUser");
    // A push button rather than a tool button, so it keeps a button frame next to the flat profile
    // row.
    btnRestore = new QPushButton(tbSetup);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    auto* profileBar = new QHBoxLayout;
    // The four profile buttons share one row; the stretch after them keeps them at the left edge.
    for (QToolButton* b : {btnStandard, btnMicro, btnMacro, btnUser})
        profileBar->addWidget(b);
    profileBar->addStretch(1);
    auto* setupLayout = new QVBoxLayout(tbSetup);
    setupLayout->addWidget(labels_[lblProfile]);
    setupLayout->addWidget(labels_[lblSaveTo]);
    setupLayout->addLayout(profileBar);
    // The space separates saving into a profile from restoring the profiles' defaults.
    setupLayout->addSpacing(12);
    setupLayout->addWidget(labels_[lblDefaults]);
    setupLayout->addWidget(btnRestore, 0, Qt::AlignLeft);
    setupLayout->addStretch(1);

    // Camera.
    tbCamera = new QWidget(PageControl);
    tbCamera->setObjectName(QStringLiteral("tbCamera"));
    labels_[lblCamera] = Heading(tbCamera);
    labels_[lblCameraType] = new QLabel(tbCamera);
    clbCameras = new QListWidget(tbCamera);
    clbCameras->setObjectName(QStringLiteral("clbCameras"));
    cbPicOnCard = new QCheckBox(tbCamera);
    cbPicOnCard->setObjectName(QStringLiteral("cbPicOnCard"));
    auto* cameraLayout = new QVBoxLayout(tbCamera);
    cameraLayout->addWidget(labels_[lblCamera]);
    cameraLayout->addWidget(labels_[lblCameraType]);
    // Stretch factor 1 lets the camera list take the page's spare height.
    cameraLayout->addWidget(clbCameras, 1);
    cameraLayout->addWidget(cbPicOnCard);

    // Folders.
    tbFolders = new QWidget(PageControl);
    tbFolders->setObjectName(QStringLiteral("tbFolders"));
    labels_[lblFolder] = Heading(tbFolders);
    eFolder = new QLineEdit(tbFolders);
    eFolder->setObjectName(QStringLiteral("eFolder"));
    btnSelectFolder = new QToolButton(tbFolders);
    btnSelectFolder->setObjectName(QStringLiteral("btnSelectFolder"));
    btnSelectFolder->setText(QStringLiteral("..."));
    // TNoteLabel wraps the long note without letting its wrapped height change the fixed dialog
    // size.
    labels_[lblFolderNote] = new TNoteLabel(tbFolders);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(eFolder, 1);
    folderRow->addWidget(btnSelectFolder);
    auto* foldersLayout = new QVBoxLayout(tbFolders);
    foldersLayout->addWidget(labels_[lblFolder]);
    foldersLayout->addLayout(folderRow);
    foldersLayout->addWidget(labels_[lblFolderNote]);
    foldersLayout->addStretch(1);

    // Live image.
    tsLiveImage = new QWidget(PageControl);
    tsLiveImage->setObjectName(QStringLiteral("tsLiveImage"));
    // The live image page's controls come from TLiveImageControls, bound to the rules' LiveImage
    // part. The dialog copies that object's widget pointers into its own public fields.
    LiveImageControls = new TLiveImageControls(rules_.LiveImage, tsLiveImage);
    cbDevices = LiveImageControls->cbDevices;
    cbTVFormats = LiveImageControls->cbTVFormats;
    rgInput = LiveImageControls->rgInput;
    rbComposite = LiveImageControls->rbComposite;
    rbSVideo = LiveImageControls->rbSVideo;
    Button1 = new QPushButton(tsLiveImage);
    Button1->setObjectName(QStringLiteral("Button1"));
    labels_[lblDeviceDefaults] = new QLabel(tsLiveImage);
    TntButton1 = new QPushButton(tsLiveImage);
    TntButton1->setObjectName(QStringLiteral("TntButton1"));
    auto* advancedRow = new QHBoxLayout;
    advancedRow->addStretch(1);
    advancedRow->addWidget(Button1);
    auto* defaultsRow = new QHBoxLayout;
    defaultsRow->addWidget(labels_[lblDeviceDefaults], 1);
    defaultsRow->addWidget(TntButton1);
    auto* liveLayout = new QVBoxLayout(tsLiveImage);
    liveLayout->addWidget(LiveImageControls);
    liveLayout->addLayout(advancedRow);
    liveLayout->addStretch(1);
    // The stretch above pushes the device-defaults row to the bottom of the page.
    liveLayout->addLayout(defaultsRow);

    // Tabs are added with empty titles, and RetranslateUi fills them by index 0 to 3, so this
    // order must match the one there.
    PageControl->addTab(tbSetup, QString());
    PageControl->addTab(tbCamera, QString());
    PageControl->addTab(tbFolders, QString());
    PageControl->addTab(tsLiveImage, QString());

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Enter in the dialog presses OK.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnWizard = new QPushButton(this);
    btnWizard->setObjectName(QStringLiteral("btnWizard"));
    auto* buttons = new QHBoxLayout;
    // The wizard button stands alone at the left, and OK and Cancel sit together at the right.
    buttons->addWidget(btnWizard);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl, 1);
    main->addLayout(buttons);
    // A dialog frame: the size follows the texts of the language shown.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Created before RetranslateUi runs, which sets its Title.
    BrowseFolder = new TBrowseFolder(this);

    // The window's side of the rules.
    rules_.Ask = [this](const std::string& text, TSetupAnswer defaultAnswer) {
        // Yes, No and Cancel are offered, and the default button is Yes only when defaultAnswer is
        // TSetupAnswer::Yes, otherwise No. Any other result, such as Cancel or Esc, comes back as
        // TSetupAnswer::Cancel.
        const auto button = QMessageBox::question(
            this, QStringLiteral("Kavelo"), Text(text), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            defaultAnswer == TSetupAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
        return button == QMessageBox::Yes ? TSetupAnswer::Yes
               : button == QMessageBox::No ? TSetupAnswer::No
                                           : TSetupAnswer::Cancel;
    };
    // Information messages go through ShowAppMessage rather than a box owned by this dialog.
    rules_.Inform = [](const std::string& text) { ShowAppMessage(Text(text), amkInformation); };
    // The rules get back whether the wizard process could be started.
    rules_.StartWizard = [this] { return StartWizard(); };

    // The operator's commands. List and radio handlers run for the operator
    // only; the program's own changes are made while showing_ is set.
    connect(btnStandard, &QToolButton::clicked, this, Guarded([this] { rules_.btnStandardClick(0); }));
    // Standard passes 0 above, Microscope 1, Macro 2 and User 3; these numbers follow the buttons'
    // left-to-right order, and btnStandardClick receives only the number.
    connect(btnMicro, &QToolButton::clicked, this, Guarded([this] { rules_.btnStandardClick(1); }));
    connect(btnMacro, &QToolButton::clicked, this, Guarded([this] { rules_.btnStandardClick(2); }));
    connect(btnUser, &QToolButton::clicked, this, Guarded([this] { rules_.btnStandardClick(3); }));
    connect(btnRestore, &QPushButton::clicked, this, Guarded([this] { rules_.btnRestoreClick(); }));
    // itemChanged also fires when ShowRules sets check states; CameraItemChanged ignores those
    // while showing_ is set.
    connect(clbCameras, &QListWidget::itemChanged, this, Guarded([this](QListWidgetItem* item) { CameraItemChanged(item); }));
    // toggled also fires for the setChecked call in ShowRules; the showing_ test keeps that copy
    // from being written back into the rules.
    connect(cbPicOnCard, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_)
            rules_.PicOnCard = on;
    });
    // textEdited fires only for typing, not for setText, so no showing_ test is needed here;
    // btnOkClick reads the field again in any case.
    connect(eFolder, &QLineEdit::textEdited, this, [this](const QString& text) { rules_.Folder = text.toStdString(); });
    connect(btnSelectFolder, &QToolButton::clicked, this, Guarded([this] { btnSelectFolderClick(); }));
    // The rules react to the new device first, then the page is redrawn to match what the rules
    // now allow.
    LiveImageControls->OnDeviceChosen = [this] {
        rules_.cbDevicesClick();
        ShowLiveImagePage();
    };
    LiveImageControls->OnTVFormatChosen = [this] { rules_.cbTVFormatsClick(); };
    LiveImageControls->OnInputChosen = [this] { rules_.rgInputClick(); };
    // Restoring the device defaults changes the rules' live image state, so the page is redrawn
    // afterwards.
    connect(TntButton1, &QPushButton::clicked, this, Guarded([this] {
        rules_.TntButton1Click();
        ShowLiveImagePage();
    }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { btnSetupTVClick(); }));
    connect(btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
    connect(btnWizard, &QPushButton::clicked, this, Guarded([this] { rules_.btnWizardClick(); }));

    InstallHelpShortcut(this);

    // FormCreate.
    rules_.FormCreate();
    // After construction the profiles tab is the one selected.
    PageControl->setCurrentIndex(0);
    RetranslateUi();
    // Copies the state FormCreate prepared into the controls; FormShow repeats this on every
    // programmatic showing.
    ShowRules();
}

TfrmSetup::~TfrmSetup() = default;

// Every visible text is set here through tr, so a language change only needs this method to run
// again. Tab titles are set by index and follow the addTab order.
void TfrmSetup::RetranslateUi()
{
    setWindowTitle(tr("Nastavení"));
    PageControl->setTabText(0, tr("Profily"));
    PageControl->setTabText(1, tr("Fotoaparát"));
    PageControl->setTabText(2, tr("Složky"));
    PageControl->setTabText(3, tr("Živý obraz"));
    labels_[lblProfile]->setText(tr("Profil"));
    labels_[lblSaveTo]->setText(tr("Uložit aktuální nastavení do profilu:"));
    btnStandard->setText(tr("Standard"));
    btnMicro->setText(tr("Mikroskop"));
    btnMacro->setText(tr("Makro"));
    btnUser->setText(tr("Vlastní"));
    labels_[lblDefaults]->setText(tr("Výchozí nastavení profilů:"));
    btnRestore->setText(tr("Obnovit"));
    labels_[lblCamera]->setText(tr("Fotoaparát"));
    labels_[lblCameraType]->setText(tr("Typ fotoaparátu:"));
    cbPicOnCard->setText(tr("zachovat obrázek na paměťové kartě"));
    labels_[lblFolder]->setText(tr("Složka pro ukládání obrázků"));
    labels_[lblFolderNote]->setText(tr("Provedená nastavení se projeví až při dalším spuštění programu."));
    Button1->setText(tr("Upřesnit..."));
    labels_[lblDeviceDefaults]->setText(tr("Výchozí nastavení zařízení:"));
    TntButton1->setText(tr("Obnovit"));
    // The ampersand marks the Alt shortcut letter in each button's text.
    btnOk->setText(tr("&Ok"));
    btnCancel->setText(tr("&Storno"));
    btnWizard->setText(tr("Průvodce"));
    BrowseFolder->Title = tr("Vyberte adresář");
}

void TfrmSetup::changeEvent(QEvent* event)
{
    // The base class handles the event first. A LanguageChange re-runs RetranslateUi; an
    // activation change that leaves the dialog visible but inactive raises it again, but only
    // while keepInFront_ is set.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    else if (event->type() == QEvent::ActivationChange && keepInFront_ && isVisible() && !isActiveWindow())
        StayInFront();
}

void TfrmSetup::StayInFront()
{
    // In front of the program's windows, but not over a dialog that took
    // over (its own question, the folder picker, the advanced settings).
    if (qobject_cast<QDialog*>(QApplication::activeWindow()))
        return;
    raise();
}

void TfrmSetup::showEvent(QShowEvent* event)
{
    // Centred on the screen the first time; later where the user put it.
    if (!placed_ && !event->spontaneous()) {
        // placed_ limits the centring to once per dialog, and spontaneous shows, such as a restore
        // from the window system, never trigger it.
        placed_ = true;
        CentreOnScreen(this);
    }
    QDialog::showEvent(event);
    // Only shows the program asks for reload the controls; a spontaneous show keeps what the
    // operator has entered so far.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}

void TfrmSetup::FormShow()
{
    // The rules refresh their state first, because ShowRules only reads it.
    rules_.FormShow();
    ShowRules();
}

void TfrmSetup::ShowRules()
{
    // Set for the whole fill, so the toggled and itemChanged handlers skip the changes made here;
    // it is cleared before ShowLiveImagePage runs.
    showing_ = true;
    cbPicOnCard->setChecked(rules_.PicOnCard);
    eFolder->setText(Text(rules_.Folder));
    for (QToolButton* b : {btnStandard, btnMicro, btnMacro, btnUser})
        b->setEnabled(rules_.ProfilesEnabled);
    btnRestore->setEnabled(rules_.ProfilesEnabled);

    // The list is rebuilt only when the number of names differs. With equal counts, the existing
    // items keep their texts and only the check states below change. For example, when the rules
    // add one camera to a list of three, all four items are created afresh.
    if (clbCameras->count() != static_cast<int>(rules_.CameraNames.size())) {
        clbCameras->clear();
        for (const std::string& name : rules_.CameraNames) {
            auto* item = new QListWidgetItem(Text(name), clbCameras);
            // User-checkable, so the operator's clicks raise itemChanged.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
    }
    for (int i = 0; i < clbCameras->count(); ++i) {
        // CameraChecks is read by row number and needs one entry for each row of the list.
        const bool checked = rules_.CameraChecks[static_cast<std::size_t>(i)];
        clbCameras->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    showing_ = false;
    ShowLiveImagePage();
}

void TfrmSetup::DevicesChanged()
{
    // A hidden dialog fills itself when it is shown.
    if (!isVisible())
        return;
    // Only while visible do the rules rescan, and the live image page follows their result.
    rules_.DevicesChanged();
    ShowLiveImagePage();
}

void TfrmSetup::ShowLiveImagePage()
{
    // The tab is hidden, not removed, so its index stays 3 for RetranslateUi.
    PageControl->setTabVisible(PageControl->indexOf(tsLiveImage), rules_.LiveImageVisible);
    // The controls then show or hide their own parts from the same rules state.
    LiveImageControls->ShowPage();
}

void TfrmSetup::CameraItemChanged(QListWidgetItem* item)
{
    // Changes made by ShowRules itself end here; otherwise the redraw below would re-enter this
    // method once for every item it touches.
    if (showing_)
        return;
    // The clicked row becomes CameraIndex before clbCamerasClickCheck reads it. ShowRules then
    // shows the checks the rules settled on, which may differ from the click.
    rules_.CameraIndex = clbCameras->row(item);
    rules_.clbCamerasClickCheck();
    ShowRules();
}

void TfrmSetup::btnSelectFolderClick()
{
    // The picker starts at the folder now in the field; the field and the rules change only when
    // Execute returns true.
    BrowseFolder->Directory = eFolder->text();
    if (BrowseFolder->Execute()) {
        eFolder->setText(BrowseFolder->Directory);
        rules_.Folder = BrowseFolder->Directory.toStdString();
    }
}

void TfrmSetup::btnOkClick()
{
    // The field is read once more, so the rules get exactly the text shown, including text the
    // picker put there.
    rules_.Folder = eFolder->text().toStdString();
    // The rules take the settings while the dialog is still visible; the panel is brought forward
    // only after the dialog has hidden.
    rules_.btnOkClick();
    hide();
    rules_.BringPanelToFront();
}

void TfrmSetup::btnCancelClick()
{
    // Cancel hides the dialog first and then lets the rules act; OK does the reverse.
    hide();
    rules_.btnCancelClick();
}

void TfrmSetup::reject()
{
    // Esc and the window's close button cancel like the Cancel button.
    RunGuarded([this] { btnCancelClick(); });
}

void TfrmSetup::btnSetupTVClick()
{
    // The setup dialog in front, and the advanced settings over it.
    keepInFront_ = false;
    raise();
    // ShowAdvanced is empty until the program installs it, and calling an empty std::function
    // would throw std::bad_function_call.
    if (ShowAdvanced)
        ShowAdvanced();
    // Back on once ShowAdvanced returns; while it was off, changeEvent did not raise this window
    // over the advanced settings.
    keepInFront_ = true;
}

bool TfrmSetup::StartWizard()
{
    // ProgramFile builds the wizard's path, and startDetached runs it as a separate process with
    // SetupWizardArgument as its only argument. The result says only whether the process started.
    const QString wizard = QString::fromStdString(ProgramFile(TProgramFiles::Programs, "SetupWizard"));
    return QProcess::startDetached(wizard, {QString::fromLatin1(SetupWizardArgument)});
}
