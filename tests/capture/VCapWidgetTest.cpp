// The live video control as a window: the renderer's child fills it, frames
// arrive through the event loop, failures show in their box, the mouse
// reaches the control through the video.
#include "capture/CapDeviceCatalogue.h"
#include "capture/VCap.h"
#include "capture/VideoSurface.h"
#include "capture/graph/FrameSlot.h"
#include "capture/synthetic/SyntheticDevices.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// Runs the event loop until done() holds; false after a generous deadline.
bool WaitFor(const std::function<bool()>& done, int deadlineMs = 30000)
{
    // QTest::qWaitFor processes events between checks of done, so frames delivered through queued
    // events reach the surface during the wait; it returns done()'s last result once the deadline
    // passes.
    return QTest::qWaitFor(done, deadlineMs);
}

// Sets an environment variable for one scope, overwriting any value it had, and removes it on
// destruction instead of restoring an earlier value. name_ keeps only the pointer, so the string
// must outlive the object; the tests pass literals.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

// Each test gets a fresh control sized 360 x 288, with audio and bitmaps off and a black
// background.
class VideoControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        control.resize(360, 288);
        control.WantAudio = false;
        control.WantBitmaps = false;
        control.WantCapture = true;
        control.UseTempFile = true;
        control.SetTempCaptureFileName("c:\\tmp.avi");
        control.SetColor(Qt::black);
        // While a handler is set, errors are collected in messages instead of shown in a box; the
        // tests that want the box clear the handler first.
        TVideoCapture::SetErrorHandler([this](const std::string& text) { messages.push_back(text); });
    }
    void TearDown() override
    {
        // Clearing the handler and the device state after every test keeps one test's synthetic
        // devices and faults out of the next.
        TVideoCapture::SetErrorHandler(nullptr);
        ClearAllDevices();
        ResetSyntheticDevices();
    }
    // Null while there is no video surface or the surface has shown no frame yet, so waits can
    // poll it from the start.
    const TVideoFrame* ShownFrame() const
    {
        auto* surface = qobject_cast<TVideoSurfaceWidget*>(control.VideoWindowWidget());
        return surface && surface->CurrentFrame() ? surface->CurrentFrame().get() : nullptr;
    }

    TVideoCapture control;
    std::vector<std::string> messages;
};

TEST_F(VideoControl, PaintsItsColourWithoutVideo)
{
    control.SetColor(Qt::blue);
    const QImage picture = control.grab().toImage();
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(picture.pixelColor(359, 287), QColor(Qt::blue));
}

TEST_F(VideoControl, ShowsTheLiveVideoOverItsWholeArea)
{
    ScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", "pattern");
    control.show();
    ASSERT_TRUE(control.Initialize());
    control.SelectDevicesByIndex(0, -1, true);
    // messages.front() is only evaluated when the assertion fails, that is when messages holds
    // something.
    ASSERT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(control.Previewing());
    QWidget* video = control.VideoWindowWidget();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->geometry(), control.rect());
    // Waits until the frame numbered 2 or later is shown, so more than one frame has passed
    // through the event loop.
    ASSERT_TRUE(WaitFor([&] { return ShownFrame() && ShownFrame()->Sequence >= 2; }));
    // The frame keeps its own width of 720 even though the control is only 360 wide.
    EXPECT_EQ(ShownFrame()->Width, 720);

    // The picture fills the control whatever its size.
    control.resize(400, 300);
    // The child follows the control's resize.
    EXPECT_EQ(video->geometry(), QRect(0, 0, 400, 300));
    const QImage picture = control.grab().toImage();
    // Half a picture apart the scrolling bars always differ: a picture, not one fill.
    EXPECT_NE(picture.pixelColor(100, 150), picture.pixelColor(300, 150));
    // The fixture's colour is black, so black here would mean the video painted nothing.
    EXPECT_NE(picture.pixelColor(200, 150), QColor(Qt::black));

    // Frames keep coming: a frozen preview would stop here.
    const std::uint64_t seen = ShownFrame()->Sequence;
    ASSERT_TRUE(WaitFor([&] { return ShownFrame()->Sequence > seen; }));

    // Once the graph is torn down the child is gone and the control paints its own black again.
    control.TearDownGraph();
    EXPECT_FALSE(control.VideoWindowWidget());
    EXPECT_EQ(control.grab().toImage().pixelColor(200, 150), QColor(Qt::black));
}

