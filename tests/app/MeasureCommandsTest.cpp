// The Measure menu in the main window: a calibration drawn on the simulator's
// micrometer, the current calibration on captures, the scale bar over the
// picture, burned into it as an edit and into the printout.

#include "app/MeasureCommands.h"
#include "app/TwainFrame.h"
#include "camera/CameraPanelLink.h"
#include "camera/sim/SimMicrometer.h"
#include "config/CalibrationTable.h"
#include "config/uOptionsObject.h"
#include "imaging/ScaleBar.h"

#include "TempDir.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Turns the simulator's micrometer rendering into a picture. The rendering is row-major with three
// bytes per pixel, and the inner loop writes them in reverse order, so byte c of a bitmap pixel
// takes byte 2 − c of the rendered pixel.
TBitmap MicrometerPicture(int width, int height, double umpp)
{
    const std::vector<std::uint8_t> rgb = RenderMicrometer(width, height, umpp);
    TBitmap b(width, height);
    // The source index is computed in std::size_t so that y × width × 3 is not done in int.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                b.ScanLine(y)[3 * x + c] = rgb[(std::size_t(y) * width + x) * 3 + 2 - c];
    return b;
}

// Every byte of every row is 40, so every channel reads 40; the scale bar test takes a green of 40
// to mean untouched picture.
TBitmap Dark(int width, int height)
{
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
        std::memset(b.ScanLine(y), 40, std::size_t(width) * 3);
    return b;
}

// Members are built in declaration order: the home folder is switched to the temporary directory
// and the old loader is saved before the window is made, so the window reads its settings from
// that empty home.
class MeasureCommandsTest : public ::testing::Test {
protected:
    // The static loader is replaced by one that returns the given bitmap for any path, so the
    // named file never has to exist. Zoom 1 makes paint box points equal picture pixels for Drag.
    void Open(TBitmap picture)
    {
        TfrmTwain::PictureFileLoader = [picture](const std::string&) { return picture; };
        frame->LoadPicture(QString::fromStdString(dir.File("specimen.bmp")));
        frame->SetZoom(1);
        frame->UpdateView();
    }
    // A drag on the paint box at zoom 1.
    void Drag(QPoint from, QPoint to)
    {
        // A single move between press and release is what makes this a drag rather than a click.
        measure().MousePressed(from, Qt::LeftButton);
        measure().MouseMoved(to);
        measure().MouseReleased(to);
    }
    TMeasureCommands& measure() { return frame->Measure(); }

    // PictureFileLoader is static, so without this the lambda holding this test's picture would
    // stay in place for later tests.
    void TearDown() override { TfrmTwain::PictureFileLoader = oldLoader; }

    TempDir dir;
    ScopedHome home{dir.Folder()};
    std::function<TBitmap(const std::string&)> oldLoader = TfrmTwain::PictureFileLoader;
    // Some tests replace this after writing settings, because the window reads the calibration
    // table only when it is constructed.
    std::unique_ptr<TfrmTwain> frame = std::make_unique<TfrmTwain>();
};

TEST_F(MeasureCommandsTest, ACalibrationDrawnOverOneMillimetreIsStoredAndScalesThePicture)
{
    // 1.6 µm/px: the scale's 1 mm is 625 px; line ends on the tick centres
    // to within the half pixel a click at zoom 1 gives.
    const double umpp = 1.6;
    Open(MicrometerPicture(800, 500, umpp));
    // The line runs 5 px above the micrometer's base line for a 500 px high picture; both ends
    // share this row, so the line is horizontal.
    const int y = int(MicrometerBaseY(500)) - 5;
    // int() drops the fraction of each tick centre, so the line can be up to a pixel off 625; the
    // EXPECT_NEAR below allows 1.
    const int x0 = int(MicrometerTickX(0, 800, umpp)), x100 = int(MicrometerTickX(100, 800, umpp));
    double asked = 0;
    // Stands in for the calibration dialog. It records the line length it is given and answers as
    // if the operator typed 1 mm, giving 1000 µm / 625 px = 1.6 µm/px.
    measure().AskCalibration = [&](double linePixels, int width) {
        asked = linePixels;
        return EvaluateCalibration(linePixels, "1 mm", "10x objective", width);
    };
    measure().acCalibrate->trigger();
    ASSERT_TRUE(measure().Tool().Active());
    Drag({x0, y}, {x100, y});
    EXPECT_NEAR(asked, 625, 1);
    EXPECT_FALSE(measure().Tool().Active()) << "the tool ends with the stored calibration";

    ASSERT_NE(measure().Calibrations().Current(), nullptr);
    EXPECT_EQ(measure().Calibrations().Current()->Name, "10x objective");
    // A tolerance of 0.5 % covers the under one pixel that the truncated ends can take off 625.
    EXPECT_NEAR(frame->Document().PixelSize(), umpp, umpp * 0.005);
    EXPECT_EQ(frame->Document().CalibrationName(), "10x objective");
    TCalibrationTable stored;
    // Reads the settings file back from disk. The test expects an empty result from Load and
    // exactly one item, recorded at the picture's 800 px width.
    EXPECT_TRUE(stored.Load(TOptions::ConfigXmlPath()).empty());
    ASSERT_EQ(stored.Items().size(), 1u);
    EXPECT_EQ(stored.Items()[0].AtWidth, 800);

    // Measuring 0.5 mm (ticks 20..70) with it.
    measure().acMeasure->trigger();
    // Ticks 20 and 70 are 50 ticks apart, half of the 100 that span 1 mm, so the measured line
    // should be 500 µm, within 1 %.
    Drag({int(MicrometerTickX(20, 800, umpp)), y}, {int(MicrometerTickX(70, 800, umpp)), y});
    EXPECT_NEAR(measure().Tool().LengthPixels() * frame->Document().PixelSize(), 500, 5);
}

