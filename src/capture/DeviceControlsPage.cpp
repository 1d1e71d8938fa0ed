/*
 * Builds a scrollable form from the device's control list and keeps it in step with the device.
 * Each heading control opens a new group box, and every other control gets a row whose widgets are
 * stored in a TRow. User edits go straight to the device through Change, which marks the page
 * dirty. Notices from the device arrive on another thread and are queued to the dialog's thread,
 * where Show updates ranges, states and values with signals blocked, so nothing echoes back. Build
 * records a baseline of writable values, OnApply moves the baseline forward, and OnDeactivate with
 * unapplied changes writes the baseline back.
 */
#include "capture/DeviceControlsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// Qt widgets take int, so 64-bit device values are clamped rather than wrapped. For example,
// 5000000000 becomes INT_MAX (2147483647) and -5000000000 becomes INT_MIN.
int ToInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// Buttons and class headings carry no readable value, so Values and Refresh never ask the device
// for one.
bool HasValue(const TDeviceControl& c)
{
    return c.Type != TDeviceControlType::Button && c.Type != TDeviceControlType::ClassHeading;
}

} // namespace

// Creates the widgets for one control, stores them in row so later updates can reach them, and
// wires user edits to Change with the control's id. Returns the widget to place in the form, or
// nullptr for a class heading.
QWidget* TDeviceControlsPage::MakeEditor(TRow& row, QWidget* parent)
{
    const TDeviceControl& c = row.Control;
    const std::uint32_t id = c.Id;
    const QString name = QString::fromStdString(c.Name);
    switch (c.Type) {
    case TDeviceControlType::Integer: {
        auto* box = new QWidget(parent);
        row.Slider = new QSlider(Qt::Horizontal, box);
        row.Number = new QSpinBox(box);
        row.Slider->setRange(ToInt(c.Minimum), ToInt(c.Maximum));
        row.Number->setRange(ToInt(c.Minimum), ToInt(c.Maximum));
        row.Slider->setSingleStep(ToInt(c.Step));
        row.Number->setSingleStep(ToInt(c.Step));
        // The page step is a sixteenth of the range, but never less than one step. For example, a
        // range of 0..255 with step 1 gives 255 / 16 = 15.
        row.Slider->setPageStep(std::max(ToInt(c.Step), ToInt((c.Maximum - c.Minimum) / 16)));
        row.Slider->setAccessibleName(name);
        row.Number->setAccessibleName(name);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(row.Slider, 1);
        layout->addWidget(row.Number);
        QSlider* slider = row.Slider;
        QSpinBox* number = row.Number;
        // The slider and spin box mirror each other. The blocker keeps the mirrored setValue from
        // emitting again, so one user move sends one Change, not two.
        QObject::connect(slider, &QSlider::valueChanged, box, [this, id, number](int v) {
            const QSignalBlocker block(number);
            number->setValue(v);
            Change(id, v);
        });
        QObject::connect(number, &QSpinBox::valueChanged, box, [this, id, slider](int v) {
            const QSignalBlocker block(slider);
            slider->setValue(v);
            Change(id, v);
        });
        return box;
    }
    case TDeviceControlType::Boolean:
        row.Check = new QCheckBox(parent);
        row.Check->setAccessibleName(name);
        // The device takes booleans as 1 or 0.
        QObject::connect(row.Check, &QCheckBox::toggled, parent, [this, id](bool on) { Change(id, on ? 1 : 0); });
        return row.Check;
    case TDeviceControlType::Menu:
    case TDeviceControlType::IntegerMenu: {
        row.Menu = new QComboBox(parent);
        row.Menu->setAccessibleName(name);
        // Each item keeps the device's menu index as item data, because an item's position in the
        // list can differ from that index. ShowValue looks items up by this data.
        for (const auto& [index, text] : c.MenuItems)
            row.Menu->addItem(QString::fromStdString(text), QVariant::fromValue<qlonglong>(index));
        QComboBox* menu = row.Menu;
        // activated fires only when the user picks an item, never on setCurrentIndex, so showing a
        // device value does not write it back.
        QObject::connect(menu, &QComboBox::activated, parent, [this, id, menu](int i) { Change(id, menu->itemData(i).toLongLong()); });
        return menu;
    }
    case TDeviceControlType::Button:
        row.Button = new QPushButton(name, parent);
        QObject::connect(row.Button, &QPushButton::clicked, parent, [this, id] { Change(id, 1); });
        return row.Button;
    case TDeviceControlType::ClassHeading:
        break;
    }
    return nullptr;
}

