#pragma once

#include "capture/graph/BaseFilter.h"

#include <atomic>

// Passes a stream through and calls back for every sample; it accepts only
// the type set with SetMediaType (fields left empty accept anything).
class TSampleGrabber final : public TBaseFilter, public ISampleGrabber {
public:
    TSampleGrabber();
    TGuid ClassId() const override;
    std::string DefaultName() const override { return "SampleGrabber"; }

    HRESULT SetOneShot(bool oneShot) override;
    HRESULT SetMediaType(const TMediaType& mt) override;
    HRESULT GetConnectedMediaType(TMediaType& mt) override;
    HRESULT SetBufferSamples(bool buffer) override;
    HRESULT SetCallback(ISampleGrabberCB* callback, int which) override;

    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;
    std::vector<TMediaType> GetMediaTypes(const TBasePin& pin) override;
    HRESULT Receive(TBasePin& pin, const TMediaSample& sample) override;

protected:
    HRESULT OnRun() override;

private:
    TBasePin& input_;
    TBasePin& output_;
    TMediaType wanted_;
    bool oneShot_ = false;
    bool bufferSamples_ = false;
    ISampleGrabberCB* callback_ = nullptr;
    int which_ = 0;
    std::atomic<bool> done_{false};
};
