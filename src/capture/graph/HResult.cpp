/*
 * Turns result codes into the hex and words the capture messages show, and takes the errno back
 * out of codes built by HResultFromErrno.
 */
#include "capture/graph/HResult.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string HResultHex(HRESULT hr)
{
    char text[16];
    // E_FAIL gives "80004005" and S_FALSE gives "1"; eight digits and the terminator fit the 16
    // bytes.
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
    return text;
}

int ErrnoOfHResult(HRESULT hr)
{
    const auto code = static_cast<std::uint32_t>(hr);
    // Two codes of the platform share the layout and mean something else.
    if ((code & 0xFFFF0000u) != 0x80070000u || hr == E_OUTOFMEMORY || hr == E_INVALIDARG)
        return 0;
    // The low 16 bits are the errno, e.g. 80070013 gives 0x13, ENODEV.
    return static_cast<int>(code & 0xFFFFu);
}

namespace {

// The system's own text, in English whatever the locale (the program's
// messages are English).
std::string SystemText(int error)
{
    // strerrordesc_np returns null for a number it does not know, hence the numbered fallback.
    const char* text = strerrordesc_np(error);
    return text ? text : "Error " + std::to_string(error);
}

const char* const kJoinVideoGroup = "add your user to the group \"video\" and log in again";

} // namespace

std::string HResultWords(HRESULT hr)
{
    // Checked first because ErrnoOfHResult gives 0 for this code, which would leave the words
    // empty.
    if (hr == E_OUTOFMEMORY)
        return "Not enough memory";
    const int error = ErrnoOfHResult(hr);
    if (error == 0)
        return std::string();
    std::string words = SystemText(error);
    switch (error) {
    case EBUSY:
        words += ": another program may be using the video device";
        break;
    case EACCES:
    case EPERM:
        words += std::string(": ") + kJoinVideoGroup;
        break;
    case ENODEV:
    case ENXIO:
        words += ": the video device was disconnected";
        break;
    default:
        break;
    }
    return words;
}

std::string AccessHint(const std::string& path, int error)
{
    std::string line = path + ": " + SystemText(error);
    // Only refused access gets the group hint; other errors end after the system text.
    if (error == EACCES || error == EPERM)
        line += std::string(" - ") + kJoinVideoGroup;
    return line;
}
