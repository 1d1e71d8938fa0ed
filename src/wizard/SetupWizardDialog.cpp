#include "wizard/SetupWizardDialog.h"

#include "common/AppFolder.h"
#include "shell/InstanceGuard.h"
#include "config/uOptionsObject.h"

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
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

// The folder must be named; it is created on finishing when missing.
class TFolderPage : public QWizardPage {
public:
    explicit TFolderPage(QLineEdit* edit) : edit_(edit) {}
    bool isComplete() const override { return !edit_->text().trimmed().isEmpty(); }

private:
    QLineEdit* edit_;
};

} // namespace

TSetupWizard::TSetupWizard(QWidget* parent) : QWizard(parent)
{
    setObjectName(QStringLiteral("SetupWizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);

    // Start from what a configuration already holds (the wizard may be run
    // again from the setup dialog); nothing is written before Finish.
    QString folder = QString::fromStdString(TOptions::DefaultSaveFolder());
    int camera = 0;
    if (QFileInfo::exists(QString::fromStdString(TOptions::ConfigXmlPath())) ||
        QFileInfo::exists(QString::fromStdString(TOptions::ConfigIniPath()))) {
        TOptions current;
        current.NoSave = true;
        folder = QString::fromStdString(current.SaveFolder);
        camera = current.CameraType;
    }

    welcome_ = new QWizardPage(this);
    welcomeText_ = new QLabel(welcome_);
    welcomeText_->setWordWrap(true);
    (new QVBoxLayout(welcome_))->addWidget(welcomeText_);

    eSaveFolder = new QLineEdit(folder);
    eSaveFolder->setObjectName(QStringLiteral("eSaveFolder"));
    folderPage_ = new TFolderPage(eSaveFolder);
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
    connect(eSaveFolder, &QLineEdit::textChanged, folderPage_, &QWizardPage::completeChanged);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, btnBrowse->text(), eSaveFolder->text());
        if (!chosen.isEmpty())
            eSaveFolder->setText(QDir::toNativeSeparators(chosen));
    });

    cameraPage_ = new QWizardPage(this);
    cameraText_ = new QLabel(cameraPage_);
    cameraText_->setWordWrap(true);
    cbCamera = new QComboBox(cameraPage_);
    cbCamera->setObjectName(QStringLiteral("cbCamera"));
    for (int i = 0; i < CameraModelCount; ++i)
        cbCamera->addItem(QString::fromStdString(CameraModelName(i)));
    cbCamera->setCurrentIndex(camera);
    auto* cameraLayout = new QVBoxLayout(cameraPage_);
    cameraLayout->addWidget(cameraText_);
    cameraLayout->addWidget(cbCamera);
    cameraLayout->addStretch(1);

    addPage(welcome_);
    addPage(folderPage_);
    addPage(cameraPage_);

    ShowError = [this](const QString& text) { QMessageBox::critical(this, QStringLiteral("Kavelo"), text); };
    OnConfigurationWritten = [] { StartProgram(); };
    RetranslateUi();
    resize(520, 360);
}

void TSetupWizard::RetranslateUi()
{
    setWindowTitle(tr("Průvodce nastavením programu Kavelo"));
    welcome_->setTitle(tr("Vítejte"));
    welcomeText_->setText(tr("Tento průvodce připraví nastavení programu Kavelo. Zvolte složku pro ukládání "
                             "obrázků a typ fotoaparátu; ostatní nastavení dostanou výchozí hodnoty a lze je "
                             "později změnit v dialogu Nastavení."));
    folderPage_->setTitle(tr("Složka pro obrázky"));
    folderText_->setText(tr("Do této složky se budou obrázky ukládat. Chybějící složka bude vytvořena."));
    btnBrowse->setText(tr("Procházet..."));
    cameraPage_->setTitle(tr("Fotoaparát"));
    cameraText_->setText(tr("Vyberte typ připojeného fotoaparátu."));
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
    if (!QDir().mkpath(folder)) {
        ShowError(tr("Složku nelze vytvořit:") + "\n" + folder);
        return false;
    }
    try {
        auto options = std::make_unique<TOptions>();
        options->SaveFolder = folder.toStdString();
        options->CameraType = cbCamera->currentIndex();
        // Written here so a failure can be reported; the end of the object
        // then only repeats it (and drops a legacy config.ini).
        options->SaveToXml();
        options.reset();
    } catch (const std::exception& e) {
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
    QProcess::startDetached(QString::fromStdString(ExecutableFolder()) + QStringLiteral("Kavelo"), {});
}

void TSetupWizard::accept()
{
    if (!WriteConfiguration())
        return;
    QWizard::accept();
    if (OnConfigurationWritten)
        OnConfigurationWritten();
}
