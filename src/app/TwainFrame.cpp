/*
 * Builds the main window around one TPictureDocument and runs the picture commands on it. Each
 * edit follows the same path: a TEditScope raises editDepth_, the new bitmap is made first, and
 * then CommitEdit records the undo step through BeginChange, sets the picture and refreshes the
 * view and status bar. When the outermost scope ends, EditFinished reposts any configuration
 * reload that arrived meanwhile. Mouse input on the view goes to the measuring commands before the
 * selection tool. Start-up work is split between the first showing and a first activation, each of
 * which runs once.
 */
#include "app/TwainFrame.h"

#include "app/ClipboardPicture.h"
#include "app/FileDialogs.h"
#include "app/MeasureCommands.h"
#include "shell/AppMessage.h"
#include "app/PreviewPanel.h"
#include "app/filedrag.h"
#include "app/frstatus.h"
#include "camera/CameraPanelLink.h"
#include "config/CaptureAutoSave.h"
#include "config/uOptionsObject.h"
#include "imaging/Crop.h"
#include "imaging/PictureFiles.h"
#include "imaging/imageProcess.h"
#include "imaging/resample.h"
#include "shell/ErrorBox.h"
#include "shell/WindowPlacement.h"
#include "shell/WindowProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>

#include <iterator>
#include <optional>

namespace {

// SetPictureCaption joins this with the picture name; for a name "a.jpg" the title becomes this
// text plus " - a.jpg", and an empty name leaves this text alone.
const char* const WindowCaption = "Kavelo - Image Editing and Saving";

// The status bar's progress bar over the whole of a long operation.
class TProgressScope {
public:
    // Shows the progress bar for the scope's lifetime; the destructor hides it again even when the
    // work throws.
    explicit TProgressScope(TfrStatus* status) : status_(status) { status_->StartProgress(); }
    ~TProgressScope() { status_->HideProgress(); }

private:
    TfrStatus* status_;
};

} // namespace

// An edit runs from its first look at the picture to its last refresh. It
// lets the window repaint on the way; a configuration reload that comes in
// then waits until the edit has finished.
class TEditScope {
public:
    explicit TEditScope(TfrmTwain& window) : window_(window) { ++window_.editDepth_; }
    ~TEditScope()
    {
        // Scopes can nest, as when a measure edit runs CommitEdit; only the outermost scope, when
        // the depth falls back to zero, calls EditFinished.
        if (--window_.editDepth_ == 0)
            window_.EditFinished();
    }

private:
    TfrmTwain& window_;
};

// LoadPicture throws a readable Exception when this has been cleared, instead of calling an empty
// function.
std::function<TBitmap(const std::string&)> TfrmTwain::PictureFileLoader = LoadPictureFile;

TfrmTwain::TfrmTwain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmTwain"));
    // Every rename of the document updates the window title and status panel 0.
    document_.PictureOptions().OnNameChange = [this](const std::string& name) { SetPictureCaption(name); };
    saving_ = new TSaveCommands(document_, this);
    connect(saving_, &TSaveCommands::CloseRequested, this, &QWidget::close);

    CreateActions();
    // The selection tool takes its actions, so it must be made after CreateActions and before
    // CreateCentralArea connects it to the view.
    selection_ = new TSelectionTool(acEditSelect, acEditCrop, acEditCopy, this);
    CreateMenusAndToolBar();
    CreateCentralArea();
    // Made after the central area because it is given the view; its menu is then placed just
    // before Help.
    measure_ = new TMeasureCommands(document_, scrollBox_, this, TOptions::ConfigXmlPath());
    menuBar()->insertMenu(mnuHelp_->menuAction(), measure_->Menu());
    connect(measure_, &TMeasureCommands::CalibrationsChanged, this, &TfrmTwain::ShowCalibrationsInPanel);
    // Measure results go through the same undo path as the other commands, as a full copy and
    // inside an edit scope, so a reload waits for them too.
    measure_->CommitEdit = [this](TBitmap picture) {
        TEditScope edit(*this);
        CommitEdit(TUndoKind::Copy, std::move(picture), false);
    };
    sbStatus_ = new TfrStatus(this);
    sbStatus_->setObjectName(QStringLiteral("sbStatus"));
    setStatusBar(sbStatus_);
    // Needs the menus and toolbar, which exist by now, to set their titles.
    RetranslateUi();
    resize(900, 650);

    SetSelection({});
    // Paste stays enabled only while the clipboard holds an image, both now and after every
    // clipboard change.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdatePasteAction(); });
    UpdatePasteAction();

    // With no picture yet, the picture commands and Undo start disabled.
    EnablePictureActions(false);
    acEditUndo->setEnabled(false);
    SetZoom(1);
    // Checked at design: toggling it here starts with the preview hidden.
    TogglePreview();
    SetPictureCaption(std::string());

    fileDrag_ = std::make_unique<TFileDrag>(this);
    fileDrag_->OnDrop = [this](TFileDrag* sender) { FileDropped(sender); };

    // Keys reach the window before its controls.
    qApp->installEventFilter(this);

    // A second copy of the program finds us by this class.
    SetX11WindowClass(static_cast<unsigned long>(winId()), "kavelo", "TfrmTwain");
}

