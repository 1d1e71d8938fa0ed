// Focus stacking through the two outside programs: with stand-ins that
// succeed, fail, crash, hang or are missing, and with the real programs.

#include "TempDir.h"

#include "imaging/FocusMeasure.h"
#include "imaging/FocusStack.h"
#include "imaging/PictureFiles.h"
#include "imaging/bmp.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Stand-in align_image_stack: writes each input as PREFIX000n.tif, unchanged.
const char* const kAlignOk = R"SH(#!/bin/sh
PATH=/usr/bin:/bin
echo "$@" > "$(dirname "$0")/align.args"
prefix=; i=0
while [ $# -gt 0 ]; do
  case "$1" in
    -a) prefix=$2; shift 2;;
    -*) shift;;
    *) echo "remapping $1"; cp "$1" "$(printf '%s%04d.tif' "$prefix" $i)"; i=$((i+1)); shift;;
  esac
done
)SH";

// Stand-in enfuse: the last input, as an uncompressed TIFF.
const char* const kFuseOk = R"SH(#!/bin/sh
PATH=/usr/bin:/bin
echo "$@" > "$(dirname "$0")/fuse.args"
for a; do case "$a" in --output=*) out=${a#--output=};; -*) ;; *) last=$a;; esac; done
echo "enfuse: info: loading next image: $last 1/1" >&2
convert "$last" -compress None "TIFF:$out"
)SH";

const char* const kFails = R"SH(#!/bin/sh
echo "enfuse: info: loading next image: a.tif 1/1" >&2
echo "first complaint" >&2
echo "cannot read aligned_0001.tif: not a TIFF" >&2
exit 3
)SH";

const char* const kCrashes = "#!/bin/sh\nkill -SEGV $$\n";

// Writes its process id, then waits far longer than any test.
const char* const kHangs = R"SH(#!/bin/sh
PATH=/usr/bin:/bin
echo $$ > "$(dirname "$0")/hang.pid"
exec /bin/sleep 600
)SH";

// Writes a picture that is too big for its size: a made-up size claim.
const char* const kFuseTooBig = R"SH(#!/bin/sh
PATH=/usr/bin:/bin
for a; do case "$a" in --output=*) out=${a#--output=};; esac; done
convert -size 200x100 xc:gray -compress None "TIFF:$out"
)SH";

// The same pseudo-random value for the same cell in every shot.
unsigned Noise(int x, int y)
{
    // Mixes the two coordinates with multiplies, xors and shifts into a value fixed by (x, y)
    // alone, so both shots share the same coarse blocks.
    unsigned v = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

class FocusStack : public ::testing::Test {
protected:
    // Makes the tool and temporary folders and writes three 64 x 48 24-bit shots whose bytes are
    // offset by 40 * i, so every input differs; the file names contain a space.
    void SetUp() override
    {
        fs::create_directories(tools.Path());
        fs::create_directories(tmp.Path());
        for (int i = 0; i < 3; ++i) {
            TBitmap picture(64, 48, TPixelFormat::pf24bit);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64 * 3; ++x)
                    picture.ScanLine(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3 + i * 40) & 0xFF);
            inputs.push_back(dir.File("shot " + std::to_string(i) + ".bmp"));
            SaveBMPFile(inputs.back(), picture);
        }
    }

    // Writes the script under the given name in the tools folder and gives its owner every
    // permission, execute included; a tool never written stays missing.
    void Tool(const char* name, const char* script)
    {
        const std::string path = (tools.Path() / name).string();
        std::ofstream(path) << script;
        fs::permissions(path, fs::perms::owner_all);
    }

    // Folders the run left in the temporary folder.
    int Leftovers() const
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(tmp.Path()))
            n += e.path().filename().string().rfind("kavelo-stack-", 0) == 0;
        return n;
    }

    TempDir dir;
    // Members are built in declaration order, so dir exists before tools and tmp are made inside
    // it.
    TempDir tools{dir.Path()};
    TempDir tmp{dir.Path()};
    ScopedEnvVar toolFolder{kStackToolsVariable, tools.Path().c_str()};
    ScopedEnvVar tmpdir{"TMPDIR", tmp.Path().c_str()};
    // The real programs must not be found by accident.
    ScopedEnvVar path{"PATH", tools.Path().c_str()};
    std::vector<std::string> inputs;
};

} // namespace

