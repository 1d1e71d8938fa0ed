#pragma once

#include <optional>
#include <string>
#include <vector>

// How the binding's setting codes become libgphoto2 configuration values.
// Everything camera-specific the bridge knows lives in GpSettingsMap.cpp, in
// one table; the functions here are pure, so they are tested without a camera.

// libgphoto2 shows its labels in the user's language; this gives a label's
// translation (or the label itself).
using TGpTranslate = std::string (*)(const std::string&);

// One value of a setting and the libgphoto2 choice labels that stand for it,
// the first offered one winning. Substitutes are the nearest other choices,
// taken when the camera offers none of the labels (a camera without "Cloudy"
// gets "Shade"); the caller says so.
struct TGpChoice {
    int Code;
    std::vector<std::string> Labels;
    std::vector<std::string> Substitutes = {};
};

// A binding setting: the libgphoto2 configuration names that carry it, tried
// in order, and for list settings the labels of each code.
struct TGpSetting {
    const char* Setting;             // the binding's name: "Flash", "WhiteBalance", ...
    std::vector<std::string> Names;  // libgphoto2 widget names
    std::vector<TGpChoice> Choices;  // empty for numeric settings
};

// The table, by the binding's setting name. Unknown names raise std::logic_error.
const TGpSetting& GpSetting(const std::string& setting);

// The choice (index into choices) for code, or nothing when the camera offers
// none of its labels or substitutes. Labels compare without regard to letter
// case; translate, when given, yields a label's translation in the user's language.
std::optional<std::size_t> FindChoice(const TGpSetting& setting, int code, const std::vector<std::string>& choices,
                                      TGpTranslate translate = nullptr);

struct TGpMatch {
    std::size_t Index;
    bool Substitute; // none of the code's own labels was offered
};
// FindChoice, telling whether the choice is a substitute.
std::optional<TGpMatch> MatchChoice(const TGpSetting& setting, int code, const std::vector<std::string>& choices,
                                    TGpTranslate translate = nullptr);

// The first of labels that choices offer (its index into choices), or nothing.
std::optional<std::size_t> OfferedLabel(const std::vector<std::string>& labels, const std::vector<std::string>& choices,
                                        TGpTranslate translate = nullptr);

// The code whose own labels include label, or nothing.
std::optional<int> CodeOfChoice(const TGpSetting& setting, const std::string& label,
                                TGpTranslate translate = nullptr);

// Numbers in labels: "f/5.6" 5.6, "1/125" 0.008, "0.0167s" 0.0167, "-1.333" -1.333,
// "ISO 200" 200, "32/10" 3.2, "+1 1/3" 1.333, "2m" 120 (minutes). Nothing when the
// label holds no number or more than one ("Auto", "Bulb", "Unknown value 00dd",
// "100 Multi Frame Noise Reduction").
std::optional<double> LabelNumber(const std::string& label);
// The choice whose number is nearest to target (compared as ratios when
// logScale, as for shutter speeds and apertures), or nothing.
std::optional<std::size_t> NearestChoice(const std::vector<std::string>& choices, double target, bool logScale);

// Picture quality codes. Each camera type numbers its five qualities
// differently; a code the type does not list is the smallest picture.
enum class TGpQuality { SHQ, HQ, SQ1, SQ2, TIFF };
TGpQuality QualityOfCode(int cameraType, int code);
// The picture size choice for a quality: the largest for SHQ, HQ and TIFF,
// the one nearest 1280 x 960 for SQ1 and 640 x 480 for SQ2 ("2272x1704",
// "Large", "Medium", "Small", "L", "M", "S"), in the shape of the largest
// where the camera has that shape. Nothing when no choice says a size.
std::optional<std::size_t> ChooseImageSize(const std::vector<std::string>& choices, TGpQuality quality);
// The compression choice for a quality. Named levels ("Basic", "Light",
// "Normal", "Standard", "Fine", "Extra Fine", "TIFF", "Uncompressed") are
// taken by name; levels libgphoto2 knows no name for ("Unknown value 0002")
// count up from most compressed, the highest of four or more being
// uncompressed. Raw and HEIF formats are never chosen.
std::optional<std::size_t> ChooseCompression(const std::vector<std::string>& choices, TGpQuality quality);
// True when choices[index] is an uncompressed (TIFF) level, by name or as the
// highest of four or more unnamed levels.
bool IsUncompressed(const std::vector<std::string>& choices, std::size_t index);

// Manual focus position 1 (0.2 m, the near end) to 240 (infinity) as a
// value of a focus distance range min..max whose max means infinity: even
// steps in dioptres, as the focus ring turns.
double FocusDistanceOf(int position, double min, double max);
int FocusPositionOf(double distance, double min, double max);

// A combined size and quality choice ("Large Fine JPEG", "Small Normal JPEG",
// "RAW + Large Fine JPEG"), as some cameras offer them in one list.
std::optional<std::size_t> ChooseImageFormat(const std::vector<std::string>& choices, TGpQuality quality);
