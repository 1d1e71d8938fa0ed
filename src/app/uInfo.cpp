/*
 * Builds the picture information window with fixed geometry: a picture page of caption and value
 * label rows, a metadata page holding a two-column tree, and an Ok button. ShowInfo fills the
 * labels from the bitmap and its record and hides the metadata page when there is no EXIF.
 * Otherwise the record writes its rows into the tree through the TExifListView adapter. Ctrl+C on
 * the tree copies the selected rows. Texts are set again on each language change, and the window
 * is centred only on its first show.
 */
#include "app/uInfo.h"

#include "shell/WindowPlacement.h"

#include "imaging/Bitmap.h"
#include "shell/HHComp.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

void TExifListView::Clear()
{
    list_->clear();
}

void TExifListView::Add(const std::string& caption, const std::string& value)
{
    // Created with the tree as parent, the item is appended as the last top-level row and owned by
    // the tree, so clear() frees it.
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, QString::fromStdString(caption));
    item->setText(1, QString::fromStdString(value));
    // Long values (maker notes, comments) are readable in full as a tool tip.
    item->setToolTip(1, item->text(1));
}

TfrmInfo::TfrmInfo(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmInfo"));
    setFixedSize(302, 244);
    setModal(false);

    pcInfo = new QTabWidget(this);
    pcInfo->setObjectName(QStringLiteral("pcInfo"));
    pcInfo->setGeometry(0, 0, 302, 193);

    tbPicture = new QWidget();
    tbPicture->setObjectName(QStringLiteral("tbPicture"));
    pcInfo->addTab(tbPicture, QString());

    lblHeading_ = new QLabel(tbPicture);
    QFont bold = lblHeading_->font();
    bold.setBold(true);
    lblHeading_->setFont(bold);
    lblHeading_->setGeometry(16, 12, 260, 18);

    // Each row sits 24 px below the one before, starting at y 42, so row 3 lands at 114. The
    // caption label is handed back through the reference and the value label is returned; values
    // can be selected with the mouse for copying.
    auto addRow = [this](int row, QLabel*& caption, const char* name) {
        const int y = 42 + row * 24;
        caption = new QLabel(tbPicture);
        caption->setGeometry(16, y, 70, 18);
        auto* value = new QLabel(tbPicture);
        value->setObjectName(QString::fromLatin1(name));
        value->setGeometry(90, y, 196, 18);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return value;
    };
    lName = addRow(0, lblName_, "lName");
    lSize = addRow(1, lblSize_, "lSize");
    lWidth = addRow(2, lblWidth_, "lWidth");
    lHeight = addRow(3, lblHeight_, "lHeight");

    tbExif = new QWidget();
    tbExif->setObjectName(QStringLiteral("tbExif"));
    pcInfo->addTab(tbExif, QString());

    lvExif = new QTreeWidget(tbExif);
    lvExif->setObjectName(QStringLiteral("lvExif"));
    lvExif->setRootIsDecorated(false);
    lvExif->setUniformRowHeights(true);
    lvExif->setAllColumnsShowFocus(true);
    lvExif->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvExif->setColumnCount(2);
    lvExif->setColumnWidth(0, 100);
    lvExif->setColumnWidth(1, 170);
    lvExif->header()->setStretchLastSection(true);
    auto* exifLayout = new QVBoxLayout(tbExif);
    exifLayout->setContentsMargins(0, 0, 0, 0);
    exifLayout->addWidget(lvExif);

    // WidgetShortcut limits Ctrl+C to the moment the tree has focus, so the window's other labels
    // keep their own copy behaviour.
    auto* copy = new QShortcut(QKeySequence::Copy, lvExif);
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &TfrmInfo::CopyExifRows);

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(113, 208, 75, 25);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    // Ok is the cancel button too: Esc reaches reject(), which also hides.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    InstallHelpShortcut(this);
    // Must come after every widget exists, since it writes text into all of them.
    RetranslateUi();
}

void TfrmInfo::RetranslateUi()
{
    setWindowTitle(tr("Informace"));
    pcInfo->setTabText(pcInfo->indexOf(tbPicture), tr("Obrázek"));
    pcInfo->setTabText(pcInfo->indexOf(tbExif), tr("Metadata"));
    lblHeading_->setText(tr("Obrázek"));
    lblName_->setText(tr("Jméno"));
    lblSize_->setText(tr("Velikost"));
    lblWidth_->setText(tr("Šířka"));
    lblHeight_->setText(tr("Výška"));
    lvExif->setHeaderLabels({tr("Položka"), tr("Hodnota")});
    btnOk->setText(tr("Ok"));
}

void TfrmInfo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void TfrmInfo::ShowInfo(const TBitmap& picture, const TPictureOptions& options)
{
    lWidth->setText(QStringLiteral("%1 pixels").arg(picture.Width()));
    lHeight->setText(QStringLiteral("%1 pixels").arg(picture.Height()));
    lName->setText(QString::fromStdString(options.FileName));
    // A long name runs past the label; the tip shows it whole.
    lName->setToolTip(lName->text());
    lSize->setText(QString::fromStdString(options.SizeText()));

    const bool hasExif = options.HasExif();
    // A hidden tab keeps its index, so indexOf still finds it. Switching to the picture page keeps
    // the hidden page from staying current.
    pcInfo->setTabVisible(pcInfo->indexOf(tbExif), hasExif);
    pcInfo->setCurrentWidget(tbPicture);
    if (hasExif) {
        // The adapter writes each Add straight into lvExif as a new row.
        TExifListView list(lvExif);
        options.ListExif(list);
    } else {
        // Nothing of an earlier picture may linger behind the hidden page.
        lvExif->clear();
    }

    // For a window that is already open, raise and activate bring it back to the front.
    show();
    raise();
    activateWindow();
}

void TfrmInfo::CopyExifRows() const
{
    QStringList lines;
    // Rows in list order, whatever order they were selected in.
    for (int i = 0; i < lvExif->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvExif->topLevelItem(i);
        if (item->isSelected())
            lines << item->text(0) + u'\t' + item->text(1);
    }
    // With nothing selected the clipboard is left as it was.
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
}

void TfrmInfo::showEvent(QShowEvent* event)
{
    // Centred on the desktop the first time; later it stays where the user put it.
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        CentreOnScreen(this);
    }
    QDialog::showEvent(event);
}
