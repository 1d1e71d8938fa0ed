#pragma once

#include "capture/FocusAid.h"

#include <QSize>

class QPainter;

// Draws the aids over a video surface of that size showing the whole frame:
// the tint, the focus region (or dragging, the rectangle being dragged, in
// frame pixels), the sharpness meter, the loupe and the histogram. The tint
// only with tint set.
void PaintFocusAid(QPainter& painter, QSize surface, const TFocusAid& aid, TPixelRect dragging, bool tint = true);
