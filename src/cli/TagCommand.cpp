/*
 * Builds a TSpecimenRecord and an optional pixel size from the tag options, refuses an empty
 * request or a record that CheckRecord reports problems with, then reads IN within
 * MaxPictureFileBytes, has TagPictureBytes add the tags and writes the result to OUT with
 * WriteFileAtomically. Every check comes before OUT is written.
 */
#include "cli/TagCommand.h"

#include "common/Exception.h"
#include "common/SafeWrite.h"
#include "config/PictureTagging.h"
#include "imaging/FileBytes.h"

#include <charconv>
#include <cmath>

namespace {

// The text must parse completely as a finite number and lie within MinPixelSizeUm..MaxPixelSizeUm,
// both inclusive.
double ParsePixelSize(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        throw Exception("Invalid pixel size: \"" + text + "\" is not a number of micrometres");
    if (value < MinPixelSizeUm || value > MaxPixelSizeUm)
        throw Exception("Invalid pixel size: " + text + " is not within 0.001..1000000 micrometres");
    return value;
}

// A missing option gives an empty string, the same as an option given empty.
std::string Option(const std::map<std::string, std::string>& options, const char* name)
{
    const auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
}

} // namespace

void TagCommand(const std::string& in, const std::string& out, const std::map<std::string, std::string>& options)
{
    // 0.0 stands for no pixel size in the emptiness check below and in the call to
    // TagPictureBytes.
    const double umPerPixel = options.count("pixel-size") ? ParsePixelSize(options.at("pixel-size")) : 0.0;
    TSpecimenRecord record;
    record.Catalog = Option(options, "catalog");
    record.Object = Option(options, "object");
    record.Locality = Option(options, "locality");
    record.Notes = Option(options, "notes");
    record.Operator = Option(options, "operator");
    if (record.Empty() && umPerPixel == 0)
        throw Exception("Nothing to write: give at least one of --catalog, --object, --locality, --notes, "
                        "--operator or --pixel-size");
    // Only the first problem is reported, since the loop throws on its first pass.
    for (const TRecordProblem& problem : CheckRecord(record))
        throw Exception(problem.Message);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(in, MaxPictureFileBytes);
    std::vector<std::uint8_t> tagged;
    try {
        tagged = TagPictureBytes(bytes, record, umPerPixel);
    } catch (const Exception& e) {
        // TagPictureBytes' message is prefixed with the input name so the failing file is named.
        throw Exception("Cannot tag \"" + in + "\": " + e.what());
    }
    WriteFileAtomically(out, tagged.data(), tagged.size());
}
