/*
 * Drives the analogue parts of a capture card: crossbar routing, TV standard, picture-control
 * sliders and stream format. Most operations look up their interface on the control's video
 * capture stream on every call, and answer with a neutral value when it is missing. A format
 * change goes through BuildFormat, which rewrites the video header of a media type. ApplyFormat
 * then sets it and reads it back to check what the device accepted. The tables at the top feed the
 * card-family test, the list of standards and the colour-space choice.
 */
#include "capture/DeviceControls.h"

#include "capture/VCapCore.h"
#include "capture/graph/CaptureGraphBuilder.h"
#include "capture/graph/ClassFactory.h"
#include "capture/graph/Uuids.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

// CaptureCardKind searches this table in order, so the first fragment found in the name decides
// the kind.
const TDevice DeviceKinds[5] = {{1, "GRAND"}, {1, "LIVE! PRO VIDEO"}, {2, "USB 2.0"}, {3, "WINFAST"}, {4, "ATI"}};

// Row 0 has value 0, so it never matches an availability mask; every other row is a single bit.
const TTVFormat TVFormats[20] = {
    {0, "None    "},        {0x1, "NTSC-M  "},     {0x2, "NTSC-M-J"},     {0x4, "NTSC-433"},     {0x10, "PAL-B   "},
    {0x20, "PAL-D   "},     {0x40, "PAL-G   "},    {0x80, "PAL-H   "},    {0x100, "PAL-I   "},   {0x200, "PAL-M   "},
    {0x400, "PAL-N   "},    {0x800, "PAL-60  "},   {0x1000, "SECAM-B "},  {0x2000, "SECAM-D "},  {0x4000, "SECAM-G "},
    {0x8000, "SECAM-H "},   {0x10000, "SECAM-K "}, {0x20000, "SECAM-K1"}, {0x40000, "SECAM-L "}, {0x80000, "SECAM-L1"},
};

// Rows 0 to 2 have compression 0, so they change only the bit count and keep the current
// compression. The last row keeps both.
const TColorSpace ColorSpaces[11] = {
    {32, 0},
    {24, 0},
    {16, 0},
    {12, MakeFourCC('Y', 'V', '1', '2')},
    {12, MakeFourCC('I', '4', '2', '0')},
    {9, MakeFourCC('Y', 'V', 'U', '9')},
    {12, MakeFourCC('Y', '4', '1', 'P')},
    {16, MakeFourCC('Y', 'U', 'Y', '2')},
    {16, MakeFourCC('U', 'Y', 'V', 'Y')},
    {16, MakeFourCC('Y', 'V', 'Y', 'U')},
    {0, 0},
};

