#pragma once

#include <optional>
#include <string>
#include <vector>

// How the binding's setting codes become libgphoto2 configuration values.
// Everything camera-specific the bridge knows lives in GpSettingsMap.cpp, in
// one table; the functions here are pure, so they are tested without a camera.

// One value of a setting and the libgphoto2 choice labels that stand for it,
// the first offered one winning. A later label is the nearest substitute
// (a camera without "Cloudy" gets "Shade").
struct TGpChoice {
    int Code;
    std::vector<std::string> Labels;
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
// none of its labels. Labels compare without regard to letter case;
// translate, when given, yields a label's translation in the user's language.
std::optional<std::size_t> FindChoice(const TGpSetting& setting, int code, const std::vector<std::string>& choices,
                                      std::string (*translate)(const std::string&) = nullptr);
// The code whose labels include label, or nothing.
std::optional<int> CodeOfChoice(const TGpSetting& setting, const std::string& label,
                                std::string (*translate)(const std::string&) = nullptr);

// Numbers in labels: "f/5.6" 5.6, "1/125" 0.008, "0.0167s" 0.0167, "-1.333" -1.333,
// "ISO 200" 200. Nothing when the label holds no number ("Auto", "Bulb").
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
// "Large", "Medium", "Small", "L", "M", "S"). Nothing when no choice says a size.
std::optional<std::size_t> ChooseImageSize(const std::vector<std::string>& choices, TGpQuality quality);
// The compression choice for a quality. Named levels ("Basic", "Normal",
// "Fine", "Superfine", "TIFF", "Uncompressed") are taken by name; levels
// libgphoto2 knows no name for ("Unknown value 0002") count up from most
// compressed, the highest of four or more being uncompressed. Raw formats
// are never chosen.
std::optional<std::size_t> ChooseCompression(const std::vector<std::string>& choices, TGpQuality quality);

// Manual focus position 1 (0.2 m, the near end) to 240 (infinity) as a
// value of a focus distance range min..max whose max means infinity: even
// steps in dioptres, as the focus ring turns.
double FocusDistanceOf(int position, double min, double max);
int FocusPositionOf(double distance, double min, double max);

// A combined size and quality choice ("Large Fine JPEG", "Small Normal JPEG",
// "RAW + Large Fine JPEG"), as some cameras offer them in one list.
std::optional<std::size_t> ChooseImageFormat(const std::vector<std::string>& choices, TGpQuality quality);
