#pragma once

#include "camera/CameraPanelHost.h"
#include "camera/CaptureConfig.h"
#include "camera/LiveVideoDevice.h"
#include "camera/PanelControls.h"
#include "camera/PanelLayout.h"

#include <optional>
#include <string>

class TOptions;
class TLiveImageProp;

// The camera panel's live image: choosing and configuring the capture
// device, the stored live image settings, TV standard and input, the picture
// controls through the device's amplifier, the border zoom, the video's
// layout and the full-screen switch. Without a device (NoVideo) all of it
// does nothing, and the stored settings are left as they are.
class TLiveImage {
public:
    // video may be null: no live video at all.
    TLiveImage(ICameraPanelHost& host, TOptions& options, ILiveVideoDevice* video);
    TLiveImage(const TLiveImage&) = delete;
    TLiveImage& operator=(const TLiveImage&) = delete;

    // The picture sliders run opposite to the device value; Tag = amplifier property.
    TSliderControl tbBrightness{"tbBrightness", papBrightness, 0, 10, 0};
    TSliderControl tbContrast{"tbContrast", papContrast, 0, 10, 0};
    TSliderControl tbHue{"tbHue", papHue, 0, 10, 0};
    TSliderControl tbSaturation{"tbSaturation", papSaturation, 0, 10, 0};
    TSliderControl tbBorderZoom{"tbBorderZoom", 0, 0, 100, 10};
    TControlState btnDefault{"btnDefault", 0};
    TActionItem acFullscreen{"acFullscreen", 0};
    TControlState btnFullscreen{"btnFullscreen", 0};

    bool NoVideo() const { return noVideo_; }
    // Initializes the live video control; NoVideo when it finds no device.
    void InitializeVideo();

    void StartLiveVideo();
    // Video devices came or went: the first device to arrive starts the live
    // video; the lost device, back, starts again with the stored standard,
    // input and picture controls.
    void DevicesChanged();
    // The device in use went away and is awaited.
    bool DeviceLost() const { return !noVideo_ && video_ && video_->DeviceLost(); }
    bool LoadLiveImageSettings(const std::string& path);
    // Nothing while NoVideo: values never read must not replace stored ones.
    void SaveLiveImageSettings(const std::string& path);
    void LoadVideoAdjustments(bool reset);
    void VideoProcAmpChange(TSliderControl& slider);
    void btnDefaultClick();
    void tbBorderZoomChange();
    void ApplyTVFormatAndInput();
    void ReadBackVideoDevice();
    void SetTVFormat(int value);
    int ReadTVFormat(int value);
    // The advanced settings dialog closed: keep the standard chosen there.
    void GraphConfigClosed();

    // pnlVideoResize: the video's place in a video area of that client size.
    std::optional<TVideoRect> VideoLayout(int areaWidth, int areaHeight);

    void acFullscreenExecute();
    bool FullScreen() const { return acFullscreen.Checked(); }
    // True while the full-screen switch runs (the show handler skips its work).
    bool Switching() const { return switching_; }

private:
    TLiveImageProp& Settings();
    // Only for a device with the amplifier.
    void SetupProcAmpSlider(TSliderControl& slider, bool useDefault);
    // The stored picture controls, standard and input to the device in use.
    void ApplyStoredSettings();
    // A V4L2 driver forgets its controls when the device is unplugged or
    // the machine restarts: the stored values go to the device.
    void ApplyStoredPictureControls();
    std::vector<TVideoModeInfo> DeviceModes();
    // Puts the mode a first use starts in into the configuration; false without modes.
    bool SetFirstVideoMode(const std::vector<TVideoModeInfo>& modes);

    ICameraPanelHost& host_;
    TOptions& options_;
    ILiveVideoDevice* video_;
    TCaptureConfig graphConfig_;
    bool noVideo_ = true;
    bool switching_ = false;
    // The first device arrives while the program runs (see DevicesChanged).
    bool arriving_ = false;
    // The device in use was chosen because the configured one was absent.
    bool fallback_ = false;
};
