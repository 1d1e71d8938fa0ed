#pragma once

#include "capture/PropertyPage.h"

class QComboBox;

// The analogue video decoder of a capture card: the TV standard it expects.
// A choice reaches the card at once; Cancel puts the standard back.
class TVideoDecoderPage final : public TPropertyPage {
protected:
    QString Title() const override { return QStringLiteral("Video Decoder"); }
    bool Build(TPropertyPageDialog& dialog) override;
    HRESULT OnApply() override;
    void OnDeactivate(bool dirty) override;

private:
    std::shared_ptr<IAMAnalogVideoDecoder> decoder_;
    QComboBox* standards_ = nullptr;
    long baseline_ = 0;
};
