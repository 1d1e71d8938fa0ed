// SetupWizard: makes the configuration of Kavelo, on the first start or when
// the setup dialog asks for it.

#include "config/SetupRules.h"
#include "wizard/SetupWizardDialog.h"
#include "shell/Translations.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SetupWizard"));
    QIcon icon(QStringLiteral(":/icons/kavelo-48.png"));
    icon.addFile(QStringLiteral(":/icons/kavelo-256.png"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kavelo"), icon));
    const bool fromSettings = QApplication::arguments().contains(QString::fromLatin1(SetupWizardArgument));
    TSetupWizard wizard(nullptr, fromSettings);
    SwitchToEnglish();
    wizard.show();
    return app.exec();
}
