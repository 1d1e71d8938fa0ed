// A V4L2 device's settings as drivers have them: TV standard and input on
// an analogue stick that refuses them while it has buffers and changes its
// frame size with the standard; the stream started and stopped off the GUI
// thread; control writes and the controls' events; a node refused at open;
// a webcam that calls itself "USB 2.0 Camera".
#include "CaptureTestHost.h"
#include "WrappedV4L2.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/DeviceControls.h"
#include "capture/graph/CaptureGraphBuilder.h"
#include "capture/graph/Uuids.h"
#include "capture/v4l2/V4L2Source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// EXPECT rather than ASSERT lets a failed open return null, which callers then assert on. The cast
// also gives null for a filter that is no TV4L2Source.
std::shared_ptr<TV4L2Source> OpenSource(const std::string& path)
{
    std::shared_ptr<IBaseFilter> filter;
    EXPECT_EQ(TV4L2Source::Open(path, filter), S_OK);
    return std::dynamic_pointer_cast<TV4L2Source>(filter);
}

// Every test ends by clearing the device catalogue, so devices from one test are not found by the
// next.
class V4L2Settings : public ::testing::Test {
protected:
    void TearDown() override { ClearAllDevices(); }
    TScopedWrappedV4L2 io;
};

// The stk1160 stick previewing PAL through the capture control.
class AnalogueStick : public V4L2Settings {
protected:
    void SetUp() override
    {
        io->AddStk1160("/dev/video0", "stk1160");
        ASSERT_TRUE(c.Initialize());
        // The hook is set before the device is selected, so the first preview start is counted:
        // starts is 1 after SetUp.
        c.OnStartPreview = [this] { ++starts; };
        c.SelectDevicesByIndex(0, -1, true);
        ASSERT_TRUE(c.Previewing());
        // A PAL frame of 720 x 576 must be on screen before each test changes anything.
        ASSERT_TRUE(ShowsFrameOf(720, 576));
    }
    // Frames come until one of that size is on the screen.
    bool ShowsFrameOf(int width, int height)
    {
        // Each pump with no frame of that size on the surface readies one more frame on the node,
        // so frames come only as needed. The result is PumpUntil's.
        return c.PumpUntil([&] {
            const auto s = c.Surface();
            if (s && s->Last && s->Last->Width == width && s->Last->Height == height)
                return true;
            io->Fake().MakeFramesReady("/dev/video0", 1);
            return false;
        });
    }
    TTestCapture c;
    int starts = 0;
};

TEST_F(AnalogueStick, ANewStandardWhilePreviewingShowsItsSize)
{
    ASSERT_TRUE(SetTVStandard(c, AnalogVideo_NTSC_M));
    // Refused while the stream had buffers, made again without them.
    EXPECT_EQ(io->Count(VIDIOC_S_STD), 2);
    EXPECT_EQ(GetTVStandard(c), AnalogVideo_NTSC_M);
    ASSERT_TRUE(ShowsFrameOf(720, 480));
    EXPECT_EQ(starts, 2) << "the graph was built again for the new size";
    EXPECT_EQ(c.CurrentVideoMode().Height, 480);
    EXPECT_THAT(c.Messages, IsEmpty());

    // And back, from the decoder's own page as from anywhere.
    const auto decoder = Query<IAMAnalogVideoDecoder>(c.VideoCaptureFilter());
    ASSERT_TRUE(decoder);
    // The decoder interface comes from the capture filter itself. Its put_TVFormat rebuilds the
    // graph as SetTVStandard did, so starts goes to 3.
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), S_OK);
    ASSERT_TRUE(ShowsFrameOf(720, 576));
    EXPECT_EQ(starts, 3);
    EXPECT_THAT(c.Messages, IsEmpty());
}

TEST_F(AnalogueStick, ANewInputOfTheSameSizeKeepsTheGraph)
{
    ASSERT_TRUE(RouteCrossbarInput(c, PhysConn_Video_SVideo));
    EXPECT_EQ(RoutedInputType(c), PhysConn_Video_SVideo);
    // As with the standard, the stick refuses S_INPUT while it holds buffers, so it is sent twice,
    // yet the frame size stays the same.
    EXPECT_EQ(io->Count(VIDIOC_S_INPUT), 2);
    // Frames taken so far; a higher count later shows the stream went on after the switch.
    const std::uint64_t shown = c.Surface()->FramesTaken;
    ASSERT_TRUE(c.PumpUntil([&] {
        io->Fake().MakeFramesReady("/dev/video0", 1);
        return c.Surface()->FramesTaken > shown;
    }));
    EXPECT_EQ(starts, 1) << "the stream went on in the same graph";
    EXPECT_TRUE(c.Previewing());
    EXPECT_THAT(c.Messages, IsEmpty());
}

