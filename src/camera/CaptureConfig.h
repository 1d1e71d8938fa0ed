#pragma once

#include <string>
#include <utility>
#include <vector>

// The capture configuration as the panel keeps it: the name=value items of
// the live video control's saved setup, in the control's order. The panel
// reads and sets a few of them by name; the rest pass through unchanged.
// Names compare without letter case and the first item of a name counts, as
// the control reads them.
class TCaptureConfig {
public:
    std::vector<std::pair<std::string, std::string>> Items;

    void Reset() { Items.clear(); }
    // Empty when missing.
    std::string Value(const std::string& name) const;
    // The value as a decimal integer; fallback when missing or not a number.
    int IntValue(const std::string& name, int fallback) const;
    // Replaces the first item of that name, or appends one.
    void Set(const std::string& name, const std::string& value);
    void Set(const std::string& name, int value);
};

// Item names, and the hexadecimal values among them, compare without letter case.
bool SameConfigText(const std::string& a, const std::string& b);

// Item names the panel works with.
namespace CaptureConfigKey {
inline constexpr const char* VCapSource = "VCapSource";
inline constexpr const char* WantPreview = "WantPreview";
inline constexpr const char* PixelFormat = "PixelFormat";
inline constexpr const char* DVResolution = "DVResolution";
inline constexpr const char* VCapModeSubType = "VCapModeMediaSubType";
inline constexpr const char* VCapModeWidth = "VCapModeWidth";
inline constexpr const char* VCapModeHeight = "VCapModeHeight";
inline constexpr const char* VCapModeBits = "VCapModeBits";
} // namespace CaptureConfigKey

// The YUY2 media subtype as the configuration writes it (GUID bytes in hexadecimal).
inline constexpr const char* Yuy2SubType = "5955593200001000800000AA00389B71";
