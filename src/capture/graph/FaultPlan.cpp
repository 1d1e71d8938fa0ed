/*
 * Answers fault questions by parsing the environment variable again on every call; FindItem walks
 * its comma-separated items, and both public functions are thin wrappers over it.
 */
#include "capture/graph/FaultPlan.h"

#include <cstdlib>
#include <string_view>

namespace {

// Calls found(item value) for the item of that name; false when absent.
template <typename F>
bool FindItem(const std::string& name, F found)
{
    const char* env = std::getenv("KAVELO_SYNTHETIC_VIDEO_FAIL");
    if (!env)
        return false;
    std::string_view rest(env);
    // Items are split at commas and trimmed of spaces at both ends, and the name is the text
    // before the first '='. The first match wins: in "run, lost-after=50" the name "lost-after"
    // passes "50" and "run" passes an empty value.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        const std::size_t eq = item.find('=');
        if (item.substr(0, eq) == name) {
            found(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
            return true;
        }
    }
    return false;
}

} // namespace

bool FaultRequested(const std::string& name)
{
    return FindItem(name, [](std::string_view) {});
}

std::optional<long> FaultCount(const std::string& name)
{
    std::optional<long> count;
    FindItem(name, [&](std::string_view value) {
        const std::string text(value);
        char* end = nullptr;
        // Only a whole non-negative decimal counts: "50" gives 50, while "5x", "-3", an empty
        // value or a name without '=' give none.
        const long n = std::strtol(text.c_str(), &end, 10);
        if (!text.empty() && end && *end == '\0' && n >= 0)
            count = n;
    });
    return count;
}