TEST_F(AnalogueStick, ABusyDeviceIsSaidInWordsAndThePreviewGoesOn)
{
    // Another program's stream makes the node answer busy to both requests.
    io->SetOtherProgramStreaming("/dev/video0", true);
    EXPECT_FALSE(SetTVStandard(c, AnalogVideo_NTSC_M));
    EXPECT_FALSE(RouteCrossbarInput(c, PhysConn_Video_SVideo));
    // One text comes per refused request, and the pump runs until both are in.
    ASSERT_TRUE(c.PumpUntil([&] { return c.Messages.size() == 2; }));
    EXPECT_THAT(c.Messages,
                ElementsAre("Error 80070010: Cannot set the TV standard! (Device or resource busy: another program may be using the video device)",
                            "Error 80070010: Cannot select the video input! (Device or resource busy: another program may be using the video device)"));
    // The refused standard leaves PAL-B in place, and frames still come at 576 lines.
    EXPECT_EQ(GetTVStandard(c), AnalogVideo_PAL_B);
    const std::uint64_t shown = c.Surface()->FramesTaken;
    ASSERT_TRUE(c.PumpUntil([&] {
        io->Fake().MakeFramesReady("/dev/video0", 1);
        return c.Surface()->FramesTaken > shown;
    }));
    EXPECT_EQ(c.Surface()->Last->Height, 576);
    EXPECT_EQ(starts, 1);
}

TEST_F(AnalogueStick, TheSticksOwnPageChangesBothAtOnce)
{
    // A stick named so gets the page; standard and input from it, while previewing.
    c.TearDownGraph();
    ClearAllDevices();
    io->AddStk1160("/dev/video1", "USB 2.0 Video Capture Controller");
    TTestCapture stick;
    int stickStarts = 0;
    stick.OnStartPreview = [&stickStarts] { ++stickStarts; };
    ASSERT_TRUE(stick.Initialize());
    stick.SelectDevicesByIndex(1, -1, true);
    ASSERT_TRUE(stick.Previewing());
    const auto settings = Query<IUsb2CaptureSettings>(stick.VideoCaptureFilter());
    ASSERT_TRUE(settings);
    // True and true ask for NTSC and S-Video at once, as GetVideoSettings then reports.
    EXPECT_EQ(settings->SetVideoSettings(true, true), S_OK);
    bool ntsc = false, sVideo = false;
    ASSERT_EQ(settings->GetVideoSettings(ntsc, sVideo), S_OK);
    EXPECT_TRUE(ntsc);
    EXPECT_TRUE(sVideo);
    // NTSC gives 480-line frames; frames are readied on /dev/video1 until one shows.
    ASSERT_TRUE(stick.PumpUntil([&] {
        const auto s = stick.Surface();
        if (s && s->Last && s->Last->Height == 480)
            return true;
        io->Fake().MakeFramesReady("/dev/video1", 1);
        return false;
    }));
    EXPECT_EQ(stickStarts, 2) << "built again once";
    EXPECT_THAT(stick.Messages, IsEmpty());
}

TEST_F(V4L2Settings, ANodeRefusedWhenBoundIsNamedWithWhatToDo)
{
    io->Fake().AddNode("/dev/video0", "Cam");
    io->RefuseOpen("/dev/video0", EACCES, 2); // listed, then refused
    TTestCapture c;
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    // The message joins the general failure text with the node's path, the errno text and a hint.
    EXPECT_THAT(c.Messages, ElementsAre("Error 8007000D.\r\nCan't create video capture filter - propably you havn't video capture device!"
                                        "\r\n/dev/video0 (Permission denied: add your user to the group \"video\" and log in again)"));
}

