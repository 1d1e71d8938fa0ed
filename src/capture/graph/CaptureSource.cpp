/*
 * Gives a capture device's single output pin its stream configuration by forwarding each pin call
 * to the owning TCaptureSource, whose device hooks the subclasses supply. Format changes go
 * through SetFormatChecked. It allows them only while the graph is stopped and, once the pin is
 * connected, only when SameVideoShape still holds, so only the frame interval can move. Connection
 * negotiation offers and accepts nothing but the device's current format. The two notify helpers
 * post events to the graph's event sink when one is set.
 */
#include "capture/graph/CaptureSource.h"

#include "capture/graph/Uuids.h"

#include <cstdlib>

bool SameVideoShape(const TMediaType& a, const TMediaType& b)
{
    if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype)
        return false;
    BITMAPINFOHEADER ha, hb;
    // Both headers are read before comparing, so a type with a bitmap header never matches one
    // without. Height is compared by magnitude, so 640 x 480 bottom-up matches 640 x -480
    // top-down. The frame interval is not compared.
    const bool va = VideoBitmapHeader(a, ha), vb = VideoBitmapHeader(b, hb);
    if (va != vb)
        return false;
    if (!va)
        return a.Format == b.Format;
    return ha.biWidth == hb.biWidth && std::abs(ha.biHeight) == std::abs(hb.biHeight) && ha.biBitCount == hb.biBitCount;
}

TCapturePin::TCapturePin(TBaseFilter& filter, TPinDirection direction, std::string name, TGuid category, TCaptureSource& source)
    : TBasePin(filter, direction, std::move(name), category), source_(source)
{
}

HRESULT TCapturePin::GetFormat(TMediaType& mt)
{
    return source_.DeviceGetFormat(mt);
}

HRESULT TCapturePin::SetFormat(const TMediaType& mt)
{
    return source_.SetFormatChecked(mt);
}

HRESULT TCapturePin::GetNumberOfCapabilities(int& count, int& size)
{
    count = source_.DeviceCapabilityCount();
    size = static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS));
    return S_OK;
}

HRESULT TCapturePin::GetStreamCaps(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps, AUDIO_STREAM_CONFIG_CAPS* audioCaps)
{
    // An index past the device's list answers S_FALSE rather than a failure code.
    if (index < 0 || index >= source_.DeviceCapabilityCount())
        return S_FALSE;
    return source_.DeviceCapability(index, mt, videoCaps, audioCaps);
}

HRESULT TCapturePin::GetFrameRateList(int index, std::vector<std::int64_t>& intervals)
{
    // Cleared first, so the list is empty on every failure, including the E_NOTIMPL of a device
    // without interval lists.
    intervals.clear();
    if (index < 0 || index >= source_.DeviceCapabilityCount())
        return E_INVALIDARG;
    return source_.DeviceFrameIntervals(index, intervals);
}

HRESULT TCapturePin::GetPages(std::vector<TGuid>& pages)
{
    pages = {CLSID_StreamFormatPage};
    return S_OK;
}

TCaptureSource::TCaptureSource(TGuid pinCategory, std::string pinName)
    : output_(AddPinOf<TCapturePin>(TPinDirection::Output, std::move(pinName), pinCategory, *this))
{
}

bool TCaptureSource::PinOffers(const TBasePin&, const std::type_info& type) const
{
    if (type == typeid(IAMStreamConfig) || type == typeid(IAMVideoControl) || type == typeid(ISpecifyPropertyPages))
        return StreamConfigOffered();
    return true;
}

HRESULT TCaptureSource::SetFormatChecked(const TMediaType& mt)
{
    // The stopped check comes first, so a running graph reports VFW_E_NOT_STOPPED even when the
    // pin is connected.
    if (State() != TFilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    if (output_.IsConnected()) {
        TMediaType current;
        // While connected, a device whose format cannot be read refuses every change, as does a
        // format of another shape.
        if (FAILED(DeviceGetFormat(current)) || !SameVideoShape(current, mt))
            return VFW_E_ALREADY_CONNECTED;
    }
    return DeviceSetFormat(mt);
}

HRESULT TCaptureSource::CheckMediaType(const TBasePin&, const TMediaType& mt)
{
    TMediaType current;
    if (FAILED(DeviceGetFormat(current)))
        return S_FALSE;
    return SameVideoShape(current, mt) ? S_OK : S_FALSE;
}

std::vector<TMediaType> TCaptureSource::GetMediaTypes(const TBasePin&)
{
    TMediaType current;
    if (FAILED(DeviceGetFormat(current)))
        return {};
    return {current};
}

void TCaptureSource::NotifyGraph(long code)
{
    if (IMediaEventSink* sink = EventSink())
        sink->Notify(code, 0, 0);
}

void TCaptureSource::NotifyDeviceLost()
{
    if (IMediaEventSink* sink = EventSink())
        sink->Notify(EC_DEVICE_LOST, reinterpret_cast<std::intptr_t>(static_cast<IBaseFilter*>(this)), 0);
}
