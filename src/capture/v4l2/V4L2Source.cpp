/*
 * Presents one V4L2 capture node as a capture filter. Open queries the node, and Enumerate builds
 * the offered capabilities (format, size, frame intervals) along with the inputs, standards, tuner
 * and proc-amp controls, all through the TV4L2Io interface. A separate thread runs the stream: it
 * turns streaming on, polls the node and an eventfd, hands each dequeued mmap buffer to the output
 * pin, and on exit turns streaming off and releases the buffers. Control writes go through the
 * control writer, and input or standard changes may stop and restart the stream.
 * EnumerateV4L2Devices lists capture nodes as monikers and records the nodes it could not open.
 */
#include "capture/v4l2/V4L2Source.h"

#include "capture/graph/DeviceParts.h"
#include "capture/graph/ModeChoice.h"
#include "capture/graph/Moniker.h"
#include "capture/graph/Uuids.h"
#include "capture/graph/VideoFrame.h"
#include "capture/v4l2/V4L2ControlWriter.h"
#include "capture/v4l2/V4L2Formats.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <linux/videodev2.h>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr TGuid kV4L2Class{0x4B56454C, 0x0010, 0x4B56, {0x8A, 0x56, 0x4B, 0x41, 0x56, 0x45, 0x4C, 0x4F}};
// A device that claims more than this is not believed.
constexpr int kMaxEnumeration = 64;
// Upper bound on entries in caps_; AddCapability ignores further sizes.
constexpr std::size_t kMaxCapabilities = 512;
// Largest width or height accepted from a driver or a media type.
constexpr int kMaxSide = 16384;
// The device's buffers together; a huge frame gets fewer of them, and a frame
// of which not even two fit is refused.
constexpr std::size_t kMaxFrameMemory = std::size_t(512) << 20;
constexpr std::uint32_t kBufferCount = 4;
// A driver's bytes per line beyond this are not believed (16384 pixels of 8 bytes).
constexpr std::uint32_t kMaxBytesPerLine = 16384 * 8;

// Index order is the proc-amp property number 0 to 3 used by GetRange, Set and Get; controls_ is
// parallel to it.
const std::uint32_t kProcAmpControls[4] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_HUE, V4L2_CID_SATURATION};

// Usual sizes offered inside a step-wise range.
const int kUsualSizes[][2] = {{160, 120},  {176, 144},  {320, 240},  {352, 288},   {640, 480},   {720, 480},   {720, 576},
                              {800, 600},  {1024, 768}, {1280, 720}, {1280, 960}, {1280, 1024}, {1600, 1200}, {1920, 1080}};

// A V4L2 fraction in seconds becomes 100 ns units, e.g. 1/30 gives 333333. A zero part gives 0,
// which callers treat as unknown. The 64-bit product cannot overflow with 32-bit fields.
std::int64_t IntervalOf(const v4l2_fract& f)
{
    if (f.denominator == 0 || f.numerator == 0)
        return 0;
    return static_cast<std::int64_t>(f.numerator) * 10000000 / f.denominator;
}

// Driver strings fill fixed arrays; the text ends at the first NUL, or at the array end when there
// is none.
std::string FixedString(const std::uint8_t* text, std::size_t size)
{
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(text, 0, size));
    return std::string(reinterpret_cast<const char*>(text), end ? static_cast<std::size_t>(end - text) : size);
}

