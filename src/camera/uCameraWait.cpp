/*
 * Builds and drives the small modal wait window. ShowWait clears the cancel flag, sets the label
 * and centres the window over the parent's window. The Cancel button, Esc and the close box only
 * set that flag, which the caller polls through Cancelled(), and only HideWait removes the window.
 */
#include "camera/uCameraWait.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

TfrmCameraWait::TfrmCameraWait(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmCameraWait"));
    setWindowTitle(QStringLiteral("Kavelo"));
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 11, 12, 11);
    layout->setSpacing(12);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1, 1);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(btnCancel);
    // Only the flag changes here; the window stays until the caller calls HideWait.
    connect(btnCancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    RetranslateUi();
}

void TfrmCameraWait::RetranslateUi()
{
    btnCancel->setText(tr("Storno"));
}

void TfrmCameraWait::ShowWait(const QString& label)
{
    // The flag is reset before showing, so a cancel from an earlier wait does not end this one at
    // once.
    cancelled_ = false;
    Label1->setText(label);
    adjustSize();
    // Without a parent the window keeps the place the window system gives it.
    if (const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr)
        move(over->frameGeometry().center() - rect().center());
    show();
    raise();
    btnCancel->setFocus();
}

void TfrmCameraWait::HideWait()
{
    hide();
}

void TfrmCameraWait::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void TfrmCameraWait::closeEvent(QCloseEvent* event)
{
    // The window goes when the camera answers, not before.
    cancelled_ = true;
    // Ignoring the event keeps the window on screen; the close box then acts as a Cancel.
    event->ignore();
}

void TfrmCameraWait::keyPressEvent(QKeyEvent* event)
{
    // Esc is taken here and never reaches the base class.
    if (event->key() == Qt::Key_Escape) {
        cancelled_ = true;
        return;
    }
    QWidget::keyPressEvent(event);
}