TEST_F(MeasureCommandsTest, ACancelledCalibrationStoresNothingAndKeepsTheLine)
{
    // The answer carries a non-empty Error, which the commands treat as a cancel: nothing is
    // stored, the drawn line stays and the pixel size stays unknown.
    Open(MicrometerPicture(400, 300, 2));
    measure().AskCalibration = [](double, int) { return TCalibrationInput{"cancelled", {}}; };
    measure().acCalibrate->trigger();
    Drag({10, 10}, {200, 10});
    EXPECT_TRUE(measure().Calibrations().Items().empty());
    EXPECT_TRUE(measure().Tool().HasLine());
    EXPECT_EQ(frame->Document().PixelSize(), UnknownPixelSize);
}

TEST_F(MeasureCommandsTest, TheLineToolTakesTheMouseFromTheSelectionOnlyWhileItIsOn)
{
    Open(Dark(200, 100));
    // MousePressed returns whether the measure commands took the press; false leaves it to the
    // selection.
    EXPECT_FALSE(measure().MousePressed({5, 5}, Qt::LeftButton)) << "off: the selection gets the mouse";
    measure().acMeasure->trigger();
    EXPECT_TRUE(measure().MousePressed({5, 5}, Qt::LeftButton));
    // The first Escape turns the tool off and unchecks the action. Once the tool is off, Escape
    // returns false.
    EXPECT_TRUE(measure().Escape());
    EXPECT_FALSE(measure().acMeasure->isChecked());
    EXPECT_FALSE(measure().Escape()) << "a second Escape is the selection's";
}

TEST_F(MeasureCommandsTest, CapturesTakeTheCurrentCalibrationScaledToTheirWidth)
{
    TCalibrationTable table;
    // A calibration of 1.5 µm/px made on a picture 2000 px wide.
    table.Put({"4x objective", 1.5, 2000});
    table.Save(TOptions::ConfigXmlPath());
    frame = std::make_unique<TfrmTwain>(); // reads it
    ASSERT_EQ(measure().Calibrations().CurrentIndex(), 0);
    Open(Dark(500, 300));
    measure().PictureCaptured();
    // The pixel size scales with the width ratio: 1.5 × 2000 / 500 = 6.0 µm/px.
    EXPECT_DOUBLE_EQ(frame->Document().PixelSize(), 6.0) << "a quarter of the width: four times the pixel";
    EXPECT_EQ(frame->Document().CalibrationName(), "4x objective");

    // Index −1 selects no calibration. The next capture then keeps the 6.0 set before, and the −1
    // is written to the settings file.
    measure().SelectCalibration(-1);
    measure().PictureCaptured();
    EXPECT_DOUBLE_EQ(frame->Document().PixelSize(), 6.0) << "no calibration leaves the picture's scale";
    TCalibrationTable stored;
    stored.Load(TOptions::ConfigXmlPath());
    EXPECT_EQ(stored.CurrentIndex(), -1);
}

