// SetupWizard: makes the first configuration of Kavelo.

#include "wizard/SetupWizardDialog.h"
#include "shell/Translations.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SetupWizard"));
    TSetupWizard wizard;
    SwitchToEnglish();
    wizard.show();
    return app.exec();
}
