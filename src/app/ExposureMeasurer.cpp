#include "app/ExposureMeasurer.h"

#include "imaging/FrameView.h"

#include <QMetaObject>
#include <QPointer>

#include <exception>
#include <memory>

TExposureMeasurer::TExposureMeasurer(QObject* parent) : QObject(parent)
{
    // One measure at a time; it spreads itself over the pixel threads.
    pool_.setMaxThreadCount(1);
}

TExposureMeasurer::~TExposureMeasurer()
{
    wanted_.reset();
    pending_.reset();
    pool_.waitForDone();
}

void TExposureMeasurer::Request(const TBitmap& picture, std::uint64_t revision)
{
    if (wanted_ == revision)
        return;
    wanted_ = revision;
    exposure_ = {};
    TJob job{picture, revision};
    if (running_)
        pending_ = std::move(job);
    else
        Start(std::move(job));
}

void TExposureMeasurer::Clear()
{
    wanted_.reset();
    pending_.reset();
    exposure_ = {};
}

void TExposureMeasurer::Start(TJob job)
{
    running_ = true;
    ++started_;
    auto shared = std::make_shared<TJob>(std::move(job));
    QPointer<TExposureMeasurer> self(this);
    pool_.start([self, shared] {
        TPictureExposure e;
        if (!shared->Picture.Empty()) {
            try {
                e = MeasurePictureExposure(FrameViewOf(shared->Picture));
            } catch (const std::exception&) {
                // A picture the measures cannot read shows no aid rather than an error.
            }
        }
        // Delivered on the GUI thread; dropped when the measurer is gone by then.
        QMetaObject::invokeMethod(
            self.data(), [self, revision = shared->Revision, e = std::move(e)]() mutable {
                if (self)
                    self->Finished(revision, std::move(e));
            },
            Qt::QueuedConnection);
    });
}

void TExposureMeasurer::Finished(std::uint64_t revision, TPictureExposure exposure)
{
    running_ = false;
    if (pending_) {
        TJob next = std::move(*pending_);
        pending_.reset();
        Start(std::move(next));
    }
    if (wanted_ != revision)
        return;
    exposure_ = std::move(exposure);
    emit Measured();
}
