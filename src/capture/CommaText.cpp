/*
 * Writes and reads lists of strings as comma-separated text with optional double quotes, and looks
 * up "name=value" items in such a list. JoinCommaText quotes only the items that need it.
 * SplitCommaText walks the text once with a single position. It alternates between reading one
 * item and skipping blanks and a comma.
 */
#include "capture/CommaText.h"

#include <cctype>

namespace {

bool Blank(char c)
{
    // NUL is left out because it ends the text before any scan starts.
    return c >= 1 && c <= ' ';
}

bool NeedsQuotes(const std::string& item)
{
    for (char c : item)
        if ((c >= 1 && c <= 31) || c == ' ' || c == '"' || c == ',')
            return true;
    return false;
}

bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::string JoinCommaText(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ',';
        const std::string& item = items[i];
        // An empty item needs no quotes, so {"a", "", "b"} is written "a,,b" and splits back the
        // same way.
        if (!NeedsQuotes(item)) {
            text += item;
            continue;
        }
        text += '"';
        for (char c : item) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

std::vector<std::string> SplitCommaText(const std::string& text)
{
    std::vector<std::string> items;
    // A NUL ends the text, as it ended the original's strings.
    const std::size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    std::size_t p = 0;
    while (p < end && Blank(text[p]))
        ++p;
    while (p < end) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < end) {
                if (text[p] == '"') {
                    // A doubled quote is one literal quote. A quote with no closing partner runs
                    // the item to the end of the text.
                    if (p + 1 < end && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            while (p < end && !Blank(text[p]) && text[p] != ',')
                item += text[p++];
        }
        items.push_back(std::move(item));
        while (p < end && Blank(text[p]))
            ++p;
        // Without a comma the next item starts directly, so "\"a\"b" splits into "a" and "b".
        if (p < end && text[p] == ',') {
            // Only a comma that is the very last character adds the empty item: "a," gives {"a",
            // ""}, but "a, " gives {"a"}.
            if (p + 1 == end)
                items.emplace_back();
            do
                ++p;
            while (p < end && Blank(text[p]));
        }
    }
    return items;
}

std::string CommaTextValue(const std::vector<std::string>& items, const std::string& name)
{
    for (const std::string& item : items) {
        const std::size_t eq = item.find('=');
        // The name is everything before the first '=', so "Key=a=b" yields "a=b".
        if (eq != std::string::npos && SameText(item.substr(0, eq), name))
            return item.substr(eq + 1);
    }
    return std::string();
}
