/*
 * Turns the facts about a failed libgphoto2 call into a failure kind and a reason for the user.
 * ClassifyGpFailure takes the kind from the result code and puts a hint, chosen from the code or
 * from words in libgphoto2's message, before libgphoto2's own text. The device facts come from
 * LookAtUsbDevice; the permission hint names the node and group found there, or general ones when
 * they are empty.
 */
#include "camera/gphoto2/GpFailure.h"

#include "camera/TarnApi.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool Contains(const std::string& text, const char* part)
{
    // Lowers only the text, so each part passed in must already be lowercase.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(part) != std::string::npos;
}

// The port, the USB link or the camera on it failed: whatever was going on
// with the camera is over.
bool IsPortFailure(int result)
{
    switch (result) {
    case GP_ERROR_IO:
    case GP_ERROR_TIMEOUT:
    case GP_ERROR_UNKNOWN_PORT:
    case GP_ERROR_LIBRARY:
    case GP_ERROR_IO_SUPPORTED_SERIAL:
    case GP_ERROR_IO_SUPPORTED_USB:
    case GP_ERROR_IO_INIT:
    case GP_ERROR_IO_READ:
    case GP_ERROR_IO_WRITE:
    case GP_ERROR_IO_UPDATE:
    case GP_ERROR_IO_SERIAL_SPEED:
    case GP_ERROR_IO_USB_CLEAR_HALT:
    case GP_ERROR_IO_USB_FIND:
    case GP_ERROR_IO_USB_CLAIM:
    case GP_ERROR_IO_LOCK:
    case GP_ERROR_HAL:
    case GP_ERROR_MODEL_NOT_FOUND:
    case GP_ERROR_OS_FAILURE:
        return true;
    default:
        return false;
    }
}

bool IsPermissionProblem(const TGpFailureFacts& f)
{
    // The device's errno or libgphoto2's wording, in either of two phrasings, marks a permission
    // problem.
    return f.DeviceError == EACCES || f.DeviceError == EPERM || Contains(f.Message, "permission denied") ||
           Contains(f.Message, "access denied");
}

std::string PermissionHint(const TGpFailureFacts& f)
{
    const std::string node = f.DeviceNode.empty() ? "the camera's USB device" : f.DeviceNode;
    // An unknown or root-owned node gets plugdev in the advice.
    const std::string group = f.DeviceGroup.empty() || f.DeviceGroup == "root" ? "plugdev" : f.DeviceGroup;
    return "You may not use " + node + " (permission denied). Add your user to the group \"" + group +
           "\" (sudo adduser $USER " + group +
           "), log in again and plug the camera in again; the group is given to cameras by libgphoto2's udev "
           "rules (/lib/udev/rules.d/60-libgphoto2-6.rules, package libgphoto2-6)";
}

const char* const kAutomounterHint =
    "The camera is held by another program, usually the desktop's automounter (gvfs-gphoto2-volume-monitor): "
    "close the file manager's window showing the camera, or unmount the camera (in the file manager, or with "
    "\"gio mount -s gphoto2\"), then connect again";

// The first matching case wins: a busy camera whose message also mentions focus gets the busy
// hint.
std::string Hint(const TGpFailureFacts& f)
{
    // Permission counts only while connecting or on a failed USB claim; other claim failures get
    // the automounter hint below.
    if (IsPermissionProblem(f) && (f.Connecting || f.Result == GP_ERROR_IO_USB_CLAIM))
        return PermissionHint(f);
    if (f.Result == GP_ERROR_IO_USB_CLAIM || Contains(f.Message, "gvfs-gphoto2-volume-monitor"))
        return kAutomounterHint;
    if (f.Result == GP_ERROR_IO_USB_FIND)
        return "The camera is no longer connected";
    if (f.Result == GP_ERROR_MODEL_NOT_FOUND)
        return "No camera answers on this port any more";
    if (f.Result == GP_ERROR_TIMEOUT)
        return "The camera did not answer in time";
    if (f.Result == GP_ERROR_CAMERA_BUSY || Contains(f.Message, "device busy"))
        return "The camera is busy; try again in a moment";
    if (f.Result == GP_ERROR_NO_SPACE || Contains(f.Message, "store full") || Contains(f.Message, "ran full"))
        return "The memory card is full";
    if (Contains(f.Message, "focus"))
        return "The camera could not focus";
    return "";
}

} // namespace

TGpFailure ClassifyGpFailure(const TGpFailureFacts& f)
{
    TGpFailure failure;
    // Every code not listed in IsPortFailure, known or not, gives TARN_REFUSED.
    failure.Kind = IsPortFailure(f.Result) ? TARN_FAILED : TARN_REFUSED;
    std::string details = f.What + ": " + f.ResultText;
    // The message is added in parentheses only when present and not a copy of the result text.
    if (!f.Message.empty() && f.Message != f.ResultText)
        details += " (" + f.Message + ")";
    const std::string hint = Hint(f);
    failure.Reason = hint.empty() ? details : hint + ".\n" + details;
    return failure;
}

void LookAtUsbDevice(const std::string& port, TGpFailureFacts& facts)
{
    unsigned bus = 0, device = 0;
    char tail = 0;
    // Exactly two fields are required: a character after the device number fills tail and makes
    // the count 3, so that port is left alone.
    if (std::sscanf(port.c_str(), "usb:%u,%u%c", &bus, &device, &tail) != 2)
        return;
    char node[64];
    // "usb:1,4" becomes /dev/bus/usb/001/004.
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", bus, device);
    facts.DeviceNode = node;
    // errno is read only after access failed.
    facts.DeviceError = access(node, R_OK | W_OK) == 0 ? 0 : errno;
    struct stat st;
    if (stat(node, &st) == 0) {
        group g;
        group* found = nullptr;
        // getgrgid_r stores the group's strings in this buffer; a failed stat or lookup, or a
        // missing entry, leaves DeviceGroup as it was.
        std::vector<char> text(16384);
        if (getgrgid_r(st.st_gid, &g, text.data(), text.size(), &found) == 0 && found && found->gr_name)
            facts.DeviceGroup = found->gr_name;
    }
}
