#pragma once

#include <functional>
#include <string>
#include <vector>

// Widget-free models of the camera panel's controls. The panel's logic sets
// them; the form shows each one in its widget (OnChanged) and hands the
// operator's actions back (Choose, SetPosition, the session's commands).
//
// The rules the camera sequences rely on live here: a slider runs its change
// handler whenever its position actually changes, whether the operator or the
// program moved it or a new range clamped it; a list selected by the program
// does not run its handler, only Choose (the operator) does.

// What every control has for the enabling rules.
class TControlState {
public:
    TControlState(std::string name, int tag);
    virtual ~TControlState() = default;
    TControlState(const TControlState&) = delete;
    TControlState& operator=(const TControlState&) = delete;

    const std::string& Name() const { return name_; }
    int Tag() const { return tag_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);

    // Called after every change of the model, so the form can show it.
    std::function<void()> OnChanged;

protected:
    void Changed();

private:
    std::string name_;
    int tag_;
    bool enabled_ = true;
    bool visible_ = true;
    std::string caption_;
    std::string hint_;
};

struct TListItem {
    std::string Text;
    int Code = 0;        // the value the item stands for (a camera code)
    bool Enabled = true; // greyed items cannot be chosen
};

// A drop-down list of fixed items.
class TListControl : public TControlState {
public:
    using TControlState::TControlState;

    const std::vector<TListItem>& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear();
    void Add(const std::string& text, int code = 0);
    // Removes an item; the selection follows its item, or is lost with it.
    void Delete(int index);

    // -1: nothing selected.
    int ItemIndex() const { return index_; }
    bool HasSelection() const { return index_ >= 0; }
    // The selected item's code; 0 without a selection.
    int SelectedCode() const;
    // Selection by the program: never runs OnChange. An index outside the
    // items leaves nothing selected.
    void SetItemIndex(int index);
    // Selection by the operator: selects, then runs OnChange. A greyed item
    // cannot be chosen: nothing happens.
    void Choose(int index);
    // Greys an item (the camera does not offer it) or makes it choosable again.
    void SetItemEnabled(int index, bool enabled);

    std::function<void()> OnChange;

private:
    std::vector<TListItem> items_;
    int index_ = -1;
};

// A slider (track bar).
class TSliderControl : public TControlState {
public:
    TSliderControl(std::string name, int tag, int min, int max, int position);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }

    // A minimum above the maximum (or a maximum below the minimum) is
    // ignored; a position outside the new range is clamped into it.
    void SetMin(int min);
    void SetMax(int max);
    // Both ends in the order that lets each take effect.
    void SetRange(int min, int max);
    // Clamped into the range.
    void SetPosition(int position);

    int PageSize() const { return pageSize_; }
    void SetPageSize(int size);
    int LineSize() const { return lineSize_; }
    void SetLineSize(int size);
    int Frequency() const { return frequency_; }
    void SetFrequency(int frequency);

    // Runs whenever the position actually changes.
    std::function<void()> OnChange;

private:
    void MoveTo(int position);

    int min_;
    int max_;
    int position_;
    int pageSize_ = 1;
    int lineSize_ = 1;
    int frequency_ = 1;
};

// A command (action): what its buttons, menu entries and shortcut share.
class TActionItem : public TControlState {
public:
    TActionItem(std::string name, int tag, std::string category = {});

    const std::string& Category() const { return category_; }
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);

private:
    std::string category_;
    bool checked_ = false;
    int imageIndex_ = -1;
};
