/*
 * Connects the panel's control models to Qt widgets in both directions. Each Bind function builds
 * a sync closure that copies the model into its widget, installs it as the model's OnChanged, and
 * either runs it or seeds the widget once. The operator's input goes back to the model through a
 * Qt signal wrapped by Guarded. A shared TShown snapshot, kept alive by the closure, records what
 * the widget last received, so enabled, visible, hint and caption are pushed only when the model's
 * value differs from it. Models are captured by reference and must outlive their widgets'
 * connections.
 */
#include "camera/ControlBinding.h"

#include "shell/ErrorBox.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>

#include <memory>

namespace {

// What the widget shows of a model's common properties, so that only a
// change is passed on.
struct TShown {
    bool Enabled;
    bool Visible;
    std::string Caption;
    std::string Hint;

    // The snapshot starts equal to the model, so the first ShowCommon changes nothing; this is why
    // each binder sets the initial enabled state itself.
    explicit TShown(const TControlState& m)
        : Enabled(m.Enabled()), Visible(m.Visible()), Caption(m.Caption()), Hint(m.Hint())
    {
    }
};

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

// Enabled, visible and hint of a widget, each when it changed.
void ShowCommon(const TControlState& model, TShown& shown, QWidget* widget)
{
    if (model.Enabled() != shown.Enabled) {
        shown.Enabled = model.Enabled();
        widget->setEnabled(shown.Enabled);
    }
    if (model.Visible() != shown.Visible) {
        shown.Visible = model.Visible();
        widget->setVisible(shown.Visible);
    }
    if (model.Hint() != shown.Hint) {
        shown.Hint = model.Hint();
        widget->setToolTip(Text(shown.Hint));
    }
}

} // namespace

void BindList(TListControl& model, QComboBox* box, TItemText text)
{
    auto shown = std::make_shared<TShown>(model);
    auto sync = [&model, box, text, shown] {
        // Keeps clear, addItems and setCurrentIndex from emitting the box's change signals while
        // the model is copied in.
        const QSignalBlocker block(box);
        QStringList items;
        for (int i = 0; i < model.Count(); ++i) {
            const TListItem& item = model.Items()[static_cast<std::size_t>(i)];
            items << (text ? text(i, item) : Text(item.Text));
        }
        QStringList current;
        for (int i = 0; i < box->count(); ++i)
            current << box->itemText(i);
        // The rows are rebuilt only when some text differs, so an unchanged list keeps its rows
        // and their enabled flags.
        if (items != current) {
            box->clear();
            box->addItems(items);
        }
        // Items the camera does not offer are shown greyed and cannot be picked.
        if (auto* itemModel = qobject_cast<QStandardItemModel*>(box->model())) {
            // Stops at the shorter of the model's items and the view's rows.
            for (int i = 0; i < model.Count() && i < itemModel->rowCount(); ++i) {
                if (QStandardItem* item = itemModel->item(i))
                    item->setEnabled(model.Items()[static_cast<std::size_t>(i)].Enabled);
            }
        }
        box->setCurrentIndex(model.ItemIndex());
        ShowCommon(model, *shown, box);
    };
    // Replaces any earlier handler, which is why a model can have only one binding.
    model.OnChanged = sync;
    // Set directly because the snapshot already matches the model, so ShowCommon would skip it.
    box->setEnabled(model.Enabled());
    sync();
    // activated fires only for the operator's choice, so the setCurrentIndex in sync never reaches
    // Choose.
    QObject::connect(box, &QComboBox::activated, box, Guarded([&model](int index) { model.Choose(index); }));
}

void BindSlider(TSliderControl& model, QAbstractSlider* slider)
{
    auto shown = std::make_shared<TShown>(model);
    auto sync = [&model, slider, shown] {
        // Without the blocker, setRange and setValue would emit valueChanged and run SetPosition
        // back into the model while it is being shown.
        const QSignalBlocker block(slider);
        slider->setRange(model.Min(), model.Max());
        slider->setValue(model.Position());
        slider->setPageStep(model.PageSize());
        slider->setSingleStep(model.LineSize());
        // Tick spacing exists only on QSlider; other sliders take just range, value and steps.
        if (auto* s = qobject_cast<QSlider*>(slider))
            s->setTickInterval(model.Frequency());
        ShowCommon(model, *shown, slider);
    };
    model.OnChanged = sync;
    slider->setEnabled(model.Enabled());
    sync();
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider,
                     Guarded([&model](int position) { model.SetPosition(position); }));
}

void BindLabel(TControlState& model, QLabel* label)
{
    auto shown = std::make_shared<TShown>(model);
    auto sync = [&model, label, shown] {
        ShowCommon(model, *shown, label);
        // ShowCommon leaves the caption alone, so a label compares its caption here separately.
        if (model.Caption() != shown->Caption) {
            shown->Caption = model.Caption();
            label->setText(Text(shown->Caption));
        }
    };
    model.OnChanged = sync;
    label->setEnabled(model.Enabled());
    // An empty caption leaves the text the label already has.
    if (!model.Caption().empty())
        label->setText(Text(model.Caption()));
}

void BindWidget(TControlState& model, QWidget* widget)
{
    auto shown = std::make_shared<TShown>(model);
    // Only the common properties follow the model; the widget gets no input connection.
    model.OnChanged = [&model, widget, shown] { ShowCommon(model, *shown, widget); };
    widget->setEnabled(model.Enabled());
}

void BindAction(TActionItem& model, const std::vector<QAbstractButton*>& buttons)
{
    struct TActionShown : TShown {
        using TShown::TShown;
        bool Checked = false;
    };
    auto shown = std::make_shared<TActionShown>(model);
    shown->Checked = model.Checked();
    auto sync = [&model, buttons, shown] {
        // Every difference is taken before the snapshot is updated and is then applied to each
        // button, so all buttons of one command end up alike.
        const bool enabled = model.Enabled() != shown->Enabled;
        const bool visible = model.Visible() != shown->Visible;
        const bool hint = model.Hint() != shown->Hint;
        const bool checked = model.Checked() != shown->Checked;
        shown->Enabled = model.Enabled();
        shown->Visible = model.Visible();
        shown->Hint = model.Hint();
        shown->Checked = model.Checked();
        for (QAbstractButton* b : buttons) {
            if (enabled)
                b->setEnabled(shown->Enabled);
            if (visible)
                b->setVisible(shown->Visible);
            if (hint)
                b->setToolTip(Text(shown->Hint));
            if (checked)
                b->setChecked(shown->Checked);
        }
    };
    model.OnChanged = sync;
    for (QAbstractButton* b : buttons) {
        b->setEnabled(model.Enabled());
        b->setChecked(model.Checked());
        // At binding time, buttons are hidden only for a hidden model and get a tool tip only for
        // a non-empty hint.
        if (!model.Visible())
            b->setVisible(false);
        if (!model.Hint().empty())
            b->setToolTip(Text(model.Hint()));
    }
}

void BindButton(TControlState& model, QAbstractButton* button)
{
    // A button with its own model shows only the common properties; what runs the command is
    // connected elsewhere.
    BindWidget(model, button);
}
