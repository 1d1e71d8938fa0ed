#pragma once

#include "capture/FocusAid.h"
#include "capture/RegionDrag.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>

class QPainter;
class TFocusAidWorker;
struct TVideoFrame;

// The focus and exposure aids of one live video control: the settings, the
// worker that measures the shown frames, the region drag, and the drawing
// over the video surface.
class TFocusAidView final : public QObject {
    Q_OBJECT
public:
    explicit TFocusAidView(QObject* parent = nullptr);
    ~TFocusAidView() override;

    const TFocusAid& Aid() const { return aid_; }
    bool Focus() const { return aid_.Settings().Focus; }
    bool Exposure() const { return aid_.Settings().Exposure; }
    void SetFocus(bool on);
    void SetExposure(bool on);
    void SetPeakingColour(TRGBQuad colour);
    void SetThreshold(int threshold);
    void SetLoupeFactor(int factor);
    void SetRegion(TPixelRect region);
    void ResetBest();

    // The surface painted a new frame: it goes to the worker (replacing one
    // still waiting there).
    void FrameShown(const std::shared_ptr<const TVideoFrame>& frame);
    // The frame with the tint laid over it at the frame's own size, which
    // costs less than blending the tint scaled; the frame itself when there
    // is nothing to tint.
    const QImage& Tinted(const QImage& frame);
    // Draws the newest measurement over a surface of that size; the tint
    // only when tint is set (Tinted did not draw it).
    void Paint(QPainter& painter, QSize surface, bool tint = true) const;

    // Mouse input on the surface, in its coordinates: the left button drags
    // the focus region, the right one puts it back to the centre. True when
    // the aid took the event.
    bool MousePress(QPoint pos, Qt::MouseButton button, QSize surface);
    bool MouseMove(QPoint pos);
    bool MouseRelease(QPoint pos, Qt::MouseButton button);

    // None before the aids were first switched on.
    const TFocusAidWorker* Worker() const { return worker_.get(); }
    // The frame size last shown (0 x 0 before the first).
    QSize FrameSize() const { return frameSize_; }

signals:
    // Something to draw changed: the surface repaints.
    void Changed();
    // A switch or setting changed: buttons and menus follow.
    void SettingsChanged();

protected:
    bool event(QEvent* event) override;

private:
    void Set(const std::function<void()>& change);

    TFocusAid aid_;
    TRegionDrag drag_;
    std::unique_ptr<TFocusAidWorker> worker_;
    QSize frameSize_;
    QImage tinted_;
};
