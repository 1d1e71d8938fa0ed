/*
 * Builds a property page that lists a stream's capabilities from its IAMStreamConfig and sets the
 * chosen one as the stream format. Build fills the format list and keeps each capability's media
 * type and video caps in vectors indexed like the list, then preselects the current format. For
 * video, FillRates refills the rate list whenever another format is chosen. OnApply writes the
 * chosen frame interval into the selected type, passes it to SetFormat, and shows any failure
 * below the controls.
 */
#include "capture/StreamFormatPage.h"

#include "capture/VCapCore.h"
#include "capture/graph/CaptureSource.h"
#include "capture/graph/Uuids.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Limits how many capabilities are read, whatever count the device reports.
constexpr int kMaxCapabilities = 512;

QString RateText(std::int64_t interval)
{
    // Intervals are in 100-nanosecond units, so 333333 gives 1e7 / 333333 = 30.00 fps; callers
    // pass only positive intervals.
    return QString::number(1e7 / static_cast<double>(interval), 'f', 2) + QStringLiteral(" fps");
}

} // namespace

QString MediaTypeText(const TMediaType& mt)
{
    const QString name = QString::fromStdString(SubtypeName(mt.subtype));
    BITMAPINFOHEADER bih;
    // Video types show the frame size; the sign of biHeight is dropped because a negative height
    // only marks a top-down bitmap.
    if (VideoBitmapHeader(mt, bih))
        return name + QStringLiteral(" %1 x %2").arg(bih.biWidth).arg(std::abs(bih.biHeight));
    WAVEFORMATEX wfx;
    // One channel reads mono and two stereo; any other count is spelled out, so 6 gives "6
    // channels".
    if (mt.formattype == FORMAT_WaveFormatEx && mt.ReadFormat(wfx))
        return name + QStringLiteral(" %1 Hz, %2 bit, %3")
                          .arg(wfx.nSamplesPerSec)
                          .arg(wfx.wBitsPerSample)
                          .arg(wfx.nChannels == 1 ? QStringLiteral("mono") : wfx.nChannels == 2 ? QStringLiteral("stereo")
                                                                                                 : QString::number(wfx.nChannels) + QStringLiteral(" channels"));
    // Any other type shows only its subtype name.
    return name;
}