std::string Upper(std::string s)
{
    // The cast keeps bytes above 127 from reaching toupper as negative values.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Sizes asked for with TRY_FMT of a driver that does not enumerate its sizes.
const int kProbedSizes[][2] = {{1920, 1080}, {1280, 720}, {720, 576}, {720, 480}, {640, 480}, {352, 288}, {320, 240}};

// A size a driver reports, before anything is made of it.
bool SaneSize(std::uint32_t width, std::uint32_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

bool OnStep(int value, int min, int step)
{
    // A step of 0 or 1 puts every value on the grid. Example: min 160, step 16, value 640 gives
    // 480 % 16 == 0, so it is on the grid.
    return step <= 1 || (value - min) % step == 0;
}

// The node's own capabilities where the driver tells them apart from the whole device's.
std::uint32_t NodeCaps(const v4l2_capability& cap)
{
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

// A streaming capture node, with the single-plane API or only the
// multi-planar one (vivid, many newer drivers); 0 for any other node.
std::uint32_t CaptureBufferType(std::uint32_t caps)
{
    // Without streaming I/O the node cannot be captured from here at all.
    if (!(caps & V4L2_CAP_STREAMING))
        return 0;
    if (caps & V4L2_CAP_VIDEO_CAPTURE)
        return V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return (caps & V4L2_CAP_VIDEO_CAPTURE_MPLANE) ? V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE : 0;
}

} // namespace

// On any failure the descriptor is closed and filter stays empty. bufType_ must be set before
// Enumerate, because every format ioctl uses it, and LeaveUnshownFormat needs the caps_ that
// Enumerate fills.
HRESULT TV4L2Source::Open(const std::string& path, std::shared_ptr<IBaseFilter>& filter)
{
    filter.reset();
    const std::shared_ptr<TV4L2Io> io = V4L2Io();
    const int fd = io->Open(path);
    if (fd < 0)
        return HResultFromErrno(-fd);
    v4l2_capability cap{};
    const int r = io->Ioctl(fd, VIDIOC_QUERYCAP, &cap);
    const std::uint32_t caps = NodeCaps(cap);
    const std::uint32_t bufferType = CaptureBufferType(caps);
    if (r < 0 || bufferType == 0) {
        io->Close(fd);
        // A node that answers but is not a streaming capture node is reported as not found.
        return r < 0 ? HResultFromErrno(-r) : VFW_E_NOT_FOUND;
    }
    v4l2_streamparm parm{};
    parm.type = bufferType;
    // Whether the driver takes a frame interval through S_PARM; without it, intervals are neither
    // read nor set.
    const bool timePerFrame = io->Ioctl(fd, VIDIOC_G_PARM, &parm) == 0 && (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME);
    auto source = std::make_shared<TV4L2Source>(io, fd, FixedString(cap.card, sizeof cap.card), timePerFrame,
                                                FixedString(cap.bus_info, sizeof cap.bus_info));
    source->bufType_ = bufferType;
    source->Enumerate(caps);
    source->LeaveUnshownFormat();
    filter = source;
    return S_OK;
}

TV4L2Source::TV4L2Source(std::shared_ptr<TV4L2Io> io, int fd, std::string card, bool timePerFrame, std::string busInfo)
    : TCaptureSource(PIN_CATEGORY_CAPTURE, "Capture"), io_(std::move(io)), fd_(fd), card_(std::move(card)),
      timePerFrame_(timePerFrame), busInfo_(std::move(busInfo)),
      controlWriter_(std::make_unique<TV4L2ControlWriter>(io_, fd_))
{
}

TV4L2Source::~TV4L2Source()
{
    // The stream thread uses the descriptor and the buffers, so it is stopped and joined first.
    OnStop();
    WaitStreamEnded();
    // Values asked for still reach the device before it is closed.
    controlWriter_.reset();
    if (fd_ >= 0)
        io_->Close(fd_);
}

TGuid TV4L2Source::ClassId() const
{
    return kV4L2Class;
}

bool TV4L2Source::Offers(const std::type_info& type) const
{
    // Each optional interface is offered only when the device has what it controls; any other type
    // is answered true.
    if (type == typeid(IUpstreamParts))
        return crossbar_ != nullptr || tuner_ != nullptr;
    // Recognised USB 2.0 sticks get their own settings page instead of the decoder interface.
    if (type == typeid(IAMAnalogVideoDecoder))
        return standards_ != 0 && !usb2_;
    if (type == typeid(IUsb2CaptureSettings))
        return usb2_;
    if (type == typeid(IAMVideoProcAmp))
        return std::any_of(std::begin(controls_), std::end(controls_), [](const auto& c) { return c.has_value(); });
    if (type == typeid(ISpecifyPropertyPages))
        return !PageClasses().empty();
    return true;
}

HRESULT TV4L2Source::DeviceInfo(std::string& busInfo)
{
    busInfo = busInfo_;
    return S_OK;
}

HRESULT TV4L2Source::Removed()
{
    // Returns S_OK when the device is gone and S_FALSE while it still answers; any error other
    // than ENODEV counts as present.
    if (lost_ || fd_ < 0)
        return S_OK;
    // A driver whose device was unplugged answers every call with ENODEV,
    // streaming or not.
    v4l2_capability cap{};
    if (io_->Ioctl(fd_, VIDIOC_QUERYCAP, &cap) == -ENODEV)
        lost_ = true;
    return lost_ ? S_OK : S_FALSE;
}

HRESULT TV4L2Source::Disassociate()
{
    // The kernel frees an unplugged device (and its node number) only when
    // the last descriptor and mapping of it are gone: the stream thread hands
    // its buffers back, and the control thread is done with the node.
    running_ = false;
    // Joining first means the stream thread has already turned streaming off and unmapped its
    // buffers; ReleaseBuffers then frees whatever the driver still holds.
    WaitStreamEnded();
    ReleaseBuffers();
    // After this, control calls answer with an ENODEV error, since they check for the writer.
    controlWriter_.reset();
    if (fd_ >= 0)
        io_->Close(fd_);
    fd_ = -1;
    lost_ = true;
    return S_OK;
}

std::shared_ptr<IAMCrossbar> TV4L2Source::Crossbar()
{
    return PartOf<IAMCrossbar>(weak_from_this().lock(), crossbar_.get());
}

std::vector<std::shared_ptr<IUnknown>> TV4L2Source::UpstreamParts()
{
    return PartsOf({Crossbar(), PartOf<IAMTVTuner>(weak_from_this().lock(), tuner_.get())});
}

HRESULT TV4L2Source::SelectInput(int input)
{
    // The ioctl takes a writable pointer, so the index is copied into a local.
    return ChangeAnalogue(kSettingInput, [this, input] {
        int index = input;
        return io_->Ioctl(fd_, VIDIOC_S_INPUT, &index);
    });
}

HRESULT TV4L2Source::SelectStandard(std::uint64_t standard)
{
    return ChangeAnalogue(kSettingStandard, [this, standard] {
        v4l2_std_id id = standard;
        return io_->Ioctl(fd_, VIDIOC_S_STD, &id);
    });
}

// Analogue sticks refuse a new standard while they stream (stk1160-v4l.c
// answers EBUSY while vb2_is_busy, em28xx-video.c while it has streaming
// users), and a new standard changes the frame size (720 x 576 and
// 720 x 480; usbtv-video.c changes it even while streaming). So a refused
// change is made again with the stream stopped and its buffers given back;
// the stream starts again where the size stayed, and where it changed the
// graph hears of it, to be built again for the new size.
HRESULT TV4L2Source::ChangeAnalogue(int setting, const std::function<int()>& change)
{
    // streaming records whether a stream thread existed before the change. A refusal with EBUSY
    // while streaming stops the stream, which returns the buffers, and then tries the change once
    // more.
    const bool streaming = thread_.joinable();
    int r = change();
    if (r == -EBUSY && streaming) {
        WaitStreamEnded();
        r = change();
    }
    // paused means the graph wants the stream but no thread runs, because it was stopped just
    // above or had already ended.
    const bool paused = running_ && !thread_.joinable();
    if (r < 0) {
        const HRESULT hr = HResultFromErrno(-r);
        // A failed change restarts the stream only when this call (or an earlier stop) left it
        // paused.
        if (streaming && paused)
            RestartStream();
        // Someone else's buffers: the user must hear which setting and why.
        if (r == -EBUSY)
            ReportToGraph(EC_SETTING_BUSY, hr, setting);
        return hr;
    }
    // With the graph stopped there is nothing to restart. While paused after a reported size
    // change, the graph is rebuilding and the stream stays down.
    if (!running_ || (paused && sizeChangeReported_))
        return S_OK;
    v4l2_format f{};
    f.type = bufType_;
    // The size after the change is compared with the one the stream was started with.
    const bool sameSize =
        FormatIoctl(VIDIOC_G_FMT, f) == 0 && f.fmt.pix.width == streamWidth_ && f.fmt.pix.height == streamHeight_;
    if (sameSize) {
        if (paused)
            RestartStream();
        return S_OK;
    }
    WaitStreamEnded();
    // Set so that further changes made while paused do not restart the stream at the old size.
    sizeChangeReported_ = true;
    // Each side is clamped to 16 bits and packed with width low: 720 x 576 gives 720 | 576 << 16 =
    // 0x024002D0.
    const std::uint32_t width = std::min<std::uint32_t>(f.fmt.pix.width, 0xFFFF), height = std::min<std::uint32_t>(f.fmt.pix.height, 0xFFFF);
    ReportToGraph(EC_VIDEO_SIZE_CHANGED, static_cast<std::intptr_t>(width | height << 16), 0);
    return S_OK;
}

void TV4L2Source::RestartStream()
{
    // A failure here reaches the graph as an event, since callers return the result of the change
    // itself.
    if (const HRESULT hr = StartStream(); FAILED(hr))
        ReportToGraph(EC_STREAM_ERROR_STOPPED, hr, 0);
}

void TV4L2Source::ReportToGraph(long code, std::intptr_t param1, std::intptr_t param2)
{
    if (IMediaEventSink* sink = EventSink())
        sink->Notify(code, param1, param2);
}

HRESULT TV4L2Source::CurrentInput(int& input)
{
    int index = 0;
    if (const int r = io_->Ioctl(fd_, VIDIOC_G_INPUT, &index); r < 0)
        return HResultFromErrno(-r);
    input = index;
    return S_OK;
}

void TV4L2Source::AddCapability(std::uint32_t pixelFormat, int width, int height)
{
    // Rejected without error: sides outside 1 to kMaxSide, a full list, frames above
    // MaxShownFrameBytes at 4 bytes per pixel, and duplicates of format and size.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || caps_.size() >= kMaxCapabilities)
        return;
    // A frame too big to show is not offered.
    if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 > MaxShownFrameBytes)
        return;
    for (const TV4L2Capability& c : caps_)
        if (c.PixelFormat == pixelFormat && c.Width == width && c.Height == height)
            return;
    TV4L2Capability c;
    c.PixelFormat = pixelFormat;
    c.Width = width;
    c.Height = height;
    // Discrete intervals are collected, up to 64 of them. The first step-wise or continuous entry
    // sets the range and ends the loop.
    for (int i = 0; i < kMaxEnumeration; ++i) {
        v4l2_frmivalenum iv{};
        iv.index = static_cast<std::uint32_t>(i);
        iv.pixel_format = pixelFormat;
        iv.width = static_cast<std::uint32_t>(width);
        iv.height = static_cast<std::uint32_t>(height);
        if (io_->Ioctl(fd_, VIDIOC_ENUM_FRAMEINTERVALS, &iv) < 0)
            break;
        if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            // Zero or malformed fractions are dropped.
            if (const std::int64_t t = IntervalOf(iv.discrete); t > 0)
                c.Intervals.push_back(t);
        } else {
            c.MinInterval = IntervalOf(iv.stepwise.min);
            c.MaxInterval = IntervalOf(iv.stepwise.max);
            break;
        }
    }
    std::sort(c.Intervals.begin(), c.Intervals.end());
    c.Intervals.erase(std::unique(c.Intervals.begin(), c.Intervals.end()), c.Intervals.end());
    // A discrete list overrides the range with its shortest and longest interval.
    if (!c.Intervals.empty()) {
        c.MinInterval = c.Intervals.front();
        c.MaxInterval = c.Intervals.back();
    }
    caps_.push_back(std::move(c));
}

