/*
 * Implements the synthetic video and audio capture filters on top of TCaptureSource. The video
 * source offers a fixed list of modes for its kind and keeps the chosen mode, frame interval,
 * input, standard and controls in a shared settings object guarded by its Lock. On run it starts a
 * clock whose ticks read those settings, paint a frame and deliver it. The audio source offers
 * four PCM formats and delivers a prepared sine buffer every 100 ms, rebuilding the buffer when a
 * control changes. Named faults from the fault plan make chosen calls fail.
 */
#include "capture/synthetic/SyntheticSource.h"

#include "capture/graph/DVFilters.h"
#include "capture/graph/DeviceParts.h"
#include "capture/graph/FaultPlan.h"
#include "capture/graph/Uuids.h"
#include "capture/graph/VideoFrame.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

constexpr TGuid kSyntheticVideoClass{0x4B56454C, 0x0001, 0x4B56, {0x8A, 0x56, 0x4B, 0x41, 0x56, 0x45, 0x4C, 0x4F}};
constexpr TGuid kSyntheticAudioClass{0x4B56454C, 0x0002, 0x4B56, {0x8A, 0x56, 0x4B, 0x41, 0x56, 0x45, 0x4C, 0x4F}};

// Frame intervals in 100 ns units, since OnRun multiplies by 100 to get nanoseconds: 400000 is 40
// ms (25 frames a second) and 333333 about 30 frames a second.
constexpr std::int64_t k25 = 400000;
constexpr std::int64_t k30 = 333333;

struct TStandardName {
    long Value;
    const char* Name;
};
// Used only for the caption; a standard not in this list gives an empty name.
constexpr TStandardName kStandardNames[] = {
    {0x10, "PAL-B"}, {0x20, "PAL-D"}, {0x100, "PAL-I"}, {0x1, "NTSC-M"}, {0x1000, "SECAM-B"},
};

// The controls, with V4L2's identifiers and classes.
constexpr std::uint32_t kUserClass = 0x00980000;
constexpr std::uint32_t kImageProcClass = 0x009F0000;
// Index p of this array is ProcAmp[p], the same order as the proc-amp properties brightness
// through saturation.
constexpr std::uint32_t kProcAmpIds[4] = {0x00980900, 0x00980901, 0x00980903, 0x00980902}; // brightness, contrast, hue, saturation
constexpr std::uint32_t kCounterId = 0x009F0980;
constexpr std::uint32_t kMotionId = 0x009F0981;
constexpr std::uint32_t kResetId = 0x009F0982;
constexpr std::uint32_t kFocusId = 0x009F0983;
// The highest Focus value, which is also the highest radius the painter accepts.
constexpr std::int64_t kMaxBlur = 10;

// A control of the synthetic devices; menus count their items from 0.
TDeviceControl Control(std::uint32_t id, std::uint32_t cls, const char* name, TDeviceControlType type, std::int64_t maximum = 0,
                       std::int64_t def = 0, std::vector<std::pair<std::int64_t, std::string>> items = {})
{
    // Minimum is left at the control's own default; only maximum, default and menu items are set
    // here.
    TDeviceControl c;
    c.Id = id;
    c.Class = cls;
    c.Name = name;
    c.Type = type;
    c.Maximum = maximum;
    c.Default = def;
    c.MenuItems = std::move(items);
    return c;
}

TDeviceControl Heading(std::uint32_t cls, const char* name)
{
    // The heading of a class takes the class value with its low bit set.
    return Control(cls | 1, cls, name, TDeviceControlType::ClassHeading);
}

const char* StandardName(long standard)
{
    for (const TStandardName& s : kStandardNames)
        if (s.Value == standard)
            return s.Name;
    return "";
}

// Frames of wall time at that interval: what moves the picture, so two
// pictures taken at different times differ even across runs.
std::int64_t WallPhase(std::int64_t interval)
{
    // Multiplying microseconds by ten gives 100 ns units, and dividing by the interval gives
    // frames since the epoch. One second at 400000 is 1e7 / 400000 = 25 frames.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A non-positive interval gives phase 0, which holds the picture still.
    return interval > 0 ? us * 10 / interval : 0;
}

} // namespace

