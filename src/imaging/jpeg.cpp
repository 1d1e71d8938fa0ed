/*
 * JPEG decoding into 24-bit bitmaps and encoding from them through libjpeg, with the library's
 * fatal errors turned into exceptions. Each public function allocates the codec struct and the
 * error manager on the heap and then calls RunDecoder or RunEncoder, which set the jump point and
 * do all the libjpeg work. Afterwards it destroys the codec struct whatever happened and maps the
 * outcome to an exception. Decoding checks the size limits after reading the header and before any
 * pixel buffer is made.
 */
#include "imaging/jpeg.h"

#include "imaging/PlausibleSize.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back to the routine that started the work, which then raises.
struct TErrorManager {
    // Must stay the first member: libjpeg hands back cinfo->err, which points here, and ErrorExit
    // casts it to the whole struct.
    jpeg_error_mgr pub;
    // Set by setjmp in RunDecoder or RunEncoder; usable only while that call is running.
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo)
{
    // The text is kept in the manager so that DecodeJPEG or EncodeJPEG can report it after the
    // codec is destroyed.
    auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings about odd but readable data, and a file that ends early, are not
// errors: libjpeg shows what is there and leaves the rest grey, as djpeg does.
void EmitMessage(j_common_ptr, int) {}

void InitErrorManager(TErrorManager& err)
{
    jpeg_std_error(&err.pub);
    // Replaces libjpeg's default handler, which ends the process.
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.message[0] = '\0';
}

enum class TDecodeResult { Ok, LibraryError, TooLarge, Implausible };

// Everything between setjmp and a possible longjmp lives in memory the
// caller owns, so nothing is left half-destroyed by the jump.
TDecodeResult RunDecoder(jpeg_decompress_struct* cinfo, TErrorManager* err, const std::uint8_t* data, std::size_t size,
                         TBitmap* bitmap, std::vector<std::uint8_t>* cmykRow)
{
    // Returns 0 on the first pass; a later longjmp from ErrorExit comes back here with 1 and
    // reports a library error.
    if (setjmp(err->jump))
        return TDecodeResult::LibraryError;

    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);

    // Both CMYK and YCCK are decoded as CMYK and converted to BGR below; every other colour space
    // comes out directly as BGR, the byte order of a 24-bit row.
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    // Sets output_width and output_height before any pixel is decoded, so the checks below use the
    // final size.
    jpeg_calc_output_dimensions(cinfo);
    try {
        // Only EPictureTooLarge becomes a result; any other exception leaves RunDecoder and
        // reaches DecodeJPEG's catch.
        TBitmap::CheckSize(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height), TPixelFormat::pf24bit);
    } catch (const EPictureTooLarge&) {
        return TDecodeResult::TooLarge;
    }
    if (jpeg_has_multiple_scans(cinfo)) {
        // Progressive pictures keep every coefficient in memory (128 bytes per
        // block) beside the picture, and both count against the limit.
        std::uint64_t bytes = std::uint64_t(TBitmap::StrideFor(static_cast<int>(cinfo->output_width), TPixelFormat::pf24bit))
                              * cinfo->output_height;
        // Example: a one-component 8000 x 8000 picture has 1000 x 1000 blocks, counted as 1001 x
        // 1001 x 128 bytes, about 128 MB, on top of the rows.
        for (int c = 0; c < cinfo->num_components; ++c)
            bytes += std::uint64_t(cinfo->comp_info[c].width_in_blocks + 1) * (cinfo->comp_info[c].height_in_blocks + 1) * 128;
        if (bytes > TBitmap::MaxPixelBytes)
            return TDecodeResult::TooLarge;
    }
    // Refuses a file too small for its claimed size before any pixel memory is allocated.
    if (!IsPlausiblePictureSize(cinfo->output_width, cinfo->output_height, size))
        return TDecodeResult::Implausible;
    // A bitmap that cannot be allocated raises std::bad_alloc here, outside
    // libjpeg. Every row is decoded into, so the pixels are not cleared first.
    *bitmap = TBitmap(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height), TPixelFormat::pf24bit,
                      TBitmap::NoInit);
    // CMYK rows need a buffer of 4 bytes per pixel of their own; all other rows are decoded
    // straight into the bitmap.
    if (cmyk)
        cmykRow->resize(std::size_t(cinfo->output_width) * 4);

    jpeg_start_decompress(cinfo);
    // jpeg_read_scanlines advances output_scanline, one row per call here.
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = static_cast<int>(cinfo->output_scanline);
        JSAMPROW row = cmyk ? cmykRow->data() : bitmap->ScanLine(y);
        jpeg_read_scanlines(cinfo, &row, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted (0 = full ink); plain CMYK is not.
            const bool inverted = cinfo->saw_Adobe_marker;
            std::uint8_t* dst = bitmap->ScanLine(y);
            const std::uint8_t* src = cmykRow->data();
            // Example for plain CMYK with cyan 0 and black 0: both become 255, so red = (255 * 255
            // + 127) / 255 = 255; full black ink gives k = 0 and a black pixel.
            for (JDIMENSION x = 0; x < cinfo->output_width; ++x, src += 4, dst += 3) {
                const unsigned c = inverted ? src[0] : 255u - src[0];
                const unsigned m = inverted ? src[1] : 255u - src[1];
                const unsigned yy = inverted ? src[2] : 255u - src[2];
                const unsigned k = inverted ? src[3] : 255u - src[3];
                // Cyan drives red, magenta green and yellow blue, each scaled by k and rounded to
                // nearest.
                dst[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
                dst[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
                dst[0] = static_cast<std::uint8_t>((yy * k + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    return TDecodeResult::Ok;
}

// jpeg_mem_dest allocates and grows the output with malloc; the destructor frees it whether
// encoding succeeded or not.
struct TMemoryDest {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~TMemoryDest() { std::free(buffer); }
};

// Same jump pattern as RunDecoder; returns false after a library error.
bool RunEncoder(jpeg_compress_struct* cinfo, TErrorManager* err, const TBitmap* picture, int quality, TMemoryDest* dest)
{
    if (setjmp(err->jump))
        return false;

    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, &dest->buffer, &dest->size);
    cinfo->image_width = static_cast<JDIMENSION>(picture->Width());
    cinfo->image_height = static_cast<JDIMENSION>(picture->Height());
    cinfo->input_components = 3;
    // Reads rows in the bitmap's own byte order, blue first, so no conversion buffer is needed.
    cinfo->in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(picture->ScanLine(static_cast<int>(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

} // namespace

TBitmap DecodeJPEG(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        throw EInvalidGraphic("JPEG: the file is empty");
    // Heap objects owned outside RunDecoder, so a longjmp out of libjpeg leaves them intact for
    // the cleanup below.
    auto cinfo = std::make_unique<jpeg_decompress_struct>();
    auto err = std::make_unique<TErrorManager>();
    InitErrorManager(*err);
    cinfo->err = &err->pub;
    auto bitmap = std::make_unique<TBitmap>();
    std::vector<std::uint8_t> cmykRow;

    TDecodeResult result;
    try {
        // An exception from RunDecoder, such as a failed allocation, must still destroy the codec
        // before it leaves.
        result = RunDecoder(cinfo.get(), err.get(), data, size, bitmap.get(), &cmykRow);
    } catch (...) {
        jpeg_destroy_decompress(cinfo.get());
        throw;
    }
    // Taken before the codec is destroyed; the dimensions are used only by the two results reached
    // after the header was read.
    const unsigned width = cinfo->image_width, height = cinfo->image_height;
    jpeg_destroy_decompress(cinfo.get());
    switch (result) {
    case TDecodeResult::Ok:
        return std::move(*bitmap);
    case TDecodeResult::TooLarge:
        throw EPictureTooLarge("Picture too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)");
    case TDecodeResult::Implausible:
        throw EInvalidGraphic("JPEG: the file is too small for a " + std::to_string(width) + " x " + std::to_string(height)
                              + " picture (truncated or damaged)");
    case TDecodeResult::LibraryError:
        break;
    }
    // The library's own text, formatted by ErrorExit.
    throw EInvalidGraphic(std::string("JPEG: ") + err->message);
}

std::vector<std::uint8_t> EncodeJPEG(const TBitmap& picture, int quality)
{
    const TBitmap* source = &picture;
    TBitmap converted;
    // The conversion works on a copy; the caller's picture keeps its format.
    if (picture.PixelFormat() != TPixelFormat::pf24bit) {
        converted = picture;
        converted.SetPixelFormat(TPixelFormat::pf24bit);
        source = &converted;
    }
    // Clamped to 1..100 before libjpeg sees the value.
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;

    auto cinfo = std::make_unique<jpeg_compress_struct>();
    auto err = std::make_unique<TErrorManager>();
    InitErrorManager(*err);
    cinfo->err = &err->pub;
    TMemoryDest dest;
    const bool ok = RunEncoder(cinfo.get(), err.get(), source, quality, &dest);
    // Destroyed on success and on failure alike, before any exception is raised.
    jpeg_destroy_compress(cinfo.get());
    if (!ok)
        throw EInvalidGraphic(std::string("JPEG: ") + err->message);
    // Copied out of the malloc buffer, which TMemoryDest frees when the function returns.
    return std::vector<std::uint8_t>(dest.buffer, dest.buffer + dest.size);
}
