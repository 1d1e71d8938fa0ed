/*
 * Shows the TV standards that the capture card's analogue video decoder reports as available, and
 * sends a choice to the card as soon as it is picked. Build keeps the standard in effect as the
 * baseline. OnApply reads the card again and makes that the new baseline. OnDeactivate writes the
 * baseline back when changes were left unapplied.
 */
#include "capture/VideoDecoderPage.h"

#include "capture/DeviceControls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

bool TVideoDecoderPage::Build(TPropertyPageDialog& dialog)
{
    decoder_ = Object<IAMAnalogVideoDecoder>();
    long available = 0;
    // Without a decoder, or with an empty bit mask of available formats, Build returns false and
    // no page is built.
    if (!decoder_ || FAILED(decoder_->get_AvailableTVFormats(available)) || available == 0)
        return false;
    // A baseline of 0 means the standard is unknown, and OnDeactivate then restores nothing.
    if (FAILED(decoder_->get_TVFormat(baseline_)))
        baseline_ = 0;
    standards_ = new QComboBox(&dialog);
    standards_->setAccessibleName(QStringLiteral("Video Standard"));
    // Each standard whose bit is set in the available mask is listed, with its value stored as the
    // item's data.
    for (const TTVFormat& f : TVFormats)
        if (f.Value & available)
            standards_->addItem(QString::fromLatin1(f.Label).trimmed(), QVariant::fromValue<qlonglong>(f.Value));
    // When the baseline is not among the items, findData gives -1 and nothing is selected.
    standards_->setCurrentIndex(standards_->findData(QVariant::fromValue<qlonglong>(baseline_)));
    QObject::connect(standards_, &QComboBox::activated, &dialog, [this](int i) {
        if (SUCCEEDED(decoder_->put_TVFormat(static_cast<long>(standards_->itemData(i).toLongLong()))))
            SetDirty(true);
        // The card is read back even after a failed put, so the box shows what the card actually
        // uses.
        long now = 0;
        if (SUCCEEDED(decoder_->get_TVFormat(now)))
            standards_->setCurrentIndex(standards_->findData(QVariant::fromValue<qlonglong>(now)));
    });
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Video Standard:"), standards_);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addStretch(1);
    return true;
}

HRESULT TVideoDecoderPage::OnApply()
{
    return decoder_->get_TVFormat(baseline_);
}

void TVideoDecoderPage::OnDeactivate(bool dirty)
{
    if (dirty && baseline_ != 0)
        decoder_->put_TVFormat(baseline_);
}