TEST_F(V4L2Settings, TheStreamStartsAndStopsOffTheGuiThread)
{
    io->Fake().AddNode("/dev/video0", "Cam");
    TTestCapture c;
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.Previewing());
    io->Fake().MakeFramesReady("/dev/video0", 1);
    ASSERT_TRUE(c.WaitForFrames(1));
    c.TearDownGraph();
    // Stream off happens on another thread, so the test waits for it before looking at threads.
    ASSERT_TRUE(WaitFor([&] { return io->Count(VIDIOC_STREAMOFF) == 1; }));
    const std::thread::id gui = std::this_thread::get_id();
    // STREAMON was issued exactly once and never on the test's own thread, the one held in gui.
    EXPECT_THAT(io->ThreadsOf(VIDIOC_STREAMON), ::testing::AllOf(::testing::SizeIs(1), ::testing::Not(::testing::Contains(gui))));
    EXPECT_THAT(io->ThreadsOf(VIDIOC_STREAMOFF), ::testing::Not(::testing::Contains(gui)));
    EXPECT_THAT(c.Messages, IsEmpty());
}

TEST_F(V4L2Settings, AStreamTheDeviceWillNotStartIsAFailedRunSaidInWords)
{
    io->Fake().AddNode("/dev/video0", "Cam");
    // Every STREAMON now fails with EBUSY.
    io->FailRequest(VIDIOC_STREAMON, EBUSY);
    TTestCapture c;
    int starts = 0;
    c.OnStartPreview = [&starts] { ++starts; };
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.Messages.empty(); }));
    EXPECT_THAT(c.Messages,
                ElementsAre("Error 80070010: Cannot run preview graph! (Device or resource busy: another program may be using the video device)"));
    EXPECT_FALSE(c.Previewing()) << "not started again at once";
    // The graph stays built although its run failed.
    EXPECT_TRUE(c.GraphBuilt());
    EXPECT_EQ(starts, 1);

    // Once the other program lets go, the preview starts.
    io->FailRequest(VIDIOC_STREAMON, 0);
    ASSERT_TRUE(c.StartPreview());
    io->Fake().MakeFramesReady("/dev/video0", 1);
    EXPECT_TRUE(c.WaitForFrames(1));
    EXPECT_EQ(c.Messages.size(), 1u);
}