void TV4L2Source::EnumerateSizes(std::uint32_t pixelFormat)
{
    // Each discrete size is added. For a step-wise or continuous range only the first entry is
    // used, giving its minimum, the usual sizes inside it and its maximum.
    for (int i = 0; i < kMaxEnumeration; ++i) {
        v4l2_frmsizeenum fs{};
        fs.index = static_cast<std::uint32_t>(i);
        fs.pixel_format = pixelFormat;
        if (io_->Ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &fs) < 0) {
            // A failure at index 0 means the driver does not enumerate sizes; a later failure just
            // ends the list.
            if (i == 0)
                ProbeSizes(pixelFormat);
            return;
        }
        if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            AddCapability(pixelFormat, static_cast<int>(fs.discrete.width), static_cast<int>(fs.discrete.height));
            continue;
        }
        const auto& s = fs.stepwise;
        // Clamped to kMaxSide so the int conversion and the comparisons below stay in range.
        const int minW = static_cast<int>(std::min<std::uint32_t>(s.min_width, kMaxSide));
        const int maxW = static_cast<int>(std::min<std::uint32_t>(s.max_width, kMaxSide));
        const int minH = static_cast<int>(std::min<std::uint32_t>(s.min_height, kMaxSide));
        const int maxH = static_cast<int>(std::min<std::uint32_t>(s.max_height, kMaxSide));
        const int stepW = fs.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : static_cast<int>(std::min<std::uint32_t>(s.step_width, kMaxSide));
        const int stepH = fs.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : static_cast<int>(std::min<std::uint32_t>(s.step_height, kMaxSide));
        AddCapability(pixelFormat, minW, minH);
        for (const auto& size : kUsualSizes) {
            const bool inside = size[0] >= minW && size[0] <= maxW && size[1] >= minH && size[1] <= maxH;
            // Ends are skipped because they are added separately. Example: a range of 160 x 120 to
            // 1920 x 1080 with step 8 adds 176 x 144 (offsets 16 and 24 are multiples of 8), and
            // adds 1920 x 1080 only as the maximum.
            const bool isEnd = (size[0] == minW && size[1] == minH) || (size[0] == maxW && size[1] == maxH);
            if (inside && !isEnd && OnStep(size[0], minW, stepW) && OnStep(size[1], minH, stepH))
                AddCapability(pixelFormat, size[0], size[1]);
        }
        if (maxW != minW || maxH != minH)
            AddCapability(pixelFormat, maxW, maxH);
        return;
    }
}

// No size enumeration (stk1160, em28xx, many older drivers): the sizes the
// driver settles on for the current one and a few common ones.
void TV4L2Source::ProbeSizes(std::uint32_t pixelFormat)
{
    // The current size comes first, then the common ones. TRY_FMT leaves the device unchanged; the
    // size the driver adjusts to is what gets added, and AddCapability drops repeats.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    v4l2_format current{};
    current.type = bufType_;
    if (FormatIoctl(VIDIOC_G_FMT, current) == 0 && SaneSize(current.fmt.pix.width, current.fmt.pix.height))
        sizes.emplace_back(current.fmt.pix.width, current.fmt.pix.height);
    for (const auto& size : kProbedSizes)
        sizes.emplace_back(size[0], size[1]);
    for (const auto& [width, height] : sizes) {
        v4l2_format f{};
        f.type = bufType_;
        f.fmt.pix.pixelformat = pixelFormat;
        f.fmt.pix.width = width;
        f.fmt.pix.height = height;
        f.fmt.pix.field = V4L2_FIELD_ANY;
        // An answer with another pixel format means the driver has no such size for this format,
        // so it is dropped.
        if (FormatIoctl(VIDIOC_TRY_FMT, f) == 0 && f.fmt.pix.pixelformat == pixelFormat
            && SaneSize(f.fmt.pix.width, f.fmt.pix.height))
            AddCapability(pixelFormat, static_cast<int>(f.fmt.pix.width), static_cast<int>(f.fmt.pix.height));
    }
}

void TV4L2Source::Enumerate(std::uint32_t caps)
{
    for (int i = 0; i < kMaxEnumeration; ++i) {
        v4l2_fmtdesc d{};
        d.index = static_cast<std::uint32_t>(i);
        d.type = bufType_;
        if (io_->Ioctl(fd_, VIDIOC_ENUM_FMT, &d) < 0)
            break;
        // A format the preview cannot show is not offered at all.
        if (PixelFormatShown(d.pixelformat))
            EnumerateSizes(d.pixelformat);
    }

    long inputStandards = 0;
    bool analogueInput = false;
    // At most 16 inputs are listed.
    for (int i = 0; i < 16; ++i) {
        v4l2_input in{};
        in.index = static_cast<std::uint32_t>(i);
        if (io_->Ioctl(fd_, VIDIOC_ENUMINPUT, &in) < 0)
            break;
        TDeviceCrossbar::TInput input;
        input.Name = FixedString(in.name, sizeof in.name);
        input.PhysicalType = ConnectorTypeOfInput(input.Name, in.type == V4L2_INPUT_TYPE_TUNER);
        // A camera input has no standards (uvc_v4l2.c leaves std 0); a
        // composite or S-Video socket of a capture stick lists its own.
        analogueInput = analogueInput || in.type == V4L2_INPUT_TYPE_TUNER
            || ((input.PhysicalType == PhysConn_Video_Composite || input.PhysicalType == PhysConn_Video_SVideo) && in.std != 0);
        inputs_.push_back(std::move(input));
        // Kept only as a fallback for a device that enumerates no standards.
        inputStandards |= AnalogStandardsOf(in.std);
    }
    // The standards the device enumerates; the inputs' own claims (often
    // every standard there is) only when it enumerates none.
    for (int i = 0; i < kMaxEnumeration; ++i) {
        v4l2_standard s{};
        s.index = static_cast<std::uint32_t>(i);
        if (io_->Ioctl(fd_, VIDIOC_ENUMSTD, &s) < 0)
            break;
        standards_ |= AnalogStandardsOf(s.id);
    }
    // The sticks' own page only for a device that has what it sets: many
    // plain webcams call themselves "USB 2.0 Camera" too.
    usb2_ = Upper(card_).find("USB 2.0") != std::string::npos && standards_ != 0 && analogueInput;
    if (standards_ == 0)
        standards_ = inputStandards;
    if (caps & V4L2_CAP_TUNER)
        EnumerateTuner();
    // The crossbar's callbacks capture this; the crossbar is owned by the source and does not
    // outlive it.
    if (!inputs_.empty() && !usb2_)
        crossbar_ = std::make_unique<TDeviceCrossbar>(
            inputs_, [this](int input) { return SelectInput(input); }, [this](int& input) { return CurrentInput(input); });
    // Only enabled integer controls are kept, each at its proc-amp index.
    for (int p = 0; p < 4; ++p) {
        v4l2_queryctrl q{};
        q.id = kProcAmpControls[p];
        if (io_->Ioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED) && q.type == V4L2_CTRL_TYPE_INTEGER)
            controls_[p] = TControl{q.minimum, q.maximum, q.step, q.default_value};
    }
}