bool TStreamFormatPage::Build(TPropertyPageDialog& dialog)
{
    config_ = Object<IAMStreamConfig>();
    int count = 0, size = 0;
    TMediaType current;
    // The page is not built when the interface is missing, when there are no capabilities, or when
    // the current format cannot be read.
    if (!config_ || FAILED(config_->GetNumberOfCapabilities(count, size)) || count < 1 || FAILED(config_->GetFormat(current)))
        return false;
    // Any major type other than audio is treated as video.
    video_ = current.majortype != MEDIATYPE_Audio;
    formats_ = new QComboBox(&dialog);
    formats_->setAccessibleName(QStringLiteral("Format"));
    for (int i = 0; i < std::min(count, kMaxCapabilities); ++i) {
        TMediaType mt;
        VIDEO_STREAM_CONFIG_CAPS vcaps;
        AUDIO_STREAM_CONFIG_CAPS acaps;
        // Entries are added to types_, caps_ and the list together, so a list index picks the
        // matching entry in both vectors.
        if (config_->GetStreamCaps(i, mt, &vcaps, &acaps) != S_OK)
            continue;
        types_.push_back(mt);
        // Only the video caps are kept; the audio caps go unused.
        caps_.push_back(vcaps);
        formats_->addItem(MediaTypeText(mt));
    }
    if (types_.empty())
        return false;
    // The capability of the current format, else the first.
    for (int i = 0; i < formats_->count(); ++i)
        if (video_ ? SameVideoShape(types_[static_cast<std::size_t>(i)], current) : types_[static_cast<std::size_t>(i)] == current) {
            formats_->setCurrentIndex(i);
            break;
        }
    auto* form = new QFormLayout;
    form->addRow(video_ ? QStringLiteral("Output Size:") : QStringLiteral("Format:"), formats_);
    if (video_) {
        rates_ = new QComboBox(&dialog);
        rates_->setAccessibleName(QStringLiteral("Frame Rate"));
        form->addRow(QStringLiteral("Frame Rate:"), rates_);
        FillRates();
        const std::int64_t now = VideoFrameInterval(current);
        // The current rate is selected only when it appears in the list exactly.
        if (const int at = rates_->findData(QVariant::fromValue<qlonglong>(now)); at >= 0)
            rates_->setCurrentIndex(at);
        // This is connected before the dirty handler below, so the rates are refilled first when
        // the format changes.
        QObject::connect(formats_, &QComboBox::activated, &dialog, [this] { FillRates(); });
        QObject::connect(rates_, &QComboBox::activated, &dialog, [this] { SetDirty(true); });
    }
    QObject::connect(formats_, &QComboBox::activated, &dialog, [this] { SetDirty(true); });
    result_ = new QLabel(&dialog);
    result_->setWordWrap(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(result_);
    layout->addStretch(1);
    return true;
}

// The rates the chosen capability names, else the usual ones within its range.
void TStreamFormatPage::FillRates()
{
    const int index = formats_->currentIndex();
    // The chosen interval is remembered so it stays selected when the new format also offers it.
    const std::int64_t keep = rates_->currentData().toLongLong();
    rates_->clear();
    if (index < 0)
        return;
    std::vector<std::int64_t> intervals;
    // The device's own rate list for this index is used when the config answers for
    // IAMVideoControl.
    if (const auto control = Query<IAMVideoControl>(config_))
        control->GetFrameRateList(index, intervals);
    if (intervals.empty()) {
        const VIDEO_STREAM_CONFIG_CAPS& c = caps_[static_cast<std::size_t>(index)];
        // Without that list, the common rates inside the caps' interval range are offered. With a
        // minimum interval equal to that of 25 fps and a maximum of 0 (no bound), 25, 15, 10 and 5
        // fps fit.
        for (const double fps : {60.0, 50.0, 30.0, 29.97, 25.0, 15.0, 10.0, 5.0}) {
            const std::int64_t t = FrameIntervalOfRate(fps);
            if (c.MinFrameInterval > 0 && t >= c.MinFrameInterval && (c.MaxFrameInterval <= 0 || t <= c.MaxFrameInterval))
                intervals.push_back(t);
        }
        // When none fit, the fastest rate the caps allow is offered alone; caps with no minimum
        // give an empty list.
        if (intervals.empty() && c.MinFrameInterval > 0)
            intervals.push_back(c.MinFrameInterval);
    }
    for (std::int64_t t : intervals)
        if (t > 0)
            rates_->addItem(RateText(t), QVariant::fromValue<qlonglong>(t));
    if (const int at = rates_->findData(QVariant::fromValue<qlonglong>(keep)); at >= 0)
        rates_->setCurrentIndex(at);
}

HRESULT TStreamFormatPage::OnApply()
{
    // With nothing selected there is no type to apply.
    const int index = formats_->currentIndex();
    if (index < 0)
        return E_UNEXPECTED;
    TMediaType mt = types_[static_cast<std::size_t>(index)];
    // Only video pages have a rate list; audio types are applied exactly as listed.
    if (rates_ && rates_->currentIndex() >= 0)
        SetVideoFrameInterval(mt, rates_->currentData().toLongLong());
    const HRESULT hr = config_->SetFormat(mt);
    // A success clears the text so an earlier failure does not linger.
    result_->setText(FAILED(hr) ? QStringLiteral("The device did not take this format: %1.")
                                      .arg(QString::fromStdString(FormatCaptureError("error %x", hr)))
                                : QString());
    return hr;
}
