/*
 * Builds the configuration wizard: an optional welcome page, a save-folder page, a camera-model
 * page and, once a capture device is listed, a live-image page driven by the video object. Nothing
 * is written until Finish. WriteConfiguration then creates the folder and saves a fresh options
 * object; the video and camera are released, and the program is reloaded or started. FollowCamera
 * opens the chosen camera only while the camera or device page is shown and no running copy holds
 * it. Cancel releases them as well.
 */
#include "wizard/SetupWizardDialog.h"

#include "common/AppFolder.h"
#include "config/LiveImageControls.h"
#include "config/uOptionsObject.h"
#include "shell/ErrorBox.h"
#include "shell/InstanceGuard.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// The folder must be named; it is created on finishing when missing.
class TFolderPage : public QWizardPage {
public:
    explicit TFolderPage(QLineEdit* edit) : edit_(edit) {}
    // Next and Finish stay disabled while the trimmed folder text is blank; the textChanged
    // connection in the constructor makes the wizard ask again.
    bool isComplete() const override { return !edit_->text().trimmed().isEmpty(); }
    // Ready for typing another folder over the one offered.
    void initializePage() override
    {
        edit_->setFocus();
        edit_->selectAll();
    }

private:
    QLineEdit* edit_;
};

// The live video starts when the page is reached, not before.
class TDevicePage : public QWizardPage {
public:
    std::function<void()> OnEnter;
    void initializePage() override
    {
        // OnEnter stays empty until AddDevicePage sets it, so a page without it does nothing on
        // entry.
        if (OnEnter)
            OnEnter();
    }
};

// A running copy holds the lock, the camera and the capture device.
bool ProgramRunning()
{
    TInstanceGuard probe;
    // A failing Acquire is taken to mean another copy runs.
    return !probe.Acquire();
}

QLabel* CameraNote(QWidget* page)
{
    auto* note = new QLabel(page);
    note->setObjectName(QStringLiteral("lblCameraHeld"));
    note->setWordWrap(true);
    // Hidden until ShowCameraNote finds the camera held.
    note->hide();
    return note;
}

} // namespace

