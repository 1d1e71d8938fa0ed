/*
 * Runs one kavelo-cli command line. RunCli hands the capture, measure, stack and camera commands
 * to their own runners and passes the rest to Run inside a try that turns each kind of exception
 * into a message on err and an exit status. Run splits the words into positional values and --name
 * options with Split, then checks their count and names with Expect and the output name with
 * CheckOutput. It parses every number next, and only then loads the input, transforms it and
 * writes it with SavePicture. TUsageError marks a malformed command line and adds the usage text;
 * other errors print only their message.
 */
#include "cli/CliCommands.h"

#include "cli/CliCamera.h"

#include "common/Exception.h"
#include "imaging/Crop.h"
#include "imaging/FlipReverseRotateLibrary.h"
#include "imaging/PictureFiles.h"
#include "common/SafeWrite.h"
#include "imaging/bmp.h"
#include "imaging/gfx_basedef.h"
#include "imaging/imageProcess.h"
#include "imaging/resample.h"
#include "config/uOptionsObject.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <new>
#include <ostream>
#include <set>

#include "cli/CaptureCommands.h"
#include "cli/MeasureCommands.h"
#include "cli/TagCommand.h"
#include "cli/StackCommand.h"

namespace {

// Written to err with exit status 2 after a usage error or when there are no arguments, and to out
// for help; it also lists the commands that other runners handle.
const char* const kUsage =
    "Usage: kavelo-cli COMMAND ARGUMENTS\n"
    "\n"
    "  convert IN OUT                    the same picture in the format of OUT\n"
    "  flip IN OUT                       turn the picture upside down\n"
    "  mirror IN OUT                     swap left and right\n"
    "  rotate ANGLE IN OUT               turn counter-clockwise by ANGLE (0, 90, 180, 270, ...)\n"
    "  resize WIDTH HEIGHT IN OUT [--filter NAME]\n"
    "                                    resample to WIDTH x HEIGHT pixels; NAME is Box, Triangle,\n"
    "                                    Hermite, Bell, B-Spline, Lanczos3 (default) or Mitchell\n"
    "  adjust IN OUT [--red N] [--green N] [--blue N] [--brightness N] [--contrast N]\n"
    "                                    colour offsets and contrast, each N in -255..255\n"
    "  crop X Y WIDTH HEIGHT IN OUT      keep the rectangle at X, Y (picture pixels)\n"
    "  camera list|capture OUT|download N OUT   the camera (kavelo-cli camera --help)\n"
    "  info FILE                         size, file size and EXIF data of a picture\n"
    "  calibrate IN X1 Y1 X2 Y2 LENGTH   micrometres per pixel when the line is LENGTH long\n"
    "                                    (with its unit: 1mm, 250um, 0.5cm)\n"
    "  scalebar IN OUT --pixel-size UM [--corner C] [--colour K]\n"
    "                                    burn a scale bar in (kavelo-cli scalebar --help)\n"
    "  tag IN OUT [--catalog C] [--object O] [--locality L] [--notes N] [--operator P]\n"
    "         [--pixel-size UM]          the specimen record and the pixel size (micrometres)\n"
    "                                    written into a copy of a JPEG or TIFF file, losslessly\n"
    "  stack OUT IN... [--no-align]      fuse a focus series (pictures or folders of them)\n"
    "                                    into one picture sharp throughout (stack --help)\n"
    "\n"
    "  devices                           the video capture devices and their modes\n"
    "  grab [--device NAME] [--mode WxH] OUT\n"
    "                                    one frame of the live video (the first device\n"
    "                                    and the mode it chooses unless named)\n"
    "  preview [--device NAME] [--mode WxH] [--frames N] [--screenshot PNG]\n"
    "          [--dialog NAME [--set SLIDER=N,...]] [--aid focus,exposure]\n"
    "                                    the live video in a window; Esc ends it, F or a\n"
    "                                    double click switches to full screen, A opens\n"
    "                                    the advanced settings; --dialog shows a device\n"
    "                                    dialog from there and moves its sliders; --aid\n"
    "                                    draws the focus and/or exposure aid over it\n"
    "\n"
    "IN may be a .bmp, .jpg, .jpeg, .tif or .tiff file; OUT a .bmp or .jpg/.jpeg file.\n"
    "  --quality Q                       JPEG quality of OUT, 10..100 (default 95)\n";

// Raised for a command line that does not fit any command.
struct TUsageError {
    // The reason shown before the usage text; RunCli catches it and returns kExitUsage.
    std::string message;
};

// The extension with its dot, in lower case, so "a.JPG" gives ".jpg"; a name without an extension
// gives an empty string.
std::string LowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Accepts an optional sign and decimal digits only: "+90" and "-90" parse, while "", "+", "90deg",
// "1.5" and values beyond int's range throw Exception naming what.
int ParseInt(const std::string& text, const std::string& what)
{
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars takes a leading minus but not a plus, so the plus is stepped over here.
    if (!text.empty() && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // ptr != end rejects trailing characters that from_chars stopped before.
    if (text.empty() || ec != std::errc() || ptr != end)
        throw Exception("Invalid " + what + ": \"" + text + "\" is not an integer");
    return value;
}

// Both bounds are inclusive: for quality 10..100, "10" and "100" pass and "101" throws.
int ParseRanged(const std::string& text, const std::string& what, int low, int high)
{
    const int v = ParseInt(text, what);
    if (v < low || v > high)
        throw Exception("Invalid " + what + ": " + text + " is not within " + std::to_string(low) + ".." + std::to_string(high));
    return v;
}

// Positional arguments and --name value options.
struct TCommandLine {
    std::string command;
    std::vector<std::string> positional;
    // Keyed by the name without its dashes; Split refuses a second value for the same name.
    std::map<std::string, std::string> options;

    bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// Example: "resize 640 480 a.jpg b.jpg --filter Mitchell" gives command "resize", positional {640,
// 480, a.jpg, b.jpg} and options {filter: Mitchell}. args must not be empty; RunCli checks that
// first.
TCommandLine Split(const std::vector<std::string>& args)
{
    TCommandLine cl;
    cl.command = args.front();
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A bare "--" and single-dash words such as "-5" stay positional, so negative numbers can
        // be given as arguments.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a.substr(2), value;
            const std::size_t eq = name.find('=');
            // "--quality=80" carries its value inline; an empty value after "=" is kept as an
            // empty string.
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            } else {
                // Otherwise the next word is the value, even if it begins with "--".
                if (i + 1 >= args.size())
                    throw TUsageError{"option --" + name + " needs a value"};
                value = args[++i];
            }
            // Checked for both forms, so "--quality 80 --quality=90" is a usage error.
            if (cl.options.count(name))
                throw TUsageError{"option --" + name + " given twice"};
            cl.options[name] = value;
        } else {
            cl.positional.push_back(a);
        }
    }
    return cl;
}

