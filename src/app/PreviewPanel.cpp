/*
 * Builds a fixed-width column of widgets: a caption, a sunken frame holding a centred image label,
 * then width, height and zoom caption/value pairs, with a stretch below. ShowPicture fills the
 * frame with a thumbnail computed by TPictureView::RenderPart and updates the size labels, while
 * ShowZoom and ClearThumbnail each touch one label. Captions are set only by RetranslateUi, which
 * runs once at construction and again on every language change; the value labels get object names
 * and stay public so other code can reach them.
 */
#include "app/PreviewPanel.h"

#include "app/PictureView.h"
#include "app/ViewLayout.h"
#include "imaging/Bitmap.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

TPreviewPanel::TPreviewPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlPreview"));
    setFixedWidth(105);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 6, 7, 6);
    layout->setSpacing(4);
    lblPreview_ = new QLabel(this);
    layout->addWidget(lblPreview_);
    frmPreview_ = new QFrame(this);
    frmPreview_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frmPreview_->setLineWidth(1);
    frmPreview_->setFixedSize(90, 120);
    imgPreview = new QLabel(frmPreview_);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    // At (1, 1) and 88 by 118, the label fills the 90 by 120 frame inside its 1-pixel border.
    imgPreview->setGeometry(1, 1, 88, 118);
    imgPreview->setAlignment(Qt::AlignCenter);
    layout->addWidget(frmPreview_);
    // Only the value label gets an object name; each pair is preceded by 4 pixels of extra
    // spacing.
    auto addPair = [&](QLabel*& caption, QLabel*& value, const char* name) {
        caption = new QLabel(this);
        value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(name));
        layout->addSpacing(4);
        layout->addWidget(caption);
        layout->addWidget(value);
    };
    addPair(lblWidthCaption_, lblSizeX, "lblSizeX");
    addPair(lblHeightCaption_, lblSizeY, "lblSizeY");
    addPair(lblZoomCaption_, lblZoom, "lblZoom");
    // Shows 100% until the first ShowZoom call.
    lblZoom->setText(QStringLiteral("100%"));
    layout->addStretch(1);
    RetranslateUi();
}

void TPreviewPanel::ShowPicture(const TBitmap& picture)
{
    const TSize size = ThumbnailSize(picture.Width(), picture.Height());
    // Sampled, not scaled as a whole: cheap even for a very large picture.
    const QImage thumbnail =
        TPictureView::RenderPart(picture, QSize(size.Width, size.Height), QRect(0, 0, size.Width, size.Height));
    imgPreview->setPixmap(QPixmap::fromImage(thumbnail));
    // Records the requested thumbnail size on the label as a dynamic property, readable by name.
    imgPreview->setProperty("thumbnailSize", QSize(size.Width, size.Height));
    // The labels show the picture's own pixel size, not the thumbnail's.
    ShowSize(picture.Width(), picture.Height());
}

void TPreviewPanel::ClearThumbnail()
{
    // Only the image goes; the size and zoom labels keep their texts.
    imgPreview->clear();
}

void TPreviewPanel::ShowSize(int width, int height)
{
    lblSizeX->setText(QStringLiteral("%1 pixels").arg(width));
    lblSizeY->setText(QStringLiteral("%1 pixels").arg(height));
}

void TPreviewPanel::ShowZoom(int percent)
{
    lblZoom->setText(QStringLiteral("%1%").arg(percent));
}

void TPreviewPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    // The base class still handles every change event, including the language change.
    QWidget::changeEvent(event);
}

void TPreviewPanel::RetranslateUi()
{
    // The texts belong to the main window's design and translation table.
    auto tr = [](const char* text) { return QCoreApplication::translate("TfrmTwain", text); };
    // The context and source texts are the lookup keys in the translation table, so changing
    // either loses the existing translations.
    lblPreview_->setText(tr(QT_TRANSLATE_NOOP("TfrmTwain", "Náhled")));
    lblWidthCaption_->setText(tr(QT_TRANSLATE_NOOP("TfrmTwain", "Šířka:")));
    lblHeightCaption_->setText(tr(QT_TRANSLATE_NOOP("TfrmTwain", "Výška:")));
    lblZoomCaption_->setText(tr(QT_TRANSLATE_NOOP("TfrmTwain", "Zvětšení")));
}