TEST_F(MeasureCommandsTest, TheScaleBarIsOverThePictureBurnedInAsAnEditAndPrinted)
{
    Open(Dark(1000, 800));
    measure().AskCalibration = [](double linePixels, int width) {
        return EvaluateCalibration(linePixels, "200um", "test", width);
    };
    measure().acCalibrate->trigger();
    // Typing 200 µm for a 200 px line gives 1.0 µm/px.
    Drag({0, 10}, {200, 10}); // 200 µm over 200 px: 1 µm per pixel
    ASSERT_DOUBLE_EQ(frame->Document().PixelSize(), 1.0);
    // The layout is computed here so the test knows where the bar should be on a 1000 × 800
    // picture.
    const TScaleBarLayout layout = LayoutScaleBar(1000, 800, 1.0, TScaleBarCorner::BottomRight);

    // On screen: painted over the picture, not into it.
    measure().acScaleBar->setChecked(false);
    // Unchecking first makes the trigger check the action, whatever state the saved settings left
    // it in.
    measure().acScaleBar->trigger();
    ASSERT_TRUE(measure().ScaleBar().Show);
    // A viewport larger than the picture keeps the whole 1000 × 800 image in view at zoom 1.
    frame->ScrollBox()->setFixedSize(1100, 900);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->UpdateView();
    const QRect shown = frame->ScrollBox()->ImageGeometry();
    ASSERT_EQ(shown.size(), QSize(1000, 800)) << "zoom 1";
    // The view is painted into an off-screen image so its pixels can be read. The painter is
    // scoped so that it ends before the reads.
    QImage screen(frame->ScrollBox()->viewport()->size(), QImage::Format_RGB32);
    {
        QPainter painter(&screen);
        frame->ScrollBox()->PaintView(painter, screen.rect());
    }
    // A point 100 px into the bar and 4 px below its top lies inside it. On screen it is offset by
    // the image's place in the viewport, while the picture itself is read at barMiddle directly.
    const QPoint barMiddle(layout.Bar.Left + 100, layout.Bar.Top + 4);
    const QPoint onScreen = barMiddle + shown.topLeft();
    ASSERT_TRUE(screen.rect().contains(onScreen));
    EXPECT_EQ(qGreen(screen.pixel(onScreen)), 255);
    EXPECT_EQ(qGreen(screen.pixel(onScreen + QPoint(0, 10))), 40) << "below the bar";
    EXPECT_EQ(frame->Picture().Pixel(barMiddle.x(), barMiddle.y()).Green, 40);

    // The printout gets it only when asked for.
    EXPECT_EQ(measure().PictureForPrint().Pixel(barMiddle.x(), barMiddle.y()).Green, 40);
    // After acPrintWithBar the printed copy has the bar, while the window's picture still does
    // not.
    measure().acPrintWithBar->trigger();
    EXPECT_EQ(measure().PictureForPrint().Pixel(barMiddle.x(), barMiddle.y()).Green, 255);
    EXPECT_EQ(frame->Picture().Pixel(barMiddle.x(), barMiddle.y()).Green, 40);

    // Burned in: an edit like any other, saved by encoding, undoable.
    const int changes = frame->Document().ChangeCount();
    // Burning in turns green to 255 inside the bar, while the pixel left of Bar.Left and the one
    // at Bar.Right() stay 40. It also raises the change count by one.
    measure().acBurnIn->trigger();
    EXPECT_EQ(frame->Picture().Pixel(barMiddle.x(), barMiddle.y()).Green, 255);
    EXPECT_EQ(frame->Picture().Pixel(layout.Bar.Left - 1, barMiddle.y()).Green, 40);
    EXPECT_EQ(frame->Picture().Pixel(layout.Bar.Right(), barMiddle.y()).Green, 40);
    EXPECT_EQ(frame->Document().ChangeCount(), changes + 1);
    // Because the picture changed, saving to a .jpg encodes it; the pixel size is kept, and undo
    // takes the bar out again.
    EXPECT_EQ(frame->Document().SaveWayFor(dir.File("out.jpg")), TSaveWay::Jpeg);
    EXPECT_DOUBLE_EQ(frame->Document().PixelSize(), 1.0);
    frame->UndoLastChange();
    EXPECT_EQ(frame->Picture().Pixel(barMiddle.x(), barMiddle.y()).Green, 40);
}

TEST_F(MeasureCommandsTest, DamagedSettingsAreReportedAtStart)
{
    // Writes a settings file whose ScaleBar Corner is 9. A window reading it should report exactly
    // one problem, and that problem names the value.
    WriteWholeFile(TOptions::ConfigXmlPath(),
                   "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n"
                   "    <ScaleBar Corner='9' />\r\n  </Kavelo>\r\n</XML>");
    // Rebuilt so that the constructor reads the file just written.
    frame = std::make_unique<TfrmTwain>();
    ASSERT_EQ(measure().LoadProblems().size(), 1);
    EXPECT_TRUE(measure().LoadProblems()[0].contains(QStringLiteral("Corner \"9\"")));
}

