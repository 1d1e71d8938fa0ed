#include "capture/v4l2/V4L2Io.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

class TSystemV4L2Io final : public TV4L2Io {
public:
    std::vector<std::string> DeviceNodes() override
    {
        std::vector<std::pair<long, std::string>> nodes;
        if (DIR* dir = opendir("/dev")) {
            while (const dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                if (name.rfind("video", 0) != 0 || name.size() == 5)
                    continue;
                char* end = nullptr;
                const long n = std::strtol(name.c_str() + 5, &end, 10);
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
        return p == MAP_FAILED ? nullptr : p;
    }

    void Munmap(void* address, std::size_t length) override { ::munmap(address, length); }

    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override
    {
        const int r = ::poll(fds, count, timeoutMs);
        return r < 0 ? -errno : r;
    }
};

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
    std::shared_ptr<TV4L2Io> old = std::move(gIo);
    gIo = std::move(io);
    return old;
}
