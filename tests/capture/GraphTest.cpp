// The graph layer: identifiers, media types, connections with converters,
// the capture graph builder's lookups and stream rendering.
#include "capture/graph/BaseFilter.h"
#include "capture/graph/CaptureGraphBuilder.h"
#include "capture/graph/CaptureSource.h"
#include "capture/graph/ClassFactory.h"
#include "capture/graph/FilterGraph.h"
#include "capture/graph/Uuids.h"
#include "capture/graph/VideoRenderer.h"
#include "capture/synthetic/SyntheticSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Bytes() gives the GUID in memory order, with Data1 low byte first. ToString prints the fields as
// uppercase hex numbers in braces. A subtype built from a four-character code is recognised again
// by IsFourCCGuid, which hands the code back. SubtypeName gives those four characters, or a fixed
// name such as RGB24 for a subtype that is not of that form.
TEST(Guid, MemoryOrderAndText)
{
    const auto bytes = MEDIASUBTYPE_YUY2.Bytes();
    const std::array<std::uint8_t, 16> want{0x59, 0x55, 0x59, 0x32, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(TGuid::FromBytes(bytes), MEDIASUBTYPE_YUY2);
    EXPECT_EQ(MEDIASUBTYPE_YUY2.ToString(), "{32595559-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(FourCCGuid(MakeFourCC('Y', 'U', 'Y', '2')), MEDIASUBTYPE_YUY2);
    std::uint32_t fourcc = 0;
    EXPECT_TRUE(IsFourCCGuid(MEDIASUBTYPE_MJPG, &fourcc));
    EXPECT_EQ(fourcc, MakeFourCC('M', 'J', 'P', 'G'));
    EXPECT_FALSE(IsFourCCGuid(MEDIASUBTYPE_RGB24));
    EXPECT_EQ(SubtypeName(FourCCGuid(MakeFourCC('N', 'V', '1', '2'))), "NV12");
    EXPECT_EQ(SubtypeName(MEDIASUBTYPE_RGB24), "RGB24");
}

// Both header layouts must yield the same bitmap header and frame interval. The format block is 88
// bytes for the first layout and 112 for the second. biSizeImage is worked from width, height and
// bits: 720 × 576 × 16 / 8 = 829440.
TEST(MediaType, VideoHeadersOfBothLayouts)
{
    for (const bool info2 : {false, true}) {
        TMediaType mt = MakeVideoType(MEDIASUBTYPE_YUY2, 720, 576, 16, 400000, info2);
        EXPECT_EQ(mt.Format.size(), info2 ? 112u : 88u);
        BITMAPINFOHEADER bih;
        ASSERT_TRUE(VideoBitmapHeader(mt, bih));
        EXPECT_EQ(bih.biWidth, 720);
        EXPECT_EQ(bih.biHeight, 576);
        EXPECT_EQ(bih.biBitCount, 16);
        EXPECT_EQ(bih.biCompression, MakeFourCC('Y', 'U', 'Y', '2'));
        EXPECT_EQ(bih.biSizeImage, 720u * 576 * 2);
        EXPECT_EQ(VideoFrameInterval(mt), 400000);
        ASSERT_TRUE(SetVideoFrameInterval(mt, 333667));
        EXPECT_EQ(VideoFrameInterval(mt), 333667);
        mt.Format.resize(40);
        EXPECT_FALSE(VideoBitmapHeader(mt, bih)) << "a short block is no header";
    }
    // Intervals are in 100 ns units: 10000000 / 25 = 400000, and 10000000 / 29.97 ≈ 333666.99,
    // which rounds to 333667.
    EXPECT_EQ(FrameIntervalOfRate(29.97), 333667);
    EXPECT_EQ(FrameIntervalOfRate(25), 400000);
    // For 16-bit stereo the block align is 2 × 16 / 8 = 4 bytes, and the average rate is 44100 × 4
    // = 176400 bytes a second.
    const TMediaType pcm = MakePcmType(44100, 16, 2);
    WAVEFORMATEX wfx;
    ASSERT_TRUE(pcm.ReadFormat(wfx));
    EXPECT_EQ(wfx.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(wfx.nBlockAlign, 4);
}

// Each test gets a new graph, a builder bound to it, and one synthetic pattern source already
// added. The source is added with an empty name, so it keeps its own.
class Graph : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp, and gtest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CreateFilterGraph(graph)));
        ASSERT_TRUE(SUCCEEDED(CreateCaptureGraphBuilder(builder)));
        ASSERT_TRUE(SUCCEEDED(builder->SetFiltergraph(graph)));
        source = std::make_shared<TSyntheticVideoSource>(TSyntheticKind::Pattern, "Kavelo Test Pattern");
        ASSERT_TRUE(SUCCEEDED(graph->AddFilter(source, "")));
    }
    // Names lists the filters in the order EnumFilters returns them, which the tests expect to be
    // the order they were added.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& f : graph->EnumFilters())
            names.push_back(f->Name());
        return names;
    }

    std::shared_ptr<TFilterGraph> graph;
    std::shared_ptr<TCaptureGraphBuilder> builder;
    std::shared_ptr<TSyntheticVideoSource> source;
};

