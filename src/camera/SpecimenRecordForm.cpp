/*
 * Builds the specimen record window from Qt widgets and keeps them in step with a
 * TSpecimenRecordModel that holds the rules. User edits go to the model through signal handlers,
 * and then ShowState repaints the problems and the next-name preview. Refresh goes the other way:
 * it reloads the model from the options and writes its values into the controls while showing_ is
 * set. A one-second timer and each show call Refresh, and ReadLabel takes its picture from the
 * LabelPicture callback and asks the ChooseCode callback when several codes are found.
 */
#include "camera/SpecimenRecordForm.h"

#include "imaging/Bitmap.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

// The caption labels are kept apart so RetranslateUi can set their texts again on a language
// change.
struct TfrmSpecimenRecord::TCaptions {
    QLabel* Catalog;
    QLabel* Object;
    QLabel* Locality;
    QLabel* Notes;
    QLabel* Operator;
    QLabel* Pattern;
    QLabel* Counter;
};

namespace {

QString FromUtf8(const std::string& text)
{
    // Passing the length converts the whole string rather than stopping at a nul byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// A field the model refuses is marked, with the reason in the problems line.
void MarkField(QWidget* field, bool wrong)
{
    field->setStyleSheet(wrong ? QStringLiteral("background-color: #ffd6d6;") : QString());
}

} // namespace

TfrmSpecimenRecord::TfrmSpecimenRecord(TOptions& options, QWidget* parent)
    : QWidget(parent), model_(options), captions_(new TCaptions)
{
    setObjectName(QStringLiteral("frmSpecimenRecord"));
    auto* form = new QFormLayout;
    auto line = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto caption = [this] { return new QLabel(this); };
    edCatalog = line("edCatalog");
    edObject = line("edObject");
    edLocality = line("edLocality");
    edOperator = line("edOperator");
    edNotes = new QPlainTextEdit(this);
    edNotes->setObjectName(QStringLiteral("edNotes"));
    edNotes->setTabChangesFocus(true);
    // Three single-line heights tall, which keeps the notes box compact in the form.
    edNotes->setFixedHeight(edCatalog->sizeHint().height() * 3);
    edPattern = line("edPattern");
    seCounter = new QSpinBox(this);
    seCounter->setObjectName(QStringLiteral("seCounter"));
    // The minimum of 0 matches the model, which clamps negative counters to 0.
    seCounter->setRange(0, 999999999);
    cbAutoSave = new QCheckBox(this);
    cbAutoSave->setObjectName(QStringLiteral("cbAutoSave"));
    lblNextName = new QLabel(this);
    lblNextName->setObjectName(QStringLiteral("lblNextName"));
    lblNextName->setWordWrap(true);
    lblProblems = new QLabel(this);
    lblProblems->setObjectName(QStringLiteral("lblProblems"));
    lblProblems->setWordWrap(true);
    lblProblems->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblLabelResult = new QLabel(this);
    lblLabelResult->setObjectName(QStringLiteral("lblLabelResult"));
    lblLabelResult->setWordWrap(true);
    btnReadLabel = new QPushButton(this);
    btnReadLabel->setObjectName(QStringLiteral("btnReadLabel"));

    TCaptions& c = *captions_;
    form->addRow(c.Catalog = caption(), edCatalog);
    form->addRow(QString(), btnReadLabel);
    form->addRow(QString(), lblLabelResult);
    form->addRow(c.Object = caption(), edObject);
    form->addRow(c.Locality = caption(), edLocality);
    form->addRow(c.Notes = caption(), edNotes);
    form->addRow(c.Operator = caption(), edOperator);
    form->addRow(QString(), lblProblems);
    form->addRow(c.Pattern = caption(), edPattern);
    form->addRow(c.Counter = caption(), seCounter);
    form->addRow(QString(), lblNextName);
    form->addRow(QString(), cbAutoSave);
    // Buddies let the & mnemonics in the captions move focus to their fields.
    c.Catalog->setBuddy(edCatalog);
    c.Object->setBuddy(edObject);
    c.Locality->setBuddy(edLocality);
    c.Notes->setBuddy(edNotes);
    c.Operator->setBuddy(edOperator);
    c.Pattern->setBuddy(edPattern);
    c.Counter->setBuddy(seCounter);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addStretch(1);

    // Shared handler for the record fields. The showing_ guard matters for the notes box, whose
    // textChanged also fires when Refresh calls setPlainText; without it, the model would be
    // written back into itself.
    auto edited = [this](TRecordField field, const QString& text) {
        if (showing_)
            return;
        model_.SetField(field, ToUtf8(text));
        ShowState();
    };
    connect(edCatalog, &QLineEdit::textEdited, this, [=](const QString& t) { edited(TRecordField::Catalog, t); });
    connect(edObject, &QLineEdit::textEdited, this, [=](const QString& t) { edited(TRecordField::Object, t); });
    connect(edLocality, &QLineEdit::textEdited, this, [=](const QString& t) { edited(TRecordField::Locality, t); });
    connect(edOperator, &QLineEdit::textEdited, this, [=](const QString& t) { edited(TRecordField::Operator, t); });
    connect(edNotes, &QPlainTextEdit::textChanged, this,
            [=, this] { edited(TRecordField::Notes, edNotes->toPlainText()); });
    // There is no showing_ guard here because textEdited is emitted only for user edits, never for
    // setText in Refresh.
    connect(edPattern, &QLineEdit::textEdited, this, [this](const QString& t) {
        model_.SetPattern(ToUtf8(t));
        ShowState();
    });
    // valueChanged and toggled also fire on programmatic setValue and setChecked, hence the guard.
    connect(seCounter, &QSpinBox::valueChanged, this, [this](int value) {
        if (showing_)
            return;
        model_.SetCounter(value);
        ShowState();
    });
    connect(cbAutoSave, &QCheckBox::toggled, this, [this](bool on) {
        if (showing_)
            return;
        model_.SetAutoSave(on);
        ShowState();
    });
    connect(btnReadLabel, &QPushButton::clicked, this, [this] { ReadLabel(); });

    // Captures move the counter on and the clock moves {date} and {time}.
    refresh_ = new QTimer(this);
    refresh_->setInterval(1000);
    // Skipped while hidden; showEvent refreshes when the form comes back.
    connect(refresh_, &QTimer::timeout, this, [this] {
        if (isVisible())
            Refresh();
    });
    refresh_->start();

    // Default chooser. A caller may replace it, and ReadLabel treats an empty function as a
    // cancel.
    ChooseCode = [this](const QStringList& codes) { return AskForCode(codes); };
    // The texts are set first, then the first Refresh fills the controls from the options.
    RetranslateUi();
    Refresh();
}

void TfrmSpecimenRecord::RetranslateUi()
{
    setWindowTitle(tr("Záznam vzorku"));
    TCaptions& c = *captions_;
    c.Catalog->setText(tr("&Katalogové číslo:"));
    c.Object->setText(tr("&Objekt:"));
    c.Locality->setText(tr("&Sbírka nebo lokalita:"));
    c.Notes->setText(tr("&Poznámky:"));
    c.Operator->setText(tr("O&perátor:"));
    c.Pattern->setText(tr("&Vzor názvu:"));
    c.Counter->setText(tr("Počí&tadlo:"));
    edObject->setPlaceholderText(tr("taxon nebo popis"));
    edPattern->setToolTip(tr("Pole: {catalog} {object} {locality} {operator} {date} {time} {counter} {counter:03}"));
    cbAutoSave->setText(tr("&Uložit každý snímek ihned do složky pro ukládání"));
    btnReadLabel->setText(tr("Číst š&títek"));
    btnReadLabel->setToolTip(tr("Najde čárový nebo QR kód v živém obrazu nebo posledním snímku (Ctrl+L)"));
    // After the text: a button's text sets its shortcut anew.
    btnReadLabel->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
}

void TfrmSpecimenRecord::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Sets all visible texts again when the application's language changes.
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void TfrmSpecimenRecord::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Picks up counter or record changes made while the form was hidden, then tells the owner so
    // its toggle button follows.
    Refresh();
    emit VisibilityChanged(true);
}

