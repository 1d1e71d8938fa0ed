/*
 * Builds the advanced-settings dialog: a list of the dialogs the capture devices offer, buttons to
 * open the chosen one, and two lines of recommended settings. Each time the opener shows it, it
 * centres itself and refills the list from the capture core's DialogAvailable. A double-click or
 * the setup button opens the chosen dialog through ShowDialog and then brings this window back to
 * the front. Every way of closing goes through reject, which restarts the preview and then emits
 * Closed. Texts are set in RetranslateUi, which runs again on a language change and fixes the size
 * anew.
 */
#include "capture/uGraphConfig.h"

#include "capture/VCapCore.h"
#include "shell/HHComp.h"
#include "shell/WindowPlacement.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TfrmGraphConfig::TfrmGraphConfig(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmGraphConfig"));
    lblSettings = new QLabel(this);
    lbDialogs = new QListWidget(this);
    lbDialogs->setObjectName(QStringLiteral("lbDialogs"));
    lbDialogs->setFixedSize(150, 97);
    lblSettings->setBuddy(lbDialogs);
    btnOk = new QPushButton(this);
    btnCancel = new QPushButton(this);
    btnSetup = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSetup->setObjectName(QStringLiteral("btnSetup"));
    btnOk->setDefault(true);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    // The stretch pushes the setup button to the bottom of the column, away from OK and Cancel.
    buttons->addStretch(1);
    buttons->addWidget(btnSetup);
    auto* list = new QVBoxLayout;
    list->addWidget(lblSettings);
    list->addWidget(lbDialogs);
    auto* top = new QHBoxLayout;
    top->addLayout(list);
    top->addLayout(buttons);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    lblRecommended = new QLabel(this);
    lblRecommended->setWordWrap(true);
    auto* recommended = new QGridLayout;
    recommended->addWidget(lblRecommended, 0, 0, 1, 2);
    // Row 0 holds the heading across both columns; rows 1 and 2 each hold a bullet and its text.
    for (int i = 0; i < 2; ++i) {
        lblBullets[i] = new QLabel(QStringLiteral("\u2022"), this);
        lblBullets[i]->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        // The texts break where they say; the dialog widens for them.
        lblTexts[i] = new QLabel(this);
        recommended->addWidget(lblBullets[i], i + 1, 0);
        recommended->addWidget(lblTexts[i], i + 1, 1);
    }
    // Only the text column stretches, so the bullets keep their narrow width.
    recommended->setColumnStretch(1, 1);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(line);
    main->addLayout(recommended);
    main->addStretch(1);

    // Both routes open the current item; ShowChosen checks that one is actually selected.
    connect(lbDialogs, &QListWidget::itemDoubleClicked, this, [this] { ShowChosen(); });
    connect(btnSetup, &QPushButton::clicked, this, [this] { ShowChosen(); });
    // OK and Cancel alike: the devices' dialogs have applied their changes.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    InstallHelpShortcut(this);
    RetranslateUi();
}

void TfrmGraphConfig::RetranslateUi()
{
    setWindowTitle(tr("Rozšířené nastavení"));
    lblSettings->setText(tr("Nastavení"));
    btnOk->setText(tr("&Ok"));
    btnCancel->setText(tr("&Storno"));
    btnSetup->setText(tr("Zobrazit dialog"));
    lblRecommended->setText(tr("Doporučená nastavení pro fotoaparáty NORVEK PELION:"));
    lblTexts[0]->setText(tr("V dialogu Video Capture filter vyberte video normu PAL (PAL-B)"));
    lblTexts[1]->setText(tr("V dialogu video Crossbar zvolte kompozitní vstup (Composite In)"));
    // A fixed frame of the designed size, or larger where the texts need it.
    setFixedSize(QSize(276, 254).expandedTo(sizeHint()));
}

void TfrmGraphConfig::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    // Stays above the program's windows, but never above a device's dialog.
    else if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !QApplication::activeModalWidget())
        raise();
}

void TfrmGraphConfig::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show asked for by the program, not one the window system repeats (such as a restore),
    // recentres the dialog and rebuilds the list.
    if (!event->spontaneous()) {
        CentreOnScreen(this);
        FillList();
    }
}

void TfrmGraphConfig::FillList()
{
    // Cleared first so that showing the dialog again does not duplicate entries; with no capture
    // core the list stays empty.
    lbDialogs->clear();
    if (!Capture)
        return;
    for (int n = 0; n < kDeviceDialogCount; ++n)
        if (Capture->DialogAvailable(n)) {
            auto* item = new QListWidgetItem(QString::fromStdString(DeviceDialogName(n)), lbDialogs);
            // The dialog number is stored on the item because unavailable dialogs are skipped, so
            // rows need not match numbers; for example, if only dialogs 0 and 2 exist, row 1 holds
            // 2.
            item->setData(Qt::UserRole, n);
        }
}

void TfrmGraphConfig::ShowChosen()
{
    QListWidgetItem* item = lbDialogs->currentItem();
    // A current item can exist without being selected; only a selected one is opened.
    if (!Capture || lbDialogs->count() == 0 || !item || !item->isSelected())
        return;
    Capture->ShowDialog(item->data(Qt::UserRole).toInt());
    // The device's dialog has returned by now; this window is brought back to the front and
    // activated.
    raise();
    activateWindow();
}

void TfrmGraphConfig::reject()
{
    // The preview restarts before the dialog hides, and Closed is emitted only after the dialog
    // has been hidden.
    if (Capture)
        Capture->StartPreview();
    QDialog::reject();
    emit Closed();
}
