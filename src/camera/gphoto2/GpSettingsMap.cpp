#include "camera/gphoto2/GpSettingsMap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

// The binding's codes and the libgphoto2 names and labels that carry them,
// as libgphoto2 2.5.30's ptp2 driver names them (camlibs/ptp2/config.c) for
// generic PTP, Canon EOS and PowerShot, Nikon, Sony, Fujifilm, Olympus and
// Pentax bodies. Numeric settings have no labels and go to the nearest
// offered value.
const std::vector<std::string> kAutoFocus = {"Automatic", "AI Focus", "AF-A", "One Shot", "AF-S", "Single-Servo AF"};

const std::vector<TGpSetting> kTable = {
    // A toggle on EOS, Nikon and Panasonic bodies.
    {"Lcd", {"viewfinder"}, {}},
    // libgphoto2's own setting on Canon, Nikon and Panasonic; Sony's
    // still-image store destination, where the picture always reaches the
    // computer through the camera's memory.
    {"CaptureTarget", {"capturetarget"}, {{2, {"Internal RAM", "sdram"}}, {1, {"Memory card", "card+sdram", "card"}}}},
    // "flashmode" is the firing mode; Nikon's "nikonflashmode" (iTTL, Manual,
    // Commander) controls the built-in flash's output and is not used.
    {"Flash",
     {"flashmode"},
     {{0, {"Automatic Flash", "Auto"}},
      {1, {"Fill flash", "fill in", "on", "Front-curtain sync"}},
      {2, {"Flash off", "off"}},
      {3,
       {"Red-eye automatic", "Red-eye fill", "Red-eye reduction", "auto + red eye suppression", "red eye suppression",
        "on + red eye suppression"},
       {"Automatic Flash", "Auto"}}}},
    // ISO "Auto": the Fujifilm X bodies call their three automatic settings
    // -1, -2 and -3; generic PTP shows 0xFFFF as 65535. Nikon keeps automatic
    // ISO in a setting of its own (AutoIso).
    {"IsoSpeed", {"iso"}, {{0, {"Auto", "Auto ISO", "65535", "-1", "-2", "-3"}}}},
    {"AutoIso", {"autoiso"}, {{1, {"On"}}, {0, {"Off"}}}},
    // The short list (camera types 0 to 4) has 3 Fluorescent; the long list
    // (types 5 to 7) has 3 Tungsten (3000K), here 103, and four lamps:
    // 4 daylight (6700K), 5 day white (5000K), 6 cool white (4200K), 7 warm
    // white (3500K). Sony and Pentax name the lamps; Fujifilm's lamps 1 to 3
    // are daylight, warm white and cool white; Canon PowerShot's "Fluorescent H"
    // is the daylight lamp. EOS calls shade "Shadow".
    {"WhiteBalance",
     {"whitebalance"},
     {{0, {"Automatic", "Auto"}},
      {1, {"Daylight"}},
      {2, {"Tungsten", "Incandescent"}},
      {103, {"Tungsten", "Incandescent"}},
      {3, {"Fluorescent", "Fluorescent: Cold White", "Fluorescent Lamp 3", "Fluorescent: White"}},
      {4, {"Fluorescent: Daylight", "Fluorescent Lamp 1", "Fluorescent H"}, {"Fluorescent"}},
      {5, {"Fluorescent: Day White"}, {"Fluorescent", "Fluorescent Lamp 1"}},
      {6, {"Fluorescent: Cold White", "Fluorescent Lamp 3", "Fluorescent: White"}, {"Fluorescent"}},
      {7, {"Fluorescent: Warm White", "Fluorescent Lamp 2"}, {"Fluorescent"}},
      {8, {"Shade", "Shadow"}, {"Cloudy", "Daylight"}},
      {9, {"Sunset"}, {"Cloudy", "Shade", "Shadow", "Daylight"}},
      {255, {"Cloudy"}, {"Shade", "Shadow", "Daylight"}}}},
    // 5 is the pattern metering the program calls "Digital QVM", 3 spot.
    // Canon's "Multi spot" is a spot mode, so "Evaluative" goes first.
    {"Metering",
     {"exposuremetermode", "meteringmode"},
     {{1, {"Average", "Entire Screen Avg."}, {"Center-weighted average", "Center Weighted", "Center"}},
      {2, {"Center Weighted", "Center-weighted average", "Center-weighted", "Center"}},
      {3, {"Center Spot", "Spot", "Spot Standard", "Spot Large"}, {"Partial"}},
      {4, {"Multi Spot", "Multi"}, {"Evaluative"}},
      {5, {"Evaluative", "Multi Spot", "Multi", "ESP"}}}},
    // Nikon DSLRs may show "focusmode" read-only and take the mode through
    // "focusmode2". Automatic focus is EOS "AI Focus" (else "One Shot"),
    // Nikon "AF-A" (else "AF-S"), Fujifilm "Single-Servo AF"; a body without
    // macro focus gets its automatic mode. EOS has no manual choice of its
    // own: the lens's AF/MF switch sets it (see PlanFocusMode).
    {"FocusMode",
     {"focusmode", "focusmode2"},
     {{1, {"Automatic Macro", "Macro"}, kAutoFocus},
      {2, kAutoFocus},
      {3, {"Manual", "MF", "MF (selection)"}}}},
    // Mode 2 is "automatic": program AE, or a fully automatic program that
    // is already set.
    {"ExposureMode",
     {"expprogram", "autoexposuremode"},
     {{1, {"M", "Manual"}},
      {2, {"P"}, {"Auto", "Intelligent Auto", "Superior Auto", "Green"}},
      {3, {"A", "AV"}},
      {4, {"S", "TV"}}}},
    {"ExpoBias", {"exposurecompensation"}, {}},
    {"Aperture", {"f-number", "aperture"}, {}},
    {"Shutter", {"shutterspeed", "shutterspeed2"}, {}},
    // In millimetres; a range in libgphoto2 even where the camera lists its
    // focal lengths (it then sends the nearest). "zoom" (PowerShot steps,
    // Sony) is no focal length and is not used.
    {"Zoom", {"focallength"}, {}},
    {"FocusPosition", {"focusdistance"}, {}},
    {"ImageSize", {"imagesize"}, {}},
    {"Compression", {"imagequality"}, {}},
    {"ImageFormat", {"imageformat"}, {}},
};

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool SameLabel(const std::string& offered, const std::string& wanted, TGpTranslate translate)
{
    if (Lower(offered) == Lower(wanted))
        return true;
    return translate && Lower(offered) == Lower(translate(wanted));
}

