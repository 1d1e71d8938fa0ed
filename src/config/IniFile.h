#pragma once

#include <string>
#include <vector>

// Read-only access to a legacy INI file, with the lookup rules of the Windows
// profile functions: section and key names ignore letter case, only the
// first section of a name counts and the first key in it wins, blanks around names and values are dropped and one pair of
// matching quotes around a value is removed.
class TIniFile {
public:
    // A missing or unreadable file reads as empty.
    explicit TIniFile(const std::string& fileName);
    // Parses the given text instead of a file (UTF-8, or Latin-1 converted).
    static TIniFile FromText(const std::string& text);

    bool ValueExists(const std::string& section, const std::string& key) const;
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // The default when the value is missing or not a decimal integer.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // Any integer other than 0 is true.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

private:
    TIniFile() = default;
    void Parse(const std::string& text);
    const std::string* Find(const std::string& section, const std::string& key) const;

    struct TEntry {
        std::string Section; // upper case
        std::string Key;     // upper case
        std::string Value;
    };
    std::vector<TEntry> entries_;
};

// Decimal integer with an optional sign, nothing else; false when the text is
// not one or does not fit.
bool ParseDecimalInteger(const std::string& text, int& value);
