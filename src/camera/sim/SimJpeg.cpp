/*
 * Compresses packed RGB rows into an in-memory JPEG with libjpeg, adding an EXIF APP1 segment when
 * an EXIF block is given. Library errors become exceptions: OnJpegError formats the message into
 * TErrorManager and longjmps back to the setjmp in EncodeJpeg, which releases the compressor and
 * the output buffer before throwing.
 */
#include "camera/sim/SimShot.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <stdexcept>
#include <csetjmp>

namespace {

struct TErrorManager {
    // Must stay the first member, because OnJpegError casts the jpeg_error_mgr pointer that
    // libjpeg holds back to the whole struct.
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<TErrorManager*>(cinfo->err);
    errors->Base.format_message(cinfo, errors->Message);
    std::longjmp(errors->Jump, 1);
}

} // namespace

std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& rgb, int width, int height, int quality,
                                     const std::vector<std::uint8_t>& exif)
{
    static const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    std::vector<std::uint8_t> app1(kExifHeader, kExifHeader + 6);
    app1.insert(app1.end(), exif.begin(), exif.end());
    // A marker's 16-bit length counts its own two bytes, so the payload can be at most 65533
    // bytes.
    if (app1.size() > 65533)
        throw std::runtime_error("EXIF block too large");

    jpeg_compress_struct cinfo{};
    TErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = OnJpegError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Nothing with a destructor lives between setjmp and the last libjpeg call.
    if (setjmp(errors.Jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        throw std::runtime_error(std::string("JPEG encoding failed: ") + errors.Message);
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates and grows buffer with malloc, hence the std::free calls.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // An EXIF file begins with APP1; without EXIF data it is a plain JFIF.
    cinfo.write_JFIF_header = exif.empty() ? TRUE : FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    // Markers must come after jpeg_start_compress and before the first scanline, so APP1 lands
    // right after SOI.
    if (!exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned int>(app1.size()));
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // rgb must hold height rows of width*3 bytes; libjpeg takes a non-const row but only reads
        // it.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> result(buffer, buffer + size);
    std::free(buffer);
    return result;
}
