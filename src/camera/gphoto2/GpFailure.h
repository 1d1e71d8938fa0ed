#pragma once

#include <string>

// Why a libgphoto2 call failed, told in the program's terms: the kind of
// failure (TARN_FAILED, TARN_REFUSED, ... of TarnApi.h) and a reason that
// keeps libgphoto2's own words and, where the user can do something about
// it, says what.

struct TGpFailureFacts {
    std::string What;        // what the bridge was doing: "Taking a picture"
    int Result = 0;          // libgphoto2's result code
    std::string ResultText;  // gp_result_as_string of it
    std::string Message;     // the error text libgphoto2 gave through the context, if any
    bool Connecting = false; // while the connection was being opened
    // The USB device node behind a "usb:" port, when one was looked at: its
    // path, errno of opening it for reading and writing (0: allowed), and
    // the group owning it.
    std::string DeviceNode;
    int DeviceError = 0;
    std::string DeviceGroup;
};

struct TGpFailure {
    int Kind = 0;
    std::string Reason;
};

TGpFailure ClassifyGpFailure(const TGpFailureFacts& facts);

// Fills the device facts for a libgphoto2 USB port ("usb:001,004" is
// /dev/bus/usb/001/004); other ports are left alone.
void LookAtUsbDevice(const std::string& port, TGpFailureFacts& facts);
