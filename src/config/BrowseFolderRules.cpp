/*
 * Window-free rules for the folder picker. Paths are split on a separator, shortened part by part
 * while their length is measured in UTF-8 code points, and joined again. The dialog's position is
 * plain integer arithmetic on the front window's frame.
 */
#include "config/BrowseFolderRules.h"

#include <vector>

namespace {

std::size_t CodePoints(const std::string& text)
{
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes (10xxxxxx) are skipped, so a two-byte character such as µ counts
        // once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

std::vector<std::string> Split(const std::string& path, char separator)
{
    // Starting with one empty part keeps leading, doubled and trailing separators as empty parts.
    // For example, /a/b splits into "", a and b, and Join gives back the same text.
    std::vector<std::string> parts(1);
    for (const char c : path) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts, char separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

} // namespace

std::string ShortenStatusPath(const std::string& path, char separator, std::size_t limit)
{
    std::vector<std::string> parts = Split(path, separator);
    // A path with two parts or fewer is returned whole, however long.
    if (CodePoints(path) <= limit || parts.size() <= 2)
        return path;
    parts[1] = "...";
    std::string text = Join(parts, separator);
    // The loop stops at three parts, so the result can still exceed limit. Traced on the example
    // with limit 35: C:\...\operator\My Documents\Pictures is 37 code points, so operator is
    // dropped, leaving 28.
    while (CodePoints(text) > limit && parts.size() > 3) {
        parts.erase(parts.begin() + 2);
        text = Join(parts, separator);
    }
    return text;
}

TBrowsePosition BrowserPosition(int frontLeft, int frontTop, int frontWidth, int frontHeight, int browserWidth)
{
    // When the dialog is wider than the window, the offset is negative and the dialog starts left
    // of the window.
    return {frontLeft + (frontWidth - browserWidth) / 2, frontTop + frontHeight / 4};
}
