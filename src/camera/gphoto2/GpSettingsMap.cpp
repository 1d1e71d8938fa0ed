#include "camera/gphoto2/GpSettingsMap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

// The binding's codes and the libgphoto2 names and labels that carry them.
// Labels are those libgphoto2's drivers show (generic PTP, Canon, Nikon,
// Sony and others); numeric settings have no labels and go to the nearest
// offered value.
const std::vector<TGpSetting> kTable = {
    {"Lcd", {"viewfinder", "eosviewfinder"}, {}},
    {"CaptureTarget", {"capturetarget"}, {{2, {"Internal RAM", "SDRAM"}}, {1, {"Memory card", "Card"}}}},
    {"Flash",
     {"flashmode", "canonflashmode", "nikonflashmode"},
     {{0, {"Automatic Flash", "Auto", "Automatic", "Flash Auto"}},
      {1, {"Fill flash", "On", "Fill", "Forced", "Flash On", "Fill-in"}},
      {2, {"Flash off", "Off", "Flash Off"}},
      {3, {"Red-eye automatic", "Red-eye fill", "Auto + Red Eye", "Red-eye", "Red Eye", "Red-eye reduction",
           "Automatic Flash"}}}},
    // ISO: index 0 lets the camera choose; 1 to 3 are ISO 100, 200 and 400.
    {"IsoSpeed", {"iso", "isospeed"}, {{0, {"Auto", "Auto ISO", "AUTO", "65535"}}}},
    // The short list (camera types 0 to 4) has 3 Fluorescent; the long list
    // (types 5 to 7) has 3 Tungsten (3000K) and four fluorescent lamps.
    {"WhiteBalance",
     {"whitebalance"},
     {{0, {"Automatic", "Auto", "AWB", "Auto White Balance"}},
      {1, {"Daylight", "Sunny", "Fine Weather", "Direct sunlight", "Flash"}},
      {2, {"Tungsten", "Incandescent", "Tungsten (3000K)"}},
      {3, {"Fluorescent", "Fluorescent 1", "Fluorescent lamp"}},
      {103, {"Tungsten", "Incandescent", "Tungsten (3000K)"}},
      {4, {"Fluorescent: Daylight", "Fluorescent 4", "Fluorescent 3", "Fluorescent"}},
      {5, {"Fluorescent: Day white", "Fluorescent 3", "Fluorescent 2", "Fluorescent"}},
      {6, {"Fluorescent: Cool white", "Fluorescent 2", "Fluorescent"}},
      {7, {"Fluorescent: Warm white", "Fluorescent 1", "Fluorescent"}},
      {8, {"Shade", "Cloudy", "Daylight"}},
      {9, {"Sunset", "Cloudy", "Shade", "Daylight"}},
      {255, {"Cloudy", "Overcast", "Shade", "Daylight"}}}},
    // 5 is the pattern metering the program calls "Digital QVM", 3 spot.
    {"Metering",
     {"exposuremetermode", "meteringmode"},
     {{1, {"Average", "Center Weighted", "Center-weighted average"}},
      {2, {"Center Weighted", "Center-weighted average", "Center weighted"}},
      {3, {"Center Spot", "Spot", "Spot Metering", "Partial"}},
      {4, {"Multi Spot", "Multi-spot", "Matrix", "Evaluative"}},
      {5, {"Multi Spot", "Matrix", "Evaluative", "Multi", "Pattern", "Multi-segment", "Average"}}}},
    {"FocusMode",
     {"focusmode"},
     {{1, {"Automatic Macro", "Macro", "AF Macro", "Auto Macro"}},
      {2, {"Automatic", "Auto", "AF-S", "One Shot", "AF", "Single"}},
      {3, {"Manual", "MF", "Manual Focus"}}}},
    {"ExposureMode",
     {"expprogram", "autoexposuremode", "exposureprogram"},
     {{1, {"M", "Manual"}},
      {2, {"P", "Program", "Auto", "Automatic"}},
      {3, {"A", "AV", "Aperture Priority"}},
      {4, {"S", "TV", "Shutter Priority"}}}},
    {"ExpoBias", {"exposurecompensation", "exposurebiascompensation"}, {}},
    {"Aperture", {"f-number", "aperture"}, {}},
    {"Shutter", {"shutterspeed", "shutterspeed2", "exptime"}, {}},
    {"Zoom", {"focallength"}, {}},
    {"FocusPosition", {"focusdistance"}, {}},
    {"ImageSize", {"imagesize"}, {}},
    {"Compression", {"imagequality", "compression"}, {}},
    {"ImageFormat", {"imageformat"}, {}},
};

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool SameLabel(const std::string& offered, const std::string& wanted, std::string (*translate)(const std::string&))
{
    if (Lower(offered) == Lower(wanted))
        return true;
    return translate && Lower(offered) == Lower(translate(wanted));
}

