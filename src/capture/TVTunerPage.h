#pragma once

#include "capture/PropertyPage.h"

class QDoubleSpinBox;

// A TV tuner's frequency, in MHz within the tuner's range; tuned when the
// frame's OK or Apply is pressed.
class TTVTunerPage final : public TPropertyPage {
protected:
    QString Title() const override { return QStringLiteral("TV Tuner"); }
    bool Build(TPropertyPageDialog& dialog) override;
    HRESULT OnApply() override;

private:
    std::shared_ptr<IAMTVTuner> tuner_;
    QDoubleSpinBox* frequency_ = nullptr;
};