// A name already in use gets the suffix 0001 and VFW_S_DUPLICATE_NAME. Adding the same filter
// again gives S_FALSE and keeps its first name. Lookup by name is case-sensitive. A removed filter
// loses its graph, and removing it twice fails.
TEST_F(Graph, NamesAreUniqueAndFound)
{
    std::shared_ptr<IBaseFilter> a, b, found;
    ASSERT_TRUE(SUCCEEDED(CreateFilter(CLSID_SmartTee, a)));
    ASSERT_TRUE(SUCCEEDED(CreateFilter(CLSID_SmartTee, b)));
    EXPECT_EQ(graph->AddFilter(a, "MySmartTee"), S_OK);
    EXPECT_EQ(graph->AddFilter(b, "MySmartTee"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(graph->AddFilter(a, "Other"), S_FALSE) << "already in the graph";
    EXPECT_THAT(Names(), ::testing::ElementsAre("Kavelo Test Pattern", "MySmartTee", "MySmartTee 0001"));
    ASSERT_TRUE(SUCCEEDED(graph->FindFilterByName("MySmartTee", found)));
    EXPECT_EQ(found, a);
    EXPECT_EQ(graph->FindFilterByName("mysmarttee", found), VFW_E_NOT_FOUND);
    EXPECT_EQ(graph->RemoveFilter(a), S_OK);
    EXPECT_EQ(graph->RemoveFilter(a), VFW_E_NOT_FOUND);
    EXPECT_EQ(a->Graph(), nullptr);
}

// The source's YUY2 output cannot go straight into the renderer, so RenderStream adds a Color
// Space Converter. It is listed after the renderer because it was added later. Once a renderer is
// in, the graph has a video window.
TEST_F(Graph, RenderingInsertsTheConverterTheSourceNeeds)
{
    ASSERT_TRUE(SUCCEEDED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source, nullptr, nullptr)));
    EXPECT_THAT(Names(), ::testing::ElementsAre("Kavelo Test Pattern", "Video Renderer", "Color Space Converter"));
    EXPECT_TRUE(graph->VideoWindow());
    // The stream is taken: a second render finds no free output.
    EXPECT_TRUE(FAILED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source, nullptr, nullptr)));
    // No connection changes while running.
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_EQ(graph->Disconnect(source->EnumPins().front()), VFW_E_NOT_STOPPED);
    EXPECT_EQ(graph->RemoveFilter(source), VFW_E_NOT_STOPPED);
    EXPECT_EQ(graph->Stop(), S_OK);
    EXPECT_EQ(graph->Disconnect(source->EnumPins().front()), S_OK);
    EXPECT_FALSE(source->EnumPins().front()->ConnectedTo());
}

