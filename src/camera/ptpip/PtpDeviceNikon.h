#pragma once

#include "camera/ptpip/PtpDevice.h"
#include "camera/sim/SimLiveView.h"

// A Nikon DSLR as libgphoto2 2.5.30 drives it, modelled on the D3400
// (camlibs/ptp2/cameras/nikon-d3400.txt): it reports an MTP vendor extension
// with manufacturer "Nikon Corporation", so libgphoto2's fixup_cached_deviceinfo
// (library.c) switches to its Nikon code; capture goes through
// InitiateCaptureRecInMedia into the camera's memory (SDRAM) or onto the card,
// with DeviceReady and GetEvent polling (library.c camera_nikon_capture).
// ISO is a list of numbers with a separate "autoiso" switch; the focal length
// and the exposure program (the mode dial) are read only. Live view is
// StartLiveView, then GetLiveViewImage for each frame (library.c
// camera_capture_preview); a shot ends it.
class TPtpDeviceNikon : public TPtpDevice {
public:
    explicit TPtpDeviceNikon(const TPtpIpCameraConfig& config);

    void EndSession() override;

protected:
    std::optional<TPtpResult> ExecuteVendor(std::uint16_t operation, const std::vector<std::uint32_t>& params,
                                            const std::vector<std::uint8_t>& dataOut,
                                            std::uint32_t transactionId) override;
    std::vector<std::uint16_t> Operations() const override;
    std::vector<std::uint16_t> Events() const override;
    std::vector<std::uint16_t> ListedProperties() const override;
    const TObject* Find(std::uint32_t handle) const override;
    TShotRequest Shot() const override;
    void ShotTaken(const std::vector<std::uint32_t>& handles, TTarget target, std::uint32_t transaction) override;
    void Notify(TPtpEvent event) override;

private:
    bool FocusesAutomatically() const;
    TPtpResult TakeEventList();
    void SetLiveView(bool on);
    TPtpResult LiveViewImage();

    std::vector<TPtpEvent> queue_; // what GetEvent hands over next
    bool focusFailed_ = false;     // DeviceReady reports OutOfFocus once
    TSimLiveView liveView_;
};
