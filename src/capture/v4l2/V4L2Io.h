#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

// The system calls the V4L2 source makes, behind one interface, so tests can
// put a fake device in the kernel's place.
class TV4L2Io {
public:
    virtual ~TV4L2Io() = default;
    // The video device nodes ("/dev/video0", ...) in number order.
    virtual std::vector<std::string> DeviceNodes() = 0;
    // Read-write and non-blocking; a descriptor, or -errno.
    virtual int Open(const std::string& path) = 0;
    virtual void Close(int fd) = 0;
    // 0, or -errno (interrupted calls are repeated).
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    // Shared read-write mapping of a device buffer; null on failure.
    virtual void* Mmap(int fd, std::size_t length, std::int64_t offset) = 0;
    virtual void Munmap(void* address, std::size_t length) = 0;
    // As poll(2): the number of ready descriptors, or -errno.
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;

    // Video device nodes coming and going, as the system's device manager
    // (udev) reports them.
    struct TDeviceEvent {
        bool Added = false;
        std::string Path; // "/dev/video2"
    };
    // A descriptor that polls readable while device events wait, or -errno
    // when arrivals and removals cannot be watched here.
    virtual int OpenDeviceMonitor() { return -ENOSYS; }
    // The events waiting on a monitor; none when none is waiting.
    virtual std::vector<TDeviceEvent> ReadDeviceEvents(int /*monitor*/) { return {}; }
    virtual void CloseDeviceMonitor(int /*monitor*/) {}
};

// The I/O the V4L2 source uses: the system's, unless a test installed another.
std::shared_ptr<TV4L2Io> V4L2Io();
// Installs io (none: back to the system's); returns the one it replaces.
std::shared_ptr<TV4L2Io> SetV4L2Io(std::shared_ptr<TV4L2Io> io);
