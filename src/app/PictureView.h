#pragma once

#include "app/ViewLayout.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>

class TBitmap;

// The scroll box of the main window with the picture in it. The picture is
// painted straight from the bitmap's memory, and only the part that is
// exposed, so zooming and scrolling never copy or scale the whole picture.
// Mouse positions are reported in paint-box coordinates: the origin is the
// top left corner of the shown picture.
class TPictureView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPictureView(QWidget* parent = nullptr);

    // The bitmap stays owned by the caller; call PictureChanged after its
    // pixels or size change.
    void SetPicture(const TBitmap* picture);
    void PictureChanged();

    // Bounds of the shown picture in the box (the "image control"); scroll
    // positions go back to 0.
    void SetImageGeometry(const QRect& rect);
    QRect ImageGeometry() const { return image_; }

    QPoint ScrollPosition() const;
    void ScrollBy(int dx, int dy);

    // The selection outline, in paint-box coordinates; empty draws nothing.
    void SetOutline(const TIntRect& rect);
    TIntRect Outline() const { return outline_; }

    // Paints the visible part of the view into a painter (also used by the
    // benchmark and by paintEvent).
    void PaintView(class QPainter& painter, const QRect& exposed) const;

    // A read-only image over the bitmap's memory (no copy).
    static QImage WrapBitmap(const TBitmap& bitmap);

    // The screen pixels of one part (in shown-picture coordinates) of a
    // picture shown at the given size; only that part is computed.
    static QImage RenderPart(const TBitmap& picture, const QSize& shown, const QRect& part);

signals:
    void BoxResized();
    void PaintBoxPressed(QPoint pos, QPoint globalPos, Qt::MouseButton button);
    void PaintBoxMoved(QPoint pos, QPoint globalPos, Qt::MouseButtons buttons);
    void PaintBoxReleased(QPoint pos, QPoint globalPos, Qt::MouseButton button);
    void PaintBoxDoubleClicked(QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void UpdateScrollRanges();
    QPoint ToPaintBox(const QPoint& viewportPos) const;
    QRect ImageInViewport() const;
    QRect OutlineBounds(const TIntRect& rect) const;

    const TBitmap* picture_ = nullptr;
    QRect image_;
    TIntRect outline_;
    bool pressedOnPicture_ = false;
};
