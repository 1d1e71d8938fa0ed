#pragma once

#include "imaging/Bitmap.h"
#include "imaging/JpegCalculation.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QSlider;

// The JPEG quality dialog: the user picks a quality, sees the size of the
// compressed file on request, and on OK the main window has exactly those
// bytes written. A modeless tool window created once.
class TfrmCompress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCompress(QWidget* parent);

    // A copy of the picture to encode, and where it goes; the main window
    // sets both before showing the dialog.
    TBitmap SourceImage;
    std::string TargetFileName;

    // Runs after OK has closed the dialog; the main window installs it and
    // calls SaveResultImage from it.
    std::function<void()> JpegSaveConfirmed;

    int Quality() const;
    bool Calculated() const { return calc_.Calculated(); }
    // The encoded bytes of the last successful calculation.
    const std::vector<std::uint8_t>& ResultImage() const { return calc_.Result(); }

    // "Calculate": encodes SourceImage and shows the size. Errors are passed on.
    void Calculate();
    // Writes the measured bytes to TargetFileName, calculating first when the
    // slider moved since. Errors (encoding or writing) are passed on and then
    // nothing has been written.
    void SaveResultImage();

    // The encoders behind the dialog; tests replace them.
    TJpegCalculation& Calculation() { return calc_; }

    QSlider* tbCompress = nullptr;
    QLabel* lblCompressValue = nullptr;
    QLabel* lbSize = nullptr;
    QPushButton* btnSize = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Shows the error box; tests replace it.
    virtual void ShowError(const QString& message);

private:
    void BuildUi();
    void RetranslateUi();
    void Invalidate();
    void SliderChanged(int value);
    void CalculateClick();
    void OkClick();

    TJpegCalculation calc_;
    QLabel* lblCompress_ = nullptr;
    QLabel* lblSizeCaption_ = nullptr;
    QLabel* lblLow_ = nullptr;
    QLabel* lblHigh_ = nullptr;
};
