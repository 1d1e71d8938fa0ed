/*
 * Paints the synthetic test pattern into a caller's buffer in YUY2 or RGB24. Build renders a still
 * background once for each format, size and look: a grey caption band over bars or a checked
 * gradient, with the picture controls applied in YUV. When focus is set, Build also keeps a sharp
 * copy and blurs the scene below the band. Paint rebuilds only when one of those inputs changes.
 * Each frame it copies the band, scrolls the scene rows, draws the bouncing box, blurs around the
 * box afresh from the sharp copy, and draws the counter on top.
 */
#include "capture/synthetic/PatternPainter.h"

#include "capture/graph/FrameConvert.h"
#include "capture/synthetic/PatternFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Rounds to the nearest integer and limits the result to 0..255, so -3.4 gives 0 and 254.6 gives
// 255.
std::uint8_t Clamp(double v)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Studio-range BT.601, the inverse of the converter's formula.
void RgbToYuv(int r, int g, int b, std::uint8_t& y, std::uint8_t& u, std::uint8_t& v)
{
    // The U and V coefficients each sum to zero, so any grey keeps neutral chroma: r = g = b = 40
    // gives Y = 16 + 219.859 * 40 / 256 ≈ 50 and U = V = 128.
    y = Clamp(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256);
    u = Clamp(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256);
    v = Clamp(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256);
}

} // namespace

// Contrast scales the luma's rise above 16 by Contrast/128 and Brightness adds Brightness-128. Hue
// turns the (U, V) vector by (Hue-128)/128 of a half turn, and Saturation scales it by
// Saturation/128. All four at 128 return the colour unchanged; Hue 192 turns it a quarter, so U' =
// -V and V' = U.
TPatternPainter::TYuv TPatternPainter::Adjusted(TYuv c) const
{
    const double y = 16 + (c.Y - 16) * look_.Contrast / 128.0 + (look_.Brightness - 128);
    const double angle = (look_.Hue - 128) / 128.0 * 3.14159265358979;
    const double sat = look_.Saturation / 128.0;
    const double u = (c.U - 128) * sat, v = (c.V - 128) * sat;
    return {Clamp(y), Clamp(128 + std::cos(angle) * u - std::sin(angle) * v), Clamp(128 + std::sin(angle) * u + std::cos(angle) * v)};
}

void TPatternPainter::Build(TPatternFormat format, int width, int height, const TPatternLook& look)
{
    format_ = format;
    width_ = width;
    height_ = height;
    look_ = look;
    // Two bytes a pixel for YUY2 (Y plus alternating U or V), three for RGB24.
    bytesPerPixel_ = format == TPatternFormat::YUY2 ? 2 : 3;
    bgStride_ = static_cast<std::ptrdiff_t>(width) * bytesPerPixel_;
    background_.assign(static_cast<std::size_t>(bgStride_) * static_cast<std::size_t>(height), 0);
    // The caption scales with the picture: 576 rows give scale 2, so the band is (7 + 4) * 2 = 22
    // rows high.
    const int scale = std::max(1, height / 240);
    band_ = std::min(height, (kGlyphHeight + 4) * scale);

    // Eight bars across the width; at width 720, column 90 gives index 90 * 8 / 720 = 1.
    static const int kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                    {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
    std::vector<TYuv> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            if (y < band_) {
                r = g = b = 40;
            } else if (look.Input == 0) {
                // The bars fill the top two thirds of the area below the band; the rows beneath
                // carry a grey ramp from 0 at the left to 255 at the right.
                if (y < band_ + (height - band_) * 2 / 3) {
                    const int* bar = kBars[x * 8 / width];
                    r = bar[0], g = bar[1], b = bar[2];
                } else {
                    r = g = b = x * 255 / std::max(1, width - 1);
                }
            } else {
                // The S-Video scene is a board of 12 by 9 squares alternating blue 200 and 60,
                // with red rising across and green rising down.
                const bool light = ((x * 12 / width) + (y * 9 / height)) % 2 == 0;
                r = x * 255 / std::max(1, width - 1);
                g = y * 255 / std::max(1, height - 1);
                b = light ? 200 : 60;
            }
            TYuv c;
            RgbToYuv(r, g, b, c.Y, c.U, c.V);
            row[static_cast<std::size_t>(x)] = Adjusted(c);
        }
        // Each row is converted from the per-pixel YUV computed above, so both formats show the
        // same adjusted colours.
        std::uint8_t* d = background_.data() + y * bgStride_;
        for (int x = 0; x < width; ++x) {
            const TYuv& c = row[static_cast<std::size_t>(x)];
            if (format == TPatternFormat::YUY2) {
                d[2 * x] = c.Y;
                // Chroma of the pair from its first pixel.
                d[2 * x + 1] = (x & 1) ? row[static_cast<std::size_t>(x - 1)].V : c.U;
            } else {
                // RGB24 pixels go back through the converter, three bytes each.
                YuvToBgr(c.Y, c.U, c.V, d + 3 * x);
            }
        }
    }
    // The box, caption ink and counter plate also pass through Adjusted, so the picture controls
    // act on them as on the scene.
    std::uint8_t y, u, v;
    RgbToYuv(255, 140, 0, y, u, v);
    box_ = Adjusted({y, u, v});
    white_ = Adjusted({235, 128, 128});
    black_ = Adjusted({16, 128, 128});
    // The caption sits 2*scale in from the top left and ends at 9*scale, inside the band. Blurring
    // starts below the band, so the caption stays sharp.
    Text(background_.data(), bgStride_, 2 * scale, 2 * scale, scale, look.Caption, white_);

    // The blurred scene is kept for as long as the focus stays; the sharp
    // one is needed each frame around the moving box.
    radius_ = std::clamp(look.Focus, 0, 10);
    // An empty sharp_ tells Paint that no blur is wanted.
    sharp_.clear();
    if (radius_ > 0 && height > band_) {
        // The sharp copy is the blur's source, since BlurPattern's source and destination must not
        // overlap. Rows wrap across because Paint scrolls them cyclically.
        sharp_ = background_;
        const std::ptrdiff_t top = band_ * bgStride_;
        BlurPattern(format, sharp_.data() + top, bgStride_, width, height - band_, radius_, true, background_.data() + top, bgStride_);
    }
    // Paint compares the stored format, size and look against its arguments only once this is set.
    built_ = true;
}

