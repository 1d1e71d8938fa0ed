#include "app/TwainFrame.h"

#include "camera/CameraPanelLink.h"
#include "imaging/FlipReverseRotateLibrary.h"
#include "shell/ErrorBox.h"
#include "imaging/PictureFiles.h"
#include "imaging/imageProcess.h"
#include "imaging/resample.h"
#include "imaging/Progress.h"
#include "common/SafeWrite.h"
#include "shell/ToolIcons.h"
#include "shell/WindowProbe.h"
#include "app/filedrag.h"
#include "app/frstatus.h"
#include "imaging/uCompress.h"
#include "config/uOptionsObject.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// A second UpdateView while one runs (resizing controls raises resize events)
// returns at once; one flag for the whole program.
bool updatingView = false;

const char* const WindowCaption = "Kavelo - Image Editing and Saving";

struct TActionDef {
    QAction* TfrmTwain::*Member;
    const char* Name;
    const char* Caption;
    const char* Hint;
    QKeySequence Shortcut;
    int Tag;
    bool Checkable;
    bool Checked;
};

// Captions and hints are the Czech design texts; the English ones come from
// the translation table.
const TActionDef ActionDefs[] = {
    {&TfrmTwain::acFileOpen, "acFileOpen", QT_TRANSLATE_NOOP("TfrmTwain", "&Otevřít"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Otevřít obrázek"), QKeySequence("Ctrl+O"), 0, false, false},
    {&TfrmTwain::acFileSave, "acFileSave", QT_TRANSLATE_NOOP("TfrmTwain", "&Uložit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Uložit obrázek"), QKeySequence("Ctrl+S"), 1, false, false},
    {&TfrmTwain::acFilePrint, "acFilePrint", QT_TRANSLATE_NOOP("TfrmTwain", "&Tisk..."),
     QT_TRANSLATE_NOOP("TfrmTwain", "Tisk"), QKeySequence("Ctrl+P"), 1, false, false},
    {&TfrmTwain::acFilePrintSetup, "acFilePrintSetup", QT_TRANSLATE_NOOP("TfrmTwain", "Nastavení tisku..."),
     QT_TRANSLATE_NOOP("TfrmTwain", "Nastavení tisku"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acFileInfo, "acFileInfo", QT_TRANSLATE_NOOP("TfrmTwain", "Informace"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zobrazit informace o obrázku"), QKeySequence("Ctrl+I"), 1, false, false},
    {&TfrmTwain::acFileExit, "acFileExit", QT_TRANSLATE_NOOP("TfrmTwain", "Konec"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Konec"), QKeySequence("Alt+X"), 0, false, false},
    {&TfrmTwain::acEditUndo, "acEditUndo", QT_TRANSLATE_NOOP("TfrmTwain", "&Zpět"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Vrátit zpět poslední operaci"), QKeySequence("Ctrl+Z"), 2, false, false},
    {&TfrmTwain::acEditCopy, "acEditCopy", QT_TRANSLATE_NOOP("TfrmTwain", "&Kopírovat"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Kopírovat"), QKeySequence("Ctrl+C"), 0, false, false},
    {&TfrmTwain::acEditPaste, "acEditPaste", QT_TRANSLATE_NOOP("TfrmTwain", "&Vložit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Vložit obrázek ze schránky"), QKeySequence("Ctrl+V"), 0, false, false},
    {&TfrmTwain::acEditSelect, "acEditSelect", QT_TRANSLATE_NOOP("TfrmTwain", "Vybrat"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Vybrat"), QKeySequence(), 1, true, false},
    {&TfrmTwain::acEditSelectAll, "acEditSelectAll", QT_TRANSLATE_NOOP("TfrmTwain", "Vybrat vše"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Vybrat vše"), QKeySequence("Ctrl+A"), 1, false, false},
    {&TfrmTwain::acEditCrop, "acEditCrop", QT_TRANSLATE_NOOP("TfrmTwain", "&Oříznout"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Oříznout"), QKeySequence(), 0, false, false},
    {&TfrmTwain::acEditFlip, "acEditFlip", QT_TRANSLATE_NOOP("TfrmTwain", "&Vertikálně překlopit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Vertikálně překlopit"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acEditMirror, "acEditMirror", QT_TRANSLATE_NOOP("TfrmTwain", "&Horizontálně překlopit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Horizontálně překlopit"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acEditRotate90, "acEditRotate90", QT_TRANSLATE_NOOP("TfrmTwain", "Otočit doleva"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Otočit doleva o 90°"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acEditRotate270, "acEditRotate270", QT_TRANSLATE_NOOP("TfrmTwain", "Otočit doprava"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Otočit doprava o 90°"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acEditResize, "acEditResize", QT_TRANSLATE_NOOP("TfrmTwain", "&Velikost..."),
     QT_TRANSLATE_NOOP("TfrmTwain", "Změnit velikost obrázku"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acEditColorBlance, "acEditColorBlance", QT_TRANSLATE_NOOP("TfrmTwain", "Upravit barvy"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Upravit barvy"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acEditContrast, "acEditContrast", QT_TRANSLATE_NOOP("TfrmTwain", "Upravit jas/kontrast"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Upravit jas/kontrast"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acCapture, "acCapture", QT_TRANSLATE_NOOP("TfrmTwain", "Nasnímat"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Otevřít ovládací panel"), QKeySequence("Ctrl+F"), 0, false, false},
    {&TfrmTwain::acShowZoomAll, "acShowZoomAll", QT_TRANSLATE_NOOP("TfrmTwain", "Celý obrázek"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zobrazit celý obrázek"), QKeySequence(), 1, true, true},
    {&TfrmTwain::acShowZoom, "acShowZoom", QT_TRANSLATE_NOOP("TfrmTwain", "Skutečná velikost"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Skutečná velikost"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acShowZoomPlus, "acShowZoomPlus", QT_TRANSLATE_NOOP("TfrmTwain", "Zvětšit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zvětšit"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acShowZoomMinus, "acShowZoomMinus", QT_TRANSLATE_NOOP("TfrmTwain", "Zmenšit"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zmenšit"), QKeySequence(), 1, false, false},
    {&TfrmTwain::acShowPreview, "acShowPreview", QT_TRANSLATE_NOOP("TfrmTwain", "&Náhled"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Zobrazit/skrýt náhled"), QKeySequence(), 0, true, true},
    {&TfrmTwain::acHelpContents, "acHelpContents", QT_TRANSLATE_NOOP("TfrmTwain", "Nápověda"),
     QT_TRANSLATE_NOOP("TfrmTwain", "Nápověda"), QKeySequence(), 0, false, false},
    {&TfrmTwain::acHelpAbout, "acHelpAbout", QT_TRANSLATE_NOOP("TfrmTwain", "O programu..."),
     QT_TRANSLATE_NOOP("TfrmTwain", "O programu"), QKeySequence(), 0, false, false},
};

// Sends progress reports to the main window synchronously.
class TWindowProgressSink : public TProgressSink {
public:
    explicit TWindowProgressSink(QObject* window) : window_(window) {}
    void Progress(int phase, int percent) override
    {
        TOperationProgressEvent event(phase, percent);
        QCoreApplication::sendEvent(window_, &event);
    }

private:
    QObject* window_;
};

// "Description|*.a;*.b|..." pairs as the window design keeps them, in Qt's
// form; the patterns go in a trailing group that the dialog hides.
QStringList DesignFilterToQt(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ') + ")";
    return out;
}

// The save dialog's two filters; set by code, not translated.
const char* const JpegFilter = "Soubor JPEG (*.jpg, *.jpeg)|*.jpg";
const char* const JpegTiffFilter = "Soubor JPEG (*.jpg, *.jpeg)|*.jpg;*.jpeg|Soubor TIFF (*.tif)|*.tif";

// The extension of a filter entry's first pattern, "" for "*" or none.
QString FilterExtension(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf('(');
    const QString first = filter.mid(open + 1).section(' ', 0, 0).remove(')');
    return first.startsWith(QLatin1String("*.")) && first.lastIndexOf('*') == 0 ? first.mid(2) : QString();
}

// An entry as the dialog shows it when it hides the patterns.
QString FilterDescription(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf(QLatin1String(" ("));
    return open > 0 && filter.endsWith(')') ? filter.left(open).trimmed() : filter;
}

bool SamePicture(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    const std::size_t rowBytes = std::size_t(a.Width()) * 3;
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), rowBytes) != 0)
            return false;
    }
    return true;
}

QImage BitmapToClipboardImage(const TBitmap& picture, const TIntRect& r)
{
    // 24 bits per pixel, as the picture is.
    QImage image(r.Width(), r.Height(), QImage::Format_RGB888);
    for (int y = 0; y < r.Height(); ++y) {
        const std::uint8_t* src = picture.ScanLine(r.Top + y) + std::size_t(r.Left) * 3;
        uchar* dst = image.scanLine(y);
        for (int x = 0; x < r.Width(); ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return image;
}

TBitmap CopyRect(const TBitmap& picture, const TIntRect& r)
{
    TBitmap result(r.Width(), r.Height(), TPixelFormat::pf24bit);
    for (int y = 0; y < r.Height(); ++y)
        std::memcpy(result.ScanLine(y), picture.ScanLine(r.Top + y) + std::size_t(r.Left) * 3,
                    std::size_t(r.Width()) * 3);
    return result;
}

TBitmap ImageToBitmap(const QImage& source)
{
    TBitmap::CheckSize(source.width(), source.height(), TPixelFormat::pf24bit);
    const QImage image = source.convertToFormat(QImage::Format_BGR888);
    TBitmap result(image.width(), image.height(), TPixelFormat::pf24bit);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(result.ScanLine(y), image.constScanLine(y), std::size_t(image.width()) * 3);
    return result;
}

} // namespace

std::function<TBitmap(const std::string&)> TfrmTwain::PictureFileLoader = LoadPictureFile;

QCursor ProgramCursor(int id)
{
    switch (id) {
    case crKvSelect: {
        static const QCursor cursor(QPixmap(QStringLiteral(":/cursors/KVSELECT.xpm")), 10, 10);
        return cursor;
    }
    case crKvMove: {
        static const QCursor cursor(QPixmap(QStringLiteral(":/cursors/KVMOVE.xpm")), 15, 15);
        return cursor;
    }
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

TfrmTwain::TfrmTwain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmTwain"));
    pictureOptions_ = std::make_unique<TPictureOptions>();
    pictureOptions_->OnNameChange = [this](const std::string& name) { SetPictureCaption(name); };
    progressSink_ = std::make_unique<TWindowProgressSink>(this);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateCentralArea();
    sbStatus_ = new TfrStatus(this);
    sbStatus_->setObjectName(QStringLiteral("sbStatus"));
    setStatusBar(sbStatus_);
    RetranslateUi();
    resize(900, 650);

    SetSelection({});
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdatePasteAction(); });
    UpdatePasteAction();

    EnablePictureActions(false);
    acEditUndo->setEnabled(false);
    undoKind_ = ukNothing;
    fitToWindow_ = true;
    SetZoom(1);
    // Checked at design: toggling it here starts with the preview hidden.
    TogglePreview();
    SetPictureCaption(std::string());

    fileDrag_ = std::make_unique<TFileDrag>(this);
    fileDrag_->OnDrop = [this](TFileDrag* sender) { FileDropped(sender); };
    SaveFileNameChooser = RunSaveDialog;

    // Keys reach the window before its controls.
    qApp->installEventFilter(this);

    // A second copy of the program finds us by this class.
    SetX11WindowClass(static_cast<unsigned long>(winId()), "kavelo", "TfrmTwain");
}

TfrmTwain::~TfrmTwain()
{
    qApp->removeEventFilter(this);
    if (cameraPanel_)
        cameraPanel_->OnPictureCaptured = nullptr;
    if (compress_)
        compress_->JpegSaveConfirmed = nullptr;
}

int TfrmTwain::ActionTag(const QAction* action)
{
    return action->property("Tag").toInt();
}

void TfrmTwain::RunCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        TErrorBox::Show(QString::fromUtf8(e.what()));
    }
}

void TfrmTwain::CreateActions()
{
    for (const TActionDef& def : ActionDefs) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(def.Name));
        action->setProperty("Tag", def.Tag);
        action->setShortcut(def.Shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setCheckable(def.Checkable);
        action->setChecked(def.Checked);
        action->setIcon(ToolIcon(QString::fromLatin1(def.Name)));
        this->*def.Member = action;
        actions_.push_back(action);
        addAction(action);
    }
    auto command = [this](QAction* action, void (TfrmTwain::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
    };
    auto hook = [this](QAction* action, std::function<void()> TfrmTwain::*handler) {
        connect(action, &QAction::triggered, this, [this, handler] {
            RunCommand([this, handler] {
                if (this->*handler)
                    (this->*handler)();
            });
        });
    };
    connect(acFileExit, &QAction::triggered, this, &QWidget::close);
    OnFileOpen = [this] { FileOpen(); };
    OnFileSave = [this] { FileSave(); };
    hook(acFileOpen, &TfrmTwain::OnFileOpen);
    hook(acFileSave, &TfrmTwain::OnFileSave);
    hook(acFilePrint, &TfrmTwain::OnFilePrint);
    hook(acFilePrintSetup, &TfrmTwain::OnFilePrintSetup);
    hook(acFileInfo, &TfrmTwain::OnFileInfo);
    command(acEditFlip, &TfrmTwain::EditFlip);
    command(acEditMirror, &TfrmTwain::EditMirror);
    command(acEditRotate90, &TfrmTwain::EditRotate90);
    command(acEditRotate270, &TfrmTwain::EditRotate270);
    hook(acEditResize, &TfrmTwain::OnEditResize);
    hook(acEditColorBlance, &TfrmTwain::OnEditColorBalance);
    hook(acEditContrast, &TfrmTwain::OnEditContrast);
    command(acEditUndo, &TfrmTwain::UndoLastChange);
    command(acEditCopy, &TfrmTwain::CopySelection);
    command(acEditPaste, &TfrmTwain::Paste);
    // Checkable actions: Qt has already toggled the state when they run.
    command(acEditSelect, &TfrmTwain::SelectModeChanged);
    command(acShowZoomAll, &TfrmTwain::ZoomAllChanged);
    command(acShowPreview, &TfrmTwain::PreviewChanged);
    command(acEditSelectAll, &TfrmTwain::SelectAll);
    command(acEditCrop, &TfrmTwain::Crop);
    command(acCapture, &TfrmTwain::Capture);
    connect(acShowZoom, &QAction::triggered, this, [this] { SetZoom(1); });
    command(acShowZoomPlus, &TfrmTwain::ZoomIn);
    command(acShowZoomMinus, &TfrmTwain::ZoomOut);
    command(acHelpContents, &TfrmTwain::ShowHelp);
    command(acHelpAbout, &TfrmTwain::ShowAbout);
}

void TfrmTwain::CreateMenus()
{
    mnuFile_ = menuBar()->addMenu(QString());
    mnuFile_->setObjectName(QStringLiteral("mnuFile"));
    mnuFile_->addActions({acFileOpen, acFileSave});
    mnuFile_->addSeparator();
    mnuFile_->addAction(acCapture);
    mnuFile_->addSeparator();
    mnuFile_->addActions({acFilePrintSetup, acFilePrint});
    mnuFile_->addSeparator();
    mnuFile_->addAction(acFileExit);

    mnuEdit_ = menuBar()->addMenu(QString());
    mnuEdit_->setObjectName(QStringLiteral("mnuEdit"));
    mnuEdit_->addActions({acEditUndo, acEditPaste, acEditSelectAll, acEditSelect});
    mnuEdit_->addSeparator();
    mnuEdit_->addActions({acEditFlip, acEditMirror, acEditRotate90, acEditRotate270, acEditCrop, acEditResize});
    mnuEdit_->addSeparator();
    mnuEdit_->addActions({acEditColorBlance, acEditContrast});

    mnuView_ = menuBar()->addMenu(QString());
    mnuView_->setObjectName(QStringLiteral("mnuView"));
    mnuView_->addActions({acFileInfo, acShowPreview});
    mnuView_->addSeparator();
    mnuView_->addActions({acShowZoomMinus, acShowZoomAll, acShowZoom, acShowZoomPlus});

    mnuHelp_ = menuBar()->addMenu(QString());
    mnuHelp_->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp_->addActions({acHelpContents, acHelpAbout});
}

void TfrmTwain::CreateToolBar()
{
    toolBar_ = addToolBar(QString());
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->addActions({acFileOpen, acFileSave, acFilePrint, acFileInfo});
    toolBar_->addSeparator();
    toolBar_->addActions({acEditUndo, acEditCopy, acEditPaste});
    toolBar_->addSeparator();
    toolBar_->addAction(acCapture);
    toolBar_->addSeparator();
    toolBar_->addActions(
        {acEditSelect, acEditFlip, acEditMirror, acEditRotate90, acEditRotate270, acEditCrop, acEditResize});
    toolBar_->addSeparator();
    toolBar_->addActions({acEditColorBlance, acEditContrast});
    toolBar_->addSeparator();
    toolBar_->addActions({acShowZoomMinus, acShowZoomAll, acShowZoom, acShowZoomPlus});
    toolBar_->addSeparator();
    toolBar_->addAction(acShowPreview);
}

void TfrmTwain::CreateCentralArea()
{
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlPreview_ = new QWidget(central);
    pnlPreview_->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview_->setFixedWidth(105);
    auto* preview = new QVBoxLayout(pnlPreview_);
    preview->setContentsMargins(7, 6, 7, 6);
    preview->setSpacing(4);
    lblPreview_ = new QLabel(pnlPreview_);
    preview->addWidget(lblPreview_);
    frmPreview_ = new QFrame(pnlPreview_);
    frmPreview_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frmPreview_->setLineWidth(1);
    frmPreview_->setFixedSize(90, 120);
    imgPreview_ = new QLabel(frmPreview_);
    imgPreview_->setObjectName(QStringLiteral("imgPreview"));
    imgPreview_->setGeometry(1, 1, 88, 118);
    imgPreview_->setAlignment(Qt::AlignCenter);
    preview->addWidget(frmPreview_);
    auto addPair = [&](QLabel*& caption, QLabel*& value, const char* name) {
        caption = new QLabel(pnlPreview_);
        value = new QLabel(pnlPreview_);
        value->setObjectName(QString::fromLatin1(name));
        preview->addSpacing(4);
        preview->addWidget(caption);
        preview->addWidget(value);
    };
    addPair(lblWidthCaption_, lblSizeX_, "lblSizeX");
    addPair(lblHeightCaption_, lblSizeY_, "lblSizeY");
    addPair(lblZoomCaption_, lblZoom_, "lblZoom");
    lblZoom_->setText(QStringLiteral("100%"));
    preview->addStretch(1);
    layout->addWidget(pnlPreview_);

    scrollBox_ = new TPictureView(central);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox1"));
    scrollBox_->SetPicture(&picture_);
    layout->addWidget(scrollBox_, 1);
    setCentralWidget(central);

    connect(scrollBox_, &TPictureView::BoxResized, this, [this] { UpdateView(); });
    connect(scrollBox_, &TPictureView::PaintBoxPressed, this, &TfrmTwain::PaintBoxPressed);
    connect(scrollBox_, &TPictureView::PaintBoxMoved, this, &TfrmTwain::PaintBoxMoved);
    connect(scrollBox_, &TPictureView::PaintBoxReleased, this, &TfrmTwain::PaintBoxReleased);
    connect(scrollBox_, &TPictureView::PaintBoxDoubleClicked, this, [this] { PaintBoxDoubleClicked(); });
}

void TfrmTwain::RetranslateUi()
{
    for (const TActionDef& def : ActionDefs) {
        QAction* action = this->*def.Member;
        action->setText(tr(def.Caption));
        const QString hint = tr(def.Hint);
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    mnuFile_->setTitle(tr("&Soubor"));
    mnuEdit_->setTitle(tr("&Upravit"));
    mnuView_->setTitle(tr("&Zobrazit"));
    mnuHelp_->setTitle(tr("&Nápověda"));
    toolBar_->setWindowTitle(tr("Nástroje"));
    lblPreview_->setText(tr("Náhled"));
    lblWidthCaption_->setText(tr("Šířka:"));
    lblHeightCaption_->setText(tr("Výška:"));
    lblZoomCaption_->setText(tr("Zvětšení"));
}

void TfrmTwain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
    } else if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized())
            MinimizeApplication();
        else if (!minimizedWithUs_.empty())
            RestoreApplication();
    }
    QMainWindow::changeEvent(event);
}

// Minimising the main window takes every window of the program with it.
void TfrmTwain::MinimizeApplication()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || w->isMinimized() || w->windowType() == Qt::Popup)
            continue;
        minimizedWithUs_.emplace_back(w);
        w->showMinimized();
    }
}

void TfrmTwain::RestoreApplication()
{
    auto windows = std::move(minimizedWithUs_);
    minimizedWithUs_.clear();
    for (const QPointer<QWidget>& w : windows) {
        if (w && w->isMinimized())
            w->showNormal();
    }
}

QProgressBar* TfrmTwain::ProgressBar() const
{
    return sbStatus_->ProgressBar();
}

TProgressSink& TfrmTwain::ProgressSink()
{
    return *progressSink_;
}

// --- picture record and caption

void TfrmTwain::SetPictureCaption(const std::string& name)
{
    const QString text = QString::fromStdString(name);
    if (sbStatus_)
        sbStatus_->SetPanelText(0, text);
    // Set by code, not translated.
    setWindowTitle(text.isEmpty() ? QString::fromLatin1(WindowCaption)
                                  : QString::fromLatin1(WindowCaption) + " - " + text);
}

void TfrmTwain::EnablePictureActions(bool enabled)
{
    for (QAction* action : actions_) {
        if (ActionTag(action) == 1)
            action->setEnabled(enabled);
    }
}

// --- view

void TfrmTwain::UpdateView()
{
    if (updatingView)
        return;
    updatingView = true;
    struct TReset {
        ~TReset() { updatingView = false; }
    } reset;

    const QSize box = scrollBox_->size();
    const TViewLayout v =
        ComputeViewLayout(picture_.Width(), picture_.Height(), box.width(), box.height(), fitToWindow_, zoomFactor_);
    zoomFactor_ = v.ZoomFactor;
    scrollBox_->SetImageGeometry(QRect(v.Left, v.Top, v.Width, v.Height));
    UpdateCursor();
    if (!picture_.Empty()) {
        const int percent = ZoomPercent(v.Width, picture_.Width());
        lblZoom_->setText(QStringLiteral("%1%").arg(percent));
        sbStatus_->SetPanelText(3, QStringLiteral("Zoom: %1%").arg(percent));
    }
    scrollBox_->PictureChanged();
}

void TfrmTwain::UpdateCursor()
{
    int cursor = 0;
    if (acEditSelect->isChecked()) {
        cursor = crKvSelect;
    } else {
        const QRect image = scrollBox_->ImageGeometry();
        if (image.width() > scrollBox_->width() || image.height() > scrollBox_->height())
            cursor = crKvMove;
    }
    paintBoxCursor_ = cursor;
    scrollBox_->viewport()->setCursor(ProgramCursor(cursor));
}

void TfrmTwain::SetZoom(double factor)
{
    zoomFactor_ = factor;
    fitToWindow_ = false;
    acShowZoomAll->setChecked(false);
    UpdateView();
}

void TfrmTwain::ZoomIn()
{
    if (zoomFactor_ >= 1000)
        return;
    SetZoom(zoomFactor_ * 1.2);
}

void TfrmTwain::ZoomOut()
{
    if (zoomFactor_ <= 0.1)
        return;
    SetZoom(zoomFactor_ / 1.2);
}

void TfrmTwain::ToggleZoomAll()
{
    acShowZoomAll->setChecked(!acShowZoomAll->isChecked());
    ZoomAllChanged();
}

void TfrmTwain::ZoomAllChanged()
{
    fitToWindow_ = acShowZoomAll->isChecked();
    UpdateView();
}

void TfrmTwain::TogglePreview()
{
    acShowPreview->setChecked(!acShowPreview->isChecked());
    PreviewChanged();
}

void TfrmTwain::PreviewChanged()
{
    pnlPreview_->setVisible(acShowPreview->isChecked());
    if (acShowPreview->isChecked())
        UpdateInfo();
}

void TfrmTwain::UpdateInfo()
{
    if (picture_.Empty())
        imgPreview_->clear();
    sbStatus_->SetPanelText(2, QStringLiteral("%1 x %2").arg(picture_.Width()).arg(picture_.Height()));
    sbStatus_->SetPanelText(1, QString::fromStdString(pictureOptions_->SizeText()));
    if (picture_.Width() != 0 && acShowPreview->isChecked()) {
        const TSize size = ThumbnailSize(picture_.Width(), picture_.Height());
        // Sampled, not scaled as a whole: cheap even for a very large picture.
        const QImage thumbnail =
            TPictureView::RenderPart(picture_, QSize(size.Width, size.Height), QRect(0, 0, size.Width, size.Height));
        imgPreview_->setPixmap(QPixmap::fromImage(thumbnail));
        imgPreview_->setProperty("thumbnailSize", QSize(size.Width, size.Height));
        lblSizeX_->setText(QStringLiteral("%1 pixels").arg(picture_.Width()));
        lblSizeY_->setText(QStringLiteral("%1 pixels").arg(picture_.Height()));
        PaintBoxDoubleClicked();
        scrollBox_->viewport()->update();
    }
}

// --- changes and undo

void TfrmTwain::BeginChange(int kind)
{
    pictureOptions_->Modified = true;
    ++ChangeCount;
    Saved = false;
    acEditUndo->setEnabled(true);
    acEditSelect->setChecked(true);
    SelectModeChanged();
    // Keep the window painted; user input waits until the edit is done, so a
    // second command cannot change the picture under this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (kind != ukNothing)
        undoKind_ = kind;
    if (kind == ukCopy) {
        undoCopy_ = picture_;
        undoCopy_.SetPixelFormat(TPixelFormat::pf24bit);
    }
}

void TfrmTwain::UndoLastChange()
{
    if (undoKind_ == ukNothing)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int c = ChangeCount;
    ChangeCount = c - 2;
    switch (undoKind_) {
    case ukMirror:
        EditMirror();
        break;
    case ukFlip:
        EditFlip();
        break;
    case ukRotateLeft:
        EditRotate270();
        break;
    case ukRotateRight:
        EditRotate90();
        break;
    case ukCopy:
        ChangeCount = c - 1;
        picture_ = undoCopy_;
        picture_.SetPixelFormat(TPixelFormat::pf24bit);
        scrollBox_->PictureChanged();
        UpdateInfo();
        break;
    default:
        break;
    }
    acEditUndo->setEnabled(false);
    undoKind_ = ukNothing;
    if (ChangeCount == 0)
        pictureOptions_->Modified = false;
    EnablePictureActions(!picture_.Empty());
    UpdateView();
}

void TfrmTwain::AssignPicture(TBitmap&& picture)
{
    picture_ = std::move(picture);
    picture_.SetPixelFormat(TPixelFormat::pf24bit);
    scrollBox_->PictureChanged();
}

// --- lossless geometry: undone by the inverse command, so no copy is kept

void TfrmTwain::GeometryCommand(int kind, const std::function<TBitmap(TProgressSink*)>& operation, bool relayout)
{
    QProgressBar* bar = sbStatus_->ProgressBar();
    bar->setGeometry(sbStatus_->rect());
    bar->show();
    bar->raise();
    struct THide {
        QProgressBar* Bar;
        ~THide() { Bar->hide(); }
    } hide{bar};
    // The new picture first: should it fail, no change is recorded, so undo
    // cannot apply an inverse to a picture that was never turned.
    TBitmap result = operation(progressSink_.get());
    BeginChange(kind);
    AssignPicture(std::move(result));
    UpdateInfo();
    if (relayout)
        UpdateView();
    else
        scrollBox_->PictureChanged();
}

void TfrmTwain::ResizePictureTo(int width, int height)
{
    QProgressBar* bar = sbStatus_->ProgressBar();
    bar->setGeometry(sbStatus_->rect());
    bar->show();
    bar->raise();
    struct THide {
        QProgressBar* Bar;
        ~THide() { Bar->hide(); }
    } hide{bar};
    // The new picture is made before anything is recorded, so a failure
    // leaves picture, undo and change count as they were.
    TBitmap resized = ResizePicture(picture_, width, height, progressSink_.get());
    BeginChange(ukCopy);
    AssignPicture(std::move(resized));
    UpdateInfo();
    UpdateView();
}

void TfrmTwain::ApplyAdjustment(const TAdjustValues& values)
{
    if (values.AllZero() || picture_.Empty())
        return;
    TBitmap adjusted = ApplyAdjustments(picture_, values);
    BeginChange(ukCopy);
    AssignPicture(std::move(adjusted));
    UpdateInfo();
}

void TfrmTwain::EditFlip()
{
    GeometryCommand(ukFlip, [this](TProgressSink* p) { return FlipReverse(true, false, picture_, p); }, false);
}

void TfrmTwain::EditMirror()
{
    GeometryCommand(ukMirror, [this](TProgressSink* p) { return FlipReverse(false, true, picture_, p); }, false);
}

void TfrmTwain::EditRotate90()
{
    GeometryCommand(ukRotateLeft, [this](TProgressSink* p) { return Rotate90(90, picture_, p); }, true);
}

void TfrmTwain::EditRotate270()
{
    GeometryCommand(ukRotateRight, [this](TProgressSink* p) { return Rotate90(270, picture_, p); }, true);
}

// --- progress

void TfrmTwain::OperationProgress(int phase, int percent)
{
    QProgressBar* bar = sbStatus_->ProgressBar();
    if (phase == kProgressWorking) {
        if (!bar->isVisible()) {
            bar->setGeometry(sbStatus_->rect());
            bar->show();
            bar->raise();
        }
        // Repainting is the slow part; only when the figure moves.
        if (percent != lastProgressPercent_) {
            lastProgressPercent_ = percent;
            bar->setValue(percent);
            bar->repaint();
        }
    } else if (phase == kProgressFinished) {
        bar->hide();
        bar->setValue(0);
        lastProgressPercent_ = -1;
    }
}

bool TfrmTwain::event(QEvent* event)
{
    switch (static_cast<int>(event->type())) {
    case WM_OPERATION_PROGRESS: {
        auto* e = static_cast<TOperationProgressEvent*>(event);
        OperationProgress(e->Phase, e->Percent);
        return true;
    }
    case WM_RELOAD_CONFIGURATION:
        RunCommand([this] { ReloadConfiguration(); });
        return true;
    case QEvent::WindowActivate:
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
    if (TOptions* options = Options())
        options->Reload();
    if (cameraPanel_)
        cameraPanel_->ReloadConfiguration();
    for (const auto& hook : ReloadHooks) {
        if (hook)
            hook();
    }
}

// --- start-up wiring

void TfrmTwain::SetCameraPanel(TCameraPanelLink* panel)
{
    cameraPanel_ = panel;
}

void TfrmTwain::SetCompressDialog(TfrmCompress* dialog)
{
    if (compress_) {
        compress_->JpegSaveConfirmed = nullptr;
        disconnect(compress_, nullptr, this, nullptr);
    }
    compress_ = dialog;
    if (!dialog)
        return;
    dialog->JpegSaveConfirmed = [this] { RunCommand([this] { JpegSaveConfirmed(); }); };
    connect(dialog, &QDialog::rejected, this, [this] { SaveAbandoned(); });
}

TfrmCompress* TfrmTwain::CompressDialog() const
{
    return compress_;
}

void TfrmTwain::SetCommandLine(const QStringList& arguments)
{
    arguments_ = arguments;
}

void TfrmTwain::AddDialog(QWidget* dialog)
{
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
        saveFolder_ = options->SaveFolder;
    UpdateView();
    pictureOptions_->SetFileName(std::string());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasImage())
        acEditPaste->setEnabled(true);
    EnablePictureActions(!picture_.Empty());
}

void TfrmTwain::FirstActivationWork()
{
    if (!firstActivation_)
        return;
    firstActivation_ = false;
    showMaximized();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (cameraPanel_)
        cameraPanel_->OnPictureCaptured = [this](TCameraPanelLink* sender) {
            RunCommand([this, sender] { PictureCaptured(sender); });
        };
    const bool noCamera =
        !arguments_.isEmpty() && arguments_.first().compare(QLatin1String("-NOCAMERA"), Qt::CaseInsensitive) == 0;
    if (!arguments_.isEmpty() && arguments_.last().compare(QLatin1String("-NOCAMERA"), Qt::CaseInsensitive) != 0)
        RunCommand([this] { LoadPicture(arguments_.last()); });
    if (noCamera)
        return;
    if (cameraPanel_)
        cameraPanel_->ShowPanel();
}

// --- picture sources

void TfrmTwain::PictureCaptured(TCameraPanelLink* sender)
{
    if (!sender || !sender->CapturedGraphic)
        return;
    pictureOptions_->Modified = false;
    ChangeCount = 0;
    std::unique_ptr<TBitmap> graphic = std::move(sender->CapturedGraphic);
    AssignPicture(std::move(*graphic));
    graphic.reset();
    lblSizeX_->setText(QStringLiteral("%1 pixels").arg(picture_.Width()));
    lblSizeY_->setText(QStringLiteral("%1 pixels").arg(picture_.Height()));
    Saved = false;
    const std::vector<std::uint8_t>& raw = sender->RawPicture();
    pictureOptions_->SetFileName(sender->CapturedFileName);
    pictureOptions_->FileSize = static_cast<long long>(raw.size());
    std::size_t position = 0;
    pictureOptions_->ReadMetadataFromStream(raw.data(), raw.size(), position);
    UpdateInfo();
    EnablePictureActions(true);
    acShowZoomAll->setChecked(false);
    ToggleZoomAll();
    UpdateView();
    undoCopy_ = TBitmap();
    acEditUndo->setEnabled(false);
    undoKind_ = ukNothing;
    sender->MinimizePanel();
}

void TfrmTwain::LoadPicture(const QString& path)
{
    if (!PictureFileLoader)
        throw Exception("Cannot open " + QFileInfo(path).fileName().toStdString() + ": no picture reader is available");
    TBitmap loaded = PictureFileLoader(path.toStdString());
    pictureOptions_->Modified = true;
    ChangeCount = 100;
    AssignPicture(std::move(loaded));
    const QFileInfo info(path);
    pictureOptions_->SetFileName(info.fileName().toStdString());
    pictureOptions_->FileSize = info.size();
    pictureOptions_->ReadMetadataFromFile(path.toStdString());
    Saved = false;
    acEditUndo->setEnabled(false);
    undoKind_ = ukNothing;
    acShowZoomAll->setChecked(false);
    ToggleZoomAll();
    UpdateInfo();
    SetSelection({});
    if (acEditSelect->isChecked())
        ToggleSelect();
    EnablePictureActions(true);
    UpdateView();
}

void TfrmTwain::FileOpen()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(DesignFilterToQt(
        tr("Všechny obrázky (*.jpg;*.jpeg;*.bmp,*.tif)|*.jpg;*.jpeg;*.bmp;*.tif;*.tiff|Obrázky JPEG "
           "(*.jpg,*.jpeg)|*.jpg;*.jpeg|Obrázky TIFF (*.tif)|*.tif;*.tiff|Bitmapy (*.bmp)|*.bmp")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadPicture(dialog.selectedFiles().first());
}

// --- saving

TSaveDialogAnswer TfrmTwain::RunSaveDialog(QWidget* parent, const TSaveDialogRequest& request)
{
    QFileDialog dialog(parent, request.Title);
    // The same dialog everywhere, with the behaviour below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    dialog.setNameFilters(request.Filters);
    const int start = std::clamp(request.FilterIndex, 1, int(std::max<qsizetype>(request.Filters.size(), 1)));
    if (!request.Filters.isEmpty())
        dialog.selectNameFilter(request.Filters[start - 1]);
    if (!request.Folder.isEmpty())
        dialog.setDirectory(request.Folder);
    dialog.selectFile(request.FileName);

    // A name typed without an extension gets the default one, unless the
    // file type shown offers other extensions only: then its own, so that
    // what is written is what the list promised.
    auto suffixFor = [&](int entry) {
        const QString filter = request.Filters.value(entry - 1);
        const QString patterns = filter.mid(filter.lastIndexOf('(') + 1);
        if (request.DefaultExt.isEmpty() || patterns.contains("*." + request.DefaultExt + ' ') ||
            patterns.contains("*." + request.DefaultExt + ')'))
            return request.DefaultExt;
        const QString own = FilterExtension(filter);
        return own.isEmpty() ? request.DefaultExt : own;
    };
    dialog.setDefaultSuffix(suffixFor(start));
    TSaveDialogAnswer answer;
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        // The dialog names the entry as shown, without its pattern group.
        answer.ChosenFilter = 0;
        for (qsizetype i = 0; i < request.Filters.size(); ++i) {
            if (request.Filters[i] == filter || FilterDescription(request.Filters[i]) == filter)
                answer.ChosenFilter = int(i) + 1;
        }
        dialog.setDefaultSuffix(suffixFor(answer.ChosenFilter));
    });
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return answer;
        const QString path = dialog.selectedFiles().first();
        const QFileInfo info(path);
        if (info.absoluteDir().exists() && !info.isDir()) {
            answer.Path = path;
            return answer;
        }
        QMessageBox::warning(&dialog, request.Title,
                             QStringLiteral("The folder \"%1\" does not exist.").arg(info.absolutePath()));
    }
}

void TfrmTwain::FileSave()
{
    if (picture_.Empty())
        return;
    // TIFF is offered only for the camera's own TIFF bytes: there is no TIFF encoder.
    const bool offerTiff = pictureOptions_->FormatIndex() == 1 && !pictureOptions_->Modified;
    TSaveDialogRequest request;
    request.Title = tr("Uložit obrázek");
    request.Filters = DesignFilterToQt(QString::fromLatin1(offerTiff ? JpegTiffFilter : JpegFilter));
    request.FilterIndex = offerTiff ? 2 : 1;
    request.Folder = lastSaveFolder_.isEmpty() ? QString::fromStdString(saveFolder_) : lastSaveFolder_;
    request.FileName = QFileInfo(QString::fromStdString(pictureOptions_->FileName)).completeBaseName();
    request.DefaultExt = defaultExt_;
    const TSaveDialogAnswer answer = SaveFileNameChooser ? SaveFileNameChooser(this, request) : TSaveDialogAnswer{};
    if (answer.ChosenFilter == 1)
        defaultExt_ = QStringLiteral("jpg");
    else if (answer.ChosenFilter == 2)
        defaultExt_ = QStringLiteral("tif");
    if (answer.Path.isEmpty()) {
        SaveAbandoned();
        return;
    }
    lastSaveFolder_ = QFileInfo(answer.Path).absolutePath();
    if (pictureOptions_->Modified)
        SaveEncoded(answer.Path);
    else
        SavePicture(answer.Path);
}

void TfrmTwain::SavePicture(const QString& target)
{
    const std::string path = target.toStdString();
    if (!cameraPanel_ || TPictureOptions::FormatIndex(path) != pictureOptions_->FormatIndex()) {
        SaveEncoded(target);
        return;
    }
    // The whole stream, from its first byte, through a temporary file: a
    // failed write leaves an existing file as it was.
    const std::vector<std::uint8_t>& raw = cameraPanel_->RawPicture();
    try {
        WriteFileAtomically(path, raw.data(), raw.size());
    } catch (...) {
        pictureOptions_->SetFileName(QFileInfo(target).fileName().toStdString());
        SaveAbandoned();
        throw;
    }
    Saved = true;
    pictureOptions_->SetFileName(QFileInfo(target).fileName().toStdString());
    if (ExitRequested)
        CloseAfterSave();
}

void TfrmTwain::SaveEncoded(const QString& target)
{
    if (TPictureOptions::FormatIndex(target.toStdString()) == 0) {
        StartJpegSave(target);
        return;
    }
    // No TIFF encoder: nothing is written, and the program must not end as
    // if it had been.
    SaveAbandoned();
}

void TfrmTwain::StartJpegSave(const QString& target)
{
    if (!compress_)
        throw Exception("The image quality window is not available");
    // Hidden first, so that a window still open from an earlier save counts
    // as opened anew and forgets what it measured of the older picture.
    compress_->hide();
    compress_->SourceImage = picture_;
    compress_->SourceImage.SetPixelFormat(TPixelFormat::pf24bit);
    compress_->TargetFileName = target.toStdString();
    compress_->show();
    compress_->raise();
    compress_->activateWindow();
}

void TfrmTwain::JpegSaveConfirmed()
{
    if (!compress_)
        return;
    const std::string target = compress_->TargetFileName;
    try {
        compress_->SaveResultImage();
    } catch (...) {
        SaveAbandoned();
        throw;
    }
    // The dialog works on a copy taken when it opened; a picture edited or
    // replaced since is not what the file holds, so it stays unsaved.
    if (!SamePicture(compress_->SourceImage, picture_)) {
        SaveAbandoned();
        return;
    }
    Saved = true;
    pictureOptions_->SetFileName(QFileInfo(QString::fromStdString(target)).fileName().toStdString());
    if (ExitRequested)
        CloseAfterSave();
}

// A save that ends without a file: a later close must ask again.
void TfrmTwain::SaveAbandoned()
{
    ExitRequested = false;
}

void TfrmTwain::CloseAfterSave()
{
    if (inExitSave_)
        closeAfterExitSave_ = true; // the close request being handled goes through
    else
        close();
}

// --- dropped files

void TfrmTwain::FileDropped(TFileDrag* sender)
{
    if (!sender || sender->FileCount() <= 0)
        return;
    const QString name = sender->Files.first();
    const QString ext = "." + QFileInfo(name).suffix().toUpper();
    static const QStringList accepted = {".JPG", ".JPEG", ".BMP", ".TIF"};
    if (!accepted.contains(ext))
        return;
    RunCommand([this, name] { LoadPicture(name); });
}

void TfrmTwain::Capture()
{
    if (!cameraPanel_)
        return;
    cameraPanel_->SetMaximized(cameraPanel_->FullScreenChecked());
    cameraPanel_->ShowPanel();
}

// --- selection, crop, copy, paste

void TfrmTwain::SetSelection(const TIntRect& rect)
{
    selection_ = rect;
    acEditCrop->setEnabled(!rect.Empty());
    acEditCopy->setEnabled(!rect.Empty());
    scrollBox_->SetOutline(rect);
}

void TfrmTwain::ToggleSelect()
{
    acEditSelect->setChecked(!acEditSelect->isChecked());
    SelectModeChanged();
}

void TfrmTwain::SelectModeChanged()
{
    if (acEditSelect->isChecked()) {
        UpdateCursor();
        return;
    }
    UpdateCursor();
    SetSelection({});
}

void TfrmTwain::SelectAll()
{
    const QRect image = scrollBox_->ImageGeometry();
    SetSelection({0, 0, image.width(), image.height()});
    scrollBox_->viewport()->update();
}

void TfrmTwain::PaintBoxDoubleClicked()
{
    SetSelection({});
}

void TfrmTwain::EscapePressed()
{
    if (acEditSelect->isChecked())
        ToggleSelect();
    if (!selection_.Empty())
        SetSelection({});
}

void TfrmTwain::Crop()
{
    const QRect image = scrollBox_->ImageGeometry();
    const TIntRect r =
        MapSelectionToPicture(selection_, picture_.Width(), picture_.Height(), image.width(), image.height());
    if (r.Empty())
        return;
    BeginChange(ukCopy);
    try {
        AssignPicture(CopyRect(picture_, r));
    } catch (...) {
        SetSelection({});
        throw;
    }
    SetSelection({});
    UpdateInfo();
    UpdateView();
}

void TfrmTwain::CopySelection()
{
    const QRect image = scrollBox_->ImageGeometry();
    const TIntRect r =
        MapSelectionToPicture(selection_, picture_.Width(), picture_.Height(), image.width(), image.height());
    if (r.Empty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(BitmapToClipboardImage(picture_, r));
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
    TBitmap pasted = ImageToBitmap(image);
    BeginChange(ukCopy);
    AssignPicture(std::move(pasted));
    pictureOptions_->SetFileName("noname");
    if (acEditSelect->isChecked())
        ToggleSelect();
    SetSelection({});
    UpdateInfo();
    EnablePictureActions(true);
    UpdateView();
}

// --- mouse on the picture

void TfrmTwain::PaintBoxPressed(QPoint pos, QPoint globalPos, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    if (acEditSelect->isChecked()) {
        SetSelection({pos.x(), pos.y(), pos.x(), pos.y()});
        anchor_ = pos;
    } else {
        panPoint_ = globalPos;
    }
}

void TfrmTwain::PaintBoxMoved(QPoint pos, QPoint globalPos, Qt::MouseButtons buttons)
{
    if (!(buttons & Qt::LeftButton))
        return;
    if (acEditSelect->isChecked()) {
        const QRect image = scrollBox_->ImageGeometry();
        TIntRect r = selection_;
        r.Right = std::clamp(pos.x(), 0, image.width());
        r.Bottom = std::clamp(pos.y(), 0, image.height());
        SetSelection(r);
        anchor_ = pos;
    } else if (panPoint_ != QPoint(0, 0) && !panning_) {
        // Scrolling moves the picture under the cursor; ignore the moves it causes.
        panning_ = true;
        const QPoint delta = globalPos - panPoint_;
        scrollBox_->ScrollBy(-delta.x(), -delta.y());
        panPoint_ = globalPos;
        panning_ = false;
    }
}

void TfrmTwain::PaintBoxReleased(QPoint, QPoint, Qt::MouseButton)
{
    panPoint_ = QPoint(0, 0);
    if (acEditSelect->isChecked()) {
        acEditSelect->setChecked(false);
        UpdateCursor();
    }
}

// --- keys

bool TfrmTwain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this && !QApplication::activeModalWidget())
            return HandlePreviewKey(static_cast<QKeyEvent*>(event));
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmTwain::HandlePreviewKey(QKeyEvent* event)
{
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        EscapePressed();
        return true;
    case Qt::Key_Down:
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
        if (!keypad)
            return false;
        RunCommand([this] { ZoomIn(); });
        return true;
    case Qt::Key_Minus:
        if (!keypad)
            return false;
        RunCommand([this] { ZoomOut(); });
        return true;
    case Qt::Key_F1:
        RunCommand([this] { ShowHelp(); });
        return true;
    default:
        return false;
    }
}

void TfrmTwain::ShowHelp()
{
    if (OnShowHelp)
        OnShowHelp();
}

void TfrmTwain::ShowAbout()
{
    if (OnShowAbout)
        OnShowAbout();
}

// --- closing

void TfrmTwain::closeEvent(QCloseEvent* event)
{
    if (ExitRequested || picture_.Empty() || Saved) {
        event->accept();
        emit Closed();
        return;
    }
    QMessageBox::StandardButton answer;
    if (AskSaveBeforeExit) {
        answer = AskSaveBeforeExit();
    } else {
        // The question is in English whatever the interface language.
        answer = QMessageBox::question(this, QString::fromLatin1(WindowCaption),
                                       QStringLiteral("Save the image before exit?"),
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    }
    switch (answer) {
    case QMessageBox::No:
        event->accept();
        emit Closed();
        break;
    case QMessageBox::Yes: {
        ExitRequested = true;
        inExitSave_ = true;
        closeAfterExitSave_ = false;
        acFileSave->trigger();
        inExitSave_ = false;
        // Closed when the file was written right away; a save through the
        // quality dialog closes the window once its file is written.
        if (closeAfterExitSave_) {
            event->accept();
            emit Closed();
        } else {
            event->ignore();
        }
        break;
    }
    default:
        event->ignore();
        break;
    }
}
