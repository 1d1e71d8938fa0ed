#pragma once

#include "imaging/Bitmap.h"
#include "imaging/PictureExposure.h"

#include <QObject>
#include <QThreadPool>

#include <cstdint>
#include <optional>

// Measures the exposure of the shown picture once per change of it, off the
// GUI thread: a 12 MP picture takes long enough to stall zooming otherwise.
// Requests carry the picture's revision; the newest one wins, and a result is
// kept only when it is for the revision asked for last.
class TExposureMeasurer final : public QObject {
    Q_OBJECT
public:
    explicit TExposureMeasurer(QObject* parent = nullptr);
    // Waits for a measure under way; its result is dropped.
    ~TExposureMeasurer() override;

    // The exposure of `picture` at `revision`. The pixels are copied, so the
    // picture may change or go at once. Asking again for the revision asked
    // for last does nothing.
    void Request(const TBitmap& picture, std::uint64_t revision);
    // Nothing shown; results still under way are dropped.
    void Clear();

    // The result for the revision asked for last; empty until it arrives.
    const TPictureExposure& Exposure() const { return exposure_; }
    // How many measures were started since construction.
    int MeasuresStarted() const { return started_; }

signals:
    // A result for the revision asked for last is in Exposure().
    void Measured();

private:
    struct TJob {
        TBitmap Picture;
        std::uint64_t Revision = 0;
    };
    void Start(TJob job);
    void Finished(std::uint64_t revision, TPictureExposure exposure);

    QThreadPool pool_;
    bool running_ = false;
    std::optional<TJob> pending_;
    std::optional<std::uint64_t> wanted_;
    TPictureExposure exposure_;
    int started_ = 0;
};