// Returns false, without creating any widgets, when the object has no controls interface, when
// listing fails, or when the list is empty.
bool TDeviceControlsPage::Build(TPropertyPageDialog& dialog)
{
    controls_ = Object<IDeviceControls>();
    std::vector<TDeviceControl> controls;
    if (!controls_ || FAILED(controls_->GetControls(controls)) || controls.empty())
        return false;

    auto* scroll = new QScrollArea(&dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    QFormLayout* form = nullptr;
    // Each group box gets its own form, and later rows go into the newest one.
    const auto group = [&](const QString& title) {
        auto* box = new QGroupBox(title, content);
        form = new QFormLayout(box);
        column->addWidget(box);
    };
    // Clearing rows_ lets a second Build start fresh. Reserving space keeps rows_ from
    // reallocating while rows are added one by one.
    rows_.clear();
    rows_.reserve(controls.size());
    for (const TDeviceControl& c : controls) {
        if (c.Type == TDeviceControlType::ClassHeading) {
            group(QString::fromStdString(c.Name));
            continue;
        }
        // Controls that come before any heading still need a group to go in.
        if (!form)
            group(QStringLiteral("Controls"));
        rows_.push_back({c});
        TRow& row = rows_.back();
        // The form's parent widget is the group box, so editors and labels belong to it.
        QWidget* parent = form->parentWidget();
        QWidget* editor = MakeEditor(row, parent);
        // A button shows its name as its caption, so it spans the whole row with no label.
        if (row.Button) {
            form->addRow(editor);
        } else {
            auto* label = new QLabel(QString::fromStdString(c.Name), parent);
            label->setBuddy(editor);
            form->addRow(label, editor);
        }
    }
    column->addStretch(1);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The widgets first show the device's current values and states. The baseline is then read
    // from the device itself, so Cancel puts back what the page found.
    Refresh();
    baseline_ = Values();
    // The device tells of changes from its own thread; they are shown here.
    QObject* context = &dialog;
    // following_ is true only when the device accepted the listener. Otherwise Change reads every
    // control again after each edit. The list of changes is copied into the queued call, because
    // it must outlive the device thread's call.
    following_ = SUCCEEDED(controls_->SetControlListener([this, context](const std::vector<TDeviceControlChange>& changes) {
        QMetaObject::invokeMethod(context, [this, changes] { Show(changes); }, Qt::QueuedConnection);
    }));
    return true;
}

// The listener's lambda holds this, so it is removed before the page goes away.
TDeviceControlsPage::~TDeviceControlsPage()
{
    StopFollowing();
}

// Called from both OnDeactivate and the destructor; a second call finds following_ false and does
// nothing.
void TDeviceControlsPage::StopFollowing()
{
    if (following_)
        controls_->SetControlListener(nullptr);
    following_ = false;
}

// Changes are matched to rows by id, and ids with no row are skipped.
void TDeviceControlsPage::Show(const std::vector<TDeviceControlChange>& changes)
{
    for (const TDeviceControlChange& change : changes) {
        const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const TRow& r) { return r.Control.Id == change.Id; });
        if (row == rows_.end())
            continue;
        if (change.StateChanged) {
            row->Control.ReadOnly = change.ReadOnly;
            row->Control.Inactive = change.Inactive;
            ShowState(*row);
        }
        // Only integer rows have a slider. Their spin box is created alongside it, so both
        // pointers are set together.
        if (change.RangeChanged && row->Slider) {
            const QSignalBlocker a(row->Slider), b(row->Number);
            row->Slider->setRange(ToInt(change.Minimum), ToInt(change.Maximum));
            row->Number->setRange(ToInt(change.Minimum), ToInt(change.Maximum));
        }
        // The operator's hand on the slider wins over news of a value it already passed.
        if (change.ValueChanged && !(row->Slider && row->Slider->isSliderDown()))
            ShowValue(*row, change.Value);
    }
}

