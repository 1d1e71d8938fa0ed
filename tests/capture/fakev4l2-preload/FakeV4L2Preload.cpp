// Serves the fake V4L2 devices to a whole program, so that programs other than
// our tests (v4l2-ctl, v4l2-compliance, kavelo-cli) meet the same devices:
//
//   KAVELO_FAKE_V4L2=uvc-webcam,stk1160 LD_PRELOAD=libfakev4l2-preload.so v4l2-ctl -d /dev/video1 --all
//
// The named personalities become /dev/video0, /dev/video1, ... in that order,
// with frames coming by themselves at their frame rates; "stk1160:busy" is one
// that another program streams from already. Each process has devices of its own. What the C library
// would ask the kernel for these nodes is answered here: open and close, ioctl,
// mmap, poll and select, read and write (refused), stat, access, the listing
// of /dev, and the udev information of /sys/dev/char that v4l2-ctl reads to
// tell a video node. Real /dev/video* nodes are hidden meanwhile.
#include "FakeV4L2.h"
#include "FakeV4L2Personalities.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The major of V4L2 nodes; fake nodes take minors from here on, clear of real ones.
constexpr unsigned kVideoMajor = 81;
constexpr unsigned kMinorBase = 200;

// Calls made while the fake works go straight to the C library.
thread_local int tInside = 0;
struct TInside {
    TInside() { ++tInside; }
    ~TInside() { --tInside; }
    TInside(const TInside&) = delete;
    TInside& operator=(const TInside&) = delete;
};

// Looks up the definition of name that follows this library in symbol lookup order. Each wrapper
// keeps the result in a function-local static, so the lookup runs once per wrapper.
template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The process's devices; null when KAVELO_FAKE_V4L2 names none.
TFakeV4L2* Fake()
{
    // This also stops calls made while the static below is being initialised (getenv, new, the
    // personalities' own setup) from re-entering that initialisation.
    if (tInside)
        return nullptr;
    // Built once per process on first use. Example: "uvc-webcam,stk1160:busy,uvc-webcam" gives
    // /dev/video0 (uvc-webcam), /dev/video1 (stk1160, held by another program) and /dev/video2
    // (uvc-webcam, BusInfo suffixed ".1").
    static TFakeV4L2* fake = [] {
        TInside inside;
        const char* env = std::getenv("KAVELO_FAKE_V4L2");
        if (!env || !*env)
            return static_cast<TFakeV4L2*>(nullptr);
        auto* devices = new TFakeV4L2; // lives as long as the process
        std::map<std::string, int> seen;
        std::string list = env;
        int n = 0;
        // The <= bound takes the item after the last comma, or the whole string when there is no
        // comma. Empty items from "a,,b" or a trailing comma are skipped below. After the last
        // item, start becomes size()+1 and the loop ends.
        for (std::size_t start = 0; start <= list.size();) {
            std::size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            std::string name = list.substr(start, end - start);
            start = end + 1;
            // "NAME:busy": another program streams from the device already.
            const bool busy = name.size() > 5 && name.compare(name.size() - 5, 5, ":busy") == 0;
            if (busy)
                name.resize(name.size() - 5);
            if (name.empty())
                continue;
            // n counts only devices actually added, so an unknown name leaves no gap in the
            // numbering: "bogus,stk1160" puts stk1160 at /dev/video0.
            const std::string path = "/dev/video" + std::to_string(n);
            TFakeV4L2::TNode* node = AddPersonality(*devices, name, path);
            if (!node) {
                std::fprintf(stderr, "KAVELO_FAKE_V4L2: no device personality \"%s\"\n", name.c_str());
                continue;
            }
            ++n;
            node->AutoFrames = true;
            if (busy)
                devices->HoldByAnotherProgram(path);
            // A second device of one kind sits on another port.
            if (const int again = seen[name]++; again > 0)
                node->BusInfo.append(1, '.').append(std::to_string(again));
        }
        return devices;
    }();
    return fake;
}

