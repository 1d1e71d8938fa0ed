#pragma once

#include "imaging/Bitmap.h"
#include "imaging/JpegCalculation.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;

// The JPEG quality dialog: the user picks a quality, sees the size of the
// compressed file on request, and on OK the main window writes exactly those
// bytes. A modeless tool window created once; it writes no file itself.
class TfrmCompress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCompress(QWidget* parent);

    // Shows the dialog for a copy of the picture and the file it is meant
    // for. A window still open from an earlier save starts afresh.
    void Open(const TBitmap& picture, const std::string& targetFileName);
    const TBitmap& SourceImage() const { return source_; }
    const std::string& TargetFileName() const { return target_; }

    int Quality() const;
    bool Calculated() const { return calc_.Calculated(); }
    // The encoded bytes of the last successful calculation.
    const std::vector<std::uint8_t>& ResultImage() const { return calc_.Result(); }

    // "Calculate": encodes SourceImage and shows the size. Errors are passed on.
    void Calculate();
    // The bytes for the slider's quality: those measured, or encoded now when
    // the slider moved since. Errors are passed on.
    const std::vector<std::uint8_t>& EncodedResult();

    // The encoders behind the dialog; tests replace them.
    TJpegCalculation& Calculation() { return calc_; }

    QSlider* tbCompress = nullptr;
    QLabel* lblCompressValue = nullptr;
    QLabel* lbSize = nullptr;
    QPushButton* btnSize = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // OK has closed the dialog: the main window writes EncodedResult() to
    // TargetFileName().
    void SaveConfirmed();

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
    TBitmap source_;
    std::string target_;
    QLabel* lblCompress_ = nullptr;
    QLabel* lblSizeCaption_ = nullptr;
    QLabel* lblLow_ = nullptr;
    QLabel* lblHigh_ = nullptr;
};
