#pragma once

#include "app/MainActions.h"
#include "app/PictureDocument.h"
#include "app/PictureView.h"
#include "app/SaveCommands.h"
#include "app/SelectionTool.h"
#include "app/ViewLayout.h"
#include "app/WindowMessages.h"
#include "shell/CommandLine.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class TCameraPanelLink;
class TFileDrag;
class TPreviewPanel;
class TfrStatus;
class TfrmCompress;
class TMeasureCommands;
struct TAdjustValues;

// The main window: shows the picture document with zoom, preview and status
// bar, runs the commands on it, and hands the work of other windows to them
// through its signals.
class TfrmTwain : public QMainWindow, public TMainActions {
    Q_OBJECT
public:
    explicit TfrmTwain(QWidget* parent = nullptr);
    ~TfrmTwain() override;

    // --- the picture
    const TPictureDocument& Document() const { return document_; }
    const TBitmap& Picture() const { return document_.Picture(); }
    const TPictureOptions& PictureOptions() const { return document_.PictureOptions(); }

    // --- routines other windows call
    void BeginChange(TUndoKind kind);
    void UndoLastChange();
    void UpdateView() { scrollBox_->UpdateLayout(); }
    void UpdateInfo();
    void SetSelection(const TIntRect& rect) { selection_->SetSelection(rect); }
    TIntRect Selection() const { return selection_->Selection(); }
    void SetPictureCaption(const std::string& name);
    void SetZoom(double factor) { scrollBox_->SetZoom(factor); }
    double ZoomFactor() const { return scrollBox_->ZoomFactor(); }
    bool FitToWindow() const { return scrollBox_->FitToWindow(); }
    // Where long operations report progress (sends WM_OPERATION_PROGRESS).
    TProgressSink& ProgressSink() { return progressSink_; }

    // --- picture sources
    void PictureCaptured(TCameraPanelLink* sender);
    // A picture the panel made (a fused focus series): new and unsaved.
    void PictureFused(TCameraPanelLink* sender);
    void LoadPicture(const QString& path);
    // Opens a file into a bitmap; tests put their own reader here. Must raise
    // an Exception with a message when the file cannot be read.
    static std::function<TBitmap(const std::string& path)> PictureFileLoader;

    // --- wiring done at start
    // The panel also shows the calibrations and lets the operator pick one.
    void SetCameraPanel(TCameraPanelLink* panel);
    // The JPEG quality dialog that saves go through.
    void SetCompressDialog(TfrmCompress* dialog) { saving_->SetCompressDialog(dialog); }
    void SetCommandLine(const QStringList& arguments) { commandLine_ = TCommandLine::Parse(arguments); }
    // The tool windows kept in front of the main window, in order.
    void AddDialog(QWidget* dialog);
    void RaiseDialogs();
    // Work of the first activation (also run from the first showing, once).
    void FirstActivationWork();
    bool FirstActivation() const { return firstActivation_; }

    // --- saving and the question before exit
    TSaveCommands& Saving() const { return *saving_; }
    // The Measure menu: calibrations, measuring line, scale bar.
    TMeasureCommands& Measure() const { return *measure_; }

    // --- dropped files
    TFileDrag* FileDrag() const { return fileDrag_.get(); }
    void FileDropped(TFileDrag* sender);

    // --- commands
    // Toggle the checked state of their action, then act on it (what a press
    // of the tool button does).
    void ToggleZoomAll();
    void TogglePreview();
    void ToggleSelect() { selection_->ToggleSelectMode(); }
    void SelectAll();
    void Crop();
    void CopySelection();
    void Paste();
    void Capture();
    void FileOpen();
    void EditFlip() { TurnCommand(TUndoKind::Flip); }
    void EditMirror() { TurnCommand(TUndoKind::Mirror); }
    void EditRotate90() { TurnCommand(TUndoKind::RotateLeft); }   // counter-clockwise
    void EditRotate270() { TurnCommand(TUndoKind::RotateRight); } // clockwise
    // What the OK of the resize and colour dialogs does.
    void ResizePictureTo(int width, int height);
    void ApplyAdjustment(const TAdjustValues& values);

    // --- parts of the window (names as in the window design)
    TPictureView* ScrollBox() const { return scrollBox_; }
    TfrStatus* StatusBar() const { return sbStatus_; }
    QProgressBar* ProgressBar() const;
    TPreviewPanel* PreviewPanel() const { return pnlPreview_; }
    QLabel* PreviewImage() const;
    QLabel* SizeXLabel() const;
    QLabel* SizeYLabel() const;
    QLabel* ZoomLabel() const;
    QToolBar* ToolBar() const { return toolBar_; }
    QRect ImageBounds() const { return scrollBox_->ImageGeometry(); }
    // The paint box cursor id: 0 arrow, crKvSelect or crKvMove.
    int PaintBoxCursor() const { return scrollBox_->CursorId(); }

signals:
    // The window accepted a close request: the program ends.
    void Closed();
    // The first activation's work is done: the program is fully up.
    void FirstActivationDone();
    // The configuration was reloaded from outside.
    void ConfigurationReloaded();
    // Commands whose work lies with other windows.
    void InfoRequested();
    void PrintRequested();
    void PrintSetupRequested();
    void ResizeRequested();
    void ColorBalanceRequested();
    void ContrastRequested();
    void HelpRequested();
    void AboutRequested();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TEditScope;

    void CreateActions();
    void CreateMenusAndToolBar();
    void CreateCentralArea();
    void ShowCalibrationsInPanel();
    void RetranslateUi();
    void PreviewChanged();
    void ReloadConfiguration();
    void FirstShowing();
    void UpdatePasteAction();
    bool HandleWindowKey(QKeyEvent* event);
    void TurnCommand(TUndoKind kind);
    void CommitEdit(TUndoKind kind, TBitmap picture, bool relayout,
                    TPixelSizeChange scale = TPixelSizeChange::Kept);
    void ShowNewPicture();
    void ShowPictureFromCamera();
    // Auto-save of a capture that has just been shown.
    void SaveCaptureOnArrival(TCameraPanelLink* sender);
    void EditFinished();

    TPictureDocument document_;
    TWindowProgressSink progressSink_{this};
    TSelectionTool* selection_ = nullptr;
    TMeasureCommands* measure_ = nullptr;
    TSaveCommands* saving_ = nullptr;
    bool firstActivation_ = true;
    bool firstShown_ = false;
    TCommandLine commandLine_;
    TCameraPanelLink* cameraPanel_ = nullptr;
    std::vector<QPointer<QWidget>> dialogs_;
    std::vector<QPointer<QWidget>> minimizedWithUs_;
    std::unique_ptr<TFileDrag> fileDrag_;
    // An edit runs; a configuration reload that arrives meanwhile waits.
    int editDepth_ = 0;
    bool reloadPending_ = false;

    QToolBar* toolBar_ = nullptr;
    QMenu* mnuFile_ = nullptr;
    QMenu* mnuEdit_ = nullptr;
    QMenu* mnuView_ = nullptr;
    QMenu* mnuHelp_ = nullptr;
    TPictureView* scrollBox_ = nullptr;
    TfrStatus* sbStatus_ = nullptr;
    TPreviewPanel* pnlPreview_ = nullptr;
};
