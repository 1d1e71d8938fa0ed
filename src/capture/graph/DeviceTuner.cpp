/*
 * Serves a device's tuner from a fixed frequency range and two device callbacks; the range is
 * answered from the stored numbers, and frequency reads and writes go to the callbacks.
 */
#include "capture/graph/DeviceTuner.h"

#include "capture/graph/Uuids.h"

TDeviceTuner::TDeviceTuner(std::int64_t minHz, std::int64_t maxHz, TGet get, TSet set)
    : min_(minHz), max_(maxHz), get_(std::move(get)), set_(std::move(set))
{
}

HRESULT TDeviceTuner::get_FrequencyRange(std::int64_t& minHz, std::int64_t& maxHz)
{
    minHz = min_;
    maxHz = max_;
    return S_OK;
}

HRESULT TDeviceTuner::get_Frequency(std::int64_t& hz)
{
    return get_(hz);
}

HRESULT TDeviceTuner::put_Frequency(std::int64_t hz)
{
    // Both ends count as in range: with 48000000 to 860000000 Hz, 860000000 reaches the setter,
    // and 860000001 returns E_INVALIDARG without the device being asked.
    if (hz < min_ || hz > max_)
        return E_INVALIDARG;
    return set_(hz);
}

HRESULT TDeviceTuner::GetPages(std::vector<TGuid>& pages)
{
    pages = {CLSID_TVTunerPage};
    return S_OK;
}
