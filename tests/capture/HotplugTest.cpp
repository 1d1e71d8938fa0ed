// Video devices coming and going: the catalogue follows the device monitor,
// a device unplugged while in use is let go of and awaited, and comes back
// under another node as it was; without a monitor a rescan does the same.
#include "CaptureTestHost.h"
#include "HotplugIo.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/DeviceWatcher.h"
#include "capture/graph/FilterGraph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr const char* Bus = "usb-0000:00:14.0-2";

class Hotplug : public ::testing::Test {
protected:
    void TearDown() override { ClearAllDevices(); }

    // The control previews the device at 320 x 240, the second of its sizes.
    void PreviewAtSmallSize(TTestCapture& c)
    {
        ASSERT_TRUE(c.Initialize());
        c.SelectDevicesByIndex(0, -1, true);
        ASSERT_TRUE(c.SetVideoMode(1));
        ASSERT_TRUE(c.StartPreview());
        ASSERT_THAT(c.Messages, IsEmpty());
        ASSERT_EQ(c.CurrentVideoMode().Width, 320);
    }
    // The video list as it stands, without enumerating.
    static std::vector<std::string> Listed()
    {
        std::vector<std::string> names;
        for (const TCapDeviceInfo& e : VideoDevices.Items)
            names.push_back(e.DisplayName);
        return names;
    }
    // Waits until the control has read the list anew and told of the change.
    static bool WaitForList(TTestCapture& c, const int& changes, const std::vector<std::string>& names)
    {
        const int before = changes;
        return c.PumpUntil([&] { return Listed() == names && changes > before; });
    }

    TScopedHotplugIo io;
};

TEST_F(Hotplug, TheCatalogueFollowsArrivalsAndRemovals)
{
    TTestCapture c;
    int changes = 0;
    c.OnDevicesChanged = [&] { ++changes; };
    EXPECT_FALSE(c.Initialize());
    EXPECT_TRUE(c.WatchDevices());

    // One webcam brings a capture node and a metadata node; only the first is a device.
    io->Plug("/dev/video0", "Cam", Bus);
    io->Plug("/dev/video1", "Cam", Bus).Caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    ASSERT_TRUE(WaitForList(c, changes, {"Cam"}));
    EXPECT_EQ(VideoDevices.Items[0].DevicePath, "/dev/video0");
    EXPECT_EQ(VideoDevices.Items[0].BusInfo, Bus);

    // A second camera of the same name; then the first goes and the second takes its name.
    io->Plug("/dev/video2", "Cam", "usb-0000:00:14.0-3");
    ASSERT_TRUE(WaitForList(c, changes, {"Cam", "Cam (2)"}));
    io->Unplug("/dev/video0");
    io->Announce(false, "/dev/video1");
    ASSERT_TRUE(WaitForList(c, changes, {"Cam"}));
    EXPECT_EQ(VideoDevices.Items[0].DevicePath, "/dev/video2");
    EXPECT_THAT(c.Messages, IsEmpty());
}

TEST_F(Hotplug, AnotherDeviceArrivingLeavesThePreviewAndItsNameAlone)
{
    io->Plug("/dev/video0", "Cam", Bus);
    TTestCapture c;
    int changes = 0;
    c.OnDevicesChanged = [&] { ++changes; };
    PreviewAtSmallSize(c);
    io->Plug("/dev/video1", "Other");
    ASSERT_TRUE(WaitForList(c, changes, {"Cam", "Other"}));
    EXPECT_TRUE(c.Previewing());
    // The list was read anew; the control still knows which entry it uses.
    EXPECT_EQ(c.VideoDeviceName(), "Cam");
    TGraphConfig config;
    c.ReadConfig(&config);
    EXPECT_EQ(config.VCapSource, "Cam");
    EXPECT_EQ(io->OpenDescriptors("/dev/video0"), 1);
}

struct TLossCase {
    const char* Name;
    bool PollError;
};

class UnplugDuringPreview : public Hotplug, public ::testing::WithParamInterface<TLossCase> {};

