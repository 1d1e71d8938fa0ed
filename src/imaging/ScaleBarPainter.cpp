/*
 * Draws a scale bar layout with a QPainter set up in picture pixels; BurnInScaleBar makes the
 * picture 24-bit, lays the bar out, picks its colour and paints it straight into the bitmap's
 * memory.
 */
#include "imaging/ScaleBarPainter.h"

#include "common/Exception.h"

#include <QFont>
#include <QImage>
#include <QPainter>

void PaintScaleBar(QPainter& painter, const TScaleBarLayout& layout, bool black)
{
    if (layout.Empty())
        return;
    const QColor colour = black ? Qt::black : Qt::white;
    // save and restore give the caller back its font, pen and render hints, since the painter may
    // belong to the view.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(layout.Bar.Left, layout.Bar.Top, layout.Bar.Width, layout.Bar.Height), colour);
    QFont font = painter.font();
    font.setPixelSize(layout.FontPixels);
    painter.setFont(font);
    painter.setPen(colour);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.drawText(QRect(layout.Text.Left, layout.Text.Top, layout.Text.Width, layout.Text.Height),
                     Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip, QString::fromStdString(layout.Label));
    painter.restore();
}

TScaleBarLayout BurnInScaleBar(TBitmap& picture, double micronsPerPixel, TScaleBarCorner corner,
                               TScaleBarColour colour)
{
    if (!(micronsPerPixel > 0))
        throw Exception("The picture has no known pixel size, so it cannot have a scale bar");
    // Converted before the layout and the colour test, so the QImage below can read each row as
    // blue-green-red byte triples.
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    const TScaleBarLayout layout = LayoutScaleBar(picture.Width(), picture.Height(), micronsPerPixel, corner);
    if (layout.Empty())
        throw Exception("The picture is too small to hold a scale bar");
    const bool black = ScaleBarIsBlack(colour, picture, layout.Box);
    // Painted straight into the picture's rows.
    QImage image(picture.Bits(), picture.Width(), picture.Height(), qsizetype(picture.BytesPerLine()),
                 QImage::Format_BGR888);
    QPainter painter(&image);
    PaintScaleBar(painter, layout, black);
    // Ends painting so every stroke is in the picture before the layout is returned.
    painter.end();
    return layout;
}
