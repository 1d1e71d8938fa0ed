#pragma once

#include "imaging/Bitmap.h"
#include "app/PictureView.h"
#include "app/ViewLayout.h"

#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class QFrame;
class TfrStatus;
class TPictureOptions;
class TProgressSink;
class TCameraPanelLink;
class TFileDrag;
class TfrmCompress;

// What the save dialog is given.
struct TSaveDialogRequest {
    QString Title;
    QStringList Filters; // Qt's form: "Description (*.a *.b)"
    int FilterIndex = 1; // entry selected at the start, counted from 1
    QString Folder;      // start folder
    QString FileName;    // suggested name, without folder
    QString DefaultExt;  // without the dot
};

// What it gives back: the chosen path (empty when cancelled) and the filter
// entry the user last switched to (0 when the user never switched).
struct TSaveDialogAnswer {
    QString Path;
    int ChosenFilter = 0;
};

// Private window messages of the main window, as Qt event types.
enum : int {
    WM_OPERATION_PROGRESS = 40000,
    WM_RELOAD_CONFIGURATION = 40002,
};

// Progress of a long image operation: phase 1 working (Percent 0..100), 2
// finished. Always sent synchronously.
class TOperationProgressEvent : public QEvent {
public:
    TOperationProgressEvent(int phase, int percent)
        : QEvent(static_cast<QEvent::Type>(WM_OPERATION_PROGRESS)), Phase(phase), Percent(percent)
    {
    }
    int Phase;
    int Percent;
};

// Undo kinds.
enum : int {
    ukMirror = 0,
    ukFlip = 1,
    ukRotateLeft = 2,
    ukRotateRight = 3,
    ukCopy = 4,
    ukNothing = 5,
};

// Program cursors of the picture area.
enum : int {
    crKvSelect = 100,
    crKvMove = 101,
};
QCursor ProgramCursor(int id);

