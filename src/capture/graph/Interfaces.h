#pragma once

// The interfaces of the capture graph: what filters, pins, the graph and the
// capture graph builder offer each other and the capture control. Named and
// shaped after the platform's interfaces of the same names, with C++ types.

#include "capture/graph/Guid.h"
#include "capture/graph/HResult.h"
#include "capture/graph/MediaType.h"
#include "capture/graph/Unknown.h"
#include "capture/graph/Window.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IBaseFilter;
class IFilterGraph;
struct TVideoFrame;

enum class TPinDirection { Input, Output };
enum class TFilterState { Stopped, Running };

// A block of media passed down a connection. Data is valid during Receive
// only, unless Frame holds it (a converted video frame a renderer may keep).
struct TMediaSample {
    const std::uint8_t* Data = nullptr;
    std::size_t Length = 0;
    std::ptrdiff_t Stride = 0;   // video: bytes from one row to the next; 0 = rows packed
    std::int64_t ArrivalNs = 0;  // steady clock, when the source had the frame
    std::uint64_t Sequence = 0;  // counts the source's frames from 0
    std::shared_ptr<const TVideoFrame> Frame;
};

class IPin : public virtual IUnknown {
public:
    virtual TPinDirection Direction() const = 0;
    virtual std::string Name() const = 0;
    // The pin's filter; pins live as long as their filter.
    virtual std::shared_ptr<IBaseFilter> Filter() const = 0;
    // PIN_CATEGORY_CAPTURE or _PREVIEW on a source's outputs, GUID_NULL elsewhere.
    virtual TGuid Category() const = 0;
    // The connected pin, none when unconnected.
    virtual std::shared_ptr<IPin> ConnectedTo() const = 0;
    virtual HRESULT ConnectionMediaType(TMediaType& mt) const = 0;
    // The types the pin prefers, best first.
    virtual std::vector<TMediaType> MediaTypes() = 0;
    virtual HRESULT QueryAccept(const TMediaType& mt) = 0;
    // Output pins: connect to the input pin, with the type given or a type both accept.
    virtual HRESULT Connect(const std::shared_ptr<IPin>& receivePin, const TMediaType* mt) = 0;
    // Input pins: accept a connection from the output pin with that type.
    virtual HRESULT ReceiveConnection(const std::shared_ptr<IPin>& connector, const TMediaType& mt) = 0;
    // Breaks this side of the connection (the graph disconnects both sides).
    virtual HRESULT Disconnect() = 0;
};

// Input pins that take samples.
class IMemInputPin : public virtual IUnknown {
public:
    virtual HRESULT Receive(const TMediaSample& sample) = 0;
};

class IBaseFilter : public virtual IUnknown {
public:
    virtual TGuid ClassId() const = 0;
    // The name the graph gives the filter when it is added without one.
    virtual std::string DefaultName() const = 0;
    virtual std::vector<std::shared_ptr<IPin>> EnumPins() = 0;
    // The name under which the filter was added to its graph.
    virtual std::string Name() const = 0;
    virtual IFilterGraph* Graph() const = 0;
    // Called by the graph when the filter is added (graph set) and removed (graph none).
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const std::string& name) = 0;
    virtual HRESULT Run() = 0;
    virtual HRESULT Stop() = 0;
    virtual TFilterState State() const = 0;
    // Sources start after every other filter and stop before them.
    virtual bool IsSource() const { return false; }
};

// Graph events queued by filters (any thread) for the application.
constexpr long EC_ERRORABORT = 0x03;
// A stream could not start, or stopped of itself; param1 is the failure.
constexpr long EC_STREAM_ERROR_STOPPED = 0x06;
// The device now delivers frames of another size (param1: width in the low,
// height in the high 16 bits); the graph must be built again for them.
constexpr long EC_VIDEO_SIZE_CHANGED = 0x0A;
constexpr long EC_DEVICE_LOST = 0x1F;
// The device refused a setting because it is busy (param1: the failure;
// param2: which setting). Ours, in the range left to applications.
constexpr long EC_SETTING_BUSY = 0x8000 + 1;
constexpr std::intptr_t kSettingStandard = 1; // the TV standard
constexpr std::intptr_t kSettingInput = 2;    // the video input