// allowed is taken by value, so "quality" can be added without touching the caller's set. The
// count is checked before the option names.
void Expect(const TCommandLine& cl, std::size_t positional, std::set<std::string> allowed)
{
    if (cl.positional.size() != positional)
        throw TUsageError{cl.command + " takes " + std::to_string(positional) + " arguments, not "
                          + std::to_string(cl.positional.size())};
    // info writes no picture and tag copies the file as it is, so only the other commands accept
    // --quality.
    if (cl.command != "info" && cl.command != "tag")
        allowed.insert("quality");
    for (const auto& [name, value] : cl.options)
        if (!allowed.count(name))
            throw TUsageError{"unknown option --" + name + " for " + cl.command};
}

// The main window's own loader, with its limits.
TBitmap LoadInput(const std::string& path)
{
    return LoadPictureFile(path);
}

// Checked before any work, so a bad name does not cost a long operation.
void CheckOutput(const TCommandLine& cl, const std::string& out)
{
    // Runs after Expect but before any number is parsed or the picture is read.
    const std::string ext = LowerExtension(out);
    if (ext != ".bmp" && !IsJpegName(out))
        throw Exception("Cannot write \"" + out + "\": only .bmp, .jpg and .jpeg files can be written");
    // --quality with .bmp output is a usage error rather than being ignored.
    if (cl.Has("quality") && !IsJpegName(out))
        throw TUsageError{"--quality applies to JPEG output only"};
}

