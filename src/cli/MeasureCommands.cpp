/*
 * Runs the calibrate and scalebar commands for RunMeasureCommand, which writes help to out, turns
 * TMeasureUsage into the usage text with status 2 and other exceptions into a message with status
 * 1. calibrate parses four line ends and a length with its unit, checks the ends against the
 * loaded picture and prints micrometres per pixel from PixelSizeFromLine. scalebar parses its own
 * options, checks every value and the output name, creates an offscreen Qt application when none
 * exists, then loads the picture, burns the bar in and saves it.
 */
#include "cli/MeasureCommands.h"

#include "cli/CliCommands.h"
#include "common/Exception.h"
#include "imaging/PictureFiles.h"
#include "imaging/PixelSize.h"
#include "imaging/ScaleBarPainter.h"

#include <QGuiApplication>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <ostream>

namespace {

const char* const kMeasureUsage =
    "Usage: kavelo-cli calibrate IN X1 Y1 X2 Y2 LENGTH\n"
    "       kavelo-cli scalebar IN OUT --pixel-size UM [--corner C] [--colour K] [--quality Q]\n"
    "  LENGTH   the line's real length with its unit: 1mm, 250um, 0.5cm\n"
    "  UM       micrometres per pixel of IN\n"
    "  C        bottom-right (default), bottom-left, top-right, top-left\n"
    "  K        auto (default), white, black\n";

struct TMeasureUsage {
    std::string message;
};

// Rejects empty text, trailing characters, a leading plus and infinite or NaN results, so "1e999"
// and "inf" fail as well as "12px".
double ParseNumber(const std::string& text, const std::string& what)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw Exception("Invalid " + what + ": \"" + text + "\" is not a number");
    return value;
}

// args[0] is "calibrate", so the seven words are it followed by IN, X1, Y1, X2, Y2 and LENGTH.
// Every number is parsed before the picture is loaded.
int Calibrate(const std::vector<std::string>& args, std::ostream& out)
{
    if (args.size() != 7)
        throw TMeasureUsage{"calibrate takes 6 arguments, not " + std::to_string(args.size() - 1)};
    const char* names[4] = {"X1", "Y1", "X2", "Y2"};
    double p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = ParseNumber(args[std::size_t(i) + 2], names[i]);
    const double length = ParseLength(args[6]);
    const TBitmap picture = LoadPictureFile(args[1]);
    // Line ends may sit anywhere on the picture, up to its far edges.
    for (int i = 0; i < 4; ++i) {
        // Even indexes are X values checked against the width, odd ones Y values checked against
        // the height; on a 640 x 480 picture X2 = 640 passes and X2 = 640.5 fails.
        const double limit = (i % 2 == 0) ? picture.Width() : picture.Height();
        if (p[i] < 0 || p[i] > limit)
            throw Exception(std::string(names[i]) + " = " + args[std::size_t(i) + 2] + " lies outside the picture (" +
                            std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) + ")");
    }
    const double umpp = PixelSizeFromLine(p[0], p[1], p[2], p[3], length);
    char line[64];
    // Six significant digits, so 2.5 prints as "2.5" and 1234567 as "1.23457e+06".
    std::snprintf(line, sizeof line, "%.6g", umpp);
    out << line << "\n";
    return kExitOk;
}

TScaleBarCorner ParseCorner(const std::string& text)
{
    // The names' order must match TScaleBarCorner's values, since the index is converted to the
    // enum directly; the same holds for ParseColour.
    const char* names[] = {"bottom-right", "bottom-left", "top-right", "top-left"};
    for (int i = 0; i < 4; ++i)
        if (text == names[i])
            return TScaleBarCorner(i);
    throw TMeasureUsage{"unknown corner \"" + text + "\""};
}

TScaleBarColour ParseColour(const std::string& text)
{
    const char* names[] = {"auto", "white", "black"};
    for (int i = 0; i < 3; ++i)
        if (text == names[i])
            return TScaleBarColour(i);
    throw TMeasureUsage{"unknown colour \"" + text + "\""};
}

int ScaleBar(const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    std::string pixelSize, corner = "bottom-right", colour = "auto", quality = "95";
    // Options take their value from the next word only; "--corner=top-left" starts with "--" and
    // is refused as unknown, and "--color" is read as "--colour".
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string* target = nullptr;
        if (args[i] == "--pixel-size")
            target = &pixelSize;
        else if (args[i] == "--corner")
            target = &corner;
        else if (args[i] == "--colour" || args[i] == "--color")
            target = &colour;
        else if (args[i] == "--quality")
            target = &quality;
        else if (args[i].rfind("--", 0) == 0)
            throw TMeasureUsage{"unknown option " + args[i] + " for scalebar"};
        // Words not starting with "--" are IN and OUT, in the order given.
        if (!target) {
            positional.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size())
            throw TMeasureUsage{"option " + args[i] + " needs a value"};
        *target = args[++i];
    }
    if (positional.size() != 2)
        throw TMeasureUsage{"scalebar takes IN and OUT, not " + std::to_string(positional.size()) + " arguments"};
    if (pixelSize.empty())
        throw TMeasureUsage{"scalebar needs --pixel-size UM"};
    const std::string ext = std::filesystem::path(positional[1]).extension().string();
    // ".bmp" and ".BMP" pass but a mixed case such as ".Bmp" is refused, while JPEG names pass in
    // any case.
    if (!IsJpegName(positional[1]) && ext != ".bmp" && ext != ".BMP")
        throw Exception("Cannot write \"" + positional[1] + "\": only .bmp, .jpg and .jpeg files can be written");
    const double umpp = ParseNumber(pixelSize, "pixel size");
    // Written as !(umpp > 0), so zero and negative sizes are refused.
    if (!(umpp > 0))
        throw Exception("Invalid pixel size: " + pixelSize + " must be greater than zero");
    const double q = ParseNumber(quality, "quality");
    // Quality is read as a number and must be whole: "80" and "80.0" pass, "80.5" is refused.
    if (q < 10 || q > 100 || q != std::floor(q))
        throw Exception("Invalid quality: " + quality + " is not within 10..100");
    const TScaleBarCorner c = ParseCorner(corner);
    const TScaleBarColour k = ParseColour(colour);

    // The label needs fonts, which need an application; no window is shown.
    std::unique_ptr<QGuiApplication> app;
    // QGuiApplication keeps references to argc and argv, so they are static and outlive app.
    static int argc = 1;
    static char name[] = "kavelo-cli";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // Set before the application is created, so Qt uses a platform that needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // app is destroyed when ScaleBar returns, after the picture has been saved.
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    TBitmap picture = LoadPictureFile(positional[0]);
    BurnInScaleBar(picture, umpp, c, k);
    SavePicture(positional[1], picture, int(q));
    return kExitOk;
}

} // namespace

bool IsMeasureCommand(const std::string& command)
{
    return command == "calibrate" || command == "scalebar";
}

int RunMeasureCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        // Help is recognised only when it is the sole word after the command.
        if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
            out << kMeasureUsage;
            return kExitOk;
        }
        if (args[0] == "calibrate")
            return Calibrate(args, out);
        // Any command other than calibrate is taken as scalebar; callers test IsMeasureCommand
        // first.
        return ScaleBar(args);
    } catch (const TMeasureUsage& e) {
        err << "kavelo-cli: " << e.message << "\n\n" << kMeasureUsage;
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        err << "kavelo-cli: Not enough memory\n";
    } catch (const std::exception& e) {
        err << "kavelo-cli: " << e.what() << "\n";
    }
    return kExitError;
}
