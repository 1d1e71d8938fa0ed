/*
 * Builds the live image page's widgets and keeps them in step with a TLiveImagePage in both
 * directions. ShowPage copies the page's lists and indices into the widgets. The operator's
 * choices come back through signals that fire only on user action; each writes its index into the
 * page and then calls the matching On... handler, if one is set. RetranslateUi sets the texts, and
 * changeEvent reapplies them when the language changes.
 */
#include "config/LiveImageControls.h"

#include "config/LiveImagePage.h"
#include "shell/ErrorBox.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TLiveImageControls::TLiveImageControls(TLiveImagePage& page, QWidget* parent) : QWidget(parent), page_(page)
{
    lblDevice_ = new QLabel(this);
    cbDevices = new QComboBox(this);
    cbDevices->setObjectName(QStringLiteral("cbDevices"));
    lblTVFormat_ = new QLabel(this);
    cbTVFormats = new QComboBox(this);
    cbTVFormats->setObjectName(QStringLiteral("cbTVFormats"));
    rgInput = new QGroupBox(this);
    rgInput->setObjectName(QStringLiteral("rgInput"));
    rbComposite = new QRadioButton(rgInput);
    rbSVideo = new QRadioButton(rgInput);
    inputGroup_ = new QButtonGroup(this);
    // The button ids are the page's Composite and SVideo values, so the id that idClicked reports
    // can be stored as InputIndex unchanged.
    inputGroup_->addButton(rbComposite, TLiveImagePage::Composite);
    inputGroup_->addButton(rbSVideo, TLiveImagePage::SVideo);
    auto* inputLayout = new QVBoxLayout(rgInput);
    inputLayout->addWidget(rbComposite);
    inputLayout->addWidget(rbSVideo);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblDevice_);
    layout->addWidget(cbDevices);
    layout->addWidget(lblTVFormat_);
    layout->addWidget(cbTVFormats);
    layout->addWidget(rgInput);

    // activated and idClicked come from the operator only.
    connect(cbDevices, &QComboBox::activated, this, Guarded([this](int index) {
        page_.DeviceIndex = index;
        if (OnDeviceChosen)
            OnDeviceChosen();
    }));
    connect(cbTVFormats, &QComboBox::activated, this, Guarded([this](int index) {
        page_.TVFormatIndex = index;
        if (OnTVFormatChosen)
            OnTVFormatChosen();
    }));
    connect(inputGroup_, &QButtonGroup::idClicked, this, Guarded([this](int id) {
        page_.InputIndex = id;
        if (OnInputChosen)
            OnInputChosen();
    }));
    RetranslateUi();
}

void TLiveImageControls::RetranslateUi()
{
    lblDevice_->setText(tr("Zařízení"));
    lblTVFormat_->setText(tr("TV Formát"));
    rgInput->setTitle(tr("Vstup"));
    rbComposite->setText(tr("Kompozitní"));
    rbSVideo->setText(tr("S-Video"));
}

void TLiveImageControls::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void TLiveImageControls::ShowPage()
{
    cbDevices->clear();
    for (const std::string& name : page_.Devices)
        cbDevices->addItem(QString::fromStdString(name));
    // An index of -1, which the page uses for no choice, leaves the combo box showing no entry.
    cbDevices->setCurrentIndex(page_.DeviceIndex);
    cbTVFormats->clear();
    for (const TTVStandardChoice& item : page_.TVFormats)
        cbTVFormats->addItem(QString::fromStdString(item.Label), item.Value);
    cbTVFormats->setCurrentIndex(page_.TVFormatIndex);
    rgInput->setEnabled(page_.InputEnabled);
    // No choice at all must be showable too.
    inputGroup_->setExclusive(false);
    rbComposite->setChecked(page_.InputIndex == TLiveImagePage::Composite);
    rbSVideo->setChecked(page_.InputIndex == TLiveImagePage::SVideo);
    inputGroup_->setExclusive(true);
}
