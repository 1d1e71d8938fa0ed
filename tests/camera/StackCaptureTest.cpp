// The panel's focus series against the simulator: shots kept as the camera
// made them, the camera stepping its focus, and fusing the simulator's tilted
// slide into one picture sharp everywhere.

#include "PanelFixture.h"

#include "camera/StackCapture.h"
#include "imaging/FocusMeasure.h"
#include "imaging/FocusStack.h"
#include "imaging/FrameView.h"
#include "imaging/PictureFiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// The fixture connects the panel to the simulator with a temporary save folder; stack makes each
// series folder inside the folder its lambda returns.
class StackTest : public PanelTest {
protected:
    void StartStack(const std::string& simSettings)
    {
        // The panel saves into saves, and every capture it takes goes through stack.TakeCapture,
        // so the series decides whether a shot is kept or handed on.
        StartConnected(simSettings, [&](TOptions& o) { o.SaveFolder = saves.Path().string(); });
        host.TakenByPanel = [this] { return stack.TakeCapture(*session); };
    }

    // The focus positions the camera was sent since the given log line.
    std::vector<int> FocusSent(std::size_t from)
    {
        std::vector<int> positions;
        // Collects the second number of each SetPropFocusPosition call in the log; the first
        // number is matched but not kept.
        const std::regex call(R"(SetPropFocusPosition\(\d+, (\d+)\))");
        for (const std::string& line : CallsSince(from)) {
            std::smatch m;
            if (std::regex_search(line, m, call))
                positions.push_back(std::stoi(m[1]));
        }
        return positions;
    }

    // saves is declared before stack, so it exists when stack is built; the lambda captures this
    // and reads the path each time it is asked.
    TempDir saves{QuickTempFolder()};
    TStackCapture stack{[this] { return saves.Path().string(); }};
    int changes = 0;
};

// Reads a file as raw bytes to compare with the camera's buffer.
std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    const std::string s = ReadWholeFile(path);
    return {s.begin(), s.end()};
}

} // namespace

TEST_F(StackTest, CapturesGoIntoTheSeriesWhileCollecting)
{
    StartStack("type=0");
    stack.OnChanged = [&] { ++changes; };
    // Switching collecting on fires OnChanged itself, which is why three shots make four changes.
    stack.SetCollecting(true);
    std::vector<std::vector<std::uint8_t>> taken;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(session->CapturePicture(), nullptr);
        // A copy of each raw picture is kept to compare with the file written for it.
        taken.push_back(session->RawPicture.Bytes());
    }
    EXPECT_TRUE(host.HandOffs.empty()) << "the main window's picture stays";
    ASSERT_EQ(stack.Count(), 3);
    EXPECT_EQ(changes, 4); // the switch and each shot
    const fs::path folder = stack.Folder();
    EXPECT_EQ(folder.parent_path(), saves.Path());
    // The series folder is named stack- followed by an eight-digit and a six-digit group of
    // digits; the fused result takes the same name with .jpg.
    EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex(R"(stack-\d{8}-\d{6})")));
    EXPECT_EQ(stack.ResultName(), folder.filename().string() + ".jpg");
    for (int i = 0; i < 3; ++i) {
        const fs::path file = stack.Files()[static_cast<std::size_t>(i)];
        EXPECT_EQ(file.parent_path(), folder);
        // Each file name begins with its three-digit place in the series and an underscore, 001_
        // for the first shot.
        EXPECT_EQ(file.filename().string().substr(0, 4), "00" + std::to_string(i + 1) + "_");
        EXPECT_EQ(FileBytes(file.string()), taken[static_cast<std::size_t>(i)]) << "the camera's own bytes";
    }

    // Off again: the next capture is the main window's; a new series starts
    // empty and in a folder of its own, the first one kept.
    stack.SetCollecting(false);
    // With collecting off the shot is handed to the main window and the series still counts 3.
    ASSERT_NE(session->CapturePicture(), nullptr);
    EXPECT_EQ(host.HandOffs.size(), 1u);
    EXPECT_EQ(stack.Count(), 3);
    // NewSeries empties the series; the next collected shot opens a new folder while the first
    // folder keeps its three files.
    stack.NewSeries();
    stack.SetCollecting(true);
    ASSERT_NE(session->CapturePicture(), nullptr);
    EXPECT_EQ(stack.Count(), 1);
    EXPECT_NE(stack.Folder(), folder.string());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST_F(StackTest, AShotThatCannotBeWrittenStaysInTheCamera)
{
    // The save folder's name is taken by a file: no series folder can be made.
    const std::string blocked = saves.File("blocked");
    WriteWholeFile(blocked, "a file");
    // The folder lambda returns a path below an ordinary file, so no series folder can be created
    // there.
    TStackCapture series{[&] { return blocked + "/pictures"; }};
    host.TakenByPanel = [&] { return series.TakeCapture(*session); };
    StartConnected("type=0");
    series.SetCollecting(true);
    // CapturePicture returns null when the shot cannot be stored; nothing is handed on, and the
    // message says the picture remains in the camera.
    EXPECT_EQ(session->CapturePicture(), nullptr);
    EXPECT_EQ(series.Count(), 0);
    EXPECT_EQ(series.Folder(), "");
    EXPECT_TRUE(host.HandOffs.empty());
    ASSERT_FALSE(host.Messages.empty());
    EXPECT_THAT(host.Messages.back().Text, HasSubstr("The picture is still in the camera."));
    // The file that blocked the folder is left as it was.
    EXPECT_EQ(ReadWholeFile(blocked), "a file");
}

