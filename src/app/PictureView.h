#pragma once

#include "app/ViewLayout.h"
#include "imaging/PictureExposure.h"

#include <cstdint>

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>

class TBitmap;
class TExposurePanel;
class TExposureMeasurer;

// Program cursors of the picture area.
enum : int {
    crKvSelect = 100,
    crKvMove = 101,
};
// The cursor of an id: crKvSelect, crKvMove, anything else the arrow.
QCursor ProgramCursor(int id);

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
    // pixels or size change. `revision`, when given, tells the picture's
    // changes apart (it goes up with each), so what is measured from the
    // pixels is measured once per change and never for a zoom or a layout.
    void SetPicture(const TBitmap* picture, std::function<std::uint64_t()> revision = {});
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

    // Drawn over the shown picture after it, with the painter in picture
    // pixels (the scale bar, the measuring line); never into the picture.
    void SetOverlay(std::function<void(QPainter&)> overlay) { overlay_ = std::move(overlay); }

    // Paints the visible part of the view into a painter (also used by the
    // benchmark and by paintEvent).
    void PaintView(class QPainter& painter, const QRect& exposed) const;

    // A read-only image over the bitmap's memory (no copy).
    static QImage WrapBitmap(const TBitmap& bitmap);

    // The screen pixels of one part (in shown-picture coordinates) of a
    // picture shown at the given size; only that part is computed.
    static QImage RenderPart(const TBitmap& picture, const QSize& shown, const QRect& part);

    // --- zoom: a factor, or fit mode (a larger picture is shrunk to the box,
    // a smaller one never enlarged)
    double ZoomFactor() const { return zoom_; }
    bool FitToWindow() const { return fit_; }
    // A zoom factor leaves fit mode.
    void SetZoom(double factor);
    void SetFitToWindow(bool fit);
    // Steps of 1.2 that stop at 1000 and 0.1.
    void ZoomIn();
    void ZoomOut();
    // Lays the picture out anew after its size, the zoom or the box changed.
    void UpdateLayout();

    // The exposure aid: clipped highlights tinted over the picture and its
    // histogram in the corner, measured off the GUI thread once per change of
    // the picture; until the measure arrives the picture shows without them.
    void SetExposureAid(bool on);
    bool ExposureAid() const { return exposureAid_; }
    // What the aid shows: empty while it is off or being measured.
    const TPictureExposure& Exposure() const;
    const TExposureMeasurer& ExposureMeasurer() const { return *measurer_; }

    // The paint box cursor: crKvSelect in select mode, else crKvMove while
    // the picture is larger than the box, else 0 (the arrow).
    void SetSelectMode(bool on);
    int CursorId() const { return cursorId_; }

signals:
    void FitChanged(bool fit);
    // The zoom in percent, after each layout of a picture that is not empty.
    void ZoomShown(int percent);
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

    void UpdateCursor();
    std::uint64_t PictureRevision() const;
    void RequestExposure();
    void ExposureMeasured();

    const TBitmap* picture_ = nullptr;
    double zoom_ = 1.0;
    bool fit_ = true;
    bool selectMode_ = false;
    int cursorId_ = 0;
    QRect image_;
    TIntRect outline_;
    bool pressedOnPicture_ = false;
    std::function<void(QPainter&)> overlay_;
    bool exposureAid_ = false;
    std::function<std::uint64_t()> revision_;
    std::uint64_t changes_ = 0;
    TExposureMeasurer* measurer_ = nullptr;
    TExposurePanel* exposurePanel_ = nullptr;
};
