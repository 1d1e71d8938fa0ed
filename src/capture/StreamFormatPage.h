#pragma once

#include "capture/PropertyPage.h"

class QComboBox;
class QLabel;

// The format of a capture stream, from the stream's capabilities: pixel
// format and frame size with the frame rate for video, the sample format for
// audio. Applied when the frame's OK or Apply is pressed.
class TStreamFormatPage final : public TPropertyPage {
protected:
    QString Title() const override { return QStringLiteral("Stream Format"); }
    bool Build(TPropertyPageDialog& dialog) override;
    HRESULT OnApply() override;

private:
    void FillRates();

    std::shared_ptr<IAMStreamConfig> config_;
    std::vector<TMediaType> types_;
    std::vector<VIDEO_STREAM_CONFIG_CAPS> caps_;
    bool video_ = true;
    QComboBox* formats_ = nullptr;
    QComboBox* rates_ = nullptr;
    QLabel* result_ = nullptr;
};

// "YUY2 720 x 576", "PCM 44100 Hz, 16 bit, stereo".
QString MediaTypeText(const TMediaType& mt);
