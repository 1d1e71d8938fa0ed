/*
 * Fills a property-page dialog with two combo boxes for a crossbar: one for its outputs, one for
 * the inputs that can be routed to the chosen output. Build creates and wires the widgets.
 * FillInputs rebuilds the input list from the device each time the output changes or a route is
 * made, so the selection follows the device's reported routing. Both combos store the pin index as
 * item data, so it stays apart from the row number once inputs are filtered.
 */
#include "capture/CrossbarPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

QString ConnectorTypeName(long type, bool input)
{
    const char* name = nullptr;
    switch (type) {
    case PhysConn_Video_Tuner:
        name = "Video Tuner";
        break;
    case PhysConn_Video_Composite:
        name = "Video Composite";
        break;
    case PhysConn_Video_SVideo:
        name = "Video SVideo";
        break;
    case PhysConn_Video_YRYBY:
        name = "Video YRYBY";
        break;
    case PhysConn_Video_SerialDigital:
        name = "Video SerialDigital";
        break;
    case PhysConn_Video_USB:
        name = "Video USB";
        break;
    case PhysConn_Video_VideoDecoder:
        name = "Video Decoder";
        break;
    default:
        // An unknown type shows its number, such as "Type 4096 In".
        return QStringLiteral("Type %1 %2").arg(type).arg(input ? "In" : "Out");
    }
    return QString::fromLatin1(name) + (input ? QStringLiteral(" In") : QStringLiteral(" Out"));
}

namespace {

QString PinText(IAMCrossbar& crossbar, bool input, long index)
{
    long related = 0, type = 0;
    // A pin reads like "2: Video Composite In (name)", with "?" in place of the type when the pin
    // info call fails.
    QString text = QString::number(index) + QStringLiteral(": ");
    text += SUCCEEDED(crossbar.get_CrossbarPinInfo(input, index, related, type)) ? ConnectorTypeName(type, input) : QStringLiteral("?");
    std::string name;
    if (SUCCEEDED(crossbar.get_CrossbarPinName(input, index, name)) && !name.empty())
        text += QStringLiteral(" (") + QString::fromStdString(name) + QStringLiteral(")");
    return text;
}

} // namespace

bool TCrossbarPage::Build(TPropertyPageDialog& dialog)
{
    // This is kept in a member because the signal handlers and FillInputs use it after Build
    // returns.
    crossbar_ = Object<IAMCrossbar>();
    long outputs = 0, inputs = 0;
    if (!crossbar_ || FAILED(crossbar_->get_PinCounts(outputs, inputs)) || outputs < 1)
        return false;
    outputs_ = new QComboBox(&dialog);
    inputs_ = new QComboBox(&dialog);
    outputs_->setAccessibleName(QStringLiteral("Output"));
    inputs_->setAccessibleName(QStringLiteral("Input"));
    // At most 64 outputs are offered, whatever the crossbar reports.
    for (long o = 0; o < std::min(outputs, 64L); ++o)
        outputs_->addItem(PinText(*crossbar_, false, o), QVariant::fromValue<qlonglong>(o));
    // The connections use the dialog as context, so they end when the dialog is destroyed.
    QObject::connect(outputs_, &QComboBox::activated, &dialog, [this] { FillInputs(); });
    QObject::connect(inputs_, &QComboBox::activated, &dialog, [this](int i) {
        // After routing, the list is rebuilt so the selection shows what the device now reports,
        // not merely what was clicked.
        crossbar_->Route(outputs_->currentData().toLongLong(), inputs_->itemData(i).toLongLong());
        FillInputs();
    });
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Output:"), outputs_);
    form->addRow(QStringLiteral("Input:"), inputs_);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addStretch(1);
    FillInputs();
    return true;
}

// The inputs that can go to the chosen output, the routed one selected.
void TCrossbarPage::FillInputs()
{
    const long output = outputs_->currentData().toLongLong();
    long outputs = 0, inputs = 0, routed = -1;
    // The pin counts are read again here rather than kept from Build.
    crossbar_->get_PinCounts(outputs, inputs);
    if (FAILED(crossbar_->get_IsRoutedTo(output, routed)))
        routed = -1;
    inputs_->clear();
    for (long i = 0; i < std::min(inputs, 64L); ++i)
        if (crossbar_->CanRoute(output, i) == S_OK) {
            inputs_->addItem(PinText(*crossbar_, true, i), QVariant::fromValue<qlonglong>(i));
            // If no listed input is the routed one, Qt leaves the first added item current.
            if (i == routed)
                inputs_->setCurrentIndex(inputs_->count() - 1);
        }
}
