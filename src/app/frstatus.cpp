/*
 * Builds a status bar of text panels plus an overlay progress bar. The progress bar is not in the
 * bar's layout: it is sized by hand to cover the whole bar and raised above the panels.
 * shownPercent_ of -1 means nothing is shown yet, so the first figure of each operation is always
 * painted.
 */
#include "app/frstatus.h"

#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>

TfrStatus::TfrStatus(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    for (int i = 0; i < PanelCount; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        // The last panel runs to the end of the bar.
        if (i + 1 < PanelCount) {
            label->setFixedWidth(PanelWidths[static_cast<std::size_t>(i)]);
            addWidget(label);
        } else {
            label->setMinimumWidth(PanelWidths[static_cast<std::size_t>(i)]);
            addWidget(label, 1);
        }
        panels_[static_cast<std::size_t>(i)] = label;
    }
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("pbAction"));
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->hide();
}

void TfrStatus::SetPanelText(int index, const QString& text)
{
    QLabel* label = Panel(index);
    // Long names are cut with an ellipsis rather than widening the panel.
    label->setToolTip(text);
    // Only the fixed-width panels are elided, while the stretching last panel gets the whole text.
    // The full text is kept in a property so PanelText can return it.
    const bool fixed = label->minimumWidth() == label->maximumWidth();
    label->setText(fixed ? label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width() - 6) : text);
    label->setProperty("fullText", text);
}

QString TfrStatus::PanelText(int index) const
{
    // Before any SetPanelText this is an empty string, and because Panel uses at(), a bad index
    // throws.
    return Panel(index)->property("fullText").toString();
}

void TfrStatus::StartProgress()
{
    if (progress_->isVisible())
        return;
    progress_->setGeometry(rect());
    progress_->show();
    progress_->raise();
}

void TfrStatus::ShowProgress(int percent)
{
    StartProgress();
    // Repainting is the slow part of a progress report.
    if (percent != shownPercent_) {
        shownPercent_ = percent;
        progress_->setValue(percent);
        // repaint paints at once instead of queuing an update the way update() would.
        progress_->repaint();
    }
}

void TfrStatus::HideProgress()
{
    progress_->hide();
    progress_->setValue(0);
    // Reset so that the next operation's first figure, even 0, is painted.
    shownPercent_ = -1;
}

void TfrStatus::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    progress_->setGeometry(rect());
    progress_->raise();
}
