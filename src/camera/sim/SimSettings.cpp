/*
 * Parses the simulated cameras' "key=value;key=value" settings. ForEachSetting splits the text at
 * semicolons, trims each key and value with TrimSetting and hands the pair to the caller's
 * function, which can turn a value into a checked number with SettingNumber or into a frame size
 * with LiveViewSizeSetting. Each bad input raises std::invalid_argument.
 */
#include "camera/sim/SimSettings.h"

#include <charconv>
#include <stdexcept>

std::string_view TrimSetting(std::string_view s)
{
    // Only spaces and tabs are stripped; newlines and other whitespace stay part of the text.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

long SettingNumber(std::string_view key, std::string_view value, long low, long high)
{
    long result = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    // from_chars must use up the whole value, so "12x", " 12" and an empty value are rejected, as
    // is "12" when high is 10.
    if (ec != std::errc() || end != value.data() + value.size() || result < low || result > high)
        throw std::invalid_argument("bad value '" + std::string(value) + "' for " + std::string(key) + " (" +
                                    std::to_string(low) + " to " + std::to_string(high) + ")");
    return result;
}

void LiveViewSizeSetting(std::string_view key, std::string_view value, int& width, int& height)
{
    if (value == "960x640") {
        width = 960;
        height = 640;
    } else if (value == "1920x1080") {
        width = 1920;
        height = 1080;
    } else {
        throw std::invalid_argument("bad value '" + std::string(value) + "' for " + std::string(key) +
                                    " (960x640, 1920x1080)");
    }
}

void ForEachSetting(std::string_view rest, const std::function<void(std::string_view, std::string_view)>& use)
{
    while (!rest.empty()) {
        const auto semi = rest.find(';');
        const std::string_view item = TrimSetting(rest.substr(0, semi));
        // Once no semicolon is left the text is used up; "a=1;;b=2" and a trailing ";" give empty
        // items that are skipped.
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        if (item.empty())
            continue;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos)
            throw std::invalid_argument("setting '" + std::string(item) + "' has no value");
        // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c"; an empty key or
        // value is passed on as it is.
        use(TrimSetting(item.substr(0, eq)), TrimSetting(item.substr(eq + 1)));
    }
}
