/*
 * Provides the device enumerator, which fills a moniker list for a category from each device
 * source in turn and then from the extra enumerator, if one is set. An empty list is reported as
 * S_FALSE.
 */
#include "capture/SystemDeviceEnum.h"

#include "capture/liveview/LiveViewDevices.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "capture/v4l2/V4L2Source.h"

#include <utility>

namespace {

TDeviceEnumerator& ExtraEnumerator()
{
    // A function-local static exists before any caller sets it, and it is shared by every
    // enumerator created.
    static TDeviceEnumerator extra;
    return extra;
}

class TSystemDeviceEnum final : public ICreateDevEnum {
public:
    HRESULT CreateClassEnumerator(const TGuid& category, std::vector<std::shared_ptr<IMoniker>>& monikers) override
    {
        // Earlier results are cleared, so each call lists only the devices present now.
        monikers.clear();
        EnumerateV4L2Devices(category, monikers);
        EnumerateSyntheticDevices(category, monikers);
        EnumerateLiveViewDevices(category, monikers);
        if (ExtraEnumerator())
            ExtraEnumerator()(category, monikers);
        return monikers.empty() ? S_FALSE : S_OK;
    }
};

} // namespace

HRESULT CreateSystemDeviceEnum(std::shared_ptr<ICreateDevEnum>& devEnum)
{
    devEnum = std::make_shared<TSystemDeviceEnum>();
    return S_OK;
}

TDeviceEnumerator SetExtraDeviceEnumerator(TDeviceEnumerator enumerator)
{
    // The previous enumerator is handed back so a test can restore it.
    return std::exchange(ExtraEnumerator(), std::move(enumerator));
}