// A control is enabled only when it is neither read-only nor inactive. Pointers to widgets the row
// lacks are null and skipped.
void TDeviceControlsPage::ShowState(TRow& row)
{
    const bool enabled = !row.Control.ReadOnly && !row.Control.Inactive;
    for (QWidget* w : {static_cast<QWidget*>(row.Slider), static_cast<QWidget*>(row.Number), static_cast<QWidget*>(row.Check),
                       static_cast<QWidget*>(row.Menu), static_cast<QWidget*>(row.Button)})
        if (w)
            w->setEnabled(enabled);
}

// The blockers keep a shown device value from calling Change. For a menu value that matches no
// item, findData gives -1, which clears the selection. Button rows show nothing.
void TDeviceControlsPage::ShowValue(TRow& row, std::int64_t v)
{
    if (row.Slider) {
        const QSignalBlocker a(row.Slider), b(row.Number);
        row.Slider->setValue(ToInt(v));
        row.Number->setValue(ToInt(v));
    } else if (row.Check) {
        const QSignalBlocker block(row.Check);
        row.Check->setChecked(v != 0);
    } else if (row.Menu) {
        const QSignalBlocker block(row.Menu);
        row.Menu->setCurrentIndex(row.Menu->findData(QVariant::fromValue<qlonglong>(v)));
    }
}

// Reads from the device, not from the widgets. Read-only controls, valueless controls and failed
// reads are left out, so the map holds only values that can be written back.
std::map<std::uint32_t, std::int64_t> TDeviceControlsPage::Values() const
{
    std::map<std::uint32_t, std::int64_t> values;
    for (const TRow& row : rows_) {
        std::int64_t v = 0;
        if (HasValue(row.Control) && !row.Control.ReadOnly && SUCCEEDED(controls_->GetControlValue(row.Control.Id, v)))
            values[row.Control.Id] = v;
    }
    return values;
}

// Lists the controls again to pick up new inactive or read-only flags. A row whose control is
// missing from the new list, for example when the listing fails, keeps its previous flags but
// still has its value read.
void TDeviceControlsPage::Refresh()
{
    std::vector<TDeviceControl> now;
    controls_->GetControls(now);
    for (TRow& row : rows_) {
        const auto it = std::find_if(now.begin(), now.end(), [&](const TDeviceControl& c) { return c.Id == row.Control.Id; });
        if (it != now.end()) {
            row.Control.Inactive = it->Inactive;
            row.Control.ReadOnly = it->ReadOnly;
        }
        ShowState(row);
        std::int64_t v = 0;
        if (HasValue(row.Control) && SUCCEEDED(controls_->GetControlValue(row.Control.Id, v)))
            ShowValue(row, v);
    }
}

// The page is marked dirty only when the device accepted the value.
void TDeviceControlsPage::Change(std::uint32_t id, std::int64_t value)
{
    if (SUCCEEDED(controls_->SetControlValue(id, value)))
        SetDirty(true);
    // One control may change others (an automatic mode, a reset button), and
    // a refused value shows as what the device kept: a device that tells of
    // its changes is followed, any other read again.
    if (!following_)
        Refresh();
}

// The applied values become the baseline, so a later Cancel returns to them rather than to the
// values found when the page opened.
HRESULT TDeviceControlsPage::OnApply()
{
    baseline_ = Values();
    return S_OK;
}

// Stops listening first, then writes back only baseline values that differ from what the device
// has now. For example, a baseline of 128 with a current 140 writes 128. A control that can no
// longer be read is left as it is.
void TDeviceControlsPage::OnDeactivate(bool dirty)
{
    StopFollowing();
    if (!dirty)
        return;
    const auto now = Values();
    for (const auto& [id, value] : baseline_)
        if (const auto it = now.find(id); it != now.end() && it->second != value)
            controls_->SetControlValue(id, value);
}
