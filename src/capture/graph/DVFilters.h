#pragma once

#include "capture/graph/BaseFilter.h"
#include "capture/graph/VideoFrame.h"

// DV here is the synthetic DV device's stream: each frame is an 8-byte
// header ("KVDV", width and height as little-endian 16-bit words) followed by
// the picture as YUY2 rows. The splitter and decoder below understand that
// stream only; this platform has no other DV source.
constexpr std::size_t kDVHeaderSize = 8;
constexpr int kDVWidth = 720;
constexpr int kDVHeight = 576;
void WriteDVHeader(std::uint8_t* out, int width, int height);
// The picture of a DV frame; false when the frame is not whole.
bool ParseDVFrame(const std::uint8_t* data, std::size_t length, int& width, int& height, const std::uint8_t*& yuy2);

// The interleaved DV type of a source, and the DV video type of the splitter.
TMediaType MakeDVInterleavedType(std::int64_t avgTimePerFrame);
TMediaType MakeDVVideoType(std::int64_t avgTimePerFrame);

// Splits the interleaved stream into DV video and its audio (PCM, 48 kHz,
// 16 bits, stereo; silent, as the synthetic device records no sound).
class TDVSplitter final : public TBaseFilter {
public:
    TDVSplitter();
    TGuid ClassId() const override;
    std::string DefaultName() const override { return "DV Splitter"; }
    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;
    std::vector<TMediaType> GetMediaTypes(const TBasePin& pin) override;
    HRESULT Receive(TBasePin& pin, const TMediaSample& sample) override;

private:
    TBasePin& input_;
    TBasePin& video_;
    TBasePin& audio_;
    std::vector<std::uint8_t> silence_;
};

// Decodes DV video (or the interleaved stream directly) to 24-bit RGB at the
// display resolution: full 720 x 576, half, quarter or DC-only 88 x 72.
class TDVDecoder final : public TBaseFilter, public IIPDVDec {
public:
    TDVDecoder();
    TGuid ClassId() const override;
    std::string DefaultName() const override { return "DV Video Decoder"; }

    HRESULT get_IPDisplay(int& displayPix) override;
    HRESULT put_IPDisplay(int displayPix) override;

    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;
    std::vector<TMediaType> GetMediaTypes(const TBasePin& pin) override;
    HRESULT Receive(TBasePin& pin, const TMediaSample& sample) override;

private:
    TBasePin& input_;
    TBasePin& output_;
    int display_ = DVRESOLUTION_FULL;
    TFramePool pool_;
};

// Picture size of a display code (1000..1003); false for any other code.
bool DVDisplaySize(int displayPix, int& width, int& height);
