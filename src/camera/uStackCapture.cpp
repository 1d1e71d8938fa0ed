/*
 * Builds the focus series tool window and hands each of its controls to TStackCapture: the collect
 * switch, a series taken by stepping the session's focus, fusing with a TFocusStack, and a new
 * series. Taking a series and fusing go through Run, which passes them to the panel's RunCommand
 * when one is set and then refreshes the widgets. UpdateState reads the collect state and the
 * counts back from the stack and keeps none of them here. A fused picture leaves the window only
 * through OnFused.
 */
#include "camera/uStackCapture.h"

#include "camera/CameraSession.h"
#include "camera/StackCapture.h"
#include "imaging/FocusStack.h"
#include "shell/AppMessage.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmStack::TfrmStack(TStackCapture& stack, TCameraSession& session, QWidget* parent)
    : QWidget(parent, Qt::Tool), stack_(stack), session_(session)
{
    setObjectName(QStringLiteral("frmStack"));
    setWindowTitle(tr("Skládání ostrosti"));

    cbCollect = new QCheckBox(tr("&Každé sejmutí přidat do série"), this);
    cbCollect->setObjectName(QStringLiteral("cbCollect"));
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    seFrom = new QSpinBox(this);
    seTo = new QSpinBox(this);
    seShots = new QSpinBox(this);
    seFrom->setObjectName(QStringLiteral("seFrom"));
    seTo->setObjectName(QStringLiteral("seTo"));
    seShots->setObjectName(QStringLiteral("seShots"));
    // The focus range comes from the session's focus control model. It starts out covering the
    // whole span, from its minimum to its maximum.
    seFrom->setRange(session.tbFocus.Min(), session.tbFocus.Max());
    seTo->setRange(session.tbFocus.Min(), session.tbFocus.Max());
    seFrom->setValue(session.tbFocus.Min());
    seTo->setValue(session.tbFocus.Max());
    // A series has at least two shots and starts at six.
    seShots->setRange(2, TStackCapture::MaxSeriesShots);
    seShots->setValue(6);
    btnSeries = new QPushButton(tr("&Sejmout sérii"), this);
    btnSeries->setObjectName(QStringLiteral("btnSeries"));

    cbAlign = new QCheckBox(tr("&Zarovnat snímky"), this);
    cbAlign->setObjectName(QStringLiteral("cbAlign"));
    cbAlign->setChecked(true);
    cbAlign->setToolTip(tr("Vypněte u fotoaparátu pevně na stojanu: snímky pak zůstanou ostřejší."));
    btnFuse = new QPushButton(tr("S&ložit"), this);
    btnFuse->setObjectName(QStringLiteral("btnFuse"));
    btnNew = new QPushButton(tr("&Nová série"), this);
    btnNew->setObjectName(QStringLiteral("btnNew"));

    auto* range = new QFormLayout;
    range->addRow(tr("Ostření od:"), seFrom);
    range->addRow(tr("do:"), seTo);
    range->addRow(tr("Snímků:"), seShots);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNew);
    buttons->addStretch(1);
    buttons->addWidget(btnFuse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbCollect);
    layout->addWidget(lblCount);
    layout->addLayout(range);
    layout->addWidget(btnSeries);
    layout->addWidget(cbAlign);
    layout->addLayout(buttons);

    connect(cbCollect, &QCheckBox::toggled, this, [this](bool on) { stack_.SetCollecting(on); });
    connect(btnSeries, &QPushButton::clicked, this, [this] { Run([this] { TakeSeries(); }); });
    connect(btnFuse, &QPushButton::clicked, this, [this] { Run([this] { Fuse(); }); });
    connect(btnNew, &QPushButton::clicked, this, [this] { stack_.NewSeries(); });
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    UpdateState();
}

void TfrmStack::showEvent(QShowEvent* event)
{
    UpdateState();
    QWidget::showEvent(event);
}

void TfrmStack::Run(const std::function<void()>& command)
{
    if (RunCommand)
        RunCommand(command);
    else
        command();
    UpdateState();
}

void TfrmStack::UpdateState()
{
    // Without the blocker, setting the box from the stack's state would fire toggled and call
    // SetCollecting with the value just read.
    const QSignalBlocker block(cbCollect);
    cbCollect->setChecked(stack_.Collecting());
    lblCount->setText(tr("Snímků v sérii: %1").arg(stack_.Count()));
    btnFuse->setEnabled(stack_.CanFuse());
    btnNew->setEnabled(stack_.Count() > 0);
}

void TfrmStack::TakeSeries()
{
    // The dialog counts from 0 to the chosen number of shots. The callback moves it to the shots
    // done and returns false once Zastavit has been pressed.
    QProgressDialog progress(tr("Snímám sérii..."), tr("Zastavit"), 0, seShots->value(), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    try {
        stack_.TakeFocusSeries(session_, seFrom->value(), seTo->value(), seShots->value(), [&](int done, int) {
            progress.setValue(done);
            // Processing events here lets the dialog paint and lets a click on the stop button
            // register during the series.
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    } catch (const std::exception& e) {
        progress.close();
        ShowAppMessage(QString::fromStdString(e.what()), 0);
    }
}

void TfrmStack::Fuse()
{
    QProgressDialog progress(tr("Skládám..."), tr("Storno"), 0, 100, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    TFocusStack fuser;
    fuser.SetAlign(cbAlign->isChecked());
    // Each progress report updates the dialog. If the dialog was cancelled, the report asks the
    // fuser to cancel.
    fuser.SetProgress([&](const std::string& label, int percent) {
        progress.setLabelText(QString::fromStdString(label));
        progress.setValue(percent);
        QCoreApplication::processEvents();
        if (progress.wasCanceled())
            fuser.Cancel();
    });
    const auto result = stack_.FuseSeries(fuser, [&](TBitmap picture, const std::string& name) {
        // The dialog is closed before the picture is handed on through OnFused.
        progress.close();
        if (OnFused)
            OnFused(std::move(picture), name);
    });
    progress.close();
    // Only a Failed outcome shows its message; every other outcome ends without one.
    if (result.Outcome == TStackCapture::TFuseOutcome::Failed)
        ShowAppMessage(QString::fromStdString(result.Message), 0);
}