// Stops filtering keys and clears the camera panel's callbacks, since each of them captures this
// window.
TfrmTwain::~TfrmTwain()
{
    qApp->removeEventFilter(this);
    if (cameraPanel_) {
        cameraPanel_->OnPictureCaptured = nullptr;
        cameraPanel_->MainWindowPicture = nullptr;
        cameraPanel_->OnPictureFused = nullptr;
    }
}

void TfrmTwain::CreateActions()
{
    TMainActions::CreateActions(this);
    for (QAction* action : Actions())
        addAction(action);
    // Both helpers wrap their handler in Guarded: command calls a member function, while run takes
    // any callable.
    auto command = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, Guarded([this, handler] { (this->*handler)(); }));
    };
    auto run = [this](QAction* action, std::function<void()> work) {
        connect(action, &QAction::triggered, this, Guarded(std::move(work)));
    };
    // Exit goes through close, so closeEvent can still refuse it.
    connect(acFileExit, &QAction::triggered, this, &QWidget::close);
    command(acFileOpen, &TfrmTwain::FileOpen);
    run(acFileSave, [this] { saving_->Save(); });
    command(acEditFlip, &TfrmTwain::EditFlip);
    command(acEditMirror, &TfrmTwain::EditMirror);
    command(acEditRotate90, &TfrmTwain::EditRotate90);
    command(acEditRotate270, &TfrmTwain::EditRotate270);
    command(acEditUndo, &TfrmTwain::UndoLastChange);
    command(acEditCopy, &TfrmTwain::CopySelection);
    command(acEditPaste, &TfrmTwain::Paste);
    // Checkable actions: Qt has already toggled the state when they run.
    run(acEditSelect, [this] { selection_->SelectModeChanged(); });
    run(acShowZoomAll, [this] { scrollBox_->SetFitToWindow(acShowZoomAll->isChecked()); });
    command(acShowPreview, &TfrmTwain::PreviewChanged);
    run(acShowExposure, [this] { scrollBox_->SetExposureAid(acShowExposure->isChecked()); });
    command(acEditSelectAll, &TfrmTwain::SelectAll);
    command(acEditCrop, &TfrmTwain::Crop);
    command(acCapture, &TfrmTwain::Capture);
    run(acShowZoom, [this] { SetZoom(1); });
    run(acShowZoomPlus, [this] { scrollBox_->ZoomIn(); });
    run(acShowZoomMinus, [this] { scrollBox_->ZoomOut(); });
    // The work of these lies with other windows.
    connect(acFileInfo, &QAction::triggered, this, &TfrmTwain::InfoRequested);
    connect(acFilePrint, &QAction::triggered, this, &TfrmTwain::PrintRequested);
    connect(acFilePrintSetup, &QAction::triggered, this, &TfrmTwain::PrintSetupRequested);
    connect(acEditResize, &QAction::triggered, this, &TfrmTwain::ResizeRequested);
    connect(acEditColorBalance, &QAction::triggered, this, &TfrmTwain::ColorBalanceRequested);
    connect(acEditContrast, &QAction::triggered, this, &TfrmTwain::ContrastRequested);
    connect(acHelpContents, &QAction::triggered, this, &TfrmTwain::HelpRequested);
    connect(acHelpAbout, &QAction::triggered, this, &TfrmTwain::AboutRequested);
}

