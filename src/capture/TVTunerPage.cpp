/*
 * Builds a page with one spin box for the tuner's frequency in MHz and tunes the tuner to that
 * value on apply; the tuner itself reports and takes hertz.
 */
#include "capture/TVTunerPage.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include <cmath>

bool TTVTunerPage::Build(TPropertyPageDialog& dialog)
{
    tuner_ = Object<IAMTVTuner>();
    std::int64_t min = 0, max = 0, now = 0;
    // No page is built without a tuner or with an inverted range.
    if (!tuner_ || FAILED(tuner_->get_FrequencyRange(min, max)) || max < min)
        return false;
    // An unreadable frequency starts at the low end of the range.
    if (FAILED(tuner_->get_Frequency(now)))
        now = min;
    frequency_ = new QDoubleSpinBox(&dialog);
    frequency_->setAccessibleName(QStringLiteral("Frequency"));
    frequency_->setDecimals(4);
    frequency_->setSuffix(QStringLiteral(" MHz"));
    // Hertz are shown as MHz: 55250000 Hz reads 55.2500.
    frequency_->setRange(static_cast<double>(min) / 1e6, static_cast<double>(max) / 1e6);
    frequency_->setSingleStep(0.25);
    frequency_->setValue(static_cast<double>(now) / 1e6);
    QObject::connect(frequency_, &QDoubleSpinBox::valueChanged, &dialog, [this] { SetDirty(true); });
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Frequency:"), frequency_);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addStretch(1);
    return true;
}

HRESULT TTVTunerPage::OnApply()
{
    // The value is rounded back to whole hertz, so 55.25 MHz becomes 55250000.
    return tuner_->put_Frequency(std::llround(frequency_->value() * 1e6));
}
