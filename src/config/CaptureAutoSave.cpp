/*
 * Picks file names for captured pictures and saves them into the save folder. TNameSequence
 * expands the naming pattern for Counter and Counter+1. Different results mean the pattern counts,
 * so each attempt moves the counter on; otherwise _2, _3 and so on are appended. NextCaptureName
 * only probes for a free name. AutoSaveCapture tags the bytes, creates the folder and writes
 * through WriteNewFileAtomically, which refuses existing names, so a name taken between tries is
 * simply skipped. AutoSaveCaptureIfOn builds the request from the options and keeps the advanced
 * counter.
 */
#include "config/CaptureAutoSave.h"

#include "common/Exception.h"
#include "common/SafeWrite.h"
#include "config/PictureTagging.h"
#include "config/uOptionsObject.h"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

// Enough for a busy day's names; beyond this something is wrong.
constexpr int MaxAttempts = 100000;

std::string Extension(const std::string& cameraName)
{
    // Only .tif or .tiff, in any case, keeps a TIFF extension; any other name, including one
    // without an extension, gets .jpg. For example, shot.TIFF gives .tif.
    std::string ext = std::filesystem::path(cameraName).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ext == ".tif" || ext == ".tiff")
        return ".tif";
    return ".jpg";
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / name).string();
}

// The candidate name for one attempt. attempt 0 uses the counter as given;
// later ones move the counter on, or number the name when the pattern has
// no counter.
struct TCandidate {
    std::string FileName;
    int Counter;
};

class TNameSequence {
public:
    explicit TNameSequence(const TAutoSaveRequest& request) : request_(request)
    {
        const TPatternName first = Expand(request.Naming.Counter);
        error_ = first.Error;
        base_ = first.Name;
        if (error_.empty()) {
            const TPatternName second = Expand(request.Naming.Counter + 1);
            // If the Counter+1 expansion fails or repeats the first name, counted_ stays false and
            // attempts get numbered suffixes instead.
            counted_ = second.Ok() && second.Name != first.Name;
        }
    }
    const std::string& Error() const { return error_; }

    TCandidate At(int attempt) const
    {
        const std::string ext = Extension(request_.CameraName);
        // Counted example: with counter 7, attempt 2 uses counter 9. Uncounted example: attempts
        // 0, 1 and 2 give base, base_2 and base_3, each reporting the given counter.
        if (counted_) {
            const int counter = request_.Naming.Counter + attempt;
            return {Expand(counter).Name + ext, counter};
        }
        if (attempt == 0)
            return {base_ + ext, request_.Naming.Counter};
        return {base_ + "_" + std::to_string(attempt + 1) + ext, request_.Naming.Counter};
    }

private:
    TPatternName Expand(int counter) const
    {
        return ExpandFileNamePattern(request_.Naming.Pattern, request_.Record, counter, request_.Time);
    }

    // Only a reference is held, so the request must outlive the sequence; both callers build the
    // sequence locally from their parameter.
    const TAutoSaveRequest& request_;
    std::string error_;
    std::string base_;
    bool counted_ = false;
};

[[noreturn]] void NoFreeName()
{
    throw Exception("No free file name is left for the name pattern in the save folder.");
}

} // namespace

TCaptureName NextCaptureName(const TAutoSaveRequest& request)
{
    const TNameSequence names(request);
    // A pattern error is returned in the result here, where AutoSaveCapture raises it.
    if (!names.Error().empty())
        return {{}, request.Naming.Counter, names.Error()};
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const TCandidate candidate = names.At(attempt);
        std::error_code ec;
        // exists() with an error code returns false on failure, so a path that cannot be checked
        // counts as free.
        if (!std::filesystem::exists(Joined(request.Folder, candidate.FileName), ec))
            return {candidate.FileName, candidate.Counter, {}};
    }
    return {{}, request.Naming.Counter, "No free file name is left for the name pattern in the save folder."};
}

TAutoSaveResult AutoSaveCapture(const TAutoSaveRequest& request, const std::vector<std::uint8_t>& cameraBytes)
{
    const TNameSequence names(request);
    if (!names.Error().empty())
        throw Exception(names.Error());
    if (request.Folder.empty())
        throw Exception("No save folder is set for saving captures.");
    // Tagging happens once before the loop, and every attempt writes the same bytes.
    const std::vector<std::uint8_t> tagged = TagPictureBytes(cameraBytes, request.Record, request.UmPerPixel);
    std::error_code ec;
    std::filesystem::create_directories(request.Folder, ec);
    if (ec)
        throw EFileError("Cannot create the save folder \"" + request.Folder + "\": " + ec.message());
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const TCandidate candidate = names.At(attempt);
        const std::string path = Joined(request.Folder, candidate.FileName);
        // False means the name already existed, so the next candidate is tried. The returned
        // counter is one past the counter used, which also moves the counter on for a pattern
        // without one.
        if (WriteNewFileAtomically(path, tagged.data(), tagged.size()))
            return {path, candidate.Counter + 1};
    }
    NoFreeName();
}

std::string AutoSaveCaptureIfOn(TOptions& options, const std::string& cameraName,
                                const std::vector<std::uint8_t>& cameraBytes, double umPerPixel)
{
    if (!options.Naming.AutoSave)
        return {};
    TAutoSaveRequest request;
    request.Folder = options.SaveFolder;
    request.CameraName = cameraName;
    request.Record = options.Record;
    request.Naming = options.Naming;
    request.UmPerPixel = umPerPixel;
    request.Time = NameTimeNow();
    const TAutoSaveResult saved = AutoSaveCapture(request, cameraBytes);
    // The counter moves only after a successful save. A failed save raises from AutoSaveCapture
    // and leaves options unchanged.
    options.Naming.Counter = saved.NextCounter;
    // Kept at once rather than at exit, so after a crash the counter does not
    // go back to names already used.
    if (!options.NoSave) {
        // A failure here is reported but not raised, because the picture is already on disk.
        try {
            SaveSpecimenSettings(TOptions::ConfigXmlPath(), options.Record, options.Naming);
        } catch (const std::exception& e) {
            // The picture is saved; the counter is kept again at exit.
            std::cerr << "Kavelo: the name counter could not be kept in config.xml: " << e.what() << '\n';
        }
    }
    return saved.Path;
}
