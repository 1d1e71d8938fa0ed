// The camera panel's window design: its widgets with their names, layout
// and texts. The behaviour is in uPelionControl.cpp.

#include "camera/uPelionControl.h"

#include "camera/PanelCalibration.h"

#include "capture/VCap.h"
#include "shell/ToolIcons.h"
#include "shell/uProgress.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Smallest width and height, in pixels, of a tool band command button. CommandButton sets them
// only as a minimum, so a button grows past 56 wide only when its caption asks for more.
constexpr int CommandButtonWidth = 56;
constexpr int CommandButtonHeight = 36;

} // namespace

// Makes a flat tool band button with a 16 by 16 icon above its caption. The caption is not set
// here. NoFocus means a click leaves the keyboard focus where it was.
QToolButton* TfrmPelionControl::CommandButton(QWidget* parent, const char* name, const char* icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(ToolIcon(QString::fromLatin1(icon)));
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Wider only where a caption needs it.
    b->setMinimumSize(CommandButtonWidth, CommandButtonHeight);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

namespace {

// A captionless button of the full-screen toolbar, one pixel lower than it is wide. With
// FullScreenButtonSize 23 it is 23 by 22, the same height that CreateVideoArea gives the toolbar.
QToolButton* FullScreenButton(QWidget* parent, const char* name, const char* icon, int size)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(ToolIcon(QString::fromLatin1(icon)));
    b->setFixedSize(size, size - 1);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A list that asks for room for at least six characters plus an icon. Callers lower this for short
// lists: 4 for resolution, sensitivity and camera mode, 5 for exposure adjustment, 3 for aperture.
QComboBox* List(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(6);
    return c;
}

// A slider with ticks below a horizontal one and right of a vertical one. The shutter and focus
// sliders switch their ticks off again after this call.
QSlider* Slider(QWidget* parent, const char* name, Qt::Orientation orientation)
{
    auto* s = new QSlider(orientation, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setTickPosition(orientation == Qt::Horizontal ? QSlider::TicksBelow : QSlider::TicksRight);
    return s;
}

// A label with an optional object name; with none the object name stays empty, as for the live
// image page's labels. Only callers that set text get any, so most captions start blank.
QLabel* Caption(QWidget* parent, const char* name = nullptr)
{
    auto* l = new QLabel(parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

// Lays out the tool band from left to right: five commands, a 12 pixel gap, the profile caption, a
// 4 pixel gap, then the four profile buttons. CreateStackCapture later inserts btnStack right
// after btnSetup, and it finds btnSetup through this box layout.
void TfrmPelionControl::CreateToolBand()
{
    ToolBand = new QWidget(this);
    ToolBand->setObjectName(QStringLiteral("ToolBand"));
    auto* band = new QHBoxLayout(ToolBand);
    band->setContentsMargins(2, 2, 2, 2);
    band->setSpacing(0);

    btnConnect = CommandButton(ToolBand, "btnConnect", "acConnect");
    btnLCD = CommandButton(ToolBand, "btnLCD", "acLCD");
    // btnLCD toggles, unlike the other four commands beside it.
    btnLCD->setCheckable(true);
    ToolButton2 = CommandButton(ToolBand, "ToolButton2", "acRefreshLCD");
    btnErase = CommandButton(ToolBand, "btnErase", "acDeleteCard");
    btnSetup = CommandButton(ToolBand, "btnSetup", "acSetup");
    for (QToolButton* b : {btnConnect, btnLCD, ToolButton2, btnErase, btnSetup})
        band->addWidget(b);
    band->addSpacing(12);

    lblProfiles = Caption(ToolBand, "lblProfiles");
    lblProfiles->setText(QStringLiteral("Profile:")); // until the panel is first shown
    band->addWidget(lblProfiles);
    band->addSpacing(4);
    btnStandard = CommandButton(ToolBand, "btnStandard", "acStandard");
    btnMicroscope = CommandButton(ToolBand, "btnMicroscope", "acMicroscope");
    btnMakro = CommandButton(ToolBand, "btnMakro", "acMakro");
    btnUser = CommandButton(ToolBand, "btnUser", "acUser");
    for (QToolButton* b : {btnStandard, btnMicroscope, btnMakro, btnUser}) {
        b->setCheckable(true);
        band->addWidget(b);
    }
    // The stretch packs every button against the left edge instead of spreading them over the
    // band's width.
    band->addStretch(1);
}

// Builds the black video panel with three children: the live video control and two full-screen
// parts. The full-screen parts are a toolbar strip at the top left and a progress strip, and both
// start hidden.
void TfrmPelionControl::CreateVideoArea()
{
    pnlVideo = new QWidget(this);
    pnlVideo->setObjectName(QStringLiteral("pnlVideo"));
    pnlVideo->setAutoFillBackground(true);
    QPalette black = pnlVideo->palette();
    black.setColor(QPalette::Window, Qt::black);
    pnlVideo->setPalette(black);
    pnlVideo->setMinimumHeight(120);

    Cap = new TVideoCapture(pnlVideo);
    Cap->setObjectName(QStringLiteral("Cap"));
    Cap->SetColor(Qt::black);
    // At this point pnlVideo still has its size from construction, before any layout has run.
    // pnlVideoResize lays the live video out again when the area changes.
    Cap->setGeometry(pnlVideo->rect());
    // A double click on the live video runs the full-screen command through RunCommand, guarded
    // like a click on a button.
    Cap->OnDblClick = [this] { RunCommand(&TCameraSession::acFullscreenExecute); };

    pnlFullscreenCapture = new QWidget(pnlVideo);
    pnlFullscreenCapture->setObjectName(QStringLiteral("pnlFullscreenCapture"));
    pnlFullscreenCapture->setAutoFillBackground(true);
    auto* tools = new QHBoxLayout(pnlFullscreenCapture);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(0);
    bbCapture = FullScreenButton(pnlFullscreenCapture, "bbCapture", "acCapture", FullScreenButtonSize);
    bbRefreshLCD = FullScreenButton(pnlFullscreenCapture, "bbRefreshLCD", "acRefreshLCD", FullScreenButtonSize);
    bbFullscreen = FullScreenButton(pnlFullscreenCapture, "bbFullscreen", "acFullscreenReturn", FullScreenButtonSize);
    for (QToolButton* b : {bbCapture, bbRefreshLCD, bbFullscreen})
        tools->addWidget(b);
    tools->addStretch(1);
    // 3 × 23 = 69 pixels wide and 22 high, so the three buttons fill the strip exactly.
    // FullScreenStripLeft, 69, is where the progress strip may begin beside it.
    pnlFullscreenCapture->setGeometry(0, 0, FullScreenStripLeft, FullScreenButtonSize - 1);
    pnlFullscreenCapture->hide();

    pnlFullscreenProgress = new QWidget(pnlVideo);
    pnlFullscreenProgress->setObjectName(QStringLiteral("pnlFullscreenProgress"));
    auto* strip = new QHBoxLayout(pnlFullscreenProgress);
    strip->setContentsMargins(0, 0, 0, 0);
    pbFullscreen = new TStepProgressBar(pnlFullscreenProgress);
    pbFullscreen->setObjectName(QStringLiteral("pbFullscreen"));
    // The bar shows no percentage text; only its fill marks the steps.
    pbFullscreen->setTextVisible(false);
    strip->addWidget(pbFullscreen);
    pnlFullscreenProgress->hide();
}

// Both pages dereference labels_, so labels_ must already exist when this runs.
void TfrmPelionControl::CreatePages()
{
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsCamera = CreateCameraPage();
    tsLiveImage = CreateLiveImagePage();
    PageControl->addTab(tsCamera, QString());
    PageControl->addTab(tsLiveImage, QString());
    // Neither page shows a tab: the live image page is never reached.
    PageControl->tabBar()->hide();
    // Document mode drops the frame around the pages, so the page sits flat under the video area.
    PageControl->setDocumentMode(true);
}

// Grid columns 0–3 hold the lists and the zoom, column 4 the shutter block, column 5 the focus
// slider and column 6 the commands. Columns 4–6 each span rows 0–3.
QWidget* TfrmPelionControl::CreateCameraPage()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("tsCamera"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    TDesignLabels& l = *labels_;

    // Two rows of lists, each under its caption.
    auto place = [&](QLabel*& caption, QWidget* control, int row, int column, const char* name) {
        caption = Caption(page, name);
        grid->addWidget(caption, row, column);
        grid->addWidget(control, row + 1, column);
    };
    cbResolution = List(page, "cbResolution");
    cbSensitivity = List(page, "cbSensitivity");
    cbWB = List(page, "cbWB");
    cbFlash = List(page, "cbFlash");
    cbCameraMode = List(page, "cbCameraMode");
    cbExposureMetering = List(page, "cbExposureMetering");
    cbExposureAdjustment = List(page, "cbExposureAdjustment");
    cbResolution->setMinimumContentsLength(4);
    cbSensitivity->setMinimumContentsLength(4);
    cbCameraMode->setMinimumContentsLength(4);
    cbExposureAdjustment->setMinimumContentsLength(5);
    place(l.Resolution, cbResolution, 0, 0, "lblResolution");
    place(l.Sensitivity, cbSensitivity, 0, 1, "lblSensitivity");
    place(l.WB, cbWB, 0, 2, "lblWB");
    place(l.CameraMode, cbCameraMode, 2, 0, "lblCameraMode");
    place(l.Flash, cbFlash, 2, 1, "lblFlash");
    place(l.Metering, cbExposureMetering, 2, 2, "lblExposureMetering");
    // This caption goes into its own member rather than into labels_, so it can be addressed apart
    // from the design texts.
    place(lblExposureAdjustment, cbExposureAdjustment, 2, 3, "lblExposureAdjustment");

    // The zoom over the compensation, with its ends named.
    auto* zoom = new QWidget(page);
    auto* zoomRow = new QHBoxLayout(zoom);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(2);
    l.ZoomMin = Caption(zoom, "lblZoomMin");
    tbZoom = Slider(zoom, "tbZoom", Qt::Horizontal);
    l.ZoomMax = Caption(zoom, "lblZoomMax");
    zoomRow->addWidget(l.ZoomMin);
    zoomRow->addWidget(tbZoom, 1);
    zoomRow->addWidget(l.ZoomMax);
    // The zoom group takes column 3 of rows 0–1, above the exposure adjustment in rows 2–3.
    place(l.Zoom, zoom, 0, 3, "lblZoom");

    // Shutter speed and aperture, reached only with manual metering.
    auto* shutter = new QWidget(page);
    shutter->setObjectName(QStringLiteral("pnlShutter"));
    auto* shutterGrid = new QGridLayout(shutter);
    shutterGrid->setContentsMargins(0, 0, 0, 0);
    shutterGrid->setSpacing(0);
    l.Shutter = Caption(shutter, "lblShutter");
    Label33 = Caption(shutter, "Label33");
    Label33->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tbShutter = Slider(shutter, "tbShutter", Qt::Horizontal);
    tbShutter->setTickPosition(QSlider::NoTicks);
    l.Aperture = Caption(shutter, "lblAperture");
    cbAperture = List(shutter, "cbAperture");
    cbAperture->setMinimumContentsLength(3);
    shutterGrid->addWidget(l.Shutter, 0, 0, 1, 2);
    shutterGrid->addWidget(tbShutter, 1, 0);
    shutterGrid->addWidget(Label33, 1, 1);
    shutterGrid->addWidget(l.Aperture, 2, 0, 1, 2);
    shutterGrid->addWidget(cbAperture, 3, 0, 1, 2);
    tbShutter->setMinimumWidth(40);
    // Reserves the width of the text "1/4000" in the label's own font. The slider beside the label
    // then keeps its width as the shown speed changes.
    Label33->setMinimumWidth(Label33->fontMetrics().horizontalAdvance(QStringLiteral("1/4000")));
    grid->addWidget(shutter, 0, 4, 4, 1);

    // Manual focus: near at the top, infinity at the bottom.
    auto* focus = new QWidget(page);
    auto* focusColumn = new QVBoxLayout(focus);
    focusColumn->setContentsMargins(0, 0, 0, 0);
    focusColumn->setSpacing(0);
    l.Focus = Caption(focus, "lblFocus");
    l.FocusNear = Caption(focus, "lblFocusNear");
    tbFocus = Slider(focus, "tbFocus", Qt::Vertical);
    tbFocus->setTickPosition(QSlider::NoTicks);
    l.FocusFar = Caption(focus, "lblFocusFar");
    for (QLabel* label : {l.Focus, l.FocusNear, l.FocusFar})
        label->setAlignment(Qt::AlignHCenter);
    focusColumn->addWidget(l.Focus);
    focusColumn->addWidget(l.FocusNear);
    // The focus slider takes all the column's spare height; its captions stay at their natural
    // size above and below it.
    focusColumn->addWidget(tbFocus, 1, Qt::AlignHCenter);
    focusColumn->addWidget(l.FocusFar);
    grid->addWidget(focus, 0, 5, 4, 1);

    btnCapture = new QPushButton(page);
    btnCapture->setObjectName(QStringLiteral("btnCapture"));
    // The caption is centred with spaces: they may go where room is short.
    btnCapture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // Even though the policy lets the button shrink freely, it never gets narrower than 80 pixels.
    btnCapture->setMinimumWidth(80);
    QFont bold = btnCapture->font();
    bold.setBold(true);
    btnCapture->setFont(bold);
    btnFullscreen = new QPushButton(page);
    btnFullscreen->setObjectName(QStringLiteral("btnFullscreen"));
    btnFullscreen->setIcon(ToolIcon(QStringLiteral("acFullscreen")));
    auto* commands = new QVBoxLayout();
    commands->setSpacing(2);
    commands->addWidget(btnCapture, 1);
    commands->addWidget(btnFullscreen);
    // The calibration list goes under the capture and full-screen buttons. A choice there reaches
    // OnCalibrationChosen only when that is set; otherwise it goes nowhere.
    calibration_ = new TPanelCalibration(page);
    calibration_->OnChosen = [this](int index) {
        if (OnCalibrationChosen)
            OnCalibrationChosen(index);
    };
    commands->addWidget(calibration_->List());
    grid->addLayout(commands, 0, 6, 4, 1);
    // Only the list columns share spare width. The shutter, focus and command columns keep their
    // own sizes.
    for (int column : {0, 1, 2, 3})
        grid->setColumnStretch(column, 1);

    // The marker is a child of the page but not part of the grid, so its place is set apart from
    // the layout. It is 3 by 33 pixels and starts hidden.
    ZoomMarker = new QWidget(page);
    ZoomMarker->setObjectName(QStringLiteral("ZoomMarker"));
    ZoomMarker->setAutoFillBackground(true);
    QPalette highlight = ZoomMarker->palette();
    // Copies the style's highlight colour into the window role, so the auto-filled background
    // paints the bar in that colour.
    highlight.setColor(QPalette::Window, highlight.color(QPalette::Highlight));
    ZoomMarker->setPalette(highlight);
    ZoomMarker->resize(ZoomMarkerWidth, ZoomMarkerHeight);
    ZoomMarker->hide();
    return page;
}

QWidget* TfrmPelionControl::CreateLiveImagePage()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("tsLiveImage"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(6, 2, 6, 2);
    TDesignLabels& l = *labels_;

    // A vertical slider with its caption, "top" above and "_" below.
    auto column = [&](QSlider*& slider, QLabel*& caption, const char* name, const char* top) {
        auto* box = new QVBoxLayout();
        box->setSpacing(0);
        caption = Caption(page);
        slider = Slider(page, name, Qt::Vertical);
        auto* topLabel = Caption(page);
        topLabel->setText(QString::fromLatin1(top));
        auto* bottomLabel = Caption(page);
        bottomLabel->setText(QStringLiteral("_"));
        for (QLabel* label : {caption, topLabel, bottomLabel})
            label->setAlignment(Qt::AlignHCenter);
        box->addWidget(caption);
        box->addWidget(topLabel);
        box->addWidget(slider, 1, Qt::AlignHCenter);
        box->addWidget(bottomLabel);
        row->addLayout(box);
    };
    // Adjustments[0..3] follow the order brightness, contrast, hue, saturation; the border zoom's
    // top mark is "0" instead of "+".
    column(tbBrightness, l.Adjustments[0], "tbBrightness", "+");
    column(tbContrast, l.Adjustments[1], "tbContrast", "+");
    column(tbHue, l.Adjustments[2], "tbHue", "+");
    column(tbSaturation, l.Adjustments[3], "tbSaturation", "+");
    column(tbBorderZoom, l.BorderZoom, "tbBorderZoom", "0");
    btnDefault = new QPushButton(page);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    // The default button sits at the bottom of the row, and the stretch after it keeps all the
    // columns at the left.
    row->addWidget(btnDefault, 0, Qt::AlignBottom);
    row->addStretch(1);
    return page;
}
