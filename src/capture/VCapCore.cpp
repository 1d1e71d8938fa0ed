/*
 * Drives a capture graph for one video device and an optional audio device: it binds the chosen
 * monikers to filters, wires them through DV decoding, tees, compressors, a file mux and a preview
 * renderer, and runs or stops that graph. Work runs in a fixed order: CreateFilters binds the
 * sources and creates graph and builder, BuildGraph wires them once, and StartPreview runs them,
 * while TearDownGraph removes only what lies downstream of the source filters. Graph events,
 * rendered frames and device changes arrive as posted window messages and are handled through
 * HandleMessage on the window's thread. When the device in use disappears, its configuration is
 * kept in lost_ until a device with the same identity is listed again and ResumeLostDevice applies
 * that configuration to it. Configuration can be read out and reapplied as a whole through
 * ReadConfig and ApplyConfig.
 */
#include "capture/VCapCore.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/CaptureFile.h"
#include "capture/DeviceWatcher.h"
#include "capture/graph/BaseFilter.h"
#include "capture/graph/CaptureGraphBuilder.h"
#include "capture/graph/ClassFactory.h"
#include "capture/graph/ModeChoice.h"
#include "capture/graph/DVFilters.h"
#include "capture/graph/FilterGraph.h"
#include "capture/graph/Uuids.h"
#include "capture/graph/VideoRenderer.h"
#include "capture/liveview/FrameProvider.h"
#include "capture/liveview/LiveViewDevices.h"
#include "capture/v4l2/V4L2Source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <tuple>
#include <utility>
#include <unistd.h>

namespace {

// Shown when the video source cannot be bound; %x receives the bind result, and
// CreateFiltersOrThrow appends the node's path on its own line when it can read one.
const char* const kNoVideoFilter = "Error %x.\r\nCan't create video capture filter - propably you havn't video capture device!";

// The DV modes: display code, size and the resolution that chooses them.
struct TDVMode {
    int Display;
    int Width, Height;
    TDVResolution Resolution;
};
// Rows are indexed 0 to 3 by VideoModeAt, SetVideoMode and CurrentVideoMode, and by
// SetDVResolution at value - 1, so row order must follow the resolutions from full down to DC.
constexpr TDVMode kDVModes[4] = {
    {DVRESOLUTION_FULL, 720, 576, dvrFull},
    {DVRESOLUTION_HALF, 360, 288, dvrHalf},
    {DVRESOLUTION_QUARTER, 180, 144, dvrQuater},
    {DVRESOLUTION_DC, 88, 72, dvrDC},
};

// Any index outside 0..3 yields a default-constructed mode; every DV row is reported at 24 bits,
// whatever the decoder delivers.
TVCapMode DVMode(int index)
{
    TVCapMode mode;
    if (index < 0 || index > 3)
        return mode;
    mode.Width = kDVModes[index].Width;
    mode.Height = kDVModes[index].Height;
    mode.BitCount = 24;
    return mode;
}

// Types are always copied, but size and depth stay at their defaults when VideoBitmapHeader finds
// no bitmap header in the format.
TVCapMode VideoModeOf(const TMediaType& mt)
{
    TVCapMode mode;
    mode.MajorType = mt.majortype;
    mode.SubType = mt.subtype;
    BITMAPINFOHEADER bih;
    if (VideoBitmapHeader(mt, bih)) {
        // A bitmap header's height is negative for top-down frames, so both sizes are taken as
        // absolute values to keep modes comparable.
        mode.Width = std::abs(bih.biWidth);
        mode.Height = std::abs(bih.biHeight);
        mode.BitCount = bih.biBitCount;
    }
    return mode;
}

// Only WAVEFORMATEX formats are read; any other format type gives an empty mode, not even its
// major type or subtype, so it matches nothing in SelectAudioMode.
TACapMode AudioModeOf(const TMediaType& mt)
{
    TACapMode mode;
    WAVEFORMATEX wfx;
    if (mt.formattype != FORMAT_WaveFormatEx || !mt.ReadFormat(wfx))
        return mode;
    mode.MajorType = mt.majortype;
    mode.SubType = mt.subtype;
    mode.SampleRate = static_cast<std::int32_t>(wfx.nSamplesPerSec);
    mode.BitsPerSample = wfx.wBitsPerSample;
    mode.Channels = wfx.nChannels;
    mode.AvgByteRate = static_cast<std::int32_t>(wfx.nAvgBytesPerSec);
    return mode;
}

// Codes 1 to 5 and 7 map to their RGB subtypes; any other code, including 6, falls to RGB24.
// RenderPreview calls this only for a non-zero code.
const TGuid* GrabberSubtype(std::uint8_t pixelFormat)
{
    switch (pixelFormat) {
    case 1:
        return &MEDIASUBTYPE_RGB1;
    case 2:
        return &MEDIASUBTYPE_RGB4;
    case 3:
        return &MEDIASUBTYPE_RGB8;
    case 4:
        return &MEDIASUBTYPE_RGB555;
    case 5:
        return &MEDIASUBTYPE_RGB565;
    case 7:
        return &MEDIASUBTYPE_RGB32;
    default:
        return &MEDIASUBTYPE_RGB24;
    }
}

// An event with no handler attached is skipped. A handler's exception passes through to the
// caller, except where SelectDevices catches it.
template <typename F>
void Raise(const std::function<F>& event)
{
    if (event)
        event();
}

} // namespace

// Every %x is replaced by the code in hex; the search resumes after the inserted text, so that
// text is never scanned again. Example: "Error %x: Can't add video capture filter into graph!"
// gets the code in place of %x and, when HResultWords knows the code, its description in brackets
// at the end.
std::string FormatCaptureError(const std::string& text, HRESULT code)
{
    std::string out = text;
    const std::string hex = HResultHex(code);
    for (std::size_t at = out.find("%x"); at != std::string::npos; at = out.find("%x", at + hex.size()))
        out.replace(at, 2, hex);
    // A number alone tells the user nothing: a failed system call says what failed.
    if (const std::string words = HResultWords(code); !words.empty())
        out += " (" + words + ")";
    return out;
}

// The grabber stage's callback: tells the control window of every buffer
// and touches nothing else, since it runs on the streaming thread.
class TVideoCaptureCore::TSampleGrabberCB final : public ISampleGrabberCB {
public:
    void SetWindow(HWND window) { window_ = window; }
    HRESULT SampleCB(double, const TMediaSample&) override { return S_OK; }
    // Frames themselves are not touched here; the message carries this callback's address as its
    // first parameter and HandleMessage turns it into OnFrameRendered on the window's thread.
    HRESULT BufferCB(double, const std::uint8_t*, std::size_t) override
    {
        if (HWND window = window_.load())
            window->PostMessage(WM_FRAMERENDERED, reinterpret_cast<std::intptr_t>(this), 0);
        return S_OK;
    }

private:
    // Atomic because SetWindow runs on the control's thread while BufferCB reads it on the
    // streaming thread; null means nothing is posted.
    std::atomic<HWND> window_{nullptr};
};

// The callback lives as long as the core, because the grabber is handed only a raw pointer to it
// in RenderPreview.
TVideoCaptureCore::TVideoCaptureCore() : callback_(std::make_unique<TSampleGrabberCB>())
{
}

TVideoCaptureCore::~TVideoCaptureCore()
{
    // The window's destructor has run Shutdown; without a window nothing
    // may stream on past this point either.
    StopWatching();
    ReleaseFilters();
}

// Runs only once; later calls return at once. Watching stops first so no watcher can post to a
// window that is being destroyed, then the graph is stopped, dismantled and released before device
// lists and the capture folder are dropped.
void TVideoCaptureCore::Shutdown()
{
    if (shutDown_)
        return;
    // Nothing may post to the window once it is gone.
    StopWatching();
    StopPreview();
    TearDownGraph();
    ReleaseFilters();
    // Back to the value that SetMasterStreamValue applies again on the next build.
    masterStream_ = -1;
    captureFolder_.reset();
    ClearAllDevices();
    shutDown_ = true;
}

// Shows the message and carries on; the caller keeps going with whatever partial result it has.
void TVideoCaptureCore::ReportError(const std::string& text, HRESULT code)
{
    ShowCaptureError(FormatCaptureError(text, code));
}

// Shows the message and then throws it, so the build and create paths unwind to the catch in
// CreateFilters or BuildGraph.
void TVideoCaptureCore::FailWith(const std::string& text, HRESULT code)
{
    ReportError(text, code);
    throw EVideoCaptureError(FormatCaptureError(text, code));
}