// A capture device that can be unplugged. EC_DEVICE_LOST carries the filter
// as its first parameter (as IBaseFilter*), so an event can be told apart
// from one of a filter that is no longer in use.
class IAMDeviceRemoval : public virtual IUnknown {
public:
    // Where the device sits (the bus its driver names); empty when unknown.
    virtual HRESULT DeviceInfo(std::string& busInfo) = 0;
    // S_OK once the device has gone away, S_FALSE while it is there.
    virtual HRESULT Removed() = 0;
    // Lets go of the device: streaming stopped, buffers unmapped, the
    // device closed. The filter answers nothing useful afterwards.
    virtual HRESULT Disassociate() = 0;
};

class IMediaEventSink : public virtual IUnknown {
public:
    virtual HRESULT Notify(long code, std::intptr_t param1, std::intptr_t param2) = 0;
};

class IFilterGraph : public virtual IUnknown {
public:
    virtual HRESULT AddFilter(const std::shared_ptr<IBaseFilter>& filter, const std::string& name) = 0;
    virtual HRESULT RemoveFilter(const std::shared_ptr<IBaseFilter>& filter) = 0;
    virtual std::vector<std::shared_ptr<IBaseFilter>> EnumFilters() const = 0;
    virtual HRESULT FindFilterByName(const std::string& name, std::shared_ptr<IBaseFilter>& filter) const = 0;
    virtual HRESULT ConnectDirect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in, const TMediaType* mt) = 0;
    virtual HRESULT Disconnect(const std::shared_ptr<IPin>& pin) = 0;
};

// Connections with converters inserted as needed, and rendering.
class IGraphBuilder : public virtual IFilterGraph {
public:
    virtual HRESULT Connect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in) = 0;
    virtual HRESULT Render(const std::shared_ptr<IPin>& out) = 0;
};

class IMediaControl : public virtual IUnknown {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Stop() = 0;
    virtual TFilterState GetState() const = 0;
};

class IMediaEventEx : public virtual IUnknown {
public:
    // Takes the oldest queued event; E_ABORT when none is queued.
    virtual HRESULT GetEvent(long& code, std::intptr_t& param1, std::intptr_t& param2, long timeoutMs) = 0;
    virtual HRESULT FreeEventParams(long code, std::intptr_t param1, std::intptr_t param2) = 0;
    // Every queued event posts message to the window (none: stop posting).
    virtual HRESULT SetNotifyWindow(HWND window, std::uint32_t message, std::intptr_t instance) = 0;
};

class IVideoWindow : public virtual IUnknown {
public:
    virtual HRESULT put_Owner(HWND owner) = 0;
    virtual HRESULT put_WindowStyle(long style) = 0;
    virtual HRESULT SetWindowPosition(int left, int top, int width, int height) = 0;
    virtual HRESULT put_Visible(bool visible) = 0;
};

class IAMStreamConfig : public virtual IUnknown {
public:
    virtual HRESULT GetFormat(TMediaType& mt) = 0;
    virtual HRESULT SetFormat(const TMediaType& mt) = 0;
    virtual HRESULT GetNumberOfCapabilities(int& count, int& size) = 0;
    // caps is a VIDEO_STREAM_CONFIG_CAPS or AUDIO_STREAM_CONFIG_CAPS, by the stream's kind.
    virtual HRESULT GetStreamCaps(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps,
                                  AUDIO_STREAM_CONFIG_CAPS* audioCaps) = 0;
};

// The frame rates a video stream offers for one of its capabilities.
class IAMVideoControl : public virtual IUnknown {
public:
    // Frame intervals (100 ns) of capability index, fastest first; empty when
    // the device names none (then only the capability's range applies).
    virtual HRESULT GetFrameRateList(int index, std::vector<std::int64_t>& intervals) = 0;
};

