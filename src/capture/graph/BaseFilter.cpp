/*
 * Implements the pin and filter base classes our filters share. A connection starts at an output
 * pin's Connect, which tries media types through TryConnect. The input pin's ReceiveConnection
 * checks the type with its filter, then both filters' CompleteConnect hooks run, and a failure at
 * any step rolls back both sides. Pins reach their filter by reference, and the filter hands pins
 * out as shared pointers that share its own lifetime. Samples go from an output's Deliver to the
 * peer input's Receive and on into the filter's Receive hook. The helpers at the end stamp
 * converted frames and wrap them as samples for delivery.
 */
#include "capture/graph/BaseFilter.h"

#include "capture/graph/Uuids.h"
#include "capture/graph/VideoFrame.h"

TBasePin::TBasePin(TBaseFilter& filter, TPinDirection direction, std::string name, TGuid category)
    : filter_(filter), direction_(direction), name_(std::move(name)), category_(category)
{
}

std::shared_ptr<IBaseFilter> TBasePin::Filter() const
{
    // shared_from_this needs the filter to be owned by a shared_ptr already, and throws
    // std::bad_weak_ptr otherwise.
    return filter_.shared_from_this();
}

HRESULT TBasePin::ConnectionMediaType(TMediaType& mt) const
{
    if (!connected_)
        return VFW_E_NOT_CONNECTED;
    mt = type_;
    return S_OK;
}

std::vector<TMediaType> TBasePin::MediaTypes()
{
    return filter_.GetMediaTypes(*this);
}

