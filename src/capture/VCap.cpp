/*
 * Gives the live capture control its Qt window. It paints the background and a status text, and
 * turns posted capture messages into calls of the core's HandleMessage. It hosts the video surface
 * and property frames through an inner window object, and routes mouse input first to the focus
 * aid, then to the user's callbacks. Messages from other threads arrive as posted events whose
 * type is the message number, so they are handled on the window's thread.
 */
#include "capture/VCap.h"

#include "capture/FocusAidView.h"
#include "capture/PropertyFrame.h"
#include "capture/VideoSurface.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A message posted to the control window; its event type is the message number.
class TCaptureMessage final : public QEvent {
public:
    // The message number becomes the Qt event type, which event() compares against the known
    // capture messages.
    TCaptureMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(message)), Message(message), WParam(wParam), LParam(lParam)
    {
    }
    const std::uint32_t Message;
    const std::intptr_t WParam, LParam;
};

std::function<void(const std::string&)>& ErrorHandler()
{
    // One handler is shared by every control and is set through SetErrorHandler.
    static std::function<void(const std::string&)> handler;
    return handler;
}

} // namespace

TVideoCapture::TVideoCapture(QWidget* parent) : QWidget(parent), focusAid_(new TFocusAidView(this))
{
    // The whole area is painted every time, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
}

TVideoCapture::~TVideoCapture()
{
    // Stops the streaming threads while this window can still take their messages.
    Shutdown();
}

void TVideoCapture::SetColor(const QColor& color)
{
    color_ = color;
    update();
}

void TVideoCapture::SetErrorHandler(std::function<void(const std::string&)> handler)
{
    ErrorHandler() = std::move(handler);
}

QWidget* TVideoCapture::VideoWindowWidget() const
{
    // The surface widget is created as a direct child of the control, so only direct children are
    // searched.
    return findChild<TVideoSurfaceWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

void TVideoCapture::ClientSize(int& width, int& height)
{
    width = this->width();
    height = this->height();
}

void TVideoCapture::ShowCaptureError(const std::string& text)
{
    // While a handler is set, it takes every error and no box appears.
    if (ErrorHandler()) {
        ErrorHandler()(text);
        return;
    }
    // The box belongs to whatever window is in front, as the control's always did.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("DirectShow - Capture"),
                    QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QMessageBox::Ok,
                    QApplication::activeWindow());
    // Plain text shows markup-like characters in error messages as written.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TVideoCapture::TControlWindow::PostMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    // The event is queued and delivered later on the control's thread.
    QCoreApplication::postEvent(&control_, new TCaptureMessage(message, wParam, lParam));
}

std::unique_ptr<IVideoSurface> TVideoCapture::TControlWindow::CreateVideoSurface(std::shared_ptr<TFrameSlot> frames)
{
    // The surface widget is a child of the control and is given the control's focus aid to draw
    // over the video.
    auto* widget = new TVideoSurfaceWidget(&control_, std::move(frames));
    widget->SetFocusAid(control_.focusAid_);
    return std::make_unique<TVideoSurface>(widget);
}

HRESULT TVideoCapture::TControlWindow::ShowPropertyFrame(int x, int y, const std::string& caption,
                                                          const std::vector<std::shared_ptr<IUnknown>>& objects, const std::vector<TGuid>& pages)
{
    // The frame runs with the control as its parent.
    return RunPropertyFrame(&control_, x, y, QString::fromStdString(caption), objects, pages);
}

bool TVideoCapture::event(QEvent* event)
{
    // Only these three message types are cast to TCaptureMessage; every other event goes to
    // QWidget.
    if (event->type() == static_cast<QEvent::Type>(WM_GRAPHNOTIFY) || event->type() == static_cast<QEvent::Type>(WM_FRAMERENDERED)
        || event->type() == static_cast<QEvent::Type>(WM_DEVICESCHANGED)) {
        const auto* m = static_cast<const TCaptureMessage*>(event);
        HandleMessage(m->Message, m->WParam, m->LParam);
        return true;
    }
    return QWidget::event(event);
}

void TVideoCapture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    // Where the video was: why there is none.
    const QString status = QString::fromStdString(StatusText());
    if (!status.isEmpty()) {
        // The text contrasts with the fill: the default blue has lightness 127, below 128, so its
        // text is white.
        painter.setPen(color_.lightness() < 128 ? Qt::white : Qt::black);
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, status);
    }
}

void TVideoCapture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The video window follows the control's new size.
    ResizeVideoWindow();
}

bool TVideoCapture::AidMouse(QMouseEvent* event)
{
    const QWidget* video = VideoWindowWidget();
    if (!video || !video->isVisible())
        return false;
    // Positions are moved into the video window's coordinates, the ones the aid works in.
    const QPoint pos = event->position().toPoint() - video->pos();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Only a press inside the video can start an aid action; moves and releases reach the aid
        // wherever they are, so it can follow one it started.
        return video->rect().contains(pos) && focusAid_->MousePress(pos, event->button(), video->size());
    case QEvent::MouseMove:
        return focusAid_->MouseMove(pos);
    case QEvent::MouseButtonRelease:
        return focusAid_->MouseRelease(pos, event->button());
    default:
        return false;
    }
}

void TVideoCapture::mousePressEvent(QMouseEvent* event)
{
    if (AidMouse(event))
        return;
    // This is recorded only for a press the aid did not take, so a release counts as a click only
    // after such a press.
    pressed_ = true;
    if (OnMouseDown)
        OnMouseDown(event);
}

void TVideoCapture::mouseReleaseEvent(QMouseEvent* event)
{
    if (AidMouse(event))
        return;
    if (OnMouseUp)
        OnMouseUp(event);
    // A click needs both the press and the release on the control.
    if (pressed_ && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
    pressed_ = false;
}

void TVideoCapture::mouseMoveEvent(QMouseEvent* event)
{
    if (AidMouse(event))
        return;
    if (OnMouseMove)
        OnMouseMove(event);
}

void TVideoCapture::mouseDoubleClickEvent(QMouseEvent*)
{
    if (OnDblClick)
        OnDblClick();
}