TEST_F(FocusStack, RunsBothToolsAndReadsTheResultBack)
{
    Tool("align_image_stack", kAlignOk);
    Tool("enfuse", kFuseOk);
    std::vector<int> percents;
    TFocusStack stack;
    stack.SetProgress([&](const std::string&, int percent) { percents.push_back(percent); });
    const TBitmap fused = stack.Fuse(inputs);

    const TBitmap last = LoadPictureFile(inputs.back());
    ASSERT_EQ(fused.Width(), 64);
    ASSERT_EQ(fused.Height(), 48);
    for (int y = 0; y < 48; ++y)
        ASSERT_TRUE(std::equal(last.ScanLine(y), last.ScanLine(y) + 64 * 3, fused.ScanLine(y))) << "row " << y;

    const std::string align = ReadWholeFile(tools.File("align.args"));
    // align_image_stack must get these options and a work-folder prefix inside TMPDIR.
    EXPECT_NE(align.find("-m -C --use-given-order -a " + tmp.Path().string() + "/kavelo-stack-"), std::string::npos)
        << align;
    EXPECT_NE(align.find(inputs[0] + " " + inputs[1] + " " + inputs[2]), std::string::npos) << "absolute, in order";
    const std::string fuse = ReadWholeFile(tools.File("fuse.args"));
    // Options the enfuse call must contain, including the first and last aligned files.
    for (const char* option : {"--exposure-weight=0", "--saturation-weight=0", "--contrast-weight=1", "--hard-mask",
                               "--compression=packbits", "aligned_0000.tif", "aligned_0002.tif"})
        EXPECT_NE(fuse.find(option), std::string::npos) << option << " in " << fuse;

    ASSERT_FALSE(percents.empty());
    // Progress must never go backwards and must end at 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(Leftovers(), 0) << "the work folder goes";
}

TEST_F(FocusStack, WithoutAlignmentTheShotsAreFusedAsTheyAre)
{
    Tool("enfuse", kFuseOk); // and no align_image_stack at all
    TFocusStack stack;
    // With alignment off, the original paths go straight to enfuse.
    stack.SetAlign(false);
    const TBitmap fused = stack.Fuse(inputs);
    EXPECT_EQ(fused.Width(), 64);
    const std::string fuse = ReadWholeFile(tools.File("fuse.args"));
    EXPECT_NE(fuse.find(inputs[0] + " " + inputs[1] + " " + inputs[2]), std::string::npos) << fuse;
}

