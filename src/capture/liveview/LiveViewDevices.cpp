/*
 * Turns each registered frame provider into a device moniker for the video input category,
 * skipping any provider whose frame size is not yet known. Each moniker creates a new live-view
 * source on the same provider. Its device path is the prefix plus the provider's identity, which
 * IsLiveViewDevicePath recognizes.
 */
#include "capture/liveview/LiveViewDevices.h"

#include "capture/graph/Moniker.h"
#include "capture/graph/Uuids.h"
#include "capture/liveview/LiveViewSource.h"

#include <map>

namespace {
constexpr const char* kPathPrefix = "liveview:";
}

void EnumerateLiveViewDevices(const TGuid& category, std::vector<std::shared_ptr<IMoniker>>& monikers)
{
    if (category != CLSID_VideoInputDeviceCategory)
        return;
    for (const std::shared_ptr<IFrameProvider>& provider : FrameProviders()) {
        int w = 0, h = 0;
        provider->FrameSize(w, h);
        if (w <= 0 || h <= 0)
            continue;
        const std::string identity = provider->Identity();
        monikers.push_back(std::make_shared<TDeviceMoniker>(
            std::map<std::string, std::string>{
                {"FriendlyName", provider->Name()}, {"DevicePath", kPathPrefix + identity}, {"BusInfo", identity}},
            [provider](std::shared_ptr<IBaseFilter>& filter) -> HRESULT {
                filter = std::make_shared<TLiveViewSource>(provider);
                return S_OK;
            }));
    }
}

bool IsLiveViewDevicePath(const std::string& devicePath)
{
    // Searching backwards from position 0 matches only at the start, so "liveview:cam1" is true
    // and "x-liveview:" is false.
    return devicePath.rfind(kPathPrefix, 0) == 0;
}
