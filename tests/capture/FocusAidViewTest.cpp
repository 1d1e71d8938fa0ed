// The aids drawn over the video: the tint lands on the frame's edges and
// clipped highlights, scaled with the video, and the readouts in their places.
#include "capture/FocusAidLayout.h"
#include "capture/FocusAidView.h"
#include "capture/FocusAidWorker.h"
#include "capture/graph/VideoFrame.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// 120 x 80: dark left half, lighter right half, a burnt-out bottom right corner.
std::shared_ptr<TVideoFrame> Scene()
{
    auto f = std::make_shared<TVideoFrame>();
    f->Width = 120, f->Height = 80, f->BytesPerPixel = 4, f->Stride = 480;
    f->Pixels = std::make_unique<std::uint8_t[]>(480 * 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            std::memset(f->Row(y) + x * 4, x >= 100 && y >= 60 ? 255 : x < 60 ? 20 : 120, 4);
    f->Sequence = 1;
    return f;
}

QImage PaintOverGrey(const TFocusAidView& view)
{
    QImage surface(480, 320, QImage::Format_RGB32);
    surface.fill(QColor(128, 128, 128));
    QPainter painter(&surface);
    view.Paint(painter, surface.size());
    return surface;
}

TEST(FocusAidView, TintsEdgesAndClippedHighlightsOverTheScaledVideo)
{
    TFocusAidView view;
    view.SetFocus(true);
    view.SetExposure(true);
    view.SetLoupeFactor(0);
    QSignalSpy changed(&view, &TFocusAidView::Changed);
    view.FrameShown(Scene());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Aid().Result() != nullptr; }, 10000));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(view.FrameSize(), QSize(120, 80));

    const QImage shown = PaintOverGrey(view);
    // Frame columns 59 and 60 hold the edge: 4 surface pixels each.
    const QColor edge = shown.pixelColor(240, 12);
    EXPECT_GT(edge.red(), edge.green() + 100) << "peaking red over the edge";
    EXPECT_EQ(shown.pixelColor(40, 12), QColor(128, 128, 128)) << "no edge, no tint";
    const QColor clipped = shown.pixelColor(420, 242);
    EXPECT_GT(clipped.red(), 180);
    EXPECT_GT(clipped.blue(), 180);
    EXPECT_LT(clipped.green(), 80);

    // The meter and the histogram are drawn where the layout puts them.
    const TFocusAidLayout layout = FocusAidLayout(480, 320, true, true, 0);
    ASSERT_FALSE(layout.Meter.Empty());
    ASSERT_FALSE(layout.Histogram.Empty());
    EXPECT_NE(shown.pixelColor(layout.Meter.Left + 2, layout.Meter.Top + 2), QColor(128, 128, 128));
    EXPECT_NE(shown.pixelColor(layout.Histogram.Left + 2, layout.Histogram.Top + 2), QColor(128, 128, 128));

    view.SetFocus(false);
    view.SetExposure(false);
    const QImage off = PaintOverGrey(view);
    EXPECT_EQ(off.pixelColor(240, 12), QColor(128, 128, 128));
    EXPECT_EQ(off.pixelColor(420, 242), QColor(128, 128, 128));
}

TEST(FocusAidView, LoupeShowsTheRegionPixelForPixel)
{
    TFocusAidView view;
    view.SetFocus(true);
    view.SetLoupeFactor(4);
    view.SetRegion({50, 0, 20, 20}); // around the edge at the top
    view.FrameShown(Scene());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Aid().Result() != nullptr; }, 10000));
    const TFocusAidResult& r = *view.Aid().Result();
    ASSERT_EQ(r.Loupe.Width, 160);

    const QImage shown = PaintOverGrey(view);
    const TFocusAidLayout layout = FocusAidLayout(480, 320, true, false, 160);
    ASSERT_EQ(layout.Loupe.Width, 152); // a short surface: the middle of the enlargement
    // The loupe's source is 40 frame pixels wide from column 40; its middle column is the edge.
    const int edgeInLoupe = (60 - r.LoupeSource.Left) * 4 - (160 - layout.Loupe.Width) / 2;
    EXPECT_EQ(shown.pixelColor(layout.Loupe.Left + edgeInLoupe - 2, layout.Loupe.Top + 20), QColor(20, 20, 20));
    EXPECT_EQ(shown.pixelColor(layout.Loupe.Left + edgeInLoupe + 1, layout.Loupe.Top + 20), QColor(120, 120, 120));
}

TEST(FocusAidView, NoWorkerAndNoMeasuringWhileOff)
{
    TFocusAidView view;
    view.FrameShown(Scene());
    EXPECT_EQ(view.Worker(), nullptr);
    view.SetExposure(true);
    ASSERT_NE(view.Worker(), nullptr);
    view.SetExposure(false);
    view.FrameShown(Scene());
    EXPECT_EQ(view.Worker()->Stats().Submitted, 0u);
}

} // namespace
