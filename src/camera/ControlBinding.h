#pragma once

#include "camera/PanelControls.h"

#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QAbstractSlider;
class QComboBox;
class QLabel;
class QWidget;

// Shows the panel's control models in their widgets and hands the operator's
// actions back to them. A model has one binding (it owns the model's
// OnChanged); the widget shows a property only when the model's property
// changed, so whichever of a command and its button was set last decides, as
// the panel's enabling rules expect.

// The display text of a list item; none: the item's own text.
using TItemText = std::function<QString(int index, const TListItem& item)>;

// Items, selection, enabled; the operator's choice runs the model's Choose.
void BindList(TListControl& model, QComboBox* box, TItemText text = {});
// Range, position, steps, ticks, enabled, hint; a move runs SetPosition.
void BindSlider(TSliderControl& model, QAbstractSlider* slider);
// Enabled and visible of a control without a value of its own; a caption set
// by the program (a label's) replaces the text.
void BindLabel(TControlState& model, QLabel* label);
void BindWidget(TControlState& model, QWidget* widget);
// A command and the buttons that run it: enabled, visible and checked go to
// every button, a hint set by the program becomes their tool tip.
void BindAction(TActionItem& model, const std::vector<QAbstractButton*>& buttons);
// A button with a model of its own (Tag, enabled) that runs a command.
void BindButton(TControlState& model, QAbstractButton* button);
