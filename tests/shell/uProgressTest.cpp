/*
 * Tests TfrmProgress, a fixed-size frameless tool window with Label1 left of the step bar pbScan,
 * and TStepProgressBar. Showing the window sets the bar back to 0 while keeping its maximum and
 * the label's text, so one window can serve sequence after sequence. StepIt adds the step and
 * returns to 0 once the value would pass the maximum.
 */
#include "shell/uProgress.h"

#include <QLabel>
#include <QTest>

#include "QtPrinters.h"

#include <gtest/gtest.h>

TEST(ProgressWindow, DesignState)
{
    TfrmProgress progress;
    // 376 x 39, wider only when the font needs room for the longest text.
    EXPECT_GE(progress.width(), 376);
    EXPECT_EQ(progress.height(), 39);
    // Equal minimum and maximum sizes fix the window's size.
    EXPECT_EQ(progress.minimumSize(), progress.maximumSize());
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Postup"));
    EXPECT_TRUE(progress.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(progress.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(progress.Label1->text(), QStringLiteral("Capturing image"));
    EXPECT_EQ(progress.pbScan->size(), QSize(210, 17));
    EXPECT_EQ(progress.pbScan->minimum(), 0);
    EXPECT_EQ(progress.pbScan->maximum(), 5);
    EXPECT_EQ(progress.pbScan->Step(), 1);
    EXPECT_TRUE(progress.rect().contains(progress.pbScan->geometry()));
    EXPECT_TRUE(progress.rect().contains(progress.Label1->geometry()));
    EXPECT_LT(progress.Label1->geometry().right(), progress.pbScan->geometry().left());
    // Label1 is wide enough for TfrmProgress::LongestText in the current font.
    EXPECT_GE(progress.Label1->width(),
              progress.Label1->fontMetrics().horizontalAdvance(QString::fromLatin1(TfrmProgress::LongestText)));
}

TEST(ProgressWindow, ShowingStartsTheBarAtZeroAndKeepsTheRest)
{
    TfrmProgress progress;
    progress.Label1->setText(QStringLiteral("Setting up profile"));
    progress.pbScan->setMaximum(8);
    progress.pbScan->setValue(6);
    progress.show();
    // show() put the value 6 back to 0; the maximum 8 and the label set beforehand survive.
    EXPECT_EQ(progress.pbScan->value(), 0);
    EXPECT_EQ(progress.pbScan->maximum(), 8);
    EXPECT_EQ(progress.Label1->text(), QStringLiteral("Setting up profile"));

    progress.pbScan->StepIt();
    progress.pbScan->StepIt();
    EXPECT_EQ(progress.pbScan->value(), 2);
    progress.close();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(progress.Label1->text(), QStringLiteral("Setting up profile"));

    // Closed, then shown for the next sequence: a fresh bar.
    progress.pbScan->setMaximum(6);
    progress.show();
    EXPECT_EQ(progress.pbScan->value(), 0);
    EXPECT_EQ(progress.pbScan->maximum(), 6);
}

TEST(ProgressWindow, StepItAdvancesByTheStepAndStartsOverPastTheMaximum)
{
    TStepProgressBar bar;
    bar.setRange(0, 6);
    bar.setValue(0);
    for (int expected = 1; expected <= 6; ++expected) {
        bar.StepIt();
        EXPECT_EQ(bar.value(), expected);
    }
    // 6 + 1 would pass the maximum of 6, so the value starts over at 0.
    bar.StepIt();
    EXPECT_EQ(bar.value(), 0);

    bar.SetStep(4);
    bar.StepIt();
    bar.StepIt();
    EXPECT_EQ(bar.value(), 0) << "4 + 4 passes 6";
}