class IAMStreamControl : public virtual IUnknown {
public:
    // Stops the stream at the given time (now: -1) until started again.
    virtual HRESULT StopAt(std::int64_t time, bool sendExtra, std::uint32_t cookie) = 0;
    virtual HRESULT StartAt(std::int64_t time, std::uint32_t cookie) = 0;
};

constexpr std::uint32_t AM_FILE_OVERWRITE = 1;

class IFileSinkFilter2 : public virtual IUnknown {
public:
    virtual HRESULT SetFileName(const std::string& name, const TMediaType* mt) = 0;
    virtual HRESULT GetCurFile(std::string& name) const = 0;
    virtual HRESULT SetMode(std::uint32_t flags) = 0;
};

class IConfigAviMux : public virtual IUnknown {
public:
    virtual HRESULT SetMasterStream(int stream) = 0;
    virtual HRESULT GetMasterStream(int& stream) const = 0;
    virtual HRESULT SetOutputCompatibilityIndex(bool oldIndex) = 0;
};

class ISampleGrabberCB {
public:
    virtual ~ISampleGrabberCB() = default;
    virtual HRESULT SampleCB(double time, const TMediaSample& sample) = 0;
    virtual HRESULT BufferCB(double time, const std::uint8_t* buffer, std::size_t length) = 0;
};

class ISampleGrabber : public virtual IUnknown {
public:
    virtual HRESULT SetOneShot(bool oneShot) = 0;
    virtual HRESULT SetMediaType(const TMediaType& mt) = 0;
    virtual HRESULT GetConnectedMediaType(TMediaType& mt) = 0;
    virtual HRESULT SetBufferSamples(bool buffer) = 0;
    // which: 0 SampleCB, 1 BufferCB. The callback object must outlive the grabber's streaming.
    virtual HRESULT SetCallback(ISampleGrabberCB* callback, int which) = 0;
};

// Display resolution of the DV video decoder.
constexpr int DVRESOLUTION_FULL = 1000;
constexpr int DVRESOLUTION_HALF = 1001;
constexpr int DVRESOLUTION_QUARTER = 1002;
constexpr int DVRESOLUTION_DC = 1003;

class IIPDVDec : public virtual IUnknown {
public:
    virtual HRESULT get_IPDisplay(int& displayPix) = 0;
    virtual HRESULT put_IPDisplay(int displayPix) = 0;
};

// The analogue side of a capture device: inputs, TV standards, picture controls.
constexpr long PhysConn_Video_Tuner = 1;
constexpr long PhysConn_Video_Composite = 2;
constexpr long PhysConn_Video_SVideo = 3;
constexpr long PhysConn_Video_YRYBY = 5;
constexpr long PhysConn_Video_SerialDigital = 6;
constexpr long PhysConn_Video_USB = 11;
constexpr long PhysConn_Video_VideoDecoder = 12;

class IAMCrossbar : public virtual IUnknown {
public:
    virtual HRESULT get_PinCounts(long& outputCount, long& inputCount) = 0;
    virtual HRESULT CanRoute(long outputIndex, long inputIndex) = 0;
    virtual HRESULT Route(long outputIndex, long inputIndex) = 0;
    virtual HRESULT get_IsRoutedTo(long outputIndex, long& inputIndex) = 0;
    virtual HRESULT get_CrossbarPinInfo(bool isInput, long index, long& relatedIndex, long& physicalType) = 0;
    // The name the device gives a pin ("Composite1"), for the crossbar's page.
    virtual HRESULT get_CrossbarPinName(bool, long, std::string&) { return E_NOTIMPL; }
};

// The parts of a capture device that sit upstream of its capture filter, as
// a card's crossbar and tuner filters do; FindInterface with a category looks
// at them after the filter.
class IUpstreamParts : public virtual IUnknown {
public:
    virtual std::vector<std::shared_ptr<IUnknown>> UpstreamParts() = 0;
};