HRESULT TV4L2Source::DeviceGetFormat(TMediaType& mt)
{
    v4l2_format f{};
    f.type = bufType_;
    if (const int r = FormatIoctl(VIDIOC_G_FMT, f); r < 0)
        return HResultFromErrno(-r);
    std::int64_t interval = 0;
    // Without per-frame timing the type carries interval 0.
    if (timePerFrame_) {
        v4l2_streamparm parm{};
        parm.type = bufType_;
        if (io_->Ioctl(fd_, VIDIOC_G_PARM, &parm) == 0)
            interval = IntervalOf(parm.parm.capture.timeperframe);
    }
    const v4l2_pix_format& p = f.fmt.pix;
    // An insane driver answer becomes an invalid media type rather than a huge frame.
    if (!SaneSize(p.width, p.height))
        return VFW_E_INVALIDMEDIATYPE;
    mt = MakeVideoType(SubtypeOfPixelFormat(p.pixelformat), static_cast<int>(p.width), static_cast<int>(p.height),
                       BitCountOfPixelFormat(p.pixelformat), interval);
    return S_OK;
}

std::uint32_t TV4L2Source::DevicePixelFormat(const TGuid& subtype, int width, int height) const
{
    // Several FourCCs share a subtype (MJPG and JPEG are both MJPEG): the
    // device is asked for its own, at that size if it has it there.
    std::uint32_t any = 0;
    for (const TV4L2Capability& c : caps_) {
        if (SubtypeOfPixelFormat(c.PixelFormat) != subtype)
            continue;
        if (c.Width == width && c.Height == height)
            return c.PixelFormat;
        if (any == 0)
            any = c.PixelFormat;
    }
    // A format the device has but the preview cannot show is not taken either.
    if (any == 0 && !caps_.empty())
        return 0;
    return any != 0 ? any : PixelFormatOfSubtype(subtype);
}

void TV4L2Source::LeaveUnshownFormat()
{
    v4l2_format f{};
    f.type = bufType_;
    // Nothing happens when no capability exists or the format cannot be read; a format and size
    // already in caps_ is kept.
    if (caps_.empty() || FormatIoctl(VIDIOC_G_FMT, f) < 0)
        return;
    for (const TV4L2Capability& c : caps_)
        if (c.PixelFormat == f.fmt.pix.pixelformat && static_cast<std::uint32_t>(c.Width) == f.fmt.pix.width
            && static_cast<std::uint32_t>(c.Height) == f.fmt.pix.height)
            return;
    // Another program left the device in a format or size not offered here
    // (H264, say): start from the mode a first use would choose.
    std::vector<TModeCandidate> modes;
    for (const TV4L2Capability& c : caps_)
        modes.push_back({SubtypeOfPixelFormat(c.PixelFormat), c.Width, c.Height, c.MinInterval > 0 ? 1e7 / static_cast<double>(c.MinInterval) : 0});
    // A negative result means no mode was chosen.
    const int chosen = ChooseLiveMode(modes);
    if (chosen < 0)
        return;
    TMediaType mt;
    DeviceCapability(chosen, mt, nullptr, nullptr);
    // A failure here leaves the device as it was.
    DeviceSetFormat(mt);
}

HRESULT TV4L2Source::DeviceSetFormat(const TMediaType& mt)
{
    WaitStreamEnded(); // the device takes no new format while it still has buffers
    BITMAPINFOHEADER bih;
    if (mt.majortype != MEDIATYPE_Video || !VideoBitmapHeader(mt, bih))
        return VFW_E_INVALIDMEDIATYPE;
    const int width = bih.biWidth;
    // Never std::abs(INT_MIN).
    const int height = bih.biHeight == INT32_MIN ? 0 : std::abs(bih.biHeight);
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return VFW_E_INVALIDMEDIATYPE;
    const std::uint32_t pixelFormat = DevicePixelFormat(mt.subtype, width, height);
    if (pixelFormat == 0)
        return VFW_E_INVALIDMEDIATYPE;
    // A header whose bit count the pixel format cannot have (24-bit YUY2) is refused, as drivers do.
    if (bih.biBitCount != BitCountOfPixelFormat(pixelFormat))
        return VFW_E_INVALIDMEDIATYPE;
    v4l2_format f{};
    f.type = bufType_;
    f.fmt.pix.pixelformat = pixelFormat;
    f.fmt.pix.width = static_cast<std::uint32_t>(width);
    f.fmt.pix.height = static_cast<std::uint32_t>(height);
    f.fmt.pix.field = V4L2_FIELD_ANY;
    // The device adjusts what it cannot do; asking first leaves it untouched
    // when the answer is not the format wanted.
    v4l2_format trial = f;
    const int t = FormatIoctl(VIDIOC_TRY_FMT, trial);
    // Only a successful trial that comes back different refuses. A driver whose TRY_FMT fails
    // still gets S_FMT.
    if (t == 0 && (trial.fmt.pix.pixelformat != pixelFormat || trial.fmt.pix.width != f.fmt.pix.width
                   || trial.fmt.pix.height != f.fmt.pix.height))
        return VFW_E_INVALIDMEDIATYPE;
    if (const int r = FormatIoctl(VIDIOC_S_FMT, f); r < 0)
        return HResultFromErrno(-r);
    // Any adjustment by S_FMT itself is reported as an invalid media type.
    if (f.fmt.pix.pixelformat != pixelFormat || f.fmt.pix.width != static_cast<std::uint32_t>(width)
        || f.fmt.pix.height != static_cast<std::uint32_t>(height))
        return VFW_E_INVALIDMEDIATYPE;
    const std::int64_t interval = VideoFrameInterval(mt);
    if (interval > 0 && timePerFrame_) {
        v4l2_streamparm parm{};
        parm.type = bufType_;
        // The interval stays in 100 ns units as numerator over 1e7, e.g. 333333/10000000 s; the
        // numerator is clamped to 32 bits.
        parm.parm.capture.timeperframe.numerator = static_cast<std::uint32_t>(std::min<std::int64_t>(interval, 0xFFFFFFFF));
        parm.parm.capture.timeperframe.denominator = 10000000;
        if (const int r = io_->Ioctl(fd_, VIDIOC_S_PARM, &parm); r < 0)
            return HResultFromErrno(-r);
    }
    return S_OK;
}

