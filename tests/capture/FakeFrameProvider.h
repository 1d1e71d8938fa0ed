/*
 * Gives the video layer's tests a camera live view that needs no device. SolidJpeg compresses a
 * buffer of one grey level with libjpeg-turbo, and TFakeFrameProvider serves such JPEGs. Its
 * NextFrame waits about 3 ms unless Interrupt wakes it, and after an Interrupt it returns Retry
 * until Start clears the flag. The public atomics let a test change the frame size, refuse the
 * next Start, or end the stream while the reading thread keeps calling, and count what happened.
 */
#pragma once

#include "capture/liveview/FrameProvider.h"

#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// A JPEG of one colour.
inline std::vector<std::uint8_t> SolidJpeg(int width, int height, std::uint8_t grey)
{
    // Three bytes per pixel, all set to the same grey, for the packed TJPF_RGB input below; the
    // product is widened to size_t before multiplying.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, grey);
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
    std::vector<std::uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(h);
    return jpeg;
}

// A camera's live view as the video layer sees it: frames of the size set
// now, a few milliseconds apart; it can refuse to start or stop giving frames.
class TFakeFrameProvider final : public IFrameProvider {
public:
    TFakeFrameProvider(std::string name, std::string identity, int width, int height)
        : width(width), height(height), name_(std::move(name)), identity_(std::move(identity)), listedWidth_(width),
          listedHeight_(height)
    {
    }

    std::atomic<int> width, height; // of the frames it gives
    std::atomic<bool> refuseStart{false};
    std::atomic<bool> ended{false}; // gives no frame ever again
    std::atomic<int> starts{0}, stops{0};
    // The grey of each frame is served times 7, cut to 8 bits, so 37 frames give 259 and wrap to
    // 3.
    std::atomic<std::uint64_t> served{0};

    std::string Name() const override { return name_; }
    std::string Identity() const override { return identity_; }
    // Reports the size given at construction, even after a test changes width and height, so the
    // listed size and the frames can be made to disagree.
    void FrameSize(int& w, int& h) const override
    {
        w = listedWidth_;
        h = listedHeight_;
    }
    bool Start(std::string& reason) override
    {
        std::lock_guard guard(lock_);
        interrupted_ = false;
        ++starts;
        if (refuseStart) {
            reason = "refused";
            return false;
        }
        return true;
    }
    TResult NextFrame(std::vector<std::uint8_t>& jpeg) override
    {
        {
            std::unique_lock lock(lock_);
            // The predicate makes an Interrupt that came before the wait return at once, and it
            // stays set until the next Start.
            if (wake_.wait_for(lock, std::chrono::milliseconds(3), [this] { return interrupted_; }))
                return TResult::Retry;
        }
        if (ended)
            return TResult::Gone;
        jpeg = SolidJpeg(width, height, static_cast<std::uint8_t>(served * 7));
        ++served;
        return TResult::Frame;
    }
    void Stop() override { ++stops; }
    void Interrupt() override
    {
        {
            std::lock_guard guard(lock_);
            interrupted_ = true;
        }
        wake_.notify_all();
    }

private:
    const std::string name_, identity_;
    const int listedWidth_, listedHeight_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool interrupted_ = false;
};
