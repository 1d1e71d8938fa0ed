#pragma once

#include <optional>
#include <string>

// Looks up a top-level window of the desktop by its window class.
class TWindowProbe {
public:
    virtual ~TWindowProbe() = default;
    // The caption (UTF-8) of the first top-level window of that class, or
    // nothing when there is none.
    virtual std::optional<std::string> FindWindowCaption(const std::string& windowClass) = 0;
};

// X11: matches the class part of WM_CLASS, reads _NET_WM_NAME or WM_NAME.
// Without an X display it finds nothing.
class TX11WindowProbe : public TWindowProbe {
public:
    std::optional<std::string> FindWindowCaption(const std::string& windowClass) override;
};

// The window tests of the instance guard (another copy, or a sibling edition,
// shows its main window): only the first 49 characters of a caption count.
bool AnotherCopyWindowFound(TWindowProbe& probe);

// Sets the class part of WM_CLASS of one of our own X11 windows, so that the
// probe of a second copy finds it. Does nothing off X11.
void SetX11WindowClass(unsigned long window, const std::string& instanceName, const std::string& className);
