#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class TBitmap;

// The main window's preview panel, 105 wide: a thumbnail of the picture in a
// 90 by 120 frame, its width and height, and the zoom of the view.
class TPreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPanel(QWidget* parent = nullptr);

    // Thumbnail and size labels of the picture.
    void ShowPicture(const TBitmap& picture);
    void ClearThumbnail();
    void ShowSize(int width, int height);
    void ShowZoom(int percent);

    QLabel* imgPreview = nullptr;
    QLabel* lblSizeX = nullptr;
    QLabel* lblSizeY = nullptr;
    QLabel* lblZoom = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();

    QLabel* lblPreview_ = nullptr;
    QFrame* frmPreview_ = nullptr;
    QLabel* lblWidthCaption_ = nullptr;
    QLabel* lblHeightCaption_ = nullptr;
    QLabel* lblZoomCaption_ = nullptr;
};