void TfrmTwain::CreateMenusAndToolBar()
{
    // A null entry in an action list stands for a separator, made here and owned by the target
    // widget.
    auto fill = [](QWidget* target, const std::vector<QAction*>& actions) {
        for (QAction* action : actions) {
            if (!action) {
                action = new QAction(target);
                action->setSeparator(true);
            }
            target->addAction(action);
        }
    };
    // These three arrays run in parallel: entry i of each gives one menu's actions, the member
    // that holds it, and its object name.
    const std::vector<QAction*> menus[] = {FileMenu(), EditMenu(), ViewMenu(), HelpMenu()};
    QMenu** const members[] = {&mnuFile_, &mnuEdit_, &mnuView_, &mnuHelp_};
    const char* const names[] = {"mnuFile", "mnuEdit", "mnuView", "mnuHelp"};
    for (std::size_t i = 0; i < std::size(menus); ++i) {
        *members[i] = menuBar()->addMenu(QString());
        (*members[i])->setObjectName(QString::fromLatin1(names[i]));
        fill(*members[i], menus[i]);
    }
    toolBar_ = addToolBar(QString());
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(24, 24));
    fill(toolBar_, ToolBarActions());
}

void TfrmTwain::CreateCentralArea()
{
    auto* central = new QWidget(this);
    // The preview sits to the left of the view, and the view takes all spare width through stretch
    // 1.
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlPreview_ = new TPreviewPanel(central);
    layout->addWidget(pnlPreview_);
    scrollBox_ = new TPictureView(central);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox1"));
    // The view gets the document's picture by address together with a callback that returns the
    // document's revision.
    scrollBox_->SetPicture(&document_.Picture(), [this] { return document_.Revision(); });
    layout->addWidget(scrollBox_, 1);
    setCentralWidget(central);

    connect(scrollBox_, &TPictureView::FitChanged, acShowZoomAll, &QAction::setChecked);
    // Each zoom change is shown both in the preview panel and in status panel 3, e.g. "Zoom:
    // 150%".
    connect(scrollBox_, &TPictureView::ZoomShown, this, [this](int percent) {
        pnlPreview_->ShowZoom(percent);
        sbStatus_->SetPanelText(3, QStringLiteral("Zoom: %1%").arg(percent));
    });
    // The measuring line, while it is on, takes the mouse from the selection.
    connect(scrollBox_, &TPictureView::PaintBoxPressed, selection_,
            [this](QPoint pos, QPoint global, Qt::MouseButton b) {
                // When the measuring line reports that it used the event, the selection tool never
                // sees it; the same rule holds for moves and releases below.
                if (!measure_->MousePressed(pos, b))
                    selection_->Pressed(pos, global, b);
            });
    connect(scrollBox_, &TPictureView::PaintBoxMoved, selection_, [this](QPoint pos, QPoint global, Qt::MouseButtons b) {
        if (!measure_->MouseMoved(pos))
            selection_->Moved(pos, global, b, scrollBox_->ImageGeometry().size());
    });
    connect(scrollBox_, &TPictureView::PaintBoxReleased, selection_, [this](QPoint pos) {
        if (!measure_->MouseReleased(pos))
            selection_->Released();
    });
    // A double click anywhere on the picture clears the selection.
    connect(scrollBox_, &TPictureView::PaintBoxDoubleClicked, selection_, [this] { selection_->SetSelection({}); });
    connect(selection_, &TSelectionTool::SelectionChanged, scrollBox_, &TPictureView::SetOutline);
    connect(selection_, &TSelectionTool::SelectModeSwitched, scrollBox_,
            [this] { scrollBox_->SetSelectMode(selection_->SelectMode()); });
    connect(selection_, &TSelectionTool::PanRequested, scrollBox_, &TPictureView::ScrollBy);
}

