// SetupWizard: makes the configuration of Kavelo, on the first start or when
// the setup dialog asks for it.

#include "config/SetupRules.h"
#include "wizard/SetupWizardDialog.h"
#include "shell/Translations.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SetupWizard"));
    const bool fromSettings = QApplication::arguments().contains(QString::fromLatin1(SetupWizardArgument));
    TSetupWizard wizard(nullptr, fromSettings);
    SwitchToEnglish();
    wizard.show();
    return app.exec();
}
