/*
 * Shows the document's 24-bit picture in a scrolling viewport at a fixed or fit-to-window zoom,
 * and paints over it an optional tint of clipped pixels, an overlay callback and a selection
 * outline. UpdateLayout asks ComputeViewLayout for the shown rectangle and stores it in image_.
 * Scroll ranges, cursor, painting and every mouse position are derived from that rectangle. The
 * view keeps only a pointer to the picture, so its owner calls PictureChanged after an edit, and
 * the exposure measurer's Measured signal then repaints. Mouse events leave as positions relative
 * to the shown image, the paint box.
 */
#include "app/PictureView.h"

#include "app/ExposureMeasurer.h"
#include "app/ExposurePanel.h"
#include "imaging/Bitmap.h"
#include "imaging/FocusAidMeasure.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A zoom step multiplies or divides by this; no step goes on from a factor
// at or beyond the limits.
constexpr double ZoomStep = 1.2;
constexpr double MaxZoomIn = 1000;
constexpr double MaxZoomOut = 0.1;

} // namespace

// Each cursor pixmap is loaded once, on first use, into a static; the two numbers are the hot
// spot. Id 0 and any unknown id give the arrow.
QCursor ProgramCursor(int id)
{
    switch (id) {
    case crKvSelect: {
        static const QCursor cursor(QPixmap(QStringLiteral(":/cursors/KVSELECT.xpm")), 10, 10);
        return cursor;
    }
    case crKvMove: {
        static const QCursor cursor(QPixmap(QStringLiteral(":/cursors/KVMOVE.xpm")), 15, 15);
        return cursor;
    }
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

TPictureView::TPictureView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::black);
    viewport()->setPalette(pal);
    // Autofill is off and paint events are opaque because PaintView fills every exposed pixel
    // itself, black where the picture does not reach.
    viewport()->setAutoFillBackground(false);
    // Every pixel is painted in paintEvent.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    setFocusPolicy(Qt::StrongFocus);
    measurer_ = new TExposureMeasurer(this);
    connect(measurer_, &TExposureMeasurer::Measured, this, &TPictureView::ExposureMeasured);
}

// The QImage shares the bitmap's memory rather than copying it, so it is valid only while the
// bitmap lives unchanged. BytesPerLine carries any row padding, and BGR888 matches the blue-first
// byte order RenderPart reads.
QImage TPictureView::WrapBitmap(const TBitmap& bitmap)
{
    if (bitmap.Empty() || bitmap.PixelFormat() != TPixelFormat::pf24bit)
        return {};
    return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.BytesPerLine()),
                  QImage::Format_BGR888);
}

void TPictureView::SetPicture(const TBitmap* picture, std::function<std::uint64_t()> revision)
{
    picture_ = picture;
    revision_ = std::move(revision);
    ++changes_;
    RequestExposure();
    viewport()->update();
}

void TPictureView::PictureChanged()
{
    ++changes_;
    RequestExposure();
    viewport()->update();
    if (exposurePanel_)
        exposurePanel_->update();
}

std::uint64_t TPictureView::PictureRevision() const
{
    // Without a revision callback the view's own changes_ counter is used, counted up in
    // SetPicture and PictureChanged.
    return revision_ ? revision_() : changes_;
}

void TPictureView::RequestExposure()
{
    // Only with the aid on; an empty or absent picture clears the last measurement instead of
    // measuring.
    if (!exposureAid_)
        return;
    if (!picture_ || picture_->Empty()) {
        measurer_->Clear();
        return;
    }
    measurer_->Request(*picture_, PictureRevision());
}

void TPictureView::ExposureMeasured()
{
    viewport()->update();
    if (exposurePanel_)
        exposurePanel_->update();
}

