#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>
#include <string>
#include <vector>

// A live view frame decoded in full, so a truncated or corrupt JPEG is told
// apart from a good one: its size, or why it did not decode.
struct TJpegFrame {
    bool Valid = false;
    int Width = 0, Height = 0;
    std::string Error;
};

inline TJpegFrame DecodeJpegFrame(const std::uint8_t* data, std::size_t size)
{
    struct TErrors {
        jpeg_error_mgr Base;
        std::jmp_buf Jump;
        char Message[JMSG_LENGTH_MAX];
        bool Warned;
    };
    TJpegFrame frame;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        frame.Error = "no JPEG start marker";
        return frame;
    }
    jpeg_decompress_struct cinfo{};
    TErrors errors{};
    cinfo.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = [](j_common_ptr c) {
        TErrors* e = reinterpret_cast<TErrors*>(c->err);
        c->err->format_message(c, e->Message);
        std::longjmp(e->Jump, 1);
    };
    // A premature end of data is only a warning to libjpeg; a frame must be whole.
    errors.Base.emit_message = [](j_common_ptr c, int level) {
        if (level < 0)
            reinterpret_cast<TErrors*>(c->err)->Warned = true;
    };
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        frame.Error = errors.Message;
        return frame;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    frame.Width = static_cast<int>(cinfo.output_width);
    frame.Height = static_cast<int>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    frame.Valid = !errors.Warned;
    if (errors.Warned)
        frame.Error = "data ends early or is corrupt";
    return frame;
}

inline TJpegFrame DecodeJpegFrame(const std::vector<std::uint8_t>& bytes)
{
    return DecodeJpegFrame(bytes.data(), bytes.size());
}

// The JPEGs of an MJPEG stream (what gphoto2 --capture-movie writes): each
// from its start marker to the end marker that follows.
inline std::vector<std::vector<std::uint8_t>> SplitMjpeg(const std::vector<std::uint8_t>& stream)
{
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t start = std::string::npos;
    for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
        if (stream[i] != 0xFF)
            continue;
        if (stream[i + 1] == 0xD8 && start == std::string::npos)
            start = i;
        else if (stream[i + 1] == 0xD9 && start != std::string::npos) {
            frames.emplace_back(stream.begin() + static_cast<long>(start), stream.begin() + static_cast<long>(i + 2));
            start = std::string::npos;
        }
    }
    return frames;
}