namespace {

using TDeviceKeys = std::vector<std::tuple<std::string, std::string, std::string>>;

// Each entry becomes a (display name, path, bus) tuple; the vectors compare element by element, so
// a reordered list also counts as a change in HandleDevicesChanged.
TDeviceKeys KeysOf(const TCapDeviceList& list)
{
    TDeviceKeys keys;
    for (const TCapDeviceInfo& e : list.Items)
        keys.emplace_back(e.DisplayName, e.DevicePath, e.BusInfo);
    return keys;
}

} // namespace

// Graph and builder already present are kept; a failure creating either returns false before any
// device is listed. The result is true only when at least one video device is listed.
bool TVideoCaptureCore::Initialize()
{
    if (!graph_ && FAILED(CreateFilterGraph(graph_)))
        return false;
    if (!builder_ && FAILED(CreateCaptureGraphBuilder(builder_)))
        return false;
    // The builder gets this graph only when it has none attached yet, so a graph set earlier stays
    // in place.
    std::shared_ptr<IGraphBuilder> current;
    if (FAILED(builder_->GetFiltergraph(current)))
        builder_->SetFiltergraph(graph_);
    RefreshAllDevices();
    // The baseline for HandleDevicesChanged, so the first watcher notification raises
    // OnDevicesChanged only if the list really differs from this one.
    toldKeys_ = KeysOf(VideoDevices);
    WatchDevices();
    ReportInaccessibleNodes();
    return !VideoDevices.Items.empty();
}

// Monikers are compared as pointers, so the same device re-enumerated into a new moniker counts as
// a change even without force.
void TVideoCaptureCore::SelectDevices(const std::shared_ptr<IMoniker>& video, const std::shared_ptr<IMoniker>& audio, bool force)
{
    // Without force, reselecting the same pair is a no-op: no rebuild and no OnChangeDevice.
    if (!force && video == videoMoniker_ && audio == audioMoniker_)
        return;
    videoMoniker_ = video;
    audioMoniker_ = audio;
    TearDownGraph();
    // A failure here leaves every filter released and graph_ null, so the BuildGraph below returns
    // false and no preview starts.
    CreateFilters();
    if (BuildGraph() && WantPreview)
        StartPreview();
    try {
        Raise(OnChangeDevice);
    } catch (...) {
        // A handler's failure must not undo the device change.
    }
}

void TVideoCaptureCore::SelectDevicesByIndex(int videoIndex, int audioIndex, bool force)
{
    auto at = [](const TCapDeviceList& list, int index) {
        // An index outside the list, for example -1 for audio, yields a null moniker, which
        // selects no device of that kind.
        return index >= 0 && index < static_cast<int>(list.Items.size()) ? list.Items[static_cast<std::size_t>(index)].Moniker
                                                                          : nullptr;
    };
    SelectDevices(at(VideoDevices, videoIndex), at(AudioDevices, audioIndex), force);
}

// Drops every interface, builder and graph included, so CreateFiltersOrThrow must make them again;
// state flags go back to "not built, not previewing, no dialogs".
void TVideoCaptureCore::ReleaseFilters()
{
    // Detached first, so no WM_GRAPHNOTIFY is posted by a graph that is being stopped and
    // released.
    if (mediaEvent_)
        mediaEvent_->SetNotifyWindow(nullptr, 0, 0);
    if (graph_)
        graph_->Stop();
    videoWindow_.reset();
    mediaEvent_.reset();
    fileSink_.reset();
    muxConfig_.reset();
    mux_.reset();
    grabber_.reset();
    videoStreamConfig_.reset();
    audioStreamConfig_.reset();
    vfwCaptureDialogs_.reset();
    vfwCompressDialogs_.reset();
    videoCapture_.reset();
    audioCapture_.reset();
    videoCompressor_.reset();
    audioCompressor_.reset();
    dvSplitter_.reset();
    dvDecoder_.reset();
    builder_.reset();
    graph_.reset();
    graphBuilt_ = false;
    previewing_ = false;
    dialogs_ = 0;
}

// Converts the throwing path into a boolean; the error has already been shown by FailWith, and
// everything partly bound is released.
bool TVideoCaptureCore::CreateFilters()
{
    try {
        CreateFiltersOrThrow();
        return true;
    } catch (const EVideoCaptureError&) {
        ReleaseFilters();
        return false;
    }
}

// Order matters: the builder and the video source come first, then the graph that holds them, then
// the stream configuration used by IsDVSource, and only then DV helpers, compressors and audio,
// all of which depend on what was found before.
void TVideoCaptureCore::CreateFiltersOrThrow()
{
    ReleaseFilters();
    if (FAILED(CreateCaptureGraphBuilder(builder_)))
        FailWith("Can't init graph builder. Probably DirectShow is not installed!", 0);

    HRESULT bind = 0;
    // bind keeps the moniker's result so the error message can carry the system's reason for a
    // refused node.
    if (videoMoniker_)
        bind = videoMoniker_->BindToObject(videoCapture_);
    // A rebuild while the lost device is away says nothing: the control's
    // area already tells that the device went.
    if (!videoCapture_ && !videoMoniker_ && lost_)
        throw EVideoCaptureError(DeviceDisconnectedText);
    if (!videoCapture_) {
        // A node the system refused is named, so the user knows which one.
        std::shared_ptr<IPropertyBag> bag;
        std::string path;
        // The path is read only when the bind result maps to an errno, that is when the node
        // exists but the system refused it.
        if (videoMoniker_ && ErrnoOfHResult(bind) != 0 && SUCCEEDED(videoMoniker_->BindToStorage(bag)) && bag)
            bag->Read("DevicePath", path);
        FailWith(path.empty() ? std::string(kNoVideoFilter) : kNoVideoFilter + std::string("\r\n") + path, videoMoniker_ ? bind : 0);
    }
    // Identity and running mode are cleared, then refilled from the current list entry; a moniker
    // not found in the list leaves the identity empty, and LoseDevice then has no name to record.
    device_ = TDeviceIdentity();
    runningMode_ = TVCapMode();
    if (const int i = IndexOfMoniker(VideoDevices, videoMoniker_); i >= 0) {
        const TCapDeviceInfo& info = VideoDevices.Items[static_cast<std::size_t>(i)];
        device_ = {info.FriendlyName, info.DisplayName, info.DevicePath, info.BusInfo};
    }
    // A bound source ends the wait for a lost device; the repaint clears the disconnected notice
    // from the control's area.
    if (lost_) {
        lost_.reset();
        Repaint();
    }

    if (FAILED(CreateFilterGraph(graph_)))
        FailWith("Can't init graph. Probably DirectShow is not installed!", 0);
    if (FAILED(builder_->SetFiltergraph(graph_)))
        FailWith("Can't set filter graph!", 0);
    if (const HRESULT hr = graph_->AddFilter(videoCapture_, std::string()); FAILED(hr))
        FailWith("Error %x: Can't add video capture filter into graph!", hr);

    // The interleaved stream is tried first, since a DV source offers its configuration there; the
    // video stream is the fallback for all other sources.
    HRESULT hr = builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, videoCapture_, videoStreamConfig_);
    if (FAILED(hr))
        hr = builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, videoCapture_, videoStreamConfig_);
    // Only reported, not thrown: the graph can still preview, but mode queries then report no
    // modes and IsDVSource returns false.
    if (FAILED(hr))
        ReportError("Error %x: Can't find VCapture:IAMStreamConfig!", hr);

    // The DV decoder is required for any DV build; the splitter is made only when DV audio will
    // actually be recorded or previewed.
    if (IsDVSource()) {
        if (FAILED(CreateFilter(CLSID_DVVideoCodec, dvDecoder_)))
            FailWith("Can't add DV Decoder", 0);
        if (WantAudio && WantDVAudio && FAILED(CreateFilter(CLSID_DVSplitter, dvSplitter_)))
            FailWith("Can't add DV Splitter", 0);
    }

    // The result is not checked: a source without VFW dialogs simply leaves vfwCaptureDialogs_
    // null, which UpdateDialogList and ShowDialog test.
    builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, videoCapture_, vfwCaptureDialogs_);

    // Compressors are bound only when capturing, since they are used only on the path to the file.
    if (WantCapture && videoCompMoniker_ && SUCCEEDED(videoCompMoniker_->BindToObject(videoCompressor_)) && videoCompressor_)
        builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, videoCompressor_, vfwCompressDialogs_);

    if (WantAudio) {
        std::shared_ptr<IBaseFilter> audioSource;
        // With a DV splitter the audio comes out of the DV stream, and any separately chosen audio
        // device is not bound.
        if (dvSplitter_) {
            audioSource = dvSplitter_;
        } else if (audioMoniker_) {
            audioMoniker_->BindToObject(audioCapture_);
            // A missing audio filter is only reported, but a filter that cannot be added aborts,
            // since the graph would then be left inconsistent.
            if (!audioCapture_) {
                ReportError("Can't create audio capture filter!", 0);
            } else if (const HRESULT add = graph_->AddFilter(audioCapture_, std::string()); FAILED(add)) {
                FailWith("Error %x: Can't add audio capture filter into graph!", add);
            }
            audioSource = audioCapture_;
        }
        if (audioCapture_ || WantDVAudio) {
            std::shared_ptr<IBaseFilter> looked = audioSource;
            if (WantCapture && audioCompMoniker_ && SUCCEEDED(audioCompMoniker_->BindToObject(audioCompressor_)) && audioCompressor_)
                looked = audioCompressor_;
            // The stream configuration is looked up on the compressor when one is bound, otherwise
            // on the source; a DV splitter without one is not reported, since it often offers
            // none.
            if (FAILED(builder_->FindInterface(nullptr, &MEDIATYPE_Audio, looked, audioStreamConfig_))
                && !(IsDVSource() && looked && looked == dvSplitter_))
                ReportError("Can't find ACapture:IAMStreamConfig!", 0);
        }
    }
}

