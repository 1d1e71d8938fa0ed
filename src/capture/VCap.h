#pragma once

#include "capture/VCapCore.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QMouseEvent;
class TFocusAidView;

// The live video control: a window that shows the capture device's picture
// over its whole client area, filled with its colour where no video is
// drawn. Its behaviour is TVideoCaptureCore's; this class gives it the
// window, the message box and the mouse events.
class TVideoCapture final : public QWidget, public TVideoCaptureCore {
    Q_OBJECT
public:
    explicit TVideoCapture(QWidget* parent = nullptr);
    ~TVideoCapture() override;

    QColor Color() const { return color_; }
    void SetColor(const QColor& color);

    std::function<void()> OnClick, OnDblClick;
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseUp, OnMouseMove;

    // Where capture failures go instead of the message box (the command line
    // prints them, tests collect them); none restores the box.
    static void SetErrorHandler(std::function<void(const std::string&)> handler);

    // The renderer's child window, none while no preview is built.
    QWidget* VideoWindowWidget() const;

    // The focus and exposure aids drawn over the video (off at first).
    TFocusAidView& FocusAid() const { return *focusAid_; }

protected:
    HWND Window() override { return &window_; }
    void ClientSize(int& width, int& height) override;
    void Repaint() override { update(); }
    void ShowCaptureError(const std::string& text) override;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class TControlWindow final : public TWindow {
    public:
        explicit TControlWindow(TVideoCapture& control) : control_(control) {}
        void PostMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;
        std::unique_ptr<IVideoSurface> CreateVideoSurface(std::shared_ptr<TFrameSlot> frames) override;
        HRESULT ShowPropertyFrame(int x, int y, const std::string& caption, const std::vector<std::shared_ptr<IUnknown>>& objects,
                                  const std::vector<TGuid>& pages) override;

    private:
        TVideoCapture& control_;
    };

    // Mouse input for the aids, in the video window's coordinates; true when taken.
    bool AidMouse(QMouseEvent* event);

    TControlWindow window_{*this};
    TFocusAidView* focusAid_; // a child
    QColor color_ = Qt::blue;
    bool pressed_ = false;
};
