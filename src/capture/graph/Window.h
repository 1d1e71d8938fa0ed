#pragma once

#include "capture/graph/Guid.h"
#include "capture/graph/HResult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IUnknown;
class TFrameSlot;

// A child surface that shows the frames of a renderer inside its owner window.
class IVideoSurface {
public:
    virtual ~IVideoSurface() = default;
    virtual void SetBounds(int x, int y, int width, int height) = 0;
    virtual void SetVisible(bool visible) = 0;
};

// A window of the program as the graph sees it: the target of posted
// messages (graph events, rendered frames) and the owner of video surfaces.
class TWindow {
public:
    virtual ~TWindow() = default;
    // Any thread. Queues the message for the window's own thread; never waits.
    virtual void PostMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) = 0;
    // GUI thread. A child surface showing the frames of the slot; none when
    // the window cannot show video.
    virtual std::unique_ptr<IVideoSurface> CreateVideoSurface(std::shared_ptr<TFrameSlot> frames) = 0;
    // GUI thread. Shows the property pages (by class) of the objects in a
    // modal frame owned by the window, at x, y of its client area, and
    // returns when it has closed; E_NOTIMPL for a window that cannot.
    virtual HRESULT ShowPropertyFrame(int, int, const std::string&, const std::vector<std::shared_ptr<IUnknown>>&,
                                      const std::vector<TGuid>&)
    {
        return E_NOTIMPL;
    }
};

using HWND = TWindow*;

constexpr long WS_CHILD = 0x40000000L;
constexpr long WS_CLIPSIBLINGS = 0x04000000L;