// Asks the device's current format every time, so the answer follows format changes; without a
// stream configuration every source counts as non-DV.
bool TVideoCaptureCore::IsDVSource()
{
    if (!videoStreamConfig_)
        return false;
    TMediaType mt;
    if (FAILED(videoStreamConfig_->GetFormat(mt)))
        return false;
    return mt.majortype == MEDIATYPE_Interleaved;
}

// Idempotent: once built it returns true until TearDownGraph clears graphBuilt_. The checks before
// building refuse a graph that cannot be complete, for example audio wanted but no audio filter
// and no DV audio.
bool TVideoCaptureCore::BuildGraph()
{
    if (!graph_)
        return false;
    if (graphBuilt_)
        return true;
    if (!videoCapture_)
        return false;
    if (WantAudio && !audioCapture_ && !(IsDVSource() && WantDVAudio))
        return false;

    // The file must exist before BuildOrThrow, because SetOutputFileName in it opens the mux on
    // this path.
    if (WantCapture && !PrepareCaptureFile())
        return false;

    try {
        BuildOrThrow();
    } catch (const EVideoCaptureError&) {
        // Nothing is left behind by a build that failed.
        captureFolder_.reset();
        return false;
    }
    graphBuilt_ = true;
    return true;
}

bool TVideoCaptureCore::PrepareCaptureFile()
{
    // Only the leaf of the chosen name is used; the file is always placed inside the private
    // capture folder.
    const std::string leaf = CaptureFileLeaf(UseTempFile ? tempCaptureFileName_ : captureFileName_);
    if (leaf.empty()) {
        ReportError("Capture filename required!", 0);
        return false;
    }
    // One folder serves every build until TearDownGraph or a failure resets it.
    if (!captureFolder_) {
        int error = 0;
        captureFolder_ = TCaptureFolder::Create(error);
        if (!captureFolder_) {
            ReportError("Can't set capture file!", HResultFromErrno(error));
            return false;
        }
    }
    // Any old file is removed first, so the exclusive create below cannot fail on a leftover from
    // an earlier run.
    captureFile_ = captureFolder_->FileFor(leaf);
    ::unlink(captureFile_.c_str());
    // Made here, new, so that nothing else can stand in the file's place.
    const int fd = ::open(captureFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ReportError("Can't set capture file!", HResultFromErrno(errno));
        captureFolder_.reset();
        return false;
    }
    ::close(fd);
    // PreallocFileSize is in MiB; it is widened before multiplying, so for example 4096 gives
    // 4294967296 bytes instead of overflowing 32 bits.
    if (DoPreallocFile) {
        if ((!builder_ && FAILED(CreateCaptureGraphBuilder(builder_)))
            || FAILED(builder_->AllocCapFile(captureFile_, static_cast<std::uint64_t>(PreallocFileSize) * 1048576))) {
            ReportError("Can't allocate space for capture file! Disk full?", 0);
            captureFolder_.reset();
            return false;
        }
    }
    return true;
}

// Builds the chain source → (DV splitter and decoder) → smart tee → compressor → mux for capture
// and tee → grabber → renderer for preview, with an infinite tee splitting audio when audio is
// previewed. Each failure throws through FailWith, except the preview window and frame rate
// problems, which are only reported.
void TVideoCaptureCore::BuildOrThrow()
{
    std::shared_ptr<IBaseFilter> videoOut = videoCapture_;
    std::shared_ptr<IBaseFilter> audioOut = audioCapture_;

    // The decoder and splitter, which TearDownGraph removed as downstream filters but kept
    // referenced, are added back on each build, and the stored resolution is applied again.
    if (IsDVSource()) {
        if (dvDecoder_)
            graph_->AddFilter(dvDecoder_, "MyDVDecoder");
        if (dvSplitter_)
            graph_->AddFilter(dvSplitter_, "MyDVSplitter");
        if (!dvDecoder_ || FAILED(builder_->RenderStream(nullptr, &MEDIATYPE_Interleaved, videoCapture_, dvSplitter_, dvDecoder_)))
            FailWith("Can't render video capture stream!", 0);
        SetDVResolution(dvResolution_);
        videoOut = dvDecoder_;
        if (WantAudio && WantDVAudio)
            audioOut = dvSplitter_;
    }

    // The smart tee is always inserted, so capture and preview each get their own branch of the
    // video even when only one of them is wanted.
    std::shared_ptr<IBaseFilter> tee;
    if (FAILED(CreateFilter(CLSID_SmartTee, tee)) || FAILED(graph_->AddFilter(tee, "MySmartTee"))
        || FAILED(builder_->RenderStream(nullptr, &MEDIATYPE_Video, videoOut, nullptr, tee)))
        FailWith("Can't add SmartTee", 0);
    videoOut = tee;

    // The audio tee is needed only when both the file and the speakers take the audio; otherwise
    // the source feeds the mux directly.
    if (audioOut && WantAudioPreview) {
        std::shared_ptr<IBaseFilter> infTee;
        if (FAILED(CreateFilter(CLSID_InfTee, infTee)) || FAILED(graph_->AddFilter(infTee, "MyInfTee"))
            || FAILED(builder_->RenderStream(nullptr, &MEDIATYPE_Audio, audioOut, nullptr, infTee)))
            FailWith("Can't add InfiniteTee", 0);
        audioOut = infTee;
    }

    if (WantPreview && WantAudioPreview && audioOut
        && FAILED(builder_->RenderStream(nullptr, &MEDIATYPE_Audio, audioOut, nullptr, nullptr)))
        FailWith("Can't render audio preview stream!", 0);

    if (WantCapture) {
        // The builder creates the mux and the file writer; overwrite mode makes the writer replace
        // the contents of the empty file created by PrepareCaptureFile.
        if (FAILED(builder_->SetOutputFileName(MEDIASUBTYPE_Avi, captureFile_, mux_, fileSink_)))
            FailWith("Can't set capture file!", 0);
        if (fileSink_)
            fileSink_->SetMode(AM_FILE_OVERWRITE);
        muxConfig_ = Query<IConfigAviMux>(mux_);
        if (muxConfig_) {
            muxConfig_->SetOutputCompatibilityIndex(true);
            // The stored master stream is applied only when audio is written, since it picks which
            // stream the mux follows for timing.
            if (audioOut)
                SetMasterStreamValue(masterStream_);
        }
        if (videoCompressor_)
            graph_->AddFilter(videoCompressor_, "MyVideoCompressor");
        // A null videoCompressor_ makes RenderStream connect the tee to the mux directly.
        if (FAILED(builder_->RenderStream(nullptr, &MEDIATYPE_Video, videoOut, videoCompressor_, mux_)))
            FailWith("Can't render video capture stream!", 0);
        if (audioOut) {
            if (audioCompressor_)
                graph_->AddFilter(audioCompressor_, "MyAudioCompressor");
            if (FAILED(builder_->RenderStream(nullptr, &MEDIATYPE_Audio, audioOut, audioCompressor_, mux_)))
                FailWith("Can't render audio capture stream!", 0);
        }
    }

    // Preview is rendered after the capture branch, so the tee's capture output is already in use
    // by then.
    if (WantPreview && !RenderPreview(videoOut))
        FailWith("Can't render preview stream!", 0);

    // A missing video window aborts nothing: the graph still captures, and the message is shown
    // only when preview was wanted.
    if (!AttachVideoWindow() && WantPreview)
        ReportError("This graph cannot preview!", 0);

    // rate starts as failed when a rate is wanted, so a format that is neither kind of video
    // header still ends in the "cannot set" message below. After a failed SetFormat both messages
    // are shown.
    HRESULT rate = UseFrameRate ? E_FAIL : S_OK;
    if (videoStreamConfig_ && UseFrameRate) {
        TMediaType mt;
        // Both video headers keep the frame interval at the same place, so
        // devices that describe their formats with the newer one take a rate too.
        if (SUCCEEDED(videoStreamConfig_->GetFormat(mt)) && (mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_VideoInfo2)) {
            // A rate never set (0) would divide by zero; it counts as the setter's 25.
            const double fps = frameRate_ >= 1 ? frameRate_ : 25;
            SetVideoFrameInterval(mt, FrameIntervalOfRate(fps));
            rate = videoStreamConfig_->SetFormat(mt);
            if (FAILED(rate))
                ReportError("%x: can't set preview frame rate!", rate);
        }
    }
    if (rate != S_OK)
        ReportError("Cannot set frame rate for capture!", 0);

    // The graph object itself is the event source; its notifications reach HandleMessage as
    // WM_GRAPHNOTIFY.
    mediaEvent_ = graph_;
    mediaEvent_->SetNotifyWindow(Window(), WM_GRAPHNOTIFY, 0);

    // Done last, since the list asks filters that exist only once the graph is complete.
    UpdateDialogList();
}

