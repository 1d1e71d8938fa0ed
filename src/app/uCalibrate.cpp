/*
 * A dialog that gathers a calibration. It shows the measured line's length and takes the real
 * length text and a name, either chosen from the existing ones or typed. After every edit it runs
 * EvaluateCalibration on the fields again, enabling Ok and showing either the result or its error.
 * linePixels_ and pictureWidth_ are fixed at construction and passed through unchanged.
 */
#include "app/uCalibrate.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCalibrate::TfrmCalibrate(double linePixels, int pictureWidth, const std::vector<std::string>& names,
                             const std::string& currentName, QWidget* parent)
    : QDialog(parent), linePixels_(linePixels), pictureWidth_(pictureWidth)
{
    setObjectName(QStringLiteral("frmCalibrate"));
    lblLine = new QLabel(this);
    edLength = new QLineEdit(this);
    edLength->setObjectName(QStringLiteral("edLength"));
    edLength->setText(QStringLiteral("1 mm"));
    cbName = new QComboBox(this);
    cbName->setObjectName(QStringLiteral("cbName"));
    cbName->setEditable(true);
    for (const std::string& name : names)
        cbName->addItem(QString::fromStdString(name));
    // The initial texts are set before the signals are connected, so they trigger no update; the
    // first UpdateResult comes from RetranslateUi.
    cbName->setEditText(QString::fromStdString(currentName));
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);
    btnBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow(QString(), lblLine);
    form->addRow(QStringLiteral("&Length:"), edLength);
    form->addRow(QStringLiteral("&Name:"), cbName);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblResult);
    layout->addWidget(btnBox);

    connect(edLength, &QLineEdit::textChanged, this, [this] { UpdateResult(); });
    connect(cbName, &QComboBox::editTextChanged, this, [this] { UpdateResult(); });
    connect(btnBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(btnBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // RetranslateUi must run after lblResult and btnBox exist, because it ends in UpdateResult.
    RetranslateUi();
    edLength->setFocus();
    edLength->selectAll();
}

TCalibrationInput TfrmCalibrate::Input() const
{
    return EvaluateCalibration(linePixels_, edLength->text().toStdString(), cbName->currentText().toStdString(),
                               pictureWidth_);
}

void TfrmCalibrate::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void TfrmCalibrate::RetranslateUi()
{
    setWindowTitle(tr("Kalibrace"));
    // Relies on the layout built in the constructor: item 0 of the vertical layout is the form,
    // and its row labels are the QLabels that addRow created.
    auto* form = static_cast<QFormLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout());
    static_cast<QLabel*>(form->labelForField(edLength))->setText(tr("&Délka čáry:"));
    static_cast<QLabel*>(form->labelForField(cbName))->setText(tr("&Název:"));
    lblLine->setText(tr("Čára na obrázku: %1").arg(QString::fromStdString(MeasureLabel(linePixels_, 0))));
    UpdateResult();
}

void TfrmCalibrate::UpdateResult()
{
    const TCalibrationInput input = Input();
    // Ok is enabled exactly when EvaluateCalibration returns no error text.
    btnBox->button(QDialogButtonBox::Ok)->setEnabled(input.Error.empty());
    if (input.Error.empty())
        lblResult->setText(tr("%1 µm na pixel při šířce %2 px")
                               .arg(input.Calibration.MicronsPerPixel, 0, 'g', 6)
                               .arg(input.Calibration.AtWidth));
    else
        lblResult->setText(QString::fromStdString(input.Error));
}
