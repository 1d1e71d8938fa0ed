/*
 * Converts capture video into 32-bit or 24-bit RGB frames for the filter downstream. The input pin
 * accepts video whose subtype is handled here, or by a FourCC library converter, and whose frame
 * size is sane. Connecting the input records that size and, for library formats, creates the
 * library converter. The output is offered RGB32 first, then RGB24, both at the input's size and
 * frame interval. Receive turns each sample into a pooled RGB32 frame, or a 24-bit one for library
 * formats, repacks it when the output is RGB24, and hands it on through DeliverFrame.
 */
#include "capture/graph/ColorConverter.h"

#include "capture/graph/FrameConvert.h"
#include "capture/graph/Uuids.h"

#include <cstdint>
#include <cstdlib>

namespace {
constexpr int kMaxSide = 16384;

bool FrameSize(const TMediaType& mt, int& width, int& height)
{
    BITMAPINFOHEADER bih;
    if (!VideoBitmapHeader(mt, bih))
        return false;
    width = bih.biWidth;
    // The magnitude of INT32_MIN does not fit an int, so that height becomes 0 and is rejected
    // below. Negative heights of top-down frames count by magnitude.
    height = bih.biHeight == INT32_MIN ? 0 : std::abs(bih.biHeight);
    // Each side is at most 16384, and the frame at 4 bytes a pixel must fit MaxShownFrameBytes;
    // 1920 x 1080 needs 8,294,400 bytes.
    return width > 0 && width <= kMaxSide && height > 0 && height <= kMaxSide
        && static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 <= MaxShownFrameBytes;
}
} // namespace

bool ConverterAcceptsInput(const TMediaType& mt)
{
    if (mt.majortype != MEDIATYPE_Video)
        return false;
    const TGuid& s = mt.subtype;
    std::uint32_t fourcc = 0;
    // FourCC subtypes outside the fixed list pass only when the library can convert them.
    if (s != MEDIASUBTYPE_YUY2 && s != MEDIASUBTYPE_UYVY && s != MEDIASUBTYPE_MJPG && s != MEDIASUBTYPE_RGB24
        && s != MEDIASUBTYPE_RGB32 && s != MEDIASUBTYPE_RGB565 && s != MEDIASUBTYPE_RGB555
        && !(IsFourCCGuid(s, &fourcc) && FourCCConvertible(fourcc)))
        return false;
    int w = 0, h = 0;
    return FrameSize(mt, w, h);
}

std::ptrdiff_t DefaultStride(const TGuid& subtype, int width)
{
    const std::ptrdiff_t w = width;
    // Four bytes per pair of pixels, with an odd width rounded up: width 5 gives 12.
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY)
        return (w + 1) / 2 * 4;
    // DIB rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, padded to 16.
    if (subtype == MEDIASUBTYPE_RGB24)
        return (w * 3 + 3) & ~std::ptrdiff_t(3);
    if (subtype == MEDIASUBTYPE_RGB32)
        return w * 4;
    if (subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555)
        return (w * 2 + 3) & ~std::ptrdiff_t(3);
    std::uint32_t fourcc = 0;
    // MJPG is excluded before the FourCC lookup, so that compressed subtype yields 0.
    if (subtype != MEDIASUBTYPE_MJPG && IsFourCCGuid(subtype, &fourcc))
        return FourCCDefaultStride(fourcc, width);
    return 0;
}

namespace {
// The bytes a row really uses, without padding, for the formats converted
// here; 0 for the others.
std::ptrdiff_t UsedRowBytes(const TGuid& subtype, int width)
{
    const std::ptrdiff_t w = width;
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY)
        return (w + 1) / 2 * 4;
    if (subtype == MEDIASUBTYPE_RGB24)
        return w * 3;
    if (subtype == MEDIASUBTYPE_RGB32)
        return w * 4;
    if (subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555)
        return w * 2;
    return 0;
}
} // namespace

TColorConverter::TColorConverter()
    : input_(AddPin(TPinDirection::Input, "Input")), output_(AddPin(TPinDirection::Output, "XForm Out"))
{
}

TGuid TColorConverter::ClassId() const
{
    return CLSID_Colour;
}

HRESULT TColorConverter::CheckMediaType(const TBasePin& pin, const TMediaType& mt)
{
    if (&pin == &input_)
        return ConverterAcceptsInput(mt) ? S_OK : S_FALSE;
    // The output's size comes from the input, so it can connect only after the input has, and only
    // at that exact size.
    if (!input_.IsConnected() || mt.majortype != MEDIATYPE_Video)
        return S_FALSE;
    if (mt.subtype != MEDIASUBTYPE_RGB32 && mt.subtype != MEDIASUBTYPE_RGB24)
        return S_FALSE;
    int w = 0, h = 0;
    return FrameSize(mt, w, h) && w == width_ && h == height_ ? S_OK : S_FALSE;
}

std::vector<TMediaType> TColorConverter::GetMediaTypes(const TBasePin& pin)
{
    if (&pin != &output_ || !input_.IsConnected())
        return {};
    const std::int64_t interval = VideoFrameInterval(input_.Type());
    // Both types carry the input's frame interval; RGB32 is listed first.
    return {MakeVideoType(MEDIASUBTYPE_RGB32, width_, height_, 32, interval),
            MakeVideoType(MEDIASUBTYPE_RGB24, width_, height_, 24, interval)};
}