TSetupWizard::TSetupWizard(IWizardVideo* video, bool fromSettings, QWidget* parent)
    : QWizard(parent), video_(video), fromSettings_(fromSettings)
{
    setObjectName(QStringLiteral("SetupWizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);

    // Start from what a configuration already holds (the wizard may be run
    // again from the setup dialog); nothing is written before Finish.
    QString folder = DefaultPictureFolder();
    int camera = 0;
    // Either configuration file counts as an existing configuration; its folder and camera type
    // then replace the defaults as the starting values.
    if (QFileInfo::exists(QString::fromStdString(TOptions::ConfigXmlPath())) ||
        QFileInfo::exists(QString::fromStdString(TOptions::ConfigIniPath()))) {
        TOptions current;
        current.NoSave = true;
        folder = QString::fromStdString(current.SaveFolder);
        camera = current.CameraType;
    }

    // From the setup dialog the user knows the program already.
    if (!fromSettings_) {
        welcome_ = new QWizardPage;
        welcomeText_ = new QLabel(welcome_);
        welcomeText_->setWordWrap(true);
        (new QVBoxLayout(welcome_))->addWidget(welcomeText_);
        addPage(welcome_);
    }

    eSaveFolder = new QLineEdit(folder);
    eSaveFolder->setObjectName(QStringLiteral("eSaveFolder"));
    folderPage_ = new TFolderPage(eSaveFolder);
    // The edit is made before its page because TFolderPage's constructor needs it, and reparenting
    // then gives it to the page.
    eSaveFolder->setParent(folderPage_);
    folderText_ = new QLabel(folderPage_);
    folderText_->setWordWrap(true);
    btnBrowse = new QPushButton(folderPage_);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    auto* folderLayout = new QVBoxLayout(folderPage_);
    folderLayout->addWidget(folderText_);
    auto* row = new QHBoxLayout;
    row->addWidget(eSaveFolder, 1);
    row->addWidget(btnBrowse);
    folderLayout->addLayout(row);
    folderLayout->addStretch(1);
    // isComplete is checked again on every text change.
    connect(eSaveFolder, &QLineEdit::textChanged, folderPage_, &QWizardPage::completeChanged);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, btnBrowse->text(), eSaveFolder->text());
        // An empty result means the folder dialog was cancelled, so the edit keeps its text.
        if (!chosen.isEmpty())
            eSaveFolder->setText(QDir::toNativeSeparators(chosen));
    });

    cameraPage_ = new QWizardPage(this);
    cameraText_ = new QLabel(cameraPage_);
    cameraText_->setWordWrap(true);
    cbCamera = new QComboBox(cameraPage_);
    cbCamera->setObjectName(QStringLiteral("cbCamera"));
    for (int i = 0; i < CameraModelCount; ++i)
        cbCamera->addItem(QString::fromStdString("Pelion " + CameraModelName(i)));
    cbCamera->setCurrentIndex(camera);
    cameraHeldText_ = CameraNote(cameraPage_);
    auto* cameraLayout = new QVBoxLayout(cameraPage_);
    cameraLayout->addWidget(cameraText_);
    cameraLayout->addWidget(cbCamera);
    cameraLayout->addWidget(cameraHeldText_);
    cameraLayout->addStretch(1);

    addPage(folderPage_);
    addPage(cameraPage_);
    // The device page is added here only when a video object exists and already lists a device;
    // otherwise DevicesChanged may add it later.
    if (video_ && !video_->Controls().VideoDeviceNames().empty())
        AddDevicePage();
    if (video_)
        video_->WatchDevices([this] { RunGuarded([this] { DevicesChanged(); }); });

    // The camera type names the live view where the library cannot tell the model.
    connect(cbCamera, &QComboBox::currentIndexChanged, this, Guarded([this] { FollowCamera(); }));
    // Both a camera choice and every page change run FollowCamera, which opens or closes the
    // camera.
    connect(this, &QWizard::currentIdChanged, this, Guarded([this] { FollowCamera(); }));

    // These hooks are public; the defaults show an error box, start or reload the program after
    // Finish, and ask a running copy to reload after Cancel.
    ShowError = [this](const QString& text) { QMessageBox::critical(this, QStringLiteral("Kavelo"), text); };
    OnConfigurationWritten = [] { StartProgram(); };
    OnCancelled = [] { TInstanceGuard::SendReloadRequest(); };
    RetranslateUi();
    // The window is taller only when the device page with its preview exists.
    resize(560, devicePage_ ? 480 : 360);
}

TSetupWizard::~TSetupWizard()
{
    // Pages going away must not reach FollowCamera of a wizard half gone.
    disconnect(this, &QWizard::currentIdChanged, this, nullptr);
    cbCamera->disconnect(this);
    if (video_)
        video_->WatchDevices({});
    StopVideo();
    if (video_)
        video_->CloseCamera();
    // The preview belongs to the video, not to the page.
    if (preview_)
        preview_->setParent(nullptr);
}