void TfrmTwain::RetranslateUi()
{
    RetranslateActions();
    mnuFile_->setTitle(tr("&Soubor"));
    mnuEdit_->setTitle(tr("&Upravit"));
    mnuView_->setTitle(tr("&Zobrazit"));
    mnuHelp_->setTitle(tr("&Nápověda"));
    toolBar_->setWindowTitle(tr("Nástroje"));
}

void TfrmTwain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
    } else if (event->type() == QEvent::WindowStateChange) {
        // Minimising the main window takes every window of the program with it.
        if (isMinimized()) {
            // Remembers the windows it minimised, so that a later restore brings back just those
            // and the list is then emptied.
            minimizedWithUs_ = MinimizeOtherWindows(this);
        } else if (!minimizedWithUs_.empty()) {
            RestoreWindows(minimizedWithUs_);
            minimizedWithUs_.clear();
        }
    }
    QMainWindow::changeEvent(event);
}

QProgressBar* TfrmTwain::ProgressBar() const { return sbStatus_->ProgressBar(); }
QLabel* TfrmTwain::PreviewImage() const { return pnlPreview_->imgPreview; }
QLabel* TfrmTwain::SizeXLabel() const { return pnlPreview_->lblSizeX; }
QLabel* TfrmTwain::SizeYLabel() const { return pnlPreview_->lblSizeY; }
QLabel* TfrmTwain::ZoomLabel() const { return pnlPreview_->lblZoom; }

void TfrmTwain::SetPictureCaption(const std::string& name)
{
    const QString text = QString::fromStdString(name);
    // Also reached through the document's rename callback, which is set before the status bar is
    // made; the check covers that case.
    if (sbStatus_)
        sbStatus_->SetPanelText(0, text);
    // Set by code, not translated.
    setWindowTitle(text.isEmpty() ? QString::fromLatin1(WindowCaption)
                                  : QString::fromLatin1(WindowCaption) + " - " + text);
}

// --- view

void TfrmTwain::ToggleZoomAll()
{
    // Toggles by hand and then applies, which is what a press of the tool button does.
    acShowZoomAll->setChecked(!acShowZoomAll->isChecked());
    scrollBox_->SetFitToWindow(acShowZoomAll->isChecked());
}

void TfrmTwain::TogglePreview()
{
    acShowPreview->setChecked(!acShowPreview->isChecked());
    PreviewChanged();
}

void TfrmTwain::PreviewChanged()
{
    // Hiding the preview skips the refresh; showing it again brings the panel up to date through
    // UpdateInfo.
    pnlPreview_->setVisible(acShowPreview->isChecked());
    if (acShowPreview->isChecked())
        UpdateInfo();
}

void TfrmTwain::UpdateInfo()
{
    const TBitmap& picture = document_.Picture();
    if (picture.Empty())
        pnlPreview_->ClearThumbnail();
    // Status panel 2 shows the pixel size, e.g. "1024 x 768", and panel 1 shows the size text from
    // the picture options.
    sbStatus_->SetPanelText(2, QStringLiteral("%1 x %2").arg(picture.Width()).arg(picture.Height()));
    sbStatus_->SetPanelText(1, QString::fromStdString(document_.PictureOptions().SizeText()));
    // The thumbnail, the cleared selection and the repaint come only when there is a picture and
    // the preview is shown.
    if (picture.Width() != 0 && acShowPreview->isChecked()) {
        pnlPreview_->ShowPicture(picture);
        selection_->SetSelection({});
        scrollBox_->viewport()->update();
    }
}

// A picture that has just arrived: shown whole, nothing to undo.
void TfrmTwain::ShowNewPicture()
{
    scrollBox_->PictureChanged();
    acEditUndo->setEnabled(false);
    // Unchecking first means ToggleZoomAll always ends with the action checked, so a new picture
    // always opens fitted to the window.
    acShowZoomAll->setChecked(false);
    ToggleZoomAll();
    UpdateInfo();
    EnablePictureActions(true);
}

