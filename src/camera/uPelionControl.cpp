/*
 * Implements the camera control panel window, which owns a TCameraSession and passes operator
 * presses, keys, timer ticks and device changes to it through RunCommand. After each command,
 * RunCommand replays a configuration reload or device change that was put off while a sequence
 * ran. The session calls back into the window for messages, progress bars, the wait box, the live
 * video's geometry and captured pictures. The constructor builds the widgets, then the video
 * adapter and session, then ties the widgets to the session's control models in Bind. An
 * application-wide event filter catches keys, video-area resizes and double-clicks.
 */
#include "camera/uPelionControl.h"

#include "camera/PanelCalibration.h"

#include "camera/ControlBinding.h"
#include "camera/FocusAidButtons.h"
#include "camera/FocusAidMemory.h"
#include "config/uOptionsObject.h"
#include "camera/LiveVideoAdapter.h"
#include "camera/PanelKeys.h"
#include "camera/PanelLayout.h"
#include "camera/PanelVideoSettings.h"
#include "camera/StackCapture.h"
#include "camera/uCameraWait.h"
#include "common/Exception.h"
#include "capture/DeviceControlsUi.h"
#include "capture/VCap.h"
#include "shell/AppMessage.h"
#include "shell/CommandLine.h"
#include "shell/ErrorBox.h"
#include "shell/HHComp.h"
#include "shell/WindowPlacement.h"
#include "shell/uProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// How often the timer runs the session's TimerTick, once SetPollingTimer has started it.
constexpr int PollingInterval = 2500; // ms

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

// Both Return and the keypad's Enter count as Enter, and any key not listed becomes Other.
TPanelKey PanelKeyOf(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TPanelKey::Enter;
    case Qt::Key_Escape:
        return TPanelKey::Escape;
    case Qt::Key_F1:
        return TPanelKey::F1;
    case Qt::Key_F2:
        return TPanelKey::F2;
    case Qt::Key_Control:
        return TPanelKey::Control;
    case Qt::Key_Alt:
        return TPanelKey::Alt;
    case Qt::Key_F:
        return TPanelKey::F;
    case Qt::Key_H:
        return TPanelKey::H;
    default:
        return TPanelKey::Other;
    }
}

// Letters typed into a text field are text, not commands.
bool TypingText()
{
    // Only an editable combo box takes typed text; a fixed one lets its letters act as commands.
    QWidget* w = QApplication::focusWidget();
    if (const auto* combo = qobject_cast<QComboBox*>(w))
        return combo->isEditable();
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w)
           || qobject_cast<QPlainTextEdit*>(w);
}

} // namespace