namespace {

// The control's builder, or a new one when it has none.
std::shared_ptr<TCaptureGraphBuilder> BuilderOrNew(TVideoCaptureCore& control)
{
    std::shared_ptr<TCaptureGraphBuilder> builder = control.CaptureGraphBuilder();
    // The new builder serves this lookup only; it is returned but never stored on the control.
    if (!builder)
        CreateCaptureGraphBuilder(builder);
    return builder;
}

std::shared_ptr<IAMCrossbar> FindCrossbar(TVideoCaptureCore& control)
{
    const auto builder = BuilderOrNew(control);
    return FindOnVideoStream<IAMCrossbar>(builder.get(), PIN_CATEGORY_CAPTURE, control.VideoCaptureFilter());
}

// No card has more pins than this; a crossbar claiming more is not believed.
constexpr long kMaxCrossbarPins = 256;

// The last output whose type is the video decoder; output 0 without one.
long DecoderOutput(IAMCrossbar& crossbar, long outputs)
{
    long decoder = 0;
    // The cap guards against a crossbar reporting a huge count. The last decoder-type output wins,
    // so decoders at 1 and 3 give 3.
    for (long i = 0; i < std::min(outputs, kMaxCrossbarPins); ++i) {
        long related = 0, type = 0;
        if (SUCCEEDED(crossbar.get_CrossbarPinInfo(false, i, related, type)) && type == PhysConn_Video_VideoDecoder)
            decoder = i;
    }
    return decoder;
}

// The header edits common to both layouts.
template <typename H>
void EditHeader(H& h, int width, int height, int bitCount, std::uint32_t compression, double fps)
{
    if (width == 0)
        width = h.bmiHeader.biWidth;
    if (height == 0)
        height = h.bmiHeader.biHeight;
    if (bitCount == 0)
        bitCount = h.bmiHeader.biBitCount;
    if (compression == 0)
        compression = h.bmiHeader.biCompression;
    // A header without a frame interval has no rate to keep.
    if (fps == 0 && h.AvgTimePerFrame != 0)
        fps = 10000000.0 / static_cast<double>(h.AvgTimePerFrame);
    // If no rate was given and the header had none, the frame time and the bit rate both come out
    // as 0.
    h.AvgTimePerFrame = fps != 0 ? static_cast<std::int64_t>(std::nearbyint(10000000.0 / fps)) : 0;
    h.dwBitErrorRate = 0;
    // For example, 640 by 480 at 24 bits and 30 fps is 221184000 bits per second, which fits the
    // 32-bit field. Larger products are clamped to its maximum.
    const double bitRate = std::nearbyint(static_cast<double>(width) * fps * height * bitCount);
    h.dwBitRate = static_cast<std::uint32_t>(std::clamp(bitRate, 0.0, 4294967295.0));
    h.bmiHeader.biSize = 40;
    h.bmiHeader.biWidth = width;
    h.bmiHeader.biHeight = height;
    h.bmiHeader.biPlanes = 1;
    h.bmiHeader.biBitCount = static_cast<std::uint16_t>(bitCount);
    h.bmiHeader.biCompression = compression;
    // For example, 640 by 480 at 24 bits gives 921600 bytes.
    h.bmiHeader.biSizeImage = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * static_cast<std::uint32_t>(bitCount) >> 3;
    h.bmiHeader.biXPelsPerMeter = 0;
    h.bmiHeader.biYPelsPerMeter = 0;
    h.bmiHeader.biClrUsed = 0;
    h.bmiHeader.biClrImportant = 0;
}

template <typename H>
bool EditBlock(TMediaType& mt, int width, int height, int bitCount, std::uint32_t compression, double fps, void (*more)(H&))
{
    // The block is padded with zeros to at least the header size, and any bytes past the header
    // are kept as they were.
    std::vector<std::uint8_t> block(std::max(mt.Format.size(), sizeof(H)), 0);
    std::copy(mt.Format.begin(), mt.Format.end(), block.begin());
    H h;
    // The header is copied out of and back into the byte buffer whole, so only its own bytes
    // change.
    std::memcpy(&h, block.data(), sizeof(H));
    EditHeader(h, width, height, bitCount, compression, fps);
    if (more)
        more(h);
    std::memcpy(block.data(), &h, sizeof(H));
    mt.Format = std::move(block);
    return true;
}

} // namespace

int CaptureCardKind(const std::string& name)
{
    std::string upper = name;
    // For example, "WinFast TV2000" becomes "WINFAST TV2000" and gives kind 3, so letter case in
    // the name does not matter.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const TDevice& d : DeviceKinds)
        if (upper.find(d.Fragment) != std::string::npos)
            return d.Kind;
    return 0;
}

int DeviceCardKind(TVideoCaptureCore& control)
{
    const int kind = CaptureCardKind(control.VideoDeviceName());
    if (kind == 2 && !Query<IUsb2CaptureSettings>(control.VideoCaptureFilter()))
        return 0;
    return kind;
}

bool RouteCrossbarInput(IAMCrossbar& crossbar, long connectorType)
{
    long outputs = 0, inputs = 0;
    if (FAILED(crossbar.get_PinCounts(outputs, inputs)))
        return false;
    const long decoder = DecoderOutput(crossbar, outputs);
    bool result = false;
    for (long i = 0; i < std::min(inputs, kMaxCrossbarPins); ++i) {
        long related = 0, type = 0;
        // Each matching input overwrites result, so only the last route's answer is returned.
        if (SUCCEEDED(crossbar.get_CrossbarPinInfo(true, i, related, type)) && type == connectorType)
            result = crossbar.Route(decoder, i) == S_OK;
    }
    return result;
}

