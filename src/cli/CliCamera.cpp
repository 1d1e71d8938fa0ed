/*
 * Implements the camera subcommands count, list, capture and download on top of the TTarnDLL
 * library wrapper. RunCameraCommand prints help or calls Run, which takes --keep out of the
 * arguments and dispatches on the command word and the word count. Usage errors end with
 * kExitUsage and the usage text; other failures end with kExitError and the message built by Why.
 * Every command but count opens a TConnection, which checks for a camera, connects, and
 * disconnects when it goes out of scope. When writing a captured picture fails, Unsaved reports
 * where the picture is left and may keep a copy in the unsaved folder.
 */
#include "cli/CliCamera.h"

#include "cli/CliCommands.h"
#include "common/SafeWrite.h"
#include "camera/TarnDLL.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <exception>
#include <new>
#include <ostream>

namespace {

namespace fs = std::filesystem;

// Printed for help and after every usage error.
const char* const kCameraUsage =
    "Usage: kavelo-cli camera COMMAND\n"
    "\n"
    "  count                 how many cameras the library finds\n"
    "  list                  the pictures on the camera: number, file name, size\n"
    "  capture OUT [--keep]  take a picture and write the camera's file to OUT; only\n"
    "                        once OUT is written is the picture released from the\n"
    "                        camera; --keep leaves it on the memory card. A picture\n"
    "                        that cannot be written and that the camera no longer\n"
    "                        holds is kept in $XDG_DATA_HOME/Kavelo/unsaved\n"
    "  download N OUT        write picture N (1 is the oldest) to OUT, byte for byte\n"
    "\n"
    "The camera library is libTarnDLL.so beside kavelo-cli, or the one KAVELO_TARNDLL\n"
    "names; KAVELO_GPHOTO2_PORT picks the camera (\"ptpip:HOST:PORT\", \"disk:/folder\").\n";

// Kept apart from camera errors so that RunCameraCommand can add the usage text and return
// kExitUsage.
struct TCameraUsageError {
    std::string message;
};

// A failure's text with the library's reason, which a property error keeps apart.
std::string Why(const std::exception& e)
{
    // Only an ECameraError with a non-empty reason that differs from what() gets ": reason"
    // appended, so the same text is never printed twice.
    const auto* camera = dynamic_cast<const ECameraError*>(&e);
    if (camera && !camera->Reason().empty() && camera->Reason() != e.what())
        return std::string(e.what()) + ": " + camera->Reason();
    return e.what();
}

// A connection that is closed however the command ends.
class TConnection {
public:
    // A count of zero or below throws before Connect. A throwing constructor skips the destructor,
    // so DisConnect only follows a Connect that returned.
    TConnection()
    {
        const std::int32_t cameras = tarn_.GetPropCameraCount();
        if (cameras <= 0)
            throw ECameraError("No camera is found");
        tarn_.Connect();
    }
    // Exceptions are swallowed because this may run during unwinding from another error, where an
    // escaping exception would terminate the program.
    ~TConnection()
    {
        try {
            tarn_.DisConnect();
        } catch (...) {
        }
    }
    TTarnDLL& operator*() { return tarn_; }
    TTarnDLL* operator->() { return &tarn_; }

private:
    TTarnDLL tarn_;
};

void Save(const std::string& path, const TTarnDLL& tarn)
{
    // Writes whatever the last Download left in PictureStream.
    const auto& bytes = tarn.PictureStream.Bytes();
    WriteFileAtomically(path, bytes.data(), bytes.size());
}

// Where the pictures go that could not be written where asked and that the
// camera no longer holds: $XDG_DATA_HOME/Kavelo/unsaved (~/.local/share).
fs::path UnsavedFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is an absolute path. Otherwise HOME is used, and the
    // current directory when HOME is unset or empty.
    if (data && *data == '/')
        return fs::path(data) / "Kavelo" / "unsaved";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "Kavelo" / "unsaved";
}

// A file name in folder that no earlier copy has: the time, then the camera's name.
fs::path FreeName(const fs::path& folder, const std::string& cameraName)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // filename() strips any directory part of the camera's name, so the copy stays inside folder;
    // an empty name becomes "picture.jpg".
    std::string name = fs::path(cameraName).filename().string();
    if (name.empty())
        name = "picture.jpg";
    // The first candidate is "STAMP-NAME"; while that exists, "STAMP-2-NAME", "STAMP-3-NAME" and
    // so on are tried.
    for (int n = 1;; ++n) {
        const fs::path candidate =
            folder / (std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : "") + "-" + name);
        if (!fs::exists(candidate))
            return candidate;
    }
}