HRESULT TBasePin::QueryAccept(const TMediaType& mt)
{
    // Any result other than S_OK, failure codes included, is reported as S_FALSE.
    return filter_.CheckMediaType(*this, mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT TBasePin::TryConnect(const std::shared_ptr<IPin>& receivePin, const TMediaType& mt)
{
    if (filter_.CheckMediaType(*this, mt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The pin must count as connected while the receiver completes, since a
    // receiver may ask about the connection (as a tee does for its outputs).
    peer_ = receivePin;
    connected_ = true;
    type_ = mt;
    // The receiver gets a pointer to this pin that keeps our filter alive.
    const HRESULT hr = receivePin->ReceiveConnection(filter_.PinRef(*this), mt);
    if (FAILED(hr)) {
        peer_.reset();
        connected_ = false;
        type_ = TMediaType();
        return hr;
    }
    // The output's filter completes last. If it fails, the receiver is disconnected as well, so
    // neither side keeps half a connection.
    const HRESULT done = filter_.CompleteConnect(*this, mt);
    if (FAILED(done)) {
        receivePin->Disconnect();
        peer_.reset();
        connected_ = false;
        type_ = TMediaType();
        return done;
    }
    return S_OK;
}

HRESULT TBasePin::Connect(const std::shared_ptr<IPin>& receivePin, const TMediaType* mt)
{
    // Only an output may start a connection, and only to an input.
    if (direction_ != TPinDirection::Output || !receivePin || receivePin->Direction() != TPinDirection::Input)
        return E_INVALIDARG;
    if (connected_ || receivePin->ConnectedTo())
        return VFW_E_ALREADY_CONNECTED;
    if (filter_.State() != TFilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    // A given type is tried alone, with no fallback to either list.
    if (mt)
        return TryConnect(receivePin, *mt);

    // Our types first, then the receiver's.
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (const TMediaType& t : MediaTypes()) {
        const HRESULT hr = TryConnect(receivePin, t);
        if (SUCCEEDED(hr))
            return hr;
        last = hr;
    }
    for (const TMediaType& t : receivePin->MediaTypes()) {
        const HRESULT hr = TryConnect(receivePin, t);
        if (SUCCEEDED(hr))
            return hr;
        last = hr;
    }
    // If every type was only refused, or none was offered, the result is
    // VFW_E_NO_ACCEPTABLE_TYPES; any other failure is passed on as the last one seen.
    return last == VFW_E_TYPE_NOT_ACCEPTED ? VFW_E_NO_ACCEPTABLE_TYPES : last;
}

HRESULT TBasePin::ReceiveConnection(const std::shared_ptr<IPin>& connector, const TMediaType& mt)
{
    if (direction_ != TPinDirection::Input || !connector)
        return E_INVALIDARG;
    if (connected_)
        return VFW_E_ALREADY_CONNECTED;
    if (filter_.State() != TFilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    const HRESULT check = filter_.CheckMediaType(*this, mt);
    if (check != S_OK)
        return FAILED(check) ? check : VFW_E_TYPE_NOT_ACCEPTED;
    peer_ = connector;
    connected_ = true;
    type_ = mt;
    const HRESULT hr = filter_.CompleteConnect(*this, mt);
    if (FAILED(hr)) {
        peer_.reset();
        connected_ = false;
        type_ = TMediaType();
        return hr;
    }
    return S_OK;
}

HRESULT TBasePin::Disconnect()
{
    // Disconnecting an unconnected pin is not an error and gives S_FALSE.
    if (!connected_)
        return S_FALSE;
    if (filter_.State() != TFilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    // Only this side is cleared, so the peer pin has to be disconnected by its own call.
    peer_.reset();
    connected_ = false;
    type_ = TMediaType();
    filter_.BreakConnect(*this);
    return S_OK;
}

HRESULT TBasePin::Receive(const TMediaSample& sample)
{
    if (direction_ != TPinDirection::Input)
        return E_UNEXPECTED;
    if (!connected_)
        return VFW_E_NOT_CONNECTED;
    return filter_.Receive(*this, sample);
}

bool TBasePin::Offers(const std::type_info& type) const
{
    // Output pins refuse the sample-receiving interface even though the class implements it.
    if (type == typeid(IMemInputPin) && direction_ != TPinDirection::Input)
        return false;
    return filter_.PinOffers(*this, type);
}

HRESULT TBasePin::Deliver(const TMediaSample& sample) const
{
    // peer_ is weak, so a peer that no longer exists gives S_FALSE instead of a call on a gone
    // object.
    const std::shared_ptr<IPin> peer = peer_.lock();
    if (!peer)
        return S_FALSE;
    auto* input = dynamic_cast<IMemInputPin*>(peer.get());
    return input ? input->Receive(sample) : E_NOINTERFACE;
}

TBaseFilter::~TBaseFilter() = default;

TBasePin& TBaseFilter::AddPin(TPinDirection direction, std::string name, TGuid category)
{
    pins_.push_back(std::make_unique<TBasePin>(*this, direction, std::move(name), category));
    return *pins_.back();
}

std::shared_ptr<IPin> TBaseFilter::PinRef(const TBasePin& pin)
{
    // The aliasing constructor points at the pin but shares ownership of the filter, so a holder
    // keeps the pin and its filter alive together.
    return std::shared_ptr<IPin>(shared_from_this(), const_cast<TBasePin*>(&pin));
}

std::shared_ptr<TBasePin> TBaseFilter::PinRef(std::size_t index)
{
    if (index >= pins_.size())
        return nullptr;
    return std::shared_ptr<TBasePin>(shared_from_this(), pins_[index].get());
}

std::vector<std::shared_ptr<IPin>> TBaseFilter::EnumPins()
{
    std::vector<std::shared_ptr<IPin>> pins;
    pins.reserve(pins_.size());
    for (const auto& p : pins_)
        pins.push_back(PinRef(*p));
    return pins;
}

HRESULT TBaseFilter::JoinFilterGraph(IFilterGraph* graph, const std::string& name)
{
    graph_ = graph;
    name_ = graph ? name : std::string();
    eventSink_ = graph ? dynamic_cast<IMediaEventSink*>(graph) : nullptr;
    return S_OK;
}

HRESULT TBaseFilter::Run()
{
    // Running twice is harmless, and OnRun is not called again.
    if (state_ == TFilterState::Running)
        return S_OK;
    const HRESULT hr = OnRun();
    if (SUCCEEDED(hr))
        state_ = TFilterState::Running;
    return hr;
}

HRESULT TBaseFilter::Stop()
{
    if (state_ == TFilterState::Stopped)
        return S_OK;
    const HRESULT hr = OnStop();
    // The state becomes Stopped even when OnStop fails, so connections can change afterwards while
    // the error is still returned.
    state_ = TFilterState::Stopped;
    return hr;
}

std::vector<TMediaType> TBaseFilter::GetMediaTypes(const TBasePin&)
{
    return {};
}

HRESULT TBaseFilter::CompleteConnect(TBasePin&, const TMediaType&)
{
    return S_OK;
}

void TBaseFilter::BreakConnect(TBasePin&)
{
}

HRESULT TBaseFilter::Receive(TBasePin&, const TMediaSample&)
{
    return S_OK;
}

bool TBaseFilter::PinOffers(const TBasePin&, const std::type_info&) const
{
    // By default every pin offers every interface it implements.
    return true;
}

std::shared_ptr<IPin> FirstFreePin(const std::shared_ptr<IBaseFilter>& filter, TPinDirection direction)
{
    if (!filter)
        return nullptr;
    // Pins are checked in EnumPins order, which is the order they were added.
    for (const auto& pin : filter->EnumPins())
        if (pin->Direction() == direction && !pin->ConnectedTo())
            return pin;
    return nullptr;
}

TGuid PinMajorType(const std::shared_ptr<IPin>& pin)
{
    TMediaType mt;
    // A connected pin reports its connection's major type. An unconnected one reports its first
    // proposed type, or GUID_NULL when it proposes none, as the default GetMediaTypes does.
    if (SUCCEEDED(pin->ConnectionMediaType(mt)))
        return mt.majortype;
    const std::vector<TMediaType> types = pin->MediaTypes();
    return types.empty() ? GUID_NULL : types.front().majortype;
}

HRESULT TStreamControlPin::StopAt(std::int64_t, bool, std::uint32_t)
{
    // The time, extra-sample flag and cookie are ignored, and the hold takes effect at once.
    flowing_ = false;
    return S_OK;
}

HRESULT TStreamControlPin::StartAt(std::int64_t, std::uint32_t)
{
    flowing_ = true;
    return S_OK;
}

void StampFrame(TVideoFrame& frame, const TMediaSample& from, std::int64_t cpu0)
{
    frame.Sequence = from.Sequence;
    frame.ArrivalNs = from.ArrivalNs;
    // ConvertCpuNs measures thread CPU time, so cpu0 must be read on this same thread before the
    // conversion starts.
    frame.ConvertCpuNs = ThreadCpuNs() - cpu0;
}

HRESULT DeliverFrame(const TBasePin& output, std::shared_ptr<TVideoFrame> frame, const TMediaSample& from, std::int64_t cpu0)
{
    StampFrame(*frame, from, cpu0);
    TMediaSample out;
    out.Data = frame->Pixels.get();
    // Length is Stride times Height, row padding included; for example a stride of 7680 and a
    // height of 1080 give 8,294,400 bytes.
    out.Length = static_cast<std::size_t>(frame->Stride) * static_cast<std::size_t>(frame->Height);
    out.Stride = frame->Stride;
    out.ArrivalNs = from.ArrivalNs;
    out.Sequence = from.Sequence;
    // The frame moves into the sample last, after its pixels and size were read, so the sample
    // keeps the pixels behind Data alive while the receiver uses them.
    out.Frame = std::move(frame);
    return output.Deliver(out);
}
