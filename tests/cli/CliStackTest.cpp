// kavelo-cli stack: a focus series from files and folders through the real
// tools, its refusals, and Ctrl+C in the middle of it.

#include "RunCli.h"
#include "TempDir.h"

#include "imaging/FocusMeasure.h"
#include "imaging/PictureFiles.h"
#include "imaging/bmp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Checks the two tools at fixed paths in /usr/bin, whatever PATH holds, and returns false at the
// first one that cannot be executed.
bool ToolsInstalled()
{
    for (const char* tool : {"/usr/bin/align_image_stack", "/usr/bin/enfuse"})
        if (access(tool, X_OK) != 0)
            return false;
    return true;
}

// A deterministic mix of the two coordinates; unsigned arithmetic wraps, so the overflow is
// defined. The same coordinates always give the same value, so every shot carries the same coarse
// blocks.
unsigned Noise(int x, int y)
{
    unsigned v = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

// Random blocks in every shot; fine grain only in the shot's own third.
TBitmap Shot(int shot, int w, int h)
{
    TBitmap p(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // x * 3 / w gives 0, 1 or 2 for the three vertical thirds; with w = 300 and x = 150 it
            // is 450 / 300 = 1, which belongs to shot 1.
            const bool sharp = x * 3 / w == shot;
            // The 12 x 12 blocks give 60..189, and the fine grain adds -40..40 on 2 x 2 cells in
            // the sharp third only. v therefore stays within 20..229 and fits a byte without
            // clamping.
            const int v = 60 + static_cast<int>(Noise(x / 12, y / 12) % 130)
                          + (sharp ? static_cast<int>(Noise(x / 2 + 1000, y / 2) % 81) - 40 : 0);
            // All three channels get the same value, so the shot is grey.
            for (int c = 0; c < 3; ++c)
                p.ScanLine(y)[x * 3 + c] = static_cast<std::uint8_t>(v);
        }
    return p;
}

// SetUp saves three 300 x 200 shots, each sharp in its own third, into the series folder, plus a
// text file that folder input must skip. The shots stay in memory as the sharpness reference. dir
// precedes series because series is built from dir.Path().
class CliStack : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(series);
        for (int i = 0; i < 3; ++i) {
            shots.push_back(Shot(i, 300, 200));
            SaveBMPFile((series / ("shot" + std::to_string(i) + ".bmp")).string(), shots.back());
        }
        std::ofstream((series / "notes.txt").string()) << "not a picture, passed over";
    }

    TempDir dir;
    fs::path series = dir.Path() / "series";
    std::vector<TBitmap> shots;
};

} // namespace

