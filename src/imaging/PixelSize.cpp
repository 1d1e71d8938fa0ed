/*
 * Converts between typed lengths, pixel sizes in micrometres and calibrations, returning 0
 * (UnknownPixelSize) wherever an input is unusable so that an unknown scale carries through.
 * ParseLength and FormatLength handle text in um, mm or cm, and PixelSizeFromLine derives a pixel
 * size from a drawn line of known length.
 */
#include "imaging/PixelSize.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

bool TCalibration::Valid() const
{
    // isfinite rules out infinity and NaN.
    return std::isfinite(MicronsPerPixel) && MicronsPerPixel > 0 && AtWidth > 0;
}

double TCalibration::PixelSizeAt(int width) const
{
    if (!Valid() || width <= 0)
        return UnknownPixelSize;
    // Example: 2 µm per pixel measured at 1000 wide gives 4 µm per pixel at 500 wide.
    return MicronsPerPixel * double(AtWidth) / double(width);
}

double PixelSizeAfter(TPixelSizeChange change, double micronsPerPixel, int oldWidth, int newWidth)
{
    // The comparison is negated so that NaN also counts as unknown.
    if (!(micronsPerPixel > 0) || !std::isfinite(micronsPerPixel))
        return UnknownPixelSize;
    switch (change) {
    case TPixelSizeChange::Kept:
        return micronsPerPixel;
    case TPixelSizeChange::ScaledByWidth:
        if (oldWidth <= 0 || newWidth <= 0)
            return UnknownPixelSize;
        // Example: 1 µm at 2000 wide, resized to 1000 wide, gives 2 µm.
        return micronsPerPixel * double(oldWidth) / double(newWidth);
    case TPixelSizeChange::Unknown:
        break;
    }
    return UnknownPixelSize;
}

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Micrometres in one of the unit, 0 for a unit we do not know.
double UnitFactor(std::string_view unit)
{
    std::string lower;
    for (char c : unit)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "um" || lower == "\xC2\xB5m" || lower == "\xCE\xBCm")
        return 1.0;
    if (lower == "mm")
        return 1000.0;
    if (lower == "cm")
        return 10000.0;
    return 0.0;
}

} // namespace

double ParseLength(std::string_view text)
{
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty())
        throw EPixelSizeError("Type a length with its unit, for example 1 mm or 250 um.");
    std::size_t numberEnd = 0;
    // The number is the leading run of digits, dots, commas and signs; the rest, trimmed, is the
    // unit.
    while (numberEnd < trimmed.size() &&
           (std::isdigit(static_cast<unsigned char>(trimmed[numberEnd])) || trimmed[numberEnd] == '.' ||
            trimmed[numberEnd] == ',' || trimmed[numberEnd] == '-' || trimmed[numberEnd] == '+'))
        ++numberEnd;
    std::string number(trimmed.substr(0, numberEnd));
    for (char& c : number)
        if (c == ',')
            c = '.';
    const std::string_view unit = Trim(trimmed.substr(numberEnd));
    double value = 0;
    // from_chars ignores the locale and accepts only a dot, hence the comma swap. It must consume
    // the whole run, so "1.2.3 mm" is refused. Example: "2,5 mm" gives 2.5 × 1000 = 2500.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
        throw EPixelSizeError("\"" + std::string(trimmed) + "\" does not start with a number.");
    if (unit.empty())
        throw EPixelSizeError("The length \"" + std::string(trimmed) + "\" has no unit: use um, mm or cm.");
    const double factor = UnitFactor(unit);
    if (factor == 0)
        throw EPixelSizeError("Unknown unit \"" + std::string(unit) + "\": use um, mm or cm.");
    // Zero and negative values such as "-1 mm" parse but are refused here.
    if (!(value > 0) || !std::isfinite(value))
        throw EPixelSizeError("The length must be greater than zero.");
    return value * factor;
}

double LineLength(double x1, double y1, double x2, double y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

double PixelSizeFromLine(double x1, double y1, double x2, double y2, double lengthMicrons)
{
    if (!(lengthMicrons > 0) || !std::isfinite(lengthMicrons))
        throw EPixelSizeError("The length must be greater than zero.");
    const double pixels = LineLength(x1, y1, x2, y2);
    // Negated so that a NaN length also fails.
    if (!(pixels >= 1.0))
        throw EPixelSizeError("The line is shorter than a pixel: draw it along the known length.");
    return lengthMicrons / pixels;
}

std::string FormatLength(double microns)
{
    const bool millimetres = std::fabs(microns) >= 1000.0;
    const double value = millimetres ? microns / 1000.0 : microns;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    std::string s = buffer;
    // %.3f always prints a dot, so stripping stops there: 250 gives "250", 1500 gives "1.5 mm" and
    // 12.5 gives "12.5".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s + (millimetres ? " mm" : " \xC2\xB5m");
}
