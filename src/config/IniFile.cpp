/*
 * Reads a legacy INI file once into a flat list of section, key and value entries, then answers
 * lookups from that list. Parsing fixes the encoding, upper-cases names and skips repeated
 * sections, so Find only has to return the first entry whose section and key match. ReadString,
 * ReadInteger and ReadBool all go through Find, and ParseDecimalInteger is the strict number
 * reader behind the integer lookups.
 */
#include "config/IniFile.h"

#include "config/TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace {

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

bool ParseDecimalInteger(const std::string& text, int& value)
{
    // from_chars accepts a leading minus but not a plus, so one plus is skipped by hand; a second
    // one, as in "++5", or a bare "+" is refused.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last || *first == '+')
        return false;
    int parsed = 0;
    const auto [end, ec] = std::from_chars(first, last, parsed, 10);
    // Out-of-range text such as "99999999999" gives an error code, and trailing text such as "5x"
    // leaves end short of last; value stays untouched in both cases.
    if (ec != std::errc() || end != last)
        return false;
    value = parsed;
    return true;
}

TIniFile::TIniFile(const std::string& fileName)
{
    // Binary mode keeps the bytes as stored for the encoding check; carriage returns are left for
    // Trim to remove.
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Parse(bytes);
}

TIniFile TIniFile::FromText(const std::string& text)
{
    TIniFile ini;
    ini.Parse(text);
    return ini;
}

void TIniFile::Parse(const std::string& bytes)
{
    // Old files were written in a single-byte code page.
    std::string text = IsValidUtf8(bytes.data(), bytes.size()) ? bytes : Latin1ToUtf8(bytes.data(), bytes.size());
    // The byte-order mark is stripped after the encoding check; it is valid UTF-8, so it never
    // forces a conversion.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);

    std::string section;
    bool inSection = false;
    std::vector<std::string> seen;
    std::size_t pos = 0;
    // The <= lets a last line without a newline be read; text ending in a newline yields one final
    // empty line, which is skipped.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            // A header without "]" takes the rest of the line as its name; "[ main ]" and "[Main]"
            // both give MAIN.
            section = AsciiUpper(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            // As with the profile functions, only the first section of a name
            // is looked at.
            inSection = std::find(seen.begin(), seen.end(), section) == seen.end();
            seen.push_back(section);
            continue;
        }
        // Lines before the first header, and all lines in a repeated section, are dropped here.
        if (!inSection)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = Trim(line.substr(eq + 1));
        // Quotes are removed only when both ends carry the same quote character; a value quoted at
        // one end only, or a lone quote character, is kept as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        entries_.push_back({section, AsciiUpper(Trim(line.substr(0, eq))), std::move(value)});
    }
}

const std::string* TIniFile::Find(const std::string& section, const std::string& key) const
{
    const std::string s = AsciiUpper(section);
    const std::string k = AsciiUpper(key);
    // The first match wins, so a key repeated within a section returns its first value.
    for (const TEntry& entry : entries_)
        if (entry.Section == s && entry.Key == k)
            return &entry.Value;
    return nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return Find(section, key) != nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    const std::string* value = Find(section, key);
    return value ? *value : defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const
{
    int value = defaultValue;
    const std::string* text = Find(section, key);
    if (!text || !ParseDecimalInteger(*text, value))
        return defaultValue;
    return value;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    // Non-numeric text such as "yes" gives the default, because ReadInteger does.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}
