#pragma once

#include "camera/ptpip/PtpDevice.h"
#include "camera/sim/SimLiveView.h"

// A Canon EOS as libgphoto2 2.5.30 drives it, modelled on the EOS 700D
// (camlibs/ptp2/cameras/canon-eos-700d.txt). Its settings are not PTP device
// properties but EOS properties, reported through the records of GetEvent and
// set with SetDevicePropValueEx (config.c camera_prepare_canon_eos_capture,
// ptp-pack.c ptp_unpack_CANON_changes). Capture is the remote release,
// half press then full press (library.c camera_trigger_canon_eos_capture),
// into the camera's memory for the computer to fetch or onto the card, as
// the EOS capture destination says. A RAW + JPEG quality makes two files
// from one capture, the CR2 first. No flash mode, no focal length, focus
// modes One Shot, AI Focus and AI Servo (manual focus is a switch on the
// lens), the mode dial at P. Live view is the EVF mode and output set through
// properties, then GetViewFinderData for each frame (library.c
// camera_capture_preview).
class TPtpDeviceEos : public TPtpDevice {
public:
    explicit TPtpDeviceEos(const TPtpIpCameraConfig& config);

    void EndSession() override;

protected:
    void SessionOpened() override;
    std::optional<TPtpResult> ExecuteVendor(std::uint16_t operation, const std::vector<std::uint32_t>& params,
                                            const std::vector<std::uint8_t>& dataOut,
                                            std::uint32_t transactionId) override;
    std::vector<std::uint16_t> Operations() const override;
    std::vector<std::uint16_t> Events() const override;
    TShotRequest Shot() const override;
    std::vector<TShotFile> ShotFiles() const override;
    void ShotTaken(const std::vector<std::uint32_t>& handles, TTarget target, std::uint32_t transaction) override;
    void Notify(TPtpEvent event) override;

private:
    struct TEosProperty {
        TPtpProperty Property;
        bool OnRequest = false; // reported only when RequestDevicePropValue asks
    };

    TEosProperty* FindEos(std::uint16_t code);
    std::int64_t EosValue(std::uint16_t code) const;
    bool ToHost() const;
    void Record(std::uint32_t type, const std::vector<std::uint8_t>& body);
    void ReportValue(std::uint16_t code);
    void ReportChoices(std::uint16_t code);
    void ReportFocus(bool sharp);
    TPtpResult SetValue(const std::vector<std::uint8_t>& data);
    TPtpResult Release(std::uint32_t how, std::uint32_t transaction);
    TPtpResult TakeRecords();
    TPtpResult ViewFinderData();

    std::vector<TEosProperty> eos_;
    std::vector<std::uint8_t> records_; // what the next GetEvent hands over
    bool remote_ = false;
    bool hostSpace_ = false;   // the computer has said how much room it has
    bool focusFailed_ = false; // since the half press
    TSimLiveView liveView_;
};
