// Focus stacking of a series through TFocusStack against running the two
// tools by hand on the same files with the same options: the unit should add
// nothing worth measuring to the tools' own time.
//
//   bench_stack [SHOTS [WIDTH HEIGHT [noalign]]]   (default 10 shots of 4000 x 3000)
//
// noalign times enfuse alone on both sides: align_image_stack takes a long
// time of its own, while what the unit adds does not depend on it.

#include "camera/sim/SimDepth.h"
#include "imaging/Bitmap.h"
#include "imaging/FocusStack.h"
#include "imaging/PictureFiles.h"
#include "common/SafeWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

unsigned Noise(int x, int y)
{
    unsigned v = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

// A tilted slide: coarse blocks sharp in every shot (what the alignment finds
// its points on), fine grain sharp only around each shot's focus depth.
std::vector<std::string> MakeSeries(const QString& folder, int shots, int w, int h)
{
    std::vector<std::uint8_t> grain(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                grain[(static_cast<std::size_t>(y) * w + x) * 3 + c] = static_cast<std::uint8_t>(98 + Noise(x / 3, y / 3) % 61);
    std::vector<std::string> files;
    for (int i = 0; i < shots; ++i) {
        std::vector<std::uint8_t> fine = grain;
        BlurByDepth(fine, w, h, (i + 0.5) / shots);
        TBitmap picture(w, h, TPixelFormat::pf24bit, TBitmap::NoInit);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = picture.ScanLine(y);
            const std::uint8_t* f = &fine[static_cast<std::size_t>(y) * w * 3];
            for (int x = 0; x < w; ++x) {
                const int coarse = 50 + static_cast<int>(Noise(x / 24, y / 24) % 120);
                for (int c = 0; c < 3; ++c)
                    row[x * 3 + c] = static_cast<std::uint8_t>(coarse + f[x * 3 + c] - 128 + (2 - c) * 10);
            }
        }
        const std::vector<std::uint8_t> jpeg = EncodePictureAsJPEG(picture, 95);
        char name[32];
        std::snprintf(name, sizeof name, "/shot%02d.jpg", i + 1);
        files.push_back(folder.toStdString() + name);
        WriteFileAtomically(files.back(), jpeg.data(), jpeg.size());
    }
    return files;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool Run(const std::string& tool, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QString::fromStdString(FindStackTool(tool.c_str())), args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int shots = argc > 1 ? std::atoi(argv[1]) : 10;
    const int w = argc > 3 ? std::atoi(argv[2]) : 4000;
    const int h = argc > 3 ? std::atoi(argv[3]) : 3000;
    const bool align = !(argc > 4 && std::string(argv[4]) == "noalign");
    if (FindStackTool(kAlignTool.Name).empty() || FindStackTool(kFuseTool.Name).empty()) {
        std::printf("align_image_stack or enfuse missing: install hugin-tools and enfuse\n");
        return 1;
    }
    QTemporaryDir work;
    const std::vector<std::string> files = MakeSeries(work.path(), shots, w, h);
    std::printf("%d shots of %d x %d (%.1f MP), %s\n", shots, w, h, w * double(h) / 1e6,
                align ? "aligned and fused" : "fused as they are");

    // Through the unit: checking the inputs, both tools, reading the result
    // back. First, so that it rather than the run by hand pays for cold caches.
    auto start = std::chrono::steady_clock::now();
    TFocusStack stack;
    stack.SetAlign(align);
    TBitmap fused;
    try {
        fused = stack.Fuse(files);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    const double ours = Seconds(start);

    // By hand: the same options, no progress output.
    const QString hand = work.filePath("hand");
    QDir().mkpath(hand);
    start = std::chrono::steady_clock::now();
    QStringList toFuse;
    if (align) {
        QStringList alignArgs{"-m", "-C", "--use-given-order", "-a", hand + "/aligned_"};
        for (const std::string& f : files)
            alignArgs << QString::fromStdString(f);
        if (!Run(kAlignTool.Name, alignArgs))
            return 1;
        for (const QString& f : QDir(hand).entryList({"aligned_*.tif"}, QDir::Files, QDir::Name))
            toFuse << hand + "/" + f;
    } else {
        for (const std::string& f : files)
            toFuse << QString::fromStdString(f);
    }
    QStringList fuseArgs{"--exposure-weight=0", "--saturation-weight=0", "--contrast-weight=1", "--hard-mask",
                         "--contrast-window-size=9", "--depth=8", "--compression=packbits",
                         "--output=" + hand + "/fused.tif"};
    fuseArgs << toFuse;
    if (!Run(kFuseTool.Name, fuseArgs))
        return 1;
    const double byHand = Seconds(start);

    std::printf("  by hand                               %8.2f s\n", byHand);
    std::printf("  TFocusStack::Fuse                     %8.2f s   %.3f x   (result %d x %d)\n", ours, ours / byHand,
                fused.Width(), fused.Height());
    return 0;
}
