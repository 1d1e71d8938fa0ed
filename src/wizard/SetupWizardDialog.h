#pragma once

#include <QString>
#include <QWizard>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

// The first-run wizard: asks for the folder pictures are saved to and the
// camera model, writes config.xml with these and every other default, then
// starts the program (or asks a running copy to reload). Cancelling writes
// nothing.
class TSetupWizard : public QWizard {
    Q_OBJECT
public:
    explicit TSetupWizard(QWidget* parent = nullptr);

    QLineEdit* eSaveFolder = nullptr;
    QPushButton* btnBrowse = nullptr;
    QComboBox* cbCamera = nullptr;

    // What runs after config.xml was written; by default the reload request
    // or the start of Kavelo. Tests replace it.
    std::function<void()> OnConfigurationWritten;
    // Error reporting; tests replace it.
    std::function<void(const QString&)> ShowError;

    // Writes config.xml; false (after reporting) when it cannot.
    bool WriteConfiguration();
    static void StartProgram();

    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    QWizardPage* welcome_ = nullptr;
    QWizardPage* folderPage_ = nullptr;
    QWizardPage* cameraPage_ = nullptr;
    class QLabel* welcomeText_ = nullptr;
    class QLabel* folderText_ = nullptr;
    class QLabel* cameraText_ = nullptr;
};
