#pragma once

#include "imaging/Bitmap.h"
#include "imaging/imageProcess.h"

#include <QDialog>


class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

// Colour and brightness/contrast adjustment with a live before/after sample.
// A modeless tool window made once; the main window opens it with Open and
// applies Values() to the picture on Confirmed.
class TfrmAdjust : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAdjust(QWidget* parent = nullptr);

    enum : int { PageBrightnessContrast = 0, PageColors = 1 };

    // Takes the 180 x 140 sample from the centre of the picture, selects the
    // page and shows the dialog with every value at 0.
    void Open(const TBitmap& picture, int page);

    TAdjustValues Values() const;


    // The five sliders with their up-downs (the up-down shows the number).
    QSlider* tbBrightness;
    QSlider* tbContrast;
    QSlider* tbHue;        // red offset
    QSlider* tbSaturation; // green offset
    QSlider* tbLuminance;  // blue offset
    QSpinBox* udBrightness;
    QSpinBox* udContrast;
    QSpinBox* udHue;
    QSpinBox* udSaturation;
    QSpinBox* udLuminance;
    QTabWidget* PageControl;
    QLabel* imOrig;
    QLabel* imDest;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    const TBitmap& OrigSample() const { return orig_; }
    const TBitmap& DestSample() const { return dest_; }

signals:
    // OK was pressed; the dialog closes after.
    void Confirmed();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void UpdatePreview();
    void ShowBitmap(QLabel* label, const TBitmap& bitmap);

    TBitmap orig_;
    TBitmap dest_;
    QLabel* labels_[5];
    QWidget* pages_[2];
};
