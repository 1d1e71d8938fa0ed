/*
 * Adapts the live video control to the setup interface by forwarding each call either to the
 * control or to the free device-control functions that take it. Enum results are converted to int
 * and captions to QString on the way. Only a reference to the control is held, so the control must
 * outlive this object.
 */
#include "capture/SetupVideoLink.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/DeviceControls.h"
#include "capture/DeviceControlsUi.h"
#include "capture/VCap.h"

std::vector<std::string> TSetupVideoLink::VideoDeviceNames()
{
    // The list the control's indexes refer to, as it stands.
    return ::VideoDeviceNames(false);
}

std::string TSetupVideoLink::VideoDeviceName()
{
    return control_.VideoDeviceName();
}

void TSetupVideoLink::SelectDevicesByIndex(int videoIndex, int audioIndex, bool force)
{
    control_.SelectDevicesByIndex(videoIndex, audioIndex, force);
}

void TSetupVideoLink::TearDownGraph()
{
    control_.TearDownGraph();
}

bool TSetupVideoLink::ResetInputDefaults()
{
    // The control is passed twice: once as the device holder and once, by pointer, as the window
    // that hosts any driver page.
    return ::ResetInputDefaults(control_, &control_);
}

bool TSetupVideoLink::RouteCrossbarInput(int connectorType)
{
    return ::RouteCrossbarInput(control_, connectorType);
}

int TSetupVideoLink::RoutedInputType()
{
    return static_cast<int>(::RoutedInputType(control_));
}

bool TSetupVideoLink::SetTVStandard(int standard)
{
    return ::SetTVStandard(control_, standard);
}

int TSetupVideoLink::GetTVStandard()
{
    return static_cast<int>(::GetTVStandard(control_));
}

std::vector<TTVStandardChoice> TSetupVideoLink::ListTVStandards()
{
    std::vector<TTVStandardChoice> choices;
    // Each standard is copied into the interface's choice type, its value converted to int.
    for (const TTVStandardItem& item : ::ListTVStandards(control_))
        choices.push_back({item.Label, static_cast<int>(item.Value)});
    return choices;
}

bool TSetupVideoLink::HasPageButtons()
{
    return DeviceCardKind(control_) == 2;
}

bool TSetupVideoLink::ReadPageButton(const std::string& caption)
{
    // The caption names a control on the capture filter's property page; the control is the parent
    // of the page's dialog.
    return ::ReadPageButton(control_.VideoCaptureFilter(), &control_, QString::fromStdString(caption));
}

bool TSetupVideoLink::ClickPageButton(const std::string& caption)
{
    return ::ClickPageButton(control_.VideoCaptureFilter(), &control_, QString::fromStdString(caption));
}

void TSetupVideoLink::RescanDevices()
{
    control_.RescanDevices();
}
