#pragma once

#include "imaging/Bitmap.h"

#include <string>
#include <vector>

// One code found on a label.
struct TBarcode {
    std::string Type; // "QR-Code", "CODE-128", "EAN-13" ...
    std::string Text; // what it holds, as the code gives it
    int Top = 0;      // where it lies, for ordering: top first, then left
    int Left = 0;
};

// Every barcode and QR code zbar finds in the picture (any pixel format),
// each text once, ordered top to bottom, left to right. Empty when there is
// none.
std::vector<TBarcode> ReadBarcodes(const TBitmap& picture);
