// Which of the devices' dialogs the control offers, and what happens to the
// preview around each: on the synthetic devices, and on a Video for Windows
// driver and compressors of the test's own.
#include "CaptureTestHost.h"
#include "FakeV4L2.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/SystemDeviceEnum.h"
#include "capture/graph/BaseFilter.h"
#include "capture/graph/CaptureSource.h"
#include "capture/graph/Moniker.h"
#include "capture/graph/Uuids.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "capture/synthetic/SyntheticSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// What the test's own drivers are told and answer.
struct TDriverScript {
    // Each capture-driver dialog shown, in order.
    std::vector<int> CaptureDialogsShown;
    // What the format dialog answers.
    HRESULT FormatDialogAnswer = S_OK;
    // Each compressor dialog shown, except the query, in order.
    std::vector<int> CompressDialogsShown;
    // Chooses which interface the compressor offers: property pages if true, the old compress
    // dialogs if false.
    bool CompressorHasPages = true;
    // What the compressor answers when asked whether it has a config dialog.
    HRESULT QueryConfigAnswer = S_OK;
};
// The drivers are made through monikers, away from the test, so they read and write this shared
// script. SetUp resets it before every test.
TDriverScript gScript;

// A Video for Windows capture driver: a format and a source dialog (no
// display dialog), and pages it never gets to show.
class TVfwSource final : public TCaptureSource, public IAMVfwCaptureDialogs, public ISpecifyPropertyPages {
public:
    TVfwSource() : TCaptureSource(PIN_CATEGORY_CAPTURE, "Capture") {}
    TGuid ClassId() const override { return {}; }
    std::string DefaultName() const override { return "VfW Capture"; }
    HRESULT DeviceGetFormat(TMediaType& mt) override
    {
        mt = MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 24, 400000);
        return S_OK;
    }
    HRESULT DeviceSetFormat(const TMediaType&) override { return S_OK; }
    int DeviceCapabilityCount() override { return 1; }
    HRESULT DeviceCapability(int, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS*, AUDIO_STREAM_CONFIG_CAPS*) override { return DeviceGetFormat(mt); }
    HRESULT HasDialog(int dialog) override
    {
        // Only the format and source dialogs exist; the display dialog and every other number
        // answer S_FALSE.
        return dialog == VfwCaptureDialog_Format || dialog == VfwCaptureDialog_Source ? S_OK : S_FALSE;
    }
    HRESULT ShowDialog(int dialog, HWND) override
    {
        gScript.CaptureDialogsShown.push_back(dialog);
        // Every dialog is recorded; only the format dialog's answer is scripted.
        return dialog == VfwCaptureDialog_Format ? gScript.FormatDialogAnswer : S_OK;
    }
    HRESULT GetPages(std::vector<TGuid>& pages) override
    {
        pages = {CLSID_DeviceControlsPage};
        return S_OK;
    }
};

// A video compressor that passes frames on: with pages, or with the old
// compress dialogs instead.
class TTestCompressor final : public TBaseFilter, public ISpecifyPropertyPages, public IAMVfwCompressDialogs {
public:
    // Its output is a capture stream of video, so the control finds the old dialogs there.
    TTestCompressor()
        : input_(AddPin(TPinDirection::Input, "In")), output_(AddPin(TPinDirection::Output, "Out", PIN_CATEGORY_CAPTURE))
    {
    }
    TGuid ClassId() const override { return {}; }
    std::string DefaultName() const override { return "Test Compressor"; }
    bool Offers(const std::type_info& type) const override
    {
        // The two dialog interfaces are mutually exclusive, chosen by the script each time they
        // are queried. Every other interface is offered.
        if (type == typeid(ISpecifyPropertyPages))
            return gScript.CompressorHasPages;
        if (type == typeid(IAMVfwCompressDialogs))
            return !gScript.CompressorHasPages;
        return true;
    }
    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override
    {
        // The input takes any video type. The output takes only the exact type its input is
        // connected with.
        if (&pin == &input_)
            return mt.majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
        return input_.IsConnected() && mt == input_.Type() ? S_OK : S_FALSE;
    }
    std::vector<TMediaType> GetMediaTypes(const TBasePin& pin) override
    {
        if (&pin != &output_)
            return {};
        // Before the input connects, the output offers a bare video type that has no subtype or
        // format.
        if (input_.IsConnected())
            return {input_.Type()};
        TMediaType video;
        video.majortype = MEDIATYPE_Video;
        return {video};
    }
    HRESULT Receive(TBasePin&, const TMediaSample& sample) override { return output_.Deliver(sample); }
    HRESULT GetPages(std::vector<TGuid>& pages) override
    {
        pages = {CLSID_DeviceControlsPage};
        return S_OK;
    }
    HRESULT ShowDialog(int dialog, HWND) override
    {
        // The query only answers and is not recorded, so CompressDialogsShown holds just the
        // dialogs actually shown.
        if (dialog == VfwCompressDialog_QueryConfig)
            return gScript.QueryConfigAnswer;
        gScript.CompressDialogsShown.push_back(dialog);
        return S_OK;
    }
    HRESULT GetState(std::vector<std::uint8_t>& state) override
    {
        state.clear();
        return S_OK;
    }
    HRESULT SetState(const std::vector<std::uint8_t>&) override { return S_OK; }

private:
    TBasePin& input_;
    TBasePin& output_;
};

