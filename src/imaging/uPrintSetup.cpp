/*
 * Holds the print setup window and two helper widgets. TPrintNumberEdit is a spin box that accepts
 * only digits and reports every text change through Changed. TPagePreview draws a white page with
 * a grey box for the picture. On each show not caused by the system, the window loads its fields
 * from a TOptions object. Store writes the fields back, and the orientation to a QPrinter, on OK
 * or Print. With the aspect box checked, a change to width or height recomputes the other from the
 * size given to SetPictureSize, and busy_ stops the two handlers from triggering each other.
 */
#include "imaging/uPrintSetup.h"

#include "shell/HHComp.h"
#include "imaging/PrintPicture.h"
#include "config/uOptionsObject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Page shapes of the preview, in pixels.
constexpr QSize PortraitPage(105, 137);
constexpr QSize LandscapePage(135, 105);
// The picture shape as designed; only its width follows the mode.
constexpr QSize DesignPictureShape(90, 60);

// nearbyint rounds in the current rounding mode, which by default sends halves to the even
// neighbour: 112.5 gives 112 and 113.5 gives 114. Values that are not finite or lie beyond ±2e9
// give 0, so the int conversion stays in range.
int RoundEven(double v)
{
    if (!std::isfinite(v) || v > 2.0e9 || v < -2.0e9)
        return 0;
    return static_cast<int>(std::nearbyint(v));
}

