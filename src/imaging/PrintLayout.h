#pragma once

// Where the picture goes on a printed page, in printer dots. Plain C++ so every
// case can be checked without a printer.

struct TPrintRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TPrintRect&) const = default;
};

struct TPrintLayout {
    int PictureWidth = 0;      // pixels
    int PictureHeight = 0;
    int PageWidth = 0;         // printable area, dots
    int PageHeight = 0;
    int DotsPerMmX = 0;
    int DotsPerMmY = 0;
    int Band = 0;              // annotation band height, dots
    bool FitToPage = false;
    bool CustomSize = false;
    int MarginLeft = 0;        // millimetres
    int MarginTop = 0;
    int MarginRight = 0;
    int MarginBottom = 0;
    int PrintWidth = 0;        // custom size, millimetres
    int PrintHeight = 0;
};

// Round(dpi / 25.4), halves to even: 300 dpi gives 12, 600 dpi gives 24.
int DotsPerMillimetre(int dotsPerInch);

// The picture rectangle: custom size, the picture's own size when it fits,
// otherwise fitted to the area inside the margins. Coordinates saturate at the
// int range so absurd stored settings cannot overflow.
TPrintRect PictureRect(const TPrintLayout& layout);