TEST_F(FocusStack, FailuresSayWhatWentWrongAndLeaveNothing)
{
    struct TCase {
        const char* Name;
        const char* Align; // null: missing
        const char* Fuse;
        std::vector<std::string> Says;
        std::vector<std::string> DoesNotSay;
    };
    // Each case lists text the error must contain: a missing tool names the package to install,
    // and a failing tool's message keeps its complaints but drops the info line.
    const TCase cases[] = {
        {"align missing", nullptr, kFuseOk, {"align_image_stack", "Install the package hugin-tools"}, {}},
        {"enfuse missing", kAlignOk, nullptr, {"enfuse", "Install the package enfuse"}, {}},
        {"align fails", kFails, kFuseOk,
         {"align_image_stack failed (exit code 3)", "first complaint\ncannot read aligned_0001.tif: not a TIFF"},
         {"info:"}},
        {"enfuse crashes", kAlignOk, kCrashes, {"enfuse crashed"}, {}},
        {"result larger than the shots", kAlignOk, kFuseTooBig, {"200 x 100", "64 x 48"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both tools are removed first, so each case runs with only the tools it writes.
        for (const char* name : {"align_image_stack", "enfuse"})
            fs::remove(tools.Path() / name);
        if (c.Align)
            Tool("align_image_stack", c.Align);
        if (c.Fuse)
            Tool("enfuse", c.Fuse);
        TFocusStack stack;
        try {
            stack.Fuse(inputs);
            ADD_FAILURE() << "no error";
        } catch (const EFocusStackError& e) {
            for (const std::string& s : c.Says)
                EXPECT_NE(std::string(e.what()).find(s), std::string::npos) << e.what();
            for (const std::string& s : c.DoesNotSay)
                EXPECT_EQ(std::string(e.what()).find(s), std::string::npos) << e.what();
        }
        // The work folder must be gone after every failure as well.
        EXPECT_EQ(Leftovers(), 0);
    }
}

TEST_F(FocusStack, BadInputIsRefusedBeforeAnyToolRuns)
{
    Tool("align_image_stack", kAlignOk);
    Tool("enfuse", kFuseOk);
    // 32 wide against the 64-wide shots, so its name and size must appear in the error.
    TBitmap other(32, 48, TPixelFormat::pf24bit);
    SaveBMPFile(dir.File("other.bmp"), other);
    std::ofstream(dir.File("broken.jpg")) << "not a picture";

    TFocusStack stack;
    EXPECT_THROW(stack.Fuse({inputs[0]}), EFocusStackError) << "one picture is no stack";
    try {
        stack.Fuse({inputs[0], dir.File("other.bmp")});
        ADD_FAILURE() << "no error";
    } catch (const EFocusStackError& e) {
        EXPECT_NE(std::string(e.what()).find("other.bmp 32 x 48"), std::string::npos) << e.what();
    }
    // Unreadable and absent files must throw too, though not necessarily an EFocusStackError.
    EXPECT_THROW(stack.Fuse({inputs[0], dir.File("broken.jpg")}), std::exception);
    EXPECT_THROW(stack.Fuse({inputs[0], dir.File("absent.bmp")}), std::exception);
    EXPECT_FALSE(fs::exists(tools.File("align.args"))) << "no tool ran";
}

TEST_F(FocusStack, CancelStopsTheToolAndRemovesItsFiles)
{
    Tool("align_image_stack", kAlignOk);
    Tool("enfuse", kHangs);
    TFocusStack stack;
    int calls = 0, callsSeen = 0;
    bool seen = false;
    // The callback runs while the hanging enfuse waits; once a Fusing call sees its pid file, the
    // third such call cancels.
    stack.SetProgress([&](const std::string& label, int) {
        // Cancel once the hanging tool is known to run (or give up after a minute).
        seen = seen || (label.rfind("Fusing", 0) == 0 && fs::exists(tools.File("hang.pid")));
        if ((seen && ++callsSeen == 3) || ++calls > 600)
            stack.Cancel();
    });
    EXPECT_THROW(stack.Fuse(inputs), EFocusStackCancelled);
    ASSERT_TRUE(seen);
    const int pid = std::stoi(ReadWholeFile(tools.File("hang.pid")));
    // kill with signal 0 only checks that the process exists, so a failure means the tool was
    // stopped.
    EXPECT_NE(kill(pid, 0), 0) << "the tool was stopped";
    EXPECT_EQ(Leftovers(), 0);
}

// The real programs on a small series: coarse random blocks in both shots to
// align by, fine grain sharp in the left half of one shot and the right of the other.
TEST(FocusStackTools, FusesTwoHalfSharpShots)
{
    // Skipped unless both real tools are found.
    if (FindStackTool(kAlignTool.Name).empty() || FindStackTool(kFuseTool.Name).empty())
        GTEST_SKIP() << "hugin-tools and enfuse are not installed";
    TempDir dir;
    const int w = 320, h = 240;
    std::vector<std::string> files;
    std::vector<TBitmap> shots;
    for (int shot = 0; shot < 2; ++shot) {
        TBitmap p(w, h, TPixelFormat::pf24bit);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Shot 0 is sharp in the left half, shot 1 in the right.
                const bool sharp = (x < w / 2) == (shot == 0);
                const int coarse = 60 + static_cast<int>(Noise(x / 12, y / 12) % 130);
                // Fine grain runs from -40 to 40 on 2 x 2 cells and is added only where the shot
                // is sharp; coarse runs from 60 to 189 on 12 x 12 blocks, so the sum stays within
                // a byte.
                const int fine = sharp ? static_cast<int>(Noise(x / 2 + 1000, y / 2) % 81) - 40 : 0;
                for (int c = 0; c < 3; ++c)
                    p.ScanLine(y)[x * 3 + c] = static_cast<std::uint8_t>(coarse + fine);
            }
        files.push_back(dir.File("shot" + std::to_string(shot) + ".bmp"));
        SaveBMPFile(files.back(), p);
        shots.push_back(std::move(p));
    }
    TFocusStack stack;
    const TBitmap fused = stack.Fuse(files);
    // The result may be cropped, so it need only exceed three quarters of each side.
    ASSERT_GT(fused.Width(), w * 3 / 4);
    ASSERT_GT(fused.Height(), h * 3 / 4);
    // Each half as sharp as the shot that had it sharp (the crop may trim the edges).
    const int fw = fused.Width(), fh = fused.Height();
    for (const int half : {0, 1}) {
        // An 8-pixel margin inside each half keeps the region off the cropped border and the
        // middle seam.
        const TPixelRect region{half * fw / 2 + 8, 8, fw / 2 - 16, fh - 16};
        const double best = Sharpness(FrameViewOf(shots[static_cast<std::size_t>(half)]), region);
        // Each fused half must keep more than 80% of the sharpness of the shot that was sharp
        // there.
        EXPECT_GT(Sharpness(FrameViewOf(fused), region), 0.8 * best) << "half " << half;
    }
}