// The field's text as an integer, or the conversion error.
int FieldValue(const TPrintNumberEdit* field)
{
    bool ok = false;
    const QString text = field->Text();
    // Empty text or text beyond the int range fails here, for example giving the message "'' is
    // not a valid integer value".
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw EPrintSetupError("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}

// The bracket of lines that joins the proportions check box to both size fields.
class TLinkBracket : public QWidget {
public:
    // The width is fixed at 14 px; the height comes from the grid cell, which spans both size
    // rows.
    explicit TLinkBracket(QWidget* parent) : QWidget(parent) { setFixedWidth(14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // This draws a bracket joining the two rows: ticks at one quarter and three quarters of
        // the height, a vertical line at mid-width, and a stub at half height toward the check
        // box. At 14 x 40, the ticks are at y 10 and 30, the vertical line is at x 7, and the stub
        // runs from x 7 to 13 at y 20.
        const int top = height() / 4;
        const int bottom = height() - height() / 4;
        const int mid = width() / 2;
        p.drawLine(0, top, mid, top);
        p.drawLine(mid, top, mid, bottom);
        p.drawLine(0, bottom, mid, bottom);
        p.drawLine(mid, height() / 2, width() - 1, height() / 2);
    }
};

} // namespace

// --- TPrintNumberEdit

TPrintNumberEdit::TPrintNumberEdit(int maximum, QWidget* parent) : QSpinBox(parent)
{
    setRange(0, maximum);
    setSingleStep(1);
    // Holding an arrow down speeds up the stepping.
    setAccelerated(true);
    // Typing and the spin box's own updates both end here; the link handler
    // reads the text each time, so hearing a change twice does no harm.
    connect(lineEdit(), &QLineEdit::textChanged, this, &TPrintNumberEdit::Changed);
    connect(this, &QSpinBox::textChanged, this, &TPrintNumberEdit::Changed);
}

void TPrintNumberEdit::SetText(int value)
{
    // setValue reports only a new value; an equal one still rewrites the text.
    const int before = QSpinBox::value();
    setValue(value);
    // For example, with the field at 20, SetText(20) emits nothing from setValue, so Changed is
    // emitted here; SetText(25) relies on the textChanged connections.
    if (QSpinBox::value() == before)
        emit Changed();
}

QString TPrintNumberEdit::Text() const
{
    return lineEdit()->text();
}

void TPrintNumberEdit::stepBy(int steps)
{
    const int before = value();
    QSpinBox::stepBy(steps);
    // At the edge of the range the value does not move, for example stepping up at 100 in a margin
    // field, and nothing extra is emitted.
    if (value() == before)
        return;
    emit Changed();
}

void TPrintNumberEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Only keys with a single character are filtered; keys that produce no text, such as arrows
    // and Home, always reach the spin box.
    if (text.size() == 1) {
        const QChar c = text.at(0);
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('\b')
            || c == QLatin1Char('\r') || c == QLatin1Char('\n');
        // Other control characters (Escape, Tab, clipboard keys) keep their
        // usual meaning; printable ones are dropped.
        if (!allowed && c.isPrint()) {
            // A printable key such as '-' or 'a' is consumed here and never reaches QSpinBox.
            event->accept();
            return;
        }
    }
    QSpinBox::keyPressEvent(event);
}

// --- TPagePreview

TPagePreview::TPagePreview(QWidget* parent) : QWidget(parent), page_(PortraitPage), picture_(DesignPictureShape)
{
    // The hint is 151 x 153, room for the landscape width and the portrait height with 8 px to
    // spare, so either page shape fits.
    setMinimumSize(sizeHint());
}

void TPagePreview::SetPageShape(QSize size)
{
    page_ = size;
    update();
}

void TPagePreview::SetPictureShape(QSize size)
{
    picture_ = size;
    update();
}

QSize TPagePreview::sizeHint() const
{
    return QSize(LandscapePage.width() + 16, PortraitPage.height() + 16);
}

void TPagePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The page is centred in the widget; the rectangle is drawn one pixel smaller because a 1-px
    // outline extends to the right and bottom.
    const QRect page((width() - page_.width()) / 2, (height() - page_.height()) / 2, page_.width(), page_.height());
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(page.adjusted(0, 0, -1, -1));
    // The picture box is centred across the page and sits 8 px below its top; its height never
    // changes from the design shape's 60.
    const QRect picture(page.left() + (page.width() - picture_.width()) / 2, page.top() + 8, picture_.width(),
        picture_.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawRect(picture);
}

// --- TfrmPrintSetup

TfrmPrintSetup::TfrmPrintSetup(QWidget* parent, TOptions* options, QPrinter* printer)
    : QDialog(parent, Qt::Tool), options_(options), printer_(printer)
{
    setObjectName(QStringLiteral("frmPrintSetup"));
    BuildUi();
    RetranslateUi();
    InstallHelpShortcut(this);
    // The mode box already shows item 0 here, so the first preview is a portrait page in fit mode.
    rbPortrait->setChecked(true);
    UpdatePreview();
}

void TfrmPrintSetup::BuildUi()
{
    auto* main = new QVBoxLayout(this);
    main->setSizeConstraint(QLayout::SetFixedSize);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    main->addLayout(columns);
    columns->addLayout(left);

    gbMode_ = new QGroupBox(this);
    auto* modeLayout = new QVBoxLayout(gbMode_);
    cbSelectZoom = new QComboBox(gbMode_);
    cbSelectZoom->setObjectName(QStringLiteral("cbSelectZoom"));
    // The three items get their texts in RetranslateUi. OnModeChange, UpdatePreview, showEvent and
    // Store all depend on this order: 0 fit, 1 original, 2 custom.
    cbSelectZoom->addItems({QString(), QString(), QString()});
    modeLayout->addWidget(cbSelectZoom);
    left->addWidget(gbMode_);

    auto* middle = new QHBoxLayout;
    gbOrientation_ = new QGroupBox(this);
    auto* orientationLayout = new QVBoxLayout(gbOrientation_);
    rbPortrait = new QRadioButton(gbOrientation_);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLanscape = new QRadioButton(gbOrientation_);
    rbLanscape->setObjectName(QStringLiteral("rbLanscape"));
    orientationLayout->addWidget(rbPortrait);
    orientationLayout->addWidget(rbLanscape);
    middle->addWidget(gbOrientation_);

    gbInformation_ = new QGroupBox(this);
    auto* infoLayout = new QVBoxLayout(gbInformation_);
    cbImageName = new QCheckBox(gbInformation_);
    cbImageName->setObjectName(QStringLiteral("cbImageName"));
    cbDateTime = new QCheckBox(gbInformation_);
    cbDateTime->setObjectName(QStringLiteral("cbDateTime"));
    infoLayout->addWidget(cbImageName);
    infoLayout->addWidget(cbDateTime);
    middle->addWidget(gbInformation_);
    left->addLayout(middle);

    // Each "mm" label is recorded so that RetranslateUi can reach all six.
    auto mm = [this](QWidget* parent) {
        auto* label = new QLabel(parent);
        mmLabels_.append(label);
        return label;
    };
    auto field = [](int maximum, QWidget* parent, const char* name) {
        auto* edit = new TPrintNumberEdit(maximum, parent);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };

    gbMargins_ = new QGroupBox(this);
    auto* marginGrid = new QGridLayout(gbMargins_);
    // Margins are limited to 0..100 and the custom size below to 0..1000.
    eTop = field(100, gbMargins_, "eTop");
    eLeft = field(100, gbMargins_, "eLeft");
    eRight = field(100, gbMargins_, "eRight");
    eBottom = field(100, gbMargins_, "eBottom");
    lblTop_ = new QLabel(gbMargins_);
    lblLeft_ = new QLabel(gbMargins_);
    lblRight_ = new QLabel(gbMargins_);
    lblBottom_ = new QLabel(gbMargins_);
    const struct {
        QLabel* label;
        TPrintNumberEdit* edit;
        int row, column;
    } margins[] = {{lblTop_, eTop, 0, 0}, {lblBottom_, eBottom, 1, 0}, {lblLeft_, eLeft, 0, 3},
        {lblRight_, eRight, 1, 3}};
    for (const auto& m : margins) {
        m.label->setBuddy(m.edit);
        marginGrid->addWidget(m.label, m.row, m.column);
        marginGrid->addWidget(m.edit, m.row, m.column + 1);
        marginGrid->addWidget(mm(gbMargins_), m.row, m.column + 2);
    }
    left->addWidget(gbMargins_);
    // Down the first column, then the second, as the fields are laid out.
    setTabOrder(eTop, eBottom);
    setTabOrder(eBottom, eLeft);
    setTabOrder(eLeft, eRight);

    gbCustomSize = new QGroupBox(this);
    gbCustomSize->setObjectName(QStringLiteral("gbCustomSize"));
    auto* sizeGrid = new QGridLayout(gbCustomSize);
    eWidth = field(1000, gbCustomSize, "eWidth");
    eHeight = field(1000, gbCustomSize, "eHeight");
    lblWidth_ = new QLabel(gbCustomSize);
    lblWidth_->setBuddy(eWidth);
    lblHeight_ = new QLabel(gbCustomSize);
    lblHeight_->setBuddy(eHeight);
    cbAspectRatio = new QCheckBox(gbCustomSize);
    cbAspectRatio->setObjectName(QStringLiteral("cbAspectRatio"));
    lblAspect_ = new QLabel(gbCustomSize);
    lblAspect_->setBuddy(cbAspectRatio);
    sizeGrid->addWidget(lblWidth_, 0, 0);
    sizeGrid->addWidget(eWidth, 0, 1);
    sizeGrid->addWidget(mm(gbCustomSize), 0, 2);
    sizeGrid->addWidget(lblHeight_, 1, 0);
    sizeGrid->addWidget(eHeight, 1, 1);
    sizeGrid->addWidget(mm(gbCustomSize), 1, 2);
    // The bracket spans both rows in column 3, with the check box and its label in columns 4 and
    // 5; the stretch in column 6 keeps them to the left.
    sizeGrid->addWidget(new TLinkBracket(gbCustomSize), 0, 3, 2, 1);
    sizeGrid->addWidget(cbAspectRatio, 0, 4, 2, 1, Qt::AlignVCenter);
    sizeGrid->addWidget(lblAspect_, 0, 5, 2, 1, Qt::AlignVCenter);
    sizeGrid->setColumnStretch(6, 1);
    left->addWidget(gbCustomSize);

    pnlPreview = new TPagePreview(this);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    columns->addWidget(pnlPreview, 0, Qt::AlignTop);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnPrint = new QPushButton(this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);

    // activated fires only on a choice the user makes, not on setCurrentIndex, so showEvent calls
    // OnModeChange itself.
    connect(cbSelectZoom, &QComboBox::activated, this, &TfrmPrintSetup::OnModeChange);
    connect(rbPortrait, &QRadioButton::clicked, this, &TfrmPrintSetup::UpdatePreview);
    connect(rbLanscape, &QRadioButton::clicked, this, &TfrmPrintSetup::UpdatePreview);
    connect(eWidth, &TPrintNumberEdit::Changed, this, &TfrmPrintSetup::WidthChanged);
    connect(eHeight, &TPrintNumberEdit::Changed, this, &TfrmPrintSetup::HeightChanged);
    connect(cbAspectRatio, &QCheckBox::toggled, this, &TfrmPrintSetup::AspectToggled);
    connect(btnOk, &QPushButton::clicked, this, &TfrmPrintSetup::OkClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmPrintSetup::PrintClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmPrintSetup::RetranslateUi()
{
    setWindowTitle(tr("Nastavení tisku"));
    gbMode_->setTitle(tr("Nastavení tisku stránky"));
    cbSelectZoom->setItemText(0, tr("Přizpůsobit velikost"));
    cbSelectZoom->setItemText(1, tr("Původní velikost"));
    cbSelectZoom->setItemText(2, tr("Vlastní velikost"));
    gbOrientation_->setTitle(tr("Orientace stránky"));
    rbPortrait->setText(tr("na výšku"));
    rbLanscape->setText(tr("na šířku"));
    gbMargins_->setTitle(tr("Okraje"));
    lblTop_->setText(tr("Horní:"));
    lblLeft_->setText(tr("Levý:"));
    lblRight_->setText(tr("Pravý:"));
    lblBottom_->setText(tr("Spodní:"));
    for (QLabel* label : mmLabels_)
        label->setText(tr("mm"));
    gbInformation_->setTitle(tr("Informace"));
    cbImageName->setText(tr("Jméno obrázku"));
    cbDateTime->setText(tr("Datum a čas"));
    gbCustomSize->setTitle(tr("Vlastní velikost"));
    lblWidth_->setText(tr("Šířka"));
    lblHeight_->setText(tr("Výška"));
    lblAspect_->setText(tr("Zachovat proporce"));
    btnPrint->setText(tr("Tisk..."));
    btnOk->setText(tr("Ok"));
    btnCancel->setText(tr("Storno"));
}

TOptions* TfrmPrintSetup::OptionsObject() const
{
    return options_ ? options_ : Options();
}

QPrinter& TfrmPrintSetup::PrinterObject() const
{
    return printer_ ? *printer_ : Printer();
}

void TfrmPrintSetup::SetPictureSize(int width, int height)
{
    pictureWidth_ = width;
    pictureHeight_ = height;
}

void TfrmPrintSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window restored by the system keeps the operator's unsaved edits instead of reloading
    // them.
    if (event->spontaneous())
        return;
    const TOptions* options = OptionsObject();
    if (!options)
        return;
    cbSelectZoom->setCurrentIndex(0);
    cbImageName->setChecked(options->PrintOptions.test(poPrintName));
    cbDateTime->setChecked(options->PrintOptions.test(poPrintDateTime));
    // When both the fit and custom flags are stored, fit wins; with neither flag, the mode is
    // original size.
    if (options->PrintOptions.test(poFitToPage))
        cbSelectZoom->setCurrentIndex(0);
    else if (options->PrintOptions.test(poCustomSize))
        cbSelectZoom->setCurrentIndex(2);
    else
        cbSelectZoom->setCurrentIndex(1);
    eLeft->SetText(options->MarginLeft);
    eRight->SetText(options->MarginRight);
    eTop->SetText(options->MarginTop);
    eBottom->SetText(options->MarginBottom);
    // These run the aspect link as the operator's changes would: with the link
    // on, the width ends up computed from the stored height.
    eWidth->SetText(options->PrintWidth);
    // For example, with the box already checked, a 400 x 300 picture and stored values 200 and
    // 120, the fields end as width 160 and height 120.
    eHeight->SetText(options->PrintHeight);
    // If this turns the box on, AspectToggled runs and recomputes the height from the width.
    cbAspectRatio->setChecked(options->Aspect);
    // This enables or disables the custom controls and redraws the preview, since setting the
    // index emitted no activated.
    OnModeChange();
}

void TfrmPrintSetup::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    else if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        raise();
}

void TfrmPrintSetup::OnModeChange()
{
    UpdatePreview();
    const bool custom = cbSelectZoom->currentIndex() == 2;
    gbCustomSize->setEnabled(custom);
    eWidth->setEnabled(custom);
    eHeight->setEnabled(custom);
    cbAspectRatio->setEnabled(custom);
}

void TfrmPrintSetup::UpdatePreview()
{
    // The preview reflects only mode and orientation, not the numbers. In fit mode the picture
    // width is the page width minus 15: 90 portrait, 120 landscape. Original size subtracts 65: 40
    // or 70. Custom keeps whatever width was last set.
    const QSize page = rbLanscape->isChecked() ? LandscapePage : PortraitPage;
    QSize picture = pnlPreview->PictureShape();
    switch (cbSelectZoom->currentIndex()) {
    case 0:
        picture.setWidth(page.width() - 15);
        break;
    case 1:
        picture.setWidth(page.width() - 65);
        break;
    default:
        break; // custom size keeps the width it has
    }
    pnlPreview->SetPageShape(page);
    pnlPreview->SetPictureShape(picture);
}

void TfrmPrintSetup::WidthChanged()
{
    // Nothing happens while the picture size is unknown (0 until SetPictureSize). Otherwise, for a
    // 1600 x 1200 picture, width 150 gives 150 * 1200 / 1600 = 112.5, which is stored as 112.
    if (!cbAspectRatio->isChecked() || busy_ || pictureWidth_ <= 0 || pictureHeight_ <= 0)
        return;
    // SetText on the other field emits Changed at once; busy_ makes that handler return, so the
    // rounded value is not fed back.
    busy_ = true;
    const double width = eWidth->Text().toInt();
    eHeight->SetText(RoundEven(width * pictureHeight_ / pictureWidth_));
    busy_ = false;
}

void TfrmPrintSetup::HeightChanged()
{
    if (!cbAspectRatio->isChecked() || busy_ || pictureWidth_ <= 0 || pictureHeight_ <= 0)
        return;
    busy_ = true;
    const double height = eHeight->Text().toInt();
    eWidth->SetText(RoundEven(height * pictureWidth_ / pictureHeight_));
    busy_ = false;
}

void TfrmPrintSetup::AspectToggled(bool checked)
{
    // Unchecking leaves both fields as they are; checking makes the height follow the current
    // width.
    if (checked)
        WidthChanged();
}

void TfrmPrintSetup::Store()
{
    TOptions* options = OptionsObject();
    if (!options)
        return;
    // The whole set is replaced, so flags not set below are cleared. Original size sets neither
    // mode flag, and showEvent reads that back as mode 1.
    TPrintOptions set;
    if (cbSelectZoom->currentIndex() == 0)
        set.set(poFitToPage);
    else if (cbSelectZoom->currentIndex() == 2)
        set.set(poCustomSize);
    if (cbImageName->isChecked())
        set.set(poPrintName);
    if (cbDateTime->isChecked())
        set.set(poPrintDateTime);
    options->PrintOptions = set;

    // The flags and orientation are written before any field is read, so a bad field still leaves
    // them stored.
    PrinterObject().setPageOrientation(rbLanscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);

    // Fields are read in this order: left, right, top, bottom, height, width. The first one that
    // fails stops the rest.
    options->MarginLeft = FieldValue(eLeft);
    options->MarginRight = FieldValue(eRight);
    options->MarginTop = FieldValue(eTop);
    options->MarginBottom = FieldValue(eBottom);
    options->PrintHeight = FieldValue(eHeight);
    options->PrintWidth = FieldValue(eWidth);
    options->Aspect = cbAspectRatio->isChecked();
}

bool TfrmPrintSetup::TryStore()
{
    try {
        Store();
        return true;
    } catch (const std::exception& e) {
        // A failed Store shows its message and returns false, so the window stays open for
        // correction.
        ShowError(QString::fromStdString(e.what()));
        return false;
    }
}

void TfrmPrintSetup::ShowError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kavelo"), message, QMessageBox::Ok, this);
    box.exec();
}

void TfrmPrintSetup::OkClick()
{
    if (TryStore())
        accept();
}

void TfrmPrintSetup::PrintClick()
{
    if (!TryStore())
        return;
    // The window closes before the signal, so printing starts with the settings already stored and
    // the window hidden.
    accept();
    emit PrintRequested();
}
