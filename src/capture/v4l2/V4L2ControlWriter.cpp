/*
 * Queues writes to V4L2 controls and applies them on a worker thread, and can report control
 * changes to a listener. Write merges requests by id into queued_. The thread in Run swaps them
 * into writing_, applies them in WriteBatch, then clears writing_ and notifies, which lets Flush
 * return. SetListener subscribes to control events when a listener is set; the idle thread then
 * polls the device, and Wake breaks that poll through an eventfd. Without events, all controls are
 * read after each batch. lock_ guards the queues, events_ and quit_, while listenerLock_ guards
 * the listener.
 */
#include "capture/v4l2/V4L2ControlWriter.h"

#include <algorithm>
#include <cerrno>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// A device that claims more than this is not believed.
constexpr std::size_t kMaxControls = 256;
// Caps each ReadEvents call so that the thread soon returns to writes queued in the meantime.
constexpr int kMaxEventsAtOnce = 64;

// Only these types are read with VIDIOC_G_CTRL; any other type is reported with its range and
// state only.
bool HasValue(std::uint32_t type)
{
    return type == V4L2_CTRL_TYPE_INTEGER || type == V4L2_CTRL_TYPE_BOOLEAN || type == V4L2_CTRL_TYPE_MENU
        || type == V4L2_CTRL_TYPE_INTEGER_MENU;
}

void SetState(TDeviceControlChange& change, std::uint32_t flags)
{
    change.StateChanged = true;
    change.ReadOnly = (flags & V4L2_CTRL_FLAG_READ_ONLY) != 0;
    // A grabbed control is reported as inactive, since it cannot be changed while it is held.
    change.Inactive = (flags & (V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_GRABBED)) != 0;
}

} // namespace

