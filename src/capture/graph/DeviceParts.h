#pragma once

#include "capture/graph/Interfaces.h"

#include <initializer_list>

// A part of a device (its crossbar, its tuner) handed out so that it keeps
// the device alive; none when the device is not held by a shared pointer or
// has no such part.
template <typename I>
std::shared_ptr<I> PartOf(const std::shared_ptr<IBaseFilter>& device, I* part)
{
    if (!device || !part)
        return nullptr;
    return std::shared_ptr<I>(device, part);
}

// The parts a device offers upstream, those it has.
inline std::vector<std::shared_ptr<IUnknown>> PartsOf(std::initializer_list<std::shared_ptr<IUnknown>> parts)
{
    std::vector<std::shared_ptr<IUnknown>> present;
    for (const auto& p : parts)
        if (p)
            present.push_back(p);
    return present;
}
