// A camera's live view as a video device: listed while its provider is
// registered, one MJPEG mode at the provider's size, frames on the video
// surface, and a provider that goes is a device lost without an error box
// that comes back when the provider is registered again.

#include "CaptureTestHost.h"
#include "FakeFrameProvider.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/graph/Uuids.h"
#include "capture/liveview/FrameProvider.h"
#include "capture/liveview/LiveViewSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::IsEmpty;

namespace {

// Each test registers fake frame providers and reads the shared device lists; TearDown removes
// every provider still registered and clears the lists, so the next test starts with none.
class LiveViewDevice : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const auto& p : FrameProviders())
            RemoveFrameProvider(p.get());
        ClearAllDevices();
    }

    // The provider's id is "camera:" plus its name; the listing test shows it as the device's
    // BusInfo, and as its DevicePath behind "liveview:". Registering the same name again therefore
    // gives the same id. The default size is 64 x 48.
    std::shared_ptr<TFakeFrameProvider> Register(const std::string& name, int width = 64, int height = 48)
    {
        auto provider = std::make_shared<TFakeFrameProvider>(name, "camera:" + name, width, height);
        RegisterFrameProvider(provider);
        return provider;
    }

    // Returns the first entry with that display name, or null if none has it; the tests look again
    // after each refresh rather than keep the pointer.
    const TCapDeviceInfo* Listed(const std::string& name)
    {
        for (const TCapDeviceInfo& d : VideoDevices.Items)
            if (d.DisplayName == name)
                return &d;
        return nullptr;
    }

    // The control streaming from the device of that name.
    void Stream(TTestCapture& control, const std::string& name)
    {
        // Initialize comes first so the catalogue is filled before the name is looked up; a
        // missing name fails the assertion on the moniker.
        ASSERT_TRUE(control.Initialize());
        const auto moniker = MonikerOfName(VideoDevices, name);
        ASSERT_TRUE(moniker);
        control.SelectDevices(moniker, nullptr, true);
        ASSERT_TRUE(control.Previewing());
    }
};

TEST_F(LiveViewDevice, ListedWhileRegisteredWithItsPlaceAndGoneOnceRemoved)
{
    const auto camera = Register("Pelion 5000 (live view)");
    // A provider that cannot yet tell its frame size has no mode to offer.
    const auto sizeless = Register("Unknown (live view)", 0, 0);
    // The tests inspect the list only after this call has read it anew.
    RefreshAllDevices();
    const TCapDeviceInfo* device = Listed("Pelion 5000 (live view)");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->DevicePath, "liveview:camera:Pelion 5000 (live view)");
    EXPECT_EQ(device->BusInfo, "camera:Pelion 5000 (live view)");
    EXPECT_EQ(Listed("Unknown (live view)"), nullptr);
    // A live view provider brings no audio device.
    EXPECT_THAT(AudioDevices.Items, IsEmpty());

    RemoveFrameProvider(camera.get());
    RefreshAllDevices();
    EXPECT_EQ(Listed("Pelion 5000 (live view)"), nullptr);
}

// The count moves only on a real change: registering A makes 1, registering it again keeps 1, the
// first removal makes 2, the second removal keeps 2, and after the listener is removed B's
// registration is not counted.
TEST_F(LiveViewDevice, RegisteringAndRemovingTellTheListeners)
{
    int told = 0;
    const int id = AddFrameProviderListener([&] { ++told; });
    const auto camera = Register("A");
    RegisterFrameProvider(camera); // already there: nothing changes
    EXPECT_EQ(told, 1);
    RemoveFrameProvider(camera.get());
    RemoveFrameProvider(camera.get());
    EXPECT_EQ(told, 2);
    RemoveFrameProviderListener(id);
    Register("B");
    EXPECT_EQ(told, 2);
}

TEST_F(LiveViewDevice, OneMjpegModeAtTheCamerasSizeAndItsFramesOnTheSurface)
{
    const auto camera = Register("Cam (live view)", 96, 64);
    TTestCapture control;
    Stream(control, "Cam (live view)");
    // Exactly one mode, MJPEG at the provider's 96 x 64, whatever size the frames are converted
    // for the surface.
    ASSERT_EQ(control.VideoModeCount(), 1);
    const TVCapMode mode = control.CurrentVideoMode();
    EXPECT_EQ(mode.SubType, MEDIASUBTYPE_MJPG);
    EXPECT_EQ(mode.Width, 96);
    EXPECT_EQ(mode.Height, 64);

    ASSERT_TRUE(control.WaitForFrames(5));
    const auto surface = control.Surface();
    ASSERT_TRUE(surface && surface->Last);
    EXPECT_EQ(surface->Last->Width, 96);
    EXPECT_EQ(surface->Last->Height, 64);
    EXPECT_THAT(control.Messages, IsEmpty());
    // One start for the one preview; stopping the preview must stop the provider once.
    EXPECT_EQ(camera->starts, 1);

    control.StopPreview();
    EXPECT_EQ(camera->stops, 1) << "the provider is stopped with the stream";
}