bool RouteCrossbarInput(TVideoCaptureCore& control, long connectorType)
{
    const auto crossbar = FindCrossbar(control);
    return crossbar && RouteCrossbarInput(*crossbar, connectorType);
}

long RoutedInputType(IAMCrossbar& crossbar)
{
    long outputs = 0, inputs = 0;
    if (FAILED(crossbar.get_PinCounts(outputs, inputs)))
        return -1;
    long input = -1, related = 0, type = 0;
    // This asks which input feeds the decoder output, then looks up that input's connector type.
    if (FAILED(crossbar.get_IsRoutedTo(DecoderOutput(crossbar, outputs), input))
        || FAILED(crossbar.get_CrossbarPinInfo(true, input, related, type)))
        return -1;
    return type;
}

long RoutedInputType(TVideoCaptureCore& control)
{
    const auto crossbar = FindCrossbar(control);
    return crossbar ? RoutedInputType(*crossbar) : -1;
}

bool SetTVStandard(TVideoCaptureCore& control, long standard)
{
    const auto builder = BuilderOrNew(control);
    const auto decoder = FindOnVideoStream<IAMAnalogVideoDecoder>(builder.get(), PIN_CATEGORY_CAPTURE, control.VideoCaptureFilter());
    if (!decoder)
        return false;
    long current = 0;
    decoder->get_TVFormat(current);
    return SUCCEEDED(decoder->put_TVFormat(standard));
}

long GetTVStandard(TVideoCaptureCore& control)
{
    const auto builder = BuilderOrNew(control);
    const auto decoder = FindOnVideoStream<IAMAnalogVideoDecoder>(builder.get(), PIN_CATEGORY_CAPTURE, control.VideoCaptureFilter());
    long standard = 0;
    if (!decoder || FAILED(decoder->get_TVFormat(standard)))
        return kNoTVStandard;
    return standard;
}

std::vector<TTVStandardItem> ListTVStandards(TVideoCaptureCore& control)
{
    std::vector<TTVStandardItem> list;
    // This uses the control's builder as it is, without BuilderOrNew, so without a builder no
    // decoder is found.
    const auto decoder =
        FindOnVideoStream<IAMAnalogVideoDecoder>(control.CaptureGraphBuilder().get(), PIN_CATEGORY_CAPTURE, control.VideoCaptureFilter());
    long available = 0;
    if (!decoder || FAILED(decoder->get_AvailableTVFormats(available)))
        return list;
    for (const TTVFormat& f : TVFormats)
        if (f.Value & available)
            list.push_back({f.Label, f.Value});
    return list;
}

TProcAmpSlider ProcAmpSliderSetup(IAMVideoProcAmp* procAmp, long property, bool useDefault)
{
    TProcAmpSlider slider;
    if (!procAmp)
        return slider;
    long value = 0, flags = 0, min = 0, max = 0, step = 0, def = 0, caps = 0;
    if (FAILED(procAmp->Get(property, value, flags)) || FAILED(procAmp->GetRange(property, min, max, step, def, caps))) {
        slider.Action = TProcAmpSlider::Disable;
        return slider;
    }
    slider.Action = TProcAmpSlider::Set;
    slider.Minimum = static_cast<int>(min);
    slider.Maximum = static_cast<int>(max);
    slider.PageSize = static_cast<int>(step);
    // For example, a range of 0 to 100 with value 30 gives a tick every 5 and position 70.
    slider.TickFrequency = static_cast<int>((max - min) / 20);
    // With useDefault the slider shows the device's default value instead of its current one.
    slider.Position = static_cast<int>(max + min - (useDefault ? def : value));
    return slider;
}