// Returns whether the final render to a renderer succeeded. A grabber that cannot be connected is
// reported, and the preview then runs without it, straight from the source.
bool TVideoCaptureCore::RenderPreview(std::shared_ptr<IUnknown> source)
{
    std::shared_ptr<IBaseFilter> grabberFilter;
    if (WantBitmaps) {
        // A grabber already in the graph under this name is reused rather than added twice.
        if (FAILED(graph_->FindFilterByName("MyBitmapGrabber", grabberFilter))) {
            if (FAILED(CreateFilter(CLSID_SampleGrabber, grabberFilter)) || FAILED(graph_->AddFilter(grabberFilter, "MyBitmapGrabber")))
                grabberFilter.reset();
        }
        grabber_ = Query<ISampleGrabber>(grabberFilter);
    }
    if (grabber_) {
        // A pixel format of 0 leaves the grabber's type open, so it accepts whatever format the
        // upstream filter offers.
        if (BitmapPixelFormat != 0) {
            TMediaType wanted;
            wanted.majortype = MEDIATYPE_Video;
            wanted.formattype = FORMAT_VideoInfo;
            wanted.subtype = *GrabberSubtype(BitmapPixelFormat);
            grabber_->SetMediaType(wanted);
        }
        // No buffering and no one-shot: every frame goes through the callback, and the grabber
        // keeps no copy. Selector 1 picks the buffer callback, which posts to the window; SampleCB
        // does nothing.
        if (SUCCEEDED(builder_->RenderStream(nullptr, &MEDIATYPE_Video, source, nullptr, grabberFilter))) {
            grabber_->SetBufferSamples(false);
            grabber_->SetOneShot(false);
            callback_->SetWindow(Window());
            grabber_->SetCallback(callback_.get(), 1);
            source = grabberFilter;
        } else {
            ReportError("Can't install SampleGrabber. Probably wrong color depth used?", 0);
        }
    }
    return SUCCEEDED(builder_->RenderStream(nullptr, &MEDIATYPE_Video, source, nullptr, nullptr));
}

// Makes the renderer's window a child of the control's window covering its client area; false when
// the graph offers no video window.
bool TVideoCaptureCore::AttachVideoWindow()
{
    videoWindow_ = graph_ ? graph_->VideoWindow() : nullptr;
    if (!videoWindow_)
        return false;
    videoWindow_->put_Owner(Window());
    videoWindow_->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    ResizeVideoWindow();
    videoWindow_->put_Visible(true);
    return true;
}

// Called on every size change of the control; without a video window it does nothing.
void TVideoCaptureCore::ResizeVideoWindow()
{
    if (!videoWindow_)
        return;
    int width = 0, height = 0;
    ClientSize(width, height);
    videoWindow_->SetWindowPosition(0, 0, width, height);
}

// masterStream_ changes only when the mux accepts the value, so a refused value leaves the old one
// for the next build.
void TVideoCaptureCore::SetMasterStreamValue(int value)
{
    if (muxConfig_ && SUCCEEDED(muxConfig_->SetMasterStream(value))) {
        masterStream_ = value;
        return;
    }
    ReportError("SetMasterStream failed!", 0);
}

// Holds both the mux inputs and the tee's first output, so running the graph for preview does not
// write to the capture file. Without capture wanted there is nothing to hold.
void TVideoCaptureCore::HoldCaptureStream()
{
    if (!WantCapture)
        return;
    if (mux_)
        for (const auto& pin : mux_->EnumPins())
            if (pin->Direction() == TPinDirection::Input)
                if (auto control = Query<IAMStreamControl>(pin))
                    control->StopAt(-1, false, 0);
    std::shared_ptr<IBaseFilter> tee;
    std::shared_ptr<IPin> pin;
    if (graph_ && SUCCEEDED(graph_->FindFilterByName("MySmartTee", tee))
        && SUCCEEDED(builder_->FindPin(tee, TPinDirection::Output, nullptr, nullptr, false, 0, pin)))
        if (auto control = Query<IAMStreamControl>(pin))
            control->StopAt(-1, true, 0);
}

// Already previewing returns true at once; otherwise the graph is built if needed, so this also
// serves to rebuild after a teardown.
bool TVideoCaptureCore::StartPreview()
{
    if (graph_ && previewing_)
        return true;
    if (!BuildGraph())
        return false;
    // Must precede Run, so no frame reaches the file before capture is asked for.
    HoldCaptureStream();
    const HRESULT hr = graph_->Run();
    if (FAILED(hr)) {
        graph_->Stop();
        ReportError("Error %x: Cannot run preview graph!", hr);
        return false;
    }
    previewing_ = true;
    // Recorded while the device works, because LoseDevice can no longer ask a removed device its
    // format.
    runningMode_ = CurrentVideoMode();
    Raise(OnStartPreview);
    return true;
}

// Returns false when nothing is previewing or the graph refuses to stop; in the latter case
// previewing_ stays true. Handlers of OnStopPreview still see previewing_ set.
bool TVideoCaptureCore::StopPreview()
{
    if (!previewing_)
        return false;
    if (graph_) {
        const HRESULT hr = graph_->Stop();
        if (FAILED(hr)) {
            ReportError("Error %x: Cannot stop preview graph!", hr);
            return false;
        }
    }
    Repaint();
    Raise(OnStopPreview);
    previewing_ = false;
    return true;
}

// Removes every filter reached through this filter's outputs, depth first, so leaves go before the
// filters that feed them; the filter passed in stays in the graph.
void TVideoCaptureCore::RemoveDownstream(const std::shared_ptr<IBaseFilter>& filter)
{
    if (!filter || !graph_)
        return;
    for (const auto& pin : filter->EnumPins()) {
        const std::shared_ptr<IPin> peer = pin->ConnectedTo();
        // Only links into an input pin are followed, so the walk never goes back upstream.
        if (!peer || peer->Direction() != TPinDirection::Input)
            continue;
        const std::shared_ptr<IBaseFilter> next = peer->Filter();
        RemoveDownstream(next);
        graph_->Disconnect(peer);
        graph_->Disconnect(pin);
        graph_->RemoveFilter(next);
    }
}

// Only the temp file is deleted; a file written under the capture name stays where it is.
void TVideoCaptureCore::DeleteTempCaptureFile()
{
    if (!captureFolder_)
        return;
    if (const std::string path = captureFolder_->FileFor(tempCaptureFileName_); !path.empty())
        ::unlink(path.c_str());
}

