#pragma once

#include "app/ViewLayout.h"

#include <QObject>
#include <QPoint>
#include <QSize>

class QAction;

// The selection on the picture and the hand that pans it: select mode (the
// checked state of Select), the rubber band of one drag, Crop and Copy
// enabled exactly while there is a selection, and panning while select mode
// is off. No widgets: the window feeds it the mouse in paint-box coordinates
// and shows what it reports.
class TSelectionTool : public QObject {
    Q_OBJECT
public:
    TSelectionTool(QAction* select, QAction* crop, QAction* copy, QObject* parent = nullptr);

    TIntRect Selection() const { return selection_; }
    // The selection in pixels of a picture shown at the image size; empty
    // when it covers none.
    TIntRect PictureRect(int pictureWidth, int pictureHeight, QSize image) const
    {
        return MapSelectionToPicture(selection_, pictureWidth, pictureHeight, image.width(), image.height());
    }
    bool SelectMode() const;
    void SetSelection(const TIntRect& rect);

    // Select has changed its check state: on keeps the selection until the
    // next press, off clears it.
    void SelectModeChanged();
    // What a press of Select does.
    void ToggleSelectMode();
    // Select mode off and no selection, as every edit leaves it.
    void EndSelectMode();
    // Escape: select mode off, then no selection.
    void Escape();
    // The whole shown picture; select mode stays as it is.
    void SelectAll(QSize image);

    // The mouse on the paint box; image is the size of the shown picture.
    void Pressed(QPoint pos, QPoint globalPos, Qt::MouseButton button);
    void Moved(QPoint pos, QPoint globalPos, Qt::MouseButtons buttons, QSize image);
    void Released();

signals:
    void SelectionChanged(const TIntRect& rect);
    void SelectModeSwitched();
    // The view scrolls by this much: the picture follows the hand.
    void PanRequested(int dx, int dy);

private:
    QAction* select_;
    QAction* crop_;
    QAction* copy_;
    TIntRect selection_;
    QPoint panPoint_; // (0, 0): not panning
    bool panning_ = false;
};
