// The devices' property pages and the windows around them: the page of
// "USB 2.0" sticks driven without showing it, the card defaults, the
// picture-control sliders, the property frame with its pages, and the
// advanced settings dialog.
#include "CaptureTestHost.h"
#include "FakeV4L2.h"
#include "WrappedV4L2.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/DeviceControls.h"
#include "capture/DeviceControlsUi.h"
#include "capture/PropertyFrame.h"
#include "capture/Usb2CapturePage.h"
#include "capture/VCap.h"
#include "capture/graph/Uuids.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "capture/synthetic/SyntheticSource.h"
#include "capture/uGraphConfig.h"
#include "capture/v4l2/V4L2Source.h"
#include "shell/Translations.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::ElementsAre;

namespace {

// The live video control on a synthetic device, previewing.
class Pages : public ::testing::Test {
protected:
    // The control goes first, while the error handler and the devices it was opened with still
    // exist; the synthetic devices are then reset so the next test starts from their defaults.
    void TearDown() override
    {
        control.reset();
        TVideoCapture::SetErrorHandler(nullptr);
        ClearAllDevices();
        ResetSyntheticDevices();
    }
    TVideoCapture& Open(const char* device)
    {
        // Releasing the previous scope first runs its destructor before the new one is built;
        // assigning directly would build the new scope first and destroy the old one after it.
        env_.reset();
        env_ = std::make_unique<TScopedEnv>("KAVELO_SYNTHETIC_VIDEO", device);
        // Errors are collected rather than shown, so a test can check that none were reported.
        TVideoCapture::SetErrorHandler([this](const std::string& text) { messages.push_back(text); });
        control = std::make_unique<TVideoCapture>();
        control->resize(320, 240);
        control->WantAudio = false;
        control->WantCapture = false;
        control->WantBitmaps = false;
        // Every test starts from a running preview, and most check Previewing() again after their
        // pages close.
        EXPECT_TRUE(control->Initialize());
        control->SelectDevicesByIndex(0, -1, true);
        EXPECT_TRUE(control->Previewing());
        return *control;
    }
    std::shared_ptr<TSyntheticVideoSource> Source() const
    {
        // Null when the selected device is not synthetic, as for the fake V4L2 nodes.
        return std::dynamic_pointer_cast<TSyntheticVideoSource>(control->VideoCaptureFilter());
    }
    long ProcAmp(long property) const
    {
        // The value starts at -1, and that is what comes back when Get does not write it.
        long value = -1, flags = 0;
        Source()->Get(property, value, flags);
        return value;
    }
    // Shows a device dialog; act runs inside the modal frame.
    void InFrame(int dialog, const std::function<void(TPropertyFrame&)>& act)
    {
        bool ran = false;
        // A zero timer fires only once ShowDialog's modal loop is running, so act sees the open
        // frame; ran proves that it did.
        QTimer::singleShot(0, [&] {
            TPropertyFrame* frame = TPropertyFrame::Current();
            ASSERT_TRUE(frame);
            ran = true;
            act(*frame);
            // Cancel is pressed only when act left the frame open, for example after clicking OK
            // itself.
            if (frame->isVisible())
                frame->CancelButton()->click();
        });
        EXPECT_TRUE(control->ShowDialog(dialog));
        EXPECT_TRUE(ran);
        // Once ShowDialog returns, the frame must be gone, however it was closed.
        EXPECT_FALSE(TPropertyFrame::Current());
    }

