/*
 * Turns drag-and-drop events on one widget into a list of dropped local file names and a callback,
 * through an event filter installed on the owner. IsDroppablePicture is a separate test of which
 * names are pictures.
 */
#include "app/filedrag.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// Only local files can be opened; anything else dragged over is refused.
bool CarriesLocalFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

} // namespace

bool IsDroppablePicture(const QString& name)
{
    static const QStringList accepted = {"JPG", "JPEG", "BMP", "TIF"};
    // Only the text after the last dot counts, so "a.tar.jpg" passes and a name without a suffix
    // never does.
    return accepted.contains(QFileInfo(name).suffix().toUpper());
}

TFileDrag::TFileDrag(QWidget* owner) : owner_(owner)
{
    setObjectName(QStringLiteral("FileDrag"));
    owner_->installEventFilter(this);
    // The owner's drop flag starts out in step with enableDrop_.
    owner_->setAcceptDrops(enableDrop_);
}

TFileDrag::~TFileDrag()
{
    // owner_ is a QPointer, so it is null here if the owner was destroyed first.
    if (!owner_)
        return;
    owner_->removeEventFilter(this);
    owner_->setAcceptDrops(false);
}

void TFileDrag::SetEnableDrop(bool enable)
{
    enableDrop_ = enable;
    if (owner_)
        owner_->setAcceptDrops(enable);
}

bool TFileDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != owner_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (enableDrop_ && CarriesLocalFiles(e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
        // Returning true consumes the drag events, so the owner never handles them itself.
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!enableDrop_ || !CarriesLocalFiles(e->mimeData())) {
            e->ignore();
            return true;
        }
        // Files gets every local file of this drop, pictures or not, and replaces the previous
        // drop's list.
        Files.clear();
        for (const QUrl& url : e->mimeData()->urls()) {
            if (url.isLocalFile())
                Files << url.toLocalFile();
        }
        DropPoint = e->position().toPoint();
        e->acceptProposedAction();
        if (OnDrop)
            OnDrop(this);
        return true;
    }
    default:
        return false;
    }
}
