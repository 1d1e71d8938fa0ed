/*
 * Lets the operator pick a new picture width and height, each held to 1..10000, optionally tied to
 * the picture's aspect ratio. SetPictureSize seeds the labels, the ratio and both fields. Each
 * later value change of one field passes through WidthChanged or HeightChanged, which recompute
 * the other field from Ratio; Link is switched off meanwhile, so the echoed signal does nothing. A
 * TSizeSpinBox left holding no integer calls InvalidField, which reports it and returns the focus.
 * OkClick checks both fields again, then closes the dialog and emits Confirmed.
 */
#include "imaging/uResize.h"

#include "shell/AppMessage.h"
#include "shell/HHComp.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinSize = 1;
constexpr int kMaxSize = 10000;

// Nearest integer, halves to the even neighbour.
int RoundEven(double v)
{
    // std::nearbyint follows the current floating-point rounding mode; under the default one, 2.5
    // gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}

int ClampSize(int v)
{
    // For example 0 becomes 1 and 12000 becomes 10000, so a zero or oversized picture side still
    // yields a legal field value.
    return std::clamp(v, kMinSize, kMaxSize);
}

} // namespace

TSizeSpinBox::TSizeSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setRange(kMinSize, kMaxSize);
    setSingleStep(1);
    setValue(1);
    setGroupSeparatorShown(false);
    // valueChanged fires on each keystroke that forms an accepted value, so a tied field follows
    // while the operator types.
    setKeyboardTracking(true);
}

QString TSizeSpinBox::Text() const
{
    return lineEdit()->text();
}

bool TSizeSpinBox::TextIsInteger() const
{
    // Trimmed, so surrounding spaces pass. The range is not checked: "20000" passes here though
    // the spin box never takes it as its value, while "12a" fails.
    const QString t = lineEdit()->text().trimmed();
    if (t.isEmpty())
        return true;
    bool ok = false;
    t.toInt(&ok, 10);
    return ok;
}

QValidator::State TSizeSpinBox::validate(QString& input, int& pos) const
{
    // The base validator returns Invalid for stray characters or out-of-range numbers, which would
    // refuse the keystroke; Intermediate keeps it in the text while value() stays unchanged.
    const QValidator::State s = QSpinBox::validate(input, pos);
    // Anything may be typed; only an integer in range becomes the value.
    return s == QValidator::Invalid ? QValidator::Intermediate : s;
}

void TSizeSpinBox::focusOutEvent(QFocusEvent* event)
{
    if (!TextIsInteger() && OnInvalidExit) {
        // Keep the text as typed; the value stays the last good one.
        QWidget::focusOutEvent(event);
        OnInvalidExit();
        return;
    }
    // Integer or empty text takes the spin box's usual focus-out path, which settles the text
    // against the value.
    QSpinBox::focusOutEvent(event);
}

TfrmResize::TfrmResize(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName("frmResize");
    // Eight captions, whose texts RetranslateUi sets: 0-3 go in the original box and 4-7 in the
    // new box, even ones naming the side and odd ones the unit.
    for (QLabel*& l : captions)
        l = new QLabel(this);

    gbOriginal = new QGroupBox(this);
    lblOrigWidth = new QLabel(gbOriginal);
    lblOrigHeight = new QLabel(gbOriginal);
    lblOrigWidth->setObjectName("lblOrigWidth");
    lblOrigHeight->setObjectName("lblOrigHeight");
    auto* og = new QGridLayout(gbOriginal);
    og->addWidget(captions[0], 0, 0);
    og->addWidget(lblOrigWidth, 0, 1, Qt::AlignRight);
    og->addWidget(captions[1], 0, 2);
    og->addWidget(captions[2], 1, 0);
    og->addWidget(lblOrigHeight, 1, 1, Qt::AlignRight);
    og->addWidget(captions[3], 1, 2);
    og->setColumnStretch(1, 1);

    gbNew = new QGroupBox(this);
    eWidth = new TSizeSpinBox(gbNew);
    eHeight = new TSizeSpinBox(gbNew);
    eWidth->setObjectName("eWidth");
    eHeight->setObjectName("eHeight");
    cbAspectRatio = new QCheckBox(gbNew);
    cbAspectRatio->setObjectName("cbAspectRatio");
    // Checked to match Link's initial true; only the clicked connection below updates Link, so a
    // programmatic setChecked would leave the two apart.
    cbAspectRatio->setChecked(true);
    auto* ng = new QGridLayout(gbNew);
    ng->addWidget(captions[4], 0, 0);
    ng->addWidget(eWidth, 0, 1);
    ng->addWidget(captions[5], 0, 2);
    ng->addWidget(captions[6], 1, 0);
    ng->addWidget(eHeight, 1, 1);
    ng->addWidget(captions[7], 1, 2);
    ng->addWidget(cbAspectRatio, 2, 0, 1, 3);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    btnOk = new QPushButton(this);
    btnCancel = new QPushButton(this);
    btnOk->setObjectName("btnOk");
    btnCancel->setObjectName("btnCancel");
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(gbOriginal);
    main->addWidget(gbNew);
    main->addWidget(line);
    main->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(eWidth, &QSpinBox::valueChanged, this, &TfrmResize::WidthChanged);
    connect(eHeight, &QSpinBox::valueChanged, this, &TfrmResize::HeightChanged);
    connect(cbAspectRatio, &QCheckBox::clicked, this, [this](bool checked) { Link = checked; });
    eWidth->OnInvalidExit = [this] { InvalidField(eWidth); };
    eHeight->OnInvalidExit = [this] { InvalidField(eHeight); };
    connect(btnOk, &QPushButton::clicked, this, &TfrmResize::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);

    InstallHelpShortcut(this);
    RetranslateUi();
}