HRESULT TV4L2Source::DeviceCapability(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps, AUDIO_STREAM_CONFIG_CAPS*)
{
    const TV4L2Capability& c = caps_[static_cast<std::size_t>(index)];
    const int bits = BitCountOfPixelFormat(c.PixelFormat);
    mt = MakeVideoType(SubtypeOfPixelFormat(c.PixelFormat), c.Width, c.Height, bits, c.MinInterval);
    if (videoCaps) {
        *videoCaps = VIDEO_STREAM_CONFIG_CAPS();
        videoCaps->guid = FORMAT_VideoInfo;
        videoCaps->VideoStandard = static_cast<std::uint32_t>(standards_);
        // Each capability is one fixed size, so input, minimum and maximum output sizes are equal.
        videoCaps->InputWidth = videoCaps->MinOutputWidth = videoCaps->MaxOutputWidth = c.Width;
        videoCaps->InputHeight = videoCaps->MinOutputHeight = videoCaps->MaxOutputHeight = c.Height;
        videoCaps->MinFrameInterval = c.MinInterval;
        videoCaps->MaxFrameInterval = c.MaxInterval;
        // Example: 640 x 480 at 16 bits is 4915200 bits per frame. At a shortest interval of
        // 333333, MaxBitsPerSecond is about 147.5 million; both rates are clamped to INT32_MAX.
        const double frameBits = static_cast<double>(c.Width) * c.Height * bits;
        if (c.MaxInterval > 0)
            videoCaps->MinBitsPerSecond = static_cast<std::int32_t>(std::min(2147483647.0, frameBits * 1e7 / static_cast<double>(c.MaxInterval)));
        if (c.MinInterval > 0)
            videoCaps->MaxBitsPerSecond = static_cast<std::int32_t>(std::min(2147483647.0, frameBits * 1e7 / static_cast<double>(c.MinInterval)));
    }
    return S_OK;
}

HRESULT TV4L2Source::DeviceFrameIntervals(int index, std::vector<std::int64_t>& intervals)
{
    intervals = caps_[static_cast<std::size_t>(index)].Intervals;
    return S_OK;
}

HRESULT TV4L2Source::get_AvailableTVFormats(long& standards)
{
    standards = standards_;
    return S_OK;
}

HRESULT TV4L2Source::put_TVFormat(long standard)
{
    // Only bits the device offers are kept; E_INVALIDARG when none remain.
    const v4l2_std_id id = V4L2StandardsOf(standard & standards_);
    if (id == 0)
        return E_INVALIDARG;
    return SelectStandard(id);
}

HRESULT TV4L2Source::get_TVFormat(long& standard)
{
    v4l2_std_id id = 0;
    if (const int r = io_->Ioctl(fd_, VIDIOC_G_STD, &id); r < 0)
        return HResultFromErrno(-r);
    const long all = AnalogStandardsOf(id);
    // A set of standards reads as its first one.
    standard = all & -all;
    return S_OK;
}

