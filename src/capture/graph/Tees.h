#pragma once

#include "capture/graph/BaseFilter.h"

// Splits a video stream into a capture output (which can be held) and a
// preview output, in that order.
class TSmartTee final : public TBaseFilter {
public:
    TSmartTee();
    TGuid ClassId() const override;
    std::string DefaultName() const override { return "Smart Tee"; }
    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;
    std::vector<TMediaType> GetMediaTypes(const TBasePin& pin) override;
    HRESULT Receive(TBasePin& pin, const TMediaSample& sample) override;

private:
    TBasePin& input_;
    TStreamControlPin& capture_;
    TBasePin& preview_;
};

// Copies a stream to every connected output; a new output appears whenever
// all are connected.
class TInfTee final : public TBaseFilter {
public:
    TInfTee();
    TGuid ClassId() const override;
    std::string DefaultName() const override { return "Infinite Pin Tee Filter"; }
    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;
    std::vector<TMediaType> GetMediaTypes(const TBasePin& pin) override;
    HRESULT CompleteConnect(TBasePin& pin, const TMediaType& mt) override;
    HRESULT Receive(TBasePin& pin, const TMediaSample& sample) override;

private:
    int outputs_ = 0;
};
