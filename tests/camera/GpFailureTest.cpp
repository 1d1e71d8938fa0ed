// How the bridge tells why a libgphoto2 call failed: the kind of failure the
// program acts on, and a reason that keeps libgphoto2's words and says what
// to do where the user can do something. The facts are those libgphoto2
// 2.5.30 gives (its result codes and context messages); no camera is needed.

#include "camera/TarnApi.h"
#include "camera/gphoto2/GpFailure.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The message libgphoto2's USB port gives when claiming the interface fails,
// as the camera library passes it through the context.
std::string ClaimMessage(const char* why)
{
    // The cause in the parentheses is the only thing that differs between calls. That lets one
    // builder give both the busy text and the permission-denied text. The cases then tell these
    // two apart by that cause and by DeviceError.
    return std::string("An error occurred in the io-library ('Could not claim the USB device'): Could not claim "
                       "interface 0 (") +
           why +
           "). Make sure no other program (gvfs-gphoto2-volume-monitor) or kernel module (such as sdc2xx, stv680, "
           "spca50x) is using the device and you have read/write access to the device.";
}

// One row per failure. Result and ResultText are the libgphoto2 code and its text, and Message is
// the context text. Connecting and DeviceError are the facts gathered while opening. Kind is the
// expected TARN_ kind, and Says and DoesNotSay are substrings the reason must and must not
// contain.
struct TCase {
    const char* Name;
    int Result;
    const char* ResultText;
    std::string Message;
    bool Connecting;
    // An errno value seen on the device node. Zero means no error was recorded, as in every case
    // that is not about permission.
    int DeviceError;
    int Kind;
    std::vector<std::string> Says;
    std::vector<std::string> DoesNotSay;
};

} // namespace

TEST(GpFailure, EveryFailureHasAKindAndItsReason)
{
    // Port and connection failures (claim, I/O, find, timeout, read, model not found) expect
    // TARN_FAILED. States of the camera itself (busy, full card, no focus, unsupported, camera
    // error) expect TARN_REFUSED. Where Result is the generic GP_ERROR, only Message decides: "PTP
    // Device Busy" gives busy and "PTP Store Full" gives a full card.
    const std::vector<TCase> cases = {
        {"automounter holds the camera", GP_ERROR_IO_USB_CLAIM, "Could not claim the USB device",
         ClaimMessage("Device or resource busy"), true, 0, TARN_FAILED,
         {"gvfs-gphoto2-volume-monitor", "close the file manager", "unmount", "Device or resource busy"},
         {"permission"}},
        {"no permission to open the device", GP_ERROR_IO, "I/O problem",
         "An error occurred in the io-library ('I/O problem'): No error description available", true, EACCES,
         TARN_FAILED, {"permission denied", "/dev/bus/usb/001/004", "\"plugdev\"", "udev", "I/O problem"},
         {"gvfs"}},
        {"no permission to claim", GP_ERROR_IO_USB_CLAIM, "Could not claim the USB device",
         ClaimMessage("Permission denied"), true, EACCES, TARN_FAILED, {"permission denied", "udev"},
         {"file manager"}},
        {"unplugged", GP_ERROR_IO_USB_FIND, "Could not find the requested device on the USB port", "", false, 0,
         TARN_FAILED, {"no longer connected"}, {}},
        {"silent port", GP_ERROR_TIMEOUT, "Timeout reading from or writing to the port", "", false, 0, TARN_FAILED,
         {"did not answer"}, {}},
        {"broken read", GP_ERROR_IO_READ, "Error reading from the port", "", false, 0, TARN_FAILED, {}, {}},
        {"camera gone from the port", GP_ERROR_MODEL_NOT_FOUND, "Unknown model",
         "Could not detect any camera at port usb:001,004", false, 0, TARN_FAILED, {"Could not detect"}, {}},
        {"busy", GP_ERROR_CAMERA_BUSY, "I/O in progress", "", false, 0, TARN_REFUSED, {"busy"}, {}},
        {"PTP device busy", GP_ERROR, "Unspecified error", "PTP Device Busy", false, 0, TARN_REFUSED, {"busy"}, {}},
        {"card full", GP_ERROR, "Unspecified error", "PTP Store Full", false, 0, TARN_REFUSED,
         {"memory card is full"}, {}},
        {"card ran full during the capture", GP_ERROR_NO_MEMORY, "Out of memory",
         "Camera memorycard ran full during capture.", false, 0, TARN_REFUSED, {"memory card is full"}, {}},
        {"no space", GP_ERROR_NO_SPACE, "Not enough free space", "", false, 0, TARN_REFUSED, {"memory card is full"},
         {}},
        {"no focus", GP_ERROR, "Unspecified error", "Canon EOS Capture failed to release: Perhaps no focus?", false,
         0, TARN_REFUSED, {"could not focus", "Perhaps no focus?"}, {}},
        {"not supported", GP_ERROR_NOT_SUPPORTED, "Unsupported operation",
         "Sorry, your camera does not support generic capture", false, 0, TARN_REFUSED,
         {"does not support generic capture"}, {}},
        {"camera error", GP_ERROR_CAMERA_ERROR, "Camera could not complete operation", "", false, 0, TARN_REFUSED,
         {}, {}},
    };
    // Every case gets the same What, DeviceNode and DeviceGroup. So the permission case's expected
    // "/dev/bus/usb/001/004" and "\"plugdev\"" come from these facts, not from the libgphoto2
    // message.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGpFailureFacts facts;
        facts.What = "Doing it";
        facts.Result = c.Result;
        facts.ResultText = c.ResultText;
        facts.Message = c.Message;
        facts.Connecting = c.Connecting;
        facts.DeviceNode = "/dev/bus/usb/001/004";
        facts.DeviceError = c.DeviceError;
        facts.DeviceGroup = "plugdev";
        const TGpFailure failure = ClassifyGpFailure(facts);
        EXPECT_EQ(failure.Kind, c.Kind);
        // Whatever advice is added, the reason must contain "Doing it: " followed by the result
        // text, e.g. "Doing it: Could not claim the USB device".
        EXPECT_THAT(failure.Reason, HasSubstr(std::string("Doing it: ") + c.ResultText));
        for (const std::string& says : c.Says)
            EXPECT_THAT(failure.Reason, HasSubstr(says));
        // These checks keep advice for one cause out of another. The busy claim must not mention
        // permission, and the permission cases must not give the busy-device advice.
        for (const std::string& not_ : c.DoesNotSay)
            EXPECT_THAT(failure.Reason, Not(HasSubstr(not_)));
    }
}

// Only a port of the exact form "usb:BBB,DDD" is turned into a node path: "usb:001,004" becomes
// "/dev/bus/usb/001/004".
TEST(GpFailure, TheDeviceBehindAUsbPortIsLookedAt)
{
    TGpFailureFacts usb;
    LookAtUsbDevice("usb:001,004", usb);
    EXPECT_EQ(usb.DeviceNode, "/dev/bus/usb/001/004");
    // Another port type, an empty "usb:" and a port with a trailing character all leave DeviceNode
    // empty and DeviceError zero. A single stray "x" is enough to reject the port.
    for (const char* other : {"ptpip:127.0.0.1:15740:15740", "disk:/tmp", "usb:", "usb:001,004x"}) {
        SCOPED_TRACE(other);
        TGpFailureFacts facts;
        LookAtUsbDevice(other, facts);
        EXPECT_EQ(facts.DeviceNode, "");
        EXPECT_EQ(facts.DeviceError, 0);
    }
}
