/*
 * Finds barcodes in a bitmap by turning it into an 8-bit grey buffer and handing that to zbar's
 * image scanner with every symbology enabled. A source that is not 24-bit is converted on a
 * private copy, so the caller's bitmap is left alone. The found symbols are copied out, kept once
 * per distinct text and ordered by the top-left corner of their location points.
 */
#include "imaging/BarcodeReader.h"

#include <zbar.h>

#include <algorithm>
#include <climits>
#include <memory>

// zbar.h declares its C interface inside namespace zbar when compiled as C++.
using namespace zbar;

namespace {

struct TScannerFree {
    void operator()(zbar_image_scanner_t* s) const { zbar_image_scanner_destroy(s); }
};
struct TImageFree {
    void operator()(zbar_image_t* i) const { zbar_image_destroy(i); }
};

// Luma of a 24-bit blue-green-red picture, one byte a pixel.
std::vector<unsigned char> GreyOf(const TBitmap& picture)
{
    const int w = picture.Width(), h = picture.Height();
    std::vector<unsigned char> grey(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = picture.ScanLine(y);
        unsigned char* out = grey.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = row + 3 * x;
            // Fixed-point luma: the weights 29, 150 and 77 add up to 256, so >> 8 divides back and
            // + 128 rounds. White (255, 255, 255) gives (256 * 255 + 128) >> 8 = 255.
            out[x] = static_cast<unsigned char>((29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8);
        }
    }
    return grey;
}

} // namespace

std::vector<TBarcode> ReadBarcodes(const TBitmap& source)
{
    if (source.Empty())
        return {};
    TBitmap converted;
    const TBitmap* picture = &source;
    if (source.PixelFormat() != TPixelFormat::pf24bit) {
        converted = source;
        converted.SetPixelFormat(TPixelFormat::pf24bit);
        picture = &converted;
    }
    std::vector<unsigned char> grey = GreyOf(*picture);

    std::unique_ptr<zbar_image_scanner_t, TScannerFree> scanner(zbar_image_scanner_create());
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    // grey is declared before image, so the buffer outlives the zbar image that points into it.
    std::unique_ptr<zbar_image_t, TImageFree> image(zbar_image_create());
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), static_cast<unsigned>(picture->Width()), static_cast<unsigned>(picture->Height()));
    // The buffer stays ours; zbar only reads it.
    zbar_image_set_data(image.get(), grey.data(), grey.size(), nullptr);
    // Zero means no symbol and a negative value an error; both give an empty result.
    if (zbar_scan_image(scanner.get(), image.get()) <= 0)
        return {};

    std::vector<TBarcode> codes;
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image.get()); s; s = zbar_symbol_next(s)) {
        TBarcode code;
        code.Type = zbar_get_symbol_name(zbar_symbol_get_type(s));
        code.Text.assign(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
        // Both start at INT_MAX so the minimum over the location points replaces them; a symbol
        // with no points keeps INT_MAX and sorts last.
        code.Top = INT_MAX;
        code.Left = INT_MAX;
        for (unsigned i = 0; i < zbar_symbol_get_loc_size(s); ++i) {
            code.Top = std::min(code.Top, zbar_symbol_get_loc_y(s, i));
            code.Left = std::min(code.Left, zbar_symbol_get_loc_x(s, i));
        }
        // Duplicates are judged by text alone: the first symbol zbar reports with a given text is
        // kept, even if a later one has another type.
        const bool seen = std::any_of(codes.begin(), codes.end(), [&](const TBarcode& c) { return c.Text == code.Text; });
        if (!seen)
            codes.push_back(std::move(code));
    }
    // stable_sort keeps zbar's order for codes whose corners are equal.
    std::stable_sort(codes.begin(), codes.end(), [](const TBarcode& a, const TBarcode& b) {
        return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
    });
    return codes;
}
