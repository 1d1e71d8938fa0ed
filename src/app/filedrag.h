#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <functional>

class QWidget;

// The files a drop opens: ".jpg", ".jpeg", ".bmp" or ".tif" in any letter
// case. Others are ignored without a message.
bool IsDroppablePicture(const QString& name);

// Files dropped on a window. Watches the owner's drag-and-drop events; while
// EnableDrop is true the owner accepts dropped files, and after each drop the
// names are in Files and OnDrop runs. The window keeps it (not as a Qt
// child, so it is gone before the window starts tearing itself down).
class TFileDrag : public QObject {
    Q_OBJECT
public:
    explicit TFileDrag(QWidget* owner);
    ~TFileDrag() override;

    // Local file names of the last drop, in the order they came.
    QStringList Files;
    int FileCount() const { return static_cast<int>(Files.size()); }
    // Where the files were dropped, in the owner's client coordinates.
    QPoint DropPoint;

    bool EnableDrop() const { return enableDrop_; }
    void SetEnableDrop(bool enable);

    std::function<void(TFileDrag* sender)> OnDrop;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> owner_;
    bool enableDrop_ = true;
};
