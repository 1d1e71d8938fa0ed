#pragma once

#include "config/uOptionsObject.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;
class TBitmap;

// The metadata list of the information window as the picture record fills it.
class TExifListView : public IExifListView {
public:
    explicit TExifListView(QTreeWidget* list) : list_(list) {}
    void Clear() override;
    void Add(const std::string& caption, const std::string& value) override;

private:
    QTreeWidget* list_;
};

// The image information window: name, file size and dimensions of the
// picture, and its EXIF tags when it came with any.
class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget* parent = nullptr);

    // Fills the window from the picture and its record and shows it; a
    // visible window is refreshed in place. The window is not updated later.
    void ShowInfo(const TBitmap& picture, const TPictureOptions& options);

    QTabWidget* pcInfo;
    QWidget* tbPicture;
    QWidget* tbExif;
    QLabel* lName;
    QLabel* lSize;
    QLabel* lWidth;
    QLabel* lHeight;
    QTreeWidget* lvExif;
    QPushButton* btnOk;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void CopyExifRows() const;

    QLabel* lblHeading_;
    QLabel* lblName_;
    QLabel* lblSize_;
    QLabel* lblWidth_;
    QLabel* lblHeight_;

    bool placed_ = false;
};