// If eventfd fails, wakeFd_ is -1 and Wake uses the condition variable alone.
TV4L2ControlWriter::TV4L2ControlWriter(std::shared_ptr<TV4L2Io> io, int fd)
    : io_(std::move(io)), fd_(fd), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TV4L2ControlWriter::~TV4L2ControlWriter()
{
    // The listener is dropped first, which also unsubscribes. quit_ is then set under the lock,
    // and Wake rouses the thread whether it is waiting or polling.
    SetListener(nullptr);
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    Wake();
    if (thread_.joinable())
        thread_.join();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void TV4L2ControlWriter::StartLocked()
{
    // The thread is started lazily, on the first write or listener, and at most once.
    if (!thread_.joinable())
        thread_ = std::thread([this] { Run(); });
}

void TV4L2ControlWriter::Wake()
{
    // The condition variable reaches a thread in wait, and the eventfd reaches one blocked in
    // poll.
    changed_.notify_all();
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
}

void TV4L2ControlWriter::Write(std::uint32_t id, std::int32_t value)
{
    {
        std::lock_guard guard(lock_);
        // A newer value for a queued id replaces the older one in its place; writes (5,10), (7,1),
        // (5,20) leave (5,20), (7,1).
        const auto it = std::find_if(queued_.begin(), queued_.end(), [id](const auto& w) { return w.first == id; });
        if (it != queued_.end())
            it->second = value;
        else
            queued_.emplace_back(id, value);
        StartLocked();
    }
    Wake();
}

std::optional<std::int32_t> TV4L2ControlWriter::PendingLocked(std::uint32_t id) const
{
    // queued_ is searched first, so the newest request wins over a value that is still being
    // written.
    for (const TWrites* writes : {&queued_, &writing_})
        for (const auto& [control, value] : *writes)
            if (control == id)
                return value;
    return std::nullopt;
}

std::optional<std::int32_t> TV4L2ControlWriter::Pending(std::uint32_t id) const
{
    std::lock_guard guard(lock_);
    return PendingLocked(id);
}

void TV4L2ControlWriter::Flush()
{
    std::unique_lock lock(lock_);
    // Returns once the thread has emptied both lists; it is woken by the notify in WriteBatch.
    changed_.wait(lock, [this] { return queued_.empty() && writing_.empty(); });
}

bool TV4L2ControlWriter::Subscribe()
{
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    std::size_t count = 0;
    // Each query with the NEXT_CTRL flag returns the control after the given id; the count bounds
    // the walk.
    while (count++ < kMaxControls && io_->Ioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0) {
        const std::uint32_t id = q.id;
        // Class entries are headings, not controls, so they get no subscription.
        if (q.type != V4L2_CTRL_TYPE_CTRL_CLASS) {
            v4l2_event_subscription sub{};
            sub.type = V4L2_EVENT_CTRL;
            sub.id = id;
            // Our own writes come back too, with the value the driver made of them.
            sub.flags = V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK;
            if (io_->Ioctl(fd_, VIDIOC_SUBSCRIBE_EVENT, &sub) < 0) {
                // On any failure every subscription is dropped, and the caller treats the driver
                // as one without events.
                Unsubscribe();
                return false;
            }
        }
        q = v4l2_queryctrl{};
        q.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return true;
}

void TV4L2ControlWriter::Unsubscribe()
{
    v4l2_event_subscription sub{};
    sub.type = V4L2_EVENT_ALL;
    io_->Ioctl(fd_, VIDIOC_UNSUBSCRIBE_EVENT, &sub);
}

void TV4L2ControlWriter::SetListener(TDeviceControlListener listener)
{
    const bool listen = listener != nullptr;
    {
        std::lock_guard guard(listenerLock_);
        listener_ = std::move(listener);
        listening_ = listen;
    }
    // If Subscribe fails, events_ stays false and changes are read with ReadAll after writes
    // instead.
    bool subscribed = events_;
    if (listen && !subscribed)
        subscribed = Subscribe();
    else if (!listen && subscribed) {
        subscribed = false;
        Unsubscribe();
    }
    {
        std::lock_guard guard(lock_);
        events_ = subscribed;
        // The thread starts while listening so that it can watch for events even before any write.
        if (listen)
            StartLocked();
    }
    Wake();
}

void TV4L2ControlWriter::Deliver(const std::vector<TDeviceControlChange>& changes)
{
    if (changes.empty())
        return;
    // The listener is called under listenerLock_, so SetListener waits for a running delivery;
    // after SetListener(nullptr) returns, the old listener is never called again.
    std::lock_guard guard(listenerLock_);
    if (listener_)
        listener_(changes);
}

std::vector<TDeviceControlChange> TV4L2ControlWriter::ReadAll()
{
    std::vector<TDeviceControlChange> changes;
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (changes.size() < kMaxControls && io_->Ioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0) {
        const std::uint32_t id = q.id;
        if (q.type != V4L2_CTRL_TYPE_CTRL_CLASS) {
            TDeviceControlChange change;
            change.Id = id;
            SetState(change, q.flags);
            change.RangeChanged = true;
            change.Minimum = q.minimum;
            change.Maximum = q.maximum;
            // A step of 0 is reported as 1.
            change.Step = q.step > 0 ? q.step : 1;
            v4l2_control c{id, 0};
            if (HasValue(q.type) && io_->Ioctl(fd_, VIDIOC_G_CTRL, &c) == 0) {
                change.ValueChanged = true;
                change.Value = c.value;
            }
            changes.push_back(change);
        }
        q = v4l2_queryctrl{};
        q.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return changes;
}

void TV4L2ControlWriter::WriteBatch(const TWrites& batch)
{
    std::vector<TDeviceControlChange> refused;
    for (const auto& [id, value] : batch) {
        v4l2_control c{id, value};
        if (io_->Ioctl(fd_, VIDIOC_S_CTRL, &c) < 0) {
            // No event tells of a refusal: the value the device kept is read.
            TDeviceControlChange change;
            change.Id = id;
            v4l2_control now{id, 0};
            if (io_->Ioctl(fd_, VIDIOC_G_CTRL, &now) == 0) {
                change.ValueChanged = true;
                change.Value = now.value;
                refused.push_back(change);
            }
        }
    }
    {
        std::lock_guard guard(lock_);
        // writing_ is cleared only after every ioctl. Until then Pending still reports those
        // values, and Flush does not return early.
        writing_.clear();
    }
    changed_.notify_all();
    if (!listening_)
        return;
    // A driver without events says nothing of what a write did to the
    // controls (an automatic mode making others inactive): they are read.
    Deliver(events_ ? refused : ReadAll());
}

void TV4L2ControlWriter::ReadEvents()
{
    std::vector<TDeviceControlChange> changes;
    for (int i = 0; i < kMaxEventsAtOnce; ++i) {
        v4l2_event e{};
        if (io_->Ioctl(fd_, VIDIOC_DQEVENT, &e) < 0)
            break;
        if (e.type != V4L2_EVENT_CTRL)
            continue;
        TDeviceControlChange change;
        change.Id = e.id;
        const auto& ctrl = e.u.ctrl;
        // A value that a newer one asked for will replace is no news.
        if ((ctrl.changes & V4L2_EVENT_CTRL_CH_VALUE) && !Pending(e.id)) {
            change.ValueChanged = true;
            // INTEGER64 controls carry their value in value64; all others use the 32-bit value.
            change.Value = ctrl.type == V4L2_CTRL_TYPE_INTEGER64 ? ctrl.value64 : ctrl.value;
        }
        if (ctrl.changes & V4L2_EVENT_CTRL_CH_FLAGS)
            SetState(change, ctrl.flags);
        if (ctrl.changes & V4L2_EVENT_CTRL_CH_RANGE) {
            change.RangeChanged = true;
            change.Minimum = ctrl.minimum;
            change.Maximum = ctrl.maximum;
            change.Step = ctrl.step > 0 ? ctrl.step : 1;
        }
        if (change.ValueChanged || change.StateChanged || change.RangeChanged)
            changes.push_back(change);
    }
    Deliver(changes);
}

void TV4L2ControlWriter::Run()
{
    for (;;) {
        TWrites batch;
        {
            std::unique_lock lock(lock_);
            // Without events to watch there is nothing to poll for.
            changed_.wait(lock, [this] { return !queued_.empty() || quit_ || events_; });
            // writing_ is empty here, so the swap moves the queue into it and leaves queued_
            // empty. A copy is kept so the writes can be applied without the lock.
            writing_.swap(queued_);
            batch = writing_;
            // The thread quits only when there is nothing left to write, so queued writes are
            // applied before shutdown.
            if (batch.empty() && quit_)
                return;
        }
        if (!batch.empty()) {
            WriteBatch(batch);
            // After a batch the thread goes back to the queue before polling.
            continue;
        }
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, POLLPRI, 0}};
        const int ready = io_->Poll(fds, 2, -1);
        // Poll returns a negative errno; an interrupted poll is retried.
        if (ready == -EINTR)
            continue;
        if (ready < 0) {
            events_ = false; // polling fails: no more watching, writes go on
            continue;
        }
        if (fds[0].revents) {
            // Reading the counter resets it, so the eventfd does not stay readable and spin the
            // loop.
            std::uint64_t drained;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &drained, sizeof drained);
        }
        if (fds[1].revents & POLLPRI)
            ReadEvents();
        else if (fds[1].revents)
            events_ = false; // the node is gone or in error: nothing more will come
    }
}