void TPictureView::SetExposureAid(bool on)
{
    if (on == exposureAid_)
        return;
    exposureAid_ = on;
    // The panel is made on first use and afterwards only shown or hidden.
    if (on && !exposurePanel_)
        exposurePanel_ = new TExposurePanel(this);
    if (exposurePanel_) {
        exposurePanel_->Place();
        exposurePanel_->setVisible(on);
    }
    if (on)
        RequestExposure();
    else
        measurer_->Clear();
    viewport()->update();
}

const TPictureExposure& TPictureView::Exposure() const
{
    return measurer_->Exposure();
}

void TPictureView::SetImageGeometry(const QRect& rect)
{
    image_ = rect;
    // A new geometry starts scrolled to the top-left corner.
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
    // An image whose right edge is 1999 in a viewport 800 wide scrolls 0 to 1200; one that fits
    // gets range 0.
    h->setRange(0, std::max(0, image_.right() + 1 - vp.width()));
    v->setRange(0, std::max(0, image_.bottom() + 1 - vp.height()));
    h->setPageStep(std::max(1, vp.width()));
    v->setPageStep(std::max(1, vp.height()));
}

void TPictureView::SetZoom(double factor)
{
    zoom_ = factor;
    fit_ = false;
    emit FitChanged(false);
    UpdateLayout();
}

void TPictureView::SetFitToWindow(bool fit)
{
    fit_ = fit;
    emit FitChanged(fit);
    UpdateLayout();
}

void TPictureView::ZoomIn()
{
    // The test comes before the step, so the factor may pass the limit once: from 900 one step
    // gives 1080, after which ZoomIn does nothing.
    if (zoom_ < MaxZoomIn)
        SetZoom(zoom_ * ZoomStep);
}

void TPictureView::ZoomOut()
{
    if (zoom_ > MaxZoomOut)
        SetZoom(zoom_ / ZoomStep);
}

void TPictureView::UpdateLayout()
{
    // Resizing controls raises resize events; a layout asked for while one
    // runs (anywhere in the program) returns at once.
    static bool layingOut = false;
    if (layingOut)
        return;
    layingOut = true;
    // Its destructor clears the flag on every way out, a throw included.
    struct TReset {
        ~TReset() { layingOut = false; }
    } reset;

    const int width = picture_ ? picture_->Width() : 0;
    const int height = picture_ ? picture_->Height() : 0;
    const TViewLayout v = ComputeViewLayout(width, height, this->width(), this->height(), fit_, zoom_);
    // The factor actually used is kept, so after fitting the next ZoomIn steps from what is shown.
    zoom_ = v.ZoomFactor;
    SetImageGeometry(QRect(v.Left, v.Top, v.Width, v.Height));
    UpdateCursor();
    // ZoomPercent compares the shown width with the picture's; with no picture nothing is
    // reported.
    if (width != 0 && height != 0)
        emit ZoomShown(ZoomPercent(v.Width, width));
    // A new layout shows the same pixels: nothing to measure again.
    viewport()->update();
    if (exposurePanel_)
        exposurePanel_->update();
}

void TPictureView::SetSelectMode(bool on)
{
    selectMode_ = on;
    UpdateCursor();
}

void TPictureView::UpdateCursor()
{
    int cursor = 0;
    // Select mode wins; otherwise the move cursor shows when the image is larger than the widget
    // in either direction, and id 0 gives the arrow.
    if (selectMode_)
        cursor = crKvSelect;
    else if (image_.width() > width() || image_.height() > height())
        cursor = crKvMove;
    cursorId_ = cursor;
    viewport()->setCursor(ProgramCursor(cursor));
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
    // Scrolling moves the image up and left: image_ at (0, 0) scrolled to (300, 200) shows at
    // (-300, -200).
    return image_.translated(-ScrollPosition());
}