bool Contains(const std::string& text, const char* word)
{
    return Lower(text).find(word) != std::string::npos;
}

// Width times height of a size label, or nothing.
std::optional<double> Pixels(const std::string& label)
{
    int w = 0, h = 0;
    char x = 0;
    const std::string l = Lower(label);
    for (std::size_t i = 0; i < l.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(l[i])) &&
            std::sscanf(l.c_str() + i, "%d%c%d", &w, &x, &h) == 3 && (x == 'x' || x == '*') && w > 0 && h > 0)
            return double(w) * h;
    // Named sizes: a rough pixel count, enough to order them.
    static const std::pair<const char*, double> kNamed[] = {
        {"large", 12e6}, {"medium", 3e6}, {"small", 0.3e6}, {"l", 12e6}, {"m", 3e6}, {"s", 0.3e6}, {"s1", 1.2e6},
        {"s2", 0.5e6}, {"s3", 0.3e6}, {"m1", 5e6}, {"m2", 2e6}};
    for (const auto& [name, pixels] : kNamed)
        if (l == name)
            return pixels;
    return std::nullopt;
}

} // namespace

const TGpSetting& GpSetting(const std::string& setting)
{
    for (const TGpSetting& s : kTable)
        if (setting == s.Setting)
            return s;
    throw std::logic_error("no camera setting is called " + setting);
}

std::optional<std::size_t> FindChoice(const TGpSetting& setting, int code, const std::vector<std::string>& choices,
                                      std::string (*translate)(const std::string&))
{
    for (const TGpChoice& c : setting.Choices) {
        if (c.Code != code)
            continue;
        for (const std::string& wanted : c.Labels)
            for (std::size_t i = 0; i < choices.size(); ++i)
                if (SameLabel(choices[i], wanted, translate))
                    return i;
    }
    return std::nullopt;
}

std::optional<int> CodeOfChoice(const TGpSetting& setting, const std::string& label,
                                std::string (*translate)(const std::string&))
{
    // The first label of each code is its own name; substitutes come later.
    for (std::size_t rank = 0;; ++rank) {
        bool any = false;
        for (const TGpChoice& c : setting.Choices) {
            if (rank >= c.Labels.size())
                continue;
            any = true;
            if (SameLabel(label, c.Labels[rank], translate))
                return c.Code;
        }
        if (!any)
            return std::nullopt;
    }
}

std::optional<double> LabelNumber(const std::string& label)
{
    std::size_t i = 0;
    while (i < label.size() && !std::isdigit(static_cast<unsigned char>(label[i])) && label[i] != '-' &&
           label[i] != '+' && label[i] != '.')
        ++i;
    if (i == label.size())
        return std::nullopt;
    const char* start = label.c_str() + i;
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start)
        return std::nullopt;
    if (*end == '/') { // a fraction: "1/125"
        char* end2 = nullptr;
        const double divisor = std::strtod(end + 1, &end2);
        if (end2 == end + 1 || divisor == 0)
            return std::nullopt;
        return value / divisor;
    }
    return value;
}

