#include "PictureView.h"

#include "Bitmap.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

TPictureView::TPictureView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::black);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(false);
    // Every pixel is painted in paintEvent.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    setFocusPolicy(Qt::StrongFocus);
}

QImage TPictureView::WrapBitmap(const TBitmap& bitmap)
{
    if (bitmap.Empty() || bitmap.PixelFormat() != TPixelFormat::pf24bit)
        return {};
    return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.BytesPerLine()),
                  QImage::Format_BGR888);
}

void TPictureView::SetPicture(const TBitmap* picture)
{
    picture_ = picture;
    viewport()->update();
}

void TPictureView::PictureChanged()
{
    viewport()->update();
}

void TPictureView::SetImageGeometry(const QRect& rect)
{
    image_ = rect;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    UpdateScrollRanges();
    viewport()->update();
}

void TPictureView::UpdateScrollRanges()
{
    const QSize vp = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, image_.right() + 1 - vp.width()));
    v->setRange(0, std::max(0, image_.bottom() + 1 - vp.height()));
    h->setPageStep(std::max(1, vp.width()));
    v->setPageStep(std::max(1, vp.height()));
}

QPoint TPictureView::ScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void TPictureView::ScrollBy(int dx, int dy)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

QRect TPictureView::ImageInViewport() const
{
    return image_.translated(-ScrollPosition());
}

QPoint TPictureView::ToPaintBox(const QPoint& viewportPos) const
{
    return viewportPos - ImageInViewport().topLeft();
}

QRect TPictureView::OutlineBounds(const TIntRect& rect) const
{
    const TIntRect n = NormalizeRect(rect);
    // The pen is 2 wide; take a margin for anti-aliasing as well.
    return QRect(QPoint(n.Left, n.Top), QPoint(n.Right, n.Bottom))
        .adjusted(-3, -3, 3, 3)
        .translated(ImageInViewport().topLeft());
}

void TPictureView::SetOutline(const TIntRect& rect)
{
    if (rect == outline_)
        return;
    // Only the old and new outlines need repainting.
    if (!outline_.Empty())
        viewport()->update(OutlineBounds(outline_));
    outline_ = rect;
    if (!outline_.Empty())
        viewport()->update(OutlineBounds(outline_));
}

void TPictureView::PaintView(QPainter& painter, const QRect& exposed) const
{
    const QRect target = ImageInViewport();
    const QRect visible = exposed.intersected(target);
    // Background: the parts of the exposed area the picture does not cover.
    QRegion background(exposed);
    background -= visible;
    for (const QRect& r : background)
        painter.fillRect(r, Qt::black);

    const QImage image = picture_ ? WrapBitmap(*picture_) : QImage();
    if (!visible.isEmpty() && !image.isNull() && target.width() > 0 && target.height() > 0) {
        const double sx = double(image.width()) / target.width();
        const double sy = double(image.height()) / target.height();
        // Picture pixels under the exposed part, widened to whole pixels.
        const int x0 = std::clamp(int(std::floor((visible.left() - target.left()) * sx)), 0, image.width());
        const int y0 = std::clamp(int(std::floor((visible.top() - target.top()) * sy)), 0, image.height());
        const int x1 = std::clamp(int(std::ceil((visible.right() + 1 - target.left()) * sx)), 0, image.width());
        const int y1 = std::clamp(int(std::ceil((visible.bottom() + 1 - target.top()) * sy)), 0, image.height());
        if (x1 > x0 && y1 > y0) {
            const QRectF source(x0, y0, x1 - x0, y1 - y0);
            const QRectF dest(target.left() + x0 / sx, target.top() + y0 / sy, (x1 - x0) / sx, (y1 - y0) / sy);
            painter.save();
            painter.setClipRect(visible);
            // Shrunk pictures are filtered; enlarged ones show their pixels.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, sx > 1.0 || sy > 1.0);
            painter.drawImage(dest, image, source);
            painter.restore();
        }
    }

    if (!outline_.Empty()) {
        const TIntRect n = NormalizeRect(outline_);
        const QPoint o = target.topLeft();
        const QPoint corners[5] = {QPoint(n.Left, n.Top) + o, QPoint(n.Left, n.Bottom) + o,
                                   QPoint(n.Right, n.Bottom) + o, QPoint(n.Right, n.Top) + o,
                                   QPoint(n.Left, n.Top) + o};
        painter.save();
        painter.setClipRect(exposed);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Two passes, dark then a light dash-dot, so the outline shows on any
        // picture; it is drawn over the picture, never into it.
        painter.setPen(QPen(Qt::black, 2, Qt::SolidLine));
        painter.drawPolyline(corners, 5);
        painter.setPen(QPen(Qt::white, 2, Qt::DashDotLine));
        painter.drawPolyline(corners, 5);
        painter.restore();
    }
}

void TPictureView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    PaintView(painter, event->rect());
}

void TPictureView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    emit BoxResized();
    UpdateScrollRanges();
}

bool TPictureView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        UpdateScrollRanges();
    return QAbstractScrollArea::viewportEvent(event);
}

void TPictureView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
}

void TPictureView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    pressedOnPicture_ = ImageInViewport().contains(pos);
    if (pressedOnPicture_)
        emit PaintBoxPressed(ToPaintBox(pos), event->globalPosition().toPoint(), event->button());
}

void TPictureView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (pressedOnPicture_ || ImageInViewport().contains(pos))
        emit PaintBoxMoved(ToPaintBox(pos), event->globalPosition().toPoint(), event->buttons());
}

void TPictureView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (pressedOnPicture_ || ImageInViewport().contains(pos))
        emit PaintBoxReleased(ToPaintBox(pos), event->globalPosition().toPoint(), event->button());
    if (event->buttons() == Qt::NoButton)
        pressedOnPicture_ = false;
}

void TPictureView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (ImageInViewport().contains(pos))
        emit PaintBoxDoubleClicked(ToPaintBox(pos));
    else
        QAbstractScrollArea::mouseDoubleClickEvent(event);
}