QPoint TPictureView::ToPaintBox(const QPoint& viewportPos) const
{
    // Image shown at (100, 50) in the viewport, click at (130, 60): paint-box point (30, 10);
    // points off the image give negative or too large values.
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
    // An unchanged outline repaints nothing.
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

    if (!visible.isEmpty() && picture_ && !picture_->Empty() && picture_->PixelFormat() == TPixelFormat::pf24bit) {
        // The exposed area in shown-image coordinates, which RenderPart expects.
        const QRect part = visible.translated(-target.topLeft());
        painter.drawImage(visible.topLeft(), RenderPart(*picture_, target.size(), part));
        // Drawn over the picture, never into it.
        const TPictureExposure& exposure = Exposure();
        // The tint is drawn only when a measurement with clipped pixels exists and matches the
        // picture's current size, so a measurement of an earlier, differently sized picture never
        // shows.
        if (exposureAid_ && !exposure.Empty() && exposure.ClippedCount && exposure.Width == picture_->Width()
            && exposure.Height == picture_->Height()) {
            const std::vector<std::uint32_t> tint =
                ClippedOverlayPart(exposure, target.width(), target.height(),
                                   {part.left(), part.top(), part.width(), part.height()}, OverlayPixel(kClippedWarningColour));
            // The QImage wraps tint without copying; tint lives until drawImage has returned.
            painter.drawImage(visible.topLeft(), QImage(reinterpret_cast<const uchar*>(tint.data()), part.width(),
                                                        part.height(), QImage::Format_ARGB32_Premultiplied));
        }
    }

    if (overlay_ && !visible.isEmpty() && picture_ && !picture_->Empty()) {
        painter.save();
        painter.setClipRect(visible);
        painter.translate(target.topLeft());
        // The overlay draws in picture pixels: a 4000-wide picture shown 1000 wide is scaled by
        // 0.25; the clip and save/restore keep its drawing to the visible image.
        painter.scale(double(target.width()) / picture_->Width(), double(target.height()) / picture_->Height());
        overlay_(painter);
        painter.restore();
    }

    if (!outline_.Empty()) {
        const TIntRect n = NormalizeRect(outline_);
        const QPoint o = target.topLeft();
        // The first corner is repeated to close the polyline.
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

QImage TPictureView::RenderPart(const TBitmap& picture, const QSize& shown, const QRect& part)
{
    QImage out(part.size(), QImage::Format_RGB32);
    if (part.isEmpty() || shown.isEmpty())
        return out;
    // Picture pixels per screen pixel: above 1 the picture is shrunk.
    const double sx = double(picture.Width()) / shown.width();
    const double sy = double(picture.Height()) / shown.height();
    // A shrunk picture averages 2 x 2 samples per screen pixel, which keeps
    // fine detail from flickering into moiré; an enlarged one shows its pixels.
    const bool shrunk = sx > 1.0 || sy > 1.0;
    const int samples = shrunk ? 2 : 1;

    // Exactly 1:1 copies pixels without sampling; the clamps keep the reads inside the picture.
    if (sx == 1.0 && sy == 1.0) {
        // Original size: one picture pixel per screen pixel, row by row.
        const int x0 = std::clamp(part.left(), 0, picture.Width());
        const int width = std::clamp(part.right() + 1, 0, picture.Width()) - x0;
        for (int dy = 0; dy < part.height(); ++dy) {
            const int y = std::clamp(part.top() + dy, 0, picture.Height() - 1);
            const std::uint8_t* p = picture.ScanLine(y) + std::size_t(x0) * 3;
            auto* dst = reinterpret_cast<QRgb*>(out.scanLine(dy));
            // Bytes are blue, green, red, packed here as opaque 0xAARRGGBB.
            for (int dx = 0; dx < width; ++dx, p += 3)
                dst[dx] = 0xFF000000u | (QRgb(p[2]) << 16) | (QRgb(p[1]) << 8) | p[0];
        }
        return out;
    }

    // Floor of the scaled position, clamped to the last row or column.
    auto sourceIndex = [](double pos, double scale, int limit) {
        return std::clamp(int(std::floor(pos * scale)), 0, limit - 1);
    };
    // Byte offsets of the sampled columns, computed once per paint.
    std::vector<std::size_t> columns(std::size_t(part.width()) * samples);
    for (int dx = 0; dx < part.width(); ++dx)
        for (int k = 0; k < samples; ++k) {
            // With two samples the offsets are 0.25 and 0.75 of a screen pixel: column 10 at sx 2
            // reads picture columns 20 and 21.
            const double pos = part.left() + dx + (k + 0.5) / samples;
            columns[std::size_t(dx) * samples + k] = std::size_t(sourceIndex(pos, sx, picture.Width())) * 3;
        }

    for (int dy = 0; dy < part.height(); ++dy) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(dy));
        if (samples == 1) {
            const std::uint8_t* row = picture.ScanLine(sourceIndex(part.top() + dy + 0.5, sy, picture.Height()));
            for (int dx = 0; dx < part.width(); ++dx) {
                const std::uint8_t* p = row + columns[std::size_t(dx)];
                dst[dx] = qRgb(p[2], p[1], p[0]);
            }
        } else {
            // Rows are sampled at the same quarter offsets as the columns.
            const std::uint8_t* row0 = picture.ScanLine(sourceIndex(part.top() + dy + 0.25, sy, picture.Height()));
            const std::uint8_t* row1 = picture.ScanLine(sourceIndex(part.top() + dy + 0.75, sy, picture.Height()));
            for (int dx = 0; dx < part.width(); ++dx) {
                const std::size_t c0 = columns[std::size_t(dx) * 2];
                const std::size_t c1 = columns[std::size_t(dx) * 2 + 1];
                const unsigned b = row0[c0] + row0[c1] + row1[c0] + row1[c1];
                const unsigned g = row0[c0 + 1] + row0[c1 + 1] + row1[c0 + 1] + row1[c1 + 1];
                const unsigned r = row0[c0 + 2] + row0[c1 + 2] + row1[c0 + 2] + row1[c1 + 2];
                // Adding 2 before dividing by 4 rounds: 10 + 11 + 12 + 13 = 46 gives 48 >> 2 = 12.
                dst[dx] = qRgb(int((r + 2) >> 2), int((g + 2) >> 2), int((b + 2) >> 2));
            }
        }
    }
    return out;
}