// A no-op unless a graph was built. It keeps the source filters, the graph and the builder, so
// BuildGraph can wire the same sources again without rebinding them.
void TVideoCaptureCore::TearDownGraph()
{
    if (!graphBuilt_)
        return;
    if (previewing_)
        StopPreview();
    // The window is hidden and detached before release, so the renderer's window does not outlive
    // its place in the control.
    if (videoWindow_) {
        videoWindow_->put_Visible(false);
        videoWindow_->put_Owner(nullptr);
    }
    videoWindow_.reset();
    fileSink_.reset();
    muxConfig_.reset();
    mux_.reset();
    grabber_.reset();
    if (mediaEvent_)
        mediaEvent_->SetNotifyWindow(nullptr, 0, 0);
    mediaEvent_.reset();
    // A device lost before the tear-down must not stop the graph built next.
    if (graph_)
        graph_->ClearEvents();
    // The DV decoder and splitter sit downstream of the video source and are removed here too;
    // BuildOrThrow adds them back.
    RemoveDownstream(videoCapture_);
    RemoveDownstream(audioCapture_);
    graphBuilt_ = false;
    // The temp file is deleted only when capture was wanted, since otherwise no file was made.
    if (WantCapture)
        DeleteTempCaptureFile();
    // The folder goes with whatever else the branch made there.
    captureFolder_.reset();
}

// The value is always stored; it reaches the decoder only while a DV graph exists. dvrDontWorry is
// stored but never sent, and values past dvrDC are ignored.
void TVideoCaptureCore::SetDVResolution(TDVResolution value)
{
    dvResolution_ = value;
    // The graph is taken down first, since a new decoder output size needs the downstream filters
    // connected again.
    if (graph_ && IsDVSource() && value != dvrDontWorry && value <= dvrDC) {
        TearDownGraph();
        if (auto dec = Query<IIPDVDec>(dvDecoder_))
            dec->put_IPDisplay(kDVModes[value - 1].Display);
    }
}

// Any value outside 1 to 50 falls back to 25, so 0.5 and 60 both become 25, and 30 stays 30.
void TVideoCaptureCore::SetFrameRate(double value)
{
    frameRate_ = value < 1 || value > 50 ? 25 : value;
}

void TVideoCaptureCore::SetCaptureFileName(const std::string& name)
{
    captureFileName_ = name;
}

// A running file writer is pointed at the new name at once; otherwise the name is used at the next
// build.
void TVideoCaptureCore::SetTempCaptureFileName(const std::string& name)
{
    tempCaptureFileName_ = name;
    // Without a capture folder there is no place for the name yet, so only the stored name
    // changes.
    if (fileSink_ && captureFolder_) {
        const std::string path = captureFolder_->FileFor(name);
        if (!path.empty())
            fileSink_->SetFileName(path, nullptr);
    }
}

namespace {
// The name of the moniker in its list; on a miss the list is enumerated anew
// and looked at again (which finds a moniker of the old list no more).
std::string NameRefreshing(TCapDeviceList& list, const std::shared_ptr<IMoniker>& moniker)
{
    std::string name = NameOfMoniker(list, moniker);
    if (name.empty()) {
        RefreshDevices(list);
        name = NameOfMoniker(list, moniker);
    }
    return name;
}
} // namespace

std::string TVideoCaptureCore::VideoDeviceName()
{
    // An awaited device has no entry to name; looking again would not find one.
    if (lost_)
        return {};
    return NameRefreshing(VideoDevices, videoMoniker_);
}

std::string TVideoCaptureCore::AudioDeviceName()
{
    return NameRefreshing(AudioDevices, audioMoniker_);
}

std::string TVideoCaptureCore::VideoCompressorName()
{
    return NameRefreshing(VideoCompressors, videoCompMoniker_);
}

std::string TVideoCaptureCore::AudioCompressorName()
{
    return NameRefreshing(AudioCompressors, audioCompMoniker_);
}

// Null until a graph is built. The first filter found that is a TVideoRenderer supplies the
// frames.
std::shared_ptr<TFrameSlot> TVideoCaptureCore::PreviewFrames() const
{
    if (!graph_ || !graphBuilt_)
        return nullptr;
    for (const auto& f : graph_->EnumFilters())
        if (auto renderer = std::dynamic_pointer_cast<TVideoRenderer>(f))
            return renderer->Frames();
    return nullptr;
}

// Runs on the window's thread, so all three handlers can touch the graph and raise events; the
// message parameters are not used.
void TVideoCaptureCore::HandleMessage(std::uint32_t message, std::intptr_t, std::intptr_t)
{
    if (message == WM_GRAPHNOTIFY)
        ProcessGraphEvents();
    else if (message == WM_FRAMERENDERED)
        Raise(OnFrameRendered);
    else if (message == WM_DEVICESCHANGED)
        HandleDevicesChanged();
}

// Drains every queued event without waiting, then decides once about restarting: the preview
// starts again only if the events changed the preview state, preview is wanted, no stream error
// refused it and the device was not lost.
void TVideoCaptureCore::ProcessGraphEvents()
{
    const bool wasPreviewing = previewing_;
    bool lost = false;
    bool restart = true;
    if (mediaEvent_) {
        long code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        // The event interface may go while handling (a handler may tear the graph down).
        while (mediaEvent_ && mediaEvent_->GetEvent(code, p1, p2, 0) == S_OK) {
            // Parameters are freed before handling, so a handler that tears the graph down cannot
            // leave them unreleased.
            mediaEvent_->FreeEventParams(code, p1, p2);
            if (code == EC_ERRORABORT) {
                Raise(OnAborted);
            } else if (code == EC_DEVICE_LOST && p2 == 0 && LossOfCurrentDevice(p1)) {
                // Starting it again could only fail: it is awaited instead.
                LoseDevice();
                lost = true;
            } else if (code == EC_VIDEO_SIZE_CHANGED) {
                // The device's frames have a new size (a new TV standard): the
                // graph is built again for it, below.
                TearDownGraph();
            } else if (code == EC_SETTING_BUSY) {
                // p1 carries the failure code and p2 tells which setting failed; only
                // kSettingInput is distinguished, all others are reported as the TV standard.
                ReportError(p2 == kSettingInput ? "Error %x: Cannot select the video input!" : "Error %x: Cannot set the TV standard!",
                            static_cast<HRESULT>(p1));
            } else if (code == EC_STREAM_ERROR_STOPPED) {
                // The device refused to start streaming after the graph ran:
                // a run that failed, said as such, and not tried again.
                ReportError("Error %x: Cannot run preview graph!", static_cast<HRESULT>(p1));
                StopPreview();
                restart = false;
            }
        }
    }
    // A loss is reported once, after the whole queue is drained, unless the device's own live view
    // reports it.
    if (lost) {
        if (!LossToldElsewhere())
            ReportError(DeviceDisconnectedText, 0);
    } else if (previewing_ != wasPreviewing && WantPreview && restart)
        StartPreview();
}

// A filter argument of 0 is taken as "the current device"; a source without IAMDeviceRemoval
// counts as removed, since the event then has nothing else to check against.
bool TVideoCaptureCore::LossOfCurrentDevice(std::intptr_t filter)
{
    if (!videoCapture_ || lost_)
        return false;
    // An event queued before a teardown may be about a filter no longer in use,
    // or about a device that has since come back.
    if (filter != 0 && filter != reinterpret_cast<std::intptr_t>(videoCapture_.get()))
        return false;
    // Removed() returning S_OK is the only answer taken as "gone".
    const auto removal = Query<IAMDeviceRemoval>(videoCapture_);
    return !removal || removal->Removed() == S_OK;
}

// The configuration is read before lost_ is set, because ReadConfig returns lost_->Config once it
// exists and would otherwise read back an empty record.
void TVideoCaptureCore::LoseDevice()
{
    // What it ran with, while the names still are those of its list; the
    // device itself can no longer tell its format.
    TLostDevice lost;
    // Names the device by its display name as recorded when the filters were made, since the list
    // may already have lost its entry.
    ReadConfig(&lost.Config);
    lost.Device = device_;
    if (!device_.DisplayName.empty())
        lost.Config.VCapSource = device_.DisplayName;
    if (runningMode_.Width > 0)
        lost.Config.VCapMode = runningMode_;
    // From here ReadConfig, VideoDeviceName, StatusText and CreateFiltersOrThrow all act on the
    // lost device.
    lost_ = std::move(lost);

    // Handlers run before the graph is stopped and dismantled, while the filters are still in
    // place.
    Raise(OnDeviceLost);
    StopPreview();
    TearDownGraph();
    if (const auto removal = Query<IAMDeviceRemoval>(videoCapture_))
        removal->Disassociate();
    videoMoniker_.reset();
    ReleaseFilters();
    Repaint();
    // The lists follow even where no device monitor tells of the removal.
    PostDevicesChanged();
}

