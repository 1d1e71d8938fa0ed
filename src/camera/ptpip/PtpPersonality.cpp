/*
 * Create builds the device class for the configured personality, with any other value falling back
 * to the generic one. It then puts the configured starting pictures on it before returning it.
 */
#include "camera/ptpip/PtpDevice.h"
#include "camera/ptpip/PtpDeviceEos.h"
#include "camera/ptpip/PtpDeviceGeneric.h"
#include "camera/ptpip/PtpDeviceNikon.h"

std::unique_ptr<TPtpDevice> TPtpDevice::Create(const TPtpIpCameraConfig& config)
{
    std::unique_ptr<TPtpDevice> device;
    switch (config.Personality) {
    case TPtpIpCameraConfig::TPersonality::Nikon: device = std::make_unique<TPtpDeviceNikon>(config); break;
    case TPtpIpCameraConfig::TPersonality::Eos: device = std::make_unique<TPtpDeviceEos>(config); break;
    default: device = std::make_unique<TPtpDeviceGeneric>(config); break;
    }
    device->PutStoredPictures();
    return device;
}