void TPatternPainter::Fill(std::uint8_t* out, std::ptrdiff_t stride, int x0, int y0, int w, int h, TYuv c) const
{
    // Clips to the painter's own frame size.
    FillIn(out, stride, width_, height_, x0, y0, w, h, c);
}

// Clips to the given bounds; it takes them as arguments so BlurAroundBox can draw into its smaller
// scratch tile.
void TPatternPainter::FillIn(std::uint8_t* out, std::ptrdiff_t stride, int width, int height, int x0, int y0, int w, int h, TYuv c) const
{
    // The right and bottom ends are taken before the start is raised, so a rectangle hanging off
    // the left is shortened: x0 = -3, w = 10 draws columns 0..6. If the ends fall at or before the
    // start, nothing is drawn.
    const int x1 = std::min(width, x0 + w), y1 = std::min(height, y0 + h);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    std::uint8_t bgr[3];
    YuvToBgr(c.Y, c.U, c.V, bgr);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* d = out + y * stride;
        for (int x = x0; x < x1; ++x) {
            // In YUY2 an even column gets U and an odd one V, so a rectangle of even start and
            // width writes whole pairs of that colour.
            if (format_ == TPatternFormat::YUY2) {
                d[2 * x] = c.Y;
                d[2 * x + 1] = (x & 1) ? c.V : c.U;
            } else {
                std::memcpy(d + 3 * x, bgr, 3);
            }
        }
    }
}

void TPatternPainter::Text(std::uint8_t* out, std::ptrdiff_t stride, int x, int y, int scale, const std::string& text, TYuv ink) const
{
    for (char ch : text) {
        // Each set bit draws a scale-by-scale block, with bit 0x10 as the leftmost column.
        if (const std::uint8_t* glyph = PatternGlyph(ch))
            for (int gy = 0; gy < kGlyphHeight; ++gy)
                for (int gx = 0; gx < kGlyphWidth; ++gx)
                    if (glyph[gy] & (0x10 >> gx))
                        Fill(out, stride, x + gx * scale, y + gy * scale, scale, scale, ink);
        // Every character, including one without a glyph, advances six glyph columns, which leaves
        // one blank column between letters.
        x += (kGlyphWidth + 1) * scale;
    }
}