// Unplugged: told once, the node released, nothing rebuilt; plugged back
// under a new node on the same bus: the preview comes back as it was.
TEST_P(UnplugDuringPreview, LetsGoTellsOnceAndComesBackUnderANewNode)
{
    io->Plug("/dev/video0", "Cam", Bus);
    TTestCapture c;
    int lost = 0, stops = 0;
    PreviewAtSmallSize(c);
    c.OnDeviceLost = [&] { ++lost; };
    c.OnStopPreview = [&] { ++stops; };
    io->Fake().MakeFramesReady("/dev/video0", 2);
    ASSERT_TRUE(c.WaitForFrames(1));
    ASSERT_GT(io->Mappings(), 0);

    io->Unplug("/dev/video0", GetParam().PollError);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.Messages.empty(); }));
    EXPECT_THAT(c.Messages, ElementsAre(DeviceDisconnectedText));
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(c.Previewing());
    EXPECT_TRUE(c.DeviceLost());
    EXPECT_EQ(c.StatusText(), DeviceDisconnectedText);
    EXPECT_EQ(io->OpenDescriptors("/dev/video0"), 0);
    EXPECT_EQ(io->Mappings(), 0);
    EXPECT_FALSE(c.Surface().has_value()) << "the renderer is gone";

    // Whatever asks for the video now gets no box and no rebuild.
    EXPECT_FALSE(c.StartPreview());
    TGraphConfig config;
    c.ReadConfig(&config);
    EXPECT_EQ(config.VCapSource, "Cam") << "the configuration still names the device";
    EXPECT_EQ(config.VCapMode.Width, 320);
    c.ApplyConfig(&config);
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_TRUE(c.DeviceLost());
    EXPECT_EQ(c.VideoDeviceName(), "");
    EXPECT_TRUE(c.PumpUntil([&] { return Listed().empty(); }));
    EXPECT_EQ(c.ReturnedDeviceName(), "");
    EXPECT_THAT(c.Messages, ElementsAre(DeviceDisconnectedText));

    // Another camera of that name on another bus is not the one awaited.
    int changes = 0;
    c.OnDevicesChanged = [&] { ++changes; };
    io->Plug("/dev/video3", "Cam", "usb-0000:00:14.0-9");
    ASSERT_TRUE(WaitForList(c, changes, {"Cam"}));
    EXPECT_EQ(c.ReturnedDeviceName(), "");
    EXPECT_FALSE(c.ResumeLostDevice());

    io->Plug("/dev/video4", "Cam", Bus);
    ASSERT_TRUE(WaitForList(c, changes, {"Cam", "Cam (2)"}));
    EXPECT_EQ(c.ReturnedDeviceName(), "Cam (2)");
    ASSERT_TRUE(c.ResumeLostDevice());
    EXPECT_FALSE(c.DeviceLost());
    EXPECT_EQ(c.StatusText(), "");
    EXPECT_TRUE(c.Previewing());
    EXPECT_EQ(c.VideoDeviceName(), "Cam (2)");
    EXPECT_EQ(c.CurrentVideoMode().Width, 320);
    EXPECT_EQ(c.CurrentVideoMode().Height, 240);
    // The stream starts off the GUI thread.
    EXPECT_TRUE(WaitFor([&] { return io->Fake().Streaming("/dev/video4"); }));
    EXPECT_EQ(io->OpenDescriptors("/dev/video3"), 0);
    io->Fake().MakeFramesReady("/dev/video4", 1);
    ASSERT_TRUE(c.WaitForFrames(1));
    EXPECT_THAT(c.Messages, ElementsAre(DeviceDisconnectedText));
}