bool Contains(const std::string& text, const char* word)
{
    return Lower(text).find(word) != std::string::npos;
}

struct TSize {
    double Pixels;
    double Aspect = 0; // width over height; 0 for named sizes
};

// The size a label names, or nothing.
std::optional<TSize> SizeOf(const std::string& label)
{
    int w = 0, h = 0;
    char x = 0;
    const std::string l = Lower(label);
    for (std::size_t i = 0; i < l.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(l[i])) &&
            std::sscanf(l.c_str() + i, "%d%c%d", &w, &x, &h) == 3 && (x == 'x' || x == '*') && w > 0 && h > 0)
            return TSize{double(w) * h, double(w) / h};
    // Named sizes: a rough pixel count, enough to order them.
    static const std::pair<const char*, double> kNamed[] = {
        {"large", 12e6}, {"medium", 3e6}, {"small", 0.3e6}, {"l", 12e6}, {"m", 3e6}, {"s", 0.3e6}, {"s1", 1.2e6},
        {"s2", 0.5e6}, {"s3", 0.3e6}, {"m1", 5e6}, {"m2", 2e6}};
    for (const auto& [name, pixels] : kNamed)
        if (l == name)
            return TSize{pixels};
    return std::nullopt;
}

// A number at text[i...]: "12", "-1.5", "+0.3", "32/10", "+1 1/3". Sets end past it.
std::optional<double> NumberAt(const std::string& text, std::size_t i, std::size_t& end)
{
    const char* start = text.c_str() + i;
    char* stop = nullptr;
    const double value = std::strtod(start, &stop);
    if (stop == start || !std::isfinite(value))
        return std::nullopt;
    const std::size_t j = i + static_cast<std::size_t>(stop - start);
    const auto digitAt = [&text](std::size_t k) {
        return k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]));
    };
    int num = 0, den = 0, n = 0;
    if (j < text.size() && text[j] == '/') { // a fraction: "1/125"
        if (!digitAt(j + 1) || std::sscanf(text.c_str() + j + 1, "%d%n", &den, &n) != 1 || den <= 0)
            return std::nullopt;
        end = j + 1 + static_cast<std::size_t>(n);
        return value / den;
    }
    if (j < text.size() && text[j] == ' ' && digitAt(j + 1) &&
        std::sscanf(text.c_str() + j + 1, "%d/%d%n", &num, &den, &n) == 2 && den > num && num >= 0) {
        end = j + 1 + static_cast<std::size_t>(n);
        const double part = double(num) / den;
        return text[i] == '-' ? value - part : value + part;
    }
    end = j;
    return value;
}

} // namespace

