/*
 * Builds a page of two radio-button pairs, video standard and video input, starting from the
 * device's current video settings. On apply, both choices are written back to the device.
 */
#include "capture/Usb2CapturePage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

bool TUsb2CapturePage::Build(TPropertyPageDialog& dialog)
{
    settings_ = Object<IUsb2CaptureSettings>();
    bool ntsc = false, sVideo = false;
    if (!settings_ || FAILED(settings_->GetVideoSettings(ntsc, sVideo)))
        return false;
    // Each group box owns its two buttons; as siblings, Qt radio buttons exclude each other.
    const auto group = [&dialog](const QString& title, QRadioButton*& first, const QString& a, QRadioButton*& second, const QString& b) {
        auto* box = new QGroupBox(title, &dialog);
        first = new QRadioButton(a, box);
        second = new QRadioButton(b, box);
        auto* layout = new QHBoxLayout(box);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addStretch(1);
        return box;
    };
    auto* standard = group(QStringLiteral("Video Standard"), pal_, QStringLiteral("PAL"), ntsc_, QStringLiteral("NTSC"));
    auto* input = group(QStringLiteral("Video Input"), composite_, QStringLiteral("Composite Video"), sVideo_, QStringLiteral("S-Video"));
    (ntsc ? ntsc_ : pal_)->setChecked(true);
    (sVideo ? sVideo_ : composite_)->setChecked(true);
    // Any click marks the page dirty, even a click on the button that is already checked.
    for (QRadioButton* b : {pal_, ntsc_, composite_, sVideo_})
        QObject::connect(b, &QRadioButton::clicked, &dialog, [this] { SetDirty(true); });
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(standard);
    layout->addWidget(input);
    layout->addStretch(1);
    return true;
}

HRESULT TUsb2CapturePage::OnApply()
{
    if (!settings_)
        return E_UNEXPECTED;
    // Only the NTSC and S-Video buttons are read; when their partner is checked instead, that
    // means PAL or composite.
    return settings_->SetVideoSettings(ntsc_->isChecked(), sVideo_->isChecked());
}