// ConnectDirect takes the source's type as is and fails. Connect puts a converter between the
// pins, so each pin reports its own side's type: YUY2 leaving the source and RGB32 entering the
// renderer.
TEST_F(Graph, ConnectionsKeepTheirTypesAndRefuseOthers)
{
    std::shared_ptr<IBaseFilter> renderer;
    ASSERT_TRUE(SUCCEEDED(CreateFilter(CLSID_VideoRenderer, renderer)));
    ASSERT_TRUE(SUCCEEDED(graph->AddFilter(renderer, "R")));
    const auto out = source->EnumPins().front();
    const auto in = renderer->EnumPins().front();
    EXPECT_TRUE(FAILED(graph->ConnectDirect(out, in, nullptr))) << "YUY2 is not what the renderer paints";
    ASSERT_TRUE(SUCCEEDED(graph->Connect(out, in)));
    TMediaType mt;
    ASSERT_TRUE(SUCCEEDED(out->ConnectionMediaType(mt)));
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_YUY2);
    ASSERT_TRUE(SUCCEEDED(in->ConnectionMediaType(mt)));
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
    // An output pin that is already connected refuses a second direct connection.
    EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), VFW_E_ALREADY_CONNECTED);
    // While connected the source's format may change its frame rate only.
    const auto config = Query<IAMStreamConfig>(out);
    ASSERT_TRUE(config);
    TMediaType other;
    ASSERT_EQ(config->GetStreamCaps(0, other, nullptr, nullptr), S_OK);
    EXPECT_EQ(config->SetFormat(other), VFW_E_ALREADY_CONNECTED);
    ASSERT_TRUE(SUCCEEDED(config->GetFormat(mt)));
    SetVideoFrameInterval(mt, 400000);
    EXPECT_EQ(config->SetFormat(mt), S_OK);
}

// The category and major type pick the source's stream. This source has no interleaved or preview
// stream, so those lookups give E_NOINTERFACE. A null category still finds the capture stream.
TEST_F(Graph, FindInterfaceLooksAtTheStreamOfThatTypeThenTheFilter)
{
    std::shared_ptr<IAMStreamConfig> config;
    std::shared_ptr<IAMCrossbar> crossbar;
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, source, config), E_NOINTERFACE);
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source, config), S_OK);
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source, config), E_NOINTERFACE);
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source, crossbar), S_OK);
    EXPECT_EQ(crossbar, source->Crossbar()) << "the crossbar is a part upstream of the filter";
    EXPECT_EQ(builder->FindInterface(nullptr, &MEDIATYPE_Video, source, crossbar), S_OK);
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source, crossbar), E_NOINTERFACE);

    // The USB kind offers no crossbar through the builder, yet its filter answers for
    // IAMVideoProcAmp.
    auto usb2 = std::make_shared<TSyntheticVideoSource>(TSyntheticKind::Usb2, "USB 2.0 Capture");
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, usb2, crossbar), E_NOINTERFACE)
        << "its standard and input are on its own page only";
    std::shared_ptr<IAMVideoProcAmp> procAmp;
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, usb2, procAmp), S_OK);
}

