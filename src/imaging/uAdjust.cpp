/*
 * Tool dialog that previews brightness, contrast and three colour corrections on a small sample of
 * a picture. The constructor builds five linked slider and up-down pairs from a table and spreads
 * them over two tab pages; moving a slider recomputes the preview. Open stores a downscaled sample
 * and shows the dialog, and showEvent then zeroes every value and redraws. UpdatePreview always
 * starts again from the untouched sample. The OK button emits Confirmed before the dialog closes,
 * so the values can still be read.
 */
#include "imaging/uAdjust.h"

#include "shell/HHComp.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Size of both preview labels and of the sample that Open builds.
constexpr int kSampleWidth = 180;
constexpr int kSampleHeight = 140;

// The up-down's number can be stepped but not typed.
class TValueSpinBox : public QSpinBox {
public:
    explicit TValueSpinBox(QWidget* parent) : QSpinBox(parent)
    {
        // Same range as the slider it is tied to, so neither control ever clamps a value passed on
        // by the other.
        setRange(-255, 255);
        setSingleStep(1);
        lineEdit()->setReadOnly(true);
        setAlignment(Qt::AlignRight);
    }
};

QSlider* MakeSlider(QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(-255, 255);
    // Ticks fall at the page step of 15, which splits the -255..255 range into 34 intervals.
    s->setTickInterval(15);
    s->setTickPosition(QSlider::TicksBelow);
    s->setSingleStep(1);
    s->setPageStep(15);
    s->setMinimumWidth(255);
    return s;
}

// A small square of colour, or a symbol, in front of a slider.
QLabel* MakeMark(QWidget* parent, const QColor& color, const QString& symbol)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(16, 16);
    // An empty symbol means the mark is drawn as a colour square.
    if (symbol.isEmpty()) {
        l->setAutoFillBackground(true);
        l->setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(color.name()));
    } else {
        l->setText(symbol);
        l->setAlignment(Qt::AlignCenter);
    }
    return l;
}

} // namespace

TfrmAdjust::TfrmAdjust(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName("frmAdjust");
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    for (QWidget*& p : pages_)
        p = new QWidget(PageControl);

    // One control row: where to store its widgets, which tab it belongs to, and its mark.
    // Brightness and contrast go on page 0, and the three colour values go on page 1.
    struct Row {
        QSlider** slider;
        QSpinBox** upDown;
        int page;
        QColor color;
        QString symbol;
        const char* name;
    };
    const Row rows[5] = {
        {&tbBrightness, &udBrightness, 0, QColor(), QStringLiteral("\u2600"), "Brightness"},
        {&tbContrast, &udContrast, 0, QColor(), QStringLiteral("\u25D0"), "Contrast"},
        {&tbHue, &udHue, 1, QColor(Qt::red), QString(), "Hue"},
        {&tbSaturation, &udSaturation, 1, QColor(0, 255, 0), QString(), "Saturation"},
        {&tbLuminance, &udLuminance, 1, QColor(Qt::blue), QString(), "Luminance"},
    };
    QGridLayout* grids[2] = {new QGridLayout(pages_[0]), new QGridLayout(pages_[1])};
    int line[2] = {0, 0};
    for (int i = 0; i < 5; ++i) {
        const Row& r = rows[i];
        QWidget* page = pages_[r.page];
        QSlider* slider = MakeSlider(page);
        QSpinBox* upDown = new TValueSpinBox(page);
        slider->setObjectName(QString("tb") + r.name);
        upDown->setObjectName(QString("ud") + r.name);
        *r.slider = slider;
        *r.upDown = upDown;
        labels_[i] = new QLabel(page);
        QGridLayout* g = grids[r.page];
        // Rows are counted per page, so page 1 starts again at row 0: Hue gets row 0, Saturation
        // row 1 and Luminance row 2.
        const int row = line[r.page]++;
        g->addWidget(MakeMark(page, r.color, r.symbol), row, 0);
        g->addWidget(labels_[i], row, 1);
        g->addWidget(slider, row, 2);
        g->addWidget(upDown, row, 3);

        // The slider drives the up-down and the preview; a step of the up-down
        // moves the slider, which then does the same.
        connect(slider, &QSlider::valueChanged, this, [this, upDown](int v) {
            upDown->setValue(v);
            UpdatePreview();
        });
        // The two connections do not loop forever, because setting a slider or spin box to the
        // value it already holds emits no valueChanged.
        connect(upDown, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    }
    for (QGridLayout* g : grids)
        g->setRowStretch(g->rowCount(), 1);
    PageControl->addTab(pages_[0], QString());
    PageControl->addTab(pages_[1], QString());

    imOrig = new QLabel(this);
    imDest = new QLabel(this);
    imOrig->setObjectName("imOrig");
    imDest->setObjectName("imDest");
    for (QLabel* im : {imOrig, imDest}) {
        im->setFixedSize(kSampleWidth, kSampleHeight);
        im->setFrameShape(QFrame::NoFrame);
    }
    auto* images = new QHBoxLayout;
    images->addWidget(imOrig);
    images->addWidget(imDest);
    images->addStretch(1);

    btnOk = new QPushButton(this);
    btnCancel = new QPushButton(this);
    btnOk->setObjectName("btnOk");
    btnCancel->setObjectName("btnCancel");
    btnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl);
    main->addLayout(images);
    main->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized by the user.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, [this] {
        emit Confirmed();
        close();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);

    // Until Open supplies a picture, both previews show a new bitmap of sample size.
    orig_ = TBitmap(kSampleWidth, kSampleHeight);
    dest_ = orig_;
    ShowBitmap(imOrig, orig_);
    ShowBitmap(imDest, dest_);
    InstallHelpShortcut(this);
    RetranslateUi();
}

