#include "shell/uProgress.h"

#include "shell/WindowPlacement.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

void TStepProgressBar::StepIt()
{
    const int next = value() + step_;
    setValue(next > maximum() ? minimum() : next);
}

// Stays on top: the camera panel that drives it is a window of its own, not a
// child of the main window, and the progress must not disappear behind it.
TfrmProgress::TfrmProgress(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmProgress"));
    // Showing the progress leaves the working window active.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(tr("Postup"));

    // 376 x 39 with the label before a 210-pixel bar; wider only where the
    // font needs room for the longest text the panel shows.
    const int labelWidth = std::max(136, fontMetrics().horizontalAdvance(QString::fromLatin1(LongestText)) + 4);
    const int barLeft = 12 + labelWidth + 6;
    const int width = std::max(376, barLeft + 210 + 12);
    setFixedSize(width, 39);

    // Without a window border the panel's own frame marks the window's edge.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setGeometry(0, 0, width, 39);

    Label1 = new QLabel(QStringLiteral("Capturing image"), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 11, width - 12 - 210 - 12 - 6, 17);

    pbScan = new TStepProgressBar(panel);
    pbScan->setObjectName(QStringLiteral("pbScan"));
    pbScan->setGeometry(width - 12 - 210, 11, 210, 17);
    pbScan->setRange(0, 5);
    pbScan->SetStep(1);
    pbScan->setValue(0);
    pbScan->setTextVisible(false);
}

void TfrmProgress::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Postup"));
    QWidget::changeEvent(event);
}

void TfrmProgress::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        pbScan->setValue(0);
        CentreOnScreen(this);
    }
    QWidget::showEvent(event);
}