void TPictureView::paintEvent(QPaintEvent* event)
{
    // A change that came without PictureChanged is still caught here.
    RequestExposure();
    QPainter painter(viewport());
    PaintView(painter, event->rect());
}

void TPictureView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (exposurePanel_)
        exposurePanel_->Place();
    // Fit-to-window depends on the widget size, so the layout is computed again.
    UpdateLayout();
    UpdateScrollRanges();
}

bool TPictureView::viewportEvent(QEvent* event)
{
    // The viewport can change size without the widget, for example when a scroll bar appears, so
    // the ranges are recomputed here too.
    if (event->type() == QEvent::Resize) {
        UpdateScrollRanges();
        // Scroll bars coming or going move the corner.
        if (exposurePanel_)
            exposurePanel_->Place();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TPictureView::scrollContentsBy(int dx, int dy)
{
    // Only the pixels already on screen are moved and the uncovered strip repainted; image_ stays
    // put because ImageInViewport reads the scroll bar values.
    viewport()->scroll(dx, dy);
}

void TPictureView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Remembered so that a drag leaving the picture keeps reporting moves and the release.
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
    // Cleared only when no button is still held, so releasing one of two buttons keeps the drag
    // going.
    if (event->buttons() == Qt::NoButton)
        pressedOnPicture_ = false;
}

void TPictureView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // A double click off the image goes to the scroll area's default handling.
    if (ImageInViewport().contains(pos))
        emit PaintBoxDoubleClicked(ToPaintBox(pos));
    else
        QAbstractScrollArea::mouseDoubleClickEvent(event);
}
