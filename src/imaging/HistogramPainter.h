#pragma once

#include "imaging/ExposureMeasure.h"

#include <QRect>

class QPainter;

// The luma histogram on a dark panel in box; a bar of the warning colour
// down the right edge when some of the picture is clipped.
void PaintHistogram(QPainter& painter, const QRect& box, const TFrameHistogram& histogram, bool clipped);
