#pragma once

#include "imaging/ScaleBar.h"

class QPainter;

// Draws the scale bar of `layout` with a painter set up in picture pixels
// (the view's zoom, a QImage of the picture): the bar as a filled rectangle
// on whole pixels, so its length can be measured in the result, and the label
// centred above it.
void PaintScaleBar(QPainter& painter, const TScaleBarLayout& layout, bool black);

// Burns the scale bar into a 24-bit picture at micrometres per pixel and
// returns its layout. Raises Exception when the pixel size is unknown or the
// picture is too small to hold a bar.
TScaleBarLayout BurnInScaleBar(TBitmap& picture, double micronsPerPixel, TScaleBarCorner corner,
                               TScaleBarColour colour);