// uvc_v4l2.c: one camera input without standards, no ENUMSTD. The name is
// no capture stick's: no page of the sticks, its input a crossbar as any card's.
TEST_F(V4L2Settings, AWebcamCallingItselfUsb20IsAnOrdinaryDevice)
{
    TFakeV4L2::TNode& node = io->Fake().AddNode("/dev/video0", "USB 2.0 Camera");
    node.Inputs = {{"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0}};
    node.Controls[V4L2_CID_BRIGHTNESS] = {};
    const std::shared_ptr<IBaseFilter> filter = OpenSource("/dev/video0");
    ASSERT_TRUE(filter);
    // Neither the stick settings nor a decoder are offered for this name.
    EXPECT_FALSE(Query<IUsb2CaptureSettings>(filter));
    EXPECT_FALSE(Query<IAMAnalogVideoDecoder>(filter));
    const auto crossbar = std::dynamic_pointer_cast<TV4L2Source>(filter)->Crossbar();
    ASSERT_TRUE(crossbar);
    long outputs = 0, inputs = 0;
    crossbar->get_PinCounts(outputs, inputs);
    // Its single camera input still makes a crossbar with one input pin.
    EXPECT_EQ(inputs, 1);
    std::vector<TGuid> pages;
    ASSERT_EQ(Query<ISpecifyPropertyPages>(filter)->GetPages(pages), S_OK);
    EXPECT_THAT(pages, ElementsAre(CLSID_DeviceControlsPage));

    // Standards without an analogue input, or analogue inputs without standards, make no stick either.
    node.Standards = {V4L2_STD_PAL};
    EXPECT_FALSE(Query<IUsb2CaptureSettings>(std::shared_ptr<IBaseFilter>(OpenSource("/dev/video0"))));
    node.Standards.clear();
    node.Inputs = {{"Composite", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_PAL}};
    EXPECT_FALSE(Query<IUsb2CaptureSettings>(std::shared_ptr<IBaseFilter>(OpenSource("/dev/video0"))));
    node.Standards = {V4L2_STD_PAL};
    EXPECT_TRUE(Query<IUsb2CaptureSettings>(std::shared_ptr<IBaseFilter>(OpenSource("/dev/video0"))));
}


// A slider dragged faster than the device takes values: while one write is
// on its way, later values of the same control replace each other, and the
// device gets the last. Reads see the value asked for meanwhile.
TEST_F(V4L2Settings, ABurstOfValuesReachesTheDeviceAsItsLast)
{
    TFakeV4L2::TNode& node = io->Fake().AddNode("/dev/video0", "Webcam");
    // Minimum 0, maximum 255, step 1, and a default and current value of 128.
    node.Controls[V4L2_CID_BRIGHTNESS] = {0, 255, 1, 128, 128};
    node.Controls[V4L2_CID_CONTRAST] = {0, 255, 1, 128, 128};
    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);
    std::vector<TDeviceControl> controls;
    ASSERT_EQ(source->GetControls(controls), S_OK);

    // The first write is held in flight, so later values queue behind it.
    io->HoldControlWrites();
    ASSERT_EQ(source->SetControlValue(V4L2_CID_BRIGHTNESS, 1), S_OK);
    ASSERT_TRUE(io->WaitForHeldWrite());
    for (int v = 2; v <= 10; ++v) {
        ASSERT_EQ(source->SetControlValue(V4L2_CID_BRIGHTNESS, v), S_OK);
        // Contrast goes through the VideoProcAmp interface, the way the picture sliders set it,
        // and joins the same queue.
        ASSERT_EQ(source->Set(VideoProcAmp_Contrast, 100 + v, 0), S_OK); // the picture sliders' way
    }
    std::int64_t brightness = 0;
    ASSERT_EQ(source->GetControlValue(V4L2_CID_BRIGHTNESS, brightness), S_OK);
    // Reads give the last value asked for, 10, although only the write of 1 has started.
    EXPECT_EQ(brightness, 10);
    long contrast = 0, flags = 0;
    ASSERT_EQ(source->Get(VideoProcAmp_Contrast, contrast, flags), S_OK);
    EXPECT_EQ(contrast, 110);
    // 256 is one past the maximum of 255.
    EXPECT_EQ(source->SetControlValue(V4L2_CID_BRIGHTNESS, 256), HResultFromErrno(ERANGE)) << "refused at once, as the device would";

    io->ReleaseControlWrites();
    // FlushControls is called before the writes are inspected, so every queued write has reached
    // the device.
    source->FlushControls();
    using W = std::pair<std::uint32_t, std::int32_t>;
    // Values 2 to 9 were replaced by 10, and 101 to 109 by 110, so there are three writes in all.
    EXPECT_THAT(io->ControlWrites(), ElementsAre(W{V4L2_CID_BRIGHTNESS, 1}, W{V4L2_CID_BRIGHTNESS, 10}, W{V4L2_CID_CONTRAST, 110}));
    EXPECT_THAT(io->ThreadsOf(VIDIOC_S_CTRL), ::testing::Not(::testing::Contains(std::this_thread::get_id())));
    EXPECT_EQ(node.Controls[V4L2_CID_BRIGHTNESS].Value, 10);
    EXPECT_EQ(node.Controls[V4L2_CID_CONTRAST].Value, 110);
}

// What a listener hears, and on which thread.
class TListened {
public:
    // The listener appends every change and the calling thread under the lock, then wakes the
    // waiters. It uses this, so the TListened must outlive its registration, which each test ends
    // with SetControlListener(nullptr).
    TDeviceControlListener Listener()
    {
        return [this](const std::vector<TDeviceControlChange>& changes) {
            std::lock_guard guard(lock_);
            for (const TDeviceControlChange& c : changes)
                changes_.push_back(c);
            threads_.insert(std::this_thread::get_id());
            heard_.notify_all();
        };
    }
    // Waits (generously) for news of the control with that value.
    bool WaitForValue(std::uint32_t id, std::int64_t value)
    {
        // The predicate is checked under the lock on each wake. The wait returns false after 30
        // seconds without a matching value change.
        std::unique_lock lock(lock_);
        return heard_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::any_of(changes_.begin(), changes_.end(),
                               [&](const TDeviceControlChange& c) { return c.Id == id && c.ValueChanged && c.Value == value; });
        });
    }
    std::set<std::thread::id> Threads()
    {
        std::lock_guard guard(lock_);
        return threads_;
    }
    std::vector<TDeviceControlChange> Changes()
    {
        std::lock_guard guard(lock_);
        return changes_;
    }