    std::unique_ptr<TVideoCapture> control;
    std::vector<std::string> messages;
    std::unique_ptr<TScopedEnv> env_;
};

// Delegates to the sticks' page and writes down what is done with it.
class TRecordingPage final : public IPropertyPage {
public:
    // Every logging method dereferences Log, so it must be set before the page is handed out.
    std::vector<std::string>* Log = nullptr;
    QWidget** SeenDialogParent = nullptr;
    HRESULT SetPageSite(std::shared_ptr<IPropertyPageSite> site) override
    {
        Log->push_back(site ? "site" : "site released");
        return real_.SetPageSite(std::move(site));
    }
    HRESULT Activate(QWidget* parent, const QRect& rect, bool modal) override
    {
        const HRESULT hr = real_.Activate(parent, rect, modal);
        // Logs the size and modality the page was given, which shows whether the page was shown at
        // all.
        Log->push_back("activate " + std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + (modal ? " modal" : ""));
        // Only a dialog made directly under the given parent counts; a deeper one would not be
        // logged.
        if (auto* dialog = parent->findChild<TPropertyPageDialog*>(QString(), Qt::FindDirectChildrenOnly))
            Log->push_back("dialog " + std::to_string(dialog->width()) + "x" + std::to_string(dialog->height()));
        return hr;
    }
    HRESULT Deactivate() override
    {
        Log->push_back("deactivate");
        return real_.Deactivate();
    }
    HRESULT GetPageInfo(TPropPageInfo& info) override { return real_.GetPageInfo(info); }
    HRESULT SetObjects(const std::vector<std::shared_ptr<IUnknown>>& objects) override
    {
        Log->push_back("objects " + std::to_string(objects.size()));
        return real_.SetObjects(objects);
    }
    HRESULT Show(bool visible) override { return real_.Show(visible); }
    HRESULT Move(const QRect& rect) override { return real_.Move(rect); }
    HRESULT IsPageDirty() override { return real_.IsPageDirty(); }
    HRESULT Apply() override
    {
        Log->push_back("apply");
        return real_.Apply();
    }

private:
    // Every call is passed on to a real page, so the device changes just as it would without the
    // log.
    TUsb2CapturePage real_;
};

TEST_F(Pages, Usb2PageButtonsPressedAndReadUnseen)
{
    TVideoCapture& c = Open("usb2");
    QWidget parent;
    const auto filter = c.VideoCaptureFilter();
    // Reading reports whether a named button is checked, without showing the page; PAL and
    // composite input are the stick's starting state.
    EXPECT_TRUE(ReadPageButton(filter, &parent, "PAL"));
    EXPECT_TRUE(ReadPageButton(filter, &parent, "Composite Video"));

    // Pressing NTSC unchecks PAL and sets the source's standard straight away.
    EXPECT_TRUE(ClickPageButton(filter, &parent, "NTSC"));
    EXPECT_FALSE(ReadPageButton(filter, &parent, "PAL"));
    EXPECT_TRUE(ReadPageButton(filter, &parent, "NTSC"));
    EXPECT_EQ(Source()->Standard(), AnalogVideo_NTSC_M);
    EXPECT_TRUE(ClickPageButton(filter, &parent, "S-Video"));
    EXPECT_TRUE(ReadPageButton(filter, &parent, "S-Video"));
    EXPECT_FALSE(ReadPageButton(filter, &parent, "Composite Video"));
    // The caption the source draws names the new standard and input; the size stays 720X576.
    EXPECT_EQ(Source()->Look().Caption, "USB 2.0 Capture  NTSC-M  S-VIDEO  720X576");
    // With no parent the page gets a window of its own and still reads the state.
    EXPECT_TRUE(ReadPageButton(filter, nullptr, "NTSC")) << "a window of its own without the caller's";
    // No page dialog may stay under the caller's widget after any read or click.
    EXPECT_TRUE(parent.findChildren<TPropertyPageDialog*>().isEmpty()) << "every page was released";
}

TEST_F(Pages, Usb2PageIsAppliedAndReleasedWhateverTheCaption)
{
    TVideoCapture& c = Open("usb2");
    std::vector<std::string> log;
    // Registering returns the factory it replaces, which is put back below.
    const TPropertyPageFactory real = RegisterPropertyPageClass(CLSID_Usb2CapturePage, [&log] {
        auto page = std::make_shared<TRecordingPage>();
        page->Log = &log;
        return page;
    });
    QWidget parent;
    // There is no SECAM button, so the click fails, yet the log shows the page was still
    // activated, applied, deactivated and let go, and the standard stays PAL-B.
    EXPECT_FALSE(ClickPageButton(c.VideoCaptureFilter(), &parent, "SECAM"));
    // The page is activated at 1x1 and so is never really seen.
    EXPECT_THAT(log, ElementsAre("site", "objects 1", "activate 1x1", "dialog 1x1", "apply", "deactivate", "objects 0", "site released"));
    EXPECT_EQ(Source()->Standard(), AnalogVideo_PAL_B);
    EXPECT_TRUE(parent.findChildren<TPropertyPageDialog*>().isEmpty());

    // A filter without the sticks' settings: the page cannot activate, and is released all the same.
    log.clear();
    ClearAllDevices();
    // A pattern source has none of the stick's settings: activation fails, so there is no apply or
    // deactivate, but objects and site are still released.
    const auto pattern = std::make_shared<TSyntheticVideoSource>(TSyntheticKind::Pattern, "Kavelo Test Pattern");
    EXPECT_FALSE(ReadPageButton(pattern, &parent, "PAL"));
    EXPECT_THAT(log, ElementsAre("site", "objects 1", "activate 1x1", "objects 0", "site released"));

    // With no factory no page can be made, so reading fails.
    RegisterPropertyPageClass(CLSID_Usb2CapturePage, nullptr);
    EXPECT_FALSE(ReadPageButton(c.VideoCaptureFilter(), &parent, "PAL")) << "no page of that class";
    RegisterPropertyPageClass(CLSID_Usb2CapturePage, real);
    EXPECT_TRUE(ReadPageButton(c.VideoCaptureFilter(), &parent, "PAL"));
}

TEST_F(Pages, DefaultsOfTheUsb2StickAreSetOnItsPage)
{
    TVideoCapture& c = Open("usb2");
    // Both changes move the stick away from its defaults, so the reset below has something to
    // undo.
    ClickPageButton(c.VideoCaptureFilter(), nullptr, "NTSC");
    ClickPageButton(c.VideoCaptureFilter(), nullptr, "S-Video");
    // Standard and input come back; its formats are YUY2, so 24 bits are refused.
    EXPECT_FALSE(ResetInputDefaults(c, nullptr));
    // Even though the call fails on the format, the standard and input have already been reset
    // through the page.
    EXPECT_EQ(Source()->Standard(), AnalogVideo_PAL_B);
    EXPECT_EQ(Source()->Input(), 0);
    EXPECT_TRUE(c.Previewing());
}

TEST_F(Pages, AWebcamCallingItselfUsb20GetsNoPageButtons)
{
    TScopedFakeV4L2 fake;
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "USB 2.0 Camera");
    node.Inputs = {{"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0}};
    std::vector<std::string> log;
    const TPropertyPageFactory real = RegisterPropertyPageClass(CLSID_Usb2CapturePage, [&log] {
        auto page = std::make_shared<TRecordingPage>();
        page->Log = &log;
        return page;
    });
    TVideoCapture& c = Open("");
    // The name alone picks one kind, while what the device offers picks another, and the latter
    // decides.
    EXPECT_EQ(CaptureCardKind(c.VideoDeviceName()), 2) << "by its name";
    EXPECT_EQ(DeviceCardKind(c), 0) << "by what it has";
    EXPECT_FALSE(ResetInputDefaults(c, nullptr)) << "a YUYV webcam refuses RGB24";
    // Nothing was logged, so the stick's page was never made for this webcam.
    EXPECT_THAT(log, ::testing::IsEmpty()) << "no page was made, no button pressed";
    EXPECT_TRUE(c.Previewing());
    // Puts back the factory this test replaced.
    RegisterPropertyPageClass(CLSID_Usb2CapturePage, real);
}

TEST_F(Pages, DefaultsOfOtherCardsStopAtTheFirstRefusal)
{
    TVideoCapture& c = Open("pattern");
    SetTVStandard(c, AnalogVideo_NTSC_M);
    // On this card the format comes first, and its refusal ends the reset.
    EXPECT_FALSE(ResetInputDefaults(c, nullptr)) << "a YUY2 card refuses RGB24";
    // The NTSC set above survives, which shows the standard was never reached.
    EXPECT_EQ(Source()->Standard(), AnalogVideo_NTSC_M) << "nothing after the refusal";
    control.reset();
    ClearAllDevices();

    // A card with RGB24 at 352 x 288 takes all three.
    TScopedFakeV4L2 fake;
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "WinFast TV");
    TFakeV4L2::TFormat rgb;
    rgb.PixelFormat = V4L2_PIX_FMT_BGR24;
    rgb.Sizes = {{640, 480}, {352, 288}};
    node.Formats = {rgb};
    node.PixelFormat = V4L2_PIX_FMT_BGR24;
    node.Inputs = {{"S-Video", V4L2_INPUT_TYPE_CAMERA, 0}, {"Composite", V4L2_INPUT_TYPE_CAMERA, 0}};
    node.Standards = {V4L2_STD_PAL_BG, V4L2_STD_NTSC_M};
    node.Std = V4L2_STD_NTSC_M;
    TVideoCapture& v = Open("");
    EXPECT_TRUE(ResetInputDefaults(v, nullptr));
    // Input 1 is the second entry, Composite.
    EXPECT_EQ(std::make_tuple(node.Width, node.Height, node.Input), std::make_tuple(352, 288, 1));
    // Only the PAL-B bit is checked, since the standard is a bit mask.
    EXPECT_EQ(node.Std & V4L2_STD_PAL_B, V4L2_STD_PAL_B);
    EXPECT_TRUE(v.Previewing());
}

TEST_F(Pages, ProcAmpSliderFromTheCard)
{
    TVideoCapture& c = Open("pattern");
    // The slider should show 255 - 200 = 55 for this contrast.
    Source()->Set(VideoProcAmp_Contrast, 200, 0);
    QSlider slider(Qt::Vertical);
    int changes = 0;
    QObject::connect(&slider, &QSlider::valueChanged, [&changes] { ++changes; });
    slider.setEnabled(false);
    // The slider was disabled above, so this call has to enable it.
    SetupProcAmpSlider(c, &slider, VideoProcAmp_Contrast, false);
    EXPECT_TRUE(slider.isEnabled());
    EXPECT_EQ(std::make_tuple(slider.minimum(), slider.maximum(), slider.pageStep(), slider.tickInterval(), slider.value()),
              std::make_tuple(0, 255, 1, 12, 55));
    // Setting the value from the program still emits valueChanged.
    EXPECT_GT(changes, 0) << "the program's move runs the change handler";
    SetupProcAmpSlider(c, &slider, VideoProcAmp_Contrast, true);
    // Passing true moves the slider to 127 instead of reading the current contrast.
    EXPECT_EQ(slider.value(), 127);
    SetupProcAmpSlider(c, &slider, 7, false);
    EXPECT_FALSE(slider.isEnabled()) << "no such control";
    control.reset();
    ClearAllDevices();

    TVideoCapture& dv = Open("dv");
    QSlider untouched(Qt::Vertical);
    untouched.setRange(0, 10);
    untouched.setValue(3);
    // For the dv source the slider keeps its range, value and enabled state.
    SetupProcAmpSlider(dv, &untouched, VideoProcAmp_Brightness, false);
    EXPECT_EQ(std::make_tuple(untouched.isEnabled(), untouched.maximum(), untouched.value()), std::make_tuple(true, 10, 3));
}

// Returns the first slider with this accessible name, or nullptr, which callers check before use.
QSlider* SliderNamed(QWidget& in, const QString& name)
{
    for (QSlider* s : in.findChildren<QSlider*>())
        if (s->accessibleName() == name)
            return s;
    return nullptr;
}

TEST_F(Pages, CaptureFilterPageActsAtOnceAndCancelPutsBack)
{
    TVideoCapture& c = Open("pattern");
    InFrame(ddVideoCaptureFilter, [&](TPropertyFrame& frame) {
        EXPECT_EQ(frame.windowTitle(), "Kavelo Test Pattern Properties");
        ASSERT_EQ(frame.Tabs()->count(), 2);
        EXPECT_EQ(frame.Tabs()->tabText(0), "Device Controls");
        EXPECT_EQ(frame.Tabs()->tabText(1), "Video Decoder");
        // Apply stays disabled until something on the page changes.
        EXPECT_FALSE(frame.ApplyButton()->isEnabled());
        QSlider* brightness = SliderNamed(frame, "Brightness");
        ASSERT_TRUE(brightness);
        EXPECT_EQ(std::make_tuple(brightness->minimum(), brightness->maximum(), brightness->value()), std::make_tuple(0, 255, 128));
        // A page step moves the device at once, before OK or Apply.
        QTest::keyClick(brightness, Qt::Key_PageUp);
        EXPECT_GT(ProcAmp(VideoProcAmp_Brightness), 128) << "the device follows the slider";
        EXPECT_TRUE(frame.ApplyButton()->isEnabled());
        auto* standard = frame.findChild<QComboBox*>();
        ASSERT_TRUE(standard);
    });
    // Cancel wrote the starting brightness back.
    EXPECT_EQ(ProcAmp(VideoProcAmp_Brightness), 128) << "Cancel put it back";
    EXPECT_TRUE(c.Previewing());

    InFrame(ddVideoCaptureFilter, [&](TPropertyFrame& frame) {
        SliderNamed(frame, "Saturation")->setValue(30);
        frame.OkButton()->click();
    });
    EXPECT_EQ(ProcAmp(VideoProcAmp_Saturation), 30) << "OK keeps it";

    // A boolean, a menu and a button of the pattern's own.
    InFrame(ddVideoCaptureFilter, [&](TPropertyFrame& frame) {
        QCheckBox* counter = nullptr;
        for (QCheckBox* b : frame.findChildren<QCheckBox*>())
            if (b->accessibleName() == "Frame Counter")
                counter = b;
        ASSERT_TRUE(counter);
        EXPECT_TRUE(counter->isChecked());
        counter->click();
        EXPECT_FALSE(Source()->Look().ShowCounter);
        for (QComboBox* menu : frame.findChildren<QComboBox*>())
            if (menu->accessibleName() == "Test Pattern") {
                EXPECT_EQ(menu->count(), 2);
                menu->setCurrentIndex(1);
                // setCurrentIndex alone does not emit activated, which Qt sends only for a user's
                // choice, so the test emits it as a user's pick would.
                emit menu->activated(1);
            }
        EXPECT_TRUE(Source()->Look().Still);
        for (QPushButton* b : frame.findChildren<QPushButton*>())
            if (b->text() == "Reset Picture Controls")
                b->click();
        EXPECT_EQ(ProcAmp(VideoProcAmp_Saturation), 128);
        EXPECT_EQ(SliderNamed(frame, "Saturation")->value(), 128) << "the page shows what the device did";
        // Applying makes these values the ones that Cancel returns to, and turns Apply off again.
        frame.ApplyButton()->click();
        EXPECT_FALSE(frame.ApplyButton()->isEnabled());
    });
    // The still pattern was applied, so the Cancel at the end of the frame keeps it.
    EXPECT_TRUE(Source()->Look().Still) << "applied before Cancel";
    EXPECT_EQ(ProcAmp(VideoProcAmp_Saturation), 128);
}

// A V4L2 device that tells of its controls' changes: the page shows another
// program's change and its own without reading the controls again.
TEST_F(Pages, TheCaptureFilterPageFollowsTheDevice)
{
    TScopedWrappedV4L2 io;
    // The wrapped V4L2 layer can queue control events, so the page can learn of changes without
    // polling.
    io->SupportControlEvents();
    TFakeV4L2::TNode& node = io->Fake().AddNode("/dev/video0", "Webcam");
    node.Controls[V4L2_CID_BRIGHTNESS] = {0, 255, 1, 128, 128};
    node.Controls[V4L2_CID_BRIGHTNESS].Name = "Brightness";
    node.Controls[V4L2_CID_EXPOSURE_ABSOLUTE] = {3, 2047, 1, 250, 250};
    node.Controls[V4L2_CID_EXPOSURE_ABSOLUTE].Name = "Exposure Time, Absolute";
    TVideoCapture& c = Open("");
    const auto source = std::dynamic_pointer_cast<TV4L2Source>(c.VideoCaptureFilter());
    ASSERT_TRUE(source);
    InFrame(ddVideoCaptureFilter, [&](TPropertyFrame& frame) {
        QSlider* brightness = SliderNamed(frame, "Brightness");
        QSlider* exposure = SliderNamed(frame, "Exposure Time, Absolute");
        ASSERT_TRUE(brightness && exposure);
        // One subscription for each of the two controls, made while the page is open.
        EXPECT_EQ(io->Subscriptions("/dev/video0"), 2);
        // Control reads so far; the count must not grow while events keep the page current.
        const int reads = io->Count(VIDIOC_G_CTRL);

        io->ChangeControlElsewhere("/dev/video0", V4L2_CID_BRIGHTNESS, 42);
        // A flags-only event marks exposure inactive, and its slider must then be disabled.
        io->QueueControlEvent("/dev/video0", V4L2_CID_EXPOSURE_ABSOLUTE, 250, V4L2_EVENT_CTRL_CH_FLAGS, V4L2_CTRL_FLAG_INACTIVE);
        // Events reach the page through the event loop, so the test waits for them, for up to 30
        // seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return brightness->value() == 42 && !exposure->isEnabled(); }, 30000));

        brightness->setValue(60);
        // Pending control writes reach the node only when flushed.
        source->FlushControls();
        EXPECT_EQ(node.Controls[V4L2_CID_BRIGHTNESS].Value, 60);
        EXPECT_EQ(brightness->value(), 60);
        EXPECT_EQ(io->Count(VIDIOC_G_CTRL), reads) << "nothing read again";
        frame.OkButton()->click();
    });
    // Closing the page drops both subscriptions.
    EXPECT_EQ(io->Subscriptions("/dev/video0"), 0) << "the closed page hears no more";
}

TEST_F(Pages, DecoderAndCrossbarPages)
{
    TVideoCapture& c = Open("pattern");
    InFrame(ddVideoCaptureFilter, [&](TPropertyFrame& frame) {
        // The standard lives on the second tab, Video Decoder.
        frame.Tabs()->setCurrentIndex(1);
        QComboBox* standard = nullptr;
        for (QComboBox* box : frame.findChildren<QComboBox*>())
            if (box->accessibleName() == "Video Standard")
                standard = box;
        ASSERT_TRUE(standard);
        EXPECT_EQ(standard->currentText(), "PAL-B");
        const int ntsc = standard->findText("NTSC-M");
        standard->setCurrentIndex(ntsc);
        // As above, activated has to be emitted by hand for the page to act.
        emit standard->activated(ntsc);
        EXPECT_EQ(Source()->Standard(), AnalogVideo_NTSC_M);
    });
    // Cancel restores the standard that was there when the frame opened.
    EXPECT_EQ(Source()->Standard(), AnalogVideo_PAL_B) << "Cancel put the standard back";

    InFrame(ddVideoCrossbar, [&](TPropertyFrame& frame) {
        EXPECT_EQ(frame.Tabs()->tabText(0), "Crossbar");
        QComboBox* input = nullptr;
        for (QComboBox* box : frame.findChildren<QComboBox*>())
            if (box->accessibleName() == "Input")
                input = box;
        ASSERT_TRUE(input);
        ASSERT_EQ(input->count(), 2);
        EXPECT_EQ(input->itemText(0), "0: Video Composite In (Composite)");
        EXPECT_EQ(input->currentIndex(), 0);
        emit input->activated(1);
        EXPECT_EQ(Source()->Input(), 1);
    });
    // The crossbar route is not undone when the frame is cancelled.
    EXPECT_EQ(Source()->Input(), 1) << "Cancel keeps the new route";
    EXPECT_TRUE(c.Previewing());
}

TEST_F(Pages, FormatPageChoosesTheModeTheGraphIsRebuiltWith)
{
    TVideoCapture& c = Open("pattern");
    InFrame(ddVideoCapturePin, [&](TPropertyFrame& frame) {
        // While the pin page is open, no graph is built.
        EXPECT_FALSE(c.GraphBuilt());
        QComboBox* format = nullptr;
        QComboBox* rate = nullptr;
        for (QComboBox* box : frame.findChildren<QComboBox*>()) {
            if (box->accessibleName() == "Format")
                format = box;
            if (box->accessibleName() == "Frame Rate")
                rate = box;
        }
        ASSERT_TRUE(format && rate);
        EXPECT_EQ(format->count(), 4);
        EXPECT_EQ(format->currentText(), "YUY2 720 x 576");
        EXPECT_EQ(rate->count(), 2);
        format->setCurrentIndex(0);
        emit format->activated(0);
        rate->setCurrentIndex(rate->findText("25.00 fps"));
        frame.OkButton()->click();
    });
    EXPECT_TRUE(c.Previewing());
    // The first format is taken when the graph is rebuilt after OK.
    EXPECT_EQ(c.CurrentVideoMode().Width, 320);
    // The rebuild reported no errors through the handler.
    EXPECT_THAT(messages, ::testing::IsEmpty());
}

TEST_F(Pages, TunerPageTunesOnOk)
{
    TScopedFakeV4L2 fake;
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "TV card");
    node.Inputs = {{"Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_PAL}};
    node.Tuner = true;
    // Tuner limits and frequencies are in sixteenths of a MHz: 44 * 16 is 44 MHz.
    node.RangeLow = 44 * 16;
    node.RangeHigh = 958 * 16;
    node.Frequency = 8052;
    Open("");
    InFrame(ddTVTuner, [&](TPropertyFrame& frame) {
        auto* frequency = frame.findChild<QDoubleSpinBox*>();
        ASSERT_TRUE(frequency);
        // 8052 / 16 = 503.25 MHz.
        EXPECT_DOUBLE_EQ(frequency->value(), 503.25);
        EXPECT_DOUBLE_EQ(frequency->maximum(), 958.0);
        // Changing the spin box alone must not tune.
        frequency->setValue(184.25);
        EXPECT_EQ(node.Frequency, 8052u) << "tuned on OK only";
        frame.OkButton()->click();
    });
    // OK tunes to 184.25 * 16 = 2948.
    EXPECT_EQ(node.Frequency, 2948u);
}

TEST_F(Pages, AdvancedSettingsListsShowsAndRestartsThePreview)
{
    TVideoCapture& c = Open("pattern");
    TfrmGraphConfig dialog;
    dialog.Capture = &c;
    int closed = 0;
    QObject::connect(&dialog, &TfrmGraphConfig::Closed, [&closed] { ++closed; });
    dialog.show();
    std::vector<std::string> names;
    for (int i = 0; i < dialog.lbDialogs->count(); ++i)
        names.push_back(dialog.lbDialogs->item(i)->text().toStdString());
    EXPECT_THAT(names, ElementsAre("Video Capture Filter", "Video Crossbar", "Video Capture Pin"));
    // Each row keeps its dialog's id in Qt::UserRole, and that id is what Setup shows.
    EXPECT_EQ(dialog.lbDialogs->item(1)->data(Qt::UserRole).toInt(), ddVideoCrossbar);
    EXPECT_GE(dialog.width(), 276);
    EXPECT_GE(dialog.height(), 254);

    // Nothing chosen: nothing shown.
    bool any = false;
    // If a frame did open, the timer closes it so that the test cannot hang.
    QTimer::singleShot(0, [&any] {
        if (TPropertyFrame* f = TPropertyFrame::Current()) {
            any = true;
            f->CancelButton()->click();
        }
    });
    dialog.btnSetup->click();
    // Lets the zero timer run even though no modal loop was started.
    QApplication::processEvents();
    EXPECT_FALSE(any);

    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        shown = TPropertyFrame::Current() && TPropertyFrame::Current()->Tabs()->tabText(0) == "Crossbar";
        if (TPropertyFrame::Current())
            TPropertyFrame::Current()->CancelButton()->click();
    });
    dialog.lbDialogs->setCurrentRow(1);
    dialog.btnSetup->click();
    EXPECT_TRUE(shown);

