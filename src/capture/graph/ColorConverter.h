#pragma once

#include "capture/graph/BaseFilter.h"
#include "capture/graph/FourCCConverter.h"
#include "capture/graph/MjpegDecoder.h"
#include "capture/graph/VideoFrame.h"

// Converts YUY2, UYVY, MJPEG and the RGB formats (our own code) and the
// other uncompressed FourCC formats (libv4lconvert) to 32-bit (or 24-bit) RGB
// frames. The graph inserts it where a source and a renderer share no type.
class TColorConverter final : public TBaseFilter {
public:
    TColorConverter();
    TGuid ClassId() const override;
    std::string DefaultName() const override { return "Color Space Converter"; }

    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;
    std::vector<TMediaType> GetMediaTypes(const TBasePin& pin) override;
    HRESULT CompleteConnect(TBasePin& pin, const TMediaType& mt) override;
    HRESULT Receive(TBasePin& pin, const TMediaSample& sample) override;

private:
    TBasePin& input_;
    TBasePin& output_;
    int width_ = 0, height_ = 0;
    TMjpegDecoder mjpeg_;
    std::unique_ptr<TFourCCConverter> library_; // for a format without a converter of ours
    TFramePool pool_;
    TFramePool pool24_;
};

// Whether the converter takes a type: a video type of a known subtype with a
// sane frame size.
bool ConverterAcceptsInput(const TMediaType& mt);
// The bytes from one row of a frame of that subtype to the next when the
// sample does not say (DIB rows for RGB, whole pairs for YUV, the first plane
// of planar formats); 0 for compressed.
std::ptrdiff_t DefaultStride(const TGuid& subtype, int width);
