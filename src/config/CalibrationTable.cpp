/*
 * Holds the named calibrations in memory with a current index and moves them to and from
 * config.xml through TXMLConfigFile. Put checks and adds or replaces an entry. Remove keeps
 * current_ on the same entry. Load sets unreadable entries aside as raw text in damaged_. Save
 * writes the usable entries, then the damaged ones, numbered on from 1, followed by Count and
 * Current. Numbers go through to_chars and from_chars, so the stored text does not depend on the
 * locale.
 */
#include "config/CalibrationTable.h"

#include "config/uXMLConfigFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr int MaxCalibrations = 1000;

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// Save followed by Load keeps each value exactly.
std::string StoredNumber(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

bool ParseStoredNumber(const std::string& text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed. For example, "1.625" passes, while "1,625", " 1.6", an
    // empty string, inf and nan fail.
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

void TCalibrationTable::SetCurrent(int index)
{
    // Any index out of range, including -1, means no calibration is in use.
    current_ = index >= 0 && index < int(items_.size()) ? index : -1;
}

int TCalibrationTable::IndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Name == name)
            return int(i);
    return -1;
}

int TCalibrationTable::Put(const TCalibration& calibration)
{
    if (calibration.Name.empty())
        throw EPixelSizeError("A calibration needs a name.");
    // config.xml stores values unescaped, so these would break the file.
    if (calibration.Name.find_first_of("<>&") != std::string::npos ||
        (calibration.Name.find('\'') != std::string::npos && calibration.Name.find('"') != std::string::npos))
        throw EPixelSizeError("A calibration name cannot contain <, >, & or both kinds of quotes.");
    if (!calibration.Valid())
        throw EPixelSizeError("The calibration \"" + calibration.Name + "\" has no usable pixel size.");
    // A replaced entry keeps its position, so indices of the other entries stay valid.
    int index = IndexOf(calibration.Name);
    if (index < 0) {
        items_.push_back(calibration);
        index = int(items_.size()) - 1;
    } else {
        items_[std::size_t(index)] = calibration;
    }
    current_ = index;
    return index;
}

void TCalibrationTable::Remove(int index)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    items_.erase(items_.begin() + index);
    // Removing the current entry leaves none current, and removing an earlier one shifts current
    // down. For example, current 3 with entry 1 removed becomes 2.
    if (current_ == index)
        current_ = -1;
    else if (current_ > index)
        --current_;
}

std::vector<std::string> TCalibrationTable::Load(const std::string& path)
{
    std::vector<std::string> problems;
    items_.clear();
    damaged_.clear();
    // Everything is reset first, so a missing file or key returns an empty table with no messages.
    current_ = -1;
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    if (!config.OpenKey("Kavelo", false) || !config.OpenKey("Calibrations", false))
        return problems;
    const std::string countText = config.ReadString("Count", "0");
    int count = config.ReadInteger("Count", 0);
    // Count must read back as exactly its own text, so "02" or "abc" is rejected. The scan then
    // runs up to MaxCalibrations and ends at the first missing CalibrationN.
    if (count < 0 || count > MaxCalibrations || std::to_string(count) != countText) {
        problems.push_back("config.xml: the number of calibrations \"" + countText +
                           "\" cannot be read; the calibrations found are used.");
        count = MaxCalibrations;
    }
    const std::string current = config.ReadString("Current", std::string());
    for (int i = 1; i <= count; ++i) {
        // With a readable Count a missing entry is skipped as a gap. With the fallback, the first
        // gap ends the scan.
        if (!config.OpenKey("Calibration" + std::to_string(i), false)) {
            if (count == MaxCalibrations)
                break;
            continue;
        }
        TRawEntry raw{config.ReadString("Name", ""), config.ReadString("MicronsPerPixel", ""),
                      config.ReadString("AtWidth", "")};
        config.CloseKey();
        TCalibration c;
        c.Name = raw.Name;
        double width = 0;
        // The width must be a whole number in (0, 1e6] before the int cast, so the cast cannot
        // overflow and 4000.5 is rejected.
        const bool numbers = ParseStoredNumber(raw.MicronsPerPixel, c.MicronsPerPixel) &&
                             ParseStoredNumber(raw.AtWidth, width) && width == std::floor(width) &&
                             width > 0 && width <= 1e6;
        c.AtWidth = numbers ? int(width) : 0;
        // For a duplicated name the first entry is used and later ones become damaged.
        if (!numbers || !c.Valid() || c.Name.empty() || IndexOf(c.Name) >= 0) {
            problems.push_back("config.xml: calibration " + std::to_string(i) + " (\"" + raw.Name +
                               "\", " + raw.MicronsPerPixel + " µm per pixel at width " + raw.AtWidth +
                               ") cannot be used; it is kept in the file unchanged.");
            damaged_.push_back(std::move(raw));
            continue;
        }
        items_.push_back(std::move(c));
    }
    // If Current names no usable entry, including a damaged one, the table has none current.
    current_ = IndexOf(current);
    return problems;
}

void TCalibrationTable::Save(const std::string& path) const
{
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    config.OpenKey("Kavelo", true);
    config.OpenKey("Calibrations", true);
    // A single counter numbers usable and damaged entries in one run. Damaged entries therefore
    // move after the usable ones and can get new numbers, and Count equals the total.
    int n = 0;
    auto write = [&](const std::string& name, const std::string& umpp, const std::string& width) {
        config.OpenKey("Calibration" + std::to_string(++n), true);
        config.WriteValue("Name", name);
        config.WriteValue("MicronsPerPixel", umpp);
        config.WriteValue("AtWidth", width);
        config.CloseKey();
    };
    for (const TCalibration& c : items_)
        write(c.Name, StoredNumber(c.MicronsPerPixel), std::to_string(c.AtWidth));
    for (const TRawEntry& raw : damaged_)
        write(raw.Name, raw.MicronsPerPixel, raw.AtWidth);
    config.WriteValue("Count", n);
    // Current is stored by name and resolved again by IndexOf in Load.
    config.WriteValue("Current", current_ >= 0 ? items_[std::size_t(current_)].Name : std::string());
    config.Flush();
}
