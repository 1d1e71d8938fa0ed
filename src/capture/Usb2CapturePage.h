#pragma once

#include "capture/PropertyPage.h"

class QRadioButton;

// The driver's own page of "USB 2.0" capture sticks: the video standard
// ("PAL", "NTSC") and the input ("Composite Video", "S-Video"), set on the
// device when the page is applied.
class TUsb2CapturePage final : public TPropertyPage {
protected:
    QString Title() const override { return QStringLiteral("Video Settings"); }
    bool Build(TPropertyPageDialog& dialog) override;
    HRESULT OnApply() override;

private:
    std::shared_ptr<IUsb2CaptureSettings> settings_;
    QRadioButton* pal_ = nullptr;
    QRadioButton* ntsc_ = nullptr;
    QRadioButton* composite_ = nullptr;
    QRadioButton* sVideo_ = nullptr;
};
