// The camera panel's own sequences against the libgphoto2 bridge and the
// PTP/IP test camera, on each of its bodies: the picture the main window gets
// is the file the camera made, nothing the panel did not make leaves the
// card, nothing is left in the camera's memory, and what a body lacks is
// greyed.

#include "PanelFixture.h"
#include "PtpIpCameraProcess.h"

#include <gmock/gmock.h>

#include <gphoto2/gphoto2-camera.h>
#include <gphoto2/gphoto2-context.h>
#include <gphoto2/gphoto2-port-result.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// A USB camera the desktop's automounter holds: libgphoto2 cannot claim it.
std::atomic<bool> claimHeld{false};

} // namespace

// Stands in for libgphoto2's gp_camera_init ahead of the library the bridge
// loads (this program exports it): while claimHeld is set it fails as
// libgphoto2's USB port does on a claimed device, with its own words.
extern "C" int gp_camera_init(Camera* camera, GPContext* context)
{
    if (claimHeld) {
        gp_context_error(context, "%s",
                         "An error occurred in the io-library ('Could not claim the USB device'): Could not claim "
                         "interface 0 (Device or resource busy). Make sure no other program "
                         "(gvfs-gphoto2-volume-monitor) or kernel module (such as sdc2xx, stv680, spca50x) is using "
                         "the device and you have read/write access to the device.");
        return GP_ERROR_IO_USB_CLAIM;
    }
    using TInit = int (*)(Camera*, GPContext*);
    static const auto real = reinterpret_cast<TInit>(dlsym(RTLD_NEXT, "gp_camera_init"));
    return real ? real(camera, context) : GP_ERROR_LIBRARY;
}

namespace {

struct TBody {
    const char* Name;
    const char* Settings; // the test camera's
    bool Zoom, IsoAuto, Flash;
};

const TBody kBodies[] = {
    {"Generic", "personality=generic", true, true, true},
    {"GenericCardDatedAfterTheClock", "personality=generic;skew=3600", true, true, true},
    {"Nikon", "personality=nikon", false, true, true},
    {"Eos", "personality=eos", false, true, false},
};

std::string Bridge()
{
    const char* bin = std::getenv("KAVELO_BIN_DIR");
    return std::string(bin && *bin ? bin : ".") + "/libTarnDLL.so";
}

std::vector<std::uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The card's pictures, oldest first, and how many wait in the camera's memory.
struct TContents {
    std::vector<std::string> Card;
    int Memory = -1;
};

TContents Parse(const std::string& line)
{
    TContents c;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        if (word.rfind("card=", 0) == 0) {
            std::istringstream names(word.substr(5));
            for (std::string name; std::getline(names, name, ',');)
                c.Card.push_back(name);
        } else if (word.rfind("memory=", 0) == 0) {
            c.Memory = std::stoi(word.substr(7));
        }
    }
    return c;
}

// The panel's session on the bridge, and the test camera with three
// pictures of the user's on its card.
class PanelOnCamera : public PanelTest {
protected:
    void TearDown() override
    {
        session.reset();
        unsetenv("KAVELO_GPHOTO2_PORT");
    }

    // The session on the test camera with these settings, shown: it tries to connect.
    void StartOn(const std::string& settings, bool picOnCard = false)
    {
        fs::create_directories(record);
        camera = std::make_unique<TPtpIpCameraProcess>(settings + ";stored=3;record=" + record.string());
        setenv("KAVELO_GPHOTO2_PORT", camera->PortPath().c_str(), 1);
        userCard = Contents().Card;
        ASSERT_EQ(userCard.size(), 3u);
        options = std::make_unique<TOptions>();
        options->NoSave = true;
        options->Profile = 0;
        options->CameraType = 3;
        options->PicOnCard = picOnCard;
        session = std::make_unique<TCameraSession>(host, *options, nullptr, Bridge(), true);
        host.Session = session.get();
        session->FormCreate();
        for (int n = 0; n < 4; ++n)
            session->Profile(n).Resolution = 3;
        session->FormShow();
    }

    TContents Contents() { return Parse(camera->Contents()); }

    // The files the camera made since the record was last cleared.
    std::vector<fs::path> Recorded()
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(record))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    void ClearRecord()
    {
        for (const fs::path& f : Recorded())
            fs::remove(f);
    }

    fs::path record = home.Path() / "made";
    std::unique_ptr<TPtpIpCameraProcess> camera;
    std::vector<std::string> userCard;
};

class PanelOnBody : public PanelOnCamera, public ::testing::WithParamInterface<TBody> {
protected:
    void StartOnBody(bool picOnCard)
    {
        StartOn(GetParam().Settings, picOnCard);
        ASSERT_TRUE(session->Connected()) << (host.Messages.empty() ? "" : host.Messages.back().Text);
    }
};

} // namespace

