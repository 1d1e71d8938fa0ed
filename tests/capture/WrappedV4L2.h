#pragma once

// Driver behaviour the fake kernel lacks, put in front of it: a node that
// refuses to open, the analogue sticks whose size follows the TV standard
// and who refuse a new standard or input while buffers exist, control
// events, a gate that holds a control write, and a record of the threads
// ioctls arrive on. Everything else goes to the fake unchanged.
#include "FakeV4L2.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

class TWrappedV4L2 final : public TV4L2Io {
public:
    // stk1160 as drivers/media/usb/stk1160/stk1160-v4l.c has it: the frame is
    // 720 x 576 for 625-line standards and 720 x 480 for 525-line ones, set
    // by VIDIOC_S_STD, which answers EBUSY while the queue has buffers
    // (vb2_is_busy); TRY_FMT and S_FMT give the size of the standard; there
    // is no size enumeration. S_INPUT is refused the same way, as devices
    // that reprogram their decoder for it do (hdpvr-video.c while not idle).
    struct TAnalogue {
        bool OtherProgramStreaming = false; // EBUSY that stays
    };

    explicit TWrappedV4L2(std::shared_ptr<TFakeV4L2> fake) : fake_(std::move(fake)) {}

    TFakeV4L2& Fake() { return *fake_; }