std::shared_ptr<IMoniker> Moniker(const std::string& name, std::function<std::shared_ptr<IBaseFilter>()> make)
{
    // The moniker carries only a FriendlyName. Each bind calls make, so every bind yields a new
    // filter.
    return std::make_shared<TDeviceMoniker>(std::map<std::string, std::string>{{"FriendlyName", name}},
                                            [make](std::shared_ptr<IBaseFilter>& filter) {
                                                filter = make();
                                                return S_OK;
                                            });
}

std::vector<std::string> Offered(const TVideoCaptureCore& c)
{
    std::vector<std::string> names;
    // Probes the numbers 0 to 15 in order; any number with no name would appear as an empty
    // string.
    for (int i = 0; i < 16; ++i)
        if (c.DialogAvailable(i))
            names.push_back(DeviceDialogName(i));
    return names;
}

class DeviceDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        gScript = TDriverScript();
        // Adds the test's own capture driver and compressor to their categories. The enumerator
        // that was in place is kept and restored in TearDown.
        old_ = SetExtraDeviceEnumerator([](const TGuid& category, std::vector<std::shared_ptr<IMoniker>>& monikers) {
            if (category == CLSID_VideoInputDeviceCategory)
                monikers.push_back(Moniker("VfW Capture", [] { return std::make_shared<TVfwSource>(); }));
            else if (category == CLSID_VideoCompressorCategory)
                monikers.push_back(Moniker("Test Compressor", [] { return std::make_shared<TTestCompressor>(); }));
        });
    }
    void TearDown() override
    {
        control.reset();
        SetExtraDeviceEnumerator(old_);
        ClearAllDevices();
        ResetSyntheticDevices();
    }
    TTestCapture& Open(const char* synthetic, const std::string& device, bool audio = false)
    {
        // emplace ends any previous setting first, so a test may open again with another list.
        devices_.emplace("KAVELO_SYNTHETIC_VIDEO", synthetic);
        control = std::make_unique<TTestCapture>();
        control->WantAudio = audio;
        EXPECT_TRUE(control->Initialize());
        // With audio wanted, the first audio device is paired with the named video device.
        control->SelectDevices(MonikerOfName(VideoDevices, device), audio ? AudioDevices.Items.at(0).Moniker : nullptr, true);
        EXPECT_TRUE(control->Previewing());
        // The counters are attached only after the preview is running, so the start made while
        // opening is not counted.
        events.Attach(*control);
        return *control;
    }

    struct TCounts {
        int Start = 0, Stop = 0;
        void Attach(TVideoCaptureCore& c)
        {
            c.OnStartPreview = [this] { ++Start; };
            c.OnStopPreview = [this] { ++Stop; };
        }
    } events;
    std::unique_ptr<TTestCapture> control;
    std::optional<TScopedEnv> devices_;
    TDeviceEnumerator old_;
};

TEST(DeviceDialogNames, TheFourteenInOrder)
{
    EXPECT_EQ(DeviceDialogName(0), "Video Format");
    EXPECT_EQ(DeviceDialogName(ddVideoCapturePin), "Video Capture Pin");
    // Numbers 0 to 13 have names; 14 and anything negative have none.
    EXPECT_EQ(DeviceDialogName(13), "Audio Compressor");
    EXPECT_EQ(DeviceDialogName(14), "");
    EXPECT_EQ(DeviceDialogName(-1), "");
}