TEST_F(StackTest, TheCameraStepsItsFocusOverTheRange)
{
    StartStack("type=0;scene=depth");
    // Automatic mode and position 77 are set first, so the test can check that the series restores
    // both.
    session->cbCameraMode.Choose(FocusModeAutomatic);
    session->tbFocus.SetPosition(77);
    // The log length is taken before the series, so FocusSent sees only the calls the series made.
    const std::size_t mark = sim.Calls().size();
    std::vector<int> asked;
    // From 200 to 20 in 4 shots steps by (20-200)/3 = -60, giving 200, 140, 80 and 20. The
    // callback is asked before each shot with the number done so far, and returning true goes on.
    const int taken = stack.TakeFocusSeries(*session, 200, 20, 4, [&](int done, int shots) {
        asked.push_back(done);
        EXPECT_EQ(shots, 4);
        return true;
    });
    EXPECT_EQ(taken, 4);
    EXPECT_EQ(stack.Count(), 4);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(host.HandOffs.empty());
    EXPECT_FALSE(stack.Collecting()) << "as it was before the series";
    // Each shot was taken at its position (the capture sends it again).
    const std::vector<int> sent = FocusSent(mark);
    // Only presence is checked, because the capture sends the position again and the log may hold
    // repeats.
    for (const int p : {200, 140, 80, 20})
        EXPECT_NE(std::find(sent.begin(), sent.end(), p), sent.end()) << p;
    EXPECT_EQ(session->tbFocus.Position(), 77);
    EXPECT_EQ(session->cbCameraMode.ItemIndex(), FocusModeAutomatic);

    // The operator stops it: no more shots.
    stack.NewSeries();
    // The callback returns false once two shots are done, so the series from 1 to 240 stops after
    // 2 of its 5 shots.
    EXPECT_EQ(stack.TakeFocusSeries(*session, 1, 240, 5, [](int done, int) { return done < 2; }), 2);
    EXPECT_EQ(stack.Count(), 2);
}

TEST_F(StackTest, AFocusSeriesIsRefusedWhereItCannotBeTaken)
{
    struct TCase {
        const char* Name;
        const char* Sim;
        bool Connect;
        int From, To, Shots;
        const char* Says;
    };
    // Each case gives a part of the expected error. Positions must lie in 1..240, and shots must
    // be at least 2 and at most 200, and no more than the positions in the range: 10..13 has 4, so
    // 5 shots are refused.
    const TCase cases[] = {
        {"no focus position", "type=0;lacks=focusposition", true, 1, 240, 5, "cannot set its focus"},
        {"not connected", "type=0", false, 1, 240, 5, "not connected"},
        {"outside the range", "type=0", true, 0, 240, 5, "within 1..240"},
        {"one shot", "type=0", true, 1, 240, 1, "takes 2..200 shots, not 1"},
        {"more shots than positions", "type=0", true, 10, 13, 5, "takes 2..4 shots, not 5"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The previous case's session is dropped, so each case starts again, connected or not.
        session.reset();
        if (c.Connect)
            StartStack(c.Sim);
        else
            Start(c.Sim);
        try {
            stack.TakeFocusSeries(*session, c.From, c.To, c.Shots);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Says));
        }
        // A refused series takes no shot.
        EXPECT_EQ(stack.Count(), 0);
    }
}

