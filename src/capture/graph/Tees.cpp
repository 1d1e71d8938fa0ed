/*
 * Two video tees. The smart tee accepts any video type on its input, offers its outputs only the
 * exact type the input connected with, and sends each sample to the capture pin only while that
 * pin is flowing, then always to preview. The infinite tee treats pin 0 as its input and every
 * later pin as an output. It adds a new numbered output once an output connects and none is left
 * free, and it hands each sample to every pin after the input, in index order.
 */
#include "capture/graph/Tees.h"

#include "capture/graph/Uuids.h"

TSmartTee::TSmartTee()
    : input_(AddPin(TPinDirection::Input, "Input")),
      capture_(AddPinOf<TStreamControlPin>(TPinDirection::Output, "Capture", PIN_CATEGORY_CAPTURE)),
      preview_(AddPin(TPinDirection::Output, "Preview", PIN_CATEGORY_PREVIEW))
{
}

TGuid TSmartTee::ClassId() const
{
    return CLSID_SmartTee;
}

HRESULT TSmartTee::CheckMediaType(const TBasePin& pin, const TMediaType& mt)
{
    if (&pin == &input_)
        return mt.majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    // Before the input connects, an output refuses every type, because there is nothing yet to
    // match.
    return input_.IsConnected() && mt == input_.Type() ? S_OK : S_FALSE;
}

std::vector<TMediaType> TSmartTee::GetMediaTypes(const TBasePin& pin)
{
    if (&pin != &input_ && input_.IsConnected())
        return {input_.Type()};
    return {};
}

HRESULT TSmartTee::Receive(TBasePin&, const TMediaSample& sample)
{
    if (capture_.Flowing())
        capture_.Deliver(sample);
    preview_.Deliver(sample);
    return S_OK;
}

TInfTee::TInfTee()
{
    AddPin(TPinDirection::Input, "Input");
    AddPin(TPinDirection::Output, "Output1");
    // Counts the outputs made so far, so the first one added in CompleteConnect is named Output2.
    outputs_ = 1;
}

TGuid TInfTee::ClassId() const
{
    return CLSID_InfTee;
}

HRESULT TInfTee::CheckMediaType(const TBasePin& pin, const TMediaType& mt)
{
    const auto input = PinRef(0);
    if (&pin == input.get())
        return S_OK;
    return input->IsConnected() && mt == input->Type() ? S_OK : S_FALSE;
}

std::vector<TMediaType> TInfTee::GetMediaTypes(const TBasePin& pin)
{
    const auto input = PinRef(0);
    if (&pin != input.get() && input->IsConnected())
        return {input->Type()};
    return {};
}

HRESULT TInfTee::CompleteConnect(TBasePin& pin, const TMediaType&)
{
    if (pin.Direction() == TPinDirection::Output && !FirstFreePin(shared_from_this(), TPinDirection::Output))
        AddPin(TPinDirection::Output, "Output" + std::to_string(++outputs_));
    return S_OK;
}

HRESULT TInfTee::Receive(TBasePin&, const TMediaSample& sample)
{
    for (std::size_t i = 1; i < PinCount(); ++i)
        PinRef(i)->Deliver(sample);
    return S_OK;
}