TEST_F(DeviceDialogs, WhatEachSyntheticDeviceOffers)
{
    struct TCase {
        const char* Device;
        std::vector<std::string> Dialogs;
    };
    const TCase cases[] = {
        {"Kavelo Test Pattern", {"Video Capture Filter", "Video Crossbar", "Video Capture Pin"}},
        {"USB 2.0 Capture", {"Video Capture Filter", "Video Capture Pin"}},
        {"Kavelo DV Camcorder", {"Video Capture Pin"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Device);
        EXPECT_EQ(Offered(Open("pattern,usb2,dv", c.Device)), c.Dialogs);
        EXPECT_FALSE(control->DialogAvailable(ddAudioCrossbar));
        // The control and the lists are cleared, so the next case opens a new control and
        // enumerates again.
        control.reset();
        ClearAllDevices();
    }
}

TEST_F(DeviceDialogs, ATVCardOffersCrossbarAndTuner)
{
    TScopedFakeV4L2 fake;
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "TV card");
    // The tuner comes first here and composite second, the reverse of AddTVCard in
    // DeviceControlsTest.cpp.
    node.Inputs = {{"Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_PAL}, {"Composite1", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_PAL}};
    node.Standards = {V4L2_STD_PAL_BG};
    node.Controls[V4L2_CID_BRIGHTNESS] = {};
    node.Tuner = true;
    node.RangeHigh = 1000;
    // An empty synthetic list leaves the fake card as the only video device.
    TTestCapture& c = Open("", "TV card");
    EXPECT_THAT(Offered(c), ElementsAre("Video Capture Filter", "Video Crossbar", "TV Tuner", "Video Capture Pin"));
    EXPECT_TRUE(c.ShowDialog(ddTVTuner));
    ASSERT_EQ(c.FramesShown.size(), 1u);
    // The tuner page is shown over the running preview, with an object that answers IAMTVTuner.
    EXPECT_TRUE(Query<IAMTVTuner>(c.FramesShown[0].Objects.at(0)));
    EXPECT_THAT(c.FramesShown[0].Pages, ElementsAre(CLSID_TVTunerPage));
    EXPECT_TRUE(c.FramesShown[0].Previewing);
}

TEST_F(DeviceDialogs, AudioEntriesOnlyWithAnAudioCaptureFilter)
{
    TTestCapture& c = Open("pattern,audio", "Kavelo Test Pattern", true);
    EXPECT_THAT(Offered(c), ElementsAre("Video Capture Filter", "Video Crossbar", "Audio Capture Filter", "Video Capture Pin",
                                        "Audio Capture Pin"));
    EXPECT_TRUE(c.ShowDialog(ddAudioCaptureFilter));
    ASSERT_EQ(c.FramesShown.size(), 1u);
    EXPECT_EQ(c.FramesShown[0].Objects.at(0), c.AudioCaptureFilter());
    EXPECT_TRUE(c.FramesShown[0].Previewing);
    EXPECT_TRUE(c.ShowDialog(ddAudioCapturePin));
    ASSERT_EQ(c.FramesShown.size(), 2u);
    // The audio capture pin page is shown with the preview stopped, and the preview is running
    // again afterwards.
    EXPECT_FALSE(c.FramesShown[1].Previewing) << "stopped around the audio format";
    EXPECT_THAT(c.FramesShown[1].Pages, ElementsAre(CLSID_StreamFormatPage));
    EXPECT_TRUE(c.Previewing());
}

TEST_F(DeviceDialogs, AVfwDriverOffersItsOwnDialogsAndNoPages)
{
    TTestCapture& c = Open("", "VfW Capture");
    // Only the driver's own dialogs are offered; the pages it reports are never listed.
    EXPECT_THAT(Offered(c), ElementsAre("Video Format", "Video Source"));
    // The display dialog does not exist on this driver, and the capture filter's pages are not
    // shown, so both calls fail without touching the driver.
    EXPECT_FALSE(c.ShowDialog(ddVideoDisplay));
    EXPECT_FALSE(c.ShowDialog(ddVideoCaptureFilter));
    EXPECT_THAT(gScript.CaptureDialogsShown, IsEmpty());

    // The format dialog runs over the running preview; a new format that
    // cannot connect takes the graph down, and the preview starts anew.
    EXPECT_TRUE(c.ShowDialog(ddVideoFormat));
    EXPECT_EQ(events.Start, 0) << "an accepted format leaves the preview as it was";
    gScript.FormatDialogAnswer = VFW_E_CANNOT_CONNECT;
    EXPECT_TRUE(c.ShowDialog(ddVideoFormat));
    // The refused format brings one stop and one start of the preview.
    EXPECT_EQ(std::make_pair(events.Stop, events.Start), std::make_pair(1, 1));
    EXPECT_TRUE(c.Previewing());

    EXPECT_TRUE(c.ShowDialog(ddVideoSource));
    // The source dialog also stops and restarts the preview, although its answer is S_OK.
    EXPECT_EQ(std::make_pair(events.Stop, events.Start), std::make_pair(2, 2));
    EXPECT_THAT(gScript.CaptureDialogsShown,
                ElementsAre(VfwCaptureDialog_Format, VfwCaptureDialog_Format, VfwCaptureDialog_Source));
    EXPECT_THAT(c.FramesShown, IsEmpty());
}

TEST_F(DeviceDialogs, CaptureFilterAndCrossbarShowOverTheRunningPreview)
{
    TTestCapture& c = Open("pattern", "Kavelo Test Pattern");
    auto source = std::dynamic_pointer_cast<TSyntheticVideoSource>(c.VideoCaptureFilter());
    EXPECT_TRUE(c.ShowDialog(ddVideoCaptureFilter));
    ASSERT_EQ(c.FramesShown.size(), 1u);
    EXPECT_EQ(c.FramesShown[0].Objects.at(0), c.VideoCaptureFilter());
    EXPECT_THAT(c.FramesShown[0].Pages, ElementsAre(CLSID_DeviceControlsPage, CLSID_VideoDecoderPage));
    EXPECT_TRUE(c.FramesShown[0].Previewing);

    // The operator picks S-Video and cancels: the route stays.
    c.WhileFrameShows = [](const TTestCapture::TFrameShown& f) {
        auto crossbar = Query<IAMCrossbar>(f.Objects.at(0));
        ASSERT_TRUE(crossbar);
        crossbar->Route(0, 1);
    };
    EXPECT_TRUE(c.ShowDialog(ddVideoCrossbar));
    ASSERT_EQ(c.FramesShown.size(), 2u);
    EXPECT_EQ(c.FramesShown[1].Objects.at(0), source->Crossbar());
    EXPECT_THAT(c.FramesShown[1].Pages, ElementsAre(CLSID_CrossbarPage));
    EXPECT_TRUE(c.FramesShown[1].Previewing);
    // The route made during the page sticks, and the preview was neither stopped nor started.
    EXPECT_EQ(source->Input(), 1);
    EXPECT_EQ(std::make_pair(events.Stop, events.Start), std::make_pair(0, 0));
}

TEST_F(DeviceDialogs, CapturePinRebuildsTheGraphWithTheFormatChosen)
{
    TTestCapture& c = Open("pattern", "Kavelo Test Pattern");
    // The graph is down while the page shows, so a new format is accepted with no pin connected.
    c.WhileFrameShows = [](const TTestCapture::TFrameShown& f) {
        auto config = Query<IAMStreamConfig>(f.Objects.at(0));
        ASSERT_TRUE(config);
        EXPECT_EQ(config->SetFormat(MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, 16, 400000)), S_OK) << "nothing connected now";
    };
    EXPECT_TRUE(c.ShowDialog(ddVideoCapturePin));
    ASSERT_EQ(c.FramesShown.size(), 1u);
    EXPECT_FALSE(c.FramesShown[0].GraphBuilt);
    EXPECT_THAT(c.FramesShown[0].Pages, ElementsAre(CLSID_StreamFormatPage));
    EXPECT_TRUE(c.Previewing());
    // The graph is rebuilt with the format chosen on the page.
    EXPECT_EQ(c.CurrentVideoMode().Width, 320);
    EXPECT_TRUE(c.DialogAvailable(ddVideoCapturePin)) << "offered again after the new build";

    c.WhileFrameShows = nullptr;
    c.WantPreview = false;
    // The dialog itself succeeds, but without WantPreview nothing is rebuilt afterwards, so the
    // preview pin dialog is no longer available.
    EXPECT_TRUE(c.ShowDialog(ddVideoCapturePin));
    EXPECT_FALSE(c.GraphBuilt()) << "without WantPreview nothing is built again";
    EXPECT_FALSE(c.ShowDialog(ddVideoPreviewPin));
}

TEST_F(DeviceDialogs, UnknownNumbersAndReleasedFilters)
{
    TTestCapture& c = Open("pattern", "Kavelo Test Pattern");
    // The audio crossbar is refused on this device, and numbers 14 and above or negative have no
    // dialog at all.
    for (int n : {int(ddAudioCrossbar), 14, 15, 16, 99, -1})
        EXPECT_FALSE(c.ShowDialog(n)) << n;
    EXPECT_FALSE(c.DialogAvailable(16));
    EXPECT_THAT(c.FramesShown, IsEmpty());
    c.TearDownGraph();
    EXPECT_TRUE(c.DialogAvailable(ddVideoCaptureFilter)) << "the filters are still bound";

    TScopedEnv fail("KAVELO_SYNTHETIC_VIDEO_FAIL", "bind");
    // With binding set to fail, reselecting leaves no filter bound, so nothing is offered.
    c.SelectDevicesByIndex(0, -1, true);
    EXPECT_THAT(Offered(c), IsEmpty());
}

class DeviceDialogsWithCompressor : public DeviceDialogs {
protected:
    TTestCapture& OpenCompressing()
    {
        TTestCapture& c = Open("pattern", "Kavelo Test Pattern");
        TGraphConfig config;
        // The current configuration is read first so that only the capture settings and the
        // compressor change.
        c.ReadConfig(&config);
        config.WantCapture = true;
        config.UseTempFile = true;
        config.TempCaptureFileName = "dialogs.avi";
        config.VComp = "Test Compressor";
        c.ApplyConfig(&config);
        EXPECT_EQ(c.VideoCompressorName(), "Test Compressor");
        EXPECT_TRUE(c.Previewing());
        // The compressor was placed in the graph without any message to the operator.
        EXPECT_THAT(c.Messages, IsEmpty());
        // The counters are reset and reattached, so only the stops and starts caused by the dialog
        // are counted.
        events = {};
        events.Attach(c);
        return c;
    }
};

TEST_F(DeviceDialogsWithCompressor, PagesOfTheCompressorWithThePreviewStopped)
{
    TTestCapture& c = OpenCompressing();
    EXPECT_TRUE(c.DialogAvailable(ddVideoCompressor));
    EXPECT_TRUE(c.ShowDialog(ddVideoCompressor));
    ASSERT_EQ(c.FramesShown.size(), 1u);
    // The compressor's pages are shown with the preview stopped, which gives exactly one stop and
    // one start.
    EXPECT_FALSE(c.FramesShown[0].Previewing);
    EXPECT_EQ(std::dynamic_pointer_cast<TTestCompressor>(c.FramesShown[0].Objects.at(0)) != nullptr, true);
    EXPECT_EQ(std::make_pair(events.Stop, events.Start), std::make_pair(1, 1));
}

TEST_F(DeviceDialogsWithCompressor, OldCompressDialogsWhenTheyAnswerTheQuery)
{
    // This is set before opening, so the compressor offers only the old compress dialogs.
    gScript.CompressorHasPages = false;
    TTestCapture& c = OpenCompressing();
    EXPECT_TRUE(c.DialogAvailable(ddVideoCompressor));
    EXPECT_TRUE(c.ShowDialog(ddVideoCompressor));
    // Only the config dialog is shown, not the query, and no property frame is opened.
    EXPECT_THAT(gScript.CompressDialogsShown, ElementsAre(VfwCompressDialog_Config));
    EXPECT_THAT(c.FramesShown, IsEmpty());

    control.reset();
    ClearAllDevices();
    // When the query answers S_FALSE, the compressor entry is no longer offered.
    gScript.QueryConfigAnswer = S_FALSE;
    EXPECT_FALSE(OpenCompressing().DialogAvailable(ddVideoCompressor));
}

} // namespace
