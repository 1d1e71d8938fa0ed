#pragma once

#include "camera/LiveVideoDevice.h"

#include <functional>

class TVideoCaptureCore;

// The live video control as the camera panel talks to it: device names,
// the saved configuration as name=value items, stream formats and the
// device controls of the capture card in use. Nothing here raises or shows
// a message; the control reports its own failures.
class TLiveVideoAdapter final : public ILiveVideoDevice {
public:
    explicit TLiveVideoAdapter(TVideoCaptureCore& control) : control_(control) {}

    // What needs a window of the caller's (the property page of "USB 2.0"
    // sticks is made as its child), supplied by the form; none answers false.
    std::function<bool(const std::string& caption)> OnReadPageButton;
    std::function<bool(const std::string& caption)> OnClickPageButton;
    std::function<bool()> OnResetInputDefaults;

    bool Initialize() override;
    std::vector<std::string> VideoDeviceNames() override;
    std::string VideoDeviceName() override;
    std::string NaturalVideoDevice() override;

    void ReadConfig(TCaptureConfig& config) override;
    void ApplyConfig(const TCaptureConfig& config) override;

    int VideoModeCount() override;
    TVideoModeInfo VideoModeAt(int index) override;
    std::optional<TStreamFormat> CurrentStreamFormat() override;

    int CaptureCardKind(const std::string& deviceName) override;
    bool RouteCrossbarInput(int connectorType) override;
    int RoutedInputType() override;
    bool SetTVStandard(int standard) override;
    int GetTVStandard() override;
    bool ReadPageButton(const std::string& caption) override;
    bool ClickPageButton(const std::string& caption) override;
    bool ResetInputDefaults() override;

    bool HasProcAmp() override;
    bool ProcAmpGet(int property, int& value) override;
    bool ProcAmpRange(int property, TProcAmpRange& range) override;
    bool ProcAmpSet(int property, int value) override;

    bool DeviceLost() override;
    bool ResumeLostDevice() override;

private:
    TVideoCaptureCore& control_;
};

// The configuration's comma text as items in their order, split at the
// first "=" of each (an item without one has an empty value), and back.
TCaptureConfig CaptureConfigOfText(const std::string& commaText);
std::string TextOfCaptureConfig(const TCaptureConfig& config);
