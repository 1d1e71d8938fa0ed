/*
 * Covers the checks for a second copy of the program. AnotherCopyWindowFound asks a TWindowProbe
 * for captions by window class, and TFakeProbe answers from a map so each case describes a
 * desktop. TInstanceGuard holds a lock under XDG_RUNTIME_DIR, which the fixture points at a fresh
 * folder per test. The holder can Listen on a local socket, where SendReloadRequest reaches
 * OnReloadRequest. TX11WindowProbe is checked with no display.
 */
#include "shell/InstanceGuard.h"
#include "shell/WindowProbe.h"

#include "TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <map>

namespace {

// Windows of the desktop as class -> caption.
class TFakeProbe : public TWindowProbe {
public:
    explicit TFakeProbe(std::map<std::string, std::string> windows) : windows_(std::move(windows)) {}
    std::optional<std::string> FindWindowCaption(const std::string& windowClass) override
    {
        auto it = windows_.find(windowClass);
        if (it == windows_.end())
            return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, std::string> windows_;
};

struct TProbeCase {
    const char* Name;
    std::map<std::string, std::string> Windows;
    bool Found;
};

class ProbeCases : public ::testing::TestWithParam<TProbeCase> {};

TEST_P(ProbeCases, DecidesWhetherAnotherCopyShowsItsWindow)
{
    TFakeProbe probe(GetParam().Windows);
    EXPECT_EQ(AnotherCopyWindowFound(probe), GetParam().Found);
}

const std::string Padding(44, 'x'); // "Kavelo" then starts at character 45

// Used to build a caption whose byte length is twice its character length.
std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// The last argument names each case after its Name. In the limit cases, 43 filler characters and
// the six of "Kavelo" make 49, which still match; with 44 the final "o" is character 50 and falls
// outside.
INSTANTIATE_TEST_SUITE_P(
    Windows, ProbeCases,
    ::testing::Values(
        TProbeCase{"NoWindows", {}, false},
        TProbeCase{"OurMainWindow", {{"TfrmTwain", "Kavelo - Image Editing and Saving"}}, true},
        TProbeCase{"CaptionIsCaseSensitive", {{"TfrmTwain", "kavelo - image editing"}}, false},
        // Only the first 49 characters count: 44 + "Kavel" fits, the "o" does not.
        TProbeCase{"NameBeyondTheCaptionLimit", {{"TfrmTwain", Padding + "Kavelo"}}, false},
        TProbeCase{"NameJustWithinTheLimit", {{"TfrmTwain", std::string(43, 'x') + "Kavelo"}}, true},
        // Characters, not bytes: 43 two-byte letters and the name still fit.
        TProbeCase{"LimitCountsCharacters", {{"TfrmTwain", Repeat("\xC3\xA1", 43) + "Kavelo"}}, true},
        TProbeCase{"SiblingEditionMeridian", {{"TfrmTwain.UnicodeClass", "MERIDIAN Imaging"}}, true},
        TProbeCase{"SiblingMainWindowClass", {{"TfrmMainKV.UnicodeClass", "Kavelo KV"}}, true},
        // The sibling's main class is asked first; its caption decides.
        TProbeCase{"SiblingMainClassWins",
                   {{"TfrmMainKV.UnicodeClass", "Other"}, {"TfrmTwain.UnicodeClass", "MERIDIAN"}}, false},
        TProbeCase{"OtherProgram", {{"TfrmTwain.UnicodeClass", "Notes"}}, false}),
    [](const ::testing::TestParamInfo<TProbeCase>& info) { return std::string(info.param.Name); });

// Each test gets its own runtime folder, so the marker is its own.
class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.Path().string().c_str());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", old_); }
    TempDir runtime_;
    QByteArray old_;
};

TEST_F(InstanceGuardTest, OnlyOneHolderAtATime)
{
    // The lock path lies inside the per-test runtime folder, so the fixture's redirection took
    // effect.
    EXPECT_TRUE(TInstanceGuard::LockPath().startsWith(QString::fromStdString(runtime_.Path().string())));
    {
        TInstanceGuard first;
        ASSERT_TRUE(first.Acquire());
        EXPECT_FALSE(first.AlreadyRunning());
        TInstanceGuard second;
        // While first lives, a second guard in the same process is refused, reports
        // AlreadyRunning, and cannot Listen.
        EXPECT_FALSE(second.Acquire());
        EXPECT_TRUE(second.AlreadyRunning());
        EXPECT_FALSE(second.Listen());
    }
    // Released with its holder.
    TInstanceGuard third;
    // first and second were destroyed at the block's end, so the lock is free again.
    EXPECT_TRUE(third.Acquire());
}

TEST_F(InstanceGuardTest, ReloadRequestReachesTheRunningCopy)
{
    TInstanceGuard guard;
    ASSERT_TRUE(guard.Acquire());
    int reloads = 0;
    // Set before Listen, so no request can arrive without a handler.
    guard.OnReloadRequest = [&] { ++reloads; };
    ASSERT_TRUE(guard.Listen());

    // Other lines are ignored.
    QLocalSocket stranger;
    stranger.connectToServer(TInstanceGuard::SocketPath());
    ASSERT_TRUE(stranger.waitForConnected(5000));
    // One reload is expected in all, so the "reload" after the junk line on this connection must
    // trigger none.
    stranger.write("DELETE EVERYTHING\nreload\n");
    stranger.waitForBytesWritten(5000);

    ASSERT_TRUE(TInstanceGuard::SendReloadRequest(5000));
    QDeadlineTimer deadline(10000);
    // The server handles connections in the event loop, so events are pumped for up to ten
    // seconds.
    while (reloads == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // One more pass, so a second, unwanted reload would show in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(reloads, 1);
}

TEST_F(InstanceGuardTest, NoRunningCopyAnswersNoReloadRequest)
{
    // Nobody listens in this runtime folder, so the request fails within its one-second timeout.
    EXPECT_FALSE(TInstanceGuard::SendReloadRequest(1000));
}

TEST(WindowProbe, FindsNothingWithoutADisplay)
{
    const QByteArray old = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    TX11WindowProbe probe;
    EXPECT_FALSE(probe.FindWindowCaption("TfrmTwain").has_value());
    EXPECT_FALSE(AnotherCopyWindowFound(probe));
    if (!old.isNull())
        qputenv("DISPLAY", old);
}

} // namespace