// A panel that only shows the calibrations; the operator's pick goes back.
class TCalibrationPanel : public TCameraPanelLink {
public:
    // Filled by ShowCalibrations with the names in order and the current index.
    std::vector<std::string> Names;
    // Starts at −2, which is neither an index nor the −1 of no calibration, so a missing call
    // would show.
    int Current = -2;
    // Stays empty, since this panel never captures.
    const std::vector<std::uint8_t>& RawPicture() const override { return raw_; }
    void ShowPanel() override {}
    void MinimizePanel() override {}
    bool FullScreenChecked() const override { return false; }
    void SetMaximized(bool) override {}
    void ShowCalibrations(const std::vector<std::string>& names, int current) override
    {
        Names = names;
        Current = current;
    }

private:
    std::vector<std::uint8_t> raw_;
};

TEST_F(MeasureCommandsTest, ThePanelListsTheCalibrationsAndItsChoiceIsTheWindows)
{
    TCalibrationTable table;
    table.Put({"4x objective", 1.5, 2000});
    // Two entries; after saving and reloading, the test expects the panel to be told that the
    // second is current.
    table.Put({"10x objective", 0.6, 2000});
    table.Save(TOptions::ConfigXmlPath());
    frame = std::make_unique<TfrmTwain>();
    TCalibrationPanel panel;
    frame->SetCameraPanel(&panel);
    EXPECT_EQ(panel.Names, (std::vector<std::string>{"4x objective", "10x objective"}));
    EXPECT_EQ(panel.Current, 1);

    // The operator's pick goes through the window, which selects it and sends the list back, so
    // the panel's Current follows.
    panel.OnCalibrationChosen(0);
    EXPECT_EQ(measure().Calibrations().CurrentIndex(), 0);
    EXPECT_EQ(panel.Current, 0) << "the panel shows what the window now holds";
    measure().SelectCalibration(-1); // from the menu
    EXPECT_EQ(panel.Current, -1);
    // The panel is a local that dies before the fixture's window, so the window has to drop it
    // first.
    frame->SetCameraPanel(nullptr);
}

TEST_F(MeasureCommandsTest, TheShortcutsReachTheMeasureCommands)
{
    Open(Dark(200, 100));
    frame->show();
    // Waiting until the window is active lets the key clicks reach its shortcuts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QWidget* view = frame->ScrollBox()->viewport();
    // Ctrl+Shift+K starts calibrating. Ctrl+L switches to measuring and unchecks calibrate. Escape
    // ends the tool, and Ctrl+B toggles the scale bar.
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(measure().acCalibrate->isChecked());
    EXPECT_EQ(measure().Tool().Mode(), TMeasureMode::Calibrate);
    QTest::keyClick(view, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(measure().Tool().Mode(), TMeasureMode::Measure);
    EXPECT_FALSE(measure().acCalibrate->isChecked());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(measure().Tool().Active());
    // Only a change is checked, since the saved setting may start the bar shown or hidden.
    const bool shown = measure().ScaleBar().Show;
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    EXPECT_NE(measure().ScaleBar().Show, shown);
}

TEST_F(MeasureCommandsTest, TheScaleFollowsThePictureThroughTheWindowsEdits)
{
    Open(Dark(400, 200));
    measure().AskCalibration = [](double linePixels, int width) {
        return EvaluateCalibration(linePixels, "100 um", "test", width);
    };
    measure().acCalibrate->trigger();
    // Typing 100 µm for a 200 px line gives 0.5 µm/px.
    Drag({0, 10}, {200, 10}); // 0.5 µm per pixel
    ASSERT_DOUBLE_EQ(frame->Document().PixelSize(), 0.5);

    // After the turn, the 400 × 200 picture is 200 × 400, so cropping to the 100 × 50 selection
    // must leave it under 200 wide.
    frame->acEditRotate90->trigger();
    EXPECT_DOUBLE_EQ(frame->Document().PixelSize(), 0.5) << "a turn keeps the pixel";
    frame->SetSelection({0, 0, 100, 50});
    frame->acEditCrop->trigger();
    ASSERT_LT(frame->Picture().Width(), 200);
    EXPECT_DOUBLE_EQ(frame->Document().PixelSize(), 0.5) << "so does a crop";
    const int width = frame->Picture().Width();
    // Halving the width doubles the pixel size. With an odd width the integer half shifts the
    // ratio slightly, so the expected value is the ratio, not 1.0.
    frame->ResizePictureTo(width / 2, frame->Picture().Height() / 2);
    EXPECT_NEAR(frame->Document().PixelSize(), 0.5 * width / (width / 2), 1e-12) << "a resize scales it";
    // Undo takes back only the resize, which brings the pixel size back to 0.5.
    frame->acEditUndo->trigger();
    EXPECT_DOUBLE_EQ(frame->Document().PixelSize(), 0.5);
}

} // namespace
