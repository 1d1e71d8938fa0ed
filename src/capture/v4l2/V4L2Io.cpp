/*
 * Implements the system side of TV4L2Io: device nodes come from a scan of /dev, the device calls
 * are thin wrappers that turn failures into -errno, and arrivals and removals come from udev
 * monitors. Each monitor is kept under its descriptor, so the descriptor handed out is the handle
 * later passed to read and close. One shared instance is created lazily, and tests can replace it
 * through SetV4L2Io.
 */
#include "capture/v4l2/V4L2Io.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A device node of a video capture device is named videoN; the subsystem
// also holds radio, vbi, swradio, v4l-subdev and v4l-touch nodes.
bool VideoNode(const char* devnode)
{
    // udev devices without a node report a null devnode.
    if (!devnode)
        return false;
    const char* slash = std::strrchr(devnode, '/');
    const char* name = slash ? slash + 1 : devnode;
    // "video" must be followed by a digit, so "video" alone and names like "videoX" are rejected.
    return std::strncmp(name, "video", 5) == 0 && name[5] >= '0' && name[5] <= '9';
}

// udev's announcements of video4linux devices. Where no udev daemon runs
// (containers, build machines) libudev hands out a socket that never
// speaks; the program then learns of devices only when it looks again.
class TUdevMonitors {
public:
    ~TUdevMonitors()
    {
        for (auto& [fd, m] : monitors_)
            Release(m);
    }

    // Each monitor has its own udev context; the two are released together on failure or close.
    // Returns the monitor's descriptor or a negative code.
    int Open()
    {
        udev* context = udev_new();
        if (!context)
            return -ENOMEM;
        udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
        if (!monitor) {
            udev_unref(context);
            return -ENOSYS;
        }
        int r = udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr);
        if (r >= 0)
            r = udev_monitor_enable_receiving(monitor);
        // The first failing step's negative result becomes the return value.
        const int fd = r >= 0 ? udev_monitor_get_fd(monitor) : r;
        if (fd < 0) {
            Release({context, monitor});
            return fd;
        }
        std::lock_guard guard(lock_);
        // Registered under the lock so Read and Close on other threads find it.
        monitors_[fd] = {context, monitor};
        return fd;
    }

    // An unknown descriptor yields no events.
    std::vector<TV4L2Io::TDeviceEvent> Read(int fd)
    {
        std::lock_guard guard(lock_);
        std::vector<TV4L2Io::TDeviceEvent> events;
        const auto it = monitors_.find(fd);
        if (it == monitors_.end())
            return events;
        // The socket does not block: null once nothing waits.
        while (udev_device* device = udev_monitor_receive_device(it->second.Monitor)) {
            const char* action = udev_device_get_action(device);
            const char* node = udev_device_get_devnode(device);
            // Only add and remove of video nodes are kept; other actions and other node types are
            // dropped.
            if (action && VideoNode(node)) {
                if (std::strcmp(action, "add") == 0)
                    events.push_back({true, node});
                else if (std::strcmp(action, "remove") == 0)
                    events.push_back({false, node});
            }
            // The node path has already been copied into the event's std::string, so the device
            // can be released.
            udev_device_unref(device);
        }
        return events;
    }

    void Close(int fd)
    {
        std::lock_guard guard(lock_);
        const auto it = monitors_.find(fd);
        if (it == monitors_.end())
            return;
        Release(it->second);
        monitors_.erase(it);
    }

private:
    struct TMonitor {
        udev* Context;
        udev_monitor* Monitor;
    };
    static void Release(const TMonitor& m)
    {
        udev_monitor_unref(m.Monitor);
        udev_unref(m.Context);
    }

    std::mutex lock_;
    std::map<int, TMonitor> monitors_;
};

class TSystemV4L2Io final : public TV4L2Io {
public:
    // Returns the paths sorted by node number rather than by name, so /dev/video10 comes after
    // /dev/video2.
    std::vector<std::string> DeviceNodes() override
    {
        std::vector<std::pair<long, std::string>> nodes;
        if (DIR* dir = opendir("/dev")) {
            while (const dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                // rfind with position 0 is a prefix test; a bare "video" has no number and is
                // skipped.
                if (name.rfind("video", 0) != 0 || name.size() == 5)
                    continue;
                char* end = nullptr;
                const long n = std::strtol(name.c_str() + 5, &end, 10);
                // The whole suffix must parse as a number, so "video0p" is rejected.
                if (end && *end == '\0')
                    nodes.emplace_back(n, "/dev/" + name);
            }
            closedir(dir);
        }
        std::sort(nodes.begin(), nodes.end());
        std::vector<std::string> paths;
        for (auto& n : nodes)
            paths.push_back(std::move(n.second));
        return paths;
    }

    int Open(const std::string& path) override
    {
        // O_NONBLOCK makes VIDIOC_DQBUF answer EAGAIN instead of blocking when no frame waits.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }

    void Close(int fd) override { ::close(fd); }

    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        int r;
        do
            r = ::ioctl(fd, request, arg);
        while (r < 0 && errno == EINTR);
        return r < 0 ? -errno : 0;
    }

    void* Mmap(int fd, std::size_t length, std::int64_t offset) override
    {
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
        // MAP_FAILED becomes null, as the interface promises.
        return p == MAP_FAILED ? nullptr : p;
    }

    void Munmap(void* address, std::size_t length) override { ::munmap(address, length); }

    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override
    {
        // EINTR is not retried here; it reaches the caller as -EINTR.
        const int r = ::poll(fds, count, timeoutMs);
        return r < 0 ? -errno : r;
    }

    int OpenDeviceMonitor() override { return monitors_.Open(); }
    std::vector<TDeviceEvent> ReadDeviceEvents(int monitor) override { return monitors_.Read(monitor); }
    void CloseDeviceMonitor(int monitor) override { monitors_.Close(monitor); }

private:
    TUdevMonitors monitors_;
};

// Created on first use; shared ownership keeps a replaced instance alive for sources still holding
// it.
std::mutex gIoLock;
std::shared_ptr<TV4L2Io> gIo;

} // namespace

std::shared_ptr<TV4L2Io> V4L2Io()
{
    std::lock_guard guard(gIoLock);
    if (!gIo)
        gIo = std::make_shared<TSystemV4L2Io>();
    return gIo;
}

std::shared_ptr<TV4L2Io> SetV4L2Io(std::shared_ptr<TV4L2Io> io)
{
    std::lock_guard guard(gIoLock);
    // Passing null makes the next V4L2Io() call create a fresh system instance.
    std::shared_ptr<TV4L2Io> old = std::move(gIo);
    gIo = std::move(io);
    return old;
}
