/*
 * Holds the selection as a TIntRect whose Left and Top are fixed at the press and whose Right and
 * Bottom follow the drag. Select mode is never stored here; it is read from the checked state of
 * the Select action. Every SetSelection call updates Crop and Copy and emits SelectionChanged.
 * When select mode is off, moves with the left button held become pan requests.
 */
#include "app/SelectionTool.h"

#include <QAction>

#include <algorithm>

TSelectionTool::TSelectionTool(QAction* select, QAction* crop, QAction* copy, QObject* parent)
    : QObject(parent), select_(select), crop_(crop), copy_(copy)
{
}

bool TSelectionTool::SelectMode() const
{
    // The action must not be null; it is the only record of the mode.
    return select_->isChecked();
}

void TSelectionTool::SetSelection(const TIntRect& rect)
{
    selection_ = rect;
    crop_->setEnabled(!rect.Empty());
    copy_->setEnabled(!rect.Empty());
    emit SelectionChanged(rect);
}

void TSelectionTool::SelectModeChanged()
{
    // Emitted before any clearing, so listeners see the mode switch before the emptied selection.
    emit SelectModeSwitched();
    if (!SelectMode())
        SetSelection({});
}

void TSelectionTool::ToggleSelectMode()
{
    select_->setChecked(!select_->isChecked());
    SelectModeChanged();
}

void TSelectionTool::EndSelectMode()
{
    // Checked, then pressed once more: the way the mode always ends.
    select_->setChecked(true);
    // Forcing the action to checked first means the toggle always ends unchecked, which in turn
    // clears the selection.
    ToggleSelectMode();
}

void TSelectionTool::Escape()
{
    if (SelectMode())
        ToggleSelectMode();
    if (!selection_.Empty())
        SetSelection({});
}

void TSelectionTool::SelectAll(QSize image)
{
    SetSelection({0, 0, image.width(), image.height()});
}

void TSelectionTool::Pressed(QPoint pos, QPoint globalPos, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    if (SelectMode()) {
        // A zero-size rectangle at the press point; Moved changes only Right and Bottom, so this
        // corner stays the anchor.
        SetSelection({pos.x(), pos.y(), pos.x(), pos.y()});
    } else {
        panPoint_ = globalPos;
    }
}

void TSelectionTool::Moved(QPoint pos, QPoint globalPos, Qt::MouseButtons buttons, QSize image)
{
    if (!(buttons & Qt::LeftButton))
        return;
    if (SelectMode()) {
        TIntRect r = selection_;
        // Keeps the dragged corner on the shown picture: with an image 200 wide, x = 250 gives 200
        // and x = -5 gives 0.
        r.Right = std::clamp(pos.x(), 0, image.width());
        r.Bottom = std::clamp(pos.y(), 0, image.height());
        SetSelection(r);
    } else if (panPoint_ != QPoint(0, 0) && !panning_) {
        // Scrolling moves the picture under the cursor; the moves that causes
        // are not the hand's.
        panning_ = true;
        const QPoint delta = globalPos - panPoint_;
        // A hand moved 10 pixels right scrolls the view by -10, so the picture follows the hand.
        emit PanRequested(-delta.x(), -delta.y());
        panPoint_ = globalPos;
        panning_ = false;
    }
}

void TSelectionTool::Released()
{
    panPoint_ = QPoint(0, 0);
    // Select mode lasts one drag; the selection stays.
    if (SelectMode()) {
        // The action is unchecked directly rather than through SelectModeChanged, so the selection
        // survives the release.
        select_->setChecked(false);
        emit SelectModeSwitched();
    }
}