// The frame shows the blurred scene with the box; around the box it is
// blurred afresh from the sharp scene, so the frame equals the whole sharp
// scene blurred (the blur reaches radius pixels, and needs radius more).
void TPatternPainter::BlurAroundBox(std::uint8_t* out, std::ptrdiff_t stride, int boxX, int boxY, int size, int shift)
{
    // r and the tile margins follow from the radius. For example, with r = 3, size 68 and boxX
    // 100, the tile spans columns 94..177.
    const int r = radius_, bpp = bytesPerPixel_;
    // Wraps any column into 0..width-1, including negative ones: -4 at width 720 gives 716.
    const auto column = [this](int x) { return ((x % width_) + width_) % width_; };
    const int x0 = boxX - 2 * r; // even, as the box's place is
    const int w = size + 4 * r;
    // Rows are clipped to the scene rather than wrapped, so the tile's edge rows repeat just as
    // they do in the background blur, which also stops at the band and the bottom.
    const int y0 = std::max(band_, boxY - 2 * r), y1 = std::min(height_, boxY + size + 2 * r);
    const int h = y1 - y0;
    const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(w) * bpp;
    // The scratch holds two tiles of equal size: the sharp tile first, then its blurred copy.
    scratch_.resize(2 * static_cast<std::size_t>(s) * static_cast<std::size_t>(h));
    std::uint8_t* sharp = scratch_.data();
    std::uint8_t* blurred = sharp + s * h;
    // Frame column c shows background column (c + shift) mod width, because that is how Paint
    // scrolls rows. The sharp tile is therefore read with the same shift and wrap.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = sharp_.data() + (y0 + y) * bgStride_;
        for (int x = 0; x < w; ++x)
            std::memcpy(sharp + y * s + x * bpp, from + column(x0 + x + shift) * bpp, static_cast<std::size_t>(bpp));
    }
    // Draws the box into the sharp tile at its place within the tile, before blurring.
    FillIn(sharp, s, w, h, boxX - x0, boxY - y0, size, size, box_);
    BlurPattern(format_, sharp, s, w, h, r, false, blurred, s);
    // Writes back only the box plus r columns and rows around it. Columns past the right edge wrap
    // to the left, as the scrolled scene does.
    for (int y = std::max(band_, boxY - r); y < std::min(height_, boxY + size + r); ++y)
        for (int x = boxX - r; x < boxX + size + r; ++x)
            std::memcpy(out + y * stride + column(x) * bpp, blurred + (y - y0) * s + (x - x0) * bpp, static_cast<std::size_t>(bpp));
}

void TPatternPainter::Paint(TPatternFormat format, int width, int height, const TPatternLook& look, std::uint64_t counter,
                            std::int64_t phase, std::uint8_t* out, std::ptrdiff_t stride)
{
    // Any change in format, size or look, including the caption text, rebuilds the background and
    // blur before painting.
    if (!built_ || format != format_ || width != width_ || height != height_ || !(look == look_))
        Build(format, width, height, look);

    const std::size_t rowBytes = static_cast<std::size_t>(bgStride_);
    // The caption band is copied without scrolling.
    for (int y = 0; y < band_; ++y)
        std::memcpy(out + y * stride, background_.data() + y * bgStride_, rowBytes);
    // The scene scrolls left by two pixels a frame (a whole YUY2 pair).
    const int shift = static_cast<int>((phase * 2) % width) & ~1;
    // At phase 400 and width 720, shift = 800 % 720 = 80, so head is 160 bytes in YUY2.
    const std::size_t head = static_cast<std::size_t>(shift) * static_cast<std::size_t>(bytesPerPixel_);
    for (int y = band_; y < height; ++y) {
        const std::uint8_t* s = background_.data() + y * bgStride_;
        std::uint8_t* d = out + y * stride;
        // Rotates each row left by head bytes: the tail of the background row comes first, then
        // its head.
        std::memcpy(d, s + head, rowBytes - head);
        std::memcpy(d + (rowBytes - head), s, head);
    }

    const int area = height - band_;
    // The box is an eighth of the smaller of width and scene height, even and at least 2. At
    // 720x576 with a 22-row band this is 554 / 8 = 69, rounded down to 68.
    const int size = std::max(2, std::min(width, area) / 8) & ~1;
    if (area > size && width > size) {
        // A triangle wave over 0..range: at range 652 and t = 1000, p = 1000 lies in the falling
        // half, so the result is 1304 - 1000 = 304.
        const auto bounce = [](std::int64_t t, int range) {
            const std::int64_t p = t % (2 * static_cast<std::int64_t>(range));
            return static_cast<int>(p < range ? p : 2 * range - p);
        };
        // The box moves 6 columns and 4 rows per phase step. Its x is kept even so it never splits
        // a YUY2 pair.
        const int boxX = bounce(phase * 6, width - size) & ~1, boxY = band_ + bounce(phase * 4, area - size);
        Fill(out, stride, boxX, boxY, size, size, box_);
        // The sharp box just drawn is replaced by its blurred surroundings whenever the scene is
        // blurred.
        if (!sharp_.empty())
            BlurAroundBox(out, stride, boxX, boxY, size, shift);
    }

    if (!look.ShowCounter)
        return;
    // The counter is drawn after the blur, at height/120 per glyph pixel (4 at 576 rows), so it
    // stays sharp.
    const int scale = std::max(1, height / 120);
    char digits[24];
    // Six zero-padded digits; the count wraps from 999999 back to 000000.
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(counter % 1000000));
    // At scale 4 the plate is 6 * 6 * 4 + 4 = 148 pixels wide (plus 2 when filled) and 36 high,
    // placed at row 576 - 36 - 8 = 532.
    const int textW = 6 * (kGlyphWidth + 1) * scale + scale;
    const int textH = (kGlyphHeight + 2) * scale;
    const int x0 = 2 * scale, y0 = height - textH - 2 * scale;
    Fill(out, stride, x0 & ~1, y0, textW + 2, textH, black_);
    Text(out, stride, (x0 & ~1) + scale, y0 + scale, scale, digits, white_);
}
