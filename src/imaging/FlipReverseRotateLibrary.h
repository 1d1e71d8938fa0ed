#pragma once

#include "imaging/Bitmap.h"
#include "common/Exception.h"
#include "imaging/Progress.h"

// A pixel operation was given a bitmap it cannot handle.
class EBitmapError : public Exception {
public:
    using Exception::Exception;
};

// A new bitmap with the rows in reverse order (Flip) and/or the columns in
// reverse order (Reverse). The source must be 24-bit and is not changed.
// Reports one step per row, then finished.
TBitmap FlipReverse(bool flip, bool reverse, const TBitmap& source, TProgressSink* progress = nullptr);

// A new bitmap turned by angle degrees counter-clockwise; angle must be a
// non-negative multiple of 90 (360 acts as 0). The source must be 24-bit.
TBitmap Rotate90(int angle, const TBitmap& source, TProgressSink* progress = nullptr);
