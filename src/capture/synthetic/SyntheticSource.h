#pragma once

#include "capture/graph/CaptureSource.h"
#include "capture/graph/DeviceCrossbar.h"
#include "capture/synthetic/PatternPainter.h"
#include "capture/synthetic/SyntheticClock.h"

#include <atomic>
#include <mutex>

enum class TSyntheticKind { Pattern, Usb2, DV, Tone };

// What a synthetic device keeps while the program runs, as hardware keeps
// its settings from one use to the next: format, input, standard, controls.
struct TSyntheticSettings {
    std::mutex Lock; // the streaming thread reads these too
    std::size_t Mode = 0;
    std::int64_t Interval = 400000;
    int Input = 0;
    long Standard = 0x10;
    long ProcAmp[4] = {128, 128, 128, 128};
    bool Still = false;
    bool Counter = true;
    int Focus = 0; // 0 sharp .. 10
};

struct TSyntheticMode {
    TGuid Subtype;
    int Width = 0, Height = 0, Bits = 0;
    bool VideoInfo2 = false;
};

// The synthetic video devices. "pattern" has a crossbar (composite,
// S-Video), an analogue decoder (PAL-B, PAL-D, PAL-I, NTSC-M, SECAM-B),
// picture controls and a few controls of its own (frame counter, motion,
// focus, a reset button); "usb2" keeps its standard and input to itself (its own
// property page sets them) and has picture controls; "dv" streams DV.
// Named failures: add-video, stream-config, set-format, run, stop,
// lost-after=N and abort-after=N (frames delivered before the event).
class TSyntheticVideoSource final : public TCaptureSource,
                                    public IUpstreamParts,
                                    public IAMAnalogVideoDecoder,
                                    public IAMVideoProcAmp,
                                    public IDeviceControls,
                                    public IUsb2CaptureSettings,
                                    public ISpecifyPropertyPages {
public:
    // Settings shared by every filter of the same device; none: a device of its own.
    TSyntheticVideoSource(TSyntheticKind kind, std::string name, std::shared_ptr<TSyntheticSettings> settings = nullptr);
    static std::shared_ptr<TSyntheticSettings> DefaultSettings(TSyntheticKind kind);
    ~TSyntheticVideoSource() override;

    TGuid ClassId() const override;
    std::string DefaultName() const override { return name_; }
    bool Offers(const std::type_info& type) const override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, const std::string& name) override;

    HRESULT DeviceGetFormat(TMediaType& mt) override;
    HRESULT DeviceSetFormat(const TMediaType& mt) override;
    int DeviceCapabilityCount() override { return static_cast<int>(modes_.size()); }
    HRESULT DeviceCapability(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps, AUDIO_STREAM_CONFIG_CAPS* audioCaps) override;
    HRESULT DeviceFrameIntervals(int index, std::vector<std::int64_t>& intervals) override;

    // The pattern's crossbar (composite, S-Video); none for the other kinds.
    std::shared_ptr<IAMCrossbar> Crossbar();
    std::vector<std::shared_ptr<IUnknown>> UpstreamParts() override;

    HRESULT get_AvailableTVFormats(long& standards) override;
    HRESULT put_TVFormat(long standard) override;
    HRESULT get_TVFormat(long& standard) override;

    HRESULT GetRange(long property, long& min, long& max, long& step, long& defaultValue, long& capsFlags) override;
    HRESULT Set(long property, long value, long flags) override;
    HRESULT Get(long property, long& value, long& flags) override;

    HRESULT GetControls(std::vector<TDeviceControl>& controls) override;
    HRESULT GetControlValue(std::uint32_t id, std::int64_t& value) override;
    HRESULT SetControlValue(std::uint32_t id, std::int64_t value) override;

    HRESULT GetVideoSettings(bool& ntsc, bool& sVideo) override;
    HRESULT SetVideoSettings(bool ntsc, bool sVideo) override;

    HRESULT GetPages(std::vector<TGuid>& pages) override;

    // Input (0 composite, 1 S-Video) and standard as the device keeps them,
    // also for the "USB 2.0" device, whose own page sets them.
    int Input() const;
    void SetInput(int input);
    long Standard() const;
    void SetStandard(long standard);
    // The picture the device paints now.
    TPatternLook Look() const;

    static constexpr long kStandards = 0x10 | 0x20 | 0x100 | 0x1 | 0x1000; // PAL-B, PAL-D, PAL-I, NTSC-M, SECAM-B

protected:
    HRESULT OnRun() override;
    HRESULT OnStop() override;
    bool StreamConfigOffered() const override;

private:
    bool Tick(std::uint64_t k);
    TMediaType ModeType(std::size_t index, std::int64_t interval) const;
    bool HasControl(std::uint32_t id) const;

    const TSyntheticKind kind_;
    const std::string name_;
    std::vector<TSyntheticMode> modes_;

    const std::shared_ptr<TSyntheticSettings> settings_;
    std::unique_ptr<TDeviceCrossbar> crossbar_;

    TPatternPainter painter_;
    std::vector<std::uint8_t> buffer_;
    TSyntheticClock clock_;
    std::atomic<bool> lost_{false};
    long lostAfter_ = -1;
    long abortAfter_ = -1;
};

// "Kavelo Test Tone": an audio capture device with PCM modes and a 440 Hz
// tone. Named failures: add-audio, audio-config.
class TSyntheticAudioSource final : public TCaptureSource, public IDeviceControls, public ISpecifyPropertyPages {
public:
    explicit TSyntheticAudioSource(std::string name);
    ~TSyntheticAudioSource() override;

    TGuid ClassId() const override;
    std::string DefaultName() const override { return name_; }
    HRESULT JoinFilterGraph(IFilterGraph* graph, const std::string& name) override;

    HRESULT DeviceGetFormat(TMediaType& mt) override;
    HRESULT DeviceSetFormat(const TMediaType& mt) override;
    int DeviceCapabilityCount() override;
    HRESULT DeviceCapability(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps, AUDIO_STREAM_CONFIG_CAPS* audioCaps) override;

    // Volume (0..100) and the tone's pitch (a menu).
    HRESULT GetControls(std::vector<TDeviceControl>& controls) override;
    HRESULT GetControlValue(std::uint32_t id, std::int64_t& value) override;
    HRESULT SetControlValue(std::uint32_t id, std::int64_t value) override;
    HRESULT GetPages(std::vector<TGuid>& pages) override;

protected:
    HRESULT OnRun() override;
    HRESULT OnStop() override;
    bool StreamConfigOffered() const override;

private:
    void MakeTone();

    const std::string name_;
    std::size_t current_ = 0;
    std::atomic<int> volume_{25};
    std::atomic<int> pitch_{0};
    std::atomic<bool> toneChanged_{false};
    std::vector<std::uint8_t> buffer_;
    TSyntheticClock clock_;
};
