/*
 * Runs the JPEG quality window. A slider from 10 to 100 sets the quality, and "Calculate" encodes
 * a 24-bit copy of the picture through the calc_ member and shows the resulting size. OK closes
 * the window and emits SaveConfirmed. Each slider change and each show not caused by the system
 * discards the last measurement. EncodedResult therefore returns either the bytes measured at the
 * current quality or bytes encoded anew. Open must come before showing, so that source_ and
 * target_ hold the picture being saved.
 */
#include "imaging/uCompress.h"

#include "shell/HHComp.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

TfrmCompress::TfrmCompress(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmCompress"));
    setModal(false);
    BuildUi();
    RetranslateUi();
    InstallHelpShortcut(this);
    // The slider is already connected by BuildUi, so this change also runs SliderChanged and
    // Invalidate; the starting quality is 95.
    tbCompress->setValue(95);
    lblCompressValue->setNum(tbCompress->value());
    Invalidate();
}

void TfrmCompress::BuildUi()
{
    auto* main = new QVBoxLayout(this);

    auto* factor = new QHBoxLayout;
    lblCompress_ = new QLabel(this);
    lblCompressValue = new QLabel(this);
    lblCompressValue->setObjectName(QStringLiteral("lblCompressValue"));
    factor->addWidget(lblCompress_);
    factor->addWidget(lblCompressValue);
    factor->addStretch();
    main->addLayout(factor);

    tbCompress = new QSlider(Qt::Horizontal, this);
    tbCompress->setObjectName(QStringLiteral("tbCompress"));
    // Keys and page clicks move the slider by ten, but dragging can stop on any integer in the
    // range, for example 57, and that value is used as the quality.
    tbCompress->setRange(10, 100);
    tbCompress->setSingleStep(10);
    tbCompress->setPageStep(10);
    tbCompress->setTickInterval(10);
    tbCompress->setTickPosition(QSlider::TicksAbove);
    tbCompress->setMinimumWidth(280);
    main->addWidget(tbCompress);

    auto* ends = new QHBoxLayout;
    lblLow_ = new QLabel(this);
    lblHigh_ = new QLabel(this);
    lblLow_->setObjectName(QStringLiteral("lblLow"));
    lblHigh_->setObjectName(QStringLiteral("lblHigh"));
    lblHigh_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    ends->addWidget(lblLow_);
    ends->addStretch();
    ends->addWidget(lblHigh_);
    main->addLayout(ends);

    auto* size = new QHBoxLayout;
    lblSizeCaption_ = new QLabel(this);
    lbSize = new QLabel(this);
    lbSize->setObjectName(QStringLiteral("lbSize"));
    btnSize = new QPushButton(this);
    btnSize->setObjectName(QStringLiteral("btnSize"));
    size->addWidget(lblSizeCaption_);
    size->addWidget(lbSize, 1);
    size->addWidget(btnSize);
    main->addLayout(size);

    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    // The window takes its layout's size hint and cannot be resized.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(tbCompress, &QSlider::valueChanged, this, &TfrmCompress::SliderChanged);
    connect(btnSize, &QPushButton::clicked, this, &TfrmCompress::CalculateClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmCompress::OkClick);
    // Cancel only hides the window; the picture and any measurement stay until the next Open or
    // show.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCompress::reject);
}

void TfrmCompress::RetranslateUi()
{
    setWindowTitle(tr("Kvalita obrázku"));
    lblCompress_->setText(tr("Kompresní faktor:"));
    lblLow_->setText(tr("Nízká kvalita,  \nvysoká komprese"));
    lblHigh_->setText(tr("Vysoká kvalita,  \nnízká komprese"));
    lblSizeCaption_->setText(tr("Výsledná velikost:"));
    btnSize->setText(tr("S&počítat"));
    btnOk->setText(tr("&Ok"));
    btnCancel->setText(tr("&Strono"));
}

int TfrmCompress::Quality() const
{
    return tbCompress->value();
}

void TfrmCompress::Invalidate()
{
    // After this, Calculated() is false, so a size measured at an older quality is no longer shown
    // or reused.
    calc_.Invalidate();
    lbSize->setText(QString::fromStdString(calc_.SizeText()));
}

void TfrmCompress::SliderChanged(int value)
{
    lblCompressValue->setNum(value);
    Invalidate();
}

void TfrmCompress::Open(const TBitmap& picture, const std::string& targetFileName)
{
    // Hidden first, so that a window still open from an earlier save counts
    // as opened anew and forgets what it measured of the older picture.
    hide();
    TBitmap copy = picture;
    // The conversion is made on the copy, so the caller's picture keeps its own pixel format.
    copy.SetPixelFormat(TPixelFormat::pf24bit);
    source_ = std::move(copy);
    target_ = targetFileName;
    // After hide(), show() sends a show event not caused by the system, so showEvent invalidates;
    // raise and activate bring forward a window that was behind others.
    show();
    raise();
    activateWindow();
}

void TfrmCompress::Calculate()
{
    // The separator is read from the current locale at each calculation, so the size text follows
    // the user's number format.
    calc_.DecimalSeparator = QLocale().decimalPoint().toStdString();
    try {
        calc_.Calculate(source_, Quality());
    } catch (...) {
        // The label is refreshed on failure too, showing whatever state calc_ was left in, before
        // the error goes on to the caller.
        lbSize->setText(QString::fromStdString(calc_.SizeText()));
        throw;
    }
    lbSize->setText(QString::fromStdString(calc_.SizeText()));
}

const std::vector<std::uint8_t>& TfrmCompress::EncodedResult()
{
    // For example, after measuring at 80 and moving the slider to 70, Calculated() is false and
    // the bytes are encoded again at 70.
    if (!calc_.Calculated())
        Calculate();
    return calc_.Result();
}

void TfrmCompress::CalculateClick()
{
    try {
        Calculate();
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception are caught here; the message is shown and
        // the window stays open.
        ShowError(QString::fromStdString(e.what()));
    }
}

void TfrmCompress::OkClick()
{
    // The window is closed before the signal goes out, so receivers find it hidden.
    accept();
    emit SaveConfirmed();
}

void TfrmCompress::showEvent(QShowEvent* event)
{
    // A window restored by the system is not a new opening.
    if (!event->spontaneous())
        Invalidate();
    QDialog::showEvent(event);
}

void TfrmCompress::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A visible tool window that loses activation is raised again, so it stays above the other
    // windows.
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    else if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        raise();
}

void TfrmCompress::ShowError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kavelo"), message, QMessageBox::Ok, this);
    box.exec();
}
