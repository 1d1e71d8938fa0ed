#pragma once

#include "capture/graph/Interfaces.h"

#include <functional>

// A capture device's video inputs as a crossbar of its own, upstream of the
// capture filter: the inputs by connector type, routed to one output, the
// video decoder. The device selects and reports the input.
class TDeviceCrossbar final : public IAMCrossbar, public ISpecifyPropertyPages {
public:
    struct TInput {
        std::string Name;
        long PhysicalType = PhysConn_Video_Composite;
    };
    using TSelect = std::function<HRESULT(int input)>;
    using TCurrent = std::function<HRESULT(int& input)>;

    TDeviceCrossbar(std::vector<TInput> inputs, TSelect select, TCurrent current);

    const std::vector<TInput>& Inputs() const { return inputs_; }

    HRESULT get_PinCounts(long& outputCount, long& inputCount) override;
    HRESULT CanRoute(long outputIndex, long inputIndex) override;
    HRESULT Route(long outputIndex, long inputIndex) override;
    HRESULT get_IsRoutedTo(long outputIndex, long& inputIndex) override;
    HRESULT get_CrossbarPinInfo(bool isInput, long index, long& relatedIndex, long& physicalType) override;
    HRESULT get_CrossbarPinName(bool isInput, long index, std::string& name) override;
    HRESULT GetPages(std::vector<TGuid>& pages) override;

private:
    std::vector<TInput> inputs_;
    TSelect select_;
    TCurrent current_;
};

// The connector type an input's name tells ("S-Video", "Composite",
// "Television"), else the one its kind gives (a tuner is 1).
long ConnectorTypeOfInput(const std::string& name, bool tuner);