// The simulated camera stands still, so its shots line up as they are; the
// alignment that a moving camera needs is tried too, for the whole picture.
TEST_F(StackTest, ASixShotSeriesOfTheTiltedSlideFusesSharpEverywhere)
{
    if (FindStackTool(kAlignTool.Name).empty() || FindStackTool(kFuseTool.Name).empty())
        GTEST_SKIP() << "hugin-tools and enfuse are not installed";
    // The series below runs from 21 to 220 in six shots, a step of (220-21)/5 = 39.8 positions.
    StartStack("type=0;scene=depth");
    // Band centres at 1/12, 3/12 .. 11/12 of the slide's depth.
    ASSERT_EQ(stack.TakeFocusSeries(*session, 21, 220, 6), 6);
    std::vector<TBitmap> shots;
    for (const std::string& f : stack.Files())
        shots.push_back(LoadPictureFile(f));
    // Sharpness of a rectangle of a picture, used for whole pictures and for grid cells alike.
    auto sharpness = [](const TBitmap& p, const TPixelRect& r) { return Sharpness(FrameViewOf(p), r); };

    // The series is fused twice, as taken and aligned, each time with a new TFocusStack.
    for (const bool align : {false, true}) {
        SCOPED_TRACE(align ? "aligned" : "as taken");
        TFocusStack fuser;
        fuser.SetAlign(align);
        TBitmap fused;
        std::string name;
        // FuseSeries hands the fused picture and its name to this callback, which keeps both for
        // the checks.
        const auto result = stack.FuseSeries(fuser, [&](TBitmap picture, const std::string& n) {
            fused = std::move(picture);
            name = n;
        });
        ASSERT_EQ(result.Outcome, TStackCapture::TFuseOutcome::Done) << result.Message;
        EXPECT_EQ(name, stack.ResultName());
        const int w = shots[0].Width(), h = shots[0].Height();
        const TPixelRect whole{0, 0, fused.Width(), fused.Height()};
        double bestShot = 0;
        for (const TBitmap& s : shots)
            bestShot = std::max(bestShot, sharpness(s, TPixelRect{0, 0, w, h}));
        // The whole fused picture must be at least 20 percent sharper than the sharpest single
        // shot.
        EXPECT_GT(sharpness(fused, whole), 1.2 * bestShot);
        // Aligned output is cropped, so it is checked to be between 90 percent of the shot width
        // and the full width, and its cells are not compared.
        if (align) {
            // Cropped to what every shot covers: a little smaller, never larger.
            EXPECT_GE(fused.Width(), w * 9 / 10);
            EXPECT_LE(fused.Width(), w);
            continue;
        }
        ASSERT_EQ(fused.Width(), w);
        ASSERT_EQ(fused.Height(), h);
        // A 4x4 grid of cells; integer division leaves up to three pixels at the right and bottom
        // edges outside every cell.
        const int grid = 4, cw = w / grid, ch = h / grid;
        for (int gy = 0; gy < grid; ++gy)
            for (int gx = 0; gx < grid; ++gx) {
                const TPixelRect cell{gx * cw, gy * ch, cw, ch};
                double best = 0;
                for (const TBitmap& s : shots)
                    best = std::max(best, sharpness(s, cell));
                // In every cell the fused picture must reach 90 percent of the sharpest shot in
                // that cell, so no region stays blurred.
                EXPECT_GE(sharpness(fused, cell), 0.9 * best) << "cell " << gx << ", " << gy;
            }
    }
}

TEST_F(StackTest, FusingHandsOnNothingUnlessItCompletes)
{
    StartStack("type=0");
    TFocusStack fuser;
    int handOffs = 0;
    auto handOff = [&](TBitmap, const std::string&) { ++handOffs; };

    stack.SetCollecting(true);
    ASSERT_NE(session->CapturePicture(), nullptr);
    // A series of one picture fails, and the message asks for at least two.
    auto one = stack.FuseSeries(fuser, handOff);
    EXPECT_EQ(one.Outcome, TStackCapture::TFuseOutcome::Failed);
    EXPECT_THAT(one.Message, HasSubstr("at least 2 pictures"));

    ASSERT_NE(session->CapturePicture(), nullptr);
    // The progress callback cancels at its first report, so fusing ends as Cancelled.
    fuser.SetProgress([&](const std::string&, int) { fuser.Cancel(); });
    EXPECT_EQ(stack.FuseSeries(fuser, handOff).Outcome, TStackCapture::TFuseOutcome::Cancelled);

    TempDir noTools;
    // PATH set to an empty folder and kStackToolsVariable given nullptr leave the tools unfound,
    // so fusing fails and names hugin-tools.
    ScopedEnvVar path{"PATH", noTools.Path().c_str()};
    ScopedEnvVar folder{kStackToolsVariable, nullptr};
    // The cancelling callback is removed, so this run fails for the missing tools and not for
    // Cancel.
    fuser.SetProgress({});
    const auto missing = stack.FuseSeries(fuser, handOff);
    EXPECT_EQ(missing.Outcome, TStackCapture::TFuseOutcome::Failed);
    EXPECT_THAT(missing.Message, HasSubstr("hugin-tools"));

    EXPECT_EQ(handOffs, 0);
    EXPECT_TRUE(host.HandOffs.empty());
    // None of the three outcomes called the hand-off, and the two shots remain in the series.
    EXPECT_EQ(stack.Count(), 2) << "the shots stay";
}
