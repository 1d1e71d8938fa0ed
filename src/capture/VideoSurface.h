#pragma once

#include "capture/graph/FrameSlot.h"
#include "capture/graph/Window.h"

#include <QPointer>
#include <QWidget>

class TFocusAidView;

// The video renderer's window: a child of the capture control that paints
// the newest frame over its whole area (scaled when the sizes differ). Mouse
// input passes through to the control.
class TVideoSurfaceWidget final : public QWidget {
    Q_OBJECT
public:
    TVideoSurfaceWidget(QWidget* owner, std::shared_ptr<TFrameSlot> frames);
    ~TVideoSurfaceWidget() override;

    // The frame on screen (none before the first).
    std::shared_ptr<const TVideoFrame> CurrentFrame() const { return current_; }
    // The aids drawn over the video; the frames shown go to it.
    void SetFocusAid(TFocusAidView* aid);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A hidden video (its own window or one of its owners hidden) wants no frames converted.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<TFrameSlot> frames_;
    std::shared_ptr<const TVideoFrame> current_;
    QPointer<TFocusAidView> aid_;
    std::int64_t lastFrameNs_ = 0; // when a new frame was last painted
};

// The renderer's handle on its surface; the widget may go first with its owner.
class TVideoSurface final : public IVideoSurface {
public:
    explicit TVideoSurface(TVideoSurfaceWidget* widget) : widget_(widget) {}
    ~TVideoSurface() override;
    void SetBounds(int x, int y, int width, int height) override;
    void SetVisible(bool visible) override;

private:
    QPointer<TVideoSurfaceWidget> widget_;
};