std::shared_ptr<TSyntheticSettings> TSyntheticVideoSource::DefaultSettings(TSyntheticKind kind)
{
    // Mode 2 is the pattern's 720x576 entry; for other kinds the constructor's list decides what
    // index 0 means.
    auto settings = std::make_shared<TSyntheticSettings>();
    // The pattern starts in its PAL-sized mode; the others in their first.
    settings->Mode = kind == TSyntheticKind::Pattern ? 2 : 0;
    return settings;
}

TSyntheticVideoSource::TSyntheticVideoSource(TSyntheticKind kind, std::string name, std::shared_ptr<TSyntheticSettings> settings)
    : TCaptureSource(PIN_CATEGORY_CAPTURE, "Capture"), kind_(kind), name_(std::move(name)),
      settings_(settings ? std::move(settings) : DefaultSettings(kind))
{
    switch (kind) {
    case TSyntheticKind::Pattern:
        modes_ = {{MEDIASUBTYPE_YUY2, 320, 240, 16},
                  {MEDIASUBTYPE_YUY2, 640, 480, 16},
                  {MEDIASUBTYPE_YUY2, 720, 576, 16},
                  {MEDIASUBTYPE_RGB24, 640, 480, 24}};
        break;
    case TSyntheticKind::Usb2:
        // Capture sticks of this kind describe their formats with VIDEOINFOHEADER2.
        modes_ = {{MEDIASUBTYPE_YUY2, 720, 576, 16, true},
                  {MEDIASUBTYPE_YUY2, 720, 480, 16, true},
                  {MEDIASUBTYPE_YUY2, 640, 480, 16, true},
                  {MEDIASUBTYPE_YUY2, 352, 288, 16, true},
                  {MEDIASUBTYPE_YUY2, 320, 240, 16, true}};
        break;
    case TSyntheticKind::DV:
    case TSyntheticKind::Tone:
        modes_ = {{MEDIASUBTYPE_dvsd, kDVWidth, kDVHeight, 24}};
        break;
    }
    // A stored mode past the end of this kind's list falls back to the first mode.
    if (settings_->Mode >= modes_.size())
        settings_->Mode = 0;
    // The crossbar's callbacks go through SetInput and Input, so it and the caption read and write
    // the same settings.
    if (kind == TSyntheticKind::Pattern)
        crossbar_ = std::make_unique<TDeviceCrossbar>(
            std::vector<TDeviceCrossbar::TInput>{{"Composite", PhysConn_Video_Composite}, {"S-Video", PhysConn_Video_SVideo}},
            [this](int input) {
                SetInput(input);
                return S_OK;
            },
            [this](int& input) {
                input = Input();
                return S_OK;
            });
}

TSyntheticVideoSource::~TSyntheticVideoSource()
{
    clock_.Stop();
}

TGuid TSyntheticVideoSource::ClassId() const
{
    return kSyntheticVideoClass;
}

bool TSyntheticVideoSource::Offers(const std::type_info& type) const
{
    // Interfaces are offered by kind; anything not listed here is offered to every kind.
    if (type == typeid(IAMAnalogVideoDecoder) || type == typeid(IUpstreamParts))
        return kind_ == TSyntheticKind::Pattern;
    if (type == typeid(IAMVideoProcAmp) || type == typeid(IDeviceControls) || type == typeid(ISpecifyPropertyPages))
        return kind_ == TSyntheticKind::Pattern || kind_ == TSyntheticKind::Usb2;
    if (type == typeid(IUsb2CaptureSettings))
        return kind_ == TSyntheticKind::Usb2;
    return true;
}

std::shared_ptr<IAMCrossbar> TSyntheticVideoSource::Crossbar()
{
    return PartOf<IAMCrossbar>(weak_from_this().lock(), crossbar_.get());
}

std::vector<std::shared_ptr<IUnknown>> TSyntheticVideoSource::UpstreamParts()
{
    return PartsOf({Crossbar()});
}

