/*
 * Drives the main window through its actions, keys and mouse events with a fake camera panel. It
 * checks the picture, the document's undo state, the view geometry, the status bar, the clipboard,
 * closing and configuration reloads. The fixture makes a fresh frame, connects the panel and calls
 * FirstActivationWork, which installs the panel callbacks through which a capture or a fused
 * picture reaches the frame. Tests that replace the static PictureFileLoader or the error box hook
 * restore them, since both outlive a single frame. Mouse positions are given in picture
 * coordinates and turned into viewport points by the fixture.
 */
#include "camera/CameraPanelLink.h"
#include "common/Exception.h"
#include "shell/ErrorBox.h"
#include "imaging/Progress.h"
#include "app/TwainFrame.h"
#include "app/ExposureMeasurer.h"
#include "app/MeasureCommands.h"
#include "app/frstatus.h"
#include "imaging/imageProcess.h"
#include "config/uOptionsObject.h"

#include "QtPrinters.h"
#include "PictureSamples.h"
#include "TempDir.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A camera panel that hands over a prepared picture.
class TFakePanel : public TCameraPanelLink {
public:
    // Camera bytes handed out by RawPicture. Deliver fills them with 1234 bytes of 0x5A, which is
    // what a save of an unedited capture writes.
    std::vector<std::uint8_t> Raw;
    // These counters and flags record what the frame asked of the panel.
    int Shown = 0;
    int Minimized = 0;
    int Reloaded = 0;
    bool FullScreen = false;
    bool Maximized = false;

    const std::vector<std::uint8_t>& RawPicture() const override { return Raw; }
    void ShowPanel() override { ++Shown; }
    void MinimizePanel() override { ++Minimized; }
    bool FullScreenChecked() const override { return FullScreen; }
    void SetMaximized(bool maximized) override { Maximized = maximized; }
    void ReloadConfiguration() override { ++Reloaded; }
    std::vector<std::string> CalibrationNames;
    // Stays -2 until ShowCalibrations is first called, so a test can tell "not called" from any
    // index the window passes.
    int CurrentCalibration = -2;
    void ShowCalibrations(const std::vector<std::string>& names, int current) override
    {
        CalibrationNames = names;
        CurrentCalibration = current;
    }

    // Stages the graphic and name where the frame picks them up, then fires the capture callback;
    // without a callback nothing reaches the frame. The frame takes the graphic over, so
    // CapturedGraphic is empty afterwards.
    void Deliver(TBitmap picture, const std::string& name)
    {
        CapturedGraphic = std::make_unique<TBitmap>(std::move(picture));
        CapturedFileName = name;
        Raw.assign(1234, 0x5A);
        if (OnPictureCaptured)
            OnPictureCaptured(this);
    }
};

class TwainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = std::make_unique<TfrmTwain>();
        frame->SetCameraPanel(&panel);
        frame->FirstActivationWork(); // installs the hand-off; no arguments
        // With no arguments the first activation shows the panel. The count is reset so tests only
        // see their own calls.
        panel.Shown = 0;
    }

    // Shows the frame with the scroll box at an exact size.
    void ShowWithBox(int width, int height)
    {
        // The fixed size pins the box against the layout, and the check below confirms it held
        // once the window was shown.
        frame->ScrollBox()->setFixedSize(width, height);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->UpdateView();
        ASSERT_EQ(frame->ScrollBox()->size(), QSize(width, height));
    }

    // Sizes the box without showing the window (no layout runs then).
    void SetBox(int width, int height)
    {
        // A plain resize only holds because no layout runs on a hidden window. UpdateView then
        // recomputes where the picture sits for the new size.
        frame->ScrollBox()->resize(width, height);
        frame->UpdateView();
    }

    void Capture(TBitmap picture, const std::string& name = "IMG_0001.jpg")
    {
        panel.Deliver(std::move(picture), name);
    }

    // Mouse input on the picture, in paint-box coordinates.
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* vp = frame->ScrollBox()->viewport();
        // pos is relative to the picture's top-left corner. Adding ImageBounds and subtracting the
        // scroll offset gives the viewport point: with bounds at (0, 12) and no scroll, (100, 100)
        // becomes (100, 112).
        const QPoint local = pos + frame->ImageBounds().topLeft() - frame->ScrollBox()->ScrollPosition();
        QMouseEvent event(type, QPointF(local), QPointF(vp->mapToGlobal(local)), button, buttons, Qt::NoModifier);
        // The event is sent synchronously, so the frame's state can be checked right after.
        QApplication::sendEvent(vp, &event);
    }
    void Drag(QPoint from, QPoint to)
    {
        // Press, one move with the left button held, then release: one complete drag.
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    TFakePanel panel;
    std::unique_ptr<TfrmTwain> frame;
};

// --- view geometry

TEST_F(TwainFrameTest, SmallPictureIsShownAtItsSizeCentred)
{
    SetBox(1000, 800);
    Capture(Pattern(640, 480));
    // Centred: (1000 - 640) / 2 = 180 and (800 - 480) / 2 = 160, at 100% zoom and with the plain
    // cursor, as nothing needs panning.
    EXPECT_EQ(frame->ImageBounds(), QRect(180, 160, 640, 480));
    EXPECT_EQ(frame->StatusBar()->PanelText(3), "Zoom: 100%");
    EXPECT_EQ(frame->ZoomLabel()->text(), "100%");
    EXPECT_EQ(frame->PaintBoxCursor(), 0);
}

TEST_F(TwainFrameTest, LargePictureIsFittedToTheBox)
{
    SetBox(1000, 800);
    Capture(Pattern(2048, 1536));
    EXPECT_TRUE(frame->FitToWindow());
    EXPECT_TRUE(frame->acShowZoomAll->isChecked());
    // Scale min(1000 / 2048, 800 / 1536) = 0.488 gives 1000 x 750, placed at top (800 - 750) / 2 =
    // 25. The label shows 48.8% rounded to 49%.
    EXPECT_EQ(frame->ImageBounds(), QRect(0, 25, 1000, 750));
    EXPECT_EQ(frame->ZoomLabel()->text(), "49%");
    EXPECT_EQ(frame->StatusBar()->PanelText(3), "Zoom: 49%");
    EXPECT_EQ(frame->StatusBar()->PanelText(2), "2048 x 1536");

    // Original size: larger than the box, so the hand cursor pans.
    frame->acShowZoom->trigger();
    EXPECT_FALSE(frame->FitToWindow());
    EXPECT_FALSE(frame->acShowZoomAll->isChecked());
    EXPECT_EQ(frame->ImageBounds(), QRect(0, 0, 2048, 1536));
    // The 2048 x 1536 picture overflows the 1000 x 800 box, so the cursor becomes the move cursor.
    EXPECT_EQ(frame->PaintBoxCursor(), int(crKvMove));
}

