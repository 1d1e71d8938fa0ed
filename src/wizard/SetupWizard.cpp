// SetupWizard: makes the configuration of Kavelo, on the first start or when
// the setup dialog asks for it.

#include "config/SetupRules.h"
#include "shell/InstanceGuard.h"
#include "shell/ProgramIcon.h"
#include "shell/Translations.h"
#include "wizard/SetupWizardDialog.h"
#include "wizard/WizardVideo.h"

#include <QApplication>

#include <memory>

namespace {

// A running copy holds the capture device, unless its setup dialog freed it.
bool ProgramRunning()
{
    TInstanceGuard probe;
    return !probe.Acquire();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SetupWizard"));
    QApplication::setWindowIcon(ProgramIcon());

    const bool fromSettings = QApplication::arguments().contains(QString::fromLatin1(SetupWizardArgument));
    // Made without a device too: one plugged in while the wizard runs gets its page.
    std::unique_ptr<TWizardVideo> video;
    if (fromSettings || !ProgramRunning())
        video = std::make_unique<TWizardVideo>();
    TSetupWizard wizard(video.get(), fromSettings);
    SwitchToEnglish();
    wizard.show();
    return app.exec();
}