TProcAmpSlider ProcAmpSliderSetup(TVideoCaptureCore& control, long property, bool useDefault)
{
    const auto procAmp = Query<IAMVideoProcAmp>(control.VideoCaptureFilter());
    return ProcAmpSliderSetup(procAmp.get(), property, useDefault);
}

std::optional<TMediaType> CurrentStreamFormat(TVideoCaptureCore& control)
{
    const auto config =
        FindOnVideoStream<IAMStreamConfig>(control.CaptureGraphBuilder().get(), PIN_CATEGORY_CAPTURE, control.VideoCaptureFilter());
    TMediaType mt;
    if (!config || FAILED(config->GetFormat(mt)))
        return std::nullopt;
    return mt;
}

bool BuildFormat(TMediaType& mt, int width, int height, int bitCount, std::uint32_t compression, double fps)
{
    if (mt.formattype == FORMAT_VideoInfo)
        return EditBlock<VIDEOINFOHEADER>(mt, width, height, bitCount, compression, fps, nullptr);
    if (mt.formattype == FORMAT_VideoInfo2)
        return EditBlock<VIDEOINFOHEADER2>(mt, width, height, bitCount, compression, fps, [](VIDEOINFOHEADER2& h) {
            h.dwInterlaceFlags = 0xA1; // interlaced, both fields regular, bob or weave
            h.dwCopyProtectFlags = 0;
            h.dwPictAspectRatioX = 4;
            h.dwPictAspectRatioY = 3;
            h.dwControlFlags = 0;
            h.dwReserved2 = 0;
        });
    return false;
}

bool ApplyFormat(IAMStreamConfig& config, const TMediaType& mt)
{
    if (FAILED(config.SetFormat(mt)))
        return false;
    TMediaType back;
    if (FAILED(config.GetFormat(back)) || back.formattype != mt.formattype)
        return false;
    if (mt.formattype == FORMAT_VideoInfo) {
        VIDEOINFOHEADER a, b;
        // For the plain header only width and height are compared, so any other field the device
        // changed is accepted.
        return mt.ReadFormat(a) && back.ReadFormat(b) && a.bmiHeader.biWidth == b.bmiHeader.biWidth
            && a.bmiHeader.biHeight == b.bmiHeader.biHeight;
    }
    if (mt.formattype == FORMAT_VideoInfo2) {
        VIDEOINFOHEADER2 a, b;
        return mt.ReadFormat(a) && back.ReadFormat(b) && a.AvgTimePerFrame == b.AvgTimePerFrame && a.bmiHeader.biWidth == b.bmiHeader.biWidth
            && a.bmiHeader.biHeight == b.bmiHeader.biHeight && a.bmiHeader.biBitCount == b.bmiHeader.biBitCount
            && a.bmiHeader.biCompression == b.bmiHeader.biCompression;
    }
    // Any other format type counts as accepted once it is set and read back with the same type.
    return true;
}

bool SetCaptureFormat(TVideoCaptureCore& control, int colorSpace, int width, int height, bool restart)
{
    const auto config =
        FindOnVideoStream<IAMStreamConfig>(control.CaptureGraphBuilder().get(), PIN_CATEGORY_CAPTURE, control.VideoCaptureFilter());
    if (!config)
        return false;
    // A connected stream keeps its format here, so the graph comes down
    // rather than only stopping.
    if (restart)
        control.TearDownGraph();
    bool result = false;
    TMediaType mt;
    // An out-of-range colorSpace or a failed GetFormat leaves result false, but the preview is
    // still restarted below when restart is set.
    if (colorSpace >= 0 && colorSpace < static_cast<int>(std::size(ColorSpaces)) && SUCCEEDED(config->GetFormat(mt))) {
        const TColorSpace& c = ColorSpaces[colorSpace];
        // An fps of 0 keeps the stream's current frame rate.
        if (BuildFormat(mt, width, height, c.BitCount, c.Compression, 0))
            result = ApplyFormat(*config, mt);
    }
    if (restart)
        control.StartPreview();
    return result;
}
