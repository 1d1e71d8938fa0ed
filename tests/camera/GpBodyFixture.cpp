/*
 * Turns text dumps of camera settings into a TGpWidgets collection keyed by setting name.
 * ParseGpBody reads the text line by line. Each unindented line creates a widget and becomes the
 * latest one, and each indented line adds choices or range bounds to that latest widget, so
 * details must follow their setting. LoadGpBody reads a body file from KAVELO_BODIES_DIR and
 * parses it with the body's name as the source. Every malformed line raises std::runtime_error
 * prefixed with source:line.
 */
#include "GpBodyFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Strips spaces only, not tabs, from both ends, e.g. "  a b " becomes "a b"; an all-space string
// gives an empty one.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Accepts the text only when std::stof consumes all of it, so "1.5x" or an empty field fails;
// stof's own exceptions are caught and replaced by one error naming the place.
float Number(const std::string& text, const std::string& where)
{
    std::size_t used = 0;
    try {
        const float v = std::stof(text, &used);
        if (used == text.size())
            return v;
    } catch (const std::exception&) {
    }
    throw std::runtime_error(where + ": \"" + text + "\" is no number");
}

} // namespace

TGpWidgets ParseGpBody(const std::string& text, const std::string& source)
{
    TGpWidgets widgets;
    TGpWidget* last = nullptr;
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines still advance the count, so an error's number is the file's line.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = source + ":" + std::to_string(number);
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        // Indentation is judged on the untrimmed line: a leading space makes it a detail of the
        // previous setting.
        if (line[0] == ' ') {
            if (!last)
                throw std::runtime_error(where + ": a detail before any setting");
            // Items split on '|', trimmed, empty ones dropped, so "A | | B" adds A and B; a second
            // choices line appends.
            if (t.rfind("choices:", 0) == 0) {
                std::istringstream items(t.substr(8));
                for (std::string item; std::getline(items, item, '|');)
                    if (!Trim(item).empty())
                        last->Choices.push_back(Trim(item));
            } else if (t.rfind("range:", 0) == 0) {
                // A missing bound stays an empty string, which Number rejects; tokens after the
                // third are ignored.
                std::istringstream bounds(t.substr(6));
                std::string min, max, step;
                bounds >> min >> max >> step;
                last->Min = Number(min, where);
                last->Max = Number(max, where);
                last->Step = Number(step, where);
            } else {
                throw std::runtime_error(where + ": unknown detail \"" + t + "\"");
            }
            continue;
        }
        // NAME: TYPE [ro] = CURRENT
        const auto colon = t.find(':');
        const auto equals = t.find(" = ");
        // Trim turned "name: text = " into a line ending " =" with no " = "; this accepts it as an
        // empty current value.
        const bool emptyCurrent = equals == std::string::npos && t.size() > 2 && t.substr(t.size() - 2) == " =";
        if (colon == std::string::npos || (equals == std::string::npos && !emptyCurrent))
            throw std::runtime_error(where + ": not \"name: type = current\"");
        TGpWidget w;
        w.Name = t.substr(0, colon);
        w.Found = true;
        // "iso: radio ro = 100" gives " radio ro ", read as type "radio" and flag "ro"; any other
        // flag word just means not read-only.
        std::istringstream kind(t.substr(colon + 1, (emptyCurrent ? t.size() - 2 : equals) - colon - 1));
        std::string type, flag;
        kind >> type >> flag;
        w.ReadOnly = flag == "ro";
        const std::string current = emptyCurrent ? std::string() : t.substr(equals + 3);
        if (type == "radio" || type == "menu") {
            w.IsChoice = true;
            w.Text = current;
        } else if (type == "range") {
            w.IsRange = true;
            w.Value = Number(current, where);
        } else if (type == "toggle") {
            w.IsToggle = true;
            w.Value = Number(current, where);
        } else if (type == "text") {
            w.Text = current;
        } else {
            throw std::runtime_error(where + ": unknown type \"" + type + "\"");
        }
        // A repeated name replaces the earlier widget, and following detail lines apply to the
        // replacement.
        last = &(widgets[w.Name] = w);
    }
    return widgets;
}

TGpWidgets LoadGpBody(const std::string& name)
{
    const std::string path = std::string(KAVELO_BODIES_DIR) + "/" + name + ".txt";
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseGpBody(text.str(), name);
}

std::vector<std::string> GpBodyNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(KAVELO_BODIES_DIR))
        if (entry.path().extension() == ".txt")
            names.push_back(entry.path().stem().string());
    // directory_iterator has no set order, so names are sorted for a repeatable test order.
    std::sort(names.begin(), names.end());
    return names;
}
