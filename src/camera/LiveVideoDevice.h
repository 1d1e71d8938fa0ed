#pragma once

#include "camera/CaptureConfig.h"

#include <optional>
#include <string>
#include <vector>

// One video mode a device offers.
struct TVideoModeInfo {
    std::string SubType; // as the configuration writes it: 32 hexadecimal digits
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    double MaxFps = 0; // 0: the device does not say
};

// The frame size of the device's current stream format.
struct TStreamFormat {
    int Width = 0;
    int Height = 0;
};

struct TProcAmpRange {
    int Min = 0;
    int Max = 0;
    int Step = 0;
    int Default = 0;
};

// The video processing amplifier's properties, as the live image sliders' Tags.
enum TProcAmpProperty {
    papBrightness = 0,
    papContrast = 1,
    papHue = 2,
    papSaturation = 3,
};

// The live video control as the panel uses it: device choice, configuration,
// TV standard, input and picture controls. The form adapts the real capture
// control to it; tests give a fake. No operation raises or shows a message;
// failures answer false, -1 or nothing.
class ILiveVideoDevice {
public:
    virtual ~ILiveVideoDevice() = default;

    // Sets the control up; false when no video capture device exists.
    virtual bool Initialize() = 0;
    virtual std::vector<std::string> VideoDeviceNames() = 0;
    // The device in use ("" for none).
    virtual std::string VideoDeviceName() = 0;

    // Fills the configuration from the control.
    virtual void ReadConfig(TCaptureConfig& config) = 0;
    // Makes the control use the configuration: rebuilds and restarts the preview.
    virtual void ApplyConfig(const TCaptureConfig& config) = 0;

    virtual int VideoModeCount() = 0;
    virtual TVideoModeInfo VideoModeAt(int index) = 0;
    virtual std::optional<TStreamFormat> CurrentStreamFormat() = 0;

    // The family of a capture device; 2 is the one whose TV standard and
    // input are set only through buttons of its driver's property page.
    virtual int CaptureCardKind(const std::string& deviceName) = 0;
    // Connector types: 2 composite, 3 S-Video, 12 the decoder output.
    virtual bool RouteCrossbarInput(int connectorType) = 0;
    virtual int RoutedInputType() = 0;
    virtual bool SetTVStandard(int standard) = 0;
    virtual int GetTVStandard() = 0;
    virtual bool ReadPageButton(const std::string& caption) = 0;
    virtual bool ClickPageButton(const std::string& caption) = 0;
    // The card's own defaults: small RGB format, PAL-B, composite input.
    virtual bool ResetInputDefaults() = 0;

    virtual bool HasProcAmp() = 0;
    virtual bool ProcAmpGet(int property, int& value) = 0;
    virtual bool ProcAmpRange(int property, TProcAmpRange& range) = 0;
    // Sets the value with flags 0.
    virtual bool ProcAmpSet(int property, int value) = 0;

    // The device to use when the configured one is absent: a camera's live
    // view while no capture device (only synthetic ones, or none) is present;
    // "" when there is no such natural choice.
    virtual std::string NaturalVideoDevice() { return {}; }

    // The device in use went away and is awaited; nothing of it can be read.
    virtual bool DeviceLost() { return false; }
    // Once the lost device is back (under whatever node), uses it again as
    // it ran before it went; false while it is not back.
    virtual bool ResumeLostDevice() { return false; }
};
