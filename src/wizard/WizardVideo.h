#pragma once

#include "wizard/SetupWizardDialog.h"

#include <memory>

// The wizard's live video: the capture control started and stored exactly
// as the camera panel starts and stores it, so the program shows the same
// device, standard and input when it takes over. The camera library is
// connected as the program connects it, so the camera's live view is listed
// under the name the program gives it.
class TWizardVideo final : public IWizardVideo {
public:
    TWizardVideo();
    ~TWizardVideo() override;
    TWizardVideo(const TWizardVideo&) = delete;
    TWizardVideo& operator=(const TWizardVideo&) = delete;

    // Whether a video capture device is there to show.
    static bool DevicePresent();

    ISetupVideo& Controls() override;
    bool Start() override;
    QWidget* Preview() override;
    void Store(TOptions& options) override;
    void Stop() override;
    void WatchDevices(std::function<void()> changed) override;
    void OpenCamera(int cameraType) override;
    void CloseCamera() override;

private:
    struct TParts;
    std::unique_ptr<TParts> parts_;
};
