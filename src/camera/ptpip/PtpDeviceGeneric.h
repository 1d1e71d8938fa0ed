#pragma once

#include "camera/ptpip/PtpDevice.h"

// A camera that speaks plain PTP (ISO 15740): standard device properties
// only, InitiateCapture to the card with the ObjectAdded and CaptureComplete
// events, a writable focal length, ISO "automatic" as 0xFFFF and a macro
// focus mode. It is the camera the libgphoto2 bridge was first written for.
class TPtpDeviceGeneric : public TPtpDevice {
public:
    explicit TPtpDeviceGeneric(const TPtpIpCameraConfig& config);

protected:
    TShotRequest Shot() const override;
};