// The main window: one picture, its record, the view, one-level undo, the
// selection and the status bar.
class TfrmTwain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmTwain(QWidget* parent = nullptr);
    ~TfrmTwain() override;

    // --- the picture and its record
    TBitmap& Picture() { return picture_; }
    const TBitmap& Picture() const { return picture_; }
    TPictureOptions& PictureOptions() { return *pictureOptions_; }
    int ChangeCount = 0;
    bool Saved = false;
    bool ExitRequested = false;
    int UndoKind() const { return undoKind_; }
    const TBitmap& UndoCopy() const { return undoCopy_; }

    // --- routines other windows call
    void BeginChange(int kind);
    void UndoLastChange();
    void UpdateView();
    void UpdateInfo();
    void EnablePictureActions(bool enabled);
    void SetSelection(const TIntRect& rect);
    TIntRect Selection() const { return selection_; }
    void SetPictureCaption(const std::string& name);
    void SetZoom(double factor);
    double ZoomFactor() const { return zoomFactor_; }
    bool FitToWindow() const { return fitToWindow_; }
    // Replaces the picture after an edit: sets 24 bits, refreshes view and info.
    void AssignPicture(TBitmap&& picture);
    // Where long operations report progress (sends WM_OPERATION_PROGRESS).
    TProgressSink& ProgressSink();

    // --- picture sources
    void PictureCaptured(TCameraPanelLink* sender);
    void LoadPicture(const QString& path);
    // Opens a file into a bitmap; installed by whoever provides the decoders.
    // Must raise an Exception with a message when the file cannot be read.
    static std::function<TBitmap(const std::string& path)> PictureFileLoader;

    // --- wiring done at start
    void SetCameraPanel(TCameraPanelLink* panel);
    // The JPEG quality dialog; its OK and Cancel are wired here.
    void SetCompressDialog(TfrmCompress* dialog);
    TfrmCompress* CompressDialog() const;
    void SetCommandLine(const QStringList& arguments);
    void AddDialog(QWidget* dialog);
    void RaiseDialogs();
    // Run after Options.Reload when the configuration changed outside.
    std::vector<std::function<void()>> ReloadHooks;
    // Work of the first activation (also run from the first showing, once).
    void FirstActivationWork();
    bool FirstActivation() const { return firstActivation_; }

    // --- saving
    void FileSave();
    void SavePicture(const QString& target);
    void SaveEncoded(const QString& target);
    void StartJpegSave(const QString& target);
    // The quality dialog's OK: writes what it measured to its target.
    void JpegSaveConfirmed();
    // The extension the save dialog appends ("jpg" or "tif"); follows the
    // user's choice of file type from one save to the next.
    QString DefaultSaveExt() const { return defaultExt_; }
    // The save dialog; a non-native QFileDialog unless replaced (tests).
    std::function<TSaveDialogAnswer(QWidget* parent, const TSaveDialogRequest& request)> SaveFileNameChooser;
    static TSaveDialogAnswer RunSaveDialog(QWidget* parent, const TSaveDialogRequest& request);

    // --- dropped files
    TFileDrag* FileDrag() const { return fileDrag_.get(); }
    void FileDropped(TFileDrag* sender);

    // The exit question; tests replace it.
    std::function<QMessageBox::StandardButton()> AskSaveBeforeExit;
    // Commands whose work lives in other units (opening and saving, printing,
    // the image dialogs and operations); each runs when its action does.
    std::function<void()> OnFileOpen;
    std::function<void()> OnFileSave;
    std::function<void()> OnFilePrint;
    std::function<void()> OnFilePrintSetup;
    std::function<void()> OnFileInfo;
    std::function<void()> OnEditResize;
    std::function<void()> OnEditColorBalance;
    std::function<void()> OnEditContrast;
    // The help contents (Help menu, F1) and the about box.
    std::function<void()> OnShowHelp;
    std::function<void()> OnShowAbout;

    // --- commands
    void ZoomIn();
    void ZoomOut();
    // Toggle the checked state of their action, then act on it (what a press
    // of the tool button does).
    void ToggleZoomAll();
    void TogglePreview();
    void ToggleSelect();
    void SelectAll();
    void Crop();
    void CopySelection();
    void Paste();
    void EscapePressed();
    void Capture();
    void FileOpen();
    void EditFlip();
    void EditMirror();
    void EditRotate90();   // a quarter turn counter-clockwise
    void EditRotate270();  // a quarter turn clockwise
    // The OK routines of the resize and colour dialogs.
    void ResizePictureTo(int width, int height);
    void ApplyAdjustment(const struct TAdjustValues& values);

    // --- parts of the window (names as in the window design)
    TPictureView* ScrollBox() const { return scrollBox_; }
    TfrStatus* StatusBar() const { return sbStatus_; }
    QProgressBar* ProgressBar() const;
    QWidget* PreviewPanel() const { return pnlPreview_; }
    QLabel* PreviewImage() const { return imgPreview_; }
    QLabel* SizeXLabel() const { return lblSizeX_; }
    QLabel* SizeYLabel() const { return lblSizeY_; }
    QLabel* ZoomLabel() const { return lblZoom_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QRect ImageBounds() const { return scrollBox_->ImageGeometry(); }
    // The paint box cursor id: 0 arrow, crKvSelect or crKvMove.
    int PaintBoxCursor() const { return paintBoxCursor_; }

    QAction* acFileOpen = nullptr;
    QAction* acFileSave = nullptr;
    QAction* acFilePrint = nullptr;
    QAction* acFilePrintSetup = nullptr;
    QAction* acFileInfo = nullptr;
    QAction* acFileExit = nullptr;
    QAction* acEditUndo = nullptr;
    QAction* acEditCopy = nullptr;
    QAction* acEditPaste = nullptr;
    QAction* acEditSelect = nullptr;
    QAction* acEditSelectAll = nullptr;
    QAction* acEditCrop = nullptr;
    QAction* acEditFlip = nullptr;
    QAction* acEditMirror = nullptr;
    QAction* acEditRotate90 = nullptr;
    QAction* acEditRotate270 = nullptr;
    QAction* acEditResize = nullptr;
    QAction* acEditColorBlance = nullptr;
    QAction* acEditContrast = nullptr;
    QAction* acCapture = nullptr;
    QAction* acShowZoomAll = nullptr;
    QAction* acShowZoom = nullptr;
    QAction* acShowZoomPlus = nullptr;
    QAction* acShowZoomMinus = nullptr;
    QAction* acShowPreview = nullptr;
    QAction* acHelpContents = nullptr;
    QAction* acHelpAbout = nullptr;
    // Every action of the window, in design order.
    const std::vector<QAction*>& Actions() const { return actions_; }
    static int ActionTag(const QAction* action);

signals:
    // The window accepted a close request: the program ends.
    void Closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateCentralArea();
    void RetranslateUi();
    void SelectModeChanged();
    void ZoomAllChanged();
    void PreviewChanged();
    void OperationProgress(int phase, int percent);
    void ReloadConfiguration();
    void FirstShowing();
    void UpdateCursor();
    void UpdatePasteAction();
    void PaintBoxPressed(QPoint pos, QPoint globalPos, Qt::MouseButton button);
    void PaintBoxMoved(QPoint pos, QPoint globalPos, Qt::MouseButtons buttons);
    void PaintBoxReleased(QPoint pos, QPoint globalPos, Qt::MouseButton button);
    void PaintBoxDoubleClicked();
    bool HandlePreviewKey(QKeyEvent* event);
    void RunCommand(const std::function<void()>& command);
    void GeometryCommand(int kind, const std::function<TBitmap(TProgressSink*)>& operation, bool relayout);
    void ShowHelp();
    void ShowAbout();
    void MinimizeApplication();
    void RestoreApplication();
    void CloseAfterSave();
    void SaveAbandoned();

    TBitmap picture_;
    std::unique_ptr<TPictureOptions> pictureOptions_;
    TBitmap undoCopy_;
    int undoKind_ = ukNothing;
    double zoomFactor_ = 1.0;
    bool fitToWindow_ = true;
    TIntRect selection_;
    QPoint anchor_;
    QPoint panPoint_;
    bool panning_ = false;
    int paintBoxCursor_ = 0;
    bool firstActivation_ = true;
    bool firstShown_ = false;
    int lastProgressPercent_ = -1;
    QStringList arguments_;
    TCameraPanelLink* cameraPanel_ = nullptr;
    std::vector<QPointer<QWidget>> dialogs_;
    std::vector<QPointer<QWidget>> minimizedWithUs_;
    std::unique_ptr<TProgressSink> progressSink_;
    std::string saveFolder_;
    QString lastSaveFolder_;
    QString defaultExt_ = QStringLiteral("jpg");
    QPointer<TfrmCompress> compress_;
    std::unique_ptr<TFileDrag> fileDrag_;
    // A save started by the exit question may end the program while the
    // close request that started it is still being handled.
    bool inExitSave_ = false;
    bool closeAfterExitSave_ = false;

    std::vector<QAction*> actions_;
    QToolBar* toolBar_ = nullptr;
    QMenu* mnuFile_ = nullptr;
    QMenu* mnuEdit_ = nullptr;
    QMenu* mnuView_ = nullptr;
    QMenu* mnuHelp_ = nullptr;
    TPictureView* scrollBox_ = nullptr;
    TfrStatus* sbStatus_ = nullptr;
    QWidget* pnlPreview_ = nullptr;
    QLabel* lblPreview_ = nullptr;
    QFrame* frmPreview_ = nullptr;
    QLabel* imgPreview_ = nullptr;
    QLabel* lblWidthCaption_ = nullptr;
    QLabel* lblHeightCaption_ = nullptr;
    QLabel* lblZoomCaption_ = nullptr;
    QLabel* lblSizeX_ = nullptr;
    QLabel* lblSizeY_ = nullptr;
    QLabel* lblZoom_ = nullptr;
};
