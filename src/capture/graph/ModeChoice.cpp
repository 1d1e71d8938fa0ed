#include "capture/graph/ModeChoice.h"

#include "capture/graph/Uuids.h"

#include <cstdint>
#include <tuple>

namespace {

// Lower is better: uncompressed formats show the specimen as the sensor saw
// it, and ours cost least to convert.
int FormatRank(const TGuid& subtype)
{
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY || subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32
        || subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555)
        return 0;
    if (subtype == MEDIASUBTYPE_MJPG)
        return 2;
    return 1;
}

bool Live(const TModeCandidate& m)
{
    // 29.97 and 25 count; a rate the device does not give is taken as live.
    return m.MaxFps <= 0 || m.MaxFps >= LiveFps - 0.01;
}

} // namespace

int ChooseLiveMode(const std::vector<TModeCandidate>& modes)
{
    bool anyLive = false;
    for (const TModeCandidate& m : modes)
        anyLive = anyLive || (Live(m) && m.Width > 0 && m.Height > 0);
    int chosen = -1;
    // Bigger tuples win; the first of equals stays.
    std::tuple<double, std::int64_t, int, int, double> best{};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const TModeCandidate& m = modes[i];
        if (m.Width <= 0 || m.Height <= 0 || (anyLive && !Live(m)))
            continue;
        const std::int64_t area = std::int64_t(m.Width) * m.Height;
        const double fps = m.MaxFps > 0 ? m.MaxFps : LiveFps;
        const auto key = anyLive ? std::make_tuple(0.0, area, m.Width, -FormatRank(m.SubType), fps)
                                 : std::make_tuple(fps, area, m.Width, -FormatRank(m.SubType), 0.0);
        if (chosen < 0 || key > best) {
            chosen = static_cast<int>(i);
            best = key;
        }
    }
    return chosen;
}
