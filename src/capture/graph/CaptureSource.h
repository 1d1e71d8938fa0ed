#pragma once

#include "capture/graph/BaseFilter.h"

class TCaptureSource;

// The output of a capture device, with its stream configuration.
class TCapturePin final : public TBasePin, public IAMStreamConfig, public IAMVideoControl, public ISpecifyPropertyPages {
public:
    TCapturePin(TBaseFilter& filter, TPinDirection direction, std::string name, TGuid category, TCaptureSource& source);

    HRESULT GetFormat(TMediaType& mt) override;
    HRESULT SetFormat(const TMediaType& mt) override;
    HRESULT GetNumberOfCapabilities(int& count, int& size) override;
    HRESULT GetStreamCaps(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps, AUDIO_STREAM_CONFIG_CAPS* audioCaps) override;
    HRESULT GetFrameRateList(int index, std::vector<std::int64_t>& intervals) override;
    // The stream's format page.
    HRESULT GetPages(std::vector<TGuid>& pages) override;

private:
    TCaptureSource& source_;
};

// Base of the device filters: one capture output whose format the device
// decides. A format changes only while the graph is stopped; while the pin
// is connected only the frame rate may change.
class TCaptureSource : public TBaseFilter {
public:
    bool IsSource() const override { return true; }
    bool PinOffers(const TBasePin& pin, const std::type_info& type) const override;

    // The device's side of the stream configuration.
    virtual HRESULT DeviceGetFormat(TMediaType& mt) = 0;
    virtual HRESULT DeviceSetFormat(const TMediaType& mt) = 0;
    virtual int DeviceCapabilityCount() = 0;
    virtual HRESULT DeviceCapability(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps,
                                     AUDIO_STREAM_CONFIG_CAPS* audioCaps) = 0;
    virtual HRESULT DeviceFrameIntervals(int, std::vector<std::int64_t>&) { return E_NOTIMPL; }

    HRESULT SetFormatChecked(const TMediaType& mt);

    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;
    std::vector<TMediaType> GetMediaTypes(const TBasePin& pin) override;

protected:
    TCaptureSource(TGuid pinCategory, std::string pinName);
    // Whether the device offers a stream configuration at all.
    virtual bool StreamConfigOffered() const { return true; }
    TCapturePin& Output() { return output_; }
    // Streaming thread.
    void NotifyGraph(long code);
    // Streaming thread: the device went away; the event names this filter.
    void NotifyDeviceLost();

private:
    TCapturePin& output_;
};

// Same subtype, format type, frame size and bit count: the parts of a video
// type a connection depends on.
bool SameVideoShape(const TMediaType& a, const TMediaType& b);