// Hiding the video (its window or one that holds it) stops the conversion of
// frames for it; showing it again starts it.
TEST_F(VideoControl, AHiddenVideoWantsNoFrames)
{
    ScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", "pattern");
    QWidget page;
    // Inside page, the video can be hidden through its parent without changing the control's own
    // visibility.
    control.setParent(&page);
    // The control is the fixture's: the page must not delete it, whatever fails.
    struct TUnparent {
        QWidget& Child;
        ~TUnparent() { Child.setParent(nullptr); }
    } unparent{control};
    page.show();
    ASSERT_TRUE(control.Initialize());
    control.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(control.Previewing());
    ASSERT_TRUE(WaitFor([&] { return ShownFrame() != nullptr; }));
    const std::shared_ptr<TFrameSlot> frames = control.PreviewFrames();
    // Wanted follows hide and show at once, so it is checked without waiting.
    EXPECT_TRUE(frames->Wanted());
    page.hide();
    EXPECT_FALSE(frames->Wanted());
    page.show();
    EXPECT_TRUE(frames->Wanted());
    const std::uint64_t seen = ShownFrame()->Sequence;
    // Showing again must bring new frames, not only flip the flag.
    ASSERT_TRUE(WaitFor([&] { return ShownFrame()->Sequence > seen; }));
    control.TearDownGraph();
}

TEST_F(VideoControl, DeviceLostArrivesThroughTheEventLoop)
{
    ScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", "pattern");
    ScopedEnv faults("KAVELO_SYNTHETIC_VIDEO_FAIL", "lost-after=5");
    int lost = 0, stopped = 0;
    control.OnDeviceLost = [&] { ++lost; };
    control.OnStopPreview = [&] { ++stopped; };
    ASSERT_TRUE(control.Initialize());
    control.SelectDevicesByIndex(0, -1, true);
    // The loss is reported through the event loop, so it is awaited rather than checked right
    // after selecting the device.
    ASSERT_TRUE(WaitFor([&] { return lost == 1; }));
    EXPECT_EQ(stopped, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], DeviceDisconnectedText);
    EXPECT_FALSE(control.Previewing());
    // The area says why it is empty, in a colour that shows on its own.
    EXPECT_FALSE(control.VideoWindowWidget());
    const QImage image = control.grab().toImage();
    int text = 0;
    // Counts the pixels that differ from the background; more than 20 means a reason is drawn over
    // it.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            text += image.pixelColor(x, y) != control.Color();
    EXPECT_GT(text, 20);
}

TEST_F(VideoControl, FailuresShowInTheirOwnBox)
{
    TVideoCapture::SetErrorHandler(nullptr);
    ScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", "pattern");
    ScopedEnv faults("KAVELO_SYNTHETIC_VIDEO_FAIL", "add-video");
    QString title, text;
    // With no handler the error opens a modal QMessageBox; this zero-delay timer runs inside the
    // box's own event loop, reads it and accepts it so SelectDevicesByIndex can return. If no box
    // is active when it fires, title and text stay empty and the checks fail.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    ASSERT_TRUE(control.Initialize());
    control.SelectDevicesByIndex(0, -1, true);
    EXPECT_EQ(title, "DirectShow - Capture");
    EXPECT_EQ(text, "Error 80004005: Can't add video capture filter into graph!");
}

TEST_F(VideoControl, TwoLineMessageShowsOnTwoLines)
{
    TVideoCapture::SetErrorHandler(nullptr);
    QString text;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    // No Initialize call and no synthetic device variable, so there is no device to select.
    control.SelectDevicesByIndex(0, -1, true); // no device at all
    EXPECT_EQ(text, "Error 0.\nCan't create video capture filter - propably you havn't video capture device!");
}

TEST_F(VideoControl, DoubleClickOnTheVideoReachesTheControl)
{
    ScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", "pattern");
    int doubleClicks = 0, clicks = 0;
    control.OnDblClick = [&] { ++doubleClicks; };
    control.OnClick = [&] { ++clicks; };
    control.show();
    // Mouse events are only delivered reliably to an exposed window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    ASSERT_TRUE(control.Initialize());
    control.SelectDevicesByIndex(0, -1, true);
    ASSERT_TRUE(control.VideoWindowWidget());
    // Both clicks go to the control's window at a point inside the video child; the counters show
    // they reach the control's handlers.
    QTest::mouseClick(control.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseDClick(control.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(doubleClicks, 1);
    // The presses within the double click may also count as clicks, so only a lower bound is
    // checked.
    EXPECT_GE(clicks, 1);
}

} // namespace
