#pragma once

#include "camera/ptpip/PtpData.h"

#include <cstdint>
#include <string>
#include <vector>

// One device property with its description.
struct TPtpProperty {
    std::uint16_t Code = 0;
    std::uint16_t Type = 0;
    bool Writable = true;
    std::int64_t Default = 0, Value = 0;     // numeric types
    std::string DefaultText, Text;           // strings
    enum class TForm { None, Range, Enum } Form = TForm::None;
    std::int64_t Min = 0, Max = 0, Step = 1; // range
    std::vector<std::int64_t> Values;        // enumeration of a numeric property
    std::vector<std::string> Texts;          // enumeration of a string property

    // Whether a new value is one the description allows.
    bool Allows(std::int64_t value) const;
    bool Allows(const std::string& text) const;
};

// A numeric property that describes no choices.
TPtpProperty ValueProperty(std::uint16_t code, std::uint16_t type, std::int64_t value);
// A numeric property with a list of values, starting at value.
TPtpProperty EnumProperty(std::uint16_t code, std::uint16_t type, std::int64_t value, std::vector<std::int64_t> values);
// A numeric property with a range.
TPtpProperty RangeProperty(std::uint16_t code, std::uint16_t type, std::int64_t value, std::int64_t min,
                           std::int64_t max, std::int64_t step);
// A string property with a list of values, or free text when texts is empty.
TPtpProperty TextProperty(std::uint16_t code, const std::string& text, std::vector<std::string> texts = {});
TPtpProperty ReadOnly(TPtpProperty p);

// A value in the width of the property's data type.
void WritePropertyValue(TPtpWriter& w, const TPtpProperty& p, std::int64_t value, const std::string& text);
std::int64_t ReadPropertyValue(TPtpReader& r, std::uint16_t type);

// The DevicePropDesc dataset of GetDevicePropDesc.
std::vector<std::uint8_t> PropertyDescription(const TPtpProperty& p);
