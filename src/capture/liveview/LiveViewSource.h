#pragma once

#include "capture/graph/CaptureSource.h"
#include "capture/liveview/FrameProvider.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Frames of a live view source, for measurements.
struct TLiveViewStats {
    std::uint64_t Pulled = 0;    // frames the provider gave
    std::uint64_t Delivered = 0; // frames passed on (decoded downstream when shown)
    std::uint64_t Skipped = 0;   // frames a newer one replaced before they were passed on
};

// A video device made of a frame provider's JPEG frames: one MJPEG mode at the
// provider's frame size. One thread pulls frames as fast as the provider
// gives them; another passes the newest on, so a slow decoder drops older
// frames undecoded instead of slowing the provider down.
class TLiveViewSource final : public TCaptureSource, public IAMDeviceRemoval {
public:
    explicit TLiveViewSource(std::shared_ptr<IFrameProvider> provider);
    ~TLiveViewSource() override;

    TGuid ClassId() const override;
    std::string DefaultName() const override { return name_; }

    HRESULT DeviceGetFormat(TMediaType& mt) override;
    HRESULT DeviceSetFormat(const TMediaType& mt) override;
    int DeviceCapabilityCount() override { return 1; }
    HRESULT DeviceCapability(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps, AUDIO_STREAM_CONFIG_CAPS* audioCaps) override;
    HRESULT DeviceFrameIntervals(int index, std::vector<std::int64_t>& intervals) override;

    HRESULT DeviceInfo(std::string& busInfo) override;
    HRESULT Removed() override;
    HRESULT Disassociate() override;

    TLiveViewStats Stats() const;

    // The nominal frame interval of the mode (100 ns): cameras do not say theirs.
    static constexpr std::int64_t kInterval = 333333;

protected:
    HRESULT OnRun() override;
    HRESULT OnStop() override;

private:
    TMediaType Mode() const;
    void Pull();
    void Pass();
    void Halt();

    const std::shared_ptr<IFrameProvider> provider_;
    const std::string name_;
    std::atomic<int> width_{0}, height_{0};

    std::thread puller_, passer_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool pullerDone_ = false;
    std::vector<std::uint8_t> waiting_; // the newest frame not yet passed on
    std::int64_t waitingArrival_ = 0;
    bool hasWaiting_ = false;
    TLiveViewStats stats_;
    std::atomic<bool> gone_{false};
};
