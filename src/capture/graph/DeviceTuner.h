#pragma once

#include "capture/graph/Interfaces.h"

#include <functional>

// A capture card's TV tuner as a part of its own, upstream of the capture
// filter: the frequency it is tuned to, within its range. The device tunes.
class TDeviceTuner final : public IAMTVTuner, public ISpecifyPropertyPages {
public:
    using TGet = std::function<HRESULT(std::int64_t& hz)>;
    using TSet = std::function<HRESULT(std::int64_t hz)>;
    TDeviceTuner(std::int64_t minHz, std::int64_t maxHz, TGet get, TSet set);

    HRESULT get_FrequencyRange(std::int64_t& minHz, std::int64_t& maxHz) override;
    HRESULT get_Frequency(std::int64_t& hz) override;
    HRESULT put_Frequency(std::int64_t hz) override;
    HRESULT GetPages(std::vector<TGuid>& pages) override;

private:
    std::int64_t min_, max_;
    TGet get_;
    TSet set_;
};
