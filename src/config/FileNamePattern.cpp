/*
 * Turns a naming pattern into a file name. ExpandFileNamePattern copies the literal text and
 * replaces each braced field with a record value, the date, the time or the counter. Only then
 * does it make the whole result fit for a file name, using SafeText to swap unusable bytes and
 * Trimmed to drop outer spaces. NameTimeNow supplies the local clock reading that {date} and
 * {time} show.
 */
#include "config/FileNamePattern.h"

#include <cstdio>
#include <ctime>

namespace {

// Characters no file name may hold here or on the disks people carry to
// Windows machines; each becomes an underscore.
bool Forbidden(unsigned char c)
{
    // Control bytes 0x00 to 0x1F and DEL count as forbidden; bytes from 0x80 up pass, so non-ASCII
    // letters in catalog or locality text survive.
    if (c < 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

std::string SafeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Line breaks and tabs become spaces rather than underscores, so a multi-line field reads
        // as words and any that land at the ends are trimmed away later.
        if (u == '\n' || u == '\r' || u == '\t')
            out += ' ';
        else
            out += Forbidden(u) ? '_' : c;
    }
    return out;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string TwoDigits(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

} // namespace

TNameTime NameTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

TPatternName ExpandFileNamePattern(const std::string& pattern, const TSpecimenRecord& record, int counter,
                                   const TNameTime& time)
{
    std::string name;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // Braces only open fields: a lone closing brace, as in "a}b", is an error rather than
        // literal text.
        if (c == '}')
            return {{}, "The name pattern has a \"}\" without its \"{\"."};
        if (c != '{') {
            name += c;
            ++i;
            continue;
        }
        const std::size_t close = pattern.find('}', i + 1);
        if (close == std::string::npos)
            return {{}, "The name pattern has a \"{\" without its \"}\"."};
        // Field names match exactly and with case, so "{Catalog}" is an unknown field.
        const std::string field = pattern.substr(i + 1, close - i - 1);
        i = close + 1;
        if (field == "catalog")
            name += record.Catalog;
        else if (field == "object")
            name += record.Object;
        else if (field == "locality")
            name += record.Locality;
        else if (field == "operator")
            name += record.Operator;
        else if (field == "date")
            name += std::to_string(time.Year) + "-" + TwoDigits(time.Month) + "-" + TwoDigits(time.Day);
        else if (field == "time")
            name += TwoDigits(time.Hour) + "-" + TwoDigits(time.Minute) + "-" + TwoDigits(time.Second);
        else if (field == "counter" || field.rfind("counter:", 0) == 0) {
            int width = 0;
            if (field != "counter") {
                const std::string digits = field.substr(8);
                // The two-digit limit is checked before stoi, so stoi cannot overflow;
                // "{counter:05}" gives width 5, while "{counter:0}" fails the range test below.
                if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
                    return {{}, "The counter's width in \"{" + field + "}\" must be a number from 1 to 20."};
                width = std::stoi(digits);
                if (width < 1 || width > 20)
                    return {{}, "The counter's width in \"{" + field + "}\" must be a number from 1 to 20."};
            }
            char text[32];
            // Width 0 in %0*d means no padding: counter 4 gives "4" for {counter} and "004" for
            // {counter:3}. A wider counter is never cut, so 1234 stays "1234" under width 3.
            std::snprintf(text, sizeof text, "%0*d", width, counter);
            name += text;
        } else
            return {{}, "The name pattern has an unknown field \"{" + field + "}\"."};
    }
    // Safe-making runs over the whole name, so a "/" typed into the pattern's own text also
    // becomes "_".
    name = Trimmed(SafeText(name));
    // A leading dot would hide the file; trailing dots Windows drops.
    while (!name.empty() && name.front() == '.')
        name.erase(0, 1);
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.empty())
        return {{}, "The name pattern gives an empty file name: fill in the fields it uses or add a {counter}."};
    // The limit counts bytes, so letters stored in several bytes reach it sooner.
    if (name.size() > 200)
        return {{}, "The name pattern gives a file name longer than 200 bytes."};
    return {name, {}};
}