// The first case passes the folder and lets alignment run; the second passes the three files with
// alignment off and an explicit JPEG quality.
TEST_F(CliStack, FusesAFolderOrFilesIntoOnePictureSharpThroughout)
{
    if (!ToolsInstalled())
        GTEST_SKIP() << "hugin-tools and enfuse are not installed";
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
    };
    const std::string out = dir.File("fused.jpg");
    const TCase cases[] = {
        {"a folder, aligned", {"stack", out, series.string()}},
        {"files, as they are", {"stack", out, (series / "shot0.bmp").string(), (series / "shot1.bmp").string(),
                                (series / "shot2.bmp").string(), "--no-align", "--quality", "98"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The old output is removed so that loading it afterwards can only succeed on what this
        // run wrote.
        fs::remove(out);
        const TRun r = RunCli(c.Args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        const TBitmap fused = LoadPictureFile(out);
        // The fused picture may come out smaller than the 300 x 200 shots, but not below 240 x
        // 160.
        ASSERT_GT(fused.Width(), 240);
        ASSERT_GT(fused.Height(), 160);
        // Each third as sharp as in its own shot, near enough for a JPEG.
        const int third = fused.Width() / 3;
        for (int i = 0; i < 3; ++i) {
            // Each rectangle keeps 8 px away from the third's sides and from the top and bottom,
            // so seams and borders do not count.
            const TPixelRect r3{i * third + 8, 8, third - 16, fused.Height() - 16};
            // Every third must reach at least 75% of the sharpness it had in the one shot that was
            // sharp there.
            EXPECT_GT(Sharpness(FrameViewOf(fused), r3), 0.75 * Sharpness(FrameViewOf(shots[std::size_t(i)]), r3))
                << "third " << i;
        }
    }
}

// noTools is an empty folder. Used as PATH, it leaves the "tools missing" case with no tools to
// find. Usage errors exit with 2 and refused values or inputs with 1.
TEST_F(CliStack, RefusesWhatCannotBeStacked)
{
    TempDir empty;
    TempDir noTools;
    TBitmap small(30, 20, TPixelFormat::pf24bit);
    SaveBMPFile(dir.File("small.bmp"), small);
    const std::string shot0 = (series / "shot0.bmp").string();
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        int Status;
        const char* Says;
        std::vector<std::pair<std::string, std::string>> Env;
    };
    const TCase cases[] = {
        {"no input", {"stack", dir.File("o.jpg")}, 2, "at least one IN", {}},
        {"unknown option", {"stack", dir.File("o.jpg"), series.string(), "--fast"}, 2, "unknown option --fast", {}},
        {"quality of a bitmap", {"stack", dir.File("o.bmp"), series.string(), "--quality", "80"}, 2,
         "JPEG output only", {}},
        {"quality out of range", {"stack", dir.File("o.jpg"), series.string(), "--quality", "5"}, 1, "10..100", {}},
        {"output format", {"stack", dir.File("o.png"), series.string()}, 1, "only .bmp, .jpg and .jpeg", {}},
        {"empty folder", {"stack", dir.File("o.jpg"), empty.Path().string()}, 1, "holds no pictures", {}},
        {"one picture", {"stack", dir.File("o.jpg"), shot0}, 1, "at least 2 pictures", {}},
        {"sizes differ", {"stack", dir.File("o.jpg"), shot0, dir.File("small.bmp")}, 1, "small.bmp 30 x 20", {}},
        {"output is an input", {"stack", shot0, series.string()}, 1, "one of the pictures of the series", {}},
        {"tools missing", {"stack", dir.File("o.jpg"), series.string()}, 1, "Install the package hugin-tools",
         {{"PATH", noTools.Path().string()}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun r = RunCli(c.Args, c.Env);
        EXPECT_EQ(r.status, c.Status) << r.err;
        EXPECT_NE(r.err.find(c.Says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.File("o.jpg")));
    }
    // The "output is an input" case named shot0 as the output; the refusal must leave that picture
    // at its full width of 300.
    EXPECT_EQ(LoadPictureFile(shot0).Width(), 300) << "an input named as output stays as it was";
}

// The fake enfuse writes its own pid next to itself and sends SIGINT to its parent, the command
// under test. It then either execs sleep, keeping the same pid, or kills itself. Alignment is
// switched off, so only enfuse is called.
TEST_F(CliStack, CtrlCStopsTheToolsAndLeavesNothingBehind)
{
    // enfuse that interrupts kavelo-cli as Ctrl+C would, then waits for ever;
    // or is interrupted with it, as the terminal's whole process group is.
    const struct {
        const char* Name;
        const char* Then;
    } cases[] = {{"the tool waits", "exec /bin/sleep 600"}, {"the tool dies too", "kill -KILL $$"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir tools;
        TempDir tmp;
        const std::string enfuse = tools.File("enfuse");
        std::ofstream(enfuse) << "#!/bin/sh\necho $$ > \"$(/usr/bin/dirname \"$0\")/pid\"\nkill -INT $PPID\n"
                              << c.Then << "\n";
        // Without the execute bit the script could not be run as a tool.
        fs::permissions(enfuse, fs::perms::owner_all);
        // The environment points the tools folder at the fake script and TMPDIR at a fresh folder,
        // so leftover temporary files would show there.
        const TRun r = RunCli({"stack", dir.File("o.jpg"), series.string(), "--no-align"},
                              {{"KAVELO_STACK_TOOLS", tools.Path().string()}, {"TMPDIR", tmp.Path().string()}});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Focus stacking cancelled."), std::string::npos) << r.err;
        const int pid = std::stoi(ReadWholeFile(tools.File("pid")));
        // kill with signal 0 only probes; a non-zero result means no process with that pid can be
        // reached any more.
        EXPECT_NE(kill(pid, 0), 0) << "the tool was stopped";
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
        EXPECT_FALSE(fs::exists(dir.File("o.jpg")));
    }
}
