#pragma once

// The fake V4L2 devices with what the system adds around them: a device
// monitor that tells of nodes plugged in and unplugged (as udev does), the
// bus each device sits on, nodes that refuse to open, and a count of the
// descriptors open on each node.

#include "FakeV4L2.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

class THotplugIo final : public TV4L2Io {
public:
    // False: like a machine without a udev daemon, nothing can be watched.
    bool MonitorAvailable = true;

    TFakeV4L2& Fake() { return *fake_; }

    // A capture node appears and the monitor tells of it. busInfo: where the
    // device sits (empty: the fake's own, which names the node).
    TFakeV4L2::TNode& Plug(const std::string& path, const std::string& card, const std::string& busInfo = {})
    {
        TFakeV4L2::TNode& node = fake_->AddNode(path, card);
        {
            std::lock_guard guard(lock_);
            if (!busInfo.empty())
                busInfo_[path] = busInfo;
        }
        Announce(true, path);
        return node;
    }
    // The device goes: its descriptors answer ENODEV (or poll POLLERR), its
    // node no longer opens, and the monitor tells of it.
    void Unplug(const std::string& path, bool asPollError = false)
    {
        fake_->Unplug(path, asPollError);
        Announce(false, path);
    }
    // What the monitor says, without any node changing.
    void Announce(bool added, const std::string& path)
    {
        std::lock_guard guard(lock_);
        events_.push_back({added, path});
        for (const int fd : monitors_) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
        }
    }
    // Opening the node fails with that errno (0: opens again).
    void RefuseOpen(const std::string& path, int error)
    {
        std::lock_guard guard(lock_);
        refused_[path] = error;
    }
    int OpenDescriptors(const std::string& path)
    {
        std::lock_guard guard(lock_);
        int n = 0;
        for (const auto& [fd, p] : open_)
            n += p == path;
        return n;
    }
    // Buffers mapped and not unmapped yet.
    int Mappings()
    {
        std::lock_guard guard(lock_);
        return static_cast<int>(mapped_.size());
    }
    int Monitors()
    {
        std::lock_guard guard(lock_);
        return static_cast<int>(monitors_.size());
    }

    std::vector<std::string> DeviceNodes() override { return fake_->DeviceNodes(); }
    int Open(const std::string& path) override
    {
        {
            std::lock_guard guard(lock_);
            if (const auto it = refused_.find(path); it != refused_.end() && it->second != 0)
                return -it->second;
        }
        const int fd = fake_->Open(path);
        if (fd >= 0) {
            std::lock_guard guard(lock_);
            open_[fd] = path;
        }
        return fd;
    }
    void Close(int fd) override
    {
        {
            std::lock_guard guard(lock_);
            open_.erase(fd);
        }
        fake_->Close(fd);
    }
    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        const int r = fake_->Ioctl(fd, request, arg);
        if (r == 0 && request == VIDIOC_QUERYCAP) {
            std::lock_guard guard(lock_);
            const auto node = open_.find(fd);
            if (node != open_.end())
                if (const auto bus = busInfo_.find(node->second); bus != busInfo_.end()) {
                    auto* cap = static_cast<v4l2_capability*>(arg);
                    std::memset(cap->bus_info, 0, sizeof cap->bus_info);
                    std::memcpy(cap->bus_info, bus->second.data(), std::min(sizeof cap->bus_info - 1, bus->second.size()));
                }
        }
        return r;
    }
    void* Mmap(int fd, std::size_t length, std::int64_t offset) override
    {
        void* address = fake_->Mmap(fd, length, offset);
        std::lock_guard guard(lock_);
        if (address)
            mapped_.insert(address);
        return address;
    }
    void Munmap(void* address, std::size_t length) override
    {
        {
            std::lock_guard guard(lock_);
            mapped_.erase(address);
        }
        fake_->Munmap(address, length);
    }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return fake_->Poll(fds, count, timeoutMs); }

    int OpenDeviceMonitor() override
    {
        if (!MonitorAvailable)
            return -ENOSYS;
        const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::lock_guard guard(lock_);
        monitors_.push_back(fd);
        // Each monitor hears only what happens after it was made.
        seen_[fd] = events_.size();
        return fd;
    }
    std::vector<TDeviceEvent> ReadDeviceEvents(int monitor) override
    {
        std::uint64_t drained;
        [[maybe_unused]] const auto n = ::read(monitor, &drained, sizeof drained);
        std::lock_guard guard(lock_);
        std::vector<TDeviceEvent> events(events_.begin() + static_cast<std::ptrdiff_t>(seen_[monitor]), events_.end());
        seen_[monitor] = events_.size();
        return events;
    }
    void CloseDeviceMonitor(int monitor) override
    {
        std::lock_guard guard(lock_);
        std::erase(monitors_, monitor);
        seen_.erase(monitor);
        ::close(monitor);
    }

private:
    std::shared_ptr<TFakeV4L2> fake_ = std::make_shared<TFakeV4L2>();
    std::mutex lock_;
    std::map<std::string, std::string> busInfo_;
    std::map<std::string, int> refused_;
    std::map<int, std::string> open_;
    std::set<void*> mapped_;
    std::vector<int> monitors_;
    std::map<int, std::size_t> seen_;
    std::vector<TDeviceEvent> events_;
};

// Installs a hotplug I/O for the life of the object.
class TScopedHotplugIo {
public:
    TScopedHotplugIo() : io_(std::make_shared<THotplugIo>()), old_(SetV4L2Io(io_)) {}
    ~TScopedHotplugIo() { SetV4L2Io(old_); }
    THotplugIo& operator*() { return *io_; }
    THotplugIo* operator->() { return io_.get(); }

private:
    std::shared_ptr<THotplugIo> io_;
    std::shared_ptr<TV4L2Io> old_;
};