// Accepts "video" followed by one or more digits and nothing else: "video12" passes, while "video"
// and "video0a" fail.
bool IsVideoName(const char* name)
{
    if (std::strncmp(name, "video", 5) != 0 || !name[5])
        return false;
    for (const char* p = name + 5; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Only the literal form "/dev/videoN" matches, and a null path is false. Relative paths and other
// spellings of the same node reach the C library.
bool IsVideoPath(const char* path) { return path && std::strncmp(path, "/dev/", 5) == 0 && IsVideoName(path + 5); }

// The fake answers for path: true, with the descriptor or -1 and errno in result.
bool FakeOpen(const char* path, int flags, int& result)
{
    // Fake() is consulted only for video paths, so other opens never trigger the setup.
    TFakeV4L2* fake = IsVideoPath(path) ? Fake() : nullptr;
    if (!fake)
        return false;
    TInside inside;
    const int fd = fake->OpenWithFlags(path, flags);
    if (fd < 0) {
        // The fake reports failure as a negative errno. Because true is returned whenever the fake
        // exists, a /dev/videoN it lacks fails here and never reaches a real node.
        errno = -fd;
        result = -1;
    } else
        result = fd;
    return true;
}

TFakeV4L2* FakeOfFd(int fd)
{
    // A negative descriptor skips Fake(), so such calls never trigger the setup. Only descriptors
    // the fake handed out are claimed.
    TFakeV4L2* fake = fd >= 0 ? Fake() : nullptr;
    if (!fake)
        return nullptr;
    TInside inside;
    return fake->IsDevice(fd) ? fake : nullptr;
}

// Makes the node look like a character device readable and writable by owner and group. Example:
// node number 1 gives st_rdev 81:201.
template <class TStat>
void FillStat(TStat* st, int number)
{
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0660;
    st->st_rdev = makedev(kVideoMajor, kMinorBase + static_cast<unsigned>(number));
    st->st_nlink = 1;
    st->st_blksize = 4096;
}

// stat of a path: true when the fake answers it (result 0, or -1 and errno).
template <class TStat>
bool FakeStat(const char* path, TStat* st, int& result)
{
    TFakeV4L2* fake = IsVideoPath(path) ? Fake() : nullptr;
    if (!fake)
        return false;
    TInside inside;
    // A video path with no fake node behind it gets ENOENT, which keeps real nodes hidden.
    const int number = fake->NodeNumber(path);
    if (number < 0) {
        errno = ENOENT;
        result = -1;
    } else {
        FillStat(st, number);
        result = 0;
    }
    return true;
}

template <class TStat>
bool FakeFstat(int fd, TStat* st)
{
    TFakeV4L2* fake = FakeOfFd(fd);
    if (!fake)
        return false;
    TInside inside;
    FillStat(st, fake->NodeNumberOfFd(fd));
    return true;
}

// The listing of /dev: the real entries without video nodes, then the fake ones.
struct TDevListing {
    std::vector<std::string> Names;
    std::size_t Next = 0;
    dirent Entry{};
    dirent64 Entry64{};
};
std::mutex gListingsLock;
// Holds an entry only for a DIR* that opendir opened on /dev, and closedir erases it. The mutex
// guards against threads reading different directories at once.
std::map<DIR*, TDevListing> gListings;

// Returns the real entries first, skipping video names, then the fake names one per call, then
// null. The lock is not held while the real readdir runs. entry selects which buffer in the
// listing is filled.
template <class TDirent, class TReal>
TDirent* ReadDev(DIR* dir, TReal real, TDirent TDevListing::*entry)
{
    {
        std::lock_guard guard(gListingsLock);
        if (!gListings.count(dir))
            return real(dir);
    }
    while (TDirent* e = real(dir))
        if (!IsVideoName(e->d_name))
            return e;
    std::lock_guard guard(gListingsLock);
    TDevListing& listing = gListings[dir];
    if (listing.Next >= listing.Names.size())
        return nullptr;
    TDirent& out = listing.*entry;
    std::memset(&out, 0, sizeof out);
    // Gives each fake entry its own inode number, offset by its index.
    out.d_ino = 0x7fff0000 + listing.Next;
    out.d_type = DT_CHR;
    out.d_reclen = sizeof out;
    // snprintf truncates a name longer than d_name can hold.
    std::snprintf(out.d_name, sizeof out.d_name, "%s", listing.Names[listing.Next++].c_str());
    return &out;
}

// /sys/dev/char/81:N/uevent of a fake node, as udev keeps it; else empty.
std::string Uevent(const char* path)
{
    unsigned major = 0, minor = 0;
    char rest[16] = {};
    if (!path || std::sscanf(path, "/sys/dev/char/%u:%u/%15s", &major, &minor, rest) != 3 || major != kVideoMajor || minor < kMinorBase
        || std::strcmp(rest, "uevent") != 0)
        return {};
    TFakeV4L2* fake = Fake();
    if (!fake)
        return {};
    TInside inside;
    const std::string node = "/dev/video" + std::to_string(minor - kMinorBase);
    if (fake->NodeNumber(node) < 0)
        return {};
    return "MAJOR=" + std::to_string(major) + "\nMINOR=" + std::to_string(minor) + "\nDEVNAME=" + node.substr(5) + "\n";
}

FILE* FakeFopen(const char* path)
{
    const std::string text = Uevent(path);
    if (text.empty())
        return nullptr;
    TInside inside;
    // A real descriptor: libstdc++'s file streams read through it, not through the FILE.
    const int fd = memfd_create("uevent", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // The text is written and then rewound so the reader starts at its beginning. On any failure
    // the descriptor is closed and null returned, and fopen then opens the real path.
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "r");
    if (!f)
        ::close(fd);
    return f;
}

int FakePoll(TFakeV4L2* fake, pollfd* fds, nfds_t count, int timeoutMs)
{
    TInside inside;
    // The fake receives the whole array, including any descriptors that are not its own, and
    // returns a count or a negative errno.
    const int r = fake->Poll(fds, count, timeoutMs);
    if (r < 0) {
        errno = -r;
        return -1;
    }
    return r;
}

// One fake descriptor anywhere in the set is enough to hand the whole set to the fake.
TFakeV4L2* FakeAmong(const pollfd* fds, nfds_t count)
{
    TFakeV4L2* fake = Fake();
    if (!fake)
        return nullptr;
    TInside inside;
    for (nfds_t i = 0; i < count; ++i)
        if (fake->IsDevice(fds[i].fd))
            return fake;
    return nullptr;
}

// Nanoseconds are rounded up so that a short nonzero timeout does not become a non-blocking poll.
// Example: 1.5 ms is tv_nsec 1500000, and (1500000+999999)/1000000 = 2, so 2 ms. A null timeout
// gives -1, which waits without limit.
int MsOf(const timespec* t) { return t ? static_cast<int>(t->tv_sec * 1000 + (t->tv_nsec + 999999) / 1000000) : -1; }

} // namespace

extern "C" {

// open(2) and its relatives glibc exports.
#define KAVELO_MODE_ARG(flags) \
    mode_t mode = 0; \
    if ((flags) & (O_CREAT | O_TMPFILE)) { \
        va_list ap; \
        va_start(ap, flags); \
        mode = va_arg(ap, mode_t); \
        va_end(ap); \
    }

int open(const char* path, int flags, ...)
{
    // The mode is read only when O_CREAT or O_TMPFILE is set, because otherwise the caller may
    // pass no third argument. It is always forwarded, as 0 when not read.
    KAVELO_MODE_ARG(flags)
    if (int r; FakeOpen(path, flags, r))
        return r;
    static const auto real = Next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    KAVELO_MODE_ARG(flags)
    if (int r; FakeOpen(path, flags, r))
        return r;
    static const auto real = Next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

// The two-argument checked entry points glibc's fortified headers call when no mode is given.
int __open_2(const char* path, int flags)
{
    if (int r; FakeOpen(path, flags, r))
        return r;
    static const auto real = Next<int (*)(const char*, int)>("__open_2");
    return real(path, flags);
}

int __open64_2(const char* path, int flags)
{
    if (int r; FakeOpen(path, flags, r))
        return r;
    static const auto real = Next<int (*)(const char*, int)>("__open64_2");
    return real(path, flags);
}

// dirfd plays no part in the fake check: only an absolute "/dev/videoN" path is answered here.
int openat(int dirfd, const char* path, int flags, ...)
{
    KAVELO_MODE_ARG(flags)
    if (int r; FakeOpen(path, flags, r))
        return r;
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
    return real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    KAVELO_MODE_ARG(flags)
    if (int r; FakeOpen(path, flags, r))
        return r;
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat64");
    return real(dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char* path, int flags)
{
    if (int r; FakeOpen(path, flags, r))
        return r;
    static const auto real = Next<int (*)(int, const char*, int)>("__openat_2");
    return real(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags)
{
    if (int r; FakeOpen(path, flags, r))
        return r;
    static const auto real = Next<int (*)(int, const char*, int)>("__openat64_2");
    return real(dirfd, path, flags);
}

int close(int fd)
{
    // A fake descriptor is released in the fake and close reports success.
    if (TFakeV4L2* fake = FakeOfFd(fd)) {
        TInside inside;
        fake->Close(fd);
        return 0;
    }
    static const auto real = Next<int (*)(int)>("close");
    return real(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    // The third argument is taken as a pointer whatever the request, and forwarded the same way to
    // the real ioctl.
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (TFakeV4L2* fake = FakeOfFd(fd)) {
        TInside inside;
        const int r = fake->Ioctl(fd, request, arg);
        if (r < 0) {
            errno = -r;
            return -1;
        }
        return r;
    }
    static const auto real = Next<int (*)(int, unsigned long, ...)>("ioctl");
    return real(fd, request, arg);
}

void* mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset)
{
    if (TFakeV4L2* fake = FakeOfFd(fd)) {
        TInside inside;
        return fake->MapBuffer(fd, address, length, prot, flags, offset);
    }
    static const auto real = Next<void* (*)(void*, size_t, int, int, int, off_t)>("mmap");
    return real(address, length, prot, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int prot, int flags, int fd, off64_t offset)
{
    if (TFakeV4L2* fake = FakeOfFd(fd)) {
        TInside inside;
        return fake->MapBuffer(fd, address, length, prot, flags, offset);
    }
    static const auto real = Next<void* (*)(void*, size_t, int, int, int, off64_t)>("mmap64");
    return real(address, length, prot, flags, fd, offset);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    // The personalities offer streaming I/O only.
    if (FakeOfFd(fd)) {
        errno = EINVAL;
        return -1;
    }
    static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
    return real(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    // Writes to fake nodes are refused the same way as reads.
    if (FakeOfFd(fd)) {
        errno = EINVAL;
        return -1;
    }
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, buffer, count);
}

int poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    if (TFakeV4L2* fake = FakeAmong(fds, count))
        return FakePoll(fake, fds, count, timeoutMs);
    static const auto real = Next<int (*)(pollfd*, nfds_t, int)>("poll");
    return real(fds, count, timeoutMs);
}

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask)
{
    // ppoll's timespec becomes milliseconds, rounded up as MsOf does.
    if (TFakeV4L2* fake = FakeAmong(fds, count))
        return FakePoll(fake, fds, count, MsOf(timeout));
    static const auto real = Next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    return real(fds, count, timeout, mask);
}

// Turns the fd sets into a pollfd array of the descriptors below nfds and FD_SETSIZE. If none of
// them is fake, the real select gets the untouched sets. Otherwise the timeout is rounded up to
// whole milliseconds (500 µs becomes 1 ms) and the fake polls.
int select(int nfds, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, timeval* timeout)
{
    static const auto real = Next<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>("select");
    std::vector<pollfd> fds;
    for (int fd = 0; fd < nfds && fd < FD_SETSIZE; ++fd) {
        short events = 0;
        if (readFds && FD_ISSET(fd, readFds))
            events |= POLLIN;
        if (writeFds && FD_ISSET(fd, writeFds))
            events |= POLLOUT;
        if (exceptFds && FD_ISSET(fd, exceptFds))
            events |= POLLPRI;
        if (events)
            fds.push_back({fd, events, 0});
    }
    TFakeV4L2* fake = FakeAmong(fds.data(), fds.size());
    if (!fake)
        return real(nfds, readFds, writeFds, exceptFds, timeout);
    const int ms = timeout ? static_cast<int>(timeout->tv_sec * 1000 + (timeout->tv_usec + 999) / 1000) : -1;
    const int r = FakePoll(fake, fds.data(), fds.size(), ms);
    if (r < 0)
        return r;
    // As the kernel's select: errors and hang-ups count as readable and writable.
    int ready = 0;
    // Every requested bit is cleared unless its condition holds. ready counts set bits, not
    // descriptors, as select does, so a descriptor that is both readable and writable counts 2.
    for (const pollfd& p : fds) {
        auto mark = [&](fd_set* set, bool on) {
            if (!set)
                return;
            if (on) {
                FD_SET(p.fd, set);
                ++ready;
            } else
                FD_CLR(p.fd, set);
        };
        mark(readFds, (p.events & POLLIN) && (p.revents & (POLLIN | POLLRDNORM | POLLHUP | POLLERR)));
        mark(writeFds, (p.events & POLLOUT) && (p.revents & (POLLOUT | POLLERR)));
        mark(exceptFds, (p.events & POLLPRI) && (p.revents & POLLPRI));
    }
    return ready;
}

int stat(const char* path, struct stat* st)
{
    if (int r; FakeStat(path, st, r))
        return r;
    static const auto real = Next<int (*)(const char*, struct stat*)>("stat");
    return real(path, st);
}

int stat64(const char* path, struct stat64* st)
{
    if (int r; FakeStat(path, st, r))
        return r;
    static const auto real = Next<int (*)(const char*, struct stat64*)>("stat64");
    return real(path, st);
}

// Handled the same as stat, since fake nodes are not links.
int lstat(const char* path, struct stat* st)
{
    if (int r; FakeStat(path, st, r))
        return r;
    static const auto real = Next<int (*)(const char*, struct stat*)>("lstat");
    return real(path, st);
}

int lstat64(const char* path, struct stat64* st)
{
    if (int r; FakeStat(path, st, r))
        return r;
    static const auto real = Next<int (*)(const char*, struct stat64*)>("lstat64");
    return real(path, st);
}

int fstat(int fd, struct stat* st)
{
    if (FakeFstat(fd, st))
        return 0;
    static const auto real = Next<int (*)(int, struct stat*)>("fstat");
    return real(fd, st);
}

int fstat64(int fd, struct stat64* st)
{
    if (FakeFstat(fd, st))
        return 0;
    static const auto real = Next<int (*)(int, struct stat64*)>("fstat64");
    return real(fd, st);
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags)
{
    // With AT_EMPTY_PATH and an empty path the call asks about dirfd itself, which is answered
    // from the fake when dirfd is one of its descriptors.
    if ((flags & AT_EMPTY_PATH) && !*path && FakeFstat(dirfd, st))
        return 0;
    if (int r; FakeStat(path, st, r))
        return r;
    static const auto real = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return real(dirfd, path, st, flags);
}

int fstatat64(int dirfd, const char* path, struct stat64* st, int flags)
{
    if ((flags & AT_EMPTY_PATH) && !*path && FakeFstat(dirfd, st))
        return 0;
    if (int r; FakeStat(path, st, r))
        return r;
    static const auto real = Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    return real(dirfd, path, st, flags);
}

int access(const char* path, int mode)
{
    // mode is not checked: any existing fake node passes every access test, and a video path
    // without one gets ENOENT.
    if (TFakeV4L2* fake = IsVideoPath(path) ? Fake() : nullptr) {
        TInside inside;
        if (fake->NodeNumber(path) < 0) {
            errno = ENOENT;
            return -1;
        }
        return 0;
    }
    static const auto real = Next<int (*)(const char*, int)>("access");
    return real(path, mode);
}

DIR* opendir(const char* name)
{
    static const auto real = Next<DIR* (*)(const char*)>("opendir");
    // The real directory is opened first, so the DIR* is genuine and the real readdir can walk it.
    // Only exactly "/dev" or "/dev/" gets a listing, with the fake names in the order DeviceNodes
    // gives them.
    DIR* dir = real(name);
    if (!dir || (std::strcmp(name, "/dev") != 0 && std::strcmp(name, "/dev/") != 0))
        return dir;
    if (TFakeV4L2* fake = Fake()) {
        TInside inside;
        TDevListing listing;
        for (const std::string& path : fake->DeviceNodes())
            listing.Names.push_back(path.substr(5));
        std::lock_guard guard(gListingsLock);
        gListings[dir] = std::move(listing);
    }
    return dir;
}

dirent* readdir(DIR* dir)
{
    static const auto real = Next<dirent* (*)(DIR*)>("readdir");
    return ReadDev(dir, real, &TDevListing::Entry);
}

dirent64* readdir64(DIR* dir)
{
    static const auto real = Next<dirent64* (*)(DIR*)>("readdir64");
    return ReadDev(dir, real, &TDevListing::Entry64);
}

int closedir(DIR* dir)
{
    {
        // The entry is erased before the real closedir, because once closed the same DIR* address
        // may come back from a later opendir.
        std::lock_guard guard(gListingsLock);
        gListings.erase(dir);
    }
    static const auto real = Next<int (*)(DIR*)>("closedir");
    return real(dir);
}

FILE* fopen(const char* path, const char* mode)
{
    // The mode is not consulted for a fake uevent file, which is always opened for reading.
    if (FILE* f = FakeFopen(path))
        return f;
    static const auto real = Next<FILE* (*)(const char*, const char*)>("fopen");
    return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    if (FILE* f = FakeFopen(path))
        return f;
    static const auto real = Next<FILE* (*)(const char*, const char*)>("fopen64");
    return real(path, mode);
}

} // extern "C"
