/*
 * A process-wide list of frame providers and change listeners, behind one mutex. Registering
 * ignores null and duplicate providers, and removing ignores unknown ones. Each real change then
 * calls every listener on the caller's thread, without holding the lock.
 */
#include "capture/liveview/FrameProvider.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

struct TRegistry {
    std::mutex Lock;
    std::vector<std::shared_ptr<IFrameProvider>> Providers;
    std::map<int, std::function<void()>> Listeners;
    int NextId = 1;
};

TRegistry& Registry()
{
    // A function-local static, so it is built on first use and thread-safely.
    static TRegistry registry;
    return registry;
}

void TellListeners()
{
    // Copying also lets a listener add or remove listeners while the loop runs.
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard guard(Registry().Lock);
        for (const auto& [id, listener] : Registry().Listeners)
            listeners.push_back(listener);
    }
    // Outside the lock: a listener may look at the providers.
    for (const auto& listener : listeners)
        listener();
}

} // namespace

void RegisterFrameProvider(const std::shared_ptr<IFrameProvider>& provider)
{
    if (!provider)
        return;
    {
        std::lock_guard guard(Registry().Lock);
        auto& providers = Registry().Providers;
        if (std::find(providers.begin(), providers.end(), provider) != providers.end())
            return;
        providers.push_back(provider);
    }
    TellListeners();
}

void RemoveFrameProvider(const IFrameProvider* provider)
{
    {
        std::lock_guard guard(Registry().Lock);
        auto& providers = Registry().Providers;
        // Matched by raw pointer, so a provider can remove itself without a shared pointer to
        // itself.
        const auto it = std::find_if(providers.begin(), providers.end(), [&](const auto& p) { return p.get() == provider; });
        if (it == providers.end())
            return;
        providers.erase(it);
    }
    TellListeners();
}

std::vector<std::shared_ptr<IFrameProvider>> FrameProviders()
{
    std::lock_guard guard(Registry().Lock);
    // Returns a copy, so callers can iterate over it while others change the list.
    return Registry().Providers;
}

bool FrameProviderRegistered(const IFrameProvider* provider)
{
    std::lock_guard guard(Registry().Lock);
    const auto& providers = Registry().Providers;
    return std::any_of(providers.begin(), providers.end(), [&](const auto& p) { return p.get() == provider; });
}

int AddFrameProviderListener(std::function<void()> listener)
{
    std::lock_guard guard(Registry().Lock);
    // Ids start at 1 and are never reused; removing an unknown id does nothing.
    const int id = Registry().NextId++;
    Registry().Listeners.emplace(id, std::move(listener));
    return id;
}

void RemoveFrameProviderListener(int id)
{
    std::lock_guard guard(Registry().Lock);
    Registry().Listeners.erase(id);
}