INSTANTIATE_TEST_SUITE_P(Both, UnplugDuringPreview, ::testing::Values(TLossCase{"ENODEV", false}, TLossCase{"POLLERR", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A device that comes back elsewhere (another port) is not taken by itself,
// but choosing it by name works as for any device.
TEST_F(Hotplug, ADeviceBackOnAnotherPortIsChosenByHand)
{
    io->Plug("/dev/video0", "Cam", Bus);
    TTestCapture c;
    int changes = 0;
    c.OnDevicesChanged = [&] { ++changes; };
    PreviewAtSmallSize(c);
    io->Unplug("/dev/video0");
    ASSERT_TRUE(c.PumpUntil([&] { return c.DeviceLost() && Listed().empty(); }));
    io->Plug("/dev/video1", "Cam", "usb-0000:00:1d.0-1");
    ASSERT_TRUE(WaitForList(c, changes, {"Cam"}));
    EXPECT_FALSE(c.ResumeLostDevice());
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_TRUE(c.Previewing());
    EXPECT_FALSE(c.DeviceLost());
    EXPECT_EQ(c.VideoDeviceName(), "Cam");
    EXPECT_THAT(c.Messages, ElementsAre(DeviceDisconnectedText));
}

TEST_F(Hotplug, AStaleDeviceLostEventLeavesAHealthyPreviewAlone)
{
    io->Plug("/dev/video0", "Cam", Bus);
    TTestCapture c;
    int lost = 0, starts = 0;
    c.OnDeviceLost = [&] { ++lost; };
    PreviewAtSmallSize(c);
    c.OnStartPreview = [&] { ++starts; };
    // One about a filter no longer in the graph, one about the device in use,
    // which is there; then a frame, so both were handled when it shows.
    const auto filter = reinterpret_cast<std::intptr_t>(c.VideoCaptureFilter().get());
    c.FilterGraph()->Notify(EC_DEVICE_LOST, filter + 64, 0);
    c.FilterGraph()->Notify(EC_DEVICE_LOST, filter, 0);
    io->Fake().MakeFramesReady("/dev/video0", 1);
    ASSERT_TRUE(c.WaitForFrames(1));
    c.Pump();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(c.Previewing());
    EXPECT_FALSE(c.DeviceLost());
    EXPECT_THAT(c.Messages, IsEmpty());
}

TEST_F(Hotplug, WithoutADeviceMonitorARescanFindsWhatCameAndWent)
{
    io->MonitorAvailable = false;
    io->Plug("/dev/video0", "Cam", Bus);
    TTestCapture c;
    int changes = 0;
    c.OnDevicesChanged = [&] { ++changes; };
    PreviewAtSmallSize(c);
    EXPECT_FALSE(c.WatchDevices());

    // A device unplugged while the graph is stopped raises no event of its own.
    c.TearDownGraph();
    io->Plug("/dev/video1", "Other");
    io->Unplug("/dev/video0");
    c.RescanDevices();
    ASSERT_TRUE(WaitForList(c, changes, {"Other"}));
    EXPECT_TRUE(c.DeviceLost());
    EXPECT_EQ(io->OpenDescriptors("/dev/video0"), 0);
    EXPECT_THAT(c.Messages, ElementsAre(DeviceDisconnectedText));

    io->Plug("/dev/video2", "Cam", Bus);
    c.RescanDevices();
    ASSERT_TRUE(WaitForList(c, changes, {"Other", "Cam"}));
    EXPECT_TRUE(c.ResumeLostDevice());
    EXPECT_TRUE(c.Previewing());
    EXPECT_EQ(c.CurrentVideoMode().Width, 320);
}

TEST_F(Hotplug, ANodeThatCannotBeOpenedIsToldOfOnceWithTheHint)
{
    io->Plug("/dev/video0", "Cam", Bus);
    io->Plug("/dev/video1", "Locked");
    io->RefuseOpen("/dev/video1", EACCES);
    TTestCapture c;
    int changes = 0;
    c.OnDevicesChanged = [&] { ++changes; };
    ASSERT_TRUE(c.Initialize());
    EXPECT_EQ(Listed(), std::vector<std::string>{"Cam"});
    ASSERT_EQ(c.Messages.size(), 1u);
    EXPECT_THAT(c.Messages[0], HasSubstr("/dev/video1"));
    EXPECT_THAT(c.Messages[0], HasSubstr(std::strerror(EACCES)));
    EXPECT_THAT(c.Messages[0], HasSubstr("group \"video\""));

    // Looking again tells nothing new; a node that vanished was never a failure.
    io->Unplug("/dev/video0");
    c.RescanDevices();
    ASSERT_TRUE(WaitForList(c, changes, {}));
    EXPECT_EQ(c.Messages.size(), 1u);

    // Once the user may open it, it is listed.
    io->RefuseOpen("/dev/video1", 0);
    c.RescanDevices();
    ASSERT_TRUE(WaitForList(c, changes, {"Locked"}));
}

TEST_F(Hotplug, TheWatchEndsWithTheControl)
{
    {
        TTestCapture c;
        c.Initialize();
        EXPECT_EQ(io->Monitors(), 1);
    }
    EXPECT_EQ(io->Monitors(), 0);
    // Events after the end go nowhere.
    io->Plug("/dev/video0", "Cam");
}

} // namespace

namespace {

// The system's own monitor (libudev): it opens, answers at once with what
// is waiting and closes, whether a udev daemon runs here or not; a watch on
// it ends at once when asked to.
TEST(SystemDeviceMonitor, NeverBlocksWithOrWithoutAUdevDaemon)
{
    const std::shared_ptr<TV4L2Io> fake = SetV4L2Io(nullptr);
    const std::shared_ptr<TV4L2Io> system = V4L2Io();
    const int monitor = system->OpenDeviceMonitor();
    if (monitor >= 0) {
        pollfd p{monitor, POLLIN, 0};
        EXPECT_GE(system->Poll(&p, 1, 0), 0);
        for (const TV4L2Io::TDeviceEvent& e : system->ReadDeviceEvents(monitor))
            EXPECT_EQ(e.Path.rfind("/dev/video", 0), 0u) << e.Path;
        system->CloseDeviceMonitor(monitor);
    }
    {
        TDeviceWatcher watcher([] {});
        EXPECT_EQ(watcher.Start(), monitor >= 0);
        watcher.Stop();
        EXPECT_FALSE(watcher.Watching());
    }
    SetV4L2Io(fake);
}

} // namespace
