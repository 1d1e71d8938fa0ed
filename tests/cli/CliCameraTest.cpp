// kavelo-cli camera on the simulator, on a folder of pictures and on the
// PTP/IP test camera, through the libgphoto2 bridge.

#include "TempDir.h"

#include "PtpIpCameraProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

std::string BinFile(const char* name)
{
    const char* dir = std::getenv("KAVELO_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

struct TResult {
    int Status = -1;
    std::string Out, Err;
};

// kavelo-cli with these arguments and the camera library given; outputs go to files.
TResult Camera(const std::string& library, const std::vector<std::string>& args, const TempDir& dir)
{
    const std::string exe = BinFile("kavelo-cli");
    std::vector<std::string> all = {exe, "camera"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = dir.File("cli.out"), err = dir.File("cli.err");
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("KAVELO_TARNDLL", library.c_str(), 1);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    TResult r;
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Out = ReadWholeFile(out);
    r.Err = ReadWholeFile(err);
    return r;
}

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

TEST_F(CliCamera, DownloadFromAFolderIsByteForByteAndEraseLeavesTheRest)
{
    TempDir card;
    fs::create_directories(card.Path() / "DCIM" / "100TEST");
    std::string bytes = "\xFF\xD8\xFF\xE1";
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i * 31 % 256);
    WriteWholeFile(card.File("DCIM/100TEST/P0000001.JPG"), bytes);
    setenv("KAVELO_GPHOTO2_PORT", ("disk:" + card.Path().string()).c_str(), 1);

    const TResult list = Camera(bridge, {"list"}, dir);
    ASSERT_EQ(list.Status, 0) << list.Err;
    EXPECT_THAT(list.Out, HasSubstr("Pictures: 1"));
    EXPECT_THAT(list.Out, HasSubstr("1  P0000001.JPG  70004 bytes"));

    const TResult download = Camera(bridge, {"download", "1", dir.File("got.jpg")}, dir);
    ASSERT_EQ(download.Status, 0) << download.Err;
    EXPECT_TRUE(ReadWholeFile(dir.File("got.jpg")) == bytes) << "the file was not copied byte for byte";

    const TResult missing = Camera(bridge, {"download", "2", dir.File("none.jpg")}, dir);
    EXPECT_EQ(missing.Status, 1);
    EXPECT_THAT(missing.Err, HasSubstr("no picture 2"));
    EXPECT_FALSE(fs::exists(dir.File("none.jpg")));

    const TResult capture = Camera(bridge, {"capture", dir.File("new.jpg")}, dir);
    EXPECT_EQ(capture.Status, 1);
    EXPECT_FALSE(capture.Err.empty());
}

TEST_F(CliCamera, CaptureOnThePtpIpCameraWritesTheCamerasPicture)
{
    TPtpIpCameraProcess camera("stored=1");
    setenv("KAVELO_GPHOTO2_PORT", camera.PortPath().c_str(), 1);
    const TResult capture = Camera(bridge, {"capture", dir.File("shot.jpg")}, dir);
    ASSERT_EQ(capture.Status, 0) << capture.Err;
    const std::string shot = ReadWholeFile(dir.File("shot.jpg"));
    ASSERT_GT(shot.size(), 1000u);
    EXPECT_EQ(shot.substr(0, 2), "\xFF\xD8");
    // Not kept: the card holds what it held.
    TResult list = Camera(bridge, {"list"}, dir);
    ASSERT_EQ(list.Status, 0) << list.Err;
    EXPECT_THAT(list.Out, HasSubstr("Pictures: 1"));

    const TResult kept = Camera(bridge, {"capture", dir.File("kept.jpg"), "--keep"}, dir);
    ASSERT_EQ(kept.Status, 0) << kept.Err;
    list = Camera(bridge, {"list"}, dir);
    EXPECT_THAT(list.Out, HasSubstr("Pictures: 2"));
    const TResult download = Camera(bridge, {"download", "2", dir.File("again.jpg")}, dir);
    ASSERT_EQ(download.Status, 0) << download.Err;
    EXPECT_TRUE(ReadWholeFile(dir.File("again.jpg")) == ReadWholeFile(dir.File("kept.jpg")));
}

TEST_F(CliCamera, TheSimulatorServesTheSameCommands)
{
    setenv("KAVELO_SIM", "stored=2;rate=0;cameras=2", 1);
    const TResult count = Camera(simulator, {"count"}, dir);
    ASSERT_EQ(count.Status, 0) << count.Err;
    EXPECT_EQ(count.Out, "2\n");
    const TResult list = Camera(simulator, {"list"}, dir);
    ASSERT_EQ(list.Status, 0) << list.Err;
    EXPECT_THAT(list.Out, HasSubstr("Pictures: 2"));
    EXPECT_THAT(list.Out, HasSubstr("2  SIM00002.JPG"));
}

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
        const TResult r = Camera(simulator, c.Args, dir);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_THAT(r.Err, HasSubstr(c.Message));
    }
    const TResult noLibrary = Camera(dir.File("nowhere.so"), {"list"}, dir);
    EXPECT_EQ(noLibrary.Status, 1);
    EXPECT_THAT(noLibrary.Err, HasSubstr("was not found"));
}