HRESULT TV4L2Source::GetRange(long property, long& min, long& max, long& step, long& defaultValue, long& capsFlags)
{
    // The property is an index into kProcAmpControls; an index the device lacks is invalid.
    if (property < 0 || property > 3 || !controls_[property])
        return E_INVALIDARG;
    const TControl& c = *controls_[property];
    min = c.Min;
    max = c.Max;
    step = c.Step;
    defaultValue = c.Default;
    capsFlags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

HRESULT TV4L2Source::Set(long property, long value, long)
{
    if (property < 0 || property > 3 || !controls_[property])
        return E_INVALIDARG;
    // Refused here as the device would; the value itself goes on the control thread.
    if (value < controls_[property]->Min || value > controls_[property]->Max)
        return HResultFromErrno(ERANGE);
    if (!controlWriter_)
        return HResultFromErrno(ENODEV);
    // Returns once queued; Get reports the queued value until the writer has sent it.
    controlWriter_->Write(kProcAmpControls[property], static_cast<std::int32_t>(value));
    return S_OK;
}

HRESULT TV4L2Source::Get(long property, long& value, long& flags)
{
    if (property < 0 || property > 3 || !controls_[property])
        return E_INVALIDARG;
    std::int64_t v = 0;
    if (const HRESULT hr = GetControlValue(kProcAmpControls[property], v); FAILED(hr))
        return hr;
    value = static_cast<long>(v);
    flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

namespace {

// Upper bounds on how many controls GetControls lists and how many items it asks for per menu.
constexpr std::size_t kMaxControls = 256;
constexpr std::int64_t kMaxMenuItems = 64;

// The kinds of control shown; 64-bit, string, bitmask and compound controls are not.
bool ControlType(std::uint32_t v4l2Type, TDeviceControlType& type)
{
    static const std::pair<std::uint32_t, TDeviceControlType> kTypes[] = {
        {V4L2_CTRL_TYPE_INTEGER, TDeviceControlType::Integer},         {V4L2_CTRL_TYPE_BOOLEAN, TDeviceControlType::Boolean},
        {V4L2_CTRL_TYPE_MENU, TDeviceControlType::Menu},               {V4L2_CTRL_TYPE_INTEGER_MENU, TDeviceControlType::IntegerMenu},
        {V4L2_CTRL_TYPE_BUTTON, TDeviceControlType::Button},           {V4L2_CTRL_TYPE_CTRL_CLASS, TDeviceControlType::ClassHeading},
    };
    for (const auto& [v4l2, ours] : kTypes)
        if (v4l2 == v4l2Type) {
            type = ours;
            return true;
        }
    return false;
}

} // namespace

HRESULT TV4L2Source::GetControls(std::vector<TDeviceControl>& controls)
{
    controls.clear();
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    // With V4L2_CTRL_FLAG_NEXT_CTRL in the id, the driver answers with the next control after that
    // id; the loop ends when the driver has none left or 256 are listed.
    while (controls.size() < kMaxControls && io_->Ioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0) {
        const std::uint32_t id = q.id;
        TDeviceControl c;
        if (!(q.flags & V4L2_CTRL_FLAG_DISABLED) && ControlType(q.type, c.Type) && q.minimum <= q.maximum) {
            c.Id = id;
            c.Class = V4L2_CTRL_ID2CLASS(id);
            c.Name = FixedString(q.name, sizeof q.name);
            c.Minimum = q.minimum;
            c.Maximum = q.maximum;
            c.Step = q.step > 0 ? q.step : 1;
            c.Default = q.default_value;
            c.ReadOnly = (q.flags & V4L2_CTRL_FLAG_READ_ONLY) != 0;
            // A grabbed control (one locked while streaming) is shown as inactive.
            c.Inactive = (q.flags & (V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_GRABBED)) != 0;
            if (c.Type == TDeviceControlType::Integer || c.Type == TDeviceControlType::Menu || c.Type == TDeviceControlType::IntegerMenu)
                valueRanges_[id] = {c.Minimum, c.Maximum};
            if (c.Type == TDeviceControlType::Menu || c.Type == TDeviceControlType::IntegerMenu) {
                // A menu claiming more items than any has is cut short.
                const std::int64_t last = std::min<std::int64_t>(q.maximum, std::int64_t(q.minimum) + kMaxMenuItems - 1);
                for (std::int64_t i = std::max<std::int64_t>(q.minimum, 0); i <= last; ++i) {
                    v4l2_querymenu m{};
                    m.id = id;
                    m.index = static_cast<std::uint32_t>(i);
                    if (io_->Ioctl(fd_, VIDIOC_QUERYMENU, &m) < 0)
                        continue; // drivers leave gaps for items they lack
                    if (c.Type == TDeviceControlType::Menu)
                        c.MenuItems.emplace_back(i, FixedString(m.name, sizeof m.name));
                    else
                    {
                        const std::int64_t value = m.value;
                        // An integer menu item is labelled by its value in decimal.
                        c.MenuItems.emplace_back(i, std::to_string(value));
                    }
                }
            }
            controls.push_back(std::move(c));
        }
        // Cleared so no field from the last answer goes into the next query.
        q = v4l2_queryctrl{};
        q.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    // E_NOTIMPL when no control survived the filters.
    return controls.empty() ? E_NOTIMPL : S_OK;
}

// A TV card's first tuner, with the frequency in its own units (62.5 kHz,
// or 62.5 Hz for a tuner that says so).
void TV4L2Source::EnumerateTuner()
{
    v4l2_tuner t{};
    t.index = 0;
    // Only an analogue TV tuner with a non-inverted range is offered.
    if (io_->Ioctl(fd_, VIDIOC_G_TUNER, &t) < 0 || t.type != V4L2_TUNER_ANALOG_TV || t.rangehigh < t.rangelow)
        return;
    const double unit = (t.capability & V4L2_TUNER_CAP_LOW) ? 62.5 : 62500.0;
    const auto hz = [unit](std::uint32_t units) { return static_cast<std::int64_t>(std::llround(units * unit)); };
    tuner_ = std::make_unique<TDeviceTuner>(
        hz(t.rangelow), hz(t.rangehigh),
        [this, unit](std::int64_t& frequency) {
            v4l2_frequency f{};
            f.tuner = 0;
            if (const int r = io_->Ioctl(fd_, VIDIOC_G_FREQUENCY, &f); r < 0)
                return HResultFromErrno(-r);
            frequency = static_cast<std::int64_t>(std::llround(f.frequency * unit));
            return S_OK;
        },
        [this, unit](std::int64_t frequency) {
            v4l2_frequency f{};
            f.tuner = 0;
            f.type = V4L2_TUNER_ANALOG_TV;
            // Hz go back to tuner units, rounded: 55.25 MHz at 62.5 kHz per unit gives 884.
            f.frequency = static_cast<std::uint32_t>(std::llround(static_cast<double>(frequency) / unit));
            const int r = io_->Ioctl(fd_, VIDIOC_S_FREQUENCY, &f);
            return r < 0 ? HResultFromErrno(-r) : S_OK;
        });
}

// Asked anew on each call; true when the driver lists at least one control.
bool TV4L2Source::HasControls() const
{
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    return io_->Ioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0;
}

HRESULT TV4L2Source::GetControlValue(std::uint32_t id, std::int64_t& value)
{
    if (!controlWriter_)
        return HResultFromErrno(ENODEV);
    // A value still queued is returned first, so a read agrees with the last write even before the
    // device has it.
    if (const std::optional<std::int32_t> pending = controlWriter_->Pending(id)) {
        value = *pending;
        return S_OK;
    }
    v4l2_control c{id, 0};
    if (const int r = io_->Ioctl(fd_, VIDIOC_G_CTRL, &c); r < 0)
        return HResultFromErrno(-r);
    value = c.value;
    return S_OK;
}

HRESULT TV4L2Source::SetControlValue(std::uint32_t id, std::int64_t value)
{
    // V4L2_CID values travel as 32-bit integers.
    if (value < INT32_MIN || value > INT32_MAX)
        return E_INVALIDARG;
    // Only ids that GetControls recorded are range-checked; others go to the writer unchecked.
    if (const auto range = valueRanges_.find(id); range != valueRanges_.end() && (value < range->second.first || value > range->second.second))
        return HResultFromErrno(ERANGE);
    if (!controlWriter_)
        return HResultFromErrno(ENODEV);
    controlWriter_->Write(id, static_cast<std::int32_t>(value));
    return S_OK;
}

HRESULT TV4L2Source::SetControlListener(TDeviceControlListener listener)
{
    if (!controlWriter_)
        return HResultFromErrno(ENODEV);
    controlWriter_->SetListener(std::move(listener));
    return S_OK;
}

void TV4L2Source::FlushControls()
{
    // Blocks until every queued value has been written.
    if (controlWriter_)
        controlWriter_->Flush();
}

HRESULT TV4L2Source::GetVideoSettings(bool& ntsc, bool& sVideo)
{
    if (!usb2_)
        return E_NOTIMPL;
    ntsc = false;
    sVideo = false;
    v4l2_std_id id = 0;
    // NTSC only when the standard is purely 525-line; a mixed or 625-line set reads as PAL.
    if (standards_ != 0 && io_->Ioctl(fd_, VIDIOC_G_STD, &id) == 0)
        ntsc = (id & V4L2_STD_525_60) != 0 && (id & V4L2_STD_625_50) == 0;
    int input = 0;
    // S-Video when the current input's connector is S-Video; an index outside inputs_ leaves it
    // false.
    if (!inputs_.empty() && SUCCEEDED(CurrentInput(input)) && input >= 0 && input < static_cast<int>(inputs_.size()))
        sVideo = inputs_[static_cast<std::size_t>(input)].PhysicalType == PhysConn_Video_SVideo;
    return S_OK;
}

HRESULT TV4L2Source::SetVideoSettings(bool ntsc, bool sVideo)
{
    if (!usb2_)
        return E_NOTIMPL;
    HRESULT hr = S_OK;
    // Both changes are tried; the standard's failure takes precedence over the input's.
    if (standards_ != 0)
        hr = SelectStandard(ntsc ? V4L2_STD_NTSC : V4L2_STD_PAL);
    if (!inputs_.empty()) {
        const long wanted = sVideo ? PhysConn_Video_SVideo : PhysConn_Video_Composite;
        // The first input with the wanted connector type is selected; none gives E_INVALIDARG.
        const auto it = std::find_if(inputs_.begin(), inputs_.end(), [&](const auto& in) { return in.PhysicalType == wanted; });
        const HRESULT selected = it == inputs_.end() ? E_INVALIDARG : SelectInput(static_cast<int>(it - inputs_.begin()));
        if (SUCCEEDED(hr))
            hr = selected;
    }
    return hr;
}

std::vector<TGuid> TV4L2Source::PageClasses() const
{
    std::vector<TGuid> pages;
    // The stick page and the decoder page never appear together.
    if (usb2_)
        pages.push_back(CLSID_Usb2CapturePage);
    if (HasControls())
        pages.push_back(CLSID_DeviceControlsPage);
    if (standards_ != 0 && !usb2_)
        pages.push_back(CLSID_VideoDecoderPage);
    return pages;
}

HRESULT TV4L2Source::GetPages(std::vector<TGuid>& pages)
{
    pages = PageClasses();
    return pages.empty() ? E_NOTIMPL : S_OK;
}

void TV4L2Source::ReleaseBuffers()
{
    // Mappings are undone first, then a request for zero buffers frees the driver's; that ioctl's
    // result is not checked.
    for (const TBuffer& b : buffers_)
        if (b.Start)
            io_->Munmap(b.Start, b.Length);
    buffers_.clear();
    v4l2_requestbuffers req{};
    req.type = bufType_;
    req.memory = V4L2_MEMORY_MMAP;
    req.count = 0;
    io_->Ioctl(fd_, VIDIOC_REQBUFS, &req);
}

void TV4L2Source::PrepareBuffer(v4l2_buffer& buf, v4l2_plane& plane) const
{
    buf = v4l2_buffer{};
    plane = v4l2_plane{};
    buf.type = bufType_;
    buf.memory = V4L2_MEMORY_MMAP;
    // The multi-planar API wants a planes array; the caller's plane must stay alive while buf is
    // in use.
    if (bufType_ == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE) {
        buf.m.planes = &plane;
        buf.length = 1;
    }
}

int TV4L2Source::FormatIoctl(unsigned long request, v4l2_format& f)
{
    // Callers always read and write fmt.pix; for a multi-planar node the fields are moved into
    // pix_mp for the call and back after it.
    f.type = bufType_;
    if (bufType_ != V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE)
        return io_->Ioctl(fd_, request, &f);
    // Copied first, because pix and pix_mp share one union.
    const v4l2_pix_format pix = f.fmt.pix;
    f.fmt.pix_mp = v4l2_pix_format_mplane{};
    v4l2_pix_format_mplane& mp = f.fmt.pix_mp;
    mp.width = pix.width;
    mp.height = pix.height;
    mp.pixelformat = pix.pixelformat;
    mp.field = pix.field;
    mp.num_planes = 1;
    mp.plane_fmt[0].bytesperline = pix.bytesperline;
    mp.plane_fmt[0].sizeimage = pix.sizeimage;
    const int r = io_->Ioctl(fd_, request, &f);
    const v4l2_pix_format_mplane answer = f.fmt.pix_mp;
    // Cleared so a failed call leaves no multi-planar bytes in fmt.pix.
    f.fmt.pix = v4l2_pix_format{};
    if (r < 0)
        return r;
    // A format in several memory planes (NV12M and the like) is not taken.
    if (answer.num_planes != 1)
        return -EINVAL;
    f.fmt.pix.width = answer.width;
    f.fmt.pix.height = answer.height;
    f.fmt.pix.pixelformat = answer.pixelformat;
    f.fmt.pix.field = answer.field;
    f.fmt.pix.colorspace = answer.colorspace;
    f.fmt.pix.bytesperline = answer.plane_fmt[0].bytesperline;
    f.fmt.pix.sizeimage = answer.plane_fmt[0].sizeimage;
    return 0;
}

HRESULT TV4L2Source::OnRun()
{
    // A lost device refuses to run until it is opened again.
    if (lost_)
        return HResultFromErrno(ENODEV);
    const HRESULT hr = StartStream();
    // running_ records that the graph wants the stream; ChangeAnalogue uses it to decide about
    // restarting.
    running_ = SUCCEEDED(hr);
    return hr;
}

HRESULT TV4L2Source::StartStream()
{
    // A stop still under way ends first: the buffers must be back.
    WaitStreamEnded();
    v4l2_format f{};
    f.type = bufType_;
    if (const int r = FormatIoctl(VIDIOC_G_FMT, f); r < 0)
        return HResultFromErrno(-r);
    if (!SaneSize(f.fmt.pix.width, f.fmt.pix.height) || f.fmt.pix.bytesperline > kMaxBytesPerLine)
        return VFW_E_INVALIDMEDIATYPE;
    // Kept for the samples' stride and for ChangeAnalogue's size comparison.
    bytesPerLine_ = f.fmt.pix.bytesperline;
    streamWidth_ = f.fmt.pix.width;
    streamHeight_ = f.fmt.pix.height;
    sizeChangeReported_ = false;

    // As many buffers as fit the memory allowed (the driver may still ask for more; see below).
    const std::size_t frameBytes =
        f.fmt.pix.sizeimage > 0 ? f.fmt.pix.sizeimage : std::size_t(f.fmt.pix.width) * f.fmt.pix.height * 4;
    const std::size_t fitting = kMaxFrameMemory / std::max<std::size_t>(frameBytes, 1);
    if (fitting < 2)
        return HResultFromErrno(ENOMEM);
    v4l2_requestbuffers req{};
    req.type = bufType_;
    req.memory = V4L2_MEMORY_MMAP;
    req.count = static_cast<std::uint32_t>(std::min<std::size_t>(kBufferCount, fitting));
    if (const int r = io_->Ioctl(fd_, VIDIOC_REQBUFS, &req); r < 0)
        return HResultFromErrno(-r);
    // The driver may grant a different count than asked; fewer than 2 is refused.
    HRESULT hr = req.count < 2 ? E_OUTOFMEMORY : S_OK;
    std::size_t mapped = 0;
    // At most 32 buffers are mapped, and the first failure stops the loop.
    for (std::uint32_t i = 0; SUCCEEDED(hr) && i < std::min(req.count, 32u); ++i) {
        v4l2_buffer buf{};
        v4l2_plane plane{};
        PrepareBuffer(buf, plane);
        buf.index = i;
        if (const int r = io_->Ioctl(fd_, VIDIOC_QUERYBUF, &buf); r < 0) {
            hr = HResultFromErrno(-r);
            break;
        }
        const bool mplane = bufType_ == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
        const std::size_t length = mplane ? plane.length : buf.length;
        mapped += length;
        // The mapped total is held to the same memory limit.
        if (length == 0 || mapped > kMaxFrameMemory) {
            hr = HResultFromErrno(ENOMEM);
            break;
        }
        TBuffer b;
        b.Length = length;
        b.Start = io_->Mmap(fd_, length, mplane ? plane.m.mem_offset : buf.m.offset);
        if (!b.Start) {
            hr = E_OUTOFMEMORY;
            break;
        }
        buffers_.push_back(b);
        // Each buffer is queued at once, so the driver can fill it as soon as streaming starts.
        if (const int r = io_->Ioctl(fd_, VIDIOC_QBUF, &buf); r < 0)
            hr = HResultFromErrno(-r);
    }
    if (SUCCEEDED(hr)) {
        // The stop signal: StopStream writes to it, and the stream thread polls it together with
        // the node.
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0)
            hr = HResultFromErrno(errno);
    }
    // Every mapping made so far is undone; ENODEV marks the device lost.
    if (FAILED(hr)) {
        ReleaseBuffers();
        if (hr == HResultFromErrno(ENODEV))
            lost_ = true;
        return hr;
    }
    {
        std::lock_guard guard(notifyLock_);
        // Cleared before the thread starts so its notifications reach the graph.
        streamStopped_ = false;
    }
    thread_ = std::thread([this] { StreamThread(); });
    return S_OK;
}

// Starting and stopping the device's stream can take it a while (a USB
// camera negotiates its bandwidth, a stick programs its decoder), so both
// happen here rather than on the GUI thread; a failure to start reaches the
// graph as an event.
void TV4L2Source::StreamThread()
{
    int type = static_cast<int>(bufType_);
    // Streaming starts on this thread, and streaming off and the buffer release below happen on
    // every path, including a failed start.
    if (const int r = io_->Ioctl(fd_, VIDIOC_STREAMON, &type); r == -ENODEV) {
        lost_ = true;
        NotifyDeviceLost();
    } else if (r < 0) {
        NotifyGraph(EC_STREAM_ERROR_STOPPED, HResultFromErrno(-r));
    } else {
        try {
            StreamLoop();
        } catch (...) {
            // Nothing may leave the streaming thread; the graph learns of the end.
            NotifyGraph(EC_ERRORABORT);
        }
    }
    io_->Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    ReleaseBuffers();
}

void TV4L2Source::NotifyGraph(long code, std::intptr_t param1)
{
    // After StopStream has marked the stream stopped, errors caused by the stop itself are not
    // reported; the lock orders this against the flag being set.
    std::lock_guard guard(notifyLock_);
    if (streamStopped_)
        return;
    if (IMediaEventSink* sink = EventSink())
        sink->Notify(code, param1, 0);
}

void TV4L2Source::NotifyDeviceLost()
{
    std::lock_guard guard(notifyLock_);
    if (!streamStopped_)
        TCaptureSource::NotifyDeviceLost();
}

HRESULT TV4L2Source::OnStop()
{
    running_ = false;
    StopStream();
    return S_OK;
}

void TV4L2Source::StopStream()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard guard(notifyLock_);
        // Set before the wake so nothing the thread reports from here on reaches the graph.
        streamStopped_ = true;
    }
    const std::uint64_t one = 1;
    // Wakes the stream thread's poll; the call does not wait for it.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    // The thread stops the device and gives the buffers back by itself.
}

