/*
 * Widget-free control models. Every setter records the new value and then calls Changed, which
 * runs OnChanged. Most setters return early when nothing changes, but the slider's page size, line
 * size and frequency always notify. A list keeps its selection at -1 or a valid row, and a slider
 * keeps min ≤ max with the position inside the range.
 */
#include "camera/PanelControls.h"

#include <algorithm>
#include <utility>

TControlState::TControlState(std::string name, int tag) : name_(std::move(name)), tag_(tag) {}

void TControlState::Changed()
{
    if (OnChanged)
        OnChanged();
}

void TControlState::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    Changed();
}

void TControlState::SetVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    Changed();
}

void TControlState::SetCaption(const std::string& caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    Changed();
}

void TControlState::SetHint(const std::string& hint)
{
    if (hint_ == hint)
        return;
    hint_ = hint;
    Changed();
}

// --- lists

void TListControl::Clear()
{
    items_.clear();
    index_ = -1;
    Changed();
}

void TListControl::Add(const std::string& text, int code)
{
    items_.push_back({text, code, true});
    Changed();
}

void TListControl::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // The selection stays on the same item: with item 3 selected, deleting item 1 moves the
    // selection to 2.
    items_.erase(items_.begin() + index);
    if (index_ == index)
        index_ = -1;
    else if (index_ > index)
        --index_;
    Changed();
}

int TListControl::SelectedCode() const
{
    return HasSelection() ? items_[static_cast<std::size_t>(index_)].Code : 0;
}

void TListControl::SetItemIndex(int index)
{
    // Any index outside the items clears the selection instead of keeping the old one.
    const int selected = (index >= 0 && index < Count()) ? index : -1;
    if (selected == index_)
        return;
    index_ = selected;
    Changed();
}

void TListControl::Choose(int index)
{
    // Only an in-range greyed item is refused. An out-of-range index clears the selection and
    // still runs OnChange.
    if (index >= 0 && index < Count() && !items_[static_cast<std::size_t>(index)].Enabled)
        return;
    SetItemIndex(index);
    if (OnChange)
        OnChange();
}

void TListControl::SetItemEnabled(int index, bool enabled)
{
    if (index < 0 || index >= Count() || items_[static_cast<std::size_t>(index)].Enabled == enabled)
        return;
    items_[static_cast<std::size_t>(index)].Enabled = enabled;
    Changed();
}

// --- sliders

TSliderControl::TSliderControl(std::string name, int tag, int min, int max, int position)
    : TControlState(std::move(name), tag), min_(min), max_(std::max(min, max)),
      position_(std::clamp(position, min_, max_))
{
}

void TSliderControl::MoveTo(int position)
{
    // No clamping happens here; every caller clamps first.
    if (position == position_)
        return;
    position_ = position;
    Changed();
    if (OnChange)
        OnChange();
}

void TSliderControl::SetMin(int min)
{
    if (min > max_ || min == min_)
        return;
    min_ = min;
    Changed();
    // After the range is updated, a position outside it is moved in, which runs Changed and
    // OnChange again.
    MoveTo(std::max(position_, min_));
}

void TSliderControl::SetMax(int max)
{
    if (max < min_ || max == max_)
        return;
    max_ = max;
    Changed();
    MoveTo(std::min(position_, max_));
}

void TSliderControl::SetRange(int min, int max)
{
    // Moving from 0..10 to 20..30 sets the maximum first, because SetMin(20) would be ignored
    // while the maximum is 10. A position of 5 then ends at 20.
    if (min > max_) {
        SetMax(max);
        SetMin(min);
    } else {
        SetMin(min);
        SetMax(max);
    }
}

void TSliderControl::SetPosition(int position)
{
    MoveTo(std::clamp(position, min_, max_));
}

void TSliderControl::SetPageSize(int size)
{
    // Unlike the other setters, this one and the next two notify even when the value is the same.
    pageSize_ = size;
    Changed();
}

void TSliderControl::SetLineSize(int size)
{
    lineSize_ = size;
    Changed();
}

void TSliderControl::SetFrequency(int frequency)
{
    frequency_ = frequency;
    Changed();
}

// --- actions

TActionItem::TActionItem(std::string name, int tag, std::string category)
    : TControlState(std::move(name), tag), category_(std::move(category))
{
}

void TActionItem::SetChecked(bool checked)
{
    if (checked_ == checked)
        return;
    checked_ = checked;
    Changed();
}

void TActionItem::SetImageIndex(int index)
{
    if (imageIndex_ == index)
        return;
    imageIndex_ = index;
    Changed();
}
