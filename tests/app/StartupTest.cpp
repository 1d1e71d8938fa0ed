// The real Kavelo program, run as a child with its own home, runtime and
// settings folders, offscreen, with notices written to a log file.

#include "imaging/Bitmap.h"
#include "imaging/bmp.h"

#include "TempDir.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace {

// Generous: these only bound a hang, nothing depends on them.
constexpr int Deadline = 30000;

// Each test gets its own temporary root with home, runtime and config folders. It runs the built
// program found through an environment variable, and is skipped rather than failed when that
// variable is missing.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("KAVELO_BIN_DIR");
        if (!bin)
            GTEST_SKIP() << "KAVELO_BIN_DIR is not set (run through ctest)";
        program = QString::fromLocal8Bit(bin) + "/Kavelo";
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
        std::filesystem::create_directories(root.Path() / "home");
        std::filesystem::create_directories(root.Path() / "runtime");
        // The runtime folder is limited to its owner, as the XDG base directory rules ask of a
        // runtime directory. The local socket the program listens on lives there.
        std::filesystem::permissions(root.Path() / "runtime", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(root.Path() / "config");
        // The wizard stand-in only leaves a mark.
        const std::string wizard = Home("SetupWizard");
        // The script only creates a marker file in the home folder, so a test can see that the
        // wizard was launched.
        WriteWholeFile(wizard, "#!/bin/sh\ntouch \"$KAVELO_HOME/wizard-started\"\n");
        std::filesystem::permissions(wizard, std::filesystem::perms::owner_all);
    }

    // Path of a file in the child's home folder.
    std::string Home(const std::string& name) const { return (root.Path() / "home" / name).string(); }
    // The message log lives in the root, outside home. Tests that expect no messages check that
    // this file was never created.
    QString Log() const { return QString::fromStdString((root.Path() / "messages.log").string()); }

    std::unique_ptr<QProcess> Start(const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        // Starts from the test's own environment, then redirects home, runtime and config into the
        // root. It forces the offscreen platform and removes DISPLAY, so the child neither touches
        // the user's files nor needs a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KAVELO_HOME", QString::fromStdString((root.Path() / "home").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root.Path() / "runtime").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((root.Path() / "config").string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KAVELO_MESSAGE_LOG", Log());
        env.remove("DISPLAY");
        p->setProcessEnvironment(env);
        // The child's standard error goes to the test's own, so its diagnostics show up in the
        // test output.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(Deadline));
        return p;
    }

    // The program listens on its socket once it is fully up.
    bool WaitUntilRunning(QProcess& p)
    {
        // Connects in a loop until the socket accepts, the deadline passes or the child exits.
        // Each try uses a fresh socket and waits up to 200 ms, with 50 ms between tries.
        const QString socket = QString::fromStdString((root.Path() / "runtime" / "RARUR_IDAZU").string());
        QDeadlineTimer deadline(Deadline);
        while (!deadline.hasExpired() && p.state() == QProcess::Running) {
            QLocalSocket probe;
            probe.connectToServer(socket);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    static int Finish(QProcess& p)
    {
        // Expects a normal exit within the deadline and returns the exit code for the caller to
        // check; an exit by signal fails here.
        EXPECT_TRUE(p.waitForFinished(Deadline));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    }

    TempDir root;
    QString program;
};

TEST_F(StartupTest, WithoutConfigurationTheWizardStartsAndNothingIsWritten)
{
    auto p = Start({});
    // Without a configuration the program launches the wizard and exits with 0. The marker may
    // appear after the exit, so it is polled.
    EXPECT_EQ(Finish(*p), 0);
    QDeadlineTimer deadline(Deadline);
    while (!std::filesystem::exists(Home("wizard-started")) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(std::filesystem::exists(Home("wizard-started")));
    // Neither a configuration file nor a log is written on this path.
    EXPECT_FALSE(std::filesystem::exists(Home("config.xml")));
    EXPECT_FALSE(std::filesystem::exists(Log().toStdString()));

    // The supported-camera value is written at every start.
    QSettings settings(QString::fromStdString((root.Path() / "config" / "Norvek" / "Tarn.conf").string()),
                       QSettings::IniFormat);
    // The value must be present and one word without spaces.
    const QString cameras = settings.value("SupportedCamera/Type_S").toString();
    EXPECT_FALSE(cameras.isEmpty());
    EXPECT_FALSE(cameras.contains(' '));
}

TEST_F(StartupTest, SecondCopyIsTurnedAwayAndTheFirstIsUntouched)
{
    // Profile 2 and camera type 3, with CRLF line ends; its exact bytes are compared after the
    // first copy ends.
    const std::string config = "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n"
                               "    <General Profile='2' CameraType='3'/>\r\n  </Kavelo>\r\n</XML>";
    WriteWholeFile(Home("config.xml"), config);
    auto first = Start({"-NOCAMERA"});
    // Waiting for the socket makes sure the first copy is fully up before the second starts.
    ASSERT_TRUE(WaitUntilRunning(*first));
    // The first copy's camera panel has written its profiles' branch by now.
    const std::string running = ReadWholeFile(Home("config.xml"));

    auto second = Start({"-NOCAMERA"});
    EXPECT_EQ(Finish(*second), 0);
    // The refused copy writes exactly one line to the log and exits with 0.
    EXPECT_EQ(ReadWholeFile(Log().toStdString()), "2\tKavelo program is already running\n");
    // The second copy leaves the configuration exactly as the first had written it.
    EXPECT_EQ(ReadWholeFile(Home("config.xml")), running);
    EXPECT_EQ(first->state(), QProcess::Running);

    // SIGTERM ends the first copy in order: its settings are written.
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    EXPECT_EQ(Finish(*first), 0);
    const std::string written = ReadWholeFile(Home("config.xml"));
    // The file differs from the one the test wrote, yet both values survive the rewrite on exit.
    EXPECT_NE(written, config);
    EXPECT_NE(written.find("Profile='2'"), std::string::npos);
    EXPECT_NE(written.find("CameraType='3'"), std::string::npos);
}

TEST_F(StartupTest, LegacySettingsMoveToXmlAtTheEnd)
{
    // Only an old-style ini file is present. The program takes it as configuration, so the wizard
    // is not started.
    WriteWholeFile(Home("config.ini"), "[Kavelo]\nProfile=3\nCameraType=5\n");
    auto p = Start({"-nocamera"});
    ASSERT_TRUE(WaitUntilRunning(*p));
    ::kill(static_cast<pid_t>(p->processId()), SIGINT);
    EXPECT_EQ(Finish(*p), 0);
    EXPECT_FALSE(std::filesystem::exists(Home("config.ini")));
    const std::string written = ReadWholeFile(Home("config.xml"));
    EXPECT_NE(written.find("Profile='3'"), std::string::npos);
    EXPECT_NE(written.find("CameraType='5'"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Home("wizard-started")));
}

TEST_F(StartupTest, UnreadablePictureOnTheCommandLineIsReportedAndTheProgramRuns)
{
    WriteWholeFile(Home("config.xml"), "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML/>");
    // The picture path points at a file that does not exist.
    auto p = Start({"-NOCAMERA", QString::fromStdString(Home("missing.bmp"))});
    ASSERT_TRUE(WaitUntilRunning(*p));
    QDeadlineTimer deadline(Deadline);
    // The log is written by the child at its own pace, so it is polled until not empty.
    while (ReadWholeFile(Log().toStdString()).empty() && !deadline.hasExpired())
        QThread::msleep(20);
    const std::string log = ReadWholeFile(Log().toStdString());
    // A single line, starting with "0" and a tab as the error box writes it; the program keeps
    // running afterwards.
    EXPECT_EQ(log.rfind("0\t", 0), 0u) << log; // the error box, once
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(p->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    EXPECT_EQ(Finish(*p), 0);
}

// A desktop that ends the session sends SIGTERM, waits a while, then SIGKILL.
// A picture that was never saved keeps the window open on the exit question,
// but the settings of the session are already on disk.
TEST_F(StartupTest, TerminationWritesTheSettingsAtOnceWhileTheQuestionWaits)
{
    const std::string config = "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n"
                               "    <General Profile='2' CameraType='3'/>\r\n  </Kavelo>\r\n</XML>";
    WriteWholeFile(Home("config.xml"), config);
    const std::string picture = Home("specimen.bmp");
    // A 16 x 12 bitmap opened on the command line, so there is a picture for the exit question to
    // ask about.
    SaveBMPFile(picture, TBitmap(16, 12));
    auto p = Start({"-NOCAMERA", QString::fromStdString(picture)});
    ASSERT_TRUE(WaitUntilRunning(*p)); // up only once the picture is open
    const std::string running = ReadWholeFile(Home("config.xml"));

    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    QDeadlineTimer deadline(Deadline);
    // The panel's profiles go first, the options last.
    while (ReadWholeFile(Home("config.xml")).find("PicOnCard=") == std::string::npos && !deadline.hasExpired())
        QThread::msleep(20);
    const std::string written = ReadWholeFile(Home("config.xml"));
    EXPECT_NE(written, running);
    EXPECT_NE(written.find("Profile='2'"), std::string::npos);
    EXPECT_NE(written.find("CameraType='3'"), std::string::npos);
    EXPECT_NE(written.find("<Default Name="), std::string::npos) << "the camera panel's profiles";
    EXPECT_EQ(p->state(), QProcess::Running) << "the question about the picture waits for an answer";
    EXPECT_FALSE(std::filesystem::exists(Log().toStdString())) << "no error on the way";

    ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
    EXPECT_TRUE(p->waitForFinished(Deadline));
    EXPECT_EQ(ReadWholeFile(Home("config.xml")), written);
}

} // namespace
