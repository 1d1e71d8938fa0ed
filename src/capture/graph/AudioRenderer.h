#pragma once

#include "capture/graph/BaseFilter.h"

// Takes an audio stream and plays nothing: the program never plays sound,
// but an audio preview path must end somewhere.
class TAudioRenderer final : public TBaseFilter {
public:
    TAudioRenderer() { AddPin(TPinDirection::Input, "Audio Input pin (rendered)"); }
    TGuid ClassId() const override;
    std::string DefaultName() const override { return "Audio Renderer"; }
    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;
};