private:
    // Guards changes_ and threads_, which the listener writes from the source's thread and the
    // test reads.
    std::mutex lock_;
    std::condition_variable heard_;
    std::vector<TDeviceControlChange> changes_;
    std::set<std::thread::id> threads_;
};

TEST_F(V4L2Settings, TheDriversControlEventsAreFollowedWithoutReadingTheControls)
{
    io->SupportControlEvents();
    TFakeV4L2::TNode& node = io->Fake().AddNode("/dev/video0", "Webcam");
    node.Controls[V4L2_CID_BRIGHTNESS] = {0, 255, 1, 128, 128};
    node.Controls[V4L2_CID_EXPOSURE_ABSOLUTE] = {3, 2047, 1, 250, 250};
    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);
    TListened listened;
    ASSERT_EQ(source->SetControlListener(listened.Listener()), S_OK);
    // With event support, setting the listener subscribes once per control, which is 2 here.
    EXPECT_EQ(io->Subscriptions("/dev/video0"), 2);

    // Another program's change, and what an automatic mode does to a control.
    io->ChangeControlElsewhere("/dev/video0", V4L2_CID_BRIGHTNESS, 42);
    ASSERT_TRUE(listened.WaitForValue(V4L2_CID_BRIGHTNESS, 42));
    // Only the flags change: exposure turns inactive with its value of 250 unchanged. The change
    // must therefore carry StateChanged and Inactive without ValueChanged.
    io->QueueControlEvent("/dev/video0", V4L2_CID_EXPOSURE_ABSOLUTE, 250, V4L2_EVENT_CTRL_CH_FLAGS, V4L2_CTRL_FLAG_INACTIVE);
    // Our own write comes back as the device took it.
    ASSERT_EQ(source->SetControlValue(V4L2_CID_BRIGHTNESS, 50), S_OK);
    ASSERT_TRUE(listened.WaitForValue(V4L2_CID_BRIGHTNESS, 50));
    const auto changes = listened.Changes();
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [](const TDeviceControlChange& c) {
        return c.Id == V4L2_CID_EXPOSURE_ABSOLUTE && c.StateChanged && c.Inactive && !c.ValueChanged;
    }));
    // Changes arrive through events alone: no control is read with G_CTRL.
    EXPECT_EQ(io->Count(VIDIOC_G_CTRL), 0) << "nothing read again";
    EXPECT_THAT(listened.Threads(), ::testing::Not(::testing::Contains(std::this_thread::get_id())));
    // Events are dequeued off the test's thread.
    EXPECT_THAT(io->ThreadsOf(VIDIOC_DQEVENT), ::testing::Not(::testing::Contains(std::this_thread::get_id())));

    ASSERT_EQ(source->SetControlListener(nullptr), S_OK);
    // Removing the listener ends every subscription.
    EXPECT_EQ(io->Subscriptions("/dev/video0"), 0);
}

TEST_F(V4L2Settings, WithoutControlEventsTheControlsAreReadAgainOffTheGuiThread)
{
    TFakeV4L2::TNode& node = io->Fake().AddNode("/dev/video0", "Webcam");
    node.Controls[V4L2_CID_BRIGHTNESS] = {0, 255, 1, 128, 128};
    node.Controls[V4L2_CID_CONTRAST] = {0, 255, 1, 128, 90};
    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);
    TListened listened;
    ASSERT_EQ(source->SetControlListener(listened.Listener()), S_OK);
    // Without event support nothing is subscribed; instead the controls are read again after a
    // write.
    EXPECT_EQ(io->Subscriptions("/dev/video0"), 0);
    ASSERT_EQ(source->SetControlValue(V4L2_CID_BRIGHTNESS, 77), S_OK);
    ASSERT_TRUE(listened.WaitForValue(V4L2_CID_BRIGHTNESS, 77));
    EXPECT_TRUE(listened.WaitForValue(V4L2_CID_CONTRAST, 90)) << "every control, as one may change others";
    EXPECT_THAT(io->ThreadsOf(VIDIOC_G_CTRL), ::testing::Not(::testing::Contains(std::this_thread::get_id())));
    EXPECT_THAT(listened.Threads(), ::testing::Not(::testing::Contains(std::this_thread::get_id())));
    ASSERT_EQ(source->SetControlListener(nullptr), S_OK);
}

} // namespace