std::optional<std::size_t> NearestChoice(const std::vector<std::string>& choices, double target, bool logScale)
{
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const auto v = LabelNumber(choices[i]);
        if (!v || (logScale && (*v <= 0 || target <= 0)))
            continue;
        const double d = logScale ? std::abs(std::log(*v / target)) : std::abs(*v - target);
        if (d < bestDistance - 1e-12) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

TGpQuality QualityOfCode(int cameraType, int code)
{
    static const int kCodes[8][5] = {
        {14, 13, 9, 5, 38}, {3, 2, 10, 6, 37}, {3, 2, 10, 6, 37}, {10, 9, 6, 4, 36},
        {14, 13, 9, 5, 38}, {16, 15, 13, 7, 39}, {16, 15, 13, 7, 39}, {20, 19, 2, 7, 48},
    };
    const int* codes = kCodes[cameraType >= 0 && cameraType < 8 ? cameraType : 0];
    for (int i = 0; i < 5; ++i)
        if (codes[i] == code)
            return static_cast<TGpQuality>(i);
    return TGpQuality::SQ2;
}

std::optional<std::size_t> ChooseImageSize(const std::vector<std::string>& choices, TGpQuality quality)
{
    const bool largest = quality == TGpQuality::SHQ || quality == TGpQuality::HQ || quality == TGpQuality::TIFF;
    const double wanted = quality == TGpQuality::SQ1 ? 1280.0 * 960 : 640.0 * 480;
    std::optional<std::size_t> best;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const auto pixels = Pixels(choices[i]);
        if (!pixels)
            continue;
        const double score = largest ? *pixels : -std::abs(std::log(*pixels / wanted));
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

std::optional<std::size_t> ChooseCompression(const std::vector<std::string>& choices, TGpQuality quality)
{
    // Rank of each choice: 1 basic ... 4 superfine, 5 uncompressed; 0 raw or unknown words.
    struct TLevel {
        std::size_t Index;
        int Rank;
        long Unnamed = -1; // the value of an "Unknown value" level
    };
    std::vector<TLevel> named, unnamed;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const std::string& c = choices[i];
        if (Contains(c, "raw") || Contains(c, "nef") || Contains(c, "cr2") || Contains(c, "arw"))
            continue;
        if (Contains(c, "unknown value")) {
            unnamed.push_back({i, 0, std::strtol(c.c_str() + Lower(c).find("value") + 5, nullptr, 16)});
            continue;
        }
        int rank = 0;
        if (Contains(c, "tiff") || Contains(c, "uncompressed"))
            rank = 5;
        else if (Contains(c, "superfine") || Contains(c, "super fine") || Contains(c, "extra fine") ||
                 Contains(c, "extra-fine"))
            rank = 4;
        else if (Contains(c, "fine"))
            rank = 3;
        else if (Contains(c, "normal") || Contains(c, "standard"))
            rank = 2;
        else if (Contains(c, "basic") || Contains(c, "economy"))
            rank = 1;
        if (rank > 0)
            named.push_back({i, rank});
    }
    // The rank wanted, and the best substitute below it.
    const int wanted = quality == TGpQuality::TIFF ? 5 : quality == TGpQuality::SHQ ? 4
                       : quality == TGpQuality::SQ2 ? 1 : 2;
    if (!named.empty()) {
        // Exactly that rank, else the nearest finer one below TIFF, else the best there is.
        std::optional<TLevel> best;
        for (const TLevel& l : named) {
            const bool usable = quality == TGpQuality::TIFF || l.Rank < 5;
            if (!usable)
                continue;
            if (!best)
                best = l;
            else {
                const int d = std::abs(l.Rank - wanted), bd = std::abs(best->Rank - wanted);
                if (d < bd || (d == bd && l.Rank > best->Rank))
                    best = l;
            }
        }
        if (best)
            return best->Index;
    }
    if (unnamed.empty())
        return std::nullopt;
    std::sort(unnamed.begin(), unnamed.end(), [](const TLevel& a, const TLevel& b) { return a.Unnamed < b.Unnamed; });
    const std::size_t n = unnamed.size();
    const std::size_t top = n >= 4 ? n - 2 : n - 1; // the finest compressed level
    std::size_t pick = 0;
    switch (quality) {
    case TGpQuality::TIFF: pick = n - 1; break;
    case TGpQuality::SHQ: pick = top; break;
    case TGpQuality::HQ:
    case TGpQuality::SQ1: pick = top > 0 ? top - 1 : 0; break;
    case TGpQuality::SQ2: pick = 0; break;
    }
    return unnamed[pick].Index;
}

double FocusDistanceOf(int position, double min, double max)
{
    position = std::clamp(position, 1, 240);
    if (position >= 240 || min <= 0)
        return max;
    const double dioptres = (1.0 / min) * (240 - position) / 239.0;
    return std::min(max, 1.0 / dioptres);
}

int FocusPositionOf(double distance, double min, double max)
{
    if (distance >= max || min <= 0 || distance <= 0)
        return 240;
    const double dioptres = 1.0 / std::max(distance, min);
    return std::clamp(static_cast<int>(std::lround(240 - dioptres * min * 239.0)), 1, 240);
}

std::optional<std::size_t> ChooseImageFormat(const std::vector<std::string>& choices, TGpQuality quality)
{
    const char* size = quality == TGpQuality::SQ1 ? "medium" : quality == TGpQuality::SQ2 ? "small" : "large";
    std::vector<std::string> sized;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (Contains(choices[i], size) || (quality == TGpQuality::TIFF && Contains(choices[i], "tiff"))) {
            sized.push_back(choices[i]);
            index.push_back(i);
        }
    if (const auto pick = ChooseCompression(sized, quality))
        return index[*pick];
    return ChooseCompression(choices, quality);
}
