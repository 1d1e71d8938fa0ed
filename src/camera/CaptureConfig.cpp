/*
 * Reads and edits the capture configuration's name=value items, matching names without letter
 * case. The first item of a name is the one read and replaced, and new names go at the end.
 * IntValue parses the text that Value finds.
 */
#include "camera/CaptureConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>

bool SameConfigText(const std::string& a, const std::string& b)
{
    // Sizes are compared first. Converting to unsigned char keeps toupper's argument in range.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string TCaptureConfig::Value(const std::string& name) const
{
    for (const auto& item : Items) {
        if (SameConfigText(item.first, name))
            return item.second;
    }
    return {};
}

int TCaptureConfig::IntValue(const std::string& name, int fallback) const
{
    const std::string text = Value(name);
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // The whole text must be a decimal int, so "", "12a" or an overflowing number give the
    // fallback.
    return (text.empty() || error != std::errc() || ptr != end) ? fallback : value;
}

void TCaptureConfig::Set(const std::string& name, const std::string& value)
{
    for (auto& item : Items) {
        if (SameConfigText(item.first, name)) {
            item.second = value;
            return;
        }
    }
    Items.emplace_back(name, value);
}

void TCaptureConfig::Set(const std::string& name, int value)
{
    Set(name, std::to_string(value));
}
