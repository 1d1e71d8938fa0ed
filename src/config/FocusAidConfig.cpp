/*
 * Reads and writes the live video aids' settings as values of one key in the XML config file, and
 * converts colours to and from "#RRGGBB" text. Loading checks each value on its own with strict
 * parsers. A value that is absent is left untouched, and one that fails is replaced with its
 * default, with a sentence per failure returned for the caller to show. Saving writes all five
 * values and flushes once.
 */
#include "config/FocusAidConfig.h"

#include "config/uXMLConfigFile.h"

#include <cstdio>

namespace {

const char* const Key = "FocusAid";

// Whole numbers only; ReadInteger would take "12abc" as 12.
bool ParseWhole(const std::string& text, int& value)
{
    // Six digits at most keep the result inside int (at most 999999), so no overflow check is
    // needed; signs, blanks and "12abc" are refused.
    if (text.empty() || text.size() > 6)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

bool ParseSwitch(const std::string& text, bool& value)
{
    // As the config file writes them, and as the older files did.
    if (text == "True" || text == "-1") {
        value = true;
        return true;
    }
    if (text == "False" || text == "0") {
        value = false;
        return true;
    }
    return false;
}

} // namespace

std::string ColourText(TRGBQuad colour)
{
    char text[8];
    // Eight bytes hold the seven characters and the terminator; each part is 0 to 255, so %02X
    // never gives more than two digits.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.Red, colour.Green, colour.Blue);
    return text;
}

bool ParseColourText(const std::string& text, TRGBQuad& colour)
{
    if (text.size() != 7 || text[0] != '#')
        return false;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[std::size_t(1 + 2 * i + k)];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                return false;
            v = v * 16 + digit;
        }
        parts[i] = v;
    }
    // parts[0] comes from the RR pair and parts[2] from BB, and they go to the initialiser in
    // reverse order, BB first; "#FF8000" gives parts {255, 128, 0}.
    colour = TRGBQuad{std::uint8_t(parts[2]), std::uint8_t(parts[1]), std::uint8_t(parts[0]), 0};
    return true;
}

std::vector<std::string> LoadFocusAidSettings(const std::string& path, TFocusAidSettings& settings)
{
    std::vector<std::string> problems;
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    // When either key is missing, no problems are returned and settings stay as they were passed
    // in.
    if (!config.OpenKey("Kavelo", false) || !config.OpenKey(Key, false))
        return problems;
    const TFocusAidSettings defaults;
    auto damaged = [&](const char* name, const std::string& text, const std::string& fallback) {
        problems.push_back(std::string("config.xml: the focus aid's ") + name + " \"" + text +
                           "\" cannot be used; " + fallback + " is used instead.");
    };
    // Each value is read alone, so one damaged value costs only itself.
    auto text = [&](const char* name, bool& present) {
        // The "\x01" default acts as a sentinel: a stored value, even an empty one, reads back as
        // something else, so presence is told apart from empty text. With no values under the key
        // at all, every value counts as absent.
        present = config.ValueCount() > 0 && config.ReadString(name, "\x01") != "\x01";
        return config.ReadString(name, "");
    };
    bool present = false;
    std::string t = text("Focus", present);
    // ParseSwitch leaves the field alone when it fails, so the default is written back explicitly;
    // otherwise the result would depend on what the caller passed in.
    if (present && !ParseSwitch(t, settings.Focus)) {
        settings.Focus = defaults.Focus;
        damaged("switch Focus", t, "off");
    }
    t = text("Exposure", present);
    if (present && !ParseSwitch(t, settings.Exposure)) {
        settings.Exposure = defaults.Exposure;
        damaged("switch Exposure", t, "off");
    }
    t = text("PeakingColour", present);
    if (present && !ParseColourText(t, settings.PeakingColour)) {
        settings.PeakingColour = defaults.PeakingColour;
        damaged("peaking colour", t, ColourText(defaults.PeakingColour));
    }
    t = text("Threshold", present);
    int threshold = 0;
    if (present) {
        // Parsing and range are checked together, so "0", "300" and "3x" each fall back to the
        // default with one message.
        if (ParseWhole(t, threshold) && threshold >= 1 && threshold <= 255) {
            settings.Threshold = threshold;
        } else {
            settings.Threshold = defaults.Threshold;
            damaged("threshold", t, std::to_string(defaults.Threshold));
        }
    }
    t = text("LoupeFactor", present);
    int loupe = 0;
    if (present) {
        // Only 0, 2 and 4 are accepted; "3" falls back to the default.
        if (ParseWhole(t, loupe) && (loupe == 0 || loupe == 2 || loupe == 4)) {
            settings.LoupeFactor = loupe;
        } else {
            settings.LoupeFactor = defaults.LoupeFactor;
            damaged("loupe zoom", t, std::to_string(defaults.LoupeFactor) + "x");
        }
    }
    return problems;
}

void SaveFocusAidSettings(const std::string& path, const TFocusAidSettings& settings)
{
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    config.OpenKey("Kavelo", true);
    config.OpenKey(Key, true);
    config.WriteValue("Focus", settings.Focus);
    config.WriteValue("Exposure", settings.Exposure);
    // The colour is written as "#RRGGBB" text, the form ParseColourText reads back.
    config.WriteValue("PeakingColour", ColourText(settings.PeakingColour));
    config.WriteValue("Threshold", settings.Threshold);
    config.WriteValue("LoupeFactor", settings.LoupeFactor);
    config.Flush();
}