void SaveOutput(const TCommandLine& cl, const std::string& out, const TBitmap& picture)
{
    // Without --quality the JPEG quality is 95; the option's text is parsed and range-checked
    // here, at save time, and SavePicture does not use it for a bitmap.
    const int quality = cl.Has("quality") ? ParseRanged(cl.options.at("quality"), "quality", 10, 100) : 95;
    SavePicture(out, picture, quality);
}

// Loads the picture first, so an unreadable file fails before its size and metadata are looked up;
// after width, height and file size it prints one "Caption: Value" line per EXIF entry.
int Info(const TCommandLine& cl, std::ostream& out)
{
    const std::string& path = cl.positional[0];
    const TBitmap picture = LoadInput(path);
    TPictureOptions record;
    record.SetFileName(std::filesystem::path(path).filename().string());
    // std::filesystem::file_size throws filesystem_error on failure, which RunCli reports with the
    // path.
    record.FileSize = static_cast<long long>(std::filesystem::file_size(path));
    record.ReadMetadataFromFile(path);
    out << "Width: " << picture.Width() << "\n"
        << "Height: " << picture.Height() << "\n"
        << "File size: " << record.SizeText() << "\n";
    if (record.HasExif())
        for (const TExifEntry& e : record.ExifEntries())
            out << e.Caption << ": " << e.Value << "\n";
    return kExitOk;
}

// The order of checks lets a wrong argument fail at once, before a possibly large picture is
// loaded and processed.
int Run(const std::vector<std::string>& args, std::ostream& out)
{
    const TCommandLine cl = Split(args);
    const std::string& c = cl.command;
    if (c == "info") {
        // info takes one FILE and no options, not even --quality.
        Expect(cl, 1, {});
        return Info(cl, out);
    }
    if (c == "tag") {
        // TagCommand receives the whole option map; names outside this list are refused here
        // first.
        Expect(cl, 2, {"catalog", "object", "locality", "notes", "operator", "pixel-size"});
        TagCommand(cl.positional[0], cl.positional[1], cl.options);
        return kExitOk;
    }

    // Every other command ends in IN OUT.
    std::size_t leading = 0;
    // allowed stays empty for commands without options of their own, and Expect adds "quality".
    // leading counts the values before IN and OUT: 1 for rotate, 2 for resize, 4 for crop.
    std::set<std::string> allowed;
    if (c == "convert" || c == "flip" || c == "mirror") {
    } else if (c == "rotate") {
        leading = 1;
    } else if (c == "resize") {
        leading = 2;
        allowed = {"filter"};
    } else if (c == "adjust") {
        allowed = {"red", "green", "blue", "brightness", "contrast"};
    } else if (c == "crop") {
        leading = 4;
    } else {
        throw TUsageError{"unknown command \"" + c + "\""};
    }
    // Example: "rotate 90 a.bmp b.jpg" needs leading + 2 = 3 positional values; IN is p[1] and OUT
    // is p[2].
    Expect(cl, leading + 2, allowed);
    const std::vector<std::string>& p = cl.positional;
    const std::string& in = p[leading];
    const std::string& outPath = p[leading + 1];
    CheckOutput(cl, outPath);

    // Arguments are checked before the picture is read.
    int a[4] = {0, 0, 0, 0};
    // The default filter; only a name given with --filter is looked up and checked for null below.
    const TResampleFilter* filter = FindResampleFilter("Lanczos3");
    TAdjustValues adjust;
    if (c == "rotate") {
        // The angle is passed to Rotate90 unchanged; any check of its value happens there.
        a[0] = ParseInt(p[0], "angle");
    } else if (c == "resize") {
        a[0] = ParseInt(p[0], "width");
        a[1] = ParseInt(p[1], "height");
        if (a[0] < 1 || a[1] < 1)
            throw Exception("Invalid size " + p[0] + " x " + p[1] + ": both must be at least 1");
        // Called with the target size before the input is loaded, so a size it rejects fails
        // before any reading.
        TBitmap::CheckSize(a[0], a[1], TPixelFormat::pf24bit);
        if (cl.Has("filter")) {
            filter = FindResampleFilter(cl.options.at("filter"));
            if (!filter)
                throw Exception("Unknown filter \"" + cl.options.at("filter")
                                + "\" (Box, Triangle, Hermite, Bell, B-Spline, Lanczos3, Mitchell)");
        }
    } else if (c == "adjust") {
        // A missing option means 0; a given one must lie within -255..255, and its error names it
        // with its dashes, e.g. "--red".
        auto value = [&](const char* name) {
            return cl.Has(name) ? ParseRanged(cl.options.at(name), std::string("--") + name, -255, 255) : 0;
        };
        adjust.Red = value("red");
        adjust.Green = value("green");
        adjust.Blue = value("blue");
        adjust.Brightness = value("brightness");
        adjust.Contrast = value("contrast");
    } else if (c == "crop") {
        // Crop values are parsed as plain integers here; any check against the picture's size is
        // left to CropPicture.
        const char* names[4] = {"X", "Y", "width", "height"};
        for (int i = 0; i < 4; ++i)
            a[i] = ParseInt(p[static_cast<std::size_t>(i)], names[i]);
    }

    // Only now is the input read, after every argument has passed its checks.
    TBitmap picture = LoadInput(in);
    TBitmap result;
    // convert moves the loaded picture into result unchanged, so only the encoding differs.
    if (c == "convert")
        result = std::move(picture);
    else if (c == "flip")
        result = FlipReverse(true, false, picture);
    else if (c == "mirror")
        result = FlipReverse(false, true, picture);
    else if (c == "rotate")
        result = Rotate90(a[0], picture);
    else if (c == "resize") {
        // The destination is made at the requested size without clearing it; Resample fills it
        // from picture with the filter's function and reach.
        result = TBitmap(a[0], a[1], TPixelFormat::pf24bit, TBitmap::NoInit);
        Resample(picture, result, filter->Function, filter->Reach);
    } else if (c == "adjust")
        result = ApplyAdjustments(picture, adjust);
    else
        result = CropPicture(picture, a[0], a[1], a[2], a[3]);
    picture = TBitmap(); // free the input before encoding
    SaveOutput(cl, outPath, result);
    return kExitOk;
}

} // namespace