TfrmPelionControl::TfrmPelionControl(TOptions& options, TfrmProgress* progress, const std::string& libraryPath,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), labels_(std::make_unique<TDesignLabels>()), progress_(progress)
{
    setObjectName(QStringLiteral("frmPelionControl"));
    // Without a progress window from the caller, the panel makes and owns one, so progress_ is
    // never null afterwards.
    if (!progress_) {
        ownProgress_ = std::make_unique<TfrmProgress>();
        progress_ = ownProgress_.get();
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateToolBand();
    CreateVideoArea();
    CreatePages();
    // The aid buttons use the capture widget's focus aid, so CreateVideoArea must already have
    // made Cap.
    AidButtons = new TFocusAidButtons(ToolBand, Cap->FocusAid());
    RestoreFocusAidSettings(Cap->FocusAid(), TOptions::ConfigXmlPath());
    auto* band = static_cast<QBoxLayout*>(ToolBand->layout());
    // Each insert at count()-1 goes before the band's last item and after the one inserted just
    // before it, so the spacing, the focus button and the exposure button keep this order.
    band->insertSpacing(band->count() - 1, 12);
    band->insertWidget(band->count() - 1, AidButtons->btnFocusAid);
    band->insertWidget(band->count() - 1, AidButtons->btnExposureAid);
    layout->addWidget(ToolBand);
    layout->addWidget(pnlVideo, 1);
    layout->addWidget(PageControl);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(PollingInterval);
    // Each tick runs through RunCommand, so a deferred reload or device change can follow it.
    connect(Timer1, &QTimer::timeout, this, [this] { RunCommand(&TCameraSession::TimerTick); });

    UsePanelVideoSettings(*Cap);

    // The program's own path is dropped, so only the real arguments reach TCommandLine::Parse.
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    video_ = std::make_unique<TLiveVideoAdapter>(*Cap);
    // The property page of "USB 2.0" sticks is driven as a child of the panel.
    video_->OnReadPageButton = [this](const std::string& caption) {
        return ::ReadPageButton(Cap->VideoCaptureFilter(), this, QString::fromStdString(caption));
    };
    video_->OnClickPageButton = [this](const std::string& caption) {
        return ::ClickPageButton(Cap->VideoCaptureFilter(), this, QString::fromStdString(caption));
    };
    video_->OnResetInputDefaults = [this] { return ::ResetInputDefaults(*Cap, this); };
    Cap->OnDevicesChanged = [this] { DevicesChanged(); };
    // The session is handed this window and the video adapter, so both exist first; Bind needs the
    // session, so it follows.
    session_ = std::make_unique<TCameraSession>(*this, options, video_.get(), libraryPath,
                                                TCommandLine::Parse(arguments).DebugLog);
    Bind();
    CreateSpecimenRecord(options);
    CreateStackCapture(options);
    RetranslateUi();

    // The window's size follows the screen's resolution.
    const TPanelMetrics metrics = PanelMetricsFor(logicalDpiX());
    PageControl->setFixedHeight(metrics.SettingsHeight);
    setMinimumSize(metrics.MinWidth, metrics.ClientHeight);
    resize(metrics.Width, metrics.ClientHeight);
    FitWidth();
    // Captions change with the session (profiles, the stack's count): the width follows.
    ToolBand->installEventFilter(this);
    CentreOnScreen(this);

    // The session starts only once the window is built, bound and sized.
    RunGuarded([this] { session_->FormCreate(); });

    // Keys reach the window before its controls. The filter sees every
    // object's events, so the video area's and the zoom slider's as well.
    qApp->installEventFilter(this);
}

TfrmPelionControl::~TfrmPelionControl()
{
    // The application-wide filter is removed first, so no event reaches this window while it is
    // being taken apart.
    qApp->removeEventFilter(this);
    Timer1->stop();
    try {
        // Nothing may leave a destructor, so any failure from FormDestroy is swallowed.
        session_->FormDestroy();
    } catch (...) {
        // The program ends; a file that cannot be written is left as it was.
    }
    // The session goes before the video adapter it was given a pointer to.
    session_.reset();
    video_.reset();
}

// --- texts

void TfrmPelionControl::ShowCalibrations(const std::vector<std::string>& names, int current)
{
    calibration_->Show(names, current);
}

void TfrmPelionControl::RetranslateUi()
{
    calibration_->Retranslate();
    // Once the session has set a caption, a language change keeps it rather than restoring the
    // default title.
    if (session_->Caption().empty())
        setWindowTitle(tr("Ovládací panel digitálního fotoaparátu"));
    RetranslateSpecimenRecord();
    StackChanged(); // its caption and counter in the new language
    btnConnect->setText(tr("Připojit"));
    btnConnect->setToolTip(tr("Připojit kameru"));
    btnLCD->setText(tr("Živý obraz"));
    btnLCD->setToolTip(tr("Živý obraz"));
    ToolButton2->setText(tr("Obnovit"));
    ToolButton2->setToolTip(tr("Obnovit živý obraz"));
    bbRefreshLCD->setToolTip(tr("Obnovit živý obraz"));
    btnErase->setText(tr("Smazat"));
    btnErase->setToolTip(tr("Smazat paměťovou kartu"));
    btnSetup->setText(tr("Nastavení"));
    btnSetup->setToolTip(tr("Nastavení"));
    btnStandard->setText(tr("Standard"));
    btnStandard->setToolTip(tr("Vybrat profil Standard"));
    btnMicroscope->setText(tr("Mikroskop"));
    btnMicroscope->setToolTip(tr("Vybrat profil Mikroskop"));
    btnMakro->setText(tr("Makro"));
    btnMakro->setToolTip(tr("Vybrat profil Makro"));
    btnUser->setText(tr("Vlastní"));
    btnUser->setToolTip(tr("Vybrat profil Vlastní"));
    btnCapture->setText(tr("     Nasnímat     "));
    btnCapture->setToolTip(tr("Nasnímat obrázek"));
    bbCapture->setToolTip(tr("Nasnímat obrázek"));
    btnFullscreen->setText(tr("Celá obrazovka"));
    btnFullscreen->setToolTip(tr("Zvětšit obraz na celou obrazovku"));
    // The full-screen button keeps the session's own hint when it has one.
    if (session_->LiveImage.acFullscreen.Hint().empty())
        bbFullscreen->setToolTip(tr("Zvětšit obraz na celou obrazovku"));
    AidButtons->Retranslate();
    PageControl->setTabText(0, tr("Snímek"));
    PageControl->setTabText(1, tr("Živý obraz"));

    TDesignLabels& l = *labels_;
    l.Resolution->setText(tr("Kvalita"));
    l.Sensitivity->setText(tr("Citlivost"));
    l.WB->setText(tr("Vyvážení bílé barvy"));
    l.Flash->setText(tr("Režim blesku"));
    l.CameraMode->setText(tr("Režim ostření"));
    l.Metering->setText(tr("Měření expozice"));
    lblExposureAdjustment->setText(tr("Korekce expozice"));
    l.Zoom->setText(tr("Zoom"));
    l.ZoomMin->setText(tr("Min"));
    l.ZoomMax->setText(tr("Max"));
    l.Shutter->setText(tr("Expoziční čas"));
    l.Aperture->setText(tr("Clona"));
    l.Focus->setText(tr("Zaostření"));
    l.Adjustments[0]->setText(tr("Jas"));
    l.Adjustments[1]->setText(tr("Kontrast"));
    l.Adjustments[2]->setText(tr("Odstín"));
    l.Adjustments[3]->setText(tr("Sytost"));
    l.BorderZoom->setText(tr("Okraje"));
    btnDefault->setText(tr("Původní hodnoty"));

    // The lists whose items are design texts show them translated.
    for (QComboBox* box : {cbFlash, cbCameraMode, cbExposureMetering}) {
        // The blocker keeps the renaming from emitting change signals back into the bound models.
        const QSignalBlocker block(box);
        for (int i = 0; i < box->count(); ++i)
            box->setItemText(i, ItemText(box, i));
    }
}

// Picks the design text by combo box and index and translates it. An index out of range gives an
// empty string, and any box other than the flash and focus-mode boxes uses the metering texts. For
// example, index 2 of cbCameraMode gives tr("Manuální").
QString TfrmPelionControl::ItemText(const QComboBox* box, int index) const
{
    // QT_TR_NOOP only marks the texts for translation; tr translates the one picked below.
    static const char* const flash[] = {QT_TR_NOOP("Auto "), QT_TR_NOOP("Vynucený"), QT_TR_NOOP("Vypnutý"),
                                        QT_TR_NOOP("Redukce č. očí")};
    static const char* const focusMode[] = {QT_TR_NOOP("Makro"), QT_TR_NOOP("Auto"), QT_TR_NOOP("Manuální")};
    static const char* const metering[] = {QT_TR_NOOP("Digitální QVM"), QT_TR_NOOP("Bodové"),
                                           QT_TR_NOOP("Manuální"), QT_TR_NOOP("Priorita času"),
                                           QT_TR_NOOP("Priorita clony")};
    auto pick = [index](const auto& texts) -> const char* {
        return index >= 0 && index < static_cast<int>(std::size(texts)) ? texts[index] : "";
    };
    if (box == cbFlash)
        return tr(pick(flash));
    if (box == cbCameraMode)
        return tr(pick(focusMode));
    return tr(pick(metering));
}

// --- the models in their widgets

void TfrmPelionControl::Bind()
{
    // Ties every widget to the session's model of it, then connects each command button so a press
    // runs its command through RunCommand.
    TCameraSession& s = *session_;
    TLiveImage& live = s.LiveImage;

    // Each button: the command it runs, its own model (Tag, enabled) and what it does.
    struct TCommandButton {
        TActionItem& Action;
        TControlState& Model;
        QAbstractButton* Button;
        std::function<void()> Run;
    };
    // Refresh, capture and full screen each have two buttons; buttons that share an action are
    // grouped below, so one BindAction serves both.
    const TCommandButton buttons[] = {
        {s.acConnect, s.btnConnect, btnConnect, [this] { session_->acConnectExecute(); }},
        {s.acLCD, s.btnLCD, btnLCD, [this] { session_->acLCDExecute(); }},
        {s.acRefreshLCD, s.ToolButton2, ToolButton2, [this] { session_->acRefreshLCDExecute(); }},
        {s.acRefreshLCD, s.bbRefreshLCD, bbRefreshLCD, [this] { session_->acRefreshLCDExecute(); }},
        {s.acDeleteCard, s.btnErase, btnErase, [this] { session_->acDeleteCardExecute(); }},
        {s.acSetup, s.btnSetup, btnSetup, [this] { emit SetupRequested(); }},
        {s.acStandard, s.btnStandard, btnStandard, [this] { session_->acStandardExecute(0); }},
        {s.acMicroscope, s.btnMicroscope, btnMicroscope, [this] { session_->acStandardExecute(1); }},
        {s.acMakro, s.btnMakro, btnMakro, [this] { session_->acStandardExecute(2); }},
        {s.acUser, s.btnUser, btnUser, [this] { session_->acStandardExecute(3); }},
        {s.acCapture, s.btnCapture, btnCapture, [this] { session_->acCaptureExecute(); }},
        {s.acCapture2, s.bbCapture, bbCapture, [this] { session_->acCaptureExecute(); }},
        {live.acFullscreen, live.btnFullscreen, btnFullscreen, [this] { session_->acFullscreenExecute(); }},
        {live.acFullscreen, s.bbFullscreen, bbFullscreen, [this] { session_->acFullscreenExecute(); }},
    };
    // Keyed by the action's address, so the two entries for acRefreshLCD, for instance, end up in
    // one list.
    std::map<TActionItem*, std::vector<QAbstractButton*>> byAction;
    for (const TCommandButton& b : buttons)
        byAction[&b.Action].push_back(b.Button);
    for (auto& [action, list] : byAction)
        BindAction(*action, list);
    for (const TCommandButton& b : buttons) {
        BindButton(b.Model, b.Button);
        // A press runs the command; the command decides the button's checked state.
        connect(b.Button, &QAbstractButton::clicked, this,
                [this, button = b.Button, action = &b.Action, run = b.Run] {
                    // Qt has already toggled a checkable button by the time clicked fires; setting
                    // it back to the action's state leaves any change to the command and the
                    // model.
                    if (button->isCheckable())
                        button->setChecked(action->Checked());
                    RunCommand(run);
                });
    }
    BindWidget(s.ToolBand, ToolBand);

    // For each box, makes a text function that ignores the model's item and shows the translated
    // design text for its index.
    auto translated = [this](QComboBox* box) {
        return [this, box](int index, const TListItem&) { return ItemText(box, index); };
    };
    BindList(s.cbResolution, cbResolution);
    BindList(s.cbSensitivity, cbSensitivity);
    BindList(s.cbWB, cbWB);
    BindList(s.cbFlash, cbFlash, translated(cbFlash));
    BindList(s.cbCameraMode, cbCameraMode, translated(cbCameraMode));
    BindList(s.cbExposureMetering, cbExposureMetering, translated(cbExposureMetering));
    BindList(s.cbExposureAdjustment, cbExposureAdjustment);
    BindLabel(s.lblExposureAdjustment, lblExposureAdjustment);
    BindSlider(s.tbZoom, tbZoom);
    BindSlider(s.tbShutter, tbShutter);
    BindList(s.cbAperture, cbAperture);
    BindLabel(s.lblShutter, labels_->Shutter);
    BindLabel(s.Label33, Label33);
    BindLabel(s.lblAperture, labels_->Aperture);
    BindSlider(s.tbFocus, tbFocus);
    BindLabel(s.lblFocus, labels_->Focus);
    BindLabel(s.lblFocusNear, labels_->FocusNear);
    BindLabel(s.lblFocusFar, labels_->FocusFar);
    BindSlider(live.tbBrightness, tbBrightness);
    BindSlider(live.tbContrast, tbContrast);
    BindSlider(live.tbHue, tbHue);
    BindSlider(live.tbSaturation, tbSaturation);
    BindSlider(live.tbBorderZoom, tbBorderZoom);
    BindButton(live.btnDefault, btnDefault);
    // The default button has no action of its own, so it is connected here and not in the table.
    connect(btnDefault, &QPushButton::clicked, this,
            [this] { RunCommand([this] { session_->LiveImage.btnDefaultClick(); }); });
}

// --- commands

void TfrmPelionControl::RunCommand(void (TCameraSession::*command)())
{
    // Wraps a session member, such as &TCameraSession::TimerTick, so it takes the same guarded
    // path as other commands.
    RunCommand([this, command] { (session_.get()->*command)(); });
}

void TfrmPelionControl::RunCommand(const std::function<void()>& command)
{
    RunGuarded(command);
    // A reload that arrived while a sequence ran follows it.
    if (reloadPending_ && session_->Idle()) {
        reloadPending_ = false;
        RunGuarded([this] { session_->ReloadConfiguration(); });
    }
    if (devicesPending_ && session_->Idle())
        DevicesChanged();
}

void TfrmPelionControl::DevicesChanged()
{
    // A capture sequence lets paint events run; the live video must not
    // come back in the middle of it.
    if (!session_ || !session_->Idle()) {
        devicesPending_ = true;
        return;
    }
    // The flag is cleared before the work, so a later change reported during it is queued again
    // rather than lost.
    devicesPending_ = false;
    // Before the panel was first shown its live video is not set up; showing it does that.
    if (shown_)
        RunGuarded([this] { session_->LiveImage.DevicesChanged(); });
    pnlVideoResize();
    Cap->update();
    // Runs even before the first showing, so the video geometry and listeners stay current.
    emit VideoDevicesChanged();
}

void TfrmPelionControl::ReloadConfiguration()
{
    // A reload during a sequence is only noted; RunCommand runs it once the session is idle.
    if (!session_->Idle()) {
        reloadPending_ = true;
        return;
    }
    RunGuarded([this] { session_->ReloadConfiguration(); });
}

void TfrmPelionControl::StoreSettings()
{
    session_->StoreSettings();
    KeepFocusAidSettings(Cap->FocusAid(), TOptions::ConfigXmlPath());
}

void TfrmPelionControl::GraphConfigClosed()
{
    RunGuarded([this] { session_->LiveImage.GraphConfigClosed(); });
}

void TfrmPelionControl::AddFrontDialog(QWidget* dialog)
{
    // Each dialog is held by QPointer, so one deleted later turns null and event() skips it.
    if (dialog)
        frontDialogs_.emplace_back(dialog);
}

// --- showing, closing, activation

void TfrmPelionControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show that the program requests starts FormShow; a spontaneous show from the window
    // system does not.
    if (event->spontaneous())
        return;
    // After the window is on the screen: connecting may ask and show progress.
    if (!session_->LiveImage.Switching())
        QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TfrmPelionControl::FormShow()
{
    FitWidth();
    // The window may have been hidden again before the queued call ran.
    if (!isVisible())
        return;
    lblProfiles->setText(QStringLiteral("Profiles"));
    // From here on, DevicesChanged also passes device changes to the live image.
    shown_ = true;
    RunCommand([this] { session_->FormShow(); });
    PageControl->setCurrentWidget(tsCamera);
    pnlVideoResize();
}

void TfrmPelionControl::closeEvent(QCloseEvent* event)
{
    // A sequence that runs finishes first; the camera must not go from under it.
    if (!session_->Idle()) {
        // Ignoring the close keeps the window, and the camera, until the sequence ends.
        event->ignore();
        return;
    }
    if (LogView)
        HideLogView();
    // The log view is closed first, which also writes the session's log file.
    RunGuarded([this] { session_->FormClose(); });
    event->accept();
}

void TfrmPelionControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
        FitWidth();
    }
}