TEST_F(LiveViewDevice, AnotherFilterOfTheSameDeviceLeavesTheStreamAlone)
{
    Register("Cam (live view)");
    TTestCapture control;
    Stream(control, "Cam (live view)");
    ASSERT_TRUE(control.WaitForFrames(2));
    {
        // A dialog binds the device for its modes and lets go of it.
        std::shared_ptr<IBaseFilter> other;
        ASSERT_EQ(MonikerOfName(VideoDevices, "Cam (live view)")->BindToObject(other), S_OK);
    }
    // The count is read after the extra filter has been released, so waiting for five more frames
    // shows the stream survived that filter's creation and destruction.
    const std::uint64_t before = control.Surface()->FramesTaken;
    ASSERT_TRUE(control.WaitForFrames(before + 5));
}

TEST_F(LiveViewDevice, FramesOfANewSizeRebuildTheGraphForIt)
{
    const auto camera = Register("Cam (live view)", 96, 64);
    TTestCapture control;
    Stream(control, "Cam (live view)");
    ASSERT_TRUE(control.WaitForFrames(2));
    // The new size is taken up by the stream itself; the wait ends only on a frame of 160 x 120,
    // after which the current mode reports the new width with no error message.
    camera->width = 160;
    camera->height = 120;
    ASSERT_TRUE(control.PumpUntil([&] {
        const auto s = control.Surface();
        return s && s->Last && s->Last->Width == 160 && s->Last->Height == 120;
    }));
    EXPECT_EQ(control.CurrentVideoMode().Width, 160);
    EXPECT_THAT(control.Messages, IsEmpty());
}

TEST_F(LiveViewDevice, ARemovedProviderIsALostDeviceWithoutAnErrorBoxAndComesBackWhenRegisteredAgain)
{
    auto camera = Register("Cam (live view)");
    TTestCapture control;
    Stream(control, "Cam (live view)");
    ASSERT_TRUE(control.WaitForFrames(2));

    RemoveFrameProvider(camera.get());
    // Removal both marks the device lost and empties the catalogue, since this provider was the
    // only video device.
    ASSERT_TRUE(control.PumpUntil([&] { return control.DeviceLost() && VideoDevices.Items.empty(); }));
    EXPECT_FALSE(control.Previewing());
    // The camera's owner tells of its loss; the video area only says it waits.
    EXPECT_THAT(control.Messages, IsEmpty());
    EXPECT_EQ(control.StatusText(), DeviceDisconnectedText);

    // The same camera connected again.
    camera = Register("Cam (live view)");
    ASSERT_TRUE(control.PumpUntil([&] { return !control.ReturnedDeviceName().empty(); }));
    ASSERT_TRUE(control.ResumeLostDevice());
    // Reading the count after the resume means only frames of the resumed stream are waited for.
    const std::uint64_t before = control.Surface()->FramesTaken;
    ASSERT_TRUE(control.WaitForFrames(before + 3));
    EXPECT_THAT(control.Messages, IsEmpty());
}

TEST_F(LiveViewDevice, AProviderThatEndsItsFramesIsALostDevice)
{
    const auto camera = Register("Cam (live view)");
    TTestCapture control;
    Stream(control, "Cam (live view)");
    ASSERT_TRUE(control.WaitForFrames(2));
    // The provider keeps its registration but ends its frames; that alone is enough for a loss,
    // again without a message.
    camera->ended = true;
    ASSERT_TRUE(control.PumpUntil([&] { return control.DeviceLost(); }));
    EXPECT_THAT(control.Messages, IsEmpty());
}

TEST_F(LiveViewDevice, AStartTheCameraRefusesIsAFailedRunNotALoss)
{
    const auto camera = Register("Cam (live view)");
    camera->refuseStart = true;
    TTestCapture control;
    Stream(control, "Cam (live view)");
    // The refusal shows only as a message after pumping, and it is not treated as a lost device.
    ASSERT_TRUE(control.PumpUntil([&] { return !control.Messages.empty(); }));
    EXPECT_THAT(control.Messages[0], ::testing::HasSubstr("Cannot run preview graph"));
    EXPECT_FALSE(control.DeviceLost());
}

} // namespace
