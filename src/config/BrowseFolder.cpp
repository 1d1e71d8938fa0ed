/*
 * Builds and runs the folder picker. Execute notes the window in front, sets up a Qt-drawn folder
 * dialog that lists folders only, can add a status label that follows the current item, preselects
 * Directory, and lets a stack-held event filter move the dialog over the front window when it is
 * shown. StatusText routes paths through ShortenStatusPath. Directory is written only when a
 * folder is accepted.
 */
#include "config/BrowseFolder.h"

#include "config/BrowseFolderRules.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace {

// Moves the dialog over the front window as it is shown; its size stays.
class TShowPlacement : public QObject {
public:
    // The filter lives exactly as long as this object: it is installed on construction and removed
    // on destruction, so Execute keeps the object on the stack around exec().
    TShowPlacement(QWidget& dialog, QWidget* front) : dialog_(dialog), front_(front) { dialog.installEventFilter(this); }
    ~TShowPlacement() override { dialog_.removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // front_ is a QPointer, so a front window destroyed while the dialog is open reads as null
        // and the dialog stays where Qt put it. Returning false lets the dialog handle Show as
        // usual.
        if (watched == &dialog_ && event->type() == QEvent::Show && front_) {
            const QRect area = front_->frameGeometry();
            // Example: a front window at 100,50 sized 800x600 and a dialog 500 wide give
            // 100+(800-500)/2 = 250 and 50+600/4 = 200.
            const TBrowsePosition at =
                BrowserPosition(area.left(), area.top(), area.width(), area.height(), dialog_.frameGeometry().width());
            dialog_.move(at.Left, at.Top);
        }
        return false;
    }

private:
    QWidget& dialog_;
    QPointer<QWidget> front_;
};

} // namespace

TBrowseFolder::TBrowseFolder(QWidget* owner) : QObject(owner), owner_(owner) {}

QString TBrowseFolder::StatusText(const QString& path)
{
    return QString::fromStdString(ShortenStatusPath(QDir::toNativeSeparators(path).toStdString()));
}

bool TBrowseFolder::Execute()
{
    // The window in front now, before the dialog takes that place.
    QWidget* front = QApplication::activeWindow();
    // With no active window the owner's top-level window is used. With neither, front stays null
    // and no placement happens.
    if (!front && owner_)
        front = owner_->window();

    QFileDialog dialog(owner_, Title);
    dialog.setObjectName(QStringLiteral("BrowseFolder"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);

    QLabel* status = nullptr;
    if (ShowPathInStatusArea) {
        status = new QLabel(&dialog);
        status->setObjectName(QStringLiteral("lblStatus"));
        // A grid layout gets the label on a new last row spanning every column. Any other layout
        // just has the label appended.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog.layout())
            dialog.layout()->addWidget(status);
        // The label is the connection's context object, so the connection ends when the label is
        // destroyed along with the dialog.
        connect(&dialog, &QFileDialog::currentChanged, status,
                [status](const QString& path) { status->setText(StatusText(path)); });
    }

    if (!Directory.isEmpty()) {
        // Opened on the folder's parent with the folder itself selected.
        const QFileInfo folder(QDir::cleanPath(QDir::fromNativeSeparators(Directory)));
        // A root, or a path with no last name, has no parent to open on, so the folder itself is
        // opened. Example: /home/user/Pictures opens /home/user with Pictures selected.
        if (folder.isRoot() || folder.fileName().isEmpty()) {
            dialog.setDirectory(folder.absoluteFilePath());
        } else {
            dialog.setDirectory(folder.absolutePath());
            dialog.selectFile(folder.fileName());
        }
        if (status)
            status->setText(StatusText(folder.absoluteFilePath()));
    }

    // Placed once shown, when its size is final.
    TShowPlacement placement(dialog, front);

    // Both Cancel and an empty selection return before Directory is touched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    Directory = QDir::toNativeSeparators(chosen.first());
    return true;
}