void TV4L2Source::WaitStreamEnded()
{
    if (!thread_.joinable())
        return;
    StopStream();
    // The eventfd is closed only after the join, because the thread polls it until it ends.
    thread_.join();
    ::close(wakeFd_);
    wakeFd_ = -1;
}

void TV4L2Source::StreamLoop()
{
    // A failed ioctl ends the stream: a vanished device as lost, anything else as an abort.
    const auto fail = [this](int r) {
        if (r == -ENODEV) {
            lost_ = true;
            NotifyDeviceLost();
        } else {
            NotifyGraph(EC_ERRORABORT);
        }
    };
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        // No timeout: only a frame, a device error or the stop signal ends the wait.
        const int ready = io_->Poll(fds, 2, -1);
        if (ready == -EINTR)
            continue;
        if (ready < 0) {
            NotifyGraph(EC_ERRORABORT);
            return;
        }
        // The stop signal wins over a frame that is ready at the same moment.
        if (fds[1].revents)
            return;
        // An error or hangup on the node means the device is gone.
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            lost_ = true;
            NotifyDeviceLost();
            return;
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        v4l2_buffer buf{};
        v4l2_plane plane{};
        PrepareBuffer(buf, plane);
        int r = io_->Ioctl(fd_, VIDIOC_DQBUF, &buf);
        // With a non-blocking node, a frame taken before this call leaves nothing to dequeue.
        if (r == -EAGAIN)
            continue;
        // An index outside the mapped buffers is treated as a failed dequeue.
        if (r == 0 && buf.index >= buffers_.size())
            r = -EINVAL;
        if (r < 0)
            return fail(r);
        const TBuffer& b = buffers_[buf.index];
        // What the device says it filled is checked against what it gave us.
        const std::size_t used = bufType_ == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE ? plane.bytesused : buf.bytesused;
        // A buffer flagged as errored, or claiming more bytes than it has, is not delivered but
        // still goes back to the driver.
        if (!(buf.flags & V4L2_BUF_FLAG_ERROR) && used <= b.Length) {
            TMediaSample sample;
            sample.Data = static_cast<const std::uint8_t*>(b.Start);
            // A driver reporting 0 bytes used gets the whole buffer delivered.
            sample.Length = used ? used : b.Length;
            sample.Stride = bytesPerLine_;
            sample.ArrivalNs = SteadyNowNs();
            sample.Sequence = buf.sequence;
            // The sample points into the mapped buffer, which goes back to the driver right after
            // Deliver returns.
            Output().Deliver(sample);
        }
        r = io_->Ioctl(fd_, VIDIOC_QBUF, &buf);
        if (r < 0)
            return fail(r);
    }
}