// Compares the lower-cased extension, so "X.JPEG" counts and "x.jpe" does not.
bool IsJpegName(const std::string& path)
{
    const std::string e = LowerExtension(path);
    return e == ".jpg" || e == ".jpeg";
}

// For JPEG the whole file is encoded in memory and then written by one WriteFileAtomically call;
// any other name is written as a bitmap by SaveBMPFile, and jpegQuality is unused.
void SavePicture(const std::string& path, const TBitmap& picture, int jpegQuality)
{
    if (IsJpegName(path)) {
        const std::vector<std::uint8_t> bytes = EncodePictureAsJPEG(picture, jpegQuality);
        WriteFileAtomically(path, bytes.data(), bytes.size());
    } else {
        SaveBMPFile(path, picture);
    }
}

// Capture and measure names are tested before the help words, and help counts only as the sole
// argument, so "convert --help" reaches Run, where --help lacks a value and is a usage error.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << kUsage;
        return kExitUsage;
    }
    if (IsCaptureCommand(args[0]))
        return RunCaptureCommand(args, out, err);
    if (IsMeasureCommand(args[0]))
        return RunMeasureCommand(args, out, err);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out << kUsage;
        return kExitOk;
    }
    if (args[0] == "stack")
        return RunStackCommand(args, out, err);
    if (args[0] == "camera")
        return RunCameraCommand({args.begin() + 1, args.end()}, out, err);
    // Only Run's exceptions are caught here; TUsageError returns kExitUsage, and every other
    // caught exception falls through to kExitError.
    try {
        return Run(args, out);
    } catch (const TUsageError& e) {
        err << "kavelo-cli: " << e.message << "\n\n" << kUsage;
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        err << "kavelo-cli: Not enough memory\n";
    } catch (const std::filesystem::filesystem_error& e) {
        // Reported by its system message and the first path it carries, such as the file given to
        // info.
        err << "kavelo-cli: " << e.code().message() << ": \"" << e.path1().string() << "\"\n";
    } catch (const std::exception& e) {
        err << "kavelo-cli: " << e.what() << "\n";
    }
    return kExitError;
}
