#include "app/ExposureMeasurer.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Grey 100 with the first `clipped` pixels of the top row burnt out.
TBitmap WithClipped(int clipped)
{
    TBitmap b(64, 48, TPixelFormat::pf24bit);
    for (int y = 0; y < b.Height(); ++y)
        std::memset(b.ScanLine(y), 100, std::size_t(b.Width()) * 3);
    std::memset(b.ScanLine(0), 255, std::size_t(clipped) * 3);
    return b;
}

} // namespace

TEST(ExposureMeasurerTest, TheNewestRequestWinsAndAStaleResultIsDropped)
{
    TExposureMeasurer measurer;
    QSignalSpy measured(&measurer, &TExposureMeasurer::Measured);
    {
        // The picture may go the moment it was asked for.
        const TBitmap first = WithClipped(5);
        measurer.Request(first, 1);
    }
    measurer.Request(WithClipped(9), 2);
    EXPECT_TRUE(measurer.Exposure().Empty());
    ASSERT_TRUE(measured.wait(5000));
    EXPECT_EQ(measurer.Exposure().ClippedCount, 9u);
    // Whatever became of the first measure, it never showed.
    QTest::qWait(50);
    EXPECT_EQ(measured.count(), 1);
    EXPECT_EQ(measurer.Exposure().ClippedCount, 9u);

    // The revision already measured is not measured again.
    const int started = measurer.MeasuresStarted();
    measurer.Request(WithClipped(3), 2);
    EXPECT_EQ(measurer.MeasuresStarted(), started);
    EXPECT_EQ(measurer.Exposure().ClippedCount, 9u);
}

TEST(ExposureMeasurerTest, ClearDropsAResultStillUnderWay)
{
    TExposureMeasurer measurer;
    QSignalSpy measured(&measurer, &TExposureMeasurer::Measured);
    measurer.Request(WithClipped(4), 1);
    measurer.Clear();
    QTest::qWait(200);
    EXPECT_EQ(measured.count(), 0);
    EXPECT_TRUE(measurer.Exposure().Empty());

    // After a clear the same revision is measured when asked for again.
    measurer.Request(WithClipped(4), 1);
    ASSERT_TRUE(measured.wait(5000));
    EXPECT_EQ(measurer.Exposure().ClippedCount, 4u);
}

TEST(ExposureMeasurerTest, GoingAwayWhileMeasuringIsSafe)
{
    auto measurer = std::make_unique<TExposureMeasurer>();
    measurer->Request(WithClipped(4), 1);
    measurer.reset();
    QTest::qWait(50);
}