// The listener and the watcher are each created only once; the id 0 means no listener. Returns
// whether the watcher started.
bool TVideoCaptureCore::WatchDevices()
{
    if (providerListener_ == 0)
        providerListener_ = AddFrameProviderListener([this] { PostDevicesChanged(); });
    if (!watcher_)
        watcher_ = std::make_unique<TDeviceWatcher>([this] { PostDevicesChanged(); });
    return watcher_->Start();
}

// The watcher goes first, then the listener, whose id is set back to 0 so a second call does
// nothing; after this no callback posts to the window.
void TVideoCaptureCore::StopWatching()
{
    watcher_.reset();
    if (providerListener_ != 0)
        RemoveFrameProviderListener(std::exchange(providerListener_, 0));
}

// Devices whose path is a live view device report their own disconnection, so the generic message
// is not shown for them.
bool TVideoCaptureCore::LossToldElsewhere() const
{
    return lost_ && IsLiveViewDevicePath(lost_->Device.DevicePath);
}

void TVideoCaptureCore::RescanDevices()
{
    PostDevicesChanged();
}

// The flag is atomic since the watcher and the frame provider listener call this from their own
// callbacks; it is cleared at the start of HandleDevicesChanged, so changes arriving during
// handling post again.
void TVideoCaptureCore::PostDevicesChanged()
{
    // One message stands for any number of changes until it is handled.
    if (!changePosted_.exchange(true))
        Window()->PostMessage(WM_DEVICESCHANGED, 0, 0);
}

// Checks the device in use first, even when nothing streams, refreshes the list, rebinds the
// moniker, marks whether a lost device has been seen gone, and raises OnDevicesChanged only when
// the list or the lost state differs from what was last told.
void TVideoCaptureCore::HandleDevicesChanged()
{
    changePosted_ = false;
    // The device in use may be among those that went, streaming or not.
    bool lost = false;
    // Only a device not already lost is checked, so a loss is never recorded twice.
    if (videoCapture_ && !lost_)
        if (const auto removal = Query<IAMDeviceRemoval>(videoCapture_); removal && removal->Removed() == S_OK) {
            LoseDevice();
            lost = true;
        }

    RefreshDevices(VideoDevices);
    RepointVideoMoniker();
    // SeenAbsent is set once and never cleared here; ReturnedDeviceName needs it, so a stale entry
    // still listed right after the loss is not taken for the device coming back.
    if (lost_ && !lost_->SeenAbsent) {
        const TDeviceIdentity& d = lost_->Device;
        lost_->SeenAbsent = std::none_of(VideoDevices.Items.begin(), VideoDevices.Items.end(), [&](const TCapDeviceInfo& e) {
            return e.FriendlyName == d.FriendlyName && e.DevicePath == d.DevicePath && e.BusInfo == d.BusInfo;
        });
    }
    // Against the list last told of: another refresh (a configuration
    // applied meanwhile) may already have read the change.
    const bool changed = lost || KeysOf(VideoDevices) != toldKeys_ || DeviceLost() != lostWhenTold_;
    if (changed) {
        lostWhenTold_ = DeviceLost();
        toldKeys_ = KeysOf(VideoDevices);
        Raise(OnDevicesChanged);
    }
    // The loss found here is reported after OnDevicesChanged, so handlers see the new list first.
    if (lost && !LossToldElsewhere())
        ReportError(DeviceDisconnectedText, 0);
    ReportInaccessibleNodes();
}

// A refresh replaces the list's monikers with new objects; the current moniker is moved to the
// entry with the same name, path and bus, so later lookups by moniker still find it.
void TVideoCaptureCore::RepointVideoMoniker()
{
    if (!videoMoniker_ || IndexOfMoniker(VideoDevices, videoMoniker_) >= 0)
        return;
    // With no matching entry the old moniker is kept, and name lookups through it then return
    // empty.
    for (const TCapDeviceInfo& e : VideoDevices.Items)
        if (e.FriendlyName == device_.FriendlyName && e.DevicePath == device_.DevicePath && e.BusInfo == device_.BusInfo) {
            videoMoniker_ = e.Moniker;
            device_.DisplayName = e.DisplayName;
            return;
        }
}

// Empty while nothing is lost or the lost device has not yet been seen gone; otherwise the display
// name of the first entry with the same friendly name and location.
std::string TVideoCaptureCore::ReturnedDeviceName()
{
    if (!lost_ || !lost_->SeenAbsent)
        return {};
    const TDeviceIdentity& d = lost_->Device;
    for (const TCapDeviceInfo& e : VideoDevices.Items) {
        if (e.FriendlyName != d.FriendlyName)
            continue;
        // Where the device sits identifies it; a device that does not tell
        // can only be the same node again.
        if (d.BusInfo.empty() ? e.DevicePath == d.DevicePath : e.BusInfo == d.BusInfo)
            return e.DisplayName;
    }
    return {};
}

// Applies the saved configuration under the returned device's current display name. Success means
// the filter bound, which also cleared lost_ in CreateFiltersOrThrow.
bool TVideoCaptureCore::ResumeLostDevice()
{
    const std::string name = ReturnedDeviceName();
    if (name.empty())
        return false;
    TGraphConfig config = lost_->Config;
    config.VCapSource = name;
    ApplyConfig(&config);
    return !lost_ && videoCapture_ != nullptr;
}

std::string TVideoCaptureCore::StatusText() const
{
    return lost_ ? DeviceDisconnectedText : std::string();
}

std::string InaccessibleNodeText(const TInaccessibleNode& node)
{
    return "Video device " + AccessHint(node.Path, node.Error);
}

// Width or height of 0 or less leaves that side open; for example width 1280 and height 0 offers
// every 1280-wide mode to ChooseLiveMode. indexes maps each candidate back to its mode number; -1
// when none is chosen.
int LiveVideoModeIndex(TVideoCaptureCore& control, int width, int height)
{
    std::vector<TModeCandidate> candidates;
    std::vector<int> indexes;
    for (int i = 0; i < control.VideoModeCount(); ++i) {
        const TVCapMode m = control.VideoModeAt(i);
        if ((width > 0 && m.Width != width) || (height > 0 && m.Height != height))
            continue;
        candidates.push_back({m.SubType, m.Width, m.Height, m.MaxFps});
        indexes.push_back(i);
    }
    const int chosen = ChooseLiveMode(candidates);
    return chosen < 0 ? -1 : indexes[static_cast<std::size_t>(chosen)];
}

// Each path is reported once for the life of the core, however often it is found; all new paths go
// into one message, one per line.
void TVideoCaptureCore::ReportInaccessibleNodes()
{
    std::string text;
    for (const TInaccessibleNode& node : InaccessibleVideoNodes())
        if (reportedNodes_.insert(node.Path).second)
            text += (text.empty() ? "" : "\r\n") + InaccessibleNodeText(node);
    if (!text.empty())
        ReportError(text, 0);
}

// A null pointer does nothing. While a device is lost the saved record is returned unchanged, so
// its device name and mode survive a save.
void TVideoCaptureCore::ReadConfig(TGraphConfig* config)
{
    if (!config)
        return;
    // Stored while the device is away, the configuration must still name it.
    if (lost_) {
        *config = lost_->Config;
        return;
    }
    // Modes are read from the devices themselves; device and compressor names are resolved last,
    // and NameRefreshing may enumerate a list again if a moniker is missing from it.
    config->Reset();
    config->UseTempFile = UseTempFile;
    config->WantBitmaps = WantBitmaps;
    config->DoPreallocFile = DoPreallocFile;
    config->WantCapture = WantCapture;
    config->WantPreview = WantPreview;
    config->WantDVAudio = WantDVAudio;
    config->WantAudio = WantAudio;
    config->WantAudioPreview = WantAudioPreview;
    config->PreallocFileSize = PreallocFileSize;
    config->TempCaptureFileName = tempCaptureFileName_;
    config->CaptureFileName = captureFileName_;
    config->DVResolution = dvResolution_;
    config->PixelFormat = BitmapPixelFormat;
    config->ACapMode = CurrentAudioMode();
    config->VCapMode = CurrentVideoMode();
    config->VCompState.clear();
    if (vfwCompressDialogs_) {
        std::vector<std::uint8_t> state;
        if (SUCCEEDED(vfwCompressDialogs_->GetState(state)))
            config->VCompState = std::move(state);
    }
    config->VCapSource = VideoDeviceName();
    config->ACapSource = AudioDeviceName();
    config->VComp = VideoCompressorName();
    config->AComp = AudioCompressorName();
}