void TfrmResize::RetranslateUi()
{
    setWindowTitle(tr("Velikost obrázku"));
    gbOriginal->setTitle(tr("Původní velikost"));
    gbNew->setTitle(tr("Nová velikost"));
    for (int i : {0, 4})
        captions[i]->setText(tr("Šířka:"));
    for (int i : {2, 6})
        captions[i]->setText(tr("Výška:"));
    for (int i : {1, 3, 5, 7})
        captions[i]->setText(tr("obr. bodů"));
    cbAspectRatio->setText(tr("zachovat proporce"));
    btnOk->setText(tr("&Ok"));
    btnCancel->setText(tr("&Storno"));
}

void TfrmResize::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    else if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        raise(); // stay above the main window
}

void TfrmResize::SetPictureSize(int width, int height)
{
    lblOrigWidth->setText(QString::number(width));
    lblOrigHeight->setText(QString::number(height));
    // A 640x480 picture gives 1.333...; a zero height gives 1.0 instead of a division by zero.
    Ratio = height != 0 ? static_cast<double>(width) / static_cast<double>(height) : 1.0;
    const bool link = Link;
    // Off while both fields are set, so setting the width does not recompute the height from it;
    // the operator's choice is put back afterwards.
    Link = false;
    eWidth->setValue(ClampSize(width));
    eHeight->setValue(ClampSize(height));
    Link = link;
}

int TfrmResize::NewWidth() const
{
    return ClampSize(eWidth->value());
}

int TfrmResize::NewHeight() const
{
    return ClampSize(eHeight->value());
}

void TfrmResize::WidthChanged(int value)
{
    // Link is false both when the box is unticked and while the other handler writes this field,
    // so the echoed signal stops here instead of bouncing back.
    if (!Link || Ratio <= 0.0)
        return;
    Link = false;
    // height = width / Ratio: with Ratio 4/3, width 100 gives 75, and width 101 gives 75.75,
    // rounded to 76.
    eHeight->setValue(ClampSize(RoundEven(value * (1.0 / Ratio))));
    Link = true;
}

void TfrmResize::HeightChanged(int value)
{
    if (!Link || Ratio <= 0.0)
        return;
    Link = false;
    // width = height * Ratio: with Ratio 4/3, height 50 gives 66.67, rounded to 67.
    eWidth->setValue(ClampSize(RoundEven(value * Ratio)));
    Link = true;
}

void TfrmResize::InvalidField(TSizeSpinBox* field)
{
    reportedText_ = field->Text();
    ShowAppMessage("Enter integer number.", amkError);
    // ShowAppMessage returns only after its box closes, so the focus is set back once the box is
    // gone.
    field->setFocus(Qt::OtherFocusReason);
    // The box may have moved the focus once more while it closed.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

// A click on OK first takes the focus from a bad field, whose focus-out has already reported it. A
// match with reportedText_ then means only a refocus. Text never reported, as when Enter presses
// OK inside the field, gets the message here.
void TfrmResize::OkClick()
{
    // A field that does not hold an integer keeps the dialog open.
    for (TSizeSpinBox* f : {eWidth, eHeight})
        if (!f->TextIsInteger()) {
            // A click on OK has already left the field and shown the message.
            if (f->Text() == reportedText_)
                f->setFocus(Qt::OtherFocusReason);
            else
                InvalidField(f);
            return;
        }
    // Closed before Confirmed, so receivers find the dialog hidden; NewWidth and NewHeight stay
    // readable.
    close();
    emit Confirmed();
}