void TfrmPelionControl::FitWidth()
{
    // Never narrower than its controls need: longer texts or a larger font widen it.
    // The tool band's whole captions count: squeezed, they would be cut short.
    const int needed = std::max(ToolBand->sizeHint().width(), PageControl->minimumSizeHint().width());
    const int least = std::max(PanelMetricsFor(logicalDpiX()).MinWidth, needed);
    setMinimumWidth(least);
    if (width() < least)
        resize(least, height());
}

bool TfrmPelionControl::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Whenever the panel is activated, its front dialogs that are still open are raised above
        // it again.
        for (const QPointer<QWidget>& w : frontDialogs_) {
            if (w && w->isVisible())
                w->raise();
        }
    }
    return QWidget::event(event);
}

// --- the main window's commands

const std::vector<std::uint8_t>& TfrmPelionControl::RawPicture() const
{
    return session_->RawPicture.Bytes();
}

void TfrmPelionControl::ShowPanel()
{
    // The first showing goes through show(), so showEvent starts FormShow; later calls only
    // restore and bring the window forward.
    if (!isVisible()) {
        show();
        return;
    }
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TfrmPelionControl::MinimizePanel()
{
    setWindowState(windowState() | Qt::WindowMinimized);
}

bool TfrmPelionControl::FullScreenChecked() const
{
    return session_->LiveImage.FullScreen();
}

void TfrmPelionControl::SetMaximized(bool maximized)
{
    // The panel's full screen is the window's; its "maximised" state.
    setWindowState(maximized ? Qt::WindowFullScreen : Qt::WindowNoState);
}

// --- the video area

bool TfrmPelionControl::eventFilter(QObject* watched, QEvent* event)
{
    // The zoom marker is placed over the slider, so it moves whenever the slider does.
    if (watched == tbZoom && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        PlaceZoomMarker();
    // A layout request arrives when the band's captions change its size hint.
    if (watched == ToolBand && event->type() == QEvent::LayoutRequest)
        FitWidth();
    if (watched == pnlVideo) {
        if (event->type() == QEvent::Resize) {
            PlaceFullScreenParts();
            pnlVideoResize();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            RunCommand(&TCameraSession::acFullscreenExecute);
            // Returning true keeps the double-click from the video area.
            return true;
        }
    }
    // Keys count only for widgets in this window and only while no modal window, such as the wait
    // box, is open; if HandleKey returns false, the event goes on as usual.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this && !QApplication::activeModalWidget() && HandleKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmPelionControl::pnlVideoResize()
{
    // The session gives a rectangle when it lays out the video itself. Otherwise the capture
    // widget fills the panel only if it has no size yet, there is no video or the device is lost,
    // and it keeps its place in any other case.
    const std::optional<TVideoRect> r = session_->LiveImage.VideoLayout(pnlVideo->width(), pnlVideo->height());
    if (r)
        Cap->setGeometry(r->Left, r->Top, r->Width, r->Height);
    else if (Cap->geometry().isEmpty() || NoVideo() || session_->LiveImage.DeviceLost())
        Cap->setGeometry(pnlVideo->rect());
    if (LogView)
        LogView->setGeometry(pnlVideo->rect());
}

void TfrmPelionControl::PlaceFullScreenParts()
{
    pnlFullscreenCapture->move(0, 0);
    // The strip runs from FullScreenStripLeft to the right edge; std::max keeps the width at 0
    // when the panel is narrower than that offset.
    pnlFullscreenProgress->setGeometry(FullScreenStripLeft, 0, std::max(0, pnlVideo->width() - FullScreenStripLeft),
                                       FullScreenStripHeight);
    pnlFullscreenCapture->raise();
    pnlFullscreenProgress->raise();
}

void TfrmPelionControl::VideoLayoutChanged()
{
    pnlVideoResize();
}

void TfrmPelionControl::SetFullScreenWindow(bool fullScreen)
{
    if (fullScreen) {
        // The normal bounds are kept so leaving full screen restores them; isValid skips the
        // restore when none were recorded.
        normalBounds_ = geometry();
        ToolBand->hide();
        PageControl->hide();
        pnlFullscreenCapture->show();
        // Without a window manager the state alone moves nothing; a move
        // after it would end it.
        if (QScreen* s = screen())
            setGeometry(s->geometry());
        setWindowState(Qt::WindowFullScreen);
        raise();
        activateWindow();
    } else {
        pnlFullscreenCapture->hide();
        pnlFullscreenProgress->hide();
        ToolBand->show();
        PageControl->show();
        setWindowState(Qt::WindowNoState);
        if (normalBounds_.isValid())
            setGeometry(normalBounds_);
    }
    PlaceFullScreenParts();
    update();
}

// --- keys and the debug log

bool TfrmPelionControl::HandleKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers m = event->modifiers();
    // TypingText lets PanelKeyCommand leave letter keys to a focused text field.
    const TPanelKeyEvent key{PanelKeyOf(event->key()), event->type() == QEvent::KeyPress, event->isAutoRepeat(),
                             (m & Qt::ControlModifier) != 0, (m & Qt::AltModifier) != 0, TypingText()};
    switch (PanelKeyCommand(key, session_->LiveImage.FullScreen(), LogView != nullptr)) {
    case TPanelKeyCommand::Capture:
        RunCommand(&TCameraSession::acCaptureExecute);
        return true;
    case TPanelKeyCommand::LeaveFullScreen:
        RunCommand(&TCameraSession::acFullscreenExecute);
        return true;
    case TPanelKeyCommand::Help:
        ShowHelpContents();
        return true;
    case TPanelKeyCommand::ShowLog:
        ShowLogView();
        return true;
    case TPanelKeyCommand::HideLog:
        HideLogView();
        return true;
    case TPanelKeyCommand::ToggleFocusAid:
        AidButtons->ToggleFocus();
        return true;
    case TPanelKeyCommand::ToggleExposureAid:
        AidButtons->ToggleExposure();
        return true;
    case TPanelKeyCommand::None:
        break;
    }
    return false;
}

void TfrmPelionControl::ShowLogView()
{
    // A second request while the log is shown does nothing.
    if (LogView)
        return;
    LogView = new QListWidget(pnlVideo);
    LogView->setObjectName(QStringLiteral("LogView"));
    LogView->setGeometry(pnlVideo->rect());
    // The log takes the live video's place in the panel; HideLogView shows the video again.
    Cap->hide();
    for (const std::string& line : session_->LogLines())
        LogView->addItem(Text(line));
    LogView->scrollToBottom();
    LogView->show();
    LogView->raise();
}

void TfrmPelionControl::HideLogView()
{
    // Focus moves to the window first, so it does not stay on the list being deleted.
    setFocus();
    delete LogView;
    LogView = nullptr;
    session_->WriteLogFile();
    Cap->show();
}

// --- the window's part of the session's sequences

void TfrmPelionControl::ShowMessage(const std::string& text, TPanelMessageKind kind)
{
    ShowAppMessage(Text(text), static_cast<int>(kind));
}

TPanelAnswer TfrmPelionControl::AskYesNoCancel(const std::string& text)
{
    // Plain text keeps the session's message from being read as markup, and No is the default, so
    // Enter does not confirm; any result other than Yes or No counts as Cancel.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kavelo"), Text(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TPanelAnswer::Yes;
    case QMessageBox::No:
        return TPanelAnswer::No;
    default:
        return TPanelAnswer::Cancel;
    }
}

void TfrmPelionControl::ShowProgressWindow(const std::string& label, int maximum)
{
    progress_->Label1->setText(Text(label));
    progress_->pbScan->setRange(0, maximum);
    // Hiding and showing again makes the window start anew even when it is already visible.
    progress_->hide(); // shown anew: the bar starts at 0, centred
    progress_->show();
    progress_->raise();
}

bool TfrmPelionControl::ProgressWindowVisible() const
{
    return progress_->isVisible();
}

void TfrmPelionControl::CloseProgressWindow()
{
    progress_->hide();
}

void TfrmPelionControl::SetProgressLabel(const std::string& label)
{
    progress_->Label1->setText(Text(label));
    // repaint draws at once, since a running sequence may not return to the event loop before the
    // next step.
    progress_->Label1->repaint();
}

void TfrmPelionControl::StepProgressWindow()
{
    progress_->pbScan->StepIt();
    progress_->pbScan->repaint();
}

void TfrmPelionControl::ShowFullScreenProgress(int maximum)
{
    pbFullscreen->setRange(0, maximum);
    pbFullscreen->setValue(0);
    PlaceFullScreenParts();
    pnlFullscreenProgress->show();
}

void TfrmPelionControl::StepFullScreenProgress()
{
    pbFullscreen->StepIt();
    pbFullscreen->repaint();
}

void TfrmPelionControl::HideFullScreenProgress()
{
    pnlFullscreenProgress->hide();
}

void TfrmPelionControl::ProcessEvents()
{
    // Painting and timers; the operator's input waits for the sequence.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmPelionControl::ShowLiveVideo(bool shown)
{
    // While the log view is shown, the video stays hidden whatever the session asks.
    Cap->setVisible(shown && !LogView);
}

void TfrmPelionControl::PictureCaptured()
{
    // The picture is safe only once the main window has taken it; a failure
    // goes back to the session, which leaves the picture in the camera.
    if (StackTakesCapture())
        return;
    // The graphic moves out of the session. If the handler throws, the graphic is dropped and the
    // exception goes back to the session.
    CapturedGraphic = std::move(session_->CapturedGraphic);
    CapturedFileName = session_->CapturedFileName;
    try {
        if (!OnPictureCaptured)
            throw Exception("No window takes the picture.");
        OnPictureCaptured(this);
    } catch (...) {
        CapturedGraphic.reset();
        throw;
    }
    CapturedGraphic.reset();
}

void TfrmPelionControl::ShowCameraWait(const std::string& label)
{
    // The wait box is made on first use and reused; as a child of this window, it goes with it.
    if (!waitBox_)
        waitBox_ = new TfrmCameraWait(this);
    waitBox_->ShowWait(Text(label));
}

bool TfrmPelionControl::ProcessCameraWait()
{
    // Without a visible wait box there is nothing to cancel, so only painting and timers run and
    // false is returned.
    if (!waitBox_ || !waitBox_->isVisible()) {
        ProcessEvents();
        return false;
    }
    // The wait box is modal: the operator's input reaches only its Cancel button.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return waitBox_->Cancelled();
}

void TfrmPelionControl::HideCameraWait()
{
    if (waitBox_)
        waitBox_->HideWait();
}

void TfrmPelionControl::SetPollingTimer(bool running)
{
    if (running)
        Timer1->start();
    else
        Timer1->stop();
}

// Removing "\\s*t+" drops the time zone letters together with the spaces before them; for example,
// "HH:mm:ss t" becomes "HH:mm:ss".
std::string TfrmPelionControl::TimeText()
{
    // The system's long time format without its time zone.
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return locale.toString(QTime::currentTime(), format.trimmed()).toStdString();
}

void TfrmPelionControl::SetCaption(const std::string& caption)
{
    setWindowTitle(Text(caption));
}

void TfrmPelionControl::ShowZoomMarker(bool shown)
{
    ZoomMarker->setVisible(shown);
    PlaceZoomMarker();
}

void TfrmPelionControl::PlaceZoomMarker()
{
    // The marker sits three quarters along the slider and is centred on its height, in tsCamera's
    // coordinates; for example, a slider 200 wide at x 40 puts it at x 190.
    const QPoint slider = tbZoom->mapTo(tsCamera, QPoint(0, 0));
    ZoomMarker->move(slider.x() + tbZoom->width() * 3 / 4, slider.y() + (tbZoom->height() - ZoomMarkerHeight) / 2);
    ZoomMarker->raise();
}
