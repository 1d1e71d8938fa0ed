/*
 * Produces and consumes the synthetic DV stream. WriteDVHeader and ParseDVFrame define each
 * frame's header and YUY2 picture, and the type builders describe the stream as interleaved or
 * video DV. The splitter hands each interleaved sample unchanged to its video pin and, when audio
 * is connected, a silent PCM buffer lasting one frame. The decoder parses each frame and samples
 * its picture down to the chosen display size as 24-bit RGB. The frame interval passes from the
 * source's type into every output type through DVInterval.
 */
#include "capture/graph/DVFilters.h"

#include "capture/graph/FaultPlan.h"
#include "capture/graph/FrameConvert.h"
#include "capture/graph/Uuids.h"

void WriteDVHeader(std::uint8_t* out, int width, int height)
{
    out[0] = 'K';
    out[1] = 'V';
    out[2] = 'D';
    out[3] = 'V';
    // Width and height are stored as little-endian 16-bit values, so 720 becomes 0xD0, 0x02. The
    // out buffer must hold kDVHeaderSize bytes.
    out[4] = static_cast<std::uint8_t>(width);
    out[5] = static_cast<std::uint8_t>(width >> 8);
    out[6] = static_cast<std::uint8_t>(height);
    out[7] = static_cast<std::uint8_t>(height >> 8);
}

bool ParseDVFrame(const std::uint8_t* data, std::size_t length, int& width, int& height, const std::uint8_t*& yuy2)
{
    if (!data || length < kDVHeaderSize || data[0] != 'K' || data[1] != 'V' || data[2] != 'D' || data[3] != 'V')
        return false;
    width = data[4] | data[5] << 8;
    height = data[6] | data[7] << 8;
    // The width must be even because YUY2 stores pixels in pairs.
    if (width < 2 || height < 1 || width % 2 != 0)
        return false;
    // The header length was checked above, so the subtraction cannot wrap. A 720 x 576 picture
    // needs 829,440 bytes after the header.
    if (length - kDVHeaderSize < static_cast<std::size_t>(width) * 2 * static_cast<std::size_t>(height))
        return false;
    yuy2 = data + kDVHeaderSize;
    return true;
}

TMediaType MakeDVInterleavedType(std::int64_t avgTimePerFrame)
{
    TMediaType mt;
    mt.majortype = MEDIATYPE_Interleaved;
    mt.subtype = MEDIASUBTYPE_dvsd;
    mt.formattype = FORMAT_DvInfo;
    mt.bFixedSizeSamples = true;
    // One whole frame: 8 + 720 * 2 * 576 = 829,448 bytes.
    mt.lSampleSize = static_cast<std::uint32_t>(kDVHeaderSize + kDVWidth * 2 * kDVHeight);
    // DVINFO: six 32-bit words; ours carry the frame interval in the last one.
    std::uint32_t words[8] = {};
    // The interval is truncated to 32 bits; DVInterval reads it back from this same word.
    words[7] = static_cast<std::uint32_t>(avgTimePerFrame);
    mt.Format.assign(reinterpret_cast<const std::uint8_t*>(words), reinterpret_cast<const std::uint8_t*>(words) + sizeof words);
    return mt;
}

TMediaType MakeDVVideoType(std::int64_t avgTimePerFrame)
{
    TMediaType mt = MakeVideoType(MEDIASUBTYPE_dvsd, kDVWidth, kDVHeight, 24, avgTimePerFrame);
    // The sample size is that of the raw DV frame, since the splitter passes the interleaved
    // samples to this pin unchanged.
    mt.lSampleSize = static_cast<std::uint32_t>(kDVHeaderSize + kDVWidth * 2 * kDVHeight);
    return mt;
}

namespace {
std::int64_t DVInterval(const TMediaType& mt)
{
    // A DV info block shorter than 32 bytes, or any other format type, falls back to the video
    // header's interval.
    if (mt.formattype == FORMAT_DvInfo && mt.Format.size() >= 32) {
        std::uint32_t words[8];
        std::memcpy(words, mt.Format.data(), sizeof words);
        return words[7];
    }
    return VideoFrameInterval(mt);
}

bool IsDVType(const TMediaType& mt)
{
    // Either major type is accepted, so the decoder can take the source's interleaved stream
    // directly or the splitter's video output.
    return mt.subtype == MEDIASUBTYPE_dvsd && (mt.majortype == MEDIATYPE_Interleaved || mt.majortype == MEDIATYPE_Video);
}
} // namespace

bool DVDisplaySize(int displayPix, int& width, int& height)
{
    switch (displayPix) {
    case DVRESOLUTION_FULL:
        width = 720, height = 576;
        return true;
    case DVRESOLUTION_HALF:
        width = 360, height = 288;
        return true;
    case DVRESOLUTION_QUARTER:
        width = 180, height = 144;
        return true;
    case DVRESOLUTION_DC:
        width = 88, height = 72;
        return true;
    default:
        return false;
    }
}

TDVSplitter::TDVSplitter()
    : input_(AddPin(TPinDirection::Input, "Input")), video_(AddPin(TPinDirection::Output, "DVVidOut0")),
      audio_(AddPin(TPinDirection::Output, "AudOut00"))
{
}

TGuid TDVSplitter::ClassId() const
{
    return CLSID_DVSplitter;
}