// The graph is taken down and released before any setting changes, so no setting applies to a
// running graph. A null pointer does nothing.
void TVideoCaptureCore::ApplyConfig(const TGraphConfig* config)
{
    if (!config)
        return;
    TearDownGraph();
    ReleaseFilters();
    UseTempFile = config->UseTempFile;
    WantBitmaps = config->WantBitmaps;
    DoPreallocFile = config->DoPreallocFile;
    WantCapture = config->WantCapture;
    WantPreview = config->WantPreview;
    WantDVAudio = config->WantDVAudio;
    WantAudio = config->WantAudio;
    WantAudioPreview = config->WantAudioPreview;
    PreallocFileSize = config->PreallocFileSize;
    // After ReleaseFilters graph_ is null, so this only stores the resolution; an out-of-range
    // value becomes dvrFull.
    SetDVResolution(config->DVResolution <= dvrDC ? static_cast<TDVResolution>(config->DVResolution) : dvrFull);
    BitmapPixelFormat = config->PixelFormat;
    // Empty names keep the current ones, so a record without file names does not clear them.
    if (!config->TempCaptureFileName.empty())
        SetTempCaptureFileName(config->TempCaptureFileName);
    if (!config->CaptureFileName.empty())
        SetCaptureFileName(config->CaptureFileName);

    // Lists are enumerated again so names map to monikers of devices present now.
    RefreshAllDevices();
    videoMoniker_ = MonikerOfName(VideoDevices, config->VCapSource);
    audioMoniker_ = MonikerOfName(AudioDevices, config->ACapSource);
    audioCompMoniker_ = MonikerOfName(AudioCompressors, config->AComp);
    videoCompMoniker_ = MonikerOfName(VideoCompressors, config->VComp);

    // The compressor's saved state is restored only after filters exist, since its dialogs
    // interface comes from CreateFilters.
    CreateFilters();
    if (!config->VCompState.empty() && vfwCompressDialogs_)
        vfwCompressDialogs_->SetState(config->VCompState);
    // Modes are chosen before the build, since a format must be set while the pins are still
    // unconnected.
    SelectAudioMode(config->ACapMode);
    SelectVideoMode(config->VCapMode);
    if (BuildGraph() && WantPreview)
        StartPreview();
    // Both events are raised whether or not filters could be made or the graph built.
    Raise(OnChangeDevice);
    Raise(OnChangeCompressor);
}

// DV sources always report the four rows of kDVModes; otherwise the stream configuration's
// capability count, or 0 without one.
int TVideoCaptureCore::VideoModeCount()
{
    if (IsDVSource())
        return 4;
    int count = 0, size = 0;
    if (!videoStreamConfig_ || FAILED(videoStreamConfig_->GetNumberOfCapabilities(count, size)))
        return 0;
    return count;
}

// For non-DV the device's current format is read; for DV the decoder's display code picks the row,
// codes FULL to DC mapping to rows 0 to 3 by subtracting FULL.
TVCapMode TVideoCaptureCore::CurrentVideoMode()
{
    TVCapMode mode;
    if (!IsDVSource()) {
        TMediaType mt;
        if (videoStreamConfig_ && SUCCEEDED(videoStreamConfig_->GetFormat(mt)))
            mode = VideoModeOf(mt);
        return mode;
    }
    int display = 0;
    if (graph_ && dvDecoder_)
        if (auto dec = Query<IIPDVDec>(dvDecoder_); dec && SUCCEEDED(dec->get_IPDisplay(display)))
            if (display >= DVRESOLUTION_FULL && display <= DVRESOLUTION_DC)
                mode = DVMode(display - DVRESOLUTION_FULL);
    return mode;
}

// Intervals are in 100-nanosecond units, so 1e7 divided by them gives frames per second: an
// interval of 400000 gives 25. The longest interval gives MinFps and the shortest MaxFps.
TVCapMode TVideoCaptureCore::VideoModeAt(int index)
{
    if (IsDVSource())
        return DVMode(index);
    TVCapMode mode;
    if (index < 0 || index >= VideoModeCount())
        return mode;
    TMediaType mt;
    VIDEO_STREAM_CONFIG_CAPS caps;
    // Only S_OK counts; any other result, even a success code, returns an empty mode.
    if (videoStreamConfig_->GetStreamCaps(index, mt, &caps, nullptr) != S_OK)
        return mode;
    mode = VideoModeOf(mt);
    if (const std::int64_t t = VideoFrameInterval(mt); t > 0)
        mode.Fps = 1e7 / static_cast<double>(t);
    if (caps.MaxFrameInterval > 0)
        mode.MinFps = 1e7 / static_cast<double>(caps.MaxFrameInterval);
    if (caps.MinFrameInterval > 0)
        mode.MaxFps = 1e7 / static_cast<double>(caps.MinFrameInterval);
    return mode;
}

// Taken down first because the format cannot change while the pins are connected; the caller
// starts the graph again.
bool TVideoCaptureCore::SetVideoMode(int index)
{
    TearDownGraph();
    // For DV only the resolution is stored; it returns false and raises no event, and the
    // resolution takes effect on the next build.
    if (IsDVSource()) {
        if (index >= 0 && index <= 3)
            dvResolution_ = kDVModes[index].Resolution;
        return false;
    }
    if (index < 0 || index >= VideoModeCount())
        return false;
    TMediaType mt;
    VIDEO_STREAM_CONFIG_CAPS caps;
    if (videoStreamConfig_->GetStreamCaps(index, mt, &caps, nullptr) != S_OK)
        return false;
    if (FAILED(videoStreamConfig_->SetFormat(mt)))
        return false;
    Raise(OnChangeVCapMode);
    return true;
}

// Returns true without any change when the mode is already current; otherwise the first matching
// index is set.
bool TVideoCaptureCore::SelectVideoMode(const TVCapMode& mode)
{
    if (VideoModesMatch(mode, CurrentVideoMode()))
        return true;
    const int count = VideoModeCount();
    for (int i = 0; i < count; ++i)
        if (VideoModesMatch(mode, VideoModeAt(i)))
            return SetVideoMode(i);
    return false;
}

int TVideoCaptureCore::AudioModeCount()
{
    int count = 0, size = 0;
    if (!audioStreamConfig_ || FAILED(audioStreamConfig_->GetNumberOfCapabilities(count, size)))
        return 0;
    return count;
}

TACapMode TVideoCaptureCore::CurrentAudioMode()
{
    TMediaType mt;
    if (!audioStreamConfig_ || FAILED(audioStreamConfig_->GetFormat(mt)))
        return TACapMode();
    return AudioModeOf(mt);
}

TACapMode TVideoCaptureCore::AudioModeAt(int index)
{
    if (index < 0 || index >= AudioModeCount())
        return TACapMode();
    TMediaType mt;
    AUDIO_STREAM_CONFIG_CAPS caps;
    if (audioStreamConfig_->GetStreamCaps(index, mt, nullptr, &caps) != S_OK)
        return TACapMode();
    return AudioModeOf(mt);
}

// An index out of range or without capabilities returns before anything is stopped. Preview
// restarts only if it was running before, and even when SetFormat failed.
bool TVideoCaptureCore::SetAudioMode(int index)
{
    const bool wasPreviewing = previewing_;
    if (index < 0 || index >= AudioModeCount())
        return false;
    TMediaType mt;
    AUDIO_STREAM_CONFIG_CAPS caps;
    if (audioStreamConfig_->GetStreamCaps(index, mt, nullptr, &caps) != S_OK)
        return false;
    StopPreview();
    const bool ok = SUCCEEDED(audioStreamConfig_->SetFormat(mt));
    if (wasPreviewing)
        StartPreview();
    if (ok)
        Raise(OnChangeACapMode);
    return ok;
}

