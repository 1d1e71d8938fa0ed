// kavelo-cli camera on the simulator, on a folder of pictures and on the
// PTP/IP test camera, through the libgphoto2 bridge.

#include "TempDir.h"

#include "PtpIpCameraProcess.h"
#include "RunCli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Takes the directory from KAVELO_BIN_DIR, else the current directory: BinFile("x.so") is "./x.so"
// when the variable is unset.
std::string BinFile(const char* name)
{
    const char* dir = std::getenv("KAVELO_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

// kavelo-cli camera with these arguments and the camera library given.
TRun Camera(const std::string& library, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"camera"};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all, {{"KAVELO_TARNDLL", library}});
}

// Each test gets a temporary folder that also serves as home, so the CLI's own files land there.
// The settings variables that tests put with setenv go into this process's environment, and
// TearDown removes them so they do not carry into later tests.
class CliCamera : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("KAVELO_GPHOTO2_PORT");
        unsetenv("KAVELO_SIM");
    }
    TempDir dir;
    ScopedHome home{dir.Folder()};
    const std::string bridge = BinFile("libTarnDLL.so");
    const std::string simulator = BinFile("libTarnDLL-sim.so");
};

} // namespace

// The payload is 4 bytes plus 70000 varied ones, 70004 in all, the size the listing must show.
// Through a "disk:" port, a missing picture number fails with status 1 and no file, and capture is
// refused with a message.
TEST_F(CliCamera, DownloadFromAFolderIsByteForByteAndEraseLeavesTheRest)
{
    TempDir card;
    fs::create_directories(card.Path() / "DCIM" / "100TEST");
    std::string bytes = "\xFF\xD8\xFF\xE1";
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i * 31 % 256);
    WriteWholeFile(card.File("DCIM/100TEST/P0000001.JPG"), bytes);
    setenv("KAVELO_GPHOTO2_PORT", ("disk:" + card.Path().string()).c_str(), 1);

    const TRun list = Camera(bridge, {"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr("Pictures: 1"));
    EXPECT_THAT(list.out, HasSubstr("1  P0000001.JPG  70004 bytes"));

    const TRun download = Camera(bridge, {"download", "1", dir.File("got.jpg")});
    ASSERT_EQ(download.status, 0) << download.err;
    EXPECT_TRUE(ReadWholeFile(dir.File("got.jpg")) == bytes) << "the file was not copied byte for byte";

    const TRun missing = Camera(bridge, {"download", "2", dir.File("none.jpg")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("no picture 2"));
    EXPECT_FALSE(fs::exists(dir.File("none.jpg")));

    const TRun capture = Camera(bridge, {"capture", dir.File("new.jpg")});
    EXPECT_EQ(capture.status, 1);
    EXPECT_FALSE(capture.err.empty());
}

TEST_F(CliCamera, CaptureOnThePtpIpCameraWritesTheCamerasPicture)
{
    // "stored=1" gives the camera one picture to start with. A capture without --keep must leave
    // the card at one picture, while --keep adds a second whose download equals the kept file.
    TPtpIpCameraProcess camera("stored=1");
    setenv("KAVELO_GPHOTO2_PORT", camera.PortPath().c_str(), 1);
    const TRun capture = Camera(bridge, {"capture", dir.File("shot.jpg")});
    ASSERT_EQ(capture.status, 0) << capture.err;
    const std::string shot = ReadWholeFile(dir.File("shot.jpg"));
    ASSERT_GT(shot.size(), 1000u);
    EXPECT_EQ(shot.substr(0, 2), "\xFF\xD8");
    // Not kept: the card holds what it held.
    TRun list = Camera(bridge, {"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr("Pictures: 1"));

    const TRun kept = Camera(bridge, {"capture", dir.File("kept.jpg"), "--keep"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    list = Camera(bridge, {"list"});
    EXPECT_THAT(list.out, HasSubstr("Pictures: 2"));
    const TRun download = Camera(bridge, {"download", "2", dir.File("again.jpg")});
    ASSERT_EQ(download.status, 0) << download.err;
    EXPECT_TRUE(ReadWholeFile(dir.File("again.jpg")) == ReadWholeFile(dir.File("kept.jpg")));
}

TEST_F(CliCamera, TheSimulatorServesTheSameCommands)
{
    // "cameras=2" and "stored=2" are what count and list must report: two cameras, two pictures,
    // the second named SIM00002.JPG.
    setenv("KAVELO_SIM", "stored=2;rate=0;cameras=2", 1);
    const TRun count = Camera(simulator, {"count"});
    ASSERT_EQ(count.status, 0) << count.err;
    EXPECT_EQ(count.out, "2\n");
    const TRun list = Camera(simulator, {"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr("Pictures: 2"));
    EXPECT_THAT(list.out, HasSubstr("2  SIM00002.JPG"));
}

// Usage errors exit with 2 and runtime failures with 1: no camera when "cameras=0", and a library
// path that does not exist.
TEST_F(CliCamera, WrongCallsAndMissingCamerasAreReported)
{
    struct Case {
        std::vector<std::string> Args;
        int Status;
        const char* Message;
    };
    setenv("KAVELO_SIM", "cameras=0", 1);
    for (const Case& c : {Case{{}, 2, "camera needs a command"}, Case{{"shoot"}, 2, "unknown camera command"},
                          Case{{"download", "x", "o.jpg"}, 2, "not a number"},
                          Case{{"download", "1"}, 2, "wrong number of arguments"},
                          Case{{"list", "--keep"}, 2, "--keep applies to capture only"},
                          Case{{"list"}, 1, "No camera is found"}}) {
        SCOPED_TRACE(c.Message);
        const TRun r = Camera(simulator, c.Args);
        EXPECT_EQ(r.status, c.Status);
        EXPECT_THAT(r.err, HasSubstr(c.Message));
    }
    const TRun noLibrary = Camera(dir.File("nowhere.so"), {"list"});
    EXPECT_EQ(noLibrary.status, 1);
    EXPECT_THAT(noLibrary.err, HasSubstr("was not found"));
}

namespace {

// Splits on '\n' without producing an empty last element for a final newline: "a\nb\n" gives
// {"a","b"}, and empty text gives {}.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Returns the index of the first line starting with prefix (rfind at position 0), or -1 when none
// does.
long IndexOf(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0)
            return static_cast<long>(i);
    }
    return -1;
}

} // namespace

// The simulator's own log of the calls it received tells what the command
// did to the camera after its process has ended.
TEST_F(CliCamera, CaptureReleasesThePictureOnlyOnceTheFileIsWritten)
{
    struct Case {
        const char* Name;
        std::string Out;
        std::vector<std::string> Extra;
        bool Written;
        bool Released;
        int Mode;
    };
    // With "stored=1" the captured picture is the camera's second, so the record folder's
    // SIM00002.JPG is what a written file must equal. Mode is the value SetCaptureProp must
    // receive before Capture.
    const Case cases[] = {
        {"written", dir.File("shot.jpg"), {}, true, true, 2},
        {"kept on the card", dir.File("kept.jpg"), {"--keep"}, true, false, 1},
        {"a folder that does not exist", "/nonexistent-dir/shot.jpg", {}, false, false, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case logs to its own file (calls0.txt, calls1.txt, ...) so that no case reads an
        // earlier case's calls.
        const std::string calls = dir.File("calls" + std::to_string(n++) + ".txt");
        fs::create_directories(dir.Path() / "record");
        const std::string record = (dir.Path() / "record").string();
        setenv("KAVELO_SIM", ("rate=0;stored=1;calllog=" + calls + ";record=" + record).c_str(), 1);
        std::vector<std::string> args = {"capture", c.Out};
        args.insert(args.end(), c.Extra.begin(), c.Extra.end());
        const TRun run = Camera(simulator, args);
        const std::vector<std::string> log = Lines(ReadWholeFile(calls));

        const long capture = IndexOf(log, "Capture(0, 0)");
        ASSERT_GE(capture, 0) << run.err;
        EXPECT_LT(IndexOf(log, "SetCaptureProp(0, " + std::to_string(c.Mode) + ")"), capture);
        const long transfer = IndexOf(log, "GetPicture(0, ");
        EXPECT_GT(transfer, capture);
        const long release = IndexOf(log, "ReleaseCapture(0)");
        if (c.Written) {
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.err.empty()) << run.err;
            EXPECT_TRUE(ReadWholeFile(c.Out) == ReadWholeFile(dir.File("record/SIM00002.JPG")))
                << "the file is not the camera's picture";
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_THAT(run.err, HasSubstr("Cannot write file \"/nonexistent-dir/shot.jpg\""));
            EXPECT_THAT(run.err, HasSubstr("The picture is still in the camera."));
            // Nothing after the transfer took the picture away: no release, no other mode.
            EXPECT_EQ(IndexOf(std::vector<std::string>(log.begin() + transfer, log.end()), "SetCaptureProp"), -1);
        }
        // The release must come after the transfer. Without it, the picture is still on the
        // camera.
        if (c.Released) {
            EXPECT_GT(release, transfer);
        } else {
            EXPECT_EQ(release, -1);
        }
    }
}

TEST_F(CliCamera, ACaptureThatFailsSaysWhyAndWritesNothing)
{
    struct Case {
        const char* Settings;
        std::vector<const char*> Reasons;
    };
    // Each setting makes the simulator fail the capture a different way. Each must exit with 1,
    // give its reasons, and leave no output file.
    const Case cases[] = {
        {"misreport=100", {"GetPicture: the picture has ", "The picture is still in the camera."}},
        {"focusfail=1", {"The camera could not focus"}},
        {"busy=SetCaptureProp", {"Error setting property: SetCaptureProp: the camera is busy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Settings);
        setenv("KAVELO_SIM", (std::string("rate=0;") + c.Settings).c_str(), 1);
        const TRun run = Camera(simulator, {"capture", dir.File("shot.jpg")});
        EXPECT_EQ(run.status, 1);
        for (const char* reason : c.Reasons)
            EXPECT_THAT(run.err, HasSubstr(reason));
        EXPECT_FALSE(fs::exists(dir.File("shot.jpg")));
    }
}

namespace {

// The test camera's card and memory ("card=NAME,NAME memory=N").
std::string CardOf(const std::string& contents)
{
    // Keeps everything before the first space: "card=A.JPG,B.JPG memory=0" gives
    // "card=A.JPG,B.JPG".
    return contents.substr(0, contents.find(' '));
}

} // namespace

// A picture that cannot be written stays on the camera; one the camera has
// already handed over (bodies capturing into their memory) is kept in the
// user's data folder instead, byte for byte, and the message names it.
TEST_F(CliCamera, APictureThatCannotBeWrittenIsLeftOnTheCameraOrKeptAndSaysWhere)
{
    struct Case {
        const char* Body;
        bool HandedOver; // the camera keeps nothing of a picture not kept on the card
    };
    // HandedOver is false for the generic body and true for the nikon and eos bodies.
    for (const Case c : {Case{"personality=generic", false}, Case{"personality=nikon", true},
                         Case{"personality=eos", true}}) {
        SCOPED_TRACE(c.Body);
        const fs::path made = dir.Path() / "made";
        fs::remove_all(made);
        fs::create_directories(made);
        const fs::path data = dir.Path() / "data";
        fs::remove_all(data);
        // made receives a copy of each picture the camera takes. data is used as XDG_DATA_HOME so
        // that the unsaved folder lands inside the temporary folder. Both are emptied per case so
        // leftovers from earlier cases do not count.
        TPtpIpCameraProcess camera(std::string(c.Body) + ";stored=2;record=" + made.string());
        setenv("KAVELO_GPHOTO2_PORT", camera.PortPath().c_str(), 1);
        const std::string before = camera.Contents();

        const TRun run = RunCli({"camera", "capture", "/nonexistent-dir/shot.jpg"},
                                {{"KAVELO_TARNDLL", bridge}, {"XDG_DATA_HOME", data.string()}});
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr("Cannot write file \"/nonexistent-dir/shot.jpg\""));
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(made))
            files.push_back(e.path());
        ASSERT_EQ(files.size(), 1u) << "one picture was taken";
        const std::string after = camera.Contents();
        // Whatever the body, nothing may remain in the camera's memory afterwards.
        EXPECT_EQ(after.substr(after.find(' ')), " memory=0");
        if (!c.HandedOver) {
            EXPECT_THAT(run.err, HasSubstr("The picture is still in the camera."));
            // For the generic body, the card ends with the new picture's name appended to what it
            // held before.
            EXPECT_EQ(CardOf(after), CardOf(before) + "," + files[0].filename().string()) << "left on the card";
            EXPECT_FALSE(fs::exists(data / "Kavelo" / "unsaved"));
            continue;
        }
        EXPECT_EQ(CardOf(after), CardOf(before)) << "nothing went to the card, nothing left it";
        const fs::path unsaved = data / "Kavelo" / "unsaved";
        std::vector<fs::path> kept;
        if (fs::is_directory(unsaved))
            for (const auto& e : fs::directory_iterator(unsaved))
                kept.push_back(e.path());
        ASSERT_EQ(kept.size(), 1u) << run.err;
        EXPECT_THAT(run.err, HasSubstr("The camera no longer holds the picture; it is saved as " + kept[0].string()));
        EXPECT_TRUE(ReadWholeFile(kept[0].string()) == ReadWholeFile(files[0].string())) << "not the camera's file";
    }
}

// "grow" makes the delivered picture differ in size from the listed one, and the sign decides
// between grown and shrunk. The nikon and eos cases use --keep. Every case must fail, leave no
// file and keep the picture on the card.
TEST_F(CliCamera, APictureWhoseSizeDiffersFromTheListedOneFailsWithTheReason)
{
    struct Case {
        const char* Settings;
        std::vector<std::string> Args;
        const char* Reason;
    };
    const Case cases[] = {
        {"personality=generic;grow=1000", {}, "(the file has grown)"},
        {"personality=generic;grow=-1000", {}, "(the file has shrunk)"},
        {"personality=nikon;grow=1000", {"--keep"}, "(the file has grown)"},
        {"personality=eos;grow=1000", {"--keep"}, "(the file has grown)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Settings);
        TPtpIpCameraProcess camera(c.Settings);
        setenv("KAVELO_GPHOTO2_PORT", camera.PortPath().c_str(), 1);
        std::vector<std::string> args = {"capture", dir.File("shot.jpg")};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TRun run = Camera(bridge, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr(c.Reason));
        EXPECT_THAT(run.err, HasSubstr("The picture is still in the camera."));
        EXPECT_FALSE(fs::exists(dir.File("shot.jpg")));
        EXPECT_NE(CardOf(camera.Contents()), "card=") << "the picture stays on the card";
    }
}
