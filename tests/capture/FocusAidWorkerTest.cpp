/*
 * Tests TFocusAidWorker, which measures frames away from the caller: Submit hands in a frame with
 * settings and a revision, and the worker holds at most one frame waiting behind the one in
 * progress, replacing it when a newer one comes. It calls its callback once when a result is ready
 * and not again until Take collects it, counts submitted, measured, skipped and failed frames in
 * Stats, and keeps a message in LastError. WaitIdle blocks until pending work is done. Test frames
 * are stripes whose width follows the sequence number, so each frame has its own sharpness.
 */
#include "capture/FocusAidWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

// A frame of vertical stripes whose width depends on n, so every frame has its own figure.
std::shared_ptr<TVideoFrame> Frame(int width, int height, std::uint64_t n, int bpp = 4)
{
    // Stripes are 1 + n % 7 pixels wide, alternating bytes 200 and 30 in every channel.
    auto f = std::make_shared<TVideoFrame>();
    f->Width = width, f->Height = height, f->BytesPerPixel = bpp;
    // Rows are packed with no padding, so the capacity is stride times height.
    f->Stride = static_cast<std::ptrdiff_t>(width) * bpp;
    f->Capacity = static_cast<std::size_t>(f->Stride) * height;
    f->Pixels = std::make_unique<std::uint8_t[]>(f->Capacity);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memset(f->Row(y) + x * bpp, (x / (1 + n % 7)) % 2 ? 200 : 30, bpp);
    f->Sequence = n;
    return f;
}

// Borrows the frame's pixels without owning them; the frame must outlive the view.
TFrameView View(const TVideoFrame& f)
{
    return {f.Pixels.get(), f.Width, f.Height, f.Stride, f.BytesPerPixel};
}

TEST(FocusAidWorker, UnderAFloodKeepsOnlyTheNewestFrameAndMeasuresIt)
{
    std::atomic<int> told{0};
    TFocusAidWorker worker([&] { ++told; });
    TFocusAidSettings s;
    s.Focus = s.Exposure = true;

    // Frames made first, so handing them in is quicker than measuring one.
    std::vector<std::shared_ptr<TVideoFrame>> frames;
    // All 60 frames are built first so that submitting outpaces measuring.
    for (std::uint64_t n = 1; n <= 60; ++n)
        frames.push_back(Frame(1280, 720, n));
    // Weak pointers tell which submitted frames are still alive; the test moves its own reference
    // in, so a live frame is held only by the worker.
    std::vector<std::weak_ptr<TVideoFrame>> handedIn;
    std::size_t mostHeld = 0;
    for (auto& f : frames) {
        handedIn.push_back(f);
        worker.Submit(std::move(f), s, 7);
        const auto held = std::count_if(handedIn.begin(), handedIn.end(), [](auto& w) { return !w.expired(); });
        mostHeld = std::max<std::size_t>(mostHeld, static_cast<std::size_t>(held));
    }
    // One measured, one waiting: never a queue.
    EXPECT_LE(mostHeld, 2u);
    ASSERT_TRUE(worker.WaitIdle(std::chrono::seconds(20)));

    const TFocusAidWorkerStats st = worker.Stats();
    EXPECT_EQ(st.Submitted, 60u);
    EXPECT_GT(st.Skipped, 0u);
    // Each frame is either measured or skipped because a newer one replaced it while waiting.
    EXPECT_EQ(st.Measured + st.Skipped, 60u);
    EXPECT_EQ(st.Failed, 0u);
    // Told once, however many results came before the first was taken.
    EXPECT_EQ(told.load(), 1);

    // The one result left is that of the last frame, with the revision it was submitted with.
    const std::shared_ptr<const TFocusAidResult> r = worker.Take();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Sequence, 60u);
    EXPECT_EQ(r->Revision, 7u);
    const auto last = Frame(1280, 720, 60);
    // An identical frame measured directly over the centre rectangle must give the same figure, as
    // the settings name no region.
    EXPECT_DOUBLE_EQ(r->Sharpness, Sharpness(View(*last), CentreRect(1280, 720)));
    EXPECT_FALSE(worker.Take()) << "a result is handed over once";

    // Taken: the next result tells again.
    worker.Submit(Frame(64, 48, 61), s, 8);
    ASSERT_TRUE(worker.WaitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(told.load(), 2);
    const auto next = worker.Take();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Sequence, 61u);
    EXPECT_EQ(next->Width, 64);
}

TEST(FocusAidWorker, AFrameItCannotMeasureGivesAnErrorAndNoResult)
{
    std::atomic<int> told{0};
    TFocusAidWorker worker([&] { ++told; });
    TFocusAidSettings s;
    s.Focus = true;
    // A 2-byte pixel size cannot be measured: it is counted as failed, gives no result and does
    // not call the callback.
    worker.Submit(Frame(16, 16, 1, 2), s, 1);
    ASSERT_TRUE(worker.WaitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(worker.Stats().Failed, 1u);
    EXPECT_NE(worker.LastError().find("pixel size"), std::string::npos) << worker.LastError();
    EXPECT_FALSE(worker.Take());
    EXPECT_EQ(told.load(), 0);

    // It goes on with the next good frame.
    worker.Submit(Frame(16, 16, 2), s, 1);
    ASSERT_TRUE(worker.WaitIdle(std::chrono::seconds(5)));
    EXPECT_TRUE(worker.Take());
}

TEST(FocusAidWorker, ReusesResultsItNoLongerHandsOut)
{
    TFocusAidWorker worker([] {});
    TFocusAidSettings s;
    s.Focus = true;
    std::vector<const TFocusAidResult*> seen;
    for (std::uint64_t n = 1; n <= 10; ++n) {
        worker.Submit(Frame(32, 32, n), s, 1);
        ASSERT_TRUE(worker.WaitIdle(std::chrono::seconds(5)));
        // The result is released at the end of each pass, leaving the worker free to reuse it.
        const auto r = worker.Take();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Sequence, n);
        if (std::find(seen.begin(), seen.end(), r.get()) == seen.end())
            seen.push_back(r.get());
    }
    // Ten results with each one released before the next come from at most four distinct objects.
    EXPECT_LE(seen.size(), 4u);
}

} // namespace
