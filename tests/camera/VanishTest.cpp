// A camera that vanishes at any call of any camera sequence: nothing is lost,
// the panel says so once, ends disconnected and usable, and connects again
// once the camera is back.

#include "PanelFixture.h"

#include <gmock/gmock.h>

namespace {

bool IsCompleteJpeg(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF &&
           bytes.back() == 0xD9;
}

class VanishTest : public PanelTest {
protected:
    const std::string world = "type=3;stored=1";
    const TMainWindowPicture earlier{320, 240, "EARLIER.jpg", {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9}};

    // The same session in a fresh simulated world (counting calls from 0),
    // connected when asked.
    void Reset(const std::string& extra, bool connect)
    {
        if (session->Connected())
            session->FormClose();
        sim.Configure(world + extra);
        host.ClearRecords();
        if (connect)
            session->acConnectExecute();
    }

    // Runs the sequence once to learn its calls, then once for each of them
    // with the camera vanishing at that call. The session lives on, so every
    // run starts from the same state (a first connection once made, the
    // profile the sequence leaves selected).
    void ForEachVanishingCall(bool connectFirst, const std::function<void()>& sequence,
                              const std::function<void()>& check, int profile = 0)
    {
        StartConnected(world, [&](TOptions& o) {
            o.CameraType = 3;
            o.Profile = profile;
        });
        Reset("", connectFirst);
        const int first = sim.Property("Calls");
        sequence();
        const int last = sim.Property("Calls");
        ASSERT_TRUE(host.Messages.empty()) << host.Messages.back().Text;
        ASSERT_GT(last, first);

        for (int k = first; k < last; ++k) {
            Reset(";vanish_after=" + std::to_string(k), connectFirst);
            ASSERT_EQ(sim.Property("Calls"), first) << "the runs must make the same calls";
            sequence();
            const std::vector<std::string> calls = sim.Calls();
            SCOPED_TRACE("the camera vanished at call " + std::to_string(k + 1) + ", " +
                         calls.at(static_cast<std::size_t>(k)));
            ASSERT_EQ(host.Messages.size(), 1u) << host.Messages.back().Text;
            // The message, then the library's reason; a camera that is simply
            // not counted any more gives no reason.
            const bool notCounted = !connectFirst && host.Messages[0].Text == NotFound;
            EXPECT_TRUE(host.MessagesWithReason(Disconnected) == 1 ||
                        (!connectFirst && host.MessagesWithReason(NotFound) == 1) || notCounted)
                << host.Messages[0].Text;
            if (!notCounted) {
                EXPECT_THAT(host.Messages[0].Text, ::testing::HasSubstr("The camera does not respond (disconnected)"));
            }
            check();
            ExpectDisconnectedAndUsable();

            // The camera is back: Connect works and so does a capture.
            Reset("", true);
            ASSERT_TRUE(session->Connected());
            const std::size_t handOffs = host.HandOffs.size();
            session->acCaptureExecute();
            ASSERT_EQ(host.HandOffs.size(), handOffs + 1);
            EXPECT_TRUE(IsCompleteJpeg(host.MainWindow.Bytes));
        }
    }
};

} // namespace

TEST_F(VanishTest, DuringACaptureNothingIsLost)
{
    ForEachVanishingCall(
        true,
        [&] {
            host.MainWindow = earlier;
            session->RawPicture.Assign(earlier.Bytes);
            session->acCaptureExecute();
        },
        [&] {
            if (host.HandOffs.empty()) {
                EXPECT_EQ(host.MainWindow, earlier);
                EXPECT_EQ(session->RawPicture.Bytes(), earlier.Bytes);
            } else {
                // Lost while restoring the live image: the picture had arrived whole.
                EXPECT_EQ(host.MainWindow.Bytes, session->RawPicture.Bytes());
                EXPECT_TRUE(IsCompleteJpeg(host.MainWindow.Bytes));
                EXPECT_EQ(static_cast<int>(host.MainWindow.Bytes.size()), session->PictureSize);
            }
        });
}

TEST_F(VanishTest, DuringTheConnection)
{
    ForEachVanishingCall(false, [&] { session->acConnectExecute(); }, [&] {});
}

TEST_F(VanishTest, WhileAProfileIsApplied)
{
    ForEachVanishingCall(true, [&] { session->acStandardExecute(2); }, [&] {}, 2);
}

TEST_F(VanishTest, WhileTheCardIsErased)
{
    ForEachVanishingCall(
        true,
        [&] {
            host.Answers = {TPanelAnswer::Yes};
            session->acDeleteCardExecute();
        },
        [&] {});
}