void TfrmAdjust::RetranslateUi()
{
    setWindowTitle(tr("Upravit"));
    PageControl->setTabText(0, tr("Jas/Kontrast"));
    PageControl->setTabText(1, tr("Červená/Modrá/Bílá"));
    labels_[0]->setText(tr("Jas"));
    labels_[1]->setText(tr("Kontrast"));
    labels_[2]->setText(tr("Červená"));
    labels_[3]->setText(tr("Zelená"));
    labels_[4]->setText(tr("Modrá"));
    btnOk->setText(tr("&Ok"));
    btnCancel->setText(tr("&Storno"));
}

void TfrmAdjust::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    else if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        raise(); // stay above the main window
}

void TfrmAdjust::Open(const TBitmap& picture, int page)
{
    orig_ = AdjustSample(picture, kSampleWidth, kSampleHeight);
    dest_ = orig_;
    // Any page other than PageColors falls back to the brightness and contrast page.
    PageControl->setCurrentIndex(page == PageColors ? PageColors : PageBrightnessContrast);
    ShowBitmap(imOrig, orig_);
    ShowBitmap(imDest, dest_);
    // When the dialog was hidden, this triggers showEvent, which resets the values and redraws the
    // preview from the new sample.
    show();
    raise();
    activateWindow();
}

void TfrmAdjust::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Every opening starts from no correction.
    for (QSpinBox* ud : {udBrightness, udContrast, udHue, udSaturation, udLuminance})
        ud->setValue(0);
    // Needed because values that are already zero emit no change, and without this call the
    // preview would keep the previous result.
    UpdatePreview();
}

TAdjustValues TfrmAdjust::Values() const
{
    return {udHue->value(), udSaturation->value(), udLuminance->value(), udBrightness->value(), udContrast->value()};
}

void TfrmAdjust::UpdatePreview()
{
    const TAdjustValues v = Values();
    // The bitmap is reallocated only when the two sizes differ.
    if (dest_.Width() != orig_.Width() || dest_.Height() != orig_.Height())
        dest_ = TBitmap(orig_.Width(), orig_.Height());
    // Colours are written from orig_ into dest_, and contrast then works in place on dest_.
    // Corrections therefore never build up over successive slider moves.
    AdjustColors(dest_, orig_, v.Blue, v.Green, v.Red, v.Brightness);
    AdjustContrast(dest_, dest_, v.Contrast, true, true, true);
    ShowBitmap(imDest, dest_);
}

void TfrmAdjust::ShowBitmap(QLabel* label, const TBitmap& bitmap)
{
    // Wraps the bitmap's rows without copying them. Each pixel is read as three bytes in blue,
    // green, red order, and line padding is respected through BytesPerLine.
    const QImage image(bitmap.Bits(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.BytesPerLine()),
                       QImage::Format_BGR888);
    label->setPixmap(QPixmap::fromImage(image)); // copies the pixels
}