// With an empty queue and a zero timeout, GetEvent returns E_ABORT. While a window is set, each
// Notify posts the given message and queues the event. Events come out first in, first out, with
// their parameters.
TEST_F(Graph, EventsQueueAndNotifyTheWindow)
{
    // The window only counts posts and keeps the last message. It makes no surface, since nothing
    // is drawn.
    struct TCountingWindow final : TWindow {
        int Posted = 0;
        std::uint32_t Last = 0;
        void PostMessage(std::uint32_t message, std::intptr_t, std::intptr_t) override
        {
            ++Posted;
            Last = message;
        }
        std::unique_ptr<IVideoSurface> CreateVideoSurface(std::shared_ptr<TFrameSlot>) override { return nullptr; }
    } window;
    long code = 0;
    std::intptr_t p1 = 0, p2 = 0;
    EXPECT_EQ(graph->GetEvent(code, p1, p2, 0), E_ABORT);
    graph->SetNotifyWindow(&window, 0x0401, 0);
    graph->Notify(EC_DEVICE_LOST, 5, 6);
    graph->Notify(EC_ERRORABORT, 0, 0);
    EXPECT_EQ(window.Posted, 2);
    EXPECT_EQ(window.Last, 0x0401u);
    ASSERT_EQ(graph->GetEvent(code, p1, p2, 0), S_OK);
    EXPECT_EQ(code, EC_DEVICE_LOST);
    EXPECT_EQ(p1, 5);
    ASSERT_EQ(graph->GetEvent(code, p1, p2, 0), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    // Once the window is cleared, Notify posts nothing, so the count stays at 2.
    graph->SetNotifyWindow(nullptr, 0, 0);
    graph->Notify(EC_ERRORABORT, 0, 0);
    EXPECT_EQ(window.Posted, 2);
}

// Only the device's own modes and rates are taken: 320×240 YUY2 at 333667 passes, while width 321
// or 50 frames a second is refused. A refused format leaves the accepted one in place.
TEST(StreamConfig, SyntheticDeviceAcceptsItsModesAndRatesOnly)
{
    const auto owner = std::make_shared<TSyntheticVideoSource>(TSyntheticKind::Pattern, "P");
    TSyntheticVideoSource& source = *owner;
    TMediaType mt = MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, 16, 333667);
    EXPECT_EQ(source.SetFormatChecked(mt), S_OK);
    mt = MakeVideoType(MEDIASUBTYPE_YUY2, 321, 240, 16, 0);
    EXPECT_EQ(source.SetFormatChecked(mt), VFW_E_INVALIDMEDIATYPE);
    mt = MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, 16, 200000); // 50 frames a second
    EXPECT_EQ(source.SetFormatChecked(mt), VFW_E_INVALIDMEDIATYPE);
    TMediaType current;
    source.DeviceGetFormat(current);
    EXPECT_EQ(VideoFrameInterval(current), 333667);

    // One supported standard at a time is taken. SECAM_L and a mix of two standards are refused,
    // and the current standard stays NTSC_M.
    EXPECT_EQ(source.put_TVFormat(AnalogVideo_NTSC_M), S_OK);
    EXPECT_EQ(source.put_TVFormat(AnalogVideo_SECAM_L), E_INVALIDARG);
    EXPECT_EQ(source.put_TVFormat(AnalogVideo_NTSC_M | AnalogVideo_PAL_B), E_INVALIDARG);
    long standard = 0;
    source.get_TVFormat(standard);
    EXPECT_EQ(standard, AnalogVideo_NTSC_M);
    const std::shared_ptr<IAMCrossbar> crossbar = source.Crossbar();
    ASSERT_TRUE(crossbar);
    // Routing output 0 from input 1 moves the source's Input to 1, and input pin 1 reports an
    // S-Video connector. Input 2 is refused.
    EXPECT_EQ(crossbar->Route(0, 1), S_OK);
    long routed = -1, related = 0, type = 0;
    crossbar->get_IsRoutedTo(0, routed);
    EXPECT_EQ(routed, 1);
    EXPECT_EQ(source.Input(), 1);
    crossbar->get_CrossbarPinInfo(true, routed, related, type);
    EXPECT_EQ(type, PhysConn_Video_SVideo);
    EXPECT_EQ(crossbar->Route(0, 2), E_INVALIDARG);
    long min, max, step, def, flags;
    // Hue spans 0 to 255 in steps of 1, with a default of 128. Brightness 256 is refused, and
    // property 4 has no range.
    ASSERT_EQ(source.GetRange(VideoProcAmp_Hue, min, max, step, def, flags), S_OK);
    EXPECT_EQ(std::make_tuple(min, max, step, def), std::make_tuple(0L, 255L, 1L, 128L));
    EXPECT_EQ(source.Set(VideoProcAmp_Brightness, 256, 0), E_INVALIDARG);
    EXPECT_EQ(source.GetRange(4, min, max, step, def, flags), E_INVALIDARG);
}

} // namespace