TEST_P(PanelOnBody, TheMainWindowGetsTheFileTheCaptureMadeAndNoUsersPictureGoes)
{
    for (const bool picOnCard : {false, true}) {
        SCOPED_TRACE(picOnCard ? "picture kept on the card" : "picture not kept on the card");
        session.reset();
        host = TRecordingHost();
        ASSERT_NO_FATAL_FAILURE(StartOnBody(picOnCard));
        const std::vector<std::string> cardBefore = Contents().Card;
        // Whatever the connection did (a profile's test shot) left the user's pictures.
        EXPECT_EQ(std::vector<std::string>(cardBefore.begin(), cardBefore.begin() + 3), userCard);

        for (int shot = 0; shot < 2; ++shot) {
            SCOPED_TRACE("capture " + std::to_string(shot + 1));
            ClearRecord();
            host.ClearRecords();
            session->acCaptureExecute();
            ASSERT_EQ(host.HandOffs.size(), 1u) << (host.Messages.empty() ? "" : host.Messages.back().Text);
            EXPECT_TRUE(host.Messages.empty()) << host.Messages.front().Text;
            const std::vector<fs::path> made = Recorded();
            ASSERT_EQ(made.size(), 1u) << "one picture a capture";
            EXPECT_TRUE(host.MainWindow.Bytes == FileBytes(made[0])) << "not the file the camera made";
            EXPECT_GT(host.MainWindow.Width, 0);

            const TContents after = Contents();
            EXPECT_EQ(after.Memory, 0) << "left in the camera's memory";
            if (picOnCard) {
                ASSERT_FALSE(after.Card.empty());
                EXPECT_EQ(after.Card.back(), made[0].filename().string()) << "the picture stays on the card";
            }
        }
        const TContents end = Contents();
        EXPECT_EQ(std::vector<std::string>(end.Card.begin(), end.Card.begin() + 3), userCard);
        EXPECT_EQ(end.Card.size(), cardBefore.size() + (picOnCard ? 2 : 0));
        session->FormClose();
        const std::string closed = camera->Contents();
        EXPECT_EQ(Parse(closed).Card, end.Card) << "disconnecting erased nothing: " << closed;
    }
}

TEST_P(PanelOnBody, WhatTheBodyLacksIsGreyedAndAProfileRunsThrough)
{
    ASSERT_NO_FATAL_FAILURE(StartOnBody(false));
    EXPECT_TRUE(host.Messages.empty()) << host.Messages.front().Text;
    EXPECT_EQ(session->tbZoom.Enabled(), GetParam().Zoom);
    EXPECT_EQ(session->cbFlash.Enabled(), GetParam().Flash);
    EXPECT_TRUE(session->cbSensitivity.Enabled());
    EXPECT_EQ(session->cbSensitivity.Items()[0].Enabled, GetParam().IsoAuto);
    EXPECT_TRUE(session->cbWB.Enabled());
    EXPECT_TRUE(session->cbResolution.Enabled());
    EXPECT_TRUE(session->acCapture.Enabled());
    // Every profile, with its test shot: the camera stays and the user's pictures too.
    for (int n = 1; n <= 3; ++n) {
        session->acStandardExecute(n);
        EXPECT_TRUE(session->Connected()) << (host.Messages.empty() ? "" : host.Messages.back().Text);
    }
    EXPECT_TRUE(host.Messages.empty()) << host.Messages.front().Text;
    const std::vector<std::string> card = Contents().Card;
    ASSERT_GE(card.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(card.begin(), card.begin() + 3), userCard);
    EXPECT_EQ(Contents().Memory, 0);
    // What the body lacks was skipped with a line in the panel's log.
    const std::vector<std::string>& log = session->LogLines();
    const bool flashSkipped = std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("Flash: not offered by the camera, skipped") != std::string::npos;
    });
    EXPECT_EQ(flashSkipped, !GetParam().Flash);
}

INSTANTIATE_TEST_SUITE_P(Bodies, PanelOnBody, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.Name); });

// A capture the body refuses says why, in the message and the panel's log,
// and keeps the camera; the user's pictures stay.
TEST_F(PanelOnCamera, ARefusedCaptureSaysWhyAndKeepsTheCamera)
{
    struct Case {
        const char* Settings;
        const char* Says;
        bool Logged;
    };
    for (const Case c : {Case{"personality=nikon;affail=9", "The camera could not focus", true},
                         Case{"personality=eos;affail=9", "The camera could not focus", true},
                         Case{"personality=eos;busy=9", "The camera is busy", true},
                         Case{"personality=generic;full=1", "Memory card is full.", false}}) {
        SCOPED_TRACE(c.Settings);
        session.reset();
        host = TRecordingHost();
        ASSERT_NO_FATAL_FAILURE(StartOn(c.Settings));
        ASSERT_TRUE(session->Connected()) << (host.Messages.empty() ? "" : host.Messages.back().Text);
        host.ClearRecords();
        session->acCaptureExecute();
        ASSERT_EQ(host.Messages.size(), 1u);
        EXPECT_THAT(host.Messages[0].Text, HasSubstr(c.Says));
        EXPECT_TRUE(host.HandOffs.empty());
        EXPECT_TRUE(session->Connected());
        EXPECT_TRUE(session->acCapture.Enabled());
        session->FormClose();
        if (c.Logged) {
            EXPECT_THAT(ReadWholeFile(home.File("KVTest.log")), HasSubstr(std::string("Refused: ") + c.Says));
        }
        EXPECT_EQ(Contents().Card, userCard);
    }
}

// The camera held by the desktop's automounter: the panel says what to do,
// with libgphoto2's words, and logs it; once let go, it connects.
TEST_F(PanelOnCamera, ACameraHeldByTheAutomounterShowsWhatToDoAndLogsIt)
{
    claimHeld = true;
    StartOn("personality=generic");
    claimHeld = false;
    EXPECT_FALSE(session->Connected());
    ASSERT_EQ(host.Messages.size(), 1u);
    const std::string& text = host.Messages[0].Text;
    EXPECT_THAT(text, ::testing::StartsWith(NotFound + "\n\r"));
    for (const char* says : {"held by another program", "close the file manager's window showing the camera",
                             "unmount", "gvfs-gphoto2-volume-monitor", "Device or resource busy"})
        EXPECT_THAT(text, HasSubstr(says));
    EXPECT_THAT(ReadWholeFile(home.File("KVTest.log")),
                HasSubstr("Not connected: The camera is held by another program"));

    host.ClearRecords();
    session->acConnectExecute();
    EXPECT_TRUE(session->Connected()) << (host.Messages.empty() ? "" : host.Messages.back().Text);
}
