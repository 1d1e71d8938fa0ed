/*
 * Runs the stack command. Stack parses its own options, expands folders into their picture files
 * with Inputs, checks OUT's name and that it is none of the inputs, then has TFocusStack fuse the
 * series and SavePicture write it. While fusing, TInterruptGuard routes SIGINT and SIGTERM to a
 * handler that only sets g_interrupted, and the progress callback polls that flag to cancel the
 * stack. RunStackCommand handles help and turns exceptions into messages and exit statuses.
 */
#include "cli/StackCommand.h"

#include "cli/CliCommands.h"
#include "imaging/FocusStack.h"
#include "imaging/PictureFiles.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <charconv>
#include <filesystem>
#include <new>
#include <ostream>

namespace fs = std::filesystem;

namespace {

const char* const kStackUsage =
    "Usage: kavelo-cli stack OUT IN... [--no-align] [--quality Q]\n"
    "\n"
    "Fuses a focus series into one picture that is sharp wherever one of the\n"
    "shots was (align_image_stack of hugin-tools, then enfuse). Each IN is a\n"
    "picture (.jpg, .jpeg, .tif, .tiff, .bmp) or a folder, whose pictures are\n"
    "taken in name order; all must be of one size. OUT is a .jpg/.jpeg or .bmp file.\n"
    "  --no-align    the shots line up already (a camera fixed to its stand)\n"
    "  --quality Q   JPEG quality of OUT, 10..100 (default 95)\n";

struct TStackUsageError {
    std::string message;
};

// The signal handler writes it and the progress callback reads it, so it is atomic.
std::atomic<bool> g_interrupted{false};

// Only sets the flag; the cancelling happens later, in the progress callback.
extern "C" void OnInterrupt(int)
{
    g_interrupted = true;
}

// Ctrl+C stops the tools and removes their files instead of leaving them behind.
class TInterruptGuard {
public:
    // Clears a flag left from an earlier run, then installs the handler for SIGINT and SIGTERM
    // with no flags, keeping the previous actions to put back.
    TInterruptGuard()
    {
        g_interrupted = false;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    // Restores the actions the constructor saved, so the handler is in force only while the guard
    // lives.
    ~TInterruptGuard()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// The pictures of IN: a file as it is, a folder's picture files in name order.
std::vector<std::string> Inputs(const std::vector<std::string>& named)
{
    // Named files keep their given order and each folder's pictures go in at its place; a path
    // that is not a folder, or cannot be checked, is taken as a file and fails later if
    // unreadable.
    std::vector<std::string> files;
    for (const std::string& in : named) {
        std::error_code ec;
        if (!fs::is_directory(in, ec)) {
            files.push_back(in);
            continue;
        }
        std::vector<std::string> found;
        // Only the folder's own entries are read, not subfolders. Without an error_code the
        // iterator throws filesystem_error, which RunStackCommand reports with the path.
        for (const fs::directory_entry& e : fs::directory_iterator(in))
            if (e.is_regular_file() && IsPictureFileName(e.path().string()))
                found.push_back(e.path().string());
        if (found.empty())
            throw Exception("The folder \"" + in + "\" holds no pictures");
        // Sorted by full path string, character by character: "shot10.jpg" comes before
        // "shot2.jpg".
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

int Stack(const std::vector<std::string>& args, std::ostream& err)
{
    std::vector<std::string> positional;
    bool align = true;
    int quality = 95;
    bool qualityGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--no-align") {
            align = false;
        } else if (a == "--quality" || a.rfind("--quality=", 0) == 0) {
            std::string value;
            if (a == "--quality") {
                if (i + 1 >= args.size())
                    throw TStackUsageError{"option --quality needs a value"};
                value = args[++i];
            } else {
                value = a.substr(10);
            }
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), quality);
            if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || quality < 10
                || quality > 100)
                throw Exception("Invalid quality: \"" + value + "\" is not within 10..100");
            qualityGiven = true;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            throw TStackUsageError{"unknown option " + a + " for stack"};
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 2)
        throw TStackUsageError{"stack takes OUT and at least one IN"};
    // OUT comes first, then one or more IN.
    const std::string& outPath = positional[0];
    const std::string ext = fs::path(outPath).extension().string();
    if (!IsJpegName(outPath) && ext != ".bmp" && ext != ".BMP")
        throw Exception("Cannot write \"" + outPath + "\": only .bmp, .jpg and .jpeg files can be written");
    if (qualityGiven && !IsJpegName(outPath))
        throw TStackUsageError{"--quality applies to JPEG output only"};
    const std::vector<std::string> inputs = Inputs({positional.begin() + 1, positional.end()});
    // weakly_canonical resolves ".", ".." and symlinks of existing parts, so "./a.jpg" and "a.jpg"
    // count as the same file.
    for (const std::string& in : inputs)
        if (fs::weakly_canonical(in) == fs::weakly_canonical(outPath))
            throw Exception("\"" + outPath + "\" is one of the pictures of the series; choose another OUT");

    TFocusStack stack;
    stack.SetAlign(align);
    // Progress is printed only when standard error is a terminal, so a script that redirects it
    // gets none.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    std::string shown;
    TInterruptGuard interrupts;
    // Cancel is requested only when the stack reports progress, so a signal takes effect at its
    // next report. One line is printed per new label, showing the percent of its first report.
    stack.SetProgress([&](const std::string& label, int percent) {
        if (g_interrupted)
            stack.Cancel();
        if (terminal && label != shown) {
            err << label << "... " << percent << "%\n" << std::flush;
            shown = label;
        }
    });
    const TBitmap fused = stack.Fuse(inputs);
    SavePicture(outPath, fused, quality);
    return kExitOk;
}

} // namespace

int RunStackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // args[0] is "stack" and is dropped; help counts only as the sole remaining word.
    if (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h")) {
        out << kStackUsage;
        return kExitOk;
    }
    try {
        return Stack(rest, err);
    } catch (const TStackUsageError& e) {
        err << "kavelo-cli: " << e.message << "\n\n" << kStackUsage;
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        err << "kavelo-cli: Not enough memory\n";
    } catch (const fs::filesystem_error& e) {
        err << "kavelo-cli: " << e.code().message() << ": \"" << e.path1().string() << "\"\n";
    } catch (const std::exception& e) {
        err << "kavelo-cli: " << e.what() << "\n";
    }
    return kExitError;
}