    // The stick at path, starting at PAL 720 x 576 on input 0.
    TFakeV4L2::TNode& AddStk1160(const std::string& path, const std::string& card)
    {
        TFakeV4L2::TNode& node = fake_->AddNode(path, card);
        node.Formats[0].PixelFormat = V4L2_PIX_FMT_YUYV;
        node.Formats[0].Sizes = {{720, 576}, {720, 480}};
        node.Formats[0].Fps = {25};
        node.Width = 720;
        node.Height = 576;
        node.Fps = 25;
        node.Inputs = {{"Composite0", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_525_60 | V4L2_STD_625_50},
                       {"S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_525_60 | V4L2_STD_625_50}};
        node.Standards = {V4L2_STD_PAL, V4L2_STD_NTSC};
        node.Std = V4L2_STD_PAL;
        std::lock_guard guard(lock_);
        analogue_[path] = TAnalogue();
        return node;
    }
    void SetOtherProgramStreaming(const std::string& path, bool streaming)
    {
        std::lock_guard guard(lock_);
        analogue_.at(path).OtherProgramStreaming = streaming;
    }

    // Opening path fails with error from the n-th open on (1: the first).
    void RefuseOpen(const std::string& path, int error, int fromOpen)
    {
        std::lock_guard guard(lock_);
        refusals_[path] = {error, fromOpen};
    }

    // The request fails with error on every node (0: no more).
    void FailRequest(unsigned long request, int error)
    {
        std::lock_guard guard(lock_);
        failures_[request] = error;
    }

    // Control events (VIDIOC_SUBSCRIBE_EVENT, DQEVENT, POLLPRI) for every node.
    void SupportControlEvents() { events_ = true; }
    // Another program changed a control: its subscribers hear of it.
    void ChangeControlElsewhere(const std::string& path, std::uint32_t id, std::int32_t value)
    {
        v4l2_control c{id, value};
        const int fd = AnyFdOf(path);
        fake_->Ioctl(fd, VIDIOC_S_CTRL, &c);
        QueueControlEvent(path, id, value, V4L2_EVENT_CTRL_CH_VALUE);
    }
    // An event for the node's subscribers, as the driver sends one.
    void QueueControlEvent(const std::string& path, std::uint32_t id, std::int32_t value, std::uint32_t changes, std::uint32_t flags = 0)
    {
        std::lock_guard guard(lock_);
        bool queued = false;
        for (const auto& [fd, ids] : subscribed_) {
            if (paths_[fd] != path || !ids.count(id))
                continue;
            v4l2_event e{};
            e.type = V4L2_EVENT_CTRL;
            e.id = id;
            e.u.ctrl.changes = changes;
            e.u.ctrl.type = V4L2_CTRL_TYPE_INTEGER;
            e.u.ctrl.value = value;
            e.u.ctrl.flags = flags;
            pending_[fd].push_back(e);
            queued = true;
        }
        if (queued) {
            const std::uint64_t one = 1;
            for (const int waiter : waiters_)
                [[maybe_unused]] auto n = ::write(waiter, &one, sizeof one);
        }
    }
    int Subscriptions(const std::string& path)
    {
        std::lock_guard guard(lock_);
        int n = 0;
        for (const auto& [fd, ids] : subscribed_)
            if (paths_[fd] == path)
                n += static_cast<int>(ids.size());
        return n;
    }

    // Holds every S_CTRL until Release, and counts those waiting.
    void HoldControlWrites()
    {
        std::lock_guard guard(lock_);
        hold_ = true;
    }
    void ReleaseControlWrites()
    {
        std::lock_guard guard(lock_);
        hold_ = false;
        wake_.notify_all();
    }
    // Waits (generously) until a control write is held at the gate.
    bool WaitForHeldWrite()
    {
        std::unique_lock lock(lock_);
        return wake_.wait_for(lock, std::chrono::seconds(30), [&] { return heldWrites_ > 0; });
    }
    std::vector<std::pair<std::uint32_t, std::int32_t>> ControlWrites()
    {
        std::lock_guard guard(lock_);
        return writes_;
    }

    // The threads requests came on, by request.
    std::set<std::thread::id> ThreadsOf(unsigned long request)
    {
        std::lock_guard guard(lock_);
        return threads_[request];
    }
    int Count(unsigned long request)
    {
        std::lock_guard guard(lock_);
        return counts_[request];
    }

    std::vector<std::string> DeviceNodes() override { return fake_->DeviceNodes(); }
    int Open(const std::string& path) override
    {
        {
            std::lock_guard guard(lock_);
            const int n = ++opens_[path];
            if (const auto it = refusals_.find(path); it != refusals_.end() && n >= it->second.second)
                return -it->second.first;
        }
        const int fd = fake_->Open(path);
        if (fd >= 0) {
            std::lock_guard guard(lock_);
            paths_[fd] = path;
        }
        return fd;
    }
    void Close(int fd) override
    {
        {
            std::lock_guard guard(lock_);
            paths_.erase(fd);
            subscribed_.erase(fd);
            pending_.erase(fd);
        }
        fake_->Close(fd);
    }
    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        std::unique_lock lock(lock_);
        threads_[request].insert(std::this_thread::get_id());
        ++counts_[request];
        const std::string path = paths_.count(fd) ? paths_[fd] : std::string();
        if (const auto f = failures_.find(request); f != failures_.end() && f->second != 0)
            return -f->second;
        if (request == VIDIOC_S_CTRL) {
            ++heldWrites_;
            wake_.notify_all();
            wake_.wait(lock, [&] { return !hold_; });
            --heldWrites_;
            const auto* c = static_cast<const v4l2_control*>(arg);
            writes_.emplace_back(c->id, c->value);
        }
        if (events_) {
            if (request == VIDIOC_SUBSCRIBE_EVENT) {
                const auto* sub = static_cast<const v4l2_event_subscription*>(arg);
                if (sub->type != V4L2_EVENT_CTRL)
                    return -EINVAL;
                subscribed_[fd].insert(sub->id);
                return 0;
            }
            if (request == VIDIOC_UNSUBSCRIBE_EVENT) {
                const auto* sub = static_cast<const v4l2_event_subscription*>(arg);
                if (sub->type == V4L2_EVENT_ALL)
                    subscribed_.erase(fd);
                else
                    subscribed_[fd].erase(sub->id);
                return 0;
            }
            if (request == VIDIOC_DQEVENT) {
                auto& queue = pending_[fd];
                if (queue.empty())
                    return -ENOENT;
                *static_cast<v4l2_event*>(arg) = queue.front();
                queue.pop_front();
                return 0;
            }
        }
        if (const auto a = analogue_.find(path); a != analogue_.end()) {
            if (const std::optional<int> r = Analogue(fd, path, a->second, request, arg))
                return *r;
        }
        lock.unlock();
        const int r = fake_->Ioctl(fd, request, arg);
        if (r == 0 && request == VIDIOC_S_CTRL && events_) {
            const auto* c = static_cast<const v4l2_control*>(arg);
            QueueControlEvent(path, c->id, c->value, V4L2_EVENT_CTRL_CH_VALUE);
        }
        return r;
    }
    void* Mmap(int fd, std::size_t length, std::int64_t offset) override { return fake_->Mmap(fd, length, offset); }
    void Munmap(void* address, std::size_t length) override { fake_->Munmap(address, length); }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override
    {
        // Each wait has a signal of its own that a queued event sets, so that
        // whoever waits for events wakes, whoever else polls the node.
        const int signal = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        {
            std::lock_guard guard(lock_);
            waiters_.insert(signal);
        }
        for (nfds_t i = 0; i < count; ++i)
            fds[i].revents = 0;
        std::vector<pollfd> all(fds, fds + count);
        all.push_back({signal, POLLIN, 0});
        int ready = EventsReady(fds, count);
        while (ready == 0) {
            const int r = fake_->Poll(all.data(), all.size(), timeoutMs);
            if (r < 0) {
                ready = r;
                break;
            }
            for (nfds_t i = 0; i < count; ++i) {
                fds[i].revents = all[i].revents;
                if (fds[i].revents)
                    ++ready;
            }
            ready += EventsReady(fds, count);
            if (r == 0 || (ready == 0 && !all.back().revents))
                break;
            if (all.back().revents) {
                std::uint64_t drained;
                [[maybe_unused]] auto n = ::read(signal, &drained, sizeof drained);
            }
        }
        {
            std::lock_guard guard(lock_);
            waiters_.erase(signal);
        }
        ::close(signal);
        return ready;
    }

private:
    std::optional<int> Analogue(int fd, const std::string& path, TAnalogue& a, unsigned long request, void* arg)
    {
        switch (request) {
        case VIDIOC_REQBUFS: {
            auto* req = static_cast<v4l2_requestbuffers*>(arg);
            const bool release = req->count == 0;
            const int r = fake_->Ioctl(fd, request, arg);
            if (r == 0)
                busy_[path] = !release;
            return r;
        }
        case VIDIOC_S_STD: {
            if (busy_[path] || a.OtherProgramStreaming)
                return -EBUSY;
            const int r = fake_->Ioctl(fd, request, arg);
            if (r != 0)
                return r;
            const v4l2_std_id id = *static_cast<v4l2_std_id*>(arg);
            v4l2_format f{};
            f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            f.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
            f.fmt.pix.width = 720;
            f.fmt.pix.height = (id & V4L2_STD_525_60) ? 480 : 576;
            return fake_->Ioctl(fd, VIDIOC_S_FMT, &f);
        }
        case VIDIOC_S_INPUT:
            if (busy_[path] || a.OtherProgramStreaming)
                return -EBUSY;
            return std::nullopt;
        case VIDIOC_ENUM_FRAMESIZES:
            return -ENOTTY;
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT: {
            if (request == VIDIOC_S_FMT && busy_[path])
                return -EBUSY;
            // The size is the standard's, whatever was asked.
            v4l2_format now{};
            now.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            fake_->Ioctl(fd, VIDIOC_G_FMT, &now);
            auto* f = static_cast<v4l2_format*>(arg);
            f->fmt.pix.width = now.fmt.pix.width;
            f->fmt.pix.height = now.fmt.pix.height;
            return std::nullopt;
        }
        default:
            return std::nullopt;
        }
    }
    int AnyFdOf(const std::string& path)
    {
        std::lock_guard guard(lock_);
        for (const auto& [fd, p] : paths_)
            if (p == path)
                return fd;
        return -1;
    }
    int EventsReady(pollfd* fds, nfds_t count)
    {
        std::lock_guard guard(lock_);
        int ready = 0;
        for (nfds_t i = 0; i < count; ++i)
            if ((fds[i].events & POLLPRI) && !pending_[fds[i].fd].empty()) {
                fds[i].revents |= POLLPRI;
                ++ready;
            }
        return ready;
    }

    std::shared_ptr<TFakeV4L2> fake_;
    std::set<int> waiters_; // the signals of the waits under way
    std::mutex lock_;
    std::condition_variable wake_;
    std::map<int, std::string> paths_;
    std::map<std::string, int> opens_;
    std::map<std::string, std::pair<int, int>> refusals_;
    std::map<std::string, TAnalogue> analogue_;
    std::map<std::string, bool> busy_; // buffers requested (vb2_is_busy)
    bool events_ = false;
    std::map<int, std::set<std::uint32_t>> subscribed_;
    std::map<int, std::deque<v4l2_event>> pending_;
    bool hold_ = false;
    int heldWrites_ = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> writes_;
    std::map<unsigned long, std::set<std::thread::id>> threads_;
    std::map<unsigned long, int> counts_;
    std::map<unsigned long, int> failures_;
};

// Installs a wrapped fake for the life of the object.
class TScopedWrappedV4L2 {
public:
    TScopedWrappedV4L2() : io_(std::make_shared<TWrappedV4L2>(std::make_shared<TFakeV4L2>())), old_(SetV4L2Io(io_)) {}
    ~TScopedWrappedV4L2() { SetV4L2Io(old_); }
    TWrappedV4L2& operator*() { return *io_; }
    TWrappedV4L2* operator->() { return io_.get(); }

private:
    std::shared_ptr<TWrappedV4L2> io_;
    std::shared_ptr<TV4L2Io> old_;
};
