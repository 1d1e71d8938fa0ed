// The wrapper used from two threads, as the live view does: the other
// thread's calls take turns with the caller's, never report a wait to the
// caller's listener, leave LastResult alone, and give up their turn when
// cancelled while a long call of the caller runs.

#include "SimControl.h"
#include "TempDir.h"

#include "camera/TarnDLL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class TarnDLLThreads : public ::testing::Test {
protected:
    void SetUpWorld(const std::string& settings)
    {
        sim.Configure(settings);
        tarn = std::make_unique<TTarnDLL>(TSimControl::LibraryPath());
        tarn->Connect();
    }

    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    TSimControl sim;
    std::unique_ptr<TTarnDLL> tarn;
};

} // namespace

TEST_F(TarnDLLThreads, FramesOfAnotherThreadTakeTurnsWithTheCallersCalls)
{
    SetUpWorld("lvfps=60;slow=Capture:250,SetPropFlash:150");
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> waitsElsewhere{0}, waits{0};
    tarn->OnWait = [&](std::int32_t) {
        ++waits;
        if (std::this_thread::get_id() != caller)
            ++waitsElsewhere;
        return false;
    };
    tarn->StartLiveView();

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::string failure;
    std::thread live([&] {
        std::vector<std::uint8_t> frame;
        while (!stop) {
            const TTarnDLL::TTurn turn(*tarn, [&] { return stop.load(); });
            if (!turn.Acquired())
                break;
            try {
                tarn->GetLiveViewFrame(frame);
                ++frames;
            } catch (const ECameraError& e) {
                failure = e.Reason();
                return;
            }
        }
    });

    for (int i = 0; i < 2; ++i) {
        tarn->SetPropFlash(2);
        tarn->Capture(0);
        tarn->Download(-1);
        EXPECT_GT(tarn->PictureStream.Size(), 0);
    }
    // Frames keep coming after the caller's calls, and leave its LastResult alone.
    tarn->LastResult = 99;
    const int seen = frames;
    while (frames < seen + 3 && failure.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(tarn->LastResult, 99);
    stop = true;
    live.join();

    EXPECT_EQ(failure, "") << "a frame call met the caller's call";
    EXPECT_GT(frames, 0);
    EXPECT_GE(waits, 2) << "the caller's slow calls reported their waits";
    EXPECT_EQ(waitsElsewhere, 0) << "the other thread's calls report none";
}

TEST_F(TarnDLLThreads, AnotherThreadsTurnIsGivenUpWhileALongCallRuns)
{
    SetUpWorld("slow=GetPropPicCount:400");
    bool acquiredDuring = true;
    tarn->OnWait = [&](std::int32_t) {
        if (!acquiredDuring)
            return false;
        // The caller's call holds the turn: the other thread tries for a while, then gives up.
        std::thread other([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
            const TTarnDLL::TTurn turn(*tarn, [&] { return std::chrono::steady_clock::now() > end; });
            acquiredDuring = turn.Acquired();
        });
        other.join();
        return false;
    };
    tarn->GetPropPicCount();
    EXPECT_FALSE(acquiredDuring);

    bool acquiredAfter = false;
    std::thread other([&] {
        const TTarnDLL::TTurn turn(*tarn, [] { return false; });
        acquiredAfter = turn.Acquired();
    });
    other.join();
    EXPECT_TRUE(acquiredAfter);
}

TEST_F(TarnDLLThreads, TheCameraModelComesFromTheLibraryOrIsUnknown)
{
    SetUpWorld("type=5");
    EXPECT_EQ(tarn->CameraModel(), "Pelion X50");
    tarn->DisConnect();
    EXPECT_THROW(tarn->CameraModel(), ECameraError) << "no camera connected";

    // A library without the function cannot tell.
    TTarnDLL plain(KAVELO_GARBLED_TARN);
    EXPECT_EQ(plain.CameraModel(), "");
}