constexpr long AnalogVideo_None = 0;
constexpr long AnalogVideo_NTSC_M = 0x1;
constexpr long AnalogVideo_NTSC_M_J = 0x2;
constexpr long AnalogVideo_NTSC_433 = 0x4;
constexpr long AnalogVideo_PAL_B = 0x10;
constexpr long AnalogVideo_PAL_D = 0x20;
constexpr long AnalogVideo_PAL_G = 0x40;
constexpr long AnalogVideo_PAL_H = 0x80;
constexpr long AnalogVideo_PAL_I = 0x100;
constexpr long AnalogVideo_PAL_M = 0x200;
constexpr long AnalogVideo_PAL_N = 0x400;
constexpr long AnalogVideo_PAL_60 = 0x800;
constexpr long AnalogVideo_SECAM_B = 0x1000;
constexpr long AnalogVideo_SECAM_D = 0x2000;
constexpr long AnalogVideo_SECAM_G = 0x4000;
constexpr long AnalogVideo_SECAM_H = 0x8000;
constexpr long AnalogVideo_SECAM_K = 0x10000;
constexpr long AnalogVideo_SECAM_K1 = 0x20000;
constexpr long AnalogVideo_SECAM_L = 0x40000;
constexpr long AnalogVideo_SECAM_L1 = 0x80000;

class IAMAnalogVideoDecoder : public virtual IUnknown {
public:
    virtual HRESULT get_AvailableTVFormats(long& standards) = 0;
    virtual HRESULT put_TVFormat(long standard) = 0;
    virtual HRESULT get_TVFormat(long& standard) = 0;
};

constexpr long VideoProcAmp_Brightness = 0;
constexpr long VideoProcAmp_Contrast = 1;
constexpr long VideoProcAmp_Hue = 2;
constexpr long VideoProcAmp_Saturation = 3;
constexpr long VideoProcAmp_Flags_Auto = 1;
constexpr long VideoProcAmp_Flags_Manual = 2;

class IAMVideoProcAmp : public virtual IUnknown {
public:
    virtual HRESULT GetRange(long property, long& min, long& max, long& step, long& defaultValue, long& capsFlags) = 0;
    virtual HRESULT Set(long property, long value, long flags) = 0;
    virtual HRESULT Get(long property, long& value, long& flags) = 0;
};

// Every control of a device as its driver lists them, for the generic page
// of the capture filter. A class heading comes first in each class and has
// only Id, Class and Name. Menu items are (index, text), the index being the
// control's value (an integer menu's text is its number); only the items the
// device offers are listed.
enum class TDeviceControlType { Integer, Boolean, Menu, IntegerMenu, Button, ClassHeading };

struct TDeviceControl {
    std::uint32_t Id = 0;
    std::uint32_t Class = 0;
    std::string Name;
    TDeviceControlType Type = TDeviceControlType::Integer;
    std::int64_t Minimum = 0, Maximum = 0, Step = 1, Default = 0;
    bool ReadOnly = false;
    bool Inactive = false; // without effect now, e.g. a manual value while its automatic mode is on
    std::vector<std::pair<std::int64_t, std::string>> MenuItems;
};

// What changed of one control: its value, its state, its range.
struct TDeviceControlChange {
    std::uint32_t Id = 0;
    bool ValueChanged = false;
    std::int64_t Value = 0;
    bool StateChanged = false;
    bool ReadOnly = false, Inactive = false;
    bool RangeChanged = false;
    std::int64_t Minimum = 0, Maximum = 0, Step = 1;
};
using TDeviceControlListener = std::function<void(const std::vector<TDeviceControlChange>&)>;

class IDeviceControls : public virtual IUnknown {
public:
    virtual HRESULT GetControls(std::vector<TDeviceControl>& controls) = 0;
    // A value still on its way to the device reads as the value asked for.
    virtual HRESULT GetControlValue(std::uint32_t id, std::int64_t& value) = 0;
    // A button control is pressed by setting any value. A device may send
    // the value later, and only the last of several asked for meanwhile.
    virtual HRESULT SetControlValue(std::uint32_t id, std::int64_t value) = 0;
    // Tells listener, on a thread of the device's, of what changes in the
    // controls: values the device took (adjusted or refused ones too) and
    // what one control does to others; with a driver that reports changes,
    // other programs' too. None stops it; once that returns, listener is
    // called no more. E_NOTIMPL: the device tells nothing, and its controls
    // are read again after a change.
    virtual HRESULT SetControlListener(TDeviceControlListener) { return E_NOTIMPL; }
};