TEST_F(TwainFrameTest, ZoomStopsAtItsLimits)
{
    SetBox(1000, 800);
    Capture(Pattern(100, 80));
    // Each zoom-in step multiplies by 1.2, so nine steps from 1 give 1.2 to the ninth power, about
    // 5.16.
    frame->SetZoom(1);
    for (int i = 0; i < 9; ++i)
        frame->acShowZoomPlus->trigger();
    EXPECT_NEAR(frame->ZoomFactor(), std::pow(1.2, 9), 1e-12);

    // At 1000 a further step in is refused and the factor stays as it is; likewise 0.1 is the
    // floor for zooming out.
    frame->SetZoom(1000);
    frame->acShowZoomPlus->trigger();
    EXPECT_EQ(frame->ZoomFactor(), 1000);
    frame->SetZoom(0.1);
    frame->acShowZoomMinus->trigger();
    EXPECT_EQ(frame->ZoomFactor(), 0.1);

    // Zooming in by the keypad obeys the same limit; the main keyboard's "+" does nothing.
    frame->SetZoom(2);
    // Keypad plus from 2 gives 2 * 1.2 = 2.4, and keypad minus gives 2.4 / 1.2 = 2.0.
    QTest::keyClick(frame->ScrollBox(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(frame->ZoomFactor(), 2.4);
    QTest::keyClick(frame->ScrollBox(), Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(frame->ZoomFactor(), 2.4);
    QTest::keyClick(frame->ScrollBox(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(frame->ZoomFactor(), 2.0);
    // SetZoom accepts 1200, above the step commands' limit. A keypad step then leaves it
    // unchanged.
    frame->SetZoom(1200);
    QTest::keyClick(frame->ScrollBox(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(frame->ZoomFactor(), 1200);
}

TEST_F(TwainFrameTest, ArrowKeysAndDraggingScrollTheView)
{
    ShowWithBox(400, 300);
    Capture(Pattern(1000, 800));
    frame->SetZoom(1);
    // Each arrow key scrolls by 20 pixels: one Down gives y 20, two Rights give x 40.
    QTest::keyClick(frame->ScrollBox(), Qt::Key_Down);
    QTest::keyClick(frame->ScrollBox(), Qt::Key_Right);
    QTest::keyClick(frame->ScrollBox(), Qt::Key_Right);
    EXPECT_EQ(frame->ScrollBox()->ScrollPosition(), QPoint(40, 20));

    // The picture follows the hand.
    Mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
    // The hand moved by (-30, -10), so the scroll position grows by (30, 10) to (70, 30).
    Mouse(QEvent::MouseMove, QPoint(170, 190), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(frame->ScrollBox()->ScrollPosition(), QPoint(70, 30));
    Mouse(QEvent::MouseButtonRelease, QPoint(170, 190), Qt::LeftButton, Qt::NoButton);
    // Outside select mode a drag pans and leaves no selection.
    EXPECT_TRUE(frame->Selection().Empty());
}

// --- the captured picture

TEST_F(TwainFrameTest, CapturedPictureArrivesUnchanged)
{
    SetBox(1000, 800);
    // TogglePreview turns on the preview panel, which is hidden at start, so a thumbnail is made.
    frame->TogglePreview();
    const TBitmap original = Pattern(300, 200);
    Capture(original, "IMG_0042.jpg");

    EXPECT_FALSE(panel.CapturedGraphic) << "the main window takes the graphic over";
    EXPECT_TRUE(SamePixels(frame->Picture(), original));
    EXPECT_EQ(frame->Document().ChangeCount(), 0);
    EXPECT_FALSE(frame->Document().Saved());
    EXPECT_FALSE(frame->PictureOptions().Modified);
    EXPECT_EQ(frame->PictureOptions().FileName, "IMG_0042.jpg");
    // FileSize is the size of the panel's raw camera bytes: 1234 from Deliver.
    EXPECT_EQ(frame->PictureOptions().FileSize, 1234);
    EXPECT_EQ(frame->windowTitle(), "Kavelo - Image Editing and Saving - IMG_0042.jpg");
    EXPECT_EQ(frame->StatusBar()->PanelText(0), "IMG_0042.jpg");
    EXPECT_EQ(frame->SizeXLabel()->text(), "300 pixels");
    EXPECT_EQ(frame->SizeYLabel()->text(), "200 pixels");
    // A fresh capture has nothing to undo, yet it can be saved.
    EXPECT_FALSE(frame->acEditUndo->isEnabled());
    EXPECT_EQ(frame->Document().UndoKind(), TUndoKind::Nothing);
    EXPECT_TRUE(frame->acFileSave->isEnabled());
    // The capture minimises the panel once.
    EXPECT_EQ(panel.Minimized, 1);
    // The thumbnail is 90 wide and keeps the picture's 3:2 ratio: 300 x 200 becomes 90 x 60.
    EXPECT_EQ(frame->PreviewImage()->property("thumbnailSize").toSize(), QSize(90, 60));
}

// A fused focus series: a new picture with no camera file behind it.
TEST_F(TwainFrameTest, AFusedPictureArrivesNewAndUnsaved)
{
    SetBox(1000, 800);
    Capture(Pattern(300, 200), "IMG_0042.jpg");
    const TBitmap fused = Pattern(280, 190);
    panel.CapturedGraphic = std::make_unique<TBitmap>(fused);
    panel.CapturedFileName = "stack-20261217-101500.jpg";
    ASSERT_TRUE(bool(panel.OnPictureFused));
    panel.OnPictureFused(&panel);

    EXPECT_FALSE(panel.CapturedGraphic);
    EXPECT_TRUE(SamePixels(frame->Picture(), fused));
    EXPECT_EQ(frame->PictureOptions().FileName, "stack-20261217-101500.jpg");
    // A fused picture has no camera bytes, so its size is 0 and it counts as modified from the
    // start.
    EXPECT_EQ(frame->PictureOptions().FileSize, 0);
    EXPECT_TRUE(frame->PictureOptions().Modified);
    EXPECT_FALSE(frame->Document().Saved());
    EXPECT_TRUE(frame->Document().NeedsSaveQuestion());
    // The earlier capture's bytes are not this picture's.
    EXPECT_EQ(frame->Document().SaveWayFor("out.jpg"), TSaveWay::Jpeg);
    EXPECT_FALSE(frame->Document().OffersTiff());
    EXPECT_EQ(frame->SizeXLabel()->text(), "280 pixels");
    EXPECT_EQ(panel.Minimized, 1) << "only the capture minimised the panel";
}

TEST_F(TwainFrameTest, PanelWithoutAGraphicChangesNothing)
{
    // With no graphic staged, the callback leaves the picture and the panel alone.
    panel.CapturedGraphic.reset();
    panel.OnPictureCaptured(&panel);
    EXPECT_TRUE(frame->Picture().Empty());
    EXPECT_EQ(panel.Minimized, 0);
    EXPECT_FALSE(frame->acFileSave->isEnabled());
}

TEST_F(TwainFrameTest, CaptureCommandShowsThePanelInItsWindowState)
{
    // The panel's full-screen setting decides whether the capture command shows it maximised. Each
    // trigger applies the setting as it is then.
    panel.FullScreen = true;
    frame->acCapture->trigger();
    EXPECT_TRUE(panel.Maximized);
    EXPECT_EQ(panel.Shown, 1);
    panel.FullScreen = false;
    frame->acCapture->trigger();
    EXPECT_FALSE(panel.Maximized);
}

// --- undo

TEST_F(TwainFrameTest, FlipThenUndoRestoresTheCapturedState)
{
    SetBox(1000, 800);
    const TBitmap original = Pattern(37, 23);
    Capture(original);
    // Selection and select mode are set up first, so the flip can be seen to end both.
    frame->SelectAll();
    frame->acEditSelect->trigger();
    ASSERT_EQ(frame->PaintBoxCursor(), int(crKvSelect));
    frame->acEditFlip->trigger();
    // Every edit ends select mode and the selection.
    EXPECT_FALSE(frame->acEditSelect->isChecked());
    EXPECT_EQ(frame->PaintBoxCursor(), 0);
    EXPECT_TRUE(frame->Selection().Empty());
    EXPECT_EQ(frame->Document().ChangeCount(), 1);
    EXPECT_TRUE(frame->PictureOptions().Modified);
    EXPECT_TRUE(frame->acEditUndo->isEnabled());
    EXPECT_EQ(frame->Document().UndoKind(), TUndoKind::Flip);
    EXPECT_TRUE(frame->Document().UndoCopy().Empty()) << "lossless edits keep no copy";
    EXPECT_FALSE(SamePixels(frame->Picture(), original));

    // Undoing a flip gives the captured pixels back and returns the change count to 0, which also
    // clears Modified.
    frame->acEditUndo->trigger();
    EXPECT_TRUE(SamePixels(frame->Picture(), original));
    EXPECT_EQ(frame->Document().ChangeCount(), 0);
    EXPECT_FALSE(frame->PictureOptions().Modified);
    EXPECT_FALSE(frame->acEditUndo->isEnabled());
    EXPECT_EQ(frame->Document().UndoKind(), TUndoKind::Nothing);
}

TEST_F(TwainFrameTest, EachGeometryCommandIsUndoneByItsInverse)
{
    SetBox(1000, 800);
    const TBitmap original = Pattern(64, 40);
    Capture(original);
    // Each command is applied and undone in turn from the same original, so every inverse is
    // checked on its own.
    for (QAction* action : {frame->acEditMirror, frame->acEditRotate90, frame->acEditRotate270}) {
        SCOPED_TRACE(action->objectName().toStdString());
        action->trigger();
        EXPECT_FALSE(SamePixels(frame->Picture(), original));
        frame->acEditUndo->trigger();
        EXPECT_TRUE(SamePixels(frame->Picture(), original));
        EXPECT_EQ(frame->Document().ChangeCount(), 0);
    }
    // A rotation swaps the sides, and the view follows.
    frame->acEditRotate90->trigger();
    // 64 x 40 rotated becomes 40 x 64 in both the status bar and the view size.
    EXPECT_EQ(frame->StatusBar()->PanelText(2), "40 x 64");
    EXPECT_EQ(frame->ImageBounds().size(), QSize(40, 64));
}

TEST_F(TwainFrameTest, UndoGoesBackOneStepOnly)
{
    SetBox(1000, 800);
    Capture(Pattern(200, 100));
    frame->SelectAll();
    frame->acEditCrop->trigger(); // a change of kind 4
    // Copied so the state after the crop can be compared once the rotation is undone.
    const TBitmap afterCrop = frame->Picture();
    frame->acEditRotate270->trigger();
    frame->acEditUndo->trigger();
    EXPECT_TRUE(SamePixels(frame->Picture(), afterCrop)) << "only the rotation is undone";
    EXPECT_EQ(frame->Document().ChangeCount(), 1);
    EXPECT_TRUE(frame->PictureOptions().Modified);
    // Only one step can be undone: the crop stays, and undo is disabled.
    EXPECT_FALSE(frame->acEditUndo->isEnabled());
    frame->UndoLastChange(); // nothing more to undo
    EXPECT_TRUE(SamePixels(frame->Picture(), afterCrop));
    // The second undo has no effect and leaves the change count at 1.
    EXPECT_EQ(frame->Document().ChangeCount(), 1);
}

TEST_F(TwainFrameTest, ProgressDrivesTheStatusBarBar)
{
    SetBox(1000, 800);
    Capture(Pattern(5, 3));
    std::vector<int> values;
    QObject::connect(frame->ProgressBar(), &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
    // The 5 x 3 flip reports three steps: 33, 66 and 100. The bar is then reset to 0 and hidden.
    frame->acEditFlip->trigger();
    EXPECT_EQ(values, (std::vector<int>{33, 66, 100, 0}));
    EXPECT_FALSE(frame->ProgressBar()->isVisible());

    // A repeated figure does not touch the bar again.
    values.clear();
    // Progress(1, 10) is 10%. The identical second call adds nothing, and a total of 0 sets the
    // bar back to 0.
    frame->ProgressSink().Progress(1, 10);
    frame->ProgressSink().Progress(1, 10);
    frame->ProgressSink().Progress(2, 0);
    EXPECT_EQ(values, (std::vector<int>{10, 0}));
}

// --- selection, crop and copy

TEST_F(TwainFrameTest, SelectionCropsThePixelsUnderTheOutline)
{
    ShowWithBox(500, 400);
    const TBitmap original = Pattern(2000, 1500);
    Capture(original);
    // 2000 x 1500 in a 500 x 400 box: scale 0.25 gives 500 x 375, placed at top (400 - 375) / 2 =
    // 12.
    ASSERT_EQ(frame->ImageBounds(), QRect(0, 12, 500, 375));

    frame->acEditSelect->trigger();
    EXPECT_EQ(frame->PaintBoxCursor(), int(crKvSelect));
    // Dragged up and to the left: the same pixels.
    Drag(QPoint(200, 150), QPoint(100, 100));
    EXPECT_FALSE(frame->acEditSelect->isChecked()) << "select mode lasts one drag";
    // The outline keeps the corners in drag order: the start (200, 150) first, the end (100, 100)
    // second.
    EXPECT_EQ(frame->ScrollBox()->Outline(), (TIntRect{200, 150, 100, 100}));
    EXPECT_TRUE(frame->acEditCrop->isEnabled());

    frame->acEditCrop->trigger();
    ASSERT_EQ(frame->Picture().Width(), 400);
    ASSERT_EQ(frame->Picture().Height(), 200);
    // At a quarter size, view 100..200 x 100..150 maps to picture 400..800 x 400..600, which is
    // 400 x 200 pixels. The expected rows are copied from there at 3 bytes per pixel.
    TIntRect r{400, 400, 800, 600};
    TBitmap expected(400, 200);
    for (int y = 0; y < 200; ++y)
        std::memcpy(expected.ScanLine(y), original.ScanLine(r.Top + y) + r.Left * 3, 400 * 3);
    EXPECT_TRUE(SamePixels(frame->Picture(), expected));
    EXPECT_TRUE(frame->Selection().Empty());
    EXPECT_FALSE(frame->acEditCrop->isEnabled());
    EXPECT_EQ(frame->StatusBar()->PanelText(2), "400 x 200");

    // Undoing the crop restores the full original, and Modified clears.
    frame->acEditUndo->trigger();
    EXPECT_TRUE(SamePixels(frame->Picture(), original));
    EXPECT_FALSE(frame->PictureOptions().Modified);
}

TEST_F(TwainFrameTest, DraggingStopsAtTheEdgesOfThePicture)
{
    ShowWithBox(500, 400);
    Capture(Pattern(2000, 1500));
    frame->acEditSelect->trigger();
    Mouse(QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton, Qt::LeftButton);
    // The move to (900, 700) is clamped to the shown picture, 500 x 375.
    Mouse(QEvent::MouseMove, QPoint(900, 700), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(frame->Selection(), (TIntRect{300, 200, 500, 375}));
    // Negative points clamp to 0, so the rectangle runs from the start back to the origin.
    Mouse(QEvent::MouseMove, QPoint(-50, -9), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(frame->Selection(), (TIntRect{300, 200, 0, 0}));
    // Moves without the left button do not select.
    Mouse(QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(frame->Selection(), (TIntRect{300, 200, 0, 0}));
    // The release ends the drag, so the frame is not left mid-drag.
    Mouse(QEvent::MouseButtonRelease, QPoint(0, 0), Qt::LeftButton, Qt::NoButton);
}

TEST_F(TwainFrameTest, ClickEscapeAndDoubleClickLeaveNoSelection)
{
    ShowWithBox(500, 400);
    Capture(Pattern(2000, 1500));
    frame->acEditSelect->trigger();
    // A drag that does not move selects nothing, so crop and copy stay disabled.
    Drag(QPoint(50, 50), QPoint(50, 50));
    EXPECT_FALSE(frame->acEditCrop->isEnabled());
    EXPECT_FALSE(frame->acEditCopy->isEnabled());

    // Select mode ended with the previous drag, so it is entered again.
    frame->acEditSelect->trigger();
    Drag(QPoint(50, 50), QPoint(80, 90));
    ASSERT_TRUE(frame->acEditCrop->isEnabled());
    QTest::keyClick(frame->ScrollBox(), Qt::Key_Escape);
    EXPECT_TRUE(frame->Selection().Empty());
    EXPECT_TRUE(frame->ScrollBox()->Outline().Empty());
    EXPECT_FALSE(frame->acEditCrop->isEnabled());

    frame->SelectAll();
    ASSERT_FALSE(frame->Selection().Empty());
    // A double click also clears a selection made by Select All.
    Mouse(QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(frame->Selection().Empty());

    // Escape in select mode leaves it and clears the selection too.
    frame->acEditSelect->trigger();
    QTest::keyClick(frame->ScrollBox(), Qt::Key_Escape);
    EXPECT_FALSE(frame->acEditSelect->isChecked());
}

TEST_F(TwainFrameTest, SelectAllThenCropIsAChangeOfNothing)
{
    SetBox(1000, 800);
    const TBitmap original = Pattern(2048, 1536); // shown shrunk
    Capture(original);
    frame->acEditSelectAll->trigger();
    // Select All marks the shown picture in view coordinates, 1000 x 750, not the 2048 x 1536
    // pixels.
    EXPECT_EQ(frame->Selection(), (TIntRect{0, 0, 1000, 750}));
    frame->acEditCrop->trigger();
    // Cropping to the whole picture changes no pixel, yet it still records an undoable change and
    // marks the picture modified.
    EXPECT_TRUE(SamePixels(frame->Picture(), original));
    EXPECT_TRUE(frame->acEditUndo->isEnabled());
    EXPECT_TRUE(frame->PictureOptions().Modified);
}

TEST_F(TwainFrameTest, CopyPutsTheSelectionOnTheClipboard)
{
    ShowWithBox(500, 400);
    const TBitmap original = Pattern(2000, 1500);
    Capture(original);
    frame->acEditSelect->trigger();
    // View (100, 100) to (200, 150) at a quarter size is picture 400..800 x 400..600, so the
    // clipboard gets 400 x 200 pixels.
    Drag(QPoint(100, 100), QPoint(200, 150));
    frame->acEditCopy->trigger();

    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_EQ(image.size(), QSize(400, 200));
    // Both 24-bit and 32-bit RGB are accepted, since the clipboard may convert the image.
    EXPECT_EQ(image.depth() == 24 || image.format() == QImage::Format_RGB32, true);
    for (QPoint p : {QPoint(0, 0), QPoint(399, 199), QPoint(123, 45)}) {
        // Clipboard pixel (x, y) is picture pixel (400 + x, 400 + y). Two corners and one inner
        // point are compared.
        const TRGBQuad src = original.Pixel(400 + p.x(), 400 + p.y());
        EXPECT_EQ(image.pixel(p), qRgb(src.Red, src.Green, src.Blue));
    }
    // Nothing else changes.
    EXPECT_TRUE(SamePixels(frame->Picture(), original));
    EXPECT_EQ(frame->Document().UndoKind(), TUndoKind::Nothing);
    EXPECT_EQ(frame->Document().ChangeCount(), 0);
    // Copy leaves the selection in place.
    EXPECT_FALSE(frame->Selection().Empty());
}

// --- paste

TEST_F(TwainFrameTest, PasteFollowsTheClipboard)
{
    // Paste is enabled only while the clipboard holds an image; text alone does not count.
    QGuiApplication::clipboard()->setText("only text");
    EXPECT_FALSE(frame->acEditPaste->isEnabled());
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    EXPECT_TRUE(frame->acEditPaste->isEnabled());
}

TEST_F(TwainFrameTest, PalettePictureIsPastedAsTwentyFourBit)
{
    SetBox(1000, 800);
    QImage indexed(7, 5, QImage::Format_Indexed8);
    // Three palette entries, cycled by (x + y) % 3 so that every entry appears.
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(0, 255, 0)});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            indexed.setPixel(x, y, uint((x + y) % 3));
    QGuiApplication::clipboard()->setImage(indexed);

    frame->acEditPaste->trigger();
    const TBitmap& picture = frame->Picture();
    // The indexed image arrives at 24 bits per pixel, each pixel the colour of its palette entry.
    ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(picture.Width(), 7);
    ASSERT_EQ(picture.Height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const TRGBQuad p = picture.Pixel(x, y);
            EXPECT_EQ(qRgb(p.Red, p.Green, p.Blue), indexed.color(indexed.pixelIndex(x, y)));
        }
    // A pasted picture has no file behind it: it is named "noname", marked modified and can be
    // saved.
    EXPECT_EQ(frame->PictureOptions().FileName, "noname");
    EXPECT_EQ(frame->windowTitle(), "Kavelo - Image Editing and Saving - noname");
    EXPECT_TRUE(frame->acFileSave->isEnabled());
    EXPECT_TRUE(frame->PictureOptions().Modified);

    // Undo gives the empty picture back.
    frame->acEditUndo->trigger();
    EXPECT_TRUE(frame->Picture().Empty());
}

// --- closing

TEST_F(TwainFrameTest, ClosingAsksOnlyForAnUnsavedPicture)
{
    int asked = 0;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    // Both dialogs are replaced by functions that count calls and return what the test sets, so no
    // modal box blocks the test.
    frame->Saving().AskSaveBeforeExit = [&] {
        ++asked;
        return answer;
    };
    int saves = 0;
    QString savePath; // empty: the save dialog is cancelled
    frame->Saving().SaveFileNameChooser = [&](QWidget*, const TSaveDialogRequest&) {
        ++saves;
        return TSaveDialogAnswer{savePath, 0};
    };
    int closed = 0;
    QObject::connect(frame.get(), &TfrmTwain::Closed, [&] { ++closed; });

    // Empty picture: no question.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(closed, 1);

    SetBox(1000, 800);
    Capture(Pattern(20, 20));
    frame->show();
    EXPECT_FALSE(frame->close()) << "Cancel keeps the window";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(closed, 1);

    answer = QMessageBox::Yes;
    EXPECT_FALSE(frame->close()) << "Yes saves first; a cancelled save keeps the window";
    EXPECT_EQ(saves, 1);
    // After a cancelled save the exit request is dropped, so the window stays open.
    EXPECT_FALSE(frame->Document().ExitRequested());
    savePath = QString::fromStdString(home.File("kept.jpg"));
    EXPECT_TRUE(frame->close()) << "the camera's bytes are written, then the program ends";
    EXPECT_EQ(saves, 2);
    // Three questions in all: Cancel, then Yes with the save dialog cancelled, then Yes with a
    // path.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(closed, 2);
    // The unedited capture is saved as the camera's 1234 raw bytes, unchanged.
    EXPECT_EQ(ReadWholeFile(home.File("kept.jpg")), std::string(1234, '\x5A'));
}

TEST_F(TwainFrameTest, ClosingWithNoOrAfterSavingDoesNotKeepTheWindow)
{
    int asked = 0;
    frame->Saving().AskSaveBeforeExit = [&] {
        ++asked;
        return QMessageBox::No;
    };
    SetBox(1000, 800);
    Capture(Pattern(20, 20));
    frame->show();
    // Answering No closes the window at once, without saving.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(asked, 1);

    frame->show();
    frame->Saving().SaveFileNameChooser = [&](QWidget*, const TSaveDialogRequest&) {
        return TSaveDialogAnswer{QString::fromStdString(home.File("saved.jpg")), 0};
    };
    frame->acFileSave->trigger();
    ASSERT_TRUE(frame->Document().Saved());
    // A saved picture needs no question, so the count stays at 1.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(asked, 1);
}

// --- start-up wiring

TEST_F(TwainFrameTest, ReloadMessageReloadsTheOptionsThenTheHooks)
{
    WriteWholeFile(home.File("config.xml"),
                   "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    <Folders SaveFolder='/first'/>\r\n"
                   "  </Kavelo>\r\n</XML>");
    TOptions options;
    options.NoSave = true;
    // The options read at SetOptions take the save folder from the first file. The file is then
    // rewritten, so a reload can be seen.
    SetOptions(&options);
    ASSERT_EQ(options.SaveFolder, "/first");
    WriteWholeFile(home.File("config.xml"),
                   "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    <Folders SaveFolder='/second'/>\r\n"
                   "  </Kavelo>\r\n</XML>");
    std::vector<std::string> order;
    // The handler records the save folder it sees, which shows whether the options were read again
    // before the signal.
    QObject::connect(frame.get(), &TfrmTwain::ConfigurationReloaded,
                     [&] { order.push_back("hook:" + options.SaveFolder); });

    // The reload arrives as a custom event posted to the frame and runs during processEvents.
    QCoreApplication::postEvent(frame.get(), new QEvent(static_cast<QEvent::Type>(WM_RELOAD_CONFIGURATION)));
    QCoreApplication::processEvents();
    // Unregistered before the local options object goes out of scope.
    SetOptions(nullptr);
    EXPECT_EQ(options.SaveFolder, "/second");
    EXPECT_EQ(panel.Reloaded, 1);
    // One emission, which sees /second, and one panel reload.
    EXPECT_EQ(order, (std::vector<std::string>{"hook:/second"}));
}

TEST_F(TwainFrameTest, ReloadReadsTheCalibrationsScaleBarAndRecordAgain)
{
    auto config = [&](const std::string& kavelo) {
        WriteWholeFile(home.File("config.xml"), "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n" +
                                                    kavelo + "  </Kavelo>\r\n</XML>");
    };
    TOptions options;
    options.NoSave = true;
    SetOptions(&options);
    // Start state: no calibrations and no scale bar.
    ASSERT_TRUE(frame->Measure().Calibrations().Items().empty());
    ASSERT_FALSE(frame->Measure().acScaleBar->isChecked());

    // The wizard wrote another configuration.
    config("    <Specimen Catalog='NHM-9' NamePattern='{catalog}-{counter}' NameCounter='12' AutoSave='False'/>\r\n"
           "    <ScaleBar Show='True' BurnInPrint='True'/>\r\n"
           "    <Calibrations Count='2' Current='10x'>\r\n"
           "      <Calibration1 Name='4x' MicronsPerPixel='1.625' AtWidth='4000' />\r\n"
           "      <Calibration2 Name='10x' MicronsPerPixel='0.65' AtWidth='4000' />\r\n"
           "    </Calibrations>\r\n");
    QCoreApplication::postEvent(frame.get(), new QEvent(static_cast<QEvent::Type>(WM_RELOAD_CONFIGURATION)));
    QCoreApplication::processEvents();

    const TCalibrationTable& table = frame->Measure().Calibrations();
    ASSERT_EQ(table.Items().size(), 2u);
    EXPECT_EQ(table.Items()[0].Name, "4x");
    ASSERT_NE(table.Current(), nullptr);
    EXPECT_EQ(table.Current()->Name, "10x");
    // The panel gets the calibration names in file order and the index of the current one: 1 for
    // "10x".
    EXPECT_EQ(panel.CalibrationNames, (std::vector<std::string>{"4x", "10x"}));
    EXPECT_EQ(panel.CurrentCalibration, 1);
    EXPECT_TRUE(frame->Measure().acScaleBar->isChecked());
    EXPECT_TRUE(frame->Measure().acPrintWithBar->isChecked());
    // Applying a calibration becomes possible once a current one exists.
    EXPECT_TRUE(frame->Measure().acApplyCalibration->isEnabled());
    EXPECT_EQ(options.Record.Catalog, "NHM-9");
    EXPECT_EQ(options.Naming.Pattern, "{catalog}-{counter}");
    EXPECT_EQ(options.Naming.Counter, 12);

    // A capture after the reload takes the calibration now current.
    Capture(Pattern(2000, 100));
    // 0.65 micrometres per pixel at 4000 wide, for a 2000-wide capture: 0.65 * 4000 / 2000 = 1.3.
    EXPECT_NEAR(frame->Document().PixelSize(), 1.3, 1e-12);
    EXPECT_EQ(frame->Document().CalibrationName(), "10x");

    // And a configuration without them empties the table again.
    config("    <Folders SaveFolder='/second'/>\r\n");
    QCoreApplication::postEvent(frame.get(), new QEvent(static_cast<QEvent::Type>(WM_RELOAD_CONFIGURATION)));
    QCoreApplication::processEvents();
    SetOptions(nullptr);
    EXPECT_TRUE(frame->Measure().Calibrations().Items().empty());
    EXPECT_TRUE(panel.CalibrationNames.empty());
    EXPECT_FALSE(frame->Measure().acScaleBar->isChecked());
    EXPECT_FALSE(frame->Measure().acApplyCalibration->isEnabled());
    // Settings missing from the file fall back to their defaults, the counter included.
    EXPECT_EQ(options.Naming.Counter, TNamingSettings().Counter);
}

// An edit lets pending messages run on its way (the window stays painted);
// a reload that comes in meanwhile waits until the edit has finished.
TEST_F(TwainFrameTest, ReloadArrivingDuringAnEditWaitsForItsEnd)
{
    SetBox(1000, 800);
    Capture(Pattern(30, 20));
    // The expected flipped pixels, computed apart from the frame.
    const TBitmap flipped = TurnPicture(TUndoKind::Flip, frame->Picture());
    struct TSeen {
        int Changes;
        bool Flipped;
    };
    std::vector<TSeen> seen;
    // The handler records the change count at the moment the reload runs, and whether the picture
    // is already flipped.
    QObject::connect(frame.get(), &TfrmTwain::ConfigurationReloaded, [&] {
        seen.push_back({frame->Document().ChangeCount(), SamePixels(frame->Picture(), flipped)});
    });
    // Posted before the flip starts. The flip lets pending events run, yet the reload must not run
    // inside it.
    QCoreApplication::postEvent(frame.get(), new QEvent(static_cast<QEvent::Type>(WM_RELOAD_CONFIGURATION)));
    frame->acEditFlip->trigger();
    EXPECT_TRUE(seen.empty()) << "not in the middle of the edit";
    // After the edit the deferred reload runs once and sees the finished flip.
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Changes, 1);
    EXPECT_TRUE(seen[0].Flipped);
    EXPECT_EQ(panel.Reloaded, 1);

    // Undo is an edit too.
    QCoreApplication::postEvent(frame.get(), new QEvent(static_cast<QEvent::Type>(WM_RELOAD_CONFIGURATION)));
    frame->acEditUndo->trigger();
    EXPECT_EQ(seen.size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 2u);
    // The reload that arrived during the undo also waits, then sees the change count back at 0.
    EXPECT_EQ(seen[1].Changes, 0);
}

// One command line, plus whether it should load a picture and whether it should show the panel.
struct TArgsCase {
    QStringList Args;
    bool Loads;
    bool ShowsPanel;
};

class FirstActivationCases : public ::testing::TestWithParam<TArgsCase> {};

TEST_P(FirstActivationCases, CommandLineDecidesPictureAndPanel)
{
    TempDir dir;
    ScopedHome scoped(dir.Folder());
    std::vector<std::string> loaded;
    // The static loader is swapped for one that records paths and returns an 8 x 6 pattern. It is
    // restored at the end, since it outlives the frame.
    const auto oldLoader = TfrmTwain::PictureFileLoader;
    TfrmTwain::PictureFileLoader = [&](const std::string& path) {
        loaded.push_back(path);
        return Pattern(8, 6);
    };
    TFakePanel panel;
    {
        TfrmTwain frame;
        frame.SetCameraPanel(&panel);
        frame.SetCommandLine(GetParam().Args);
        frame.FirstActivationWork();
        frame.FirstActivationWork(); // done once only
        EXPECT_FALSE(frame.FirstActivation());
        if (GetParam().Loads) {
            ASSERT_EQ(loaded.size(), 1u);
            EXPECT_EQ(loaded[0], GetParam().Args.last().toStdString());
            EXPECT_EQ(frame.Document().ChangeCount(), 100);
            // A loaded picture is named by the file name part of its path.
            EXPECT_EQ(frame.PictureOptions().FileName, "pic.jpg");
        } else {
            EXPECT_TRUE(loaded.empty());
        }
        EXPECT_EQ(panel.Shown, GetParam().ShowsPanel ? 1 : 0);
        EXPECT_TRUE(bool(panel.OnPictureCaptured));
        EXPECT_TRUE(bool(panel.OnPictureFused));
    }
    EXPECT_FALSE(bool(panel.OnPictureCaptured)) << "the hand-off ends with the window";
    EXPECT_FALSE(bool(panel.OnPictureFused));
    TfrmTwain::PictureFileLoader = oldLoader;
}

// -NOCAMERA in any letter case as the first argument keeps the panel hidden, and a path as the
// last argument is loaded. With the path first and the flag after it, neither happens.
INSTANTIATE_TEST_SUITE_P(Arguments, FirstActivationCases,
                         ::testing::Values(TArgsCase{{}, false, true}, TArgsCase{{"-NOCAMERA"}, false, false},
                                           TArgsCase{{"-nocamera", "/x/pic.jpg"}, true, false},
                                           TArgsCase{{"/x/pic.jpg"}, true, true},
                                           TArgsCase{{"/x/pic.jpg", "-NoCamera"}, false, true}));

TEST_F(TwainFrameTest, UnreadablePictureLeavesTheCurrentOne)
{
    SetBox(1000, 800);
    const TBitmap original = Pattern(30, 20);
    Capture(original, "keep.jpg");
    const std::string bad = home.File("broken.jpg");
    WriteWholeFile(bad, "not a picture");
    // Loading a file that is not a picture throws, and the current picture, its name and the
    // change count are kept.
    EXPECT_THROW(frame->LoadPicture(QString::fromStdString(bad)), std::exception);
    EXPECT_TRUE(SamePixels(frame->Picture(), original));
    EXPECT_EQ(frame->PictureOptions().FileName, "keep.jpg");
    EXPECT_EQ(frame->Document().ChangeCount(), 0);
}

TEST_F(TwainFrameTest, ActionsNeedingAPictureFollowIt)
{
    for (QAction* a : frame->Actions()) {
        // Tag 1 marks the actions that need a picture. All of them are disabled while the picture
        // is empty and enabled once one arrives.
        if (TfrmTwain::ActionTag(a) == 1) {
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        }
    }
    EXPECT_TRUE(frame->acFileOpen->isEnabled());
    EXPECT_FALSE(frame->acEditUndo->isEnabled());
    SetBox(400, 300);
    Capture(Pattern(10, 10));
    for (QAction* a : frame->Actions()) {
        if (TfrmTwain::ActionTag(a) == 1) {
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        }
    }
}

TEST_F(TwainFrameTest, ErrorInACommandIsShownAndTheProgramGoesOn)
{
    std::vector<QString> shown;
    TErrorBox::Hook = [&](const QString& text) { shown.push_back(text); };
    const auto oldLoader = TfrmTwain::PictureFileLoader;
    // The loader throws, as it would for a broken file.
    TfrmTwain::PictureFileLoader = [](const std::string&) -> TBitmap { throw Exception("Broken file"); };
    SetBox(400, 300);
    Capture(Pattern(10, 10), "keep.jpg");
    const std::string path = home.File("broken.jpg");
    WriteWholeFile(path, "not a picture");
    // The open dialog is modal, so its answer is queued on a zero timer that runs inside the
    // dialog's own loop. It picks the file and accepts.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    frame->acFileOpen->trigger();
    TfrmTwain::PictureFileLoader = oldLoader;
    TErrorBox::Hook = nullptr;
    // The error text is shown once, and the earlier picture stays.
    EXPECT_EQ(shown, std::vector<QString>{"Broken file"});
    EXPECT_EQ(frame->Picture().Width(), 10);
    EXPECT_EQ(frame->PictureOptions().FileName, "keep.jpg");
}

} // namespace

namespace {

TEST_F(TwainFrameTest, OutlineIsDrawnOverThePictureNeverIntoIt)
{
    ShowWithBox(500, 400);
    // The preview is switched on so its thumbnail size can be checked at the end.
    frame->TogglePreview();
    TBitmap grey(200, 100, TPixelFormat::pf24bit);
    std::memset(grey.Bits(), 128, grey.ImageSize()); // mid grey: an inverted outline would vanish
    Capture(grey);
    frame->SetZoom(1);
    const TBitmap before = frame->Picture();
    frame->acEditSelect->trigger();
    // The outline runs from (20, 20) to (120, 80) at 100% zoom, so its left edge is the picture's
    // column 20.
    Drag(QPoint(20, 20), QPoint(120, 80));

    QWidget* vp = frame->ScrollBox()->viewport();
    const QImage shot = vp->grab().toImage();
    // When the variable is set, a screenshot of the whole window is saved for inspection.
    if (const char* path = std::getenv("KAVELO_SNAPSHOT"))
        frame->grab().save(QString::fromLocal8Bit(path));
    const QPoint origin = frame->ImageBounds().topLeft();
    // Along the left edge of the outline some pixels are dark and some light.
    bool dark = false, light = false;
    // Along rows 20..80 of the edge, at least one pixel must be under 40 and at least one over
    // 215.
    for (int y = 20; y <= 80; ++y) {
        const int v = qGray(shot.pixel(origin + QPoint(20, y)));
        dark = dark || v < 40;
        light = light || v > 215;
    }
    EXPECT_TRUE(dark);
    EXPECT_TRUE(light);
    // Away from the outline, the picture as it is.
    EXPECT_EQ(qGray(shot.pixel(origin + QPoint(60, 50))), 128);
    EXPECT_TRUE(SamePixels(frame->Picture(), before));
    // 200 x 100 gives a 90 x 45 thumbnail, at the same width of 90 as before.
    EXPECT_EQ(frame->PreviewImage()->property("thumbnailSize").toSize(), QSize(90, 45));
}

} // namespace

namespace {

TEST_F(TwainFrameTest, ResizeAndAdjustmentAreUndoableCopies)
{
    SetBox(1000, 800);
    const TBitmap original = Pattern(64, 48);
    Capture(original);
    frame->ResizePictureTo(32, 20);
    EXPECT_EQ(frame->StatusBar()->PanelText(2), "32 x 20");
    // Resize is undone from a full copy, unlike the flips.
    EXPECT_EQ(frame->Document().UndoKind(), TUndoKind::Copy);
    EXPECT_FALSE(frame->ProgressBar()->isVisible());
    frame->acEditUndo->trigger();
    EXPECT_TRUE(SamePixels(frame->Picture(), original));
    EXPECT_FALSE(frame->PictureOptions().Modified);

    // No correction: nothing changes and nothing is recorded.
    frame->ApplyAdjustment(TAdjustValues{});
    EXPECT_EQ(frame->Document().ChangeCount(), 0);
    EXPECT_FALSE(frame->acEditUndo->isEnabled());

    TAdjustValues brighter;
    brighter.Brightness = 20;
    // Brightness 20 alters the pixels and records one change, which undo reverses.
    frame->ApplyAdjustment(brighter);
    EXPECT_EQ(frame->Document().ChangeCount(), 1);
    EXPECT_FALSE(SamePixels(frame->Picture(), original));
    frame->acEditUndo->trigger();
    EXPECT_TRUE(SamePixels(frame->Picture(), original));
}

TEST_F(TwainFrameTest, HelpKeyAndMinimisingTakeTheWholeProgram)
{
    int help = 0;
    QObject::connect(frame.get(), &TfrmTwain::HelpRequested, [&] { ++help; });
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // F1 on the view emits HelpRequested once.
    QTest::keyClick(frame->ScrollBox(), Qt::Key_F1);
    EXPECT_EQ(help, 1);

    QWidget tool(frame.get(), Qt::Tool);
    tool.show();
    // A dialog registered through AddDialog follows the main window when it is minimised and
    // restored.
    frame->AddDialog(&tool);
    frame->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(tool.isMinimized());
    frame->setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(tool.isMinimized());
}

} // namespace

#include <QFileDialog>
#include <QTimer>

namespace {

TEST_F(TwainFrameTest, OpenCommandLoadsTheChosenFile)
{
    const std::string path = home.File("specimen.jpg");
    WriteWholeFile(path, "bytes");
    const auto oldLoader = TfrmTwain::PictureFileLoader;
    std::vector<std::string> loaded;
    TfrmTwain::PictureFileLoader = [&](const std::string& p) {
        loaded.push_back(p);
        return Pattern(12, 9);
    };
    QStringList filters;
    // Queues the answer to the modal dialog before the trigger. The answer records the name
    // filters, selects the file, then accepts or rejects.
    auto answer = [&](bool accept) {
        QTimer::singleShot(0, [&, accept] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            dialog->selectFile(QString::fromStdString(path));
            if (accept)
                QMetaObject::invokeMethod(dialog, "accept");
            else
                dialog->reject();
        });
    };
    answer(false);
    frame->acFileOpen->trigger();
    // A rejected dialog loads nothing.
    EXPECT_TRUE(loaded.empty());
    // Four filters; the first covers every readable type.
    ASSERT_EQ(filters.size(), 4);
    EXPECT_TRUE(filters[0].endsWith("(*.jpg *.jpeg *.bmp *.tif *.tiff)")) << filters[0].toStdString();

    answer(true);
    frame->acFileOpen->trigger();
    TfrmTwain::PictureFileLoader = oldLoader;
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], path);
    EXPECT_EQ(frame->PictureOptions().FileName, "specimen.jpg");
    // FileSize is the 5 bytes of the file on disk, not the loader's picture. The opened picture
    // counts as modified and is fitted to the window.
    EXPECT_EQ(frame->PictureOptions().FileSize, 5);
    EXPECT_TRUE(frame->PictureOptions().Modified);
    EXPECT_FALSE(frame->acEditUndo->isEnabled());
    EXPECT_TRUE(frame->FitToWindow());
}

} // namespace

namespace {

// Grey 100 with a burnt-out block at x 20..59, y 30..69.
TBitmap WithClippedBlock(int width, int height)
{
    // 24-bit grey 100 with a 40 x 40 block at 255.
    TBitmap b(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < width; ++x)
            std::memset(row + 3 * x, x >= 20 && x < 60 && y >= 30 && y < 70 ? 255 : 100, 3);
    }
    return b;
}

bool Tinted(const QColor& c)
{
    // A pixel counts as tinted when red and blue are strong and green is weak; neither grey 100
    // nor white 255 passes.
    return c.red() > 200 && c.blue() > 200 && c.green() < 120;
}

// The aid is measured off the GUI thread; waits for its result.
bool ExposureArrives(const TPictureView& view)
{
    // Polls for up to 5 seconds until the measured exposure is not empty.
    return QTest::qWaitFor([&] { return !view.Exposure().Empty(); }, 5000);
}

} // namespace

TEST_F(TwainFrameTest, ExposureAidTintsClippedAreasOverThePictureAndFollowsEdits)
{
    ShowWithBox(400, 300);
    const TBitmap original = WithClippedBlock(200, 100);
    Capture(original);
    QWidget* viewport = frame->ScrollBox()->viewport();
    const QPoint at = frame->ImageBounds().topLeft();
    auto shown = [&](int x, int y) { return viewport->grab().toImage().pixelColor(at + QPoint(x, y)); };
    // Before the aid is on, the block shows plain white.
    ASSERT_EQ(shown(30, 40), QColor(255, 255, 255));

    // Ctrl+H, as the operator would.
    QTest::keyClick(frame.get(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(frame->acShowExposure->isChecked());
    EXPECT_TRUE(frame->ScrollBox()->ExposureAid());
    ASSERT_TRUE(ExposureArrives(*frame->ScrollBox()));
    EXPECT_TRUE(Tinted(shown(30, 40)));
    EXPECT_EQ(shown(100, 40), QColor(100, 100, 100));
    const TPictureExposure& e = frame->ScrollBox()->Exposure();
    // The block has 40 * 40 = 1600 clipped pixels; the other 200 * 100 - 1600 = 18400 have luma
    // 100.
    EXPECT_EQ(e.ClippedCount, 40u * 40u);
    EXPECT_EQ(e.Histogram.Luma[255], 40u * 40u);
    EXPECT_EQ(e.Histogram.Luma[100], 200u * 100u - 40u * 40u);
    auto* panel = frame->ScrollBox()->findChild<QWidget*>(QStringLiteral("ExposurePanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The exposure panel lies within the viewport.
    EXPECT_TRUE(frame->ScrollBox()->viewport()->geometry().contains(panel->geometry()));
    // The aid only shows: the picture is as it came.
    EXPECT_TRUE(SamePixels(frame->Picture(), original));
    EXPECT_EQ(frame->Document().ChangeCount(), 0);

    // After an edit the tint is where the clipped block went.
    frame->acEditMirror->trigger();
    // Right after the mirror the old tint is gone, before the new measurement arrives.
    EXPECT_FALSE(Tinted(shown(30, 40)));
    ASSERT_TRUE(ExposureArrives(*frame->ScrollBox()));
    EXPECT_FALSE(Tinted(shown(30, 40)));
    // Mirroring moves x 20..59 to 140..179, so x 170 is now inside the block.
    EXPECT_TRUE(Tinted(shown(200 - 30, 40)));

    // Scroll bars come: the panel stays in the picture's corner, clear of them.
    frame->SetZoom(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->ScrollBox()->verticalScrollBar()->isVisible(); }, 5000));
    EXPECT_TRUE(frame->ScrollBox()->viewport()->geometry().contains(panel->geometry()));
    // The panel's right edge sits 8 pixels in from the viewport's right edge, clear of the scroll
    // bar.
    EXPECT_EQ(panel->geometry().right(), frame->ScrollBox()->viewport()->geometry().right() - 8);

    // Shown at half size a clipped block stays marked.
    frame->SetZoom(0.5);
    const QPoint half = frame->ImageBounds().topLeft();
    // At half size, view point (85, 25) is picture point (170, 50), inside the mirrored block.
    EXPECT_TRUE(Tinted(viewport->grab().toImage().pixelColor(half + QPoint(85, 25))));

    frame->acShowExposure->trigger();
    EXPECT_FALSE(frame->ScrollBox()->ExposureAid());
    EXPECT_FALSE(panel->isVisible());
    // With the aid off, the block shows plain white again.
    EXPECT_EQ(viewport->grab().toImage().pixelColor(half + QPoint(85, 25)), QColor(255, 255, 255));
}

TEST_F(TwainFrameTest, ExposureAidMeasuresOncePerPictureChangeNotPerZoomOrLayout)
{
    ShowWithBox(400, 300);
    Capture(WithClippedBlock(200, 100));
    frame->acShowExposure->trigger();
    TPictureView* view = frame->ScrollBox();
    ASSERT_TRUE(ExposureArrives(*view));
    // Measurement count at the start, to compare against after the zoom and layout changes.
    const int measured = view->ExposureMeasurer().MeasuresStarted();

    // Zoom steps, fit, a new box size and repaints show the same pixels.
    frame->SetZoom(4);
    frame->SetZoom(0.5);
    frame->acShowZoomAll->trigger();
    frame->resize(frame->width() + 40, frame->height() + 30);
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    // Zoom, fit, resize and repaint start no new measurement and keep the old result.
    EXPECT_EQ(view->ExposureMeasurer().MeasuresStarted(), measured);
    EXPECT_EQ(view->Exposure().ClippedCount, 40u * 40u);

    // An edit changes them: measured once more, the old tint not shown meanwhile.
    frame->acEditFlip->trigger();
    // The flip starts one measurement at once and clears the old result until the new one arrives.
    EXPECT_EQ(view->ExposureMeasurer().MeasuresStarted(), measured + 1);
    EXPECT_TRUE(view->Exposure().Empty());
    ASSERT_TRUE(ExposureArrives(*view));
    view->viewport()->repaint();
    EXPECT_EQ(view->ExposureMeasurer().MeasuresStarted(), measured + 1);

    // So does undo.
    frame->acEditUndo->trigger();
    // Undo starts one more.
    EXPECT_EQ(view->ExposureMeasurer().MeasuresStarted(), measured + 2);
}

TEST_F(TwainFrameTest, ExposureAidOfAPictureWithoutClippedAreasShowsNoTint)
{
    ShowWithBox(400, 300);
    Capture(Pattern(100, 60)); // blue and green stay below the clipped level
    frame->acShowExposure->trigger();
    ASSERT_TRUE(ExposureArrives(*frame->ScrollBox()));
    const TPictureExposure& e = frame->ScrollBox()->Exposure();
    // No clipped pixels, and the measured width matches the picture.
    EXPECT_EQ(e.ClippedCount, 0u);
    EXPECT_EQ(e.Width, 100);
    const QImage shown = frame->ScrollBox()->viewport()->grab().toImage();
    const QPoint at = frame->ImageBounds().topLeft();
    // Without clipping, the shown colour is the picture's own, untinted.
    EXPECT_EQ(shown.pixelColor(at + QPoint(50, 30)), QColor(0, 30, 50));
}