    // The preview is stopped first, so only the dialog's closing can start it again.
    c.StopPreview();
    dialog.btnCancel->click();
    EXPECT_TRUE(c.Previewing()) << "closing starts the preview";
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(closed, 1);

    // Closing with Escape also restarts the preview and emits Closed once more.
    c.StopPreview();
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(c.Previewing());
    EXPECT_EQ(closed, 2);
}

TEST(AdvancedSettingsTexts, CzechDesignAndEnglishShown)
{
    // A new dialog shows its designed Czech title.
    TfrmGraphConfig dialog;
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Rozšířené nastavení"));
    // Switching the language retranslates the dialog that already exists.
    SwitchToEnglish();
    EXPECT_EQ(dialog.windowTitle(), "Advanced settings");
    EXPECT_EQ(dialog.btnOk->text(), "OK");
    EXPECT_EQ(dialog.btnCancel->text(), "Cancel");
    EXPECT_EQ(dialog.btnSetup->text(), "Show dialog");
    QStringList texts;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Settings"));
    EXPECT_TRUE(texts.contains("Recommended settings for NORVEK PELION cameras:"));
    EXPECT_TRUE(texts.contains("In Video Capture Filter dialog select video format \n      (for PELION cameras select PAL-B)"));
    EXPECT_TRUE(texts.contains("In Video Crossbar dialog select video source \n      (Composite In)"));
    EXPECT_TRUE(dialog.btnOk->isDefault());
}

} // namespace