HRESULT TDVSplitter::CheckMediaType(const TBasePin& pin, const TMediaType& mt)
{
    if (&pin == &input_)
        return mt.majortype == MEDIATYPE_Interleaved && mt.subtype == MEDIASUBTYPE_dvsd ? S_OK : S_FALSE;
    if (!input_.IsConnected())
        return S_FALSE;
    const std::vector<TMediaType> types = GetMediaTypes(pin);
    // An output accepts only the exact type it offers, and that type depends on the connected
    // input's interval.
    return !types.empty() && mt == types.front() ? S_OK : S_FALSE;
}

std::vector<TMediaType> TDVSplitter::GetMediaTypes(const TBasePin& pin)
{
    if (!input_.IsConnected())
        return {};
    if (&pin == &video_)
        return {MakeDVVideoType(DVInterval(input_.Type()))};
    if (&pin == &audio_)
        return {MakePcmType(48000, 16, 2)};
    return {};
}

HRESULT TDVSplitter::Receive(TBasePin&, const TMediaSample& sample)
{
    video_.Deliver(sample);
    if (audio_.IsConnected()) {
        const std::int64_t interval = DVInterval(input_.Type());
        // Audio frames per video frame at 48 kHz. An interval of 400000 (100 ns units, 25 frames
        // per second) gives 1920, which is also the count used when the interval is unknown.
        const std::size_t frames = interval > 0 ? static_cast<std::size_t>(48000 * interval / 10000000) : 1920;
        // Four bytes per frame for 16-bit stereo. The buffer is a member, so it outlives the
        // Deliver call and is reused for each frame.
        silence_.assign(frames * 4, 0);
        // The copy keeps the video sample's other fields, such as its times; the pixel fields are
        // cleared for audio.
        TMediaSample audio = sample;
        audio.Data = silence_.data();
        audio.Length = silence_.size();
        audio.Stride = 0;
        audio.Frame = nullptr;
        audio_.Deliver(audio);
    }
    return S_OK;
}

TDVDecoder::TDVDecoder() : input_(AddPin(TPinDirection::Input, "XForm In")), output_(AddPin(TPinDirection::Output, "XForm Out"))
{
}

TGuid TDVDecoder::ClassId() const
{
    return CLSID_DVVideoCodec;
}

HRESULT TDVDecoder::get_IPDisplay(int& displayPix)
{
    displayPix = display_;
    return S_OK;
}

HRESULT TDVDecoder::put_IPDisplay(int displayPix)
{
    int w = 0, h = 0;
    if (!DVDisplaySize(displayPix, w, h))
        return E_INVALIDARG;
    // The output type depends on the display size, so a different size is refused while connected;
    // setting the current one again succeeds.
    if (output_.IsConnected() && displayPix != display_)
        return VFW_E_ALREADY_CONNECTED;
    display_ = displayPix;
    return S_OK;
}

HRESULT TDVDecoder::CheckMediaType(const TBasePin& pin, const TMediaType& mt)
{
    if (&pin == &input_)
        return IsDVType(mt) && !FaultRequested("render-dv") ? S_OK : S_FALSE;
    if (!input_.IsConnected())
        return S_FALSE;
    const std::vector<TMediaType> types = GetMediaTypes(pin);
    return mt == types.front() ? S_OK : S_FALSE;
}

std::vector<TMediaType> TDVDecoder::GetMediaTypes(const TBasePin& pin)
{
    if (&pin != &output_ || !input_.IsConnected())
        return {};
    int w = 0, h = 0;
    DVDisplaySize(display_, w, h);
    return {MakeVideoType(MEDIASUBTYPE_RGB24, w, h, 24, DVInterval(input_.Type()))};
}

HRESULT TDVDecoder::Receive(TBasePin&, const TMediaSample& sample)
{
    if (!output_.IsConnected())
        return S_OK;
    int srcW = 0, srcH = 0;
    const std::uint8_t* yuy2 = nullptr;
    if (!ParseDVFrame(sample.Data, sample.Length, srcW, srcH, yuy2))
        return S_FALSE;
    // CPU time is measured only for frames that parsed.
    const std::int64_t cpu0 = ThreadCpuNs();
    int w = 0, h = 0;
    DVDisplaySize(display_, w, h);
    std::shared_ptr<TVideoFrame> frame;
    try {
        frame = pool_.Get(w, h, 3);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Reduced resolutions take every n-th pixel, as a DC-only decode would.
    for (int y = 0; y < h; ++y) {
        // Nearest-neighbour sampling from the frame's own size: 576 rows shown as 288 read source
        // row 2y.
        const std::uint8_t* row = yuy2 + static_cast<std::size_t>(y * srcH / h) * static_cast<std::size_t>(srcW) * 2;
        std::uint8_t* d = frame->Row(y);
        for (int x = 0; x < w; ++x) {
            const int sx = x * srcW / w;
            // Each YUY2 pair holds Y0, U, Y1, V, so the luma is byte 0 or byte 2 by the pixel's
            // parity, and both pixels share the pair's U and V.
            const std::uint8_t* pair = row + (sx / 2) * 4;
            YuvToBgr(pair[2 * (sx & 1)], pair[1], pair[3], d + 3 * x);
        }
    }
    return DeliverFrame(output_, std::move(frame), sample, cpu0);
}
