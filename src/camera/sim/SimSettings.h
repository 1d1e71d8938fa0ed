#pragma once

#include <functional>
#include <string>
#include <string_view>

// "key=value;key=value" settings of the simulated cameras. Calls use for each
// item, keys and values trimmed; raises std::invalid_argument for an item
// without a value.
void ForEachSetting(std::string_view text, const std::function<void(std::string_view key, std::string_view value)>& use);
std::string_view TrimSetting(std::string_view s);
// value as a whole number within low..high; std::invalid_argument naming key otherwise.
long SettingNumber(std::string_view key, std::string_view value, long low, long high);
// A live view frame size, "960x640" or "1920x1080"; std::invalid_argument naming key otherwise.
void LiveViewSizeSetting(std::string_view key, std::string_view value, int& width, int& height);
