#pragma once

#include <QWidget>

class TPictureView;

// The picture's histogram and how much of it is clipped, in a small panel
// over the top right corner of the picture area. Mouse input passes through.
class TExposurePanel final : public QWidget {
    Q_OBJECT
public:
    explicit TExposurePanel(TPictureView* view);
    // Keeps to the corner of the view's picture area.
    void Place();

    static constexpr int HistogramWidth = 128;
    static constexpr int HistogramHeight = 64;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPictureView* view_;
};
