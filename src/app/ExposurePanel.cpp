/*
 * Paints the view's measured exposure as a fixed-size overlay: a histogram above a dark strip
 * giving the clipped share of pixels. Each paint reads TPictureView::Exposure() afresh and the
 * panel keeps no copy; Place keeps it in the viewport's top right corner.
 */
#include "app/ExposurePanel.h"

#include "app/PictureView.h"
#include "imaging/HistogramPainter.h"

#include <QCoreApplication>
#include <QPainter>

namespace {
constexpr int kMargin = 8;
constexpr int kTextHeight = 18;
} // namespace

TExposurePanel::TExposurePanel(TPictureView* view) : QWidget(view), view_(view)
{
    setObjectName(QStringLiteral("ExposurePanel"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(HistogramWidth, HistogramHeight + kTextHeight);
}

void TExposurePanel::Place()
{
    // A child of the scroll area, not of its viewport, so scrolling the picture leaves it in place.
    const QRect area = view_->viewport()->geometry();
    // QRect::right() is inclusive, so right() + 1 is the edge just past the viewport.
    move(area.right() + 1 - kMargin - width(), area.top() + kMargin);
    raise();
}

void TExposurePanel::paintEvent(QPaintEvent*)
{
    const TPictureExposure& e = view_->Exposure();
    QPainter painter(this);
    // No measure yet: the panel paints nothing.
    if (e.Empty())
        return;
    PaintHistogram(painter, QRect(0, 0, HistogramWidth, HistogramHeight), e.Histogram, e.ClippedCount > 0);
    const QRect text(0, HistogramHeight, width(), kTextHeight);
    painter.fillRect(text, QColor(0, 0, 0, 160));
    painter.setPen(e.ClippedCount ? QColor(255, 120, 255) : QColor(Qt::white));
    const double percent = 100.0 * static_cast<double>(e.ClippedCount) / (static_cast<double>(e.Width) * e.Height);
    // Any clipped pixel shows as more than nothing.
    const int decimals = e.ClippedCount && percent < 0.01 ? 3 : 2;
    painter.drawText(text.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QCoreApplication::translate("TfrmTwain", "Přepáleno: %1 %").arg(percent, 0, 'f', decimals));
}
