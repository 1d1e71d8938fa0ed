#pragma once

#include <string>
#include <vector>

// One entry of a TV standard list: its label and its standard value.
struct TTVStandardChoice {
    std::string Label;
    int Value = 0;
};

// The live video control with its device controls, as the setup dialog and
// the setup wizard use them. No operation raises or shows a message;
// failures answer false, -1, 32 or an empty list.
class ISetupVideo {
public:
    virtual ~ISetupVideo() = default;

    virtual std::vector<std::string> VideoDeviceNames() = 0;
    // The device in use ("" for none).
    virtual std::string VideoDeviceName() = 0;
    // Uses the device at that place of VideoDeviceNames (audio -1: none).
    virtual void SelectDevicesByIndex(int videoIndex, int audioIndex, bool force) = 0;
    virtual void TearDownGraph() = 0;
    // The card's own defaults: small RGB format, PAL-B, composite input.
    virtual bool ResetInputDefaults() = 0;
    // Connector types: 2 composite, 3 S-Video.
    virtual bool RouteCrossbarInput(int connectorType) = 0;
    virtual int RoutedInputType() = 0;
    virtual bool SetTVStandard(int standard) = 0;
    virtual int GetTVStandard() = 0;
    virtual std::vector<TTVStandardChoice> ListTVStandards() = 0;
    // Whether the device in use has the property page of the "USB 2.0"
    // card family; a device merely so named (a webcam) has not.
    virtual bool HasPageButtons() = 0;
    // The buttons of the property page of the "USB 2.0" card family.
    virtual bool ReadPageButton(const std::string& caption) = 0;
    virtual bool ClickPageButton(const std::string& caption) = 0;
    // Looks for devices again (where arrivals and removals are not
    // announced); a change is told of later, not at once.
    virtual void RescanDevices() {}
};

// The live image page of the setup dialog (and of the setup wizard) without
// its widgets: the device list, the TV standard list and the input choice,
// each acting on the device at once. The form mirrors the fields and calls
// the handlers after the operator changed one.
class TLiveImagePage {
public:
    explicit TLiveImagePage(ISetupVideo& video) : video_(video) {}

    // The device whose standard and input are set only through its
    // property page's buttons, recognised by its whole name and that page.
    static constexpr const char* PageButtonDevice = "USB 2.0 CAPTURE";
    static constexpr int Composite = 0; // InputIndex of the two choices
    static constexpr int SVideo = 1;

    std::vector<std::string> Devices;     // cbDevices
    int DeviceIndex = -1;
    std::vector<TTVStandardChoice> TVFormats; // cbTVFormats
    int TVFormatIndex = -1;
    int InputIndex = -1;                  // rgInput: -1 none, Composite, SVideo
    bool InputEnabled = true;

    // Devices := the control's device names.
    void FillDevices();
    std::string SelectedDevice() const;
    // The place of the device of that name in Devices, -1 when it is not there.
    int DevicePosition(const std::string& name) const;
    // Shows the device in use, its standards and its input.
    void Refresh();
    // The operator chose DeviceIndex: another device is used at once, with
    // its defaults. Refresh follows.
    void DeviceChosen();
    // The operator chose TVFormatIndex / InputIndex: sent to the device.
    void TVFormatChosen();
    void InputChosen();
    // Restore: the card's defaults, then Refresh.
    void RestoreDefaults();

private:
    bool PageButtonDeviceSelected() const;

    ISetupVideo& video_;
};