// What became of a captured picture the command could not write: still on the
// camera, or, where only this process holds it, a copy kept for the user.
std::string Unsaved(TTarnDLL& camera, bool keep)
{
    bool onlyHere = false;
    try {
        // With --keep, or when the query throws, the picture counts as still on the camera.
        onlyHere = !keep && camera.CaptureInLibrary();
    } catch (const std::exception&) {
        // Cannot tell: the camera keeps what it has.
    }
    if (!onlyHere)
        return "The picture is still in the camera.";
    // An empty stream means nothing was downloaded that could be kept.
    if (camera.PictureStream.Size() == 0)
        return "The camera handed the picture over at once and it could not be downloaded: it is lost.";
    try {
        const fs::path folder = UnsavedFolder();
        fs::create_directories(folder);
        const fs::path copy = FreeName(folder, camera.PictureFileName);
        Save(copy.string(), camera);
        return "The camera no longer holds the picture; it is saved as " + copy.string() + ".";
    } catch (const std::exception& e) {
        // This returns text instead of throwing, so the caller still reports the original failure
        // along with this one.
        return "The camera no longer holds the picture, and no copy could be kept either: " + std::string(e.what());
    }
}

int List(std::ostream& out)
{
    TConnection camera;
    const std::int32_t count = camera->GetPropPicCount();
    const std::int32_t room = camera->GetRemainCount();
    out << "Pictures: " << count << "\n"
        << "Room for: " << room << " more\n";
    // Pictures are numbered from 1; each is selected before its name and size are read.
    for (std::int32_t i = 1; i <= count; ++i) {
        camera->SetPropCurrentPicture(i);
        const std::string name = camera->GetPropFileName();
        out << i << "  " << name << "  " << camera->GetPropPicSize() << " bytes\n";
    }
    return kExitOk;
}

int Capture(const std::string& path, bool keep)
{
    TConnection camera;
    // A full card is refused before the capture properties are touched.
    if (camera->GetRemainCount() <= 0)
        throw ECameraError("Memory card is full");
    // As the panel does: a picture not to be kept is the camera's only one
    // until it is released.
    TCaptureProp original{};
    // original is kept so that it can be restored once the picture is released.
    camera->GetCaptureProp(original);
    TCaptureProp capture = original;
    capture.CaptureMode = keep ? 1 : 2;
    camera->SetCaptureProp(capture);
    camera->Capture(0);
    // From here on a failure leaves the picture where the camera put it.
    try {
        camera->Download(-1);
        if (camera->PictureStream.Size() == 0)
            throw ECameraError("The camera gave an empty picture");
        Save(path, *camera);
    } catch (const std::exception& e) {
        throw Exception(Why(e) + "\n" + Unsaved(*camera, keep));
    }
    // Released only without --keep; with --keep the picture stays on the card.
    if (!keep) {
        try {
            camera->ReleaseCapture();
            camera->SetCaptureProp(original);
        } catch (const std::exception& e) {
            // The file is already written, so the message names it along with the release failure.
            throw Exception("The picture is in " + path + ", but the camera did not release it: " + Why(e));
        }
    }
    return kExitOk;
}

int Download(const std::string& number, const std::string& path)
{
    int n = 0;
    // The whole text must be digits: "+3", " 3" and "3x" are refused, and a value too large for
    // int sets ec. The check runs before connecting, so a bad number is a usage error that never
    // touches the camera.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || n < 1)
        throw TCameraUsageError{"picture number \"" + number + "\" is not a number from 1 on"};
    TConnection camera;
    const std::int32_t count = camera->GetPropPicCount();
    // A number past the count is a camera error, not a usage error.
    if (n > count)
        throw ECameraError("There is no picture " + number + ": the camera holds " + std::to_string(count));
    camera->Download(n);
    Save(path, *camera);
    return kExitOk;
}

int Run(const std::vector<std::string>& args, std::ostream& out)
{
    std::vector<std::string> words;
    bool keep = false;
    // --keep may stand anywhere. Any other argument starting with "-" and longer than one
    // character is an unknown option, while "-" alone is a word.
    for (const std::string& a : args) {
        if (a == "--keep")
            keep = true;
        else if (a.size() > 1 && a[0] == '-')
            throw TCameraUsageError{"unknown option " + a};
        else
            words.push_back(a);
    }
    const std::string command = words.empty() ? "" : words[0];
    if (keep && command != "capture")
        throw TCameraUsageError{"--keep applies to capture only"};
    if (command == "count" && words.size() == 1) {
        // count needs no connection; a negative count prints as 0.
        TTarnDLL tarn;
        out << std::max(0, tarn.GetPropCameraCount()) << "\n";
        return kExitOk;
    }
    if (command == "list" && words.size() == 1)
        return List(out);
    if (command == "capture" && words.size() == 2)
        return Capture(words[1], keep);
    if (command == "download" && words.size() == 3)
        return Download(words[1], words[2]);
    // A known command with the wrong number of words gets a message that names it.
    if (command == "count" || command == "list" || command == "capture" || command == "download")
        throw TCameraUsageError{"wrong number of arguments for camera " + command};
    throw TCameraUsageError{command.empty() ? "camera needs a command" : "unknown camera command \"" + command + "\""};
}

} // namespace

int RunCameraCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // Help is given only when it is the sole argument.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out << kCameraUsage;
        return kExitOk;
    }
    try {
        return Run(args, out);
    } catch (const TCameraUsageError& e) {
        err << "kavelo-cli: " << e.message << "\n\n" << kCameraUsage;
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        err << "kavelo-cli: Not enough memory\n";
    } catch (const std::exception& e) {
        err << "kavelo-cli: " << Why(e) << "\n";
    }
    return kExitError;
}
