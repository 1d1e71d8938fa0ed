// Kavelo: start-up, the instance guard and the orderly end of the program.

#include "app/ApplicationWindows.h"
#include "app/KaveloApplication.h"
#include "app/SignalBridge.h"
#include "app/TwainFrame.h"
#include "common/AppFolder.h"
#include "config/uOptionsObject.h"
#include "shell/AppMessage.h"
#include "shell/HHComp.h"
#include "shell/InstanceGuard.h"
#include "shell/ProgramIcon.h"
#include "shell/Translations.h"
#include "shell/WindowProbe.h"

#include <QFileInfo>
#include <QProcess>
#include <QSessionManager>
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

// Started directly with an argument list, never through a shell.
void StartSetupWizard()
{
    QProcess::startDetached(QString::fromStdString(ProgramFile(TProgramFiles::Programs, "SetupWizard")), {});
}

// The desktop's session manager as the main window asks it.
class TQtSessionEnd : public TSessionEnd {
public:
    explicit TQtSessionEnd(QSessionManager& manager) : manager_(manager) {}
    bool AllowsInteraction() override { return manager_.allowsInteraction(); }
    void Cancel() override { manager_.cancel(); }
    void Release() override { manager_.release(); }

private:
    QSessionManager& manager_;
};

} // namespace

int main(int argc, char* argv[])
{
    TKaveloApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavelo"));
    QApplication::setApplicationVersion(QStringLiteral(KAVELO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ProgramIcon());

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
    auto windows = std::make_unique<TApplicationWindows>(*options);
    TfrmTwain& mainWindow = windows->MainWindow();

    // 9. The windows are designed in Czech; the user sees English.
    SwitchToEnglish();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    mainWindow.SetCommandLine(arguments);

    // An outside program (the setup wizard) asks us to reload the configuration.
    guard.OnReloadRequest = [&mainWindow] {
        QCoreApplication::postEvent(&mainWindow, new QEvent(static_cast<QEvent::Type>(WM_RELOAD_CONFIGURATION)));
    };
    // SIGTERM and SIGINT: the settings are written at once, since a desktop
    // kills what has not ended after its grace period; then the main window
    // closes as usual, asking about an unsaved picture.
    TSignalBridge signalBridge;
    QObject::connect(&signalBridge, &TSignalBridge::TerminationRequested, &mainWindow, [&] {
        windows->StoreSettings();
        mainWindow.close();
    });
    // A log-out reaches us through the session manager, which may let us ask.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainWindow, [&](QSessionManager& manager) {
        windows->StoreSettings();
        TQtSessionEnd session(manager);
        mainWindow.Saving().CommitSessionData(session);
    });
    // Listening once the first activation is done: when the socket answers,
    // the program is fully up, with the picture of the command line open.
    QObject::connect(&mainWindow, &TfrmTwain::FirstActivationDone, &guard, [&guard] { guard.Listen(); });
    QObject::connect(&mainWindow, &TfrmTwain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // 10. Run until the main window closes.
    mainWindow.show();
    const int result = app.exec();

    // The end: windows first, then the options write config.xml (and drop a
    // config.ini), then help closes its windows; the marker goes last.
    windows.reset();
    options.reset();
    SetOptions(nullptr);
    help.reset();
    return result;
}