bool TSyntheticVideoSource::StreamConfigOffered() const
{
    // The named failure hides the stream configuration.
    return !FaultRequested("stream-config");
}

HRESULT TSyntheticVideoSource::JoinFilterGraph(IFilterGraph* graph, const std::string& name)
{
    if (graph && FaultRequested("add-video"))
        return E_FAIL;
    return TCaptureSource::JoinFilterGraph(graph, name);
}

TMediaType TSyntheticVideoSource::ModeType(std::size_t index, std::int64_t interval) const
{
    const TSyntheticMode& m = modes_[index];
    // DV ignores the mode's fields and always describes the interleaved DV type at the given
    // interval.
    if (kind_ == TSyntheticKind::DV)
        return MakeDVInterleavedType(interval);
    return MakeVideoType(m.Subtype, m.Width, m.Height, m.Bits, interval, m.VideoInfo2);
}

HRESULT TSyntheticVideoSource::DeviceGetFormat(TMediaType& mt)
{
    // The lock keeps the mode and interval read as one pair while another thread may be setting
    // them.
    std::lock_guard guard(settings_->Lock);
    mt = ModeType(settings_->Mode, settings_->Interval);
    return S_OK;
}

HRESULT TSyntheticVideoSource::DeviceSetFormat(const TMediaType& mt)
{
    if (FaultRequested("set-format"))
        return E_FAIL;
    // The requested type is compared with each mode's shape; DV accepts any interleaved dvsd type.
    for (std::size_t i = 0; i < modes_.size(); ++i) {
        const bool same = kind_ == TSyntheticKind::DV
            ? mt.majortype == MEDIATYPE_Interleaved && mt.subtype == MEDIASUBTYPE_dvsd
            : SameVideoShape(ModeType(i, 0), mt);
        if (!same)
            continue;
        // An interval of 0 in the request keeps the current one.
        std::int64_t interval = kind_ == TSyntheticKind::DV ? k25 : VideoFrameInterval(mt);
        if (interval == 0)
            interval = settings_->Interval;
        // DV runs at 25 frames a second only; the others take 25 to 30.
        const std::int64_t fastest = kind_ == TSyntheticKind::DV ? k25 : k30;
        // Outside the range the call fails without trying later modes. For example, 333667 (29.97
        // frames a second) passes, while 166667 (60) is refused.
        if (interval < fastest || interval > k25)
            return VFW_E_INVALIDMEDIATYPE;
        // The lock covers only the write; modes_ itself does not change after construction.
        std::lock_guard guard(settings_->Lock);
        settings_->Mode = i;
        settings_->Interval = interval;
        return S_OK;
    }
    return VFW_E_INVALIDMEDIATYPE;
}

HRESULT TSyntheticVideoSource::DeviceCapability(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps, AUDIO_STREAM_CONFIG_CAPS*)
{
    const std::size_t i = static_cast<std::size_t>(index);
    const std::int64_t fastest = kind_ == TSyntheticKind::DV ? k25 : k30;
    // Each mode is reported at its fastest interval.
    mt = ModeType(i, fastest);
    if (videoCaps) {
        *videoCaps = VIDEO_STREAM_CONFIG_CAPS();
        videoCaps->guid = mt.formattype;
        videoCaps->VideoStandard = static_cast<std::uint32_t>(kind_ == TSyntheticKind::Pattern ? kStandards : 0);
        // Every mode has a single size, so input, minimum and maximum sizes all match.
        videoCaps->InputWidth = videoCaps->MinOutputWidth = videoCaps->MaxOutputWidth = modes_[i].Width;
        videoCaps->InputHeight = videoCaps->MinOutputHeight = videoCaps->MaxOutputHeight = modes_[i].Height;
        videoCaps->MinFrameInterval = fastest;
        videoCaps->MaxFrameInterval = k25;
        // Bits per frame times frames per second. At 720x576x16 there are 6635520 bits, giving
        // about 165.9 million at 25 frames and about 199.1 million at the fastest rate, capped at
        // the int32 maximum.
        const double bits = static_cast<double>(modes_[i].Width) * modes_[i].Height * modes_[i].Bits;
        videoCaps->MinBitsPerSecond = static_cast<std::int32_t>(bits * 25);
        videoCaps->MaxBitsPerSecond = static_cast<std::int32_t>(std::min(2147483647.0, bits * 1e7 / static_cast<double>(fastest)));
    }
    return S_OK;
}

