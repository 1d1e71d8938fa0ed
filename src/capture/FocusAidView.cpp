/*
 * Gives a Qt video surface focus and exposure aids by tying a TFocusAid settings object, a region
 * drag and a background worker together. Every setter goes through Set, which compares the aid's
 * revision before and after the change and emits signals only when it moved. The first change that
 * leaves the aid active also creates the worker. Shown frames go to the worker with the current
 * settings and revision, and the worker posts a private event back so that event() takes the
 * newest result on this object's thread. Tinted and Paint draw from the accepted result, and the
 * mouse handlers drive the drag and commit its rectangle through SetRegion.
 */
#include "capture/FocusAidView.h"

#include "capture/FocusAidPainter.h"
#include "capture/FocusAidWorker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

#include <cstring>

namespace {
// Registered once at start-up, so the worker's posted events have an id that no other event type
// in the process uses.
const QEvent::Type kResultWaiting = static_cast<QEvent::Type>(QEvent::registerEventType());
}

TFocusAidView::TFocusAidView(QObject* parent) : QObject(parent) {}

// The worker goes first: once it is joined nothing more is posted to us.
TFocusAidView::~TFocusAidView() = default;

void TFocusAidView::Set(const std::function<void()>& change)
{
    // Comparing revisions means a setter that leaves a value as it was emits nothing; for example,
    // setting the same threshold twice repaints once.
    const std::uint64_t before = aid_.Revision();
    change();
    if (aid_.Revision() == before)
        return;
    // The worker is made only on the first activation and kept afterwards. Its listener only
    // posts; Qt delivers the event on this object's thread, so nothing here runs on the worker
    // thread.
    if (aid_.Active() && !worker_)
        worker_ = std::make_unique<TFocusAidWorker>([this] { QCoreApplication::postEvent(this, new QEvent(kResultWaiting)); });
    emit SettingsChanged();
    emit Changed();
}

void TFocusAidView::SetFocus(bool on)
{
    Set([&] { aid_.SetFocus(on); });
    // Switching focus off cancels a drag in progress, so no half-drawn region stays on the
    // surface.
    if (!on)
        drag_.Cancel();
}

void TFocusAidView::SetExposure(bool on)
{
    Set([&] { aid_.SetExposure(on); });
}

void TFocusAidView::SetPeakingColour(TRGBQuad colour)
{
    Set([&] { aid_.SetPeakingColour(colour); });
}

void TFocusAidView::SetThreshold(int threshold)
{
    Set([&] { aid_.SetThreshold(threshold); });
}

void TFocusAidView::SetLoupeFactor(int factor)
{
    Set([&] { aid_.SetLoupeFactor(factor); });
}

void TFocusAidView::SetRegion(TPixelRect region)
{
    Set([&] { aid_.SetRegion(region); });
}

// Bypasses Set, so only Changed is emitted and the buttons and menus are not told.
void TFocusAidView::ResetBest()
{
    aid_.ResetBest();
    emit Changed();
}

void TFocusAidView::FrameShown(const std::shared_ptr<const TVideoFrame>& frame)
{
    if (!frame)
        return;
    // Recorded even while the aids are off, so a later press maps the surface onto the right frame
    // size.
    frameSize_ = QSize(frame->Width, frame->Height);
    // The revision travels with the frame, so the result carries the settings version it was
    // measured under.
    if (aid_.Active() && worker_)
        worker_->Submit(frame, aid_.Settings(), aid_.Revision());
}

bool TFocusAidView::event(QEvent* event)
{
    if (event->type() == kResultWaiting) {
        // If Accept takes the result, only Changed is emitted. Otherwise a moved revision still
        // emits SettingsChanged.
        const std::uint64_t before = aid_.Revision();
        if (worker_ && aid_.Accept(worker_->Take()))
            emit Changed();
        else if (aid_.Revision() != before) // a new frame size dropped the region
            emit SettingsChanged();
        return true;
    }
    return QObject::event(event);
}

const QImage& TFocusAidView::Tinted(const QImage& frame)
{
    const TFocusAidResult* r = aid_.Result();
    // The untinted frame is returned when there is no result, the overlay is empty, or the sizes
    // differ, for example after a resolution change.
    if (!r || r->Overlay.empty() || frame.width() != r->Width || frame.height() != r->Height)
        return frame;
    // The buffer is reused between calls and reallocated only when the size changes.
    if (tinted_.size() != frame.size())
        tinted_ = QImage(frame.size(), QImage::Format_RGB32);
    // Each row is copied at 4 bytes a pixel, so a 640-wide frame copies 2560 bytes per row. The
    // overlay is wrapped with the same stride.
    const qsizetype row = static_cast<qsizetype>(frame.width()) * 4;
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(tinted_.scanLine(y), frame.constScanLine(y), static_cast<std::size_t>(row));
    QPainter painter(&tinted_);
    painter.drawImage(0, 0, QImage(reinterpret_cast<const uchar*>(r->Overlay.data()), r->Width, r->Height, row,
                                   QImage::Format_ARGB32_Premultiplied));
    // The reference points into a member that is overwritten on the next call.
    return tinted_;
}

void TFocusAidView::Paint(QPainter& painter, QSize surface, bool tint) const
{
    if (aid_.Active())
        PaintFocusAid(painter, surface, aid_, drag_.Dragging() ? drag_.Current() : TPixelRect{}, tint);
}

bool TFocusAidView::MousePress(QPoint pos, Qt::MouseButton button, QSize surface)
{
    // Presses are ignored until there is a frame and a surface to map between.
    if (!Focus() || frameSize_.isEmpty() || surface.isEmpty())
        return false;
    if (button == Qt::RightButton) {
        SetRegion({});
        return true;
    }
    if (button != Qt::LeftButton)
        return false;
    // The geometry is refreshed at each press, so a resized surface or a new frame size maps
    // correctly.
    drag_.SetGeometry(surface.width(), surface.height(), frameSize_.width(), frameSize_.height());
    drag_.Press({pos.x(), pos.y()});
    return true;
}

bool TFocusAidView::MouseMove(QPoint pos)
{
    if (!drag_.Dragging())
        return false;
    drag_.Move({pos.x(), pos.y()});
    emit Changed();
    return true;
}

bool TFocusAidView::MouseRelease(QPoint pos, Qt::MouseButton button)
{
    if (!drag_.Dragging() || button != Qt::LeftButton)
        return false;
    if (const std::optional<TPixelRect> region = drag_.Release({pos.x(), pos.y()}))
        SetRegion(*region);
    // Changed is emitted even when Release yields no region, so the drag rectangle is erased.
    emit Changed();
    return true;
}