void TSetupWizard::AddDevicePage()
{
    // The live-image logic works on the video's controls; the widgets below only pass the user's
    // choices on to it.
    liveImage_ = std::make_unique<TLiveImagePage>(video_->Controls());
    auto* page = new TDevicePage;
    // This runs each time the page is reached with Next.
    page->OnEnter = [this] { RunGuarded([this] { StartDevicePage(); }); };
    devicePage_ = page;
    deviceText_ = new QLabel(page);
    deviceText_->setWordWrap(true);
    LiveImageControls = new TLiveImageControls(*liveImage_, page);
    deviceDefaultsText_ = new QLabel(page);
    btnDeviceDefaults = new QPushButton(page);
    btnDeviceDefaults->setObjectName(QStringLiteral("btnDeviceDefaults"));
    auto* choices = new QVBoxLayout;
    choices->addWidget(LiveImageControls);
    choices->addStretch(1);
    choices->addWidget(deviceDefaultsText_);
    choices->addWidget(btnDeviceDefaults, 0, Qt::AlignLeft);
    auto* columns = new QHBoxLayout;
    columns->addLayout(choices);
    // The preview widget belongs to the video; it is laid out here, and the destructor detaches it
    // again.
    preview_ = video_->Preview();
    if (preview_) {
        preview_->setMinimumSize(240, 180);
        columns->addWidget(preview_, 1);
    }
    deviceCameraHeldText_ = CameraNote(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(deviceText_);
    layout->addWidget(deviceCameraHeldText_);
    layout->addLayout(columns, 1);

    LiveImageControls->OnDeviceChosen = [this] {
        liveImage_->DeviceChosen();
        // Choosing a device also redraws the controls, which a TV format or input choice does not.
        ShowDevicePage();
    };
    LiveImageControls->OnTVFormatChosen = [this] { liveImage_->TVFormatChosen(); };
    LiveImageControls->OnInputChosen = [this] { liveImage_->InputChosen(); };
    connect(btnDeviceDefaults, &QPushButton::clicked, this, Guarded([this] {
        liveImage_->RestoreDefaults();
        ShowDevicePage();
    }));
    addPage(page);
}

void TSetupWizard::StartDevicePage()
{
    // Start is tried on each entry until it succeeds once; videoStarted_ then records that Stop is
    // needed later.
    if (!videoStarted_)
        videoStarted_ = video_->Start();
    liveImage_->FillDevices();
    liveImage_->Refresh();
    ShowDevicePage();
}

void TSetupWizard::ShowDevicePage()
{
    LiveImageControls->ShowPage();
}

void TSetupWizard::DevicesChanged()
{
    if (!devicePage_) {
        // A device plugged in after the start: its page comes before the end.
        if (!video_->Controls().VideoDeviceNames().empty()) {
            AddDevicePage();
            RetranslateUi();
            // Once the device page exists, the held-camera note moves from the camera page onto
            // it.
            ShowCameraNote();
            // The window grows to at least 480 pixels tall for the preview, and a taller window
            // keeps its height.
            resize(width(), std::max(height(), 480));
        }
        return;
    }
    // On the page without a device so far: the one that came starts now.
    if (!videoStarted_ && currentPage() == devicePage_) {
        StartDevicePage();
        return;
    }
    liveImage_->FillDevices();
    liveImage_->Refresh();
    ShowDevicePage();
}

void TSetupWizard::StopVideo()
{
    if (video_ && videoStarted_) {
        video_->Stop();
        videoStarted_ = false;
    }
}

void TSetupWizard::FollowCamera()
{
    const bool shown = currentPage() && (currentPage() == cameraPage_ || currentPage() == devicePage_);
    // The running-copy test happens only on these two pages. A wizard opened from the setup dialog
    // always treats the camera as held, so it never opens it.
    if (shown)
        cameraHeld_ = fromSettings_ || ProgramRunning();
    if (video_) {
        if (shown && !cameraHeld_)
            video_->OpenCamera(cbCamera->currentIndex());
        else
            video_->CloseCamera();
    }
    ShowCameraNote();
}

void TSetupWizard::ShowCameraNote()
{
    // One line, on the page that lists the live video, else on the camera page.
    cameraHeldText_->setVisible(cameraHeld_ && !devicePage_);
    if (deviceCameraHeldText_)
        deviceCameraHeldText_->setVisible(cameraHeld_);
}

QString TSetupWizard::DefaultPictureFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Without a Pictures location, the options' default save folder is used.
    if (!pictures.isEmpty())
        return QDir::toNativeSeparators(pictures);
    return QString::fromStdString(TOptions::DefaultSaveFolder());
}