HRESULT TSyntheticVideoSource::DeviceFrameIntervals(int, std::vector<std::int64_t>& intervals)
{
    // Listed fastest first.
    intervals = kind_ == TSyntheticKind::DV ? std::vector<std::int64_t>{k25} : std::vector<std::int64_t>{k30, k25};
    return S_OK;
}

HRESULT TSyntheticVideoSource::get_AvailableTVFormats(long& standards)
{
    standards = kStandards;
    return S_OK;
}

HRESULT TSyntheticVideoSource::put_TVFormat(long standard)
{
    // standard & (standard - 1) clears the lowest set bit, so a non-zero result means more than
    // one standard: 0x11 leaves 0x10 and is refused. Bits outside kStandards are refused too.
    if (standard == 0 || (standard & ~kStandards) != 0 || (standard & (standard - 1)) != 0)
        return E_INVALIDARG;
    SetStandard(standard);
    return S_OK;
}

HRESULT TSyntheticVideoSource::get_TVFormat(long& standard)
{
    standard = Standard();
    return S_OK;
}

HRESULT TSyntheticVideoSource::GetRange(long property, long& min, long& max, long& step, long& defaultValue, long& capsFlags)
{
    // The four properties are consecutive and serve directly as indices into ProcAmp.
    if (property < VideoProcAmp_Brightness || property > VideoProcAmp_Saturation)
        return E_INVALIDARG;
    min = 0;
    max = 255;
    step = 1;
    defaultValue = 128;
    capsFlags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

HRESULT TSyntheticVideoSource::Set(long property, long value, long)
{
    // The third argument, the flags, is ignored; only manual values exist.
    if (property < VideoProcAmp_Brightness || property > VideoProcAmp_Saturation || value < 0 || value > 255)
        return E_INVALIDARG;
    std::lock_guard guard(settings_->Lock);
    settings_->ProcAmp[property] = value;
    return S_OK;
}

HRESULT TSyntheticVideoSource::Get(long property, long& value, long& flags)
{
    if (property < VideoProcAmp_Brightness || property > VideoProcAmp_Saturation)
        return E_INVALIDARG;
    std::lock_guard guard(settings_->Lock);
    value = settings_->ProcAmp[property];
    flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

bool TSyntheticVideoSource::HasControl(std::uint32_t id) const
{
    // Only the pattern and USB 2.0 kinds have controls; the counter, motion, reset and focus
    // controls belong to the pattern alone.
    if (kind_ != TSyntheticKind::Pattern && kind_ != TSyntheticKind::Usb2)
        return false;
    for (std::uint32_t p : kProcAmpIds)
        if (p == id)
            return true;
    return kind_ == TSyntheticKind::Pattern && (id == kCounterId || id == kMotionId || id == kResetId || id == kFocusId);
}

HRESULT TSyntheticVideoSource::GetControls(std::vector<TDeviceControl>& controls)
{
    controls.clear();
    if (kind_ != TSyntheticKind::Pattern && kind_ != TSyntheticKind::Usb2)
        return E_NOTIMPL;
    // The four picture controls are integers 0..255 with default 128.
    const auto picture = [](std::uint32_t id, const char* name) { return Control(id, kUserClass, name, TDeviceControlType::Integer, 255, 128); };
    // In identifier order, as drivers list them.
    controls = {Heading(kUserClass, "User Controls"), picture(kProcAmpIds[0], "Brightness"), picture(kProcAmpIds[1], "Contrast"),
                picture(kProcAmpIds[3], "Saturation"), picture(kProcAmpIds[2], "Hue")};
    if (kind_ != TSyntheticKind::Pattern)
        return S_OK;
    controls.push_back(Heading(kImageProcClass, "Image Processing Controls"));
    controls.push_back(Control(kCounterId, kImageProcClass, "Frame Counter", TDeviceControlType::Boolean, 1, 1));
    controls.push_back(Control(kMotionId, kImageProcClass, "Test Pattern", TDeviceControlType::Menu, 1, 0, {{0, "Moving"}, {1, "Still"}}));
    // The reset control is a button; reading it always gives 0.
    controls.push_back(Control(kResetId, kImageProcClass, "Reset Picture Controls", TDeviceControlType::Button));
    // A lens out of focus: 0 is sharp, each step blurs a pixel further.
    controls.push_back(Control(kFocusId, kImageProcClass, "Focus", TDeviceControlType::Integer, kMaxBlur, 0));
    return S_OK;
}

HRESULT TSyntheticVideoSource::GetControlValue(std::uint32_t id, std::int64_t& value)
{
    if (!HasControl(id))
        return E_INVALIDARG;
    std::lock_guard guard(settings_->Lock);
    // A proc-amp identifier matches none of the checks below, so the value set in this loop is the
    // one returned.
    for (int p = 0; p < 4; ++p)
        if (kProcAmpIds[p] == id)
            value = settings_->ProcAmp[p];
    if (id == kCounterId)
        value = settings_->Counter ? 1 : 0;
    else if (id == kMotionId)
        value = settings_->Still ? 1 : 0;
    else if (id == kResetId)
        value = 0;
    else if (id == kFocusId)
        value = settings_->Focus;
    return S_OK;
}

HRESULT TSyntheticVideoSource::SetControlValue(std::uint32_t id, std::int64_t value)
{
    if (!HasControl(id))
        return E_INVALIDARG;
    for (long p = 0; p < 4; ++p)
        if (kProcAmpIds[p] == id)
            return Set(p, static_cast<long>(std::clamp<std::int64_t>(value, -1, 256)), VideoProcAmp_Flags_Manual);
    // Values are checked before the lock; an invalid value changes nothing.
    if ((id == kCounterId || id == kMotionId) && (value < 0 || value > 1))
        return E_INVALIDARG;
    if (id == kFocusId && (value < 0 || value > kMaxBlur))
        return E_INVALIDARG;
    std::lock_guard guard(settings_->Lock);
    if (id == kCounterId)
        settings_->Counter = value != 0;
    else if (id == kMotionId)
        settings_->Still = value != 0;
    else if (id == kFocusId)
        settings_->Focus = static_cast<int>(value);
    else if (id == kResetId)
        for (long& v : settings_->ProcAmp)
            v = 128;
    return S_OK;
}

HRESULT TSyntheticVideoSource::GetVideoSettings(bool& ntsc, bool& sVideo)
{
    if (kind_ != TSyntheticKind::Usb2)
        return E_NOTIMPL;
    std::lock_guard guard(settings_->Lock);
    // Only NTSC-M counts as NTSC; any other stored standard reads as PAL.
    ntsc = settings_->Standard == AnalogVideo_NTSC_M;
    sVideo = settings_->Input == 1;
    return S_OK;
}

HRESULT TSyntheticVideoSource::SetVideoSettings(bool ntsc, bool sVideo)
{
    if (kind_ != TSyntheticKind::Usb2)
        return E_NOTIMPL;
    // NTSC maps to NTSC-M and anything else to PAL-B.
    SetStandard(ntsc ? AnalogVideo_NTSC_M : AnalogVideo_PAL_B);
    SetInput(sVideo ? 1 : 0);
    return S_OK;
}

HRESULT TSyntheticVideoSource::GetPages(std::vector<TGuid>& pages)
{
    pages.clear();
    if (kind_ == TSyntheticKind::Pattern)
        pages = {CLSID_DeviceControlsPage, CLSID_VideoDecoderPage};
    else if (kind_ == TSyntheticKind::Usb2)
        pages = {CLSID_Usb2CapturePage, CLSID_DeviceControlsPage};
    // Kinds with no pages answer E_NOTIMPL with an empty list.
    return pages.empty() ? E_NOTIMPL : S_OK;
}

int TSyntheticVideoSource::Input() const
{
    std::lock_guard guard(settings_->Lock);
    return settings_->Input;
}

void TSyntheticVideoSource::SetInput(int input)
{
    std::lock_guard guard(settings_->Lock);
    // Any value other than 1 selects composite.
    settings_->Input = input == 1 ? 1 : 0;
}

long TSyntheticVideoSource::Standard() const
{
    std::lock_guard guard(settings_->Lock);
    return settings_->Standard;
}

void TSyntheticVideoSource::SetStandard(long standard)
{
    std::lock_guard guard(settings_->Lock);
    settings_->Standard = standard;
}

// Takes the whole look under one lock, so a frame never mixes old and new settings.
TPatternLook TSyntheticVideoSource::Look() const
{
    std::lock_guard guard(settings_->Lock);
    TPatternLook look;
    look.Input = settings_->Input;
    look.Brightness = static_cast<int>(settings_->ProcAmp[0]);
    look.Contrast = static_cast<int>(settings_->ProcAmp[1]);
    look.Hue = static_cast<int>(settings_->ProcAmp[2]);
    look.Saturation = static_cast<int>(settings_->ProcAmp[3]);
    look.Still = settings_->Still;
    look.ShowCounter = settings_->Counter;
    look.Focus = settings_->Focus;
    const TSyntheticMode& m = modes_[settings_->Mode];
    // The caption reads, for example, "<name>  PAL-B  COMPOSITE  720X576". Because it names the
    // standard, input and size, changing any of them makes the painter rebuild.
    look.Caption = name_ + "  " + StandardName(settings_->Standard) + "  " + (settings_->Input == 0 ? "COMPOSITE" : "S-VIDEO") + "  "
        + std::to_string(m.Width) + "X" + std::to_string(m.Height);
    return look;
}

HRESULT TSyntheticVideoSource::OnRun()
{
    // Once the device has been lost, every later run fails with the error derived from ENODEV.
    if (lost_)
        return HResultFromErrno(ENODEV);
    if (FaultRequested("run"))
        return E_FAIL;
    // The fault counts are read once per run; -1 turns each off.
    lostAfter_ = FaultCount("lost-after").value_or(-1);
    abortAfter_ = FaultCount("abort-after").value_or(-1);
    std::int64_t interval;
    {
        std::lock_guard guard(settings_->Lock);
        interval = settings_->Interval;
    }
    // The clock period is fixed for the run, while Tick reads the mode and interval afresh each
    // frame.
    clock_.Start(std::chrono::nanoseconds(interval * 100), [this](std::uint64_t k) {
        try {
            // Tick's false answer, or an exception, ends the clock thread.
            return Tick(k);
        } catch (...) {
            // Nothing may leave the streaming thread; the graph learns of the end.
            NotifyGraph(EC_ERRORABORT);
            return false;
        }
    });
    return S_OK;
}

HRESULT TSyntheticVideoSource::OnStop()
{
    // The clock is stopped before the named failure is reported, so even a failing stop leaves no
    // thread running.
    clock_.Stop();
    return FaultRequested("stop") ? E_FAIL : S_OK;
}

bool TSyntheticVideoSource::Tick(std::uint64_t k)
{
    // With lost-after 3, frames 0, 1 and 2 are delivered and the fourth tick reports the device
    // lost instead. abort-after works the same way but leaves the device usable.
    if (lostAfter_ >= 0 && k >= static_cast<std::uint64_t>(lostAfter_)) {
        lost_ = true;
        NotifyGraph(EC_DEVICE_LOST);
        return false;
    }
    if (abortAfter_ >= 0 && k >= static_cast<std::uint64_t>(abortAfter_)) {
        NotifyGraph(EC_ERRORABORT);
        return false;
    }
    const TPatternLook look = Look();
    TSyntheticMode mode;
    std::int64_t interval;
    {
        std::lock_guard guard(settings_->Lock);
        mode = modes_[settings_->Mode];
        interval = settings_->Interval;
    }
    const bool dv = kind_ == TSyntheticKind::DV;
    // Only RGB24 gives three bytes; every other subtype, DV's dvsd included, is painted as YUY2.
    const int bpp = mode.Subtype == MEDIASUBTYPE_RGB24 ? 3 : 2;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(mode.Width) * bpp;
    const std::size_t header = dv ? kDVHeaderSize : 0;
    // DV frames carry a header before the painted picture. The buffer is reused, so each tick
    // overwrites the previous sample's data.
    buffer_.resize(header + static_cast<std::size_t>(stride) * static_cast<std::size_t>(mode.Height));
    if (dv)
        WriteDVHeader(buffer_.data(), mode.Width, mode.Height);
    painter_.Paint(bpp == 3 ? TPatternFormat::RGB24 : TPatternFormat::YUY2, mode.Width, mode.Height, look, k,
                   look.Still ? 0 : WallPhase(interval),
                   buffer_.data() + header, stride);
    TMediaSample sample;
    sample.Data = buffer_.data();
    sample.Length = buffer_.size();
    // A DV sample reports stride 0; other samples report their row length.
    sample.Stride = dv ? 0 : stride;
    sample.ArrivalNs = SteadyNowNs();
    sample.Sequence = k;
    Output().Deliver(sample);
    return true;
}

namespace {
struct TToneMode {
    int Rate, Bits, Channels;
};
constexpr TToneMode kToneModes[] = {{44100, 16, 2}, {48000, 16, 2}, {22050, 16, 1}, {8000, 8, 1}};
} // namespace

TSyntheticAudioSource::TSyntheticAudioSource(std::string name) : TCaptureSource(PIN_CATEGORY_CAPTURE, "Capture"), name_(std::move(name))
{
}

TSyntheticAudioSource::~TSyntheticAudioSource()
{
    clock_.Stop();
}

TGuid TSyntheticAudioSource::ClassId() const
{
    return kSyntheticAudioClass;
}

HRESULT TSyntheticAudioSource::JoinFilterGraph(IFilterGraph* graph, const std::string& name)
{
    if (graph && FaultRequested("add-audio"))
        return E_FAIL;
    return TCaptureSource::JoinFilterGraph(graph, name);
}

bool TSyntheticAudioSource::StreamConfigOffered() const
{
    return !FaultRequested("audio-config");
}

HRESULT TSyntheticAudioSource::DeviceGetFormat(TMediaType& mt)
{
    // current_ indexes kToneModes and starts at its first entry.
    const TToneMode& m = kToneModes[current_];
    mt = MakePcmType(m.Rate, m.Bits, m.Channels);
    return S_OK;
}

HRESULT TSyntheticAudioSource::DeviceSetFormat(const TMediaType& mt)
{
    for (std::size_t i = 0; i < std::size(kToneModes); ++i) {
        const TToneMode& m = kToneModes[i];
        // Only an exact match with one of the four PCM types is accepted.
        if (mt == MakePcmType(m.Rate, m.Bits, m.Channels)) {
            current_ = i;
            return S_OK;
        }
    }
    return VFW_E_INVALIDMEDIATYPE;
}

int TSyntheticAudioSource::DeviceCapabilityCount()
{
    return static_cast<int>(std::size(kToneModes));
}

HRESULT TSyntheticAudioSource::DeviceCapability(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS*, AUDIO_STREAM_CONFIG_CAPS* audioCaps)
{
    // Each capability is a single format, so every minimum equals its maximum.
    const TToneMode& m = kToneModes[index];
    mt = MakePcmType(m.Rate, m.Bits, m.Channels);
    if (audioCaps) {
        *audioCaps = AUDIO_STREAM_CONFIG_CAPS();
        audioCaps->guid = MEDIATYPE_Audio;
        audioCaps->MinimumChannels = audioCaps->MaximumChannels = m.Channels;
        audioCaps->MinimumBitsPerSample = audioCaps->MaximumBitsPerSample = m.Bits;
        audioCaps->MinimumSampleFrequency = audioCaps->MaximumSampleFrequency = m.Rate;
    }
    return S_OK;
}

namespace {
constexpr std::uint32_t kVolumeId = 0x00980905;
constexpr std::uint32_t kPitchId = 0x00980906;
// Tone menu item 0 is 440 Hz and item 1 is 1 kHz.
constexpr int kPitches[] = {440, 1000};
} // namespace

HRESULT TSyntheticAudioSource::GetControls(std::vector<TDeviceControl>& controls)
{
    controls = {Heading(kUserClass, "User Controls"), Control(kVolumeId, kUserClass, "Volume", TDeviceControlType::Integer, 100, 25),
                Control(kPitchId, kUserClass, "Tone", TDeviceControlType::Menu, 1, 0, {{0, "440 Hz"}, {1, "1 kHz"}})};
    return S_OK;
}

HRESULT TSyntheticAudioSource::GetControlValue(std::uint32_t id, std::int64_t& value)
{
    if (id == kVolumeId)
        value = volume_;
    else if (id == kPitchId)
        value = pitch_;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT TSyntheticAudioSource::SetControlValue(std::uint32_t id, std::int64_t value)
{
    // An unknown id or an out-of-range value is refused and does not mark the tone as changed.
    if (id == kVolumeId && value >= 0 && value <= 100)
        volume_ = static_cast<int>(value);
    else if (id == kPitchId && (value == 0 || value == 1))
        pitch_ = static_cast<int>(value);
    else
        return E_INVALIDARG;
    // The streaming thread rebuilds the tone before its next delivery.
    toneChanged_ = true;
    return S_OK;
}

HRESULT TSyntheticAudioSource::GetPages(std::vector<TGuid>& pages)
{
    pages = {CLSID_DeviceControlsPage};
    return S_OK;
}

// A tenth of a second of the tone per buffer.
void TSyntheticAudioSource::MakeTone()
{
    const TToneMode m = kToneModes[current_];
    // At 48000 Hz in stereo at 16 bits this is 4800 frames, or 19200 bytes. Each buffer starts at
    // phase 0, and both pitches complete whole cycles in 0.1 s (44 and 100), so consecutive
    // buffers join without a jump.
    const int frames = m.Rate / 10;
    const int bytesPerSample = m.Bits / 8;
    // At the default volume of 25, 16-bit samples peak near 8191.
    const double level = volume_ / 100.0;
    const double pitch = kPitches[pitch_ == 1 ? 1 : 0];
    buffer_.assign(static_cast<std::size_t>(frames * m.Channels * bytesPerSample), 0);
    for (int i = 0; i < frames; ++i) {
        const double s = std::sin(2 * 3.14159265358979 * pitch * i / m.Rate) * level;
        for (int c = 0; c < m.Channels; ++c) {
            std::uint8_t* p = buffer_.data() + (i * m.Channels + c) * bytesPerSample;
            // 16-bit samples are signed and written low byte first; 8-bit samples are unsigned and
            // centred on 128.
            if (bytesPerSample == 2) {
                const auto v = static_cast<std::int16_t>(s * 32767);
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
            } else {
                p[0] = static_cast<std::uint8_t>(128 + s * 127);
            }
        }
    }
}

HRESULT TSyntheticAudioSource::OnRun()
{
    // The tone is built before the clock starts, and the flag is cleared so the first tick does
    // not rebuild it.
    toneChanged_ = false;
    MakeTone();
    clock_.Start(std::chrono::milliseconds(100), [this](std::uint64_t k) {
        try {
            // exchange consumes the flag, so a change made during a rebuild sets it again and is
            // picked up on the next tick.
            if (toneChanged_.exchange(false))
                MakeTone();
            TMediaSample sample;
            sample.Data = buffer_.data();
            sample.Length = buffer_.size();
            sample.ArrivalNs = SteadyNowNs();
            sample.Sequence = k;
            Output().Deliver(sample);
            return true;
        } catch (...) {
            NotifyGraph(EC_ERRORABORT);
            return false;
        }
    });
    return S_OK;
}

HRESULT TSyntheticAudioSource::OnStop()
{
    // Stopping joins the clock thread, so no delivery is still in progress when this returns.
    clock_.Stop();
    return S_OK;
}
