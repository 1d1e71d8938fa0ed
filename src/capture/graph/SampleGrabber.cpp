/*
 * A pass-through filter with one input and one output pin. The input accepts types matching the
 * non-null fields of the type given to SetMediaType, and the output offers only the input's
 * connected type. Each received sample goes to an optional callback and is then delivered
 * downstream. In one-shot mode a single sample passes per run.
 */
#include "capture/graph/SampleGrabber.h"

#include "capture/graph/FaultPlan.h"
#include "capture/graph/Uuids.h"

TSampleGrabber::TSampleGrabber()
    : input_(AddPin(TPinDirection::Input, "Input")), output_(AddPin(TPinDirection::Output, "Output"))
{
}

TGuid TSampleGrabber::ClassId() const
{
    return CLSID_SampleGrabber;
}

HRESULT TSampleGrabber::SetOneShot(bool oneShot)
{
    oneShot_ = oneShot;
    return S_OK;
}

HRESULT TSampleGrabber::SetMediaType(const TMediaType& mt)
{
    if (input_.IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    wanted_ = mt;
    return S_OK;
}

HRESULT TSampleGrabber::GetConnectedMediaType(TMediaType& mt)
{
    return input_.ConnectionMediaType(mt);
}

HRESULT TSampleGrabber::SetBufferSamples(bool buffer)
{
    bufferSamples_ = buffer;
    return S_OK;
}

HRESULT TSampleGrabber::SetCallback(ISampleGrabberCB* callback, int which)
{
    // Receive reads callback_ and which_ while running, so they change only when stopped.
    if (State() != TFilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    if (which != 0 && which != 1)
        return E_INVALIDARG;
    callback_ = callback;
    which_ = which;
    return S_OK;
}

HRESULT TSampleGrabber::CheckMediaType(const TBasePin& pin, const TMediaType& mt)
{
    if (&pin == &output_)
        return input_.IsConnected() && mt == input_.Type() ? S_OK : S_FALSE;
    // When FaultRequested reports "grabber", the input refuses every type.
    if (FaultRequested("grabber"))
        return S_FALSE;
    // A null field of wanted_ matches anything, so the default wanted_ accepts every type.
    if (!wanted_.majortype.IsNull() && mt.majortype != wanted_.majortype)
        return S_FALSE;
    if (!wanted_.subtype.IsNull() && mt.subtype != wanted_.subtype)
        return S_FALSE;
    if (!wanted_.formattype.IsNull() && mt.formattype != wanted_.formattype)
        return S_FALSE;
    return S_OK;
}

std::vector<TMediaType> TSampleGrabber::GetMediaTypes(const TBasePin& pin)
{
    if (&pin == &output_ && input_.IsConnected())
        return {input_.Type()};
    return {};
}

HRESULT TSampleGrabber::OnRun()
{
    done_ = false;
    return S_OK;
}

HRESULT TSampleGrabber::Receive(TBasePin&, const TMediaSample& sample)
{
    // exchange returns the old flag, so only the first sample after OnRun passes. Later ones get
    // S_FALSE without callback or delivery.
    if (oneShot_ && done_.exchange(true))
        return S_FALSE;
    if (callback_) {
        // Nanoseconds to seconds: 1500000000 gives 1.5.
        const double time = static_cast<double>(sample.ArrivalNs) / 1e9;
        if (which_ == 1)
            callback_->BufferCB(time, sample.Data, sample.Length);
        else
            callback_->SampleCB(time, sample);
    }
    // Delivery waits until the callback returns, so a slow callback delays downstream.
    return output_.Deliver(sample);
}