HRESULT TColorConverter::CompleteConnect(TBasePin& pin, const TMediaType& mt)
{
    if (&pin == &input_) {
        // The type was already checked by CheckMediaType on this pin; width_ and height_ now fix
        // every output size.
        FrameSize(mt, width_, height_);
        library_.reset();
        std::uint32_t fourcc = 0;
        // UsedRowBytes at width 1 is nonzero exactly for the formats converted here, so the
        // library converter is made only for other convertible FourCC formats. The reset drops one
        // left from an earlier connection.
        if (mt.subtype != MEDIASUBTYPE_MJPG && UsedRowBytes(mt.subtype, 1) == 0 && IsFourCCGuid(mt.subtype, &fourcc)
            && FourCCConvertible(fourcc))
            library_ = std::make_unique<TFourCCConverter>(fourcc);
    }
    return S_OK;
}

HRESULT TColorConverter::Receive(TBasePin&, const TMediaSample& sample)
{
    if (!output_.IsConnected())
        return S_OK;
    // Nobody would see it: not decoded or converted at all.
    if (const auto peer = output_.ConnectedTo())
        if (const auto next = std::dynamic_pointer_cast<TBaseFilter>(peer->Filter()); next && !next->FramesWanted())
            return S_OK;
    // Thread CPU time at the start, handed to DeliverFrame with the frame.
    const std::int64_t cpu0 = ThreadCpuNs();
    const TGuid& in = input_.Type().subtype;
    const int w = width_, h = height_;
    std::shared_ptr<TVideoFrame> frame;
    try {
        frame = pool_.Get(w, h, 4);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (in == MEDIASUBTYPE_MJPG) {
        // The decoder writes straight into the 32-bit frame at the connected size.
        if (!mjpeg_.Decode(sample.Data, sample.Length, frame->Pixels.get(), frame->Stride, w, h))
            return S_FALSE; // a damaged frame is skipped; the next one may be whole
    } else if (library_) {
        std::shared_ptr<TVideoFrame> bgr;
        try {
            bgr = pool24_.Get(w, h, 3);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // A sample stride of zero or less is taken as unstated, so the subtype's default is used.
        const std::ptrdiff_t stride = sample.Stride > 0 ? sample.Stride : DefaultStride(in, w);
        // A short frame is skipped (the converter checks its length).
        if (!library_->Convert(sample.Data, sample.Length, stride, w, h, bgr->Pixels.get(), bgr->Stride))
            return S_FALSE;
        // An RGB24 output takes the library's 24-bit frame as it is, skipping the expansion to
        // RGB32 and the repacking below.
        if (output_.Type().subtype == MEDIASUBTYPE_RGB24)
            return DeliverFrame(output_, std::move(bgr), sample, cpu0);
        ConvertRGB24ToRGB32(bgr->Pixels.get(), bgr->Stride, frame->Pixels.get(), frame->Stride, w, h);
    } else {
        const std::ptrdiff_t stride = sample.Stride > 0 ? sample.Stride : DefaultStride(in, w);
        const std::ptrdiff_t rowBytes = UsedRowBytes(in, w);
        // A short frame (a device that delivered less than it claimed) is skipped.
        if (!sample.Data || stride < rowBytes
            || sample.Length < static_cast<std::size_t>(stride) * static_cast<std::size_t>(h - 1) + static_cast<std::size_t>(rowBytes))
            return S_FALSE;
        std::uint8_t* dst = frame->Pixels.get();
        if (in == MEDIASUBTYPE_YUY2)
            ConvertYUY2ToRGB32(sample.Data, stride, dst, frame->Stride, w, h);
        else if (in == MEDIASUBTYPE_UYVY)
            ConvertUYVYToRGB32(sample.Data, stride, dst, frame->Stride, w, h);
        else if (in == MEDIASUBTYPE_RGB24)
            ConvertRGB24ToRGB32(sample.Data, stride, dst, frame->Stride, w, h);
        else if (in == MEDIASUBTYPE_RGB32)
            ConvertRGB32ToRGB32(sample.Data, stride, dst, frame->Stride, w, h);
        else if (in == MEDIASUBTYPE_RGB565)
            ConvertRGB565ToRGB32(sample.Data, stride, dst, frame->Stride, w, h);
        else
            ConvertRGB555ToRGB32(sample.Data, stride, dst, frame->Stride, w, h);
    }
    // Every path reaching here leaves RGB32 in frame; an RGB24 output gets it repacked into a
    // frame from the 24-bit pool.
    if (output_.Type().subtype == MEDIASUBTYPE_RGB24) {
        std::shared_ptr<TVideoFrame> packed;
        try {
            packed = pool24_.Get(w, h, 3);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        ConvertRGB32ToRGB24(frame->Pixels.get(), frame->Stride, packed->Pixels.get(), packed->Stride, w, h);
        frame = std::move(packed);
    }
    return DeliverFrame(output_, std::move(frame), sample, cpu0);
}
