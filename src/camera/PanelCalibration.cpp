/*
 * A combo box whose row 0 is always "no calibration", with the calibrations in rows 1 onward, so
 * row = index + 1.
 */
#include "camera/PanelCalibration.h"

#include <QComboBox>

TPanelCalibration::TPanelCalibration(QWidget* parent) : QObject(parent)
{
    list_ = new QComboBox(parent);
    list_->setObjectName(QStringLiteral("cbCalibration"));
    list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list_->setMinimumContentsLength(14); // "No calibration" whole
    list_->addItem(QString());
    // Only the operator's choice is passed on.
    connect(list_, &QComboBox::activated, this, [this](int row) {
        if (OnChosen)
            OnChosen(row - 1);
    });
    Retranslate();
}

void TPanelCalibration::Show(const std::vector<std::string>& names, int current)
{
    // Row 0 stays; only the old names go.
    while (list_->count() > 1)
        list_->removeItem(1);
    for (const std::string& name : names)
        list_->addItem(QString::fromStdString(name));
    // An out-of-range current, such as 2 with two names, selects row 0.
    list_->setCurrentIndex(current >= 0 && current < int(names.size()) ? current + 1 : 0);
}

void TPanelCalibration::Retranslate()
{
    list_->setItemText(0, tr("Bez kalibrace"));
    list_->setToolTip(tr("Kalibrace, se kterou se snímky pořizují"));
}