void TSetupWizard::RetranslateUi()
{
    // The source texts are Czech; SwitchToEnglish installs the tables, and the resulting
    // LanguageChange calls this again.
    setWindowTitle(tr("Průvodce nastavením programu Kavelo"));
    if (welcome_) {
        welcome_->setTitle(tr("Vítejte"));
        welcomeText_->setText(tr("Tento průvodce připraví nastavení programu Kavelo. Zvolte složku pro ukládání "
                                 "obrázků, typ fotoaparátu a, je-li připojeno, zařízení živého obrazu; ostatní "
                                 "nastavení dostanou výchozí hodnoty a lze je později změnit v dialogu Nastavení."));
    }
    folderPage_->setTitle(tr("Složka pro obrázky"));
    folderText_->setText(tr("Do této složky se budou obrázky ukládat. Chybějící složka bude vytvořena."));
    btnBrowse->setText(tr("Procházet..."));
    cameraPage_->setTitle(tr("Fotoaparát"));
    cameraText_->setText(tr("Vyberte typ připojeného fotoaparátu."));
    const QString held = tr("Živý obraz fotoaparátu se vybírá v panelu programu Kavelo, který fotoaparát používá.");
    cameraHeldText_->setText(held);
    if (devicePage_) {
        devicePage_->setTitle(tr("Živý obraz"));
        deviceText_->setText(tr("Vyberte zařízení, do kterého je zapojen videovýstup fotoaparátu, jeho TV normu a "
                                "vstup. Změny se projeví v náhledu hned."));
        deviceDefaultsText_->setText(tr("Výchozí nastavení zařízení:"));
        btnDeviceDefaults->setText(tr("Obnovit"));
        deviceCameraHeldText_->setText(held);
    }
}

void TSetupWizard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWizard::changeEvent(event);
}

bool TSetupWizard::WriteConfiguration()
{
    const QString folder = eSaveFolder->text().trimmed();
    // mkpath also succeeds for a folder that already exists, so only a failure to create it stops
    // Finish.
    if (!QDir().mkpath(folder)) {
        ShowError(tr("Složku nelze vytvořit:") + "\n" + folder);
        return false;
    }
    try {
        // A fresh options object is used, so settings not on these pages get their defaults.
        auto options = std::make_unique<TOptions>();
        options->SaveFolder = folder.toStdString();
        options->CameraType = cbCamera->currentIndex();
        // Device settings are stored only when the live video actually started.
        if (video_ && videoStarted_)
            video_->Store(*options);
        // Written here so a failure can be reported; the end of the object
        // then only repeats it (and drops a legacy config.ini).
        options->SaveToXml();
        options.reset();
    } catch (const std::exception& e) {
        // Any std::exception keeps the wizard open with its message shown.
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TSetupWizard::StartProgram()
{
    // A running copy (the wizard started from its setup dialog) only reloads.
    if (TInstanceGuard::SendReloadRequest())
        return;
    QProcess::startDetached(QString::fromStdString(InstalledFolder(TProgramFiles::Programs)) + QStringLiteral("Kavelo"),
                            {});
}

void TSetupWizard::accept()
{
    // A failed write keeps the wizard open for another try.
    if (!WriteConfiguration())
        return;
    // The program takes the device and the camera over when it reloads or starts.
    StopVideo();
    if (video_)
        video_->CloseCamera();
    // QWizard::accept runs before the hook, so the dialog has already closed when the program is
    // started or reloaded.
    QWizard::accept();
    if (OnConfigurationWritten)
        OnConfigurationWritten();
}

void TSetupWizard::reject()
{
    StopVideo();
    if (video_)
        video_->CloseCamera();
    QWizard::reject();
    // On first start, Cancel launches nothing; only a wizard opened from the setup dialog asks the
    // running copy to reload.
    if (fromSettings_ && OnCancelled)
        OnCancelled();
}