// --- changes and undo

void TfrmTwain::BeginChange(TUndoKind kind)
{
    // The step is recorded before the picture changes, and Undo becomes available at once.
    document_.BeginChange(kind);
    acEditUndo->setEnabled(true);
    // The change leaves select mode; the processEvents call that follows lets queued paints run
    // while user input stays queued.
    selection_->EndSelectMode();
    // Keep the window painted; user input waits until the edit is done, so a
    // second command cannot change the picture under this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmTwain::CommitEdit(TUndoKind kind, TBitmap picture, bool relayout, TPixelSizeChange scale)
{
    BeginChange(kind);
    // The scale argument tells the document how the pixel size relates to the new picture; it
    // defaults to Kept.
    document_.SetPicture(std::move(picture), scale);
    scrollBox_->PictureChanged();
    UpdateInfo();
    // The caller sets relayout when the picture's size may change, as with a rotation, resize,
    // crop or measure edit.
    if (relayout)
        UpdateView();
}

void TfrmTwain::EditFinished()
{
    if (!reloadPending_)
        return;
    reloadPending_ = false;
    // Posted rather than run here, so the reload happens after the edit's callers have returned
    // and the window is steady again.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(WM_RELOAD_CONFIGURATION)));
}

void TfrmTwain::UndoLastChange()
{
    // When there is nothing to undo, nothing happens at all.
    if (!document_.CanUndo())
        return;
    TEditScope edit(*this);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A lossless change is undone by the inverse command, with its progress
    // and the end of select mode that every command brings.
    const bool lossless = document_.UndoKind() != TUndoKind::Copy;
    {
        std::optional<TProgressScope> progress;
        if (lossless)
            progress.emplace(sbStatus_);
        // Only the lossless path is given the progress sink; a Copy undo restores the stored
        // picture without a progress bar.
        document_.UndoLastChange(lossless ? &progressSink_ : nullptr);
    }
    if (lossless)
        selection_->EndSelectMode();
    scrollBox_->PictureChanged();
    UpdateInfo();
    // Undo stays disabled until the next change records a new step.
    acEditUndo->setEnabled(false);
    // Undoing can leave the document empty, and in that case the picture commands turn off.
    EnablePictureActions(!document_.Empty());
    UpdateView();
}

// Lossless turns are undone by the inverse turn, so no copy is kept.
void TfrmTwain::TurnCommand(TUndoKind kind)
{
    TEditScope edit(*this);
    TProgressScope progress(sbStatus_);
    // The new picture first: should it fail, no change is recorded, so undo
    // cannot apply an inverse to a picture that was never turned.
    TBitmap result = TurnPicture(kind, document_.Picture(), &progressSink_);
    // Only the two rotations swap width and height, so only they redo the layout; flip and mirror
    // keep the size.
    const bool sidesSwap = kind == TUndoKind::RotateLeft || kind == TUndoKind::RotateRight;
    CommitEdit(kind, std::move(result), sidesSwap);
}

void TfrmTwain::ResizePictureTo(int width, int height)
{
    TEditScope edit(*this);
    TProgressScope progress(sbStatus_);
    // The new picture is made before anything is recorded, so a failure
    // leaves picture, undo and change count as they were.
    TBitmap resized = ResizePicture(document_.Picture(), width, height, &progressSink_);
    CommitEdit(TUndoKind::Copy, std::move(resized), true, TPixelSizeChange::ScaledByWidth);
}

void TfrmTwain::ApplyAdjustment(const TAdjustValues& values)
{
    // When every value is zero, or there is no picture, the method returns before anything is
    // recorded, so no undo step appears.
    if (values.AllZero() || document_.Empty())
        return;
    TEditScope edit(*this);
    TBitmap adjusted = ApplyAdjustments(document_.Picture(), values);
    CommitEdit(TUndoKind::Copy, std::move(adjusted), false);
}

bool TfrmTwain::event(QEvent* event)
{
    switch (static_cast<int>(event->type())) {
    case WM_OPERATION_PROGRESS: {
        // Long operations report through posted events: while working, the percent is shown; when
        // finished, the bar is hidden.
        auto* e = static_cast<TOperationProgressEvent*>(event);
        if (e->Phase == kProgressWorking)
            sbStatus_->ShowProgress(e->Percent);
        else if (e->Phase == kProgressFinished)
            sbStatus_->HideProgress();
        return true;
    }
    case WM_RELOAD_CONFIGURATION:
        // A reload that comes during an edit is only noted here, and EditFinished posts it again
        // once the outermost edit ends.
        if (editDepth_ > 0)
            reloadPending_ = true;
        else
            RunGuarded([this] { ReloadConfiguration(); });
        return true;
    case QEvent::WindowActivate:
        // The first activation's work is queued until the event loop's next turn; later
        // activations bring the tool windows forward.
        if (firstActivation_)
            QTimer::singleShot(0, this, [this] { FirstActivationWork(); });
        else
            RaiseDialogs();
        break;
    case QEvent::WindowDeactivate:
        // Only while the program stays in front: another program the user
        // turned to is not covered by our tool windows.
        if (QApplication::activeWindow())
            RaiseDialogs();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void TfrmTwain::ReloadConfiguration()
{
    // The options are reloaded before the measuring settings and the camera panel; measure
    // problems are shown only after listeners have been told.
    if (TOptions* options = Options())
        options->Reload();
    const QStringList problems = measure_->ReloadSettings();
    if (cameraPanel_)
        cameraPanel_->ReloadConfiguration();
    emit ConfigurationReloaded();
    if (!problems.isEmpty())
        ShowAppMessage(problems.join(QLatin1Char('\n')), amkWarning);
}

// --- start-up

void TfrmTwain::AddDialog(QWidget* dialog)
{
    // Null dialogs are not kept; entries are QPointers, so a destroyed dialog turns null and
    // RaiseDialogs skips it.
    if (dialog)
        dialogs_.emplace_back(dialog);
}

void TfrmTwain::RaiseDialogs()
{
    for (const QPointer<QWidget>& w : dialogs_) {
        if (w && w->isVisible())
            w->raise();
    }
}

void TfrmTwain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Runs once, on the first show only; later shows just pass on to the base class.
    if (!firstShown_) {
        firstShown_ = true;
        FirstShowing();
        // Some window managers never activate a window that appears without
        // user action; the first activation's work must happen regardless.
        QTimer::singleShot(0, this, [this] { FirstActivationWork(); });
    }
}

void TfrmTwain::FirstShowing()
{
    if (TOptions* options = Options())
        saving_->SetStartFolder(QString::fromStdString(options->SaveFolder));
    UpdateView();
    document_.Rename(std::string());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Enables Paste if the clipboard already holds an image when the window first appears.
    if (data && data->hasImage())
        acEditPaste->setEnabled(true);
    EnablePictureActions(!document_.Empty());
}

void TfrmTwain::FirstActivationWork()
{
    // Both the first showing and the first activation queue this method, so the flag makes the
    // second call do nothing.
    if (!firstActivation_)
        return;
    firstActivation_ = false;
    // The panel callbacks are set only after the window is maximised and painted, so no capture
    // reaches a window that is not yet up.
    showMaximized();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (cameraPanel_)
        cameraPanel_->OnPictureCaptured = [this](TCameraPanelLink* sender) {
            RunGuarded([this, sender] { PictureCaptured(sender); });
        };
    if (!measure_->LoadProblems().isEmpty())
        ShowAppMessage(measure_->LoadProblems().join(QLatin1Char('\n')), amkWarning);
    if (cameraPanel_)
        cameraPanel_->MainWindowPicture = [this] { return document_.Empty() ? nullptr : &document_.Picture(); };
    if (cameraPanel_)
        cameraPanel_->OnPictureFused = [this](TCameraPanelLink* sender) { PictureFused(sender); };
    // A picture named on the command line is loaded now, and a failure to read it goes through
    // RunGuarded.
    if (!commandLine_.PictureFile.isEmpty())
        RunGuarded([this] { LoadPicture(commandLine_.PictureFile); });
    // The camera panel opens at start unless the command line asks for no camera.
    if (cameraPanel_ && !commandLine_.NoCamera)
        cameraPanel_->ShowPanel();
    emit FirstActivationDone();
}

void TfrmTwain::SetCameraPanel(TCameraPanelLink* panel)
{
    cameraPanel_ = panel;
    // A null panel just clears the link; every later use checks cameraPanel_.
    if (!panel)
        return;
    panel->OnCalibrationChosen = [this](int index) { RunGuarded([this, index] { measure_->SelectCalibration(index); }); };
    ShowCalibrationsInPanel();
}

void TfrmTwain::ShowCalibrationsInPanel()
{
    if (!cameraPanel_)
        return;
    std::vector<std::string> names;
    // Names are passed in calibration order together with the current index, so the panel can mark
    // the one in use.
    for (const TCalibration& c : measure_->Calibrations().Items())
        names.push_back(c.Name);
    cameraPanel_->ShowCalibrations(names, measure_->Calibrations().CurrentIndex());
}

// --- picture sources

void TfrmTwain::PictureCaptured(TCameraPanelLink* sender)
{
    if (!sender || !sender->CapturedGraphic)
        return;
    // The graphic passes to us with the event.
    std::unique_ptr<TBitmap> graphic = std::move(sender->CapturedGraphic);
    document_.Captured(std::move(*graphic), sender->CapturedFileName, sender->RawPicture());
    graphic.reset();
    ShowPictureFromCamera();
    UpdateView();
    sender->MinimizePanel();
    // Auto-save runs last, after the picture is shown and the panel minimised, so a failed save
    // leaves the capture on screen.
    SaveCaptureOnArrival(sender);
}

// A capture, or a series fused from captures: it was taken with the
// calibration and the record in use now.
void TfrmTwain::ShowPictureFromCamera()
{
    measure_->PictureCaptured();
    if (const TOptions* options = Options())
        document_.SetSpecimen(options->Record);
    pnlPreview_->ShowSize(document_.Picture().Width(), document_.Picture().Height());
    ShowNewPicture();
}

void TfrmTwain::SaveCaptureOnArrival(TCameraPanelLink* sender)
{
    TOptions* options = Options();
    if (!options || !options->Naming.AutoSave)
        return;
    std::string path;
    try {
        path = AutoSaveCaptureIfOn(*options, sender->CapturedFileName, sender->RawPicture(),
                                   document_.PixelSize());
    } catch (const std::exception& e) {
        // The picture is shown and stays unsaved; closing asks about it.
        throw Exception(std::string("The picture was not saved automatically. ") + e.what());
    }
    document_.SavedOnArrival(path);
}

void TfrmTwain::PictureFused(TCameraPanelLink* sender)
{
    if (!sender || !sender->CapturedGraphic)
        return;
    std::unique_ptr<TBitmap> graphic = std::move(sender->CapturedGraphic);
    document_.Made(std::move(*graphic), sender->CapturedFileName);
    graphic.reset();
    ShowPictureFromCamera();
    SetSelection({});
    UpdateView();
}

void TfrmTwain::LoadPicture(const QString& path)
{
    if (!PictureFileLoader)
        throw Exception("Cannot open " + QFileInfo(path).fileName().toStdString() + ": no picture reader is available");
    // The reader runs before Opened, so if it throws, the current picture and document stay as
    // they were.
    document_.Opened(PictureFileLoader(path.toStdString()), path.toStdString());
    ShowNewPicture();
    SetSelection({});
    // A newly loaded picture also leaves select mode.
    if (selection_->SelectMode())
        ToggleSelect();
    UpdateView();
}

void TfrmTwain::FileOpen()
{
    const QString path = RunOpenPictureDialog(this);
    if (!path.isEmpty())
        LoadPicture(path);
}

void TfrmTwain::FileDropped(TFileDrag* sender)
{
    // Only the first file, and only a picture type; anything else is ignored.
    if (sender && sender->FileCount() > 0 && IsDroppablePicture(sender->Files.first()))
        RunGuarded([this, name = sender->Files.first()] { LoadPicture(name); });
}

void TfrmTwain::Capture()
{
    if (!cameraPanel_)
        return;
    // The panel's maximised state follows its own full-screen option each time it is shown.
    cameraPanel_->SetMaximized(cameraPanel_->FullScreenChecked());
    cameraPanel_->ShowPanel();
}

// --- selection, crop, copy, paste

void TfrmTwain::SelectAll()
{
    selection_->SelectAll(scrollBox_->ImageGeometry().size());
    scrollBox_->viewport()->update();
}

void TfrmTwain::Crop()
{
    const TBitmap& picture = document_.Picture();
    // The selection is turned into picture pixels using the shown image size; an empty rectangle
    // means there is nothing to crop or copy.
    const TIntRect r = selection_->PictureRect(picture.Width(), picture.Height(), ImageBounds().size());
    if (r.Empty())
        return;
    TEditScope edit(*this);
    TBitmap cropped;
    try {
        cropped = CropPicture(picture, r.Left, r.Top, r.Width(), r.Height());
    } catch (...) {
        // A failed crop still clears the selection before the error goes on to the caller.
        SetSelection({});
        throw;
    }
    CommitEdit(TUndoKind::Copy, std::move(cropped), true);
    SetSelection({});
}

void TfrmTwain::CopySelection()
{
    const TBitmap& picture = document_.Picture();
    const TIntRect r = selection_->PictureRect(picture.Width(), picture.Height(), ImageBounds().size());
    if (r.Empty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared first, so only the new image is left on it.
    clipboard->clear();
    clipboard->setImage(PictureToClipboardImage(picture, r));
}

void TfrmTwain::UpdatePasteAction()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    acEditPaste->setEnabled(data && data->hasImage());
}

void TfrmTwain::Paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return;
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        throw Exception("The picture on the clipboard cannot be read");
    // Converted before anything changes, so a picture too large to hold
    // leaves the current one as it was.
    TBitmap pasted = ClipboardImageToPicture(image);
    TEditScope edit(*this);
    // The pixel size of a pasted picture is not known, so it is recorded as Unknown.
    CommitEdit(TUndoKind::Copy, std::move(pasted), false, TPixelSizeChange::Unknown);
    document_.Rename("noname");
    SetSelection({});
    EnablePictureActions(true);
    UpdateView();
}

// --- keys

bool TfrmTwain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only keys for widgets inside this window are taken, and only while no modal dialog is
        // open; returning true keeps the key from the widget.
        if (widget->window() == this && !QApplication::activeModalWidget())
            return HandleWindowKey(static_cast<QKeyEvent*>(event));
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmTwain::HandleWindowKey(QKeyEvent* event)
{
    // Plus and minus zoom only from the keypad; from the main keyboard they return false and go on
    // to the focused widget.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape first ends the measuring line and reaches the selection only when the measuring
        // line did not use it.
        if (!measure_->Escape())
            selection_->Escape();
        return true;
    case Qt::Key_Down:
        // Each arrow key scrolls the view 20 pixels in its direction.
        scrollBox_->ScrollBy(0, 20);
        return true;
    case Qt::Key_Up:
        scrollBox_->ScrollBy(0, -20);
        return true;
    case Qt::Key_Right:
        scrollBox_->ScrollBy(20, 0);
        return true;
    case Qt::Key_Left:
        scrollBox_->ScrollBy(-20, 0);
        return true;
    case Qt::Key_Plus:
        if (keypad)
            scrollBox_->ZoomIn();
        return keypad;
    case Qt::Key_Minus:
        if (keypad)
            scrollBox_->ZoomOut();
        return keypad;
    case Qt::Key_F1:
        emit HelpRequested();
        return true;
    default:
        return false;
    }
}

void TfrmTwain::closeEvent(QCloseEvent* event)
{
    // Closed is emitted only after the save commands allow the close; otherwise the event is
    // ignored and the window stays open.
    if (saving_->MayClose()) {
        event->accept();
        emit Closed();
    } else {
        event->ignore();
    }
}