void TfrmSpecimenRecord::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit VisibilityChanged(false);
}

void TfrmSpecimenRecord::Refresh()
{
    // Reload comes first: a record with problems stays as typed, otherwise the options' values
    // come back.
    model_.Reload();
    showing_ = true;
    const auto set = [](QLineEdit* e, const std::string& text) {
        // Writes only text that differs, so an unchanged field keeps its cursor and selection on
        // every timer tick.
        const QString value = FromUtf8(text);
        if (e->text() != value)
            e->setText(value);
    };
    set(edCatalog, model_.Field(TRecordField::Catalog));
    set(edObject, model_.Field(TRecordField::Object));
    set(edLocality, model_.Field(TRecordField::Locality));
    set(edOperator, model_.Field(TRecordField::Operator));
    set(edPattern, model_.Naming().Pattern);
    const QString notes = FromUtf8(model_.Field(TRecordField::Notes));
    if (edNotes->toPlainText() != notes)
        edNotes->setPlainText(notes);
    seCounter->setValue(model_.Naming().Counter);
    cbAutoSave->setChecked(model_.Naming().AutoSave);
    showing_ = false;
    ShowState();
}

void TfrmSpecimenRecord::ShowState()
{
    // The options hold the last valid record; what is typed stays on screen.
    MarkField(edCatalog, model_.FieldHasProblem(TRecordField::Catalog));
    MarkField(edObject, model_.FieldHasProblem(TRecordField::Object));
    MarkField(edLocality, model_.FieldHasProblem(TRecordField::Locality));
    MarkField(edNotes, model_.FieldHasProblem(TRecordField::Notes));
    MarkField(edOperator, model_.FieldHasProblem(TRecordField::Operator));
    // The label is hidden when empty, so a record without problems leaves no blank row.
    lblProblems->setText(FromUtf8(model_.ProblemText()));
    lblProblems->setVisible(!lblProblems->text().isEmpty());
    const TSpecimenRecordModel::TPreview preview = model_.Preview(NameTimeNow());
    lblNextName->setText(FromUtf8(preview.Text));
    lblNextName->setStyleSheet(preview.Error ? QStringLiteral("color: #b00000;") : QString());
    // Preview errors concern the pattern, so only edPattern is marked.
    MarkField(edPattern, preview.Error);
}