const TGpSetting& GpSetting(const std::string& setting)
{
    for (const TGpSetting& s : kTable)
        if (setting == s.Setting)
            return s;
    throw std::logic_error("no camera setting is called " + setting);
}

std::optional<std::size_t> OfferedLabel(const std::vector<std::string>& labels, const std::vector<std::string>& choices,
                                        TGpTranslate translate)
{
    for (const std::string& w : labels)
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (SameLabel(choices[i], w, translate))
                return i;
    return std::nullopt;
}

std::optional<TGpMatch> MatchChoice(const TGpSetting& setting, int code, const std::vector<std::string>& choices,
                                    TGpTranslate translate)
{
    for (const TGpChoice& c : setting.Choices) {
        if (c.Code != code)
            continue;
        if (const auto i = OfferedLabel(c.Labels, choices, translate))
            return TGpMatch{*i, false};
        if (const auto i = OfferedLabel(c.Substitutes, choices, translate))
            return TGpMatch{*i, true};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindChoice(const TGpSetting& setting, int code, const std::vector<std::string>& choices,
                                      TGpTranslate translate)
{
    if (const auto m = MatchChoice(setting, code, choices, translate))
        return m->Index;
    return std::nullopt;
}

std::optional<int> CodeOfChoice(const TGpSetting& setting, const std::string& label, TGpTranslate translate)
{
    for (const TGpChoice& c : setting.Choices)
        for (const std::string& own : c.Labels)
            if (SameLabel(label, own, translate))
                return c.Code;
    return std::nullopt;
}

std::optional<double> LabelNumber(const std::string& label)
{
    // What may stand around the one number: "f/", "ISO " before; a unit after.
    std::string l = Lower(label);
    while (!l.empty() && l.back() == ' ')
        l.pop_back();
    std::size_t i = 0;
    if (l.rfind("f/", 0) == 0)
        i = 2;
    else if (l.rfind("iso ", 0) == 0)
        i = 4;
    while (i < l.size() && l[i] == ' ')
        ++i;
    if (i >= l.size() || !(std::isdigit(static_cast<unsigned char>(l[i])) || l[i] == '-' || l[i] == '+' || l[i] == '.'))
        return std::nullopt;
    std::size_t end = 0;
    const auto value = NumberAt(l, i, end);
    if (!value)
        return std::nullopt;
    const std::string unit = l.substr(end);
    if (unit.empty() || unit == "s" || unit == " s" || unit == "mm" || unit == " mm")
        return value;
    if (unit == "m") // Fujifilm's long exposures: "2m"
        return *value * 60;
    return std::nullopt;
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
        if (d < bestDistance - 1e-9) {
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
    std::optional<std::size_t> biggest;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (const auto s = SizeOf(choices[i]); s && (!biggest || s->Pixels > SizeOf(choices[*biggest])->Pixels))
            biggest = i;
    if (!biggest || largest)
        return biggest;
    // A smaller picture of the same shape: the sensor's, not a crop.
    const double aspect = SizeOf(choices[*biggest])->Aspect;
    std::optional<std::size_t> best;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (const bool sameShapeOnly : {true, false}) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            const auto s = SizeOf(choices[i]);
            if (!s || (sameShapeOnly && std::abs(s->Aspect - aspect) > 0.02 * std::max(aspect, 1.0)))
                continue;
            const double score = -std::abs(std::log(s->Pixels / wanted));
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        if (best)
            break;
    }
    return best;
}

namespace {

bool IsRawOrHeif(const std::string& c)
{
    return Contains(c, "raw") || Contains(c, "nef") || Contains(c, "cr2") || Contains(c, "arw") ||
           Contains(c, "heif") || Contains(c, "heic");
}

// 1 basic ... 4 superfine, 5 uncompressed; 0 words that say no level.
int CompressionRank(const std::string& c)
{
    if (Contains(c, "tiff") || Contains(c, "uncompressed"))
        return 5;
    if (Contains(c, "superfine") || Contains(c, "super fine") || Contains(c, "extra fine") ||
        Contains(c, "extra-fine") || Contains(c, "x.fine"))
        return 4;
    if (Contains(c, "fine"))
        return 3;
    if (Contains(c, "normal") || Contains(c, "standard"))
        return 2;
    if (Contains(c, "basic") || Contains(c, "economy") || Contains(c, "light"))
        return 1;
    return 0;
}

struct TUnnamed {
    std::size_t Index;
    long Value;
};

// The levels libgphoto2 has no name for, by their value.
std::vector<TUnnamed> UnnamedLevels(const std::vector<std::string>& choices)
{
    std::vector<TUnnamed> unnamed;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (!IsRawOrHeif(choices[i]) && Contains(choices[i], "unknown value"))
            unnamed.push_back({i, std::strtol(choices[i].c_str() + Lower(choices[i]).find("value") + 5, nullptr, 16)});
    std::sort(unnamed.begin(), unnamed.end(), [](const TUnnamed& a, const TUnnamed& b) { return a.Value < b.Value; });
    return unnamed;
}

} // namespace

std::optional<std::size_t> ChooseCompression(const std::vector<std::string>& choices, TGpQuality quality)
{
    // The rank wanted, and the best substitute: exactly that rank, else the
    // nearest (the finer of two as near), TIFF only when asked for.
    const int wanted = quality == TGpQuality::TIFF ? 5 : quality == TGpQuality::SHQ ? 4
                       : quality == TGpQuality::SQ2 ? 1 : 2;
    std::optional<std::size_t> best;
    int bestRank = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (IsRawOrHeif(choices[i]) || Contains(choices[i], "unknown value"))
            continue;
        const int rank = CompressionRank(choices[i]);
        if (rank == 0 || (rank == 5 && quality != TGpQuality::TIFF))
            continue;
        const int d = std::abs(rank - wanted), bd = std::abs(bestRank - wanted);
        if (!best || d < bd || (d == bd && rank > bestRank)) {
            best = i;
            bestRank = rank;
        }
    }
    if (best)
        return best;
    const std::vector<TUnnamed> unnamed = UnnamedLevels(choices);
    if (unnamed.empty())
        return std::nullopt;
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

bool IsUncompressed(const std::vector<std::string>& choices, std::size_t index)
{
    if (index >= choices.size() || IsRawOrHeif(choices[index]))
        return false;
    if (CompressionRank(choices[index]) == 5)
        return true;
    const std::vector<TUnnamed> unnamed = UnnamedLevels(choices);
    return unnamed.size() >= 4 && unnamed.back().Index == index;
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
