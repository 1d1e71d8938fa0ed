#pragma once

#include "config/LiveImagePage.h"

#include <QString>
#include <QWizard>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class TLiveImageControls;
class TOptions;

// The live video of the wizard's device page.
class IWizardVideo {
public:
    virtual ~IWizardVideo() = default;

    virtual ISetupVideo& Controls() = 0;
    // Starts the live video as the program would (the configured device,
    // else the one it chooses); false when no device can be shown.
    virtual bool Start() = 0;
    // The live picture, shown on the page while the wizard lives; may be null.
    virtual QWidget* Preview() = 0;
    // What the device uses goes into the options (CapSource, VideoFormat)
    // and, with its capture settings, into config.xml.
    virtual void Store(TOptions& options) = 0;
    // Frees the device for the program that takes it next.
    virtual void Stop() = 0;
    // From now on, changed runs (on this thread) whenever video devices came
    // or went, after the started video has followed them (a lost device
    // that is back runs again).
    virtual void WatchDevices(std::function<void()> changed) { (void)changed; }
    // The camera's own live view: the camera of this type is connected in
    // the background and, while it offers live view, listed as a device.
    virtual void OpenCamera(int cameraType) { (void)cameraType; }
    // Lets the camera go; returns once it is free for the program.
    virtual void CloseCamera() {}
};

// The setup wizard: the folder pictures are saved to, the camera model and,
// when a capture device is there, the live video device with its TV
// standard and input. Finish writes config.xml with these and every other
// setting as the program keeps it, then starts the program or asks a
// running copy to reload. Cancel writes nothing.
class TSetupWizard : public QWizard {
    Q_OBJECT
public:
    // video: null when there is no device page. fromSettings: started from
    // the running program's setup dialog, which has freed the live video
    // and waits for a reload request even when the wizard is cancelled.
    explicit TSetupWizard(IWizardVideo* video = nullptr, bool fromSettings = false, QWidget* parent = nullptr);
    ~TSetupWizard() override;

    QLineEdit* eSaveFolder = nullptr;
    QPushButton* btnBrowse = nullptr;
    QComboBox* cbCamera = nullptr;
    TLiveImageControls* LiveImageControls = nullptr; // on the device page
    QPushButton* btnDeviceDefaults = nullptr;

    // What runs after config.xml was written; by default the reload request
    // or the start of Kavelo. Tests replace it.
    std::function<void()> OnConfigurationWritten;
    // What runs after Cancel when started from the setup dialog; by default
    // the reload request that gives the program its live video back.
    std::function<void()> OnCancelled;
    // Error reporting; tests replace it.
    std::function<void(const QString&)> ShowError;

    bool HasDevicePage() const { return devicePage_ != nullptr; }
    // The running program holds the camera, so the wizard left it alone and
    // says where its live view is chosen.
    bool CameraHeld() const { return cameraHeld_; }
    // Video devices came or went: a device page appears for the first one
    // and its lists follow.
    void DevicesChanged();

    // Writes config.xml; false (after reporting) when it cannot.
    bool WriteConfiguration();
    // A running copy reloads; without one, Kavelo is started.
    static void StartProgram();
    // The user's pictures folder, where a first configuration saves to.
    static QString DefaultPictureFolder();

    void accept() override;
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void AddDevicePage();
    void StartDevicePage();
    void ShowDevicePage();
    // Frees the device when this wizard started it.
    void StopVideo();
    // The camera is connected for its live view while the camera or the
    // device page shows, unless the running program holds it.
    void FollowCamera();
    void ShowCameraNote();

    IWizardVideo* video_;
    bool fromSettings_;
    QWidget* preview_ = nullptr;
    bool videoStarted_ = false;
    bool cameraHeld_ = false; // the running program holds the camera
    std::unique_ptr<TLiveImagePage> liveImage_;
    QWizardPage* welcome_ = nullptr;
    QWizardPage* folderPage_ = nullptr;
    QWizardPage* cameraPage_ = nullptr;
    QWizardPage* devicePage_ = nullptr;
    class QLabel* welcomeText_ = nullptr;
    class QLabel* folderText_ = nullptr;
    class QLabel* cameraText_ = nullptr;
    class QLabel* deviceText_ = nullptr;
    class QLabel* deviceDefaultsText_ = nullptr;
    class QLabel* cameraHeldText_ = nullptr;       // on the camera page
    class QLabel* deviceCameraHeldText_ = nullptr; // on the device page
};
