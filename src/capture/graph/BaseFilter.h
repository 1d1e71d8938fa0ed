#pragma once

#include "capture/graph/Interfaces.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class TBaseFilter;

// A pin of one of our filters. Connection rules are the platform's: an
// output pin proposes types (its own, then the input's), the input pin
// accepts one, and both filters learn of the connection. Connections change
// only while the filter is stopped.
class TBasePin : public IPin, public IMemInputPin {
public:
    TBasePin(TBaseFilter& filter, TPinDirection direction, std::string name, TGuid category = {});

    TPinDirection Direction() const override { return direction_; }
    std::string Name() const override { return name_; }
    std::shared_ptr<IBaseFilter> Filter() const override;
    TGuid Category() const override { return category_; }
    std::shared_ptr<IPin> ConnectedTo() const override { return peer_.lock(); }
    HRESULT ConnectionMediaType(TMediaType& mt) const override;
    std::vector<TMediaType> MediaTypes() override;
    HRESULT QueryAccept(const TMediaType& mt) override;
    HRESULT Connect(const std::shared_ptr<IPin>& receivePin, const TMediaType* mt) override;
    HRESULT ReceiveConnection(const std::shared_ptr<IPin>& connector, const TMediaType& mt) override;
    HRESULT Disconnect() override;
    HRESULT Receive(const TMediaSample& sample) override;
    bool Offers(const std::type_info& type) const override;

    bool IsConnected() const { return connected_; }
    const TMediaType& Type() const { return type_; }
    TBaseFilter& Owner() const { return filter_; }
    // Outputs, on the streaming thread: passes the sample to the connected input.
    HRESULT Deliver(const TMediaSample& sample) const;

private:
    HRESULT TryConnect(const std::shared_ptr<IPin>& receivePin, const TMediaType& mt);

    TBaseFilter& filter_;
    const TPinDirection direction_;
    const std::string name_;
    const TGuid category_;
    std::weak_ptr<IPin> peer_;
    bool connected_ = false;
    TMediaType type_;
};

// Common behaviour of our filters: pins, graph membership and state. Filters
// are always made by std::make_shared, since pins hand out references that
// share their filter's lifetime.
class TBaseFilter : public IBaseFilter, public std::enable_shared_from_this<TBaseFilter> {
public:
    ~TBaseFilter() override;

    std::vector<std::shared_ptr<IPin>> EnumPins() override;
    std::string Name() const override { return name_; }
    IFilterGraph* Graph() const override { return graph_; }
    HRESULT JoinFilterGraph(IFilterGraph* graph, const std::string& name) override;
    HRESULT Run() override;
    HRESULT Stop() override;
    TFilterState State() const override { return state_; }

    std::shared_ptr<IPin> PinRef(const TBasePin& pin);
    std::shared_ptr<TBasePin> PinRef(std::size_t index);
    std::size_t PinCount() const { return pins_.size(); }

    // Pin hooks. CheckMediaType decides what a pin accepts, GetMediaTypes what
    // an output proposes, CompleteConnect and BreakConnect follow connections.
    virtual HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) = 0;
    virtual std::vector<TMediaType> GetMediaTypes(const TBasePin& pin);
    virtual HRESULT CompleteConnect(TBasePin& pin, const TMediaType& mt);
    virtual void BreakConnect(TBasePin& pin);
    virtual HRESULT Receive(TBasePin& pin, const TMediaSample& sample);
    // Pins may decline interfaces too (a stream without configuration).
    virtual bool PinOffers(const TBasePin& pin, const std::type_info& type) const;
    // Whether frames sent to this filter will be used: a renderer whose
    // video is hidden answers false, so the costly conversion before it is skipped.
    virtual bool FramesWanted() const { return true; }

protected:
    TBaseFilter() = default;
    TBasePin& AddPin(TPinDirection direction, std::string name, TGuid category = {});
    // A pin of a derived kind, for pins with interfaces of their own.
    template <typename P, typename... Args>
    P& AddPinOf(Args&&... args)
    {
        auto pin = std::make_unique<P>(*this, std::forward<Args>(args)...);
        P& ref = *pin;
        pins_.push_back(std::move(pin));
        return ref;
    }
    virtual HRESULT OnRun() { return S_OK; }
    virtual HRESULT OnStop() { return S_OK; }
    // The graph's event sink, for notifications from the streaming thread.
    IMediaEventSink* EventSink() const { return eventSink_; }

private:
    std::vector<std::unique_ptr<TBasePin>> pins_;
    std::string name_;
    IFilterGraph* graph_ = nullptr;
    IMediaEventSink* eventSink_ = nullptr;
    TFilterState state_ = TFilterState::Stopped;
};

// Marks a frame made from a sample (its sequence and arrival, and the CPU
// time since cpu0 as its conversion time).
void StampFrame(TVideoFrame& frame, const TMediaSample& from, std::int64_t cpu0);
// Stamps the frame and passes it on from the output pin as a sample.
HRESULT DeliverFrame(const TBasePin& output, std::shared_ptr<TVideoFrame> frame, const TMediaSample& from, std::int64_t cpu0);

// The first unconnected pin of a direction, or none.
std::shared_ptr<IPin> FirstFreePin(const std::shared_ptr<IBaseFilter>& filter, TPinDirection direction);
// The major type a pin carries: its connection's, else its first preferred type's.
TGuid PinMajorType(const std::shared_ptr<IPin>& pin);

// A pin whose stream can be held: samples pass only while it is started.
class TStreamControlPin final : public TBasePin, public IAMStreamControl {
public:
    using TBasePin::TBasePin;
    HRESULT StopAt(std::int64_t time, bool sendExtra, std::uint32_t cookie) override;
    HRESULT StartAt(std::int64_t time, std::uint32_t cookie) override;
    bool Flowing() const { return flowing_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> flowing_{true};
};