namespace {

std::mutex gInaccessibleLock;
// The nodes that the last enumeration could not open, with their errno values.
std::vector<TInaccessibleNode> gInaccessible;

// A node that went away between listing and opening is no failure to tell of.
bool Vanished(int error)
{
    return error == ENOENT || error == ENODEV || error == ENXIO;
}

} // namespace

std::vector<TInaccessibleNode> InaccessibleVideoNodes()
{
    std::lock_guard guard(gInaccessibleLock);
    // A copy, taken under the lock.
    return gInaccessible;
}

void EnumerateV4L2Devices(const TGuid& category, std::vector<std::shared_ptr<IMoniker>>& monikers)
{
    // Only the video input category has V4L2 devices; any other category adds nothing.
    if (category != CLSID_VideoInputDeviceCategory)
        return;
    const std::shared_ptr<TV4L2Io> io = V4L2Io();
    std::vector<TInaccessibleNode> inaccessible;
    for (const std::string& path : io->DeviceNodes()) {
        const int fd = io->Open(path);
        if (fd < 0) {
            // Example: EACCES is recorded for the user to see, while a node that vanished since
            // the listing is skipped.
            if (!Vanished(-fd))
                inaccessible.push_back({path, -fd});
            continue;
        }
        v4l2_capability cap{};
        const bool ok = io->Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        // Each node is opened only long enough to query it; the moniker's binder opens it again by
        // path.
        io->Close(fd);
        if (!ok || CaptureBufferType(NodeCaps(cap)) == 0)
            continue;
        monikers.push_back(std::make_shared<TDeviceMoniker>(
            std::map<std::string, std::string>{{"FriendlyName", FixedString(cap.card, sizeof cap.card)},
                                               {"DevicePath", path},
                                               {"BusInfo", FixedString(cap.bus_info, sizeof cap.bus_info)}},
            [path](std::shared_ptr<IBaseFilter>& filter) { return TV4L2Source::Open(path, filter); }));
    }
    std::lock_guard guard(gInaccessibleLock);
    // The whole list is replaced, so a node that became accessible drops out of it.
    gInaccessible = std::move(inaccessible);
}
