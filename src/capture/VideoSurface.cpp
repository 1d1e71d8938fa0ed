/*
 * Paints video frames taken from a TFrameSlot. The streaming thread's listener only posts an
 * event, and event() turns each one into a repaint. paintEvent takes the newest frame, scales it
 * when needed, lets an optional focus aid tint it and draw over it, and reports each new frame
 * back to the slot with the paint's thread CPU time. Showing and hiding the widget switch the
 * slot's wanted flag, and TVideoSurface owns the widget and passes bounds and visibility on to it.
 */
#include "capture/VideoSurface.h"

#include "capture/FocusAidView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>

namespace {
const QEvent::Type kFrameWaiting = static_cast<QEvent::Type>(QEvent::registerEventType());
// Longer without a new frame and the video counts as still.
constexpr std::int64_t kStillVideoNs = 100'000'000;
}

TVideoSurfaceWidget::TVideoSurfaceWidget(QWidget* owner, std::shared_ptr<TFrameSlot> frames)
    : QWidget(owner), frames_(std::move(frames))
{
    // Every paint covers the whole widget, so there is no background erase, and mouse events go to
    // whatever lies beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("VideoRenderer"));
    // Called on the streaming thread: only a posted event, never a wait.
    frames_->SetListener([this] { QCoreApplication::postEvent(this, new QEvent(kFrameWaiting)); });
}

TVideoSurfaceWidget::~TVideoSurfaceWidget()
{
    // Once this returns, the streaming thread posts nothing more to us.
    frames_->SetListener(nullptr);
}

void TVideoSurfaceWidget::SetFocusAid(TFocusAidView* aid)
{
    aid_ = aid;
    if (aid)
        connect(aid, &TFocusAidView::Changed, this, [this] {
            // While frames stream the next one shows the change: painting twice a frame would cost frames.
            if (SteadyNowNs() - lastFrameNs_ > kStillVideoNs)
                update();
        });
}

bool TVideoSurfaceWidget::event(QEvent* event)
{
    // Several posted events before a paint lead to a single repaint, because update() merges the
    // requests.
    if (event->type() == kFrameWaiting) {
        update();
        return true;
    }
    return QWidget::event(event);
}

void TVideoSurfaceWidget::showEvent(QShowEvent* event)
{
    frames_->SetWanted(true);
    QWidget::showEvent(event);
}

void TVideoSurfaceWidget::hideEvent(QHideEvent* event)
{
    frames_->SetWanted(false);
    QWidget::hideEvent(event);
}

void TVideoSurfaceWidget::paintEvent(QPaintEvent*)
{
    const std::int64_t cpu0 = ThreadCpuNs();
    // Take gives null when no newer frame is waiting, and the last frame is then painted again.
    std::shared_ptr<const TVideoFrame> fresh = frames_->Take();
    const bool isNew = fresh != nullptr;
    if (isNew) {
        current_ = std::move(fresh);
        lastFrameNs_ = SteadyNowNs();
    }
    QPainter painter(this);
    // Until the first frame arrives, the area is painted black.
    if (!current_) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The QImage wraps the frame's pixel buffer, so it stays valid only while current_ holds the
    // frame.
    const QImage frame(current_->Pixels.get(), current_->Width, current_->Height, static_cast<qsizetype>(current_->Stride),
                       QImage::Format_RGB32);
    const QImage& image = aid_ ? aid_->Tinted(frame) : frame;
    // A 640x480 frame in a 640x480 widget is drawn as it is; in a 1280x960 widget it is smoothly
    // scaled to fill the rect.
    if (image.size() == size()) {
        painter.drawImage(0, 0, image);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), image);
    }
    if (aid_) {
        // The aid is given each frame only once, when that frame is new.
        if (isNew)
            aid_->FrameShown(current_);
        aid_->Paint(painter, size(), false);
    }
    painter.end();
    // Only new frames are recorded, together with the time they were shown and the CPU time this
    // paint used.
    if (isNew)
        frames_->RecordShown(*current_, SteadyNowNs(), ThreadCpuNs() - cpu0);
}

TVideoSurface::~TVideoSurface()
{
    delete widget_.data();
}

void TVideoSurface::SetBounds(int x, int y, int width, int height)
{
    // While there is no widget, bounds and visibility changes are ignored.
    if (widget_)
        widget_->setGeometry(x, y, width, height);
}

void TVideoSurface::SetVisible(bool visible)
{
    if (widget_)
        widget_->setVisible(visible);
}
