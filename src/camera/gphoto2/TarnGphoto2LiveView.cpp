// The camera library's live view functions on libgphoto2: each frame is one
// gp_camera_capture_preview, on the connection's worker under libgphoto2's
// one lock and bounded like every other call, so a capture, a setting or a
// download never meets a frame being fetched. The driver itself takes the
// body out of live view for a capture and back (Nikon), or waits while it
// is busy (EOS).

#include "camera/gphoto2/GpBridge.h"

using namespace gpbridge;

namespace {

std::vector<std::uint8_t> FetchFrame(TBridge& b, std::uint64_t maxBytes)
{
    return OnCamera<std::vector<std::uint8_t>>(b, [maxBytes](TGpCamera& c) { return c.LiveViewFrame(maxBytes); });
}

} // namespace

extern "C" {

int32_t StartLiveView(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        if (b.Session->LiveView)
            return 1;
        // A body without live view says so on its first frame.
        b.Session->FirstFrame = FetchFrame(b, TARN_MAX_LIVEVIEW_BYTES);
        b.Session->LiveView = true;
        return 1;
    });
}

int32_t GetLiveViewFrame(int32_t cam, void* buffer, int32_t size)
{
    return Call<int32_t>(cam, 0, [buffer, size](TBridge& b) {
        if (!buffer || size <= 0)
            throw ERefused("GetLiveViewFrame needs a buffer and its size");
        if (!b.Session->LiveView)
            throw ERefused("Live view is not on (StartLiveView first)");
        std::vector<std::uint8_t> frame = std::move(b.Session->FirstFrame);
        b.Session->FirstFrame.clear();
        if (frame.empty())
            frame = FetchFrame(b, TARN_MAX_LIVEVIEW_BYTES);
        if (frame.size() > static_cast<std::uint64_t>(size))
            throw ERefused("The live view frame has " + std::to_string(frame.size()) + " bytes, the buffer " +
                           std::to_string(size));
        std::memcpy(buffer, frame.data(), frame.size());
        return static_cast<int32_t>(frame.size());
    });
}

int32_t StopLiveView(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        if (!b.Session->LiveView)
            return 1;
        b.Session->LiveView = false;
        b.Session->FirstFrame.clear();
        OnCameraDo(b, [](TGpCamera& c) { c.EndLiveView(); });
        return 1;
    });
}

} // extern "C"
