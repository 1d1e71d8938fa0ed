#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A moving picture of JPEG frames that a part of the program above the video
// layer owns (a camera's own live view), offered as a video device while it
// is registered. The video layer pulls frames from its streaming thread.
class IFrameProvider {
public:
    virtual ~IFrameProvider() = default;

    // The name the device catalogue lists.
    virtual std::string Name() const = 0;
    // Stays the same for the same camera from one registration to the next,
    // so a device that comes back is known again.
    virtual std::string Identity() const = 0;
    // The size of its frames, as far as it knows (0 x 0: not known).
    virtual void FrameSize(int& width, int& height) const = 0;

    enum class TResult { Frame, Retry, Gone };
    // Streaming thread: prepares the stream; false, with a reason, when it cannot.
    virtual bool Start(std::string& reason) = 0;
    // Streaming thread: the next frame into jpeg. Retry: none just now (paused,
    // refused), ask again; Gone: it will never give one again.
    virtual TResult NextFrame(std::vector<std::uint8_t>& jpeg) = 0;
    // Streaming thread, after the last NextFrame.
    virtual void Stop() = 0;
    // Any thread: a waiting Start or NextFrame returns soon.
    virtual void Interrupt() = 0;
};

// The registered providers, in the order they came. Registering and removing
// tell the listeners (on the caller's thread) so device lists follow.
void RegisterFrameProvider(const std::shared_ptr<IFrameProvider>& provider);
// The provider is gone for good: its device disappears from the lists, and a
// stream from it ends.
void RemoveFrameProvider(const IFrameProvider* provider);
std::vector<std::shared_ptr<IFrameProvider>> FrameProviders();
bool FrameProviderRegistered(const IFrameProvider* provider);

// Called after each registration or removal; the number removes it again.
int AddFrameProviderListener(std::function<void()> listener);
void RemoveFrameProviderListener(int id);