// The driver's own interface of "USB 2.0" capture sticks, through which their
// property page sets what they offer nowhere else: the standard (PAL or NTSC)
// and the input (composite or S-Video).
class IUsb2CaptureSettings : public virtual IUnknown {
public:
    virtual HRESULT GetVideoSettings(bool& ntsc, bool& sVideo) = 0;
    virtual HRESULT SetVideoSettings(bool ntsc, bool sVideo) = 0;
};

// A TV tuner upstream of a capture card: the frequency of its channel.
class IAMTVTuner : public virtual IUnknown {
public:
    virtual HRESULT get_FrequencyRange(std::int64_t& minHz, std::int64_t& maxHz) = 0;
    virtual HRESULT get_Frequency(std::int64_t& hz) = 0;
    virtual HRESULT put_Frequency(std::int64_t hz) = 0;
};

// The sound of a TV tuner: mono, stereo or a second language.
class IAMTVAudio : public virtual IUnknown {
public:
    virtual HRESULT GetAvailableTVAudioModes(long& modes) = 0;
    virtual HRESULT get_TVAudioMode(long& mode) = 0;
    virtual HRESULT put_TVAudioMode(long mode) = 0;
};

// Property pages: an object names the classes of its pages, which the program
// creates by class and shows in a property frame.
class ISpecifyPropertyPages : public virtual IUnknown {
public:
    virtual HRESULT GetPages(std::vector<TGuid>& pages) = 0;
};

// Shows the pages of the objects in a modal property frame owned by the
// window, at x, y of its client area; returns once the frame has closed.
inline HRESULT OleCreatePropertyFrame(HWND owner, int x, int y, const std::string& caption,
                                      const std::vector<std::shared_ptr<IUnknown>>& objects, const std::vector<TGuid>& pages)
{
    return owner ? owner->ShowPropertyFrame(x, y, caption, objects, pages) : E_POINTER;
}

// Video for Windows dialogs of old drivers. No V4L2 device has them; the
// capture control looks for them all the same.
constexpr int VfwCaptureDialog_Format = 1;
constexpr int VfwCaptureDialog_Source = 2;
constexpr int VfwCaptureDialog_Display = 4;
constexpr int VfwCompressDialog_Config = 1;
constexpr int VfwCompressDialog_About = 2;
constexpr int VfwCompressDialog_QueryConfig = 4;
constexpr int VfwCompressDialog_QueryAbout = 8;

class IAMVfwCaptureDialogs : public virtual IUnknown {
public:
    virtual HRESULT HasDialog(int dialog) = 0;
    virtual HRESULT ShowDialog(int dialog, HWND parent) = 0;
};

class IAMVfwCompressDialogs : public virtual IUnknown {
public:
    virtual HRESULT ShowDialog(int dialog, HWND parent) = 0;
    virtual HRESULT GetState(std::vector<std::uint8_t>& state) = 0;
    virtual HRESULT SetState(const std::vector<std::uint8_t>& state) = 0;
};

// Devices: the property bag of a moniker holds "FriendlyName" and the like.
class IPropertyBag : public virtual IUnknown {
public:
    virtual HRESULT Read(const std::string& name, std::string& value) = 0;
};

class IMoniker : public virtual IUnknown {
public:
    virtual HRESULT BindToObject(std::shared_ptr<IBaseFilter>& filter) = 0;
    virtual HRESULT BindToStorage(std::shared_ptr<IPropertyBag>& bag) = 0;
};

class ICreateDevEnum : public virtual IUnknown {
public:
    // S_FALSE and no monikers for an empty category.
    virtual HRESULT CreateClassEnumerator(const TGuid& category, std::vector<std::shared_ptr<IMoniker>>& monikers) = 0;
};
