/*
 * Holds the live image page's state and carries it between the widgets and an ISetupVideo. Refresh
 * reads the device in use, its TV standards and its routed input into the fields. The ...Chosen
 * methods send the field the operator just changed to the device. One device family is driven
 * through its property page's buttons instead of the standard and crossbar calls, and
 * PageButtonDeviceSelected decides this on each call.
 */
#include "config/LiveImagePage.h"

#include <algorithm>
#include <cctype>

namespace {

// These are the connector type values that RouteCrossbarInput and RoutedInputType use.
constexpr int CompositeConnector = 2;
constexpr int SVideoConnector = 3;

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void TLiveImagePage::FillDevices()
{
    // The selection is kept by name, so it survives the list changing order; a device that has
    // gone leaves DeviceIndex at -1.
    const std::string selected = SelectedDevice();
    Devices = video_.VideoDeviceNames();
    DeviceIndex = DevicePosition(selected);
}

int TLiveImagePage::DevicePosition(const std::string& name) const
{
    const auto found = std::find(Devices.begin(), Devices.end(), name);
    return found == Devices.end() ? -1 : static_cast<int>(found - Devices.begin());
}

std::string TLiveImagePage::SelectedDevice() const
{
    if (DeviceIndex < 0 || DeviceIndex >= static_cast<int>(Devices.size()))
        return {};
    return Devices[static_cast<std::size_t>(DeviceIndex)];
}

bool TLiveImagePage::PageButtonDeviceSelected() const
{
    // The name matches case-insensitively and must be the whole name, and the device in use must
    // also report the property page.
    return UpperCase(SelectedDevice()) == PageButtonDevice && video_.HasPageButtons();
}

void TLiveImagePage::Refresh()
{
    // DeviceIndex is set first because PageButtonDeviceSelected, used below, reads the device
    // through it.
    DeviceIndex = DevicePosition(video_.VideoDeviceName());

    TVFormatIndex = -1;
    if (!PageButtonDeviceSelected()) {
        TVFormats = video_.ListTVStandards();
        const int standard = video_.GetTVStandard();
        for (std::size_t i = 0; i < TVFormats.size(); ++i) {
            // When the device's current standard is not in its list, TVFormatIndex stays -1.
            if (TVFormats[i].Value == standard) {
                TVFormatIndex = static_cast<int>(i);
                break;
            }
        }
    } else {
        // This device gets a fixed two-entry list; TVFormatChosen sends the chosen label as the
        // button caption.
        TVFormats = {{"PAL", 0}, {"NTSC", 1}};
        TVFormatIndex = video_.ReadPageButton("PAL") ? 0 : 1;
    }

    // A card that reports a composite or S-Video input can be switched; so
    // can the property page's card. A camera's own input is no choice.
    const int routed = video_.RoutedInputType();
    if (routed == CompositeConnector || routed == SVideoConnector) {
        InputEnabled = true;
        InputIndex = routed == CompositeConnector ? Composite : SVideo;
    } else if (routed == -1 && PageButtonDeviceSelected()) {
        InputEnabled = true;
        InputIndex = video_.ReadPageButton("Composite Video") ? Composite : SVideo;
    } else {
        InputEnabled = false;
        InputIndex = -1;
    }
}

void TLiveImagePage::DeviceChosen()
{
    // Choosing the device already in use leaves the device alone, but Refresh still runs.
    if (DeviceIndex >= 0 && SelectedDevice() != video_.VideoDeviceName()) {
        video_.SelectDevicesByIndex(DeviceIndex, -1, true);
        video_.ResetInputDefaults();
    }
    Refresh();
}

void TLiveImagePage::TVFormatChosen()
{
    if (TVFormatIndex < 0 || TVFormatIndex >= static_cast<int>(TVFormats.size()))
        return;
    const TTVStandardChoice& item = TVFormats[static_cast<std::size_t>(TVFormatIndex)];
    if (!PageButtonDeviceSelected())
        video_.SetTVStandard(item.Value);
    else
        video_.ClickPageButton(item.Label);
}

void TLiveImagePage::InputChosen()
{
    if (InputIndex != Composite && InputIndex != SVideo)
        return;
    const bool sVideo = InputIndex == SVideo;
    if (!PageButtonDeviceSelected())
        video_.RouteCrossbarInput(sVideo ? SVideoConnector : CompositeConnector);
    else
        video_.ClickPageButton(sVideo ? "S-Video" : "Composite Video");
}

void TLiveImagePage::RestoreDefaults()
{
    video_.ResetInputDefaults();
    Refresh();
}
