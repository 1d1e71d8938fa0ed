#include "wizard/WizardVideo.h"

#include "camera/CameraLiveViewLink.h"
#include "camera/CameraPanelHost.h"
#include "camera/LiveImage.h"
#include "camera/LiveVideoAdapter.h"
#include "camera/PanelVideoSettings.h"
#include "capture/CapDeviceCatalogue.h"
#include "capture/DeviceControls.h"
#include "capture/SetupVideoLink.h"
#include "capture/VCap.h"
#include "config/uOptionsObject.h"

#include <QObject>

namespace {

constexpr int CardKindWithPageButtons = 2;

// The live image needs no more of a window than its video area.
class TWizardHost final : public ICameraPanelHost {
public:
    void ShowMessage(const std::string&, TPanelMessageKind) override {}
    TPanelAnswer AskYesNoCancel(const std::string&) override { return TPanelAnswer::Cancel; }
    void ShowProgressWindow(const std::string&, int) override {}
    bool ProgressWindowVisible() const override { return false; }
    void CloseProgressWindow() override {}
    void SetProgressLabel(const std::string&) override {}
    void StepProgressWindow() override {}
    void ShowFullScreenProgress(int) override {}
    void StepFullScreenProgress() override {}
    void HideFullScreenProgress() override {}
    void ProcessEvents() override {}
    void ShowLiveVideo(bool) override {}
    void PictureCaptured() override {}
    void SetPollingTimer(bool) override {}
    std::string TimeText() override { return {}; }
    void SetCaption(const std::string&) override {}
    void ShowZoomMarker(bool) override {}
    void SetFullScreenWindow(bool) override {}
    void VideoLayoutChanged() override {}
};

} // namespace

struct TWizardVideo::TParts {
    TParts()
    {
        options.NoSave = true;
        // The panel's own settings of the control: what is stored is what the panel applies.
        UsePanelVideoSettings(control);
        // The stick's property page is made as a child of the control.
        device.OnReadPageButton = [this](const std::string& caption) { return link.ReadPageButton(caption); };
        device.OnClickPageButton = [this](const std::string& caption) { return link.ClickPageButton(caption); };
        device.OnResetInputDefaults = [this] { return link.ResetInputDefaults(); };
    }

    TWizardHost host;
    TOptions options; // the live image's: the configuration as it stands
    TVideoCapture control;
    TLiveVideoAdapter device{control};
    TSetupVideoLink link{control};
    TLiveImage live{host, options, &device};
    bool started = false;
    // What the camera's thread finds is handled on this thread. The link
    // goes first (its thread joined), so nothing is posted to a context gone.
    QObject context;
    TCameraLiveViewLink camera{std::string(), [context = &context](std::function<void()> f) {
                                   QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
                               }};
};

TWizardVideo::TWizardVideo() : parts_(std::make_unique<TParts>()) {}

TWizardVideo::~TWizardVideo() = default;

bool TWizardVideo::DevicePresent()
{
    return !VideoDeviceNames(true).empty();
}

ISetupVideo& TWizardVideo::Controls()
{
    return parts_->link;
}

bool TWizardVideo::Start()
{
    parts_->live.InitializeVideo();
    if (parts_->live.NoVideo())
        return false;
    parts_->live.StartLiveVideo();
    parts_->started = true;
    return true;
}

QWidget* TWizardVideo::Preview()
{
    return &parts_->control;
}

void TWizardVideo::Store(TOptions& options)
{
    TLiveImage& live = parts_->live;
    live.ReadBackVideoDevice();
    live.SaveLiveImageSettings(TOptions::ConfigXmlPath());
    options.CapSource = parts_->options.CapSource;
    // The property-page sticks know PAL and NTSC only, no standard value; a
    // webcam has none at all, and the one stored for a card stays.
    if (parts_->device.CaptureCardKind(options.CapSource) != CardKindWithPageButtons && !parts_->link.ListTVStandards().empty()
        && parts_->options.LiveImage)
        options.VideoFormat = parts_->options.LiveImage->TVFormat;
}

void TWizardVideo::Stop()
{
    parts_->started = false;
    parts_->control.TearDownGraph();
}

void TWizardVideo::WatchDevices(std::function<void()> changed)
{
    parts_->control.OnDevicesChanged = [this, changed = std::move(changed)] {
        // Only the video this wizard runs comes back; a stopped one is the program's.
        if (parts_->started)
            parts_->live.DevicesChanged();
        if (changed)
            changed();
    };
    parts_->control.WatchDevices();
}

void TWizardVideo::OpenCamera(int cameraType)
{
    parts_->camera.Open(cameraType);
}

void TWizardVideo::CloseCamera()
{
    parts_->camera.Close();
}
