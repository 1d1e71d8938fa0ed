#include "capture/graph/MjpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

// The libjpeg API rather than TurboJPEG's: TurboJPEG reports a frame that
// warned and then failed as a warning, and only here the two are told apart.
struct TMjpegDecoder::TState {
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Errors{};
    std::jmp_buf Failed;
};

namespace {

void FailDecode(j_common_ptr info)
{
    // Back to Decode; nothing of libjpeg's own (no exit, no stderr).
    std::longjmp(*static_cast<std::jmp_buf*>(info->client_data), 1);
}

// Warnings (padding before the end marker, a frame cut short) are no failure.
void QuietMessage(j_common_ptr, int) {}

} // namespace

TMjpegDecoder::TMjpegDecoder() : state_(std::make_unique<TState>())
{
    jpeg_decompress_struct& info = state_->Info;
    info.err = jpeg_std_error(&state_->Errors);
    state_->Errors.error_exit = FailDecode;
    state_->Errors.emit_message = QuietMessage;
    info.client_data = &state_->Failed;
    jpeg_create_decompress(&info);
}

TMjpegDecoder::~TMjpegDecoder()
{
    jpeg_destroy_decompress(&state_->Info);
}

bool TMjpegDecoder::Decode(const std::uint8_t* data, std::size_t size, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                           int height)
{
    if (!data || size < 4 || size > 0x7FFFFFFF || width < 1 || height < 1 || dstStride < static_cast<std::ptrdiff_t>(width) * 4)
        return false;
    jpeg_decompress_struct& info = state_->Info;
    if (setjmp(state_->Failed)) {
        jpeg_abort_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        std::longjmp(state_->Failed, 1);
    // The stream says one size, the frame another: never write past the frame.
    if (info.image_width != static_cast<JDIMENSION>(width) || info.image_height != static_cast<JDIMENSION>(height)
        || (info.num_components != 3 && info.num_components != 1))
        std::longjmp(state_->Failed, 1);
    info.out_color_space = JCS_EXT_BGRX;
    info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&info);
    // A frame cut short reads as if its end marker were there: the decoder
    // warns and fills the missing rows itself.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = dst + static_cast<std::ptrdiff_t>(info.output_scanline) * dstStride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool TMjpegDecoder::ReadSize(const std::uint8_t* data, std::size_t size, int& width, int& height)
{
    if (!data || size < 4 || size > 0x7FFFFFFF)
        return false;
    jpeg_decompress_struct& info = state_->Info;
    if (setjmp(state_->Failed)) {
        jpeg_abort_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        std::longjmp(state_->Failed, 1);
    width = static_cast<int>(info.image_width);
    height = static_cast<int>(info.image_height);
    jpeg_abort_decompress(&info);
    return width > 0 && height > 0;
}