// Same scheme as SelectVideoMode: current mode first, then the first matching index.
bool TVideoCaptureCore::SelectAudioMode(const TACapMode& mode)
{
    if (AudioModesMatch(mode, CurrentAudioMode()))
        return true;
    const int count = AudioModeCount();
    for (int i = 0; i < count; ++i)
        if (AudioModesMatch(mode, AudioModeAt(i)))
            return SetAudioMode(i);
    return false;
}

namespace {

// DeviceDialogName looks up names here by dialog number, so entries must stay in the order of the
// dd constants.
const char* const kDialogNames[kDeviceDialogCount] = {
    "Video Format",  "Video Source", "Video Display",     "Video Capture Filter", "Video Crossbar",    "TV Tuner",         "Audio Capture Filter",
    "Audio Crossbar", "TV Audio",    "Video Capture Pin", "Video Preview Pin",    "Audio Capture Pin", "Video Compressor", "Audio Compressor",
};

// The object answers for its pages and has at least one.
bool HasPropertyPages(const std::shared_ptr<IUnknown>& object)
{
    const auto specify = Query<ISpecifyPropertyPages>(object);
    std::vector<TGuid> pages;
    return specify && SUCCEEDED(specify->GetPages(pages)) && !pages.empty();
}

} // namespace

// Numbers outside the table give an empty name.
std::string DeviceDialogName(int number)
{
    return number >= 0 && number < kDeviceDialogCount ? kDialogNames[number] : "";
}

// Builds a 16-bit mask with one bit per dialog number. VFW dialogs are asked directly; other
// dialogs count only when the object offers at least one property page.
void TVideoCaptureCore::UpdateDialogList()
{
    std::uint16_t set = 0;
    // A dialog number must stay below 16 to fit the mask.
    const auto add = [&set](int number) { set = static_cast<std::uint16_t>(set | (1u << number)); };
    if (vfwCaptureDialogs_) {
        if (vfwCaptureDialogs_->HasDialog(VfwCaptureDialog_Format) == S_OK)
            add(ddVideoFormat);
        if (vfwCaptureDialogs_->HasDialog(VfwCaptureDialog_Source) == S_OK)
            add(ddVideoSource);
        if (vfwCaptureDialogs_->HasDialog(VfwCaptureDialog_Display) == S_OK)
            add(ddVideoDisplay);
    }
    if (audioCapture_ && HasPropertyPages(audioCapture_))
        add(ddAudioCaptureFilter);
    // A compressor's property pages take precedence; otherwise the VFW query asks whether a
    // configuration dialog exists without showing it.
    if (videoCompressor_ && HasPropertyPages(videoCompressor_))
        add(ddVideoCompressor);
    else if (vfwCompressDialogs_ && vfwCompressDialogs_->ShowDialog(VfwCompressDialog_QueryConfig, Window()) == S_OK)
        add(ddVideoCompressor);

    // Drivers with a format dialog of their own have no pages.
    if (videoCapture_ && !(set & (1u << ddVideoFormat))) {
        if (HasPropertyPages(videoCapture_))
            add(ddVideoCaptureFilter);
        if (HasPropertyPages(FindOnVideoStream<IAMStreamConfig>(builder_.get(), PIN_CATEGORY_CAPTURE, videoCapture_)))
            add(ddVideoCapturePin);
        if (HasPropertyPages(FindOnVideoStream<IAMStreamConfig>(builder_.get(), PIN_CATEGORY_PREVIEW, videoCapture_)))
            add(ddVideoPreviewPin);
        if (HasPropertyPages(FindOnVideoStream<IAMCrossbar>(builder_.get(), PIN_CATEGORY_CAPTURE, videoCapture_)))
            add(ddVideoCrossbar);
        if (HasPropertyPages(FindOnVideoStream<IAMTVTuner>(builder_.get(), PIN_CATEGORY_CAPTURE, videoCapture_)))
            add(ddTVTuner);
        // These audio entries sit inside the same block, so a source with a VFW format dialog also
        // hides the audio capture pin, TV audio and audio compressor entries.
        if (audioCapture_) {
            if (audioCompressor_ && HasPropertyPages(audioCompressor_))
                add(ddAudioCompressor);
            std::shared_ptr<IAMStreamConfig> audioConfig;
            builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, audioCapture_, audioConfig);
            if (HasPropertyPages(audioConfig))
                add(ddAudioCapturePin);
            std::shared_ptr<IAMTVAudio> tvAudio;
            builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, audioCapture_, tvAudio);
            if (HasPropertyPages(tvAudio))
                add(ddTVAudio);
        }
    }
    dialogs_ = set;
}

// Only numbers 0 to 15 can be in the mask; any other is unavailable.
bool TVideoCaptureCore::DialogAvailable(int number) const
{
    return number >= 0 && number <= 15 && (dialogs_ & (1u << number)) != 0;
}

// Nothing is shown for a null object or one that cannot list its pages.
void TVideoCaptureCore::ShowPropertyFrame(const std::shared_ptr<IUnknown>& object)
{
    const auto specify = Query<ISpecifyPropertyPages>(object);
    std::vector<TGuid> pages;
    if (!specify || FAILED(specify->GetPages(pages)))
        return;
    OleCreatePropertyFrame(Window(), 30, 30, std::string(), {object}, pages);
}

// Returns false only when the dialog is not available; once shown, true regardless of what the
// user or driver did.
bool TVideoCaptureCore::ShowDialog(int number)
{
    if (!DialogAvailable(number))
        return false;
    // Starts preview only if wanted; StartPreview rebuilds a graph that was torn down.
    const auto restart = [this] {
        if (WantPreview)
            StartPreview();
    };
    switch (number) {
    case ddVideoFormat:
        // The preview runs on while the driver's format dialog shows.
        if (vfwCaptureDialogs_ && vfwCaptureDialogs_->ShowDialog(VfwCaptureDialog_Format, Window()) == VFW_E_CANNOT_CONNECT)
            TearDownGraph();
        restart();
        break;
    case ddVideoSource:
    case ddVideoDisplay:
        StopPreview();
        if (vfwCaptureDialogs_)
            vfwCaptureDialogs_->ShowDialog(number == ddVideoSource ? VfwCaptureDialog_Source : VfwCaptureDialog_Display, Window());
        restart();
        break;
    // Filter, crossbar, tuner and TV audio pages are shown while the preview keeps running.
    case ddVideoCaptureFilter:
        ShowPropertyFrame(videoCapture_);
        break;
    case ddVideoCrossbar:
        ShowPropertyFrame(FindOnVideoStream<IAMCrossbar>(builder_.get(), PIN_CATEGORY_CAPTURE, videoCapture_));
        break;
    case ddTVTuner:
        ShowPropertyFrame(FindOnVideoStream<IAMTVTuner>(builder_.get(), PIN_CATEGORY_CAPTURE, videoCapture_));
        break;
    case ddAudioCaptureFilter:
        ShowPropertyFrame(audioCapture_);
        break;
    case ddTVAudio: {
        std::shared_ptr<IAMTVAudio> tvAudio;
        if (builder_)
            builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, audioCapture_, tvAudio);
        ShowPropertyFrame(tvAudio);
        break;
    }
    case ddVideoCapturePin:
    case ddVideoPreviewPin:
        // A new format needs a new graph: the preview starts again with it.
        TearDownGraph();
        // The last argument differs from the calls in UpdateDialogList; the preview starts again
        // afterwards with whatever format the page set.
        ShowPropertyFrame(FindOnVideoStream<IAMStreamConfig>(
            builder_.get(), number == ddVideoCapturePin ? PIN_CATEGORY_CAPTURE : PIN_CATEGORY_PREVIEW, videoCapture_, false));
        restart();
        break;
    case ddAudioCapturePin: {
        StopPreview();
        std::shared_ptr<IAMStreamConfig> audioConfig;
        if (builder_)
            builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, audioCapture_, audioConfig);
        ShowPropertyFrame(audioConfig);
        restart();
        break;
    }
    case ddVideoCompressor:
        StopPreview();
        if (vfwCompressDialogs_)
            vfwCompressDialogs_->ShowDialog(VfwCompressDialog_Config, Window());
        else
            ShowPropertyFrame(videoCompressor_);
        restart();
        break;
    case ddAudioCompressor:
        StopPreview();
        ShowPropertyFrame(audioCompressor_);
        restart();
        break;
    default:
        break;
    }
    return true;
}