void TfrmSpecimenRecord::ReadLabel()
{
    // Without a provider, an empty bitmap goes to the model, which answers that there is no
    // picture.
    const TBitmap picture = LabelPicture ? LabelPicture() : TBitmap();
    TSpecimenRecordModel::TLabelOutcome outcome;
    {
        // Reading a large picture takes a moment.
        setCursor(Qt::WaitCursor);
        // This runs on the GUI thread, so the wait cursor is the only feedback until it returns.
        outcome = model_.ReadLabel(picture);
        unsetCursor();
    }
    // Only the Choose path changes the catalogue here; on Filled, the model has already taken the
    // code.
    if (outcome.Kind == TSpecimenRecordModel::TLabelKind::Choose) {
        QStringList codes;
        for (const TBarcode& code : outcome.Codes)
            codes << FromUtf8(code.Text);
        const QString chosen = ChooseCode ? ChooseCode(codes) : QString();
        if (chosen.isEmpty()) {
            lblLabelResult->setText(tr("Nebylo vybráno nic; katalogové číslo zůstává."));
        } else {
            model_.TakeCode(ToUtf8(chosen));
            lblLabelResult->setText(tr("Katalogové číslo vybráno ze štítku."));
        }
    } else {
        lblLabelResult->setText(FromUtf8(outcome.Message));
    }
    // Brings the new catalogue number into edCatalog, since the model changed without any edit
    // signal.
    Refresh();
}

QString TfrmSpecimenRecord::AskForCode(const QStringList& codes)
{
    bool ok = false;
    // The list is not editable and the first code is preselected; a cancelled dialog gives an
    // empty string, the same as choosing nothing.
    const QString chosen = QInputDialog::getItem(this, tr("Číst štítek"),
                                                 tr("Na štítku je více kódů. Vyberte katalogové číslo:"), codes, 0,
                                                 false, &ok);
    return ok ? chosen : QString();
}
