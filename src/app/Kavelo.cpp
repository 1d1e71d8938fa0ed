// Kavelo: start-up, the instance guard and the orderly end of the program.

#include "shell/AppMessage.h"
#include "shell/HHComp.h"
#include "shell/InstanceGuard.h"
#include "app/KaveloApplication.h"
#include "app/SignalBridge.h"
#include "shell/Translations.h"
#include "app/TwainFrame.h"
#include "shell/WindowProbe.h"
#include "app/uAbout.h"
#include "imaging/uAdjust.h"
#include "imaging/uCompress.h"
#include "app/uInfo.h"
#include "config/uOptionsObject.h"
#include "imaging/PrintPicture.h"
#include "imaging/uPrintSetup.h"
#include "shell/uProgress.h"
#include "imaging/uResize.h"
#include "imaging/imageProcess.h"

#include "common/AppFolder.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <memory>

namespace {

QString AppFile(const char* name)
{
    return QString::fromStdString(ApplicationFolder()) + QString::fromLatin1(name);
}

// The registry value other programs of the maker read.
void WriteSupportedCamera()
{
    QSettings settings(QStringLiteral("Norvek"), QStringLiteral("Tarn"));
    settings.setValue(QStringLiteral("SupportedCamera/Type_S"), QString::fromStdString(SupportedCameraList()));
    settings.sync();
}

bool ConfigurationPresent()
{
    return QFileInfo::exists(AppFile("config.xml")) || QFileInfo::exists(AppFile("config.ini"));
}

// Started directly with an argument list, never through a shell. The wizard
// kept beside the program's files wins; else the one shipped with the program.
void StartSetupWizard()
{
    QString wizard = AppFile("SetupWizard");
    if (!QFileInfo(wizard).isExecutable())
        wizard = QString::fromStdString(ExecutableFolder()) + QStringLiteral("SetupWizard");
    QProcess::startDetached(wizard, {});
}

} // namespace

int main(int argc, char* argv[])
{
    TKaveloApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavelo"));
    QApplication::setApplicationVersion(QStringLiteral(KAVELO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    // Program initialisation: the marker first, the options only when no
    // other copy runs (creating them loads the configuration), then help.
    TInstanceGuard guard;
    guard.Acquire();
    std::unique_ptr<TOptions> options;
    if (!guard.AlreadyRunning()) {
        options = std::make_unique<TOptions>();
        SetOptions(options.get());
    }
    auto help = std::make_unique<THHComp>();

    auto endWithoutSaving = [&] {
        if (options)
            options->NoSave = true;
        options.reset();
        SetOptions(nullptr);
    };

    // 1. Another copy, or a sibling edition, is running.
    TX11WindowProbe probe;
    if (AnotherCopyWindowFound(probe) || guard.AlreadyRunning()) {
        ShowAppMessage(QStringLiteral("Kavelo program is already running"), amkInformation);
        endWithoutSaving();
        return 0;
    }

    // 3. At every start.
    WriteSupportedCamera();

    // 4. No configuration: the wizard makes one and starts us again.
    if (!ConfigurationPresent()) {
        options->NoSave = true;
        StartSetupWizard();
        endWithoutSaving();
        return 0;
    }
    options->NoSave = false;

    // 7. The windows, in their fixed order; each lives until the end.
    auto frmTwain = std::make_unique<TfrmTwain>();
    auto frmAdjust = std::make_unique<TfrmAdjust>(frmTwain.get());
    auto frmResize = std::make_unique<TfrmResize>(frmTwain.get());
    auto frmProgress = std::make_unique<TfrmProgress>(frmTwain.get());
    auto frmAbout = std::make_unique<TfrmAbout>(frmTwain.get());
    auto frmPrintSetup = std::make_unique<TfrmPrintSetup>(frmTwain.get(), options.get(), &Printer());
    auto frmInfo = std::make_unique<TfrmInfo>(frmTwain.get());
    auto frmCompress = std::make_unique<TfrmCompress>(frmTwain.get());
    TfrmTwain* mainWindow = frmTwain.get();
    // The tool windows the main window keeps in front of itself, in order.
    for (QWidget* w : std::initializer_list<QWidget*>{frmInfo.get(), frmCompress.get(), frmAbout.get(),
                                                       frmResize.get(), frmAdjust.get(), frmPrintSetup.get(),
                                                       frmProgress.get()})
        mainWindow->AddDialog(w);

    mainWindow->SetCompressDialog(frmCompress.get());
    mainWindow->OnShowHelp = [] { ShowHelpContents(); };
    mainWindow->OnShowAbout = [&] { frmAbout->show(); };
    mainWindow->OnFileInfo = [&] {
        frmInfo->ShowInfo(mainWindow->Picture(), mainWindow->PictureOptions());
        frmInfo->show();
    };
    mainWindow->OnEditResize = [&] {
        frmResize->SetPictureSize(mainWindow->Picture().Width(), mainWindow->Picture().Height());
        frmResize->show();
    };
    frmResize->OnOk = [&] { mainWindow->ResizePictureTo(frmResize->NewWidth(), frmResize->NewHeight()); };
    mainWindow->OnEditColorBalance = [&] { frmAdjust->Open(mainWindow->Picture(), TfrmAdjust::PageColors); };
    mainWindow->OnEditContrast = [&] { frmAdjust->Open(mainWindow->Picture(), TfrmAdjust::PageBrightnessContrast); };
    frmAdjust->OnOk = [&] { mainWindow->ApplyAdjustment(frmAdjust->Values()); };
    auto print = [&] {
        ExecutePrint(mainWindow->Picture(), QString::fromStdString(mainWindow->PictureOptions().FileName), *options,
                     Printer(), mainWindow);
    };
    mainWindow->OnFilePrint = print;
    frmPrintSetup->OnPrint = print;
    mainWindow->OnFilePrintSetup = [&] {
        frmPrintSetup->SetPictureSize(mainWindow->Picture().Width(), mainWindow->Picture().Height());
        frmPrintSetup->show();
    };

    // 9. The windows are designed in Czech; the user sees English.
    SwitchToEnglish();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    frmTwain->SetCommandLine(arguments);

    // An outside program (the setup wizard) asks us to reload the configuration.
    guard.OnReloadRequest = [mainWindow] {
        QCoreApplication::postEvent(mainWindow, new QEvent(static_cast<QEvent::Type>(WM_RELOAD_CONFIGURATION)));
    };
    // SIGTERM and SIGINT close the main window as a session end does.
    TSignalBridge signalBridge;
    QObject::connect(&signalBridge, &TSignalBridge::TerminationRequested, mainWindow, [mainWindow] { mainWindow->close(); });
    // Listening last: once the socket answers, the program is fully up.
    guard.Listen();
    QObject::connect(mainWindow, &TfrmTwain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // 10. Run until the main window closes.
    frmTwain->show();
    const int result = app.exec();

    // The end: windows first, then the options write config.xml (and drop a
    // config.ini), then help closes its windows; the marker goes last.
    frmCompress.reset();
    frmInfo.reset();
    frmPrintSetup.reset();
    frmAbout.reset();
    frmProgress.reset();
    frmResize.reset();
    frmAdjust.reset();
    frmTwain.reset();
    options.reset();
    SetOptions(nullptr);
    help.reset();
    return result;
}
