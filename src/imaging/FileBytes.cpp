#include "imaging/FileBytes.h"

#include "common/Exception.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void FailOn(const std::string& path, int error)
{
    throw EFileError("Cannot read file \"" + path + "\": " + std::strerror(error));
}

} // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::string& path, std::size_t maxBytes)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        FailOn(path, errno);
    std::vector<std::uint8_t> bytes;
    struct stat info {};
    if (fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
            throw EFileError("Cannot read file \"" + path + "\": the file is too large");
        bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    }
    // Read in pieces rather than trusting a size taken beforehand: the file may
    // be a pipe or may change while it is read.
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 20));
        const std::size_t got = std::fread(bytes.data() + used, 1, bytes.size() - used, file.get());
        used += got;
        if (used > maxBytes)
            throw EFileError("Cannot read file \"" + path + "\": the file is too large");
        if (got == 0) {
            if (std::ferror(file.get()))
                FailOn(path, errno ? errno : EIO);
            break;
        }
    }
    bytes.resize(used);
    return bytes;
}

namespace {

// A mapped file that shrinks, or whose device fails, while it is read would
// stop the program with SIGBUS. The handler below puts zero pages in place of
// what cannot be read and marks the view, which then reports the failure as
// an error of its own; faults outside the views go to the handler before.
constexpr int kMaxViews = 64;

struct TMappedRange {
    std::atomic<std::uintptr_t> Begin{0};
    std::atomic<std::uintptr_t> End{0};
    std::atomic<bool> Failed{false};
};

TMappedRange gViews[kMaxViews];
struct sigaction gPreviousHandler {};
std::uintptr_t gPageSize = 4096;

void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (TMappedRange& view : gViews) {
        const std::uintptr_t begin = view.Begin.load();
        const std::uintptr_t end = view.End.load();
        if (begin == 0 || address < begin || address >= end)
            continue;
        const std::uintptr_t page = address & ~(gPageSize - 1);
        const int savedErrno = errno;
        const bool replaced = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
        errno = savedErrno;
        if (replaced) {
            view.Failed.store(true);
            return;
        }
        break;
    }
    if (gPreviousHandler.sa_flags & SA_SIGINFO) {
        if (gPreviousHandler.sa_sigaction)
            gPreviousHandler.sa_sigaction(signal, info, context);
        return;
    }
    if (gPreviousHandler.sa_handler != SIG_DFL && gPreviousHandler.sa_handler != SIG_IGN) {
        gPreviousHandler.sa_handler(signal);
        return;
    }
    // The default action: end the program with the signal.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstallBusErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &gPreviousHandler);
    });
}

TMappedRange* RegisterView(const void* p, std::size_t size)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    for (TMappedRange& view : gViews) {
        std::uintptr_t expected = 0;
        if (view.Begin.compare_exchange_strong(expected, begin)) {
            view.Failed.store(false);
            view.End.store(begin + ((size + gPageSize - 1) & ~(gPageSize - 1)));
            return &view;
        }
    }
    return nullptr;
}

} // namespace

TFileView::TFileView(const std::string& path, std::size_t maxBytes)
    : path_(path)
{
    InstallBusErrorHandler();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailOn(path, errno);
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && info.st_size > 0) {
        if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
            ::close(fd);
            throw EFileError("Cannot read file \"" + path + "\": the file is too large");
        }
        const auto size = static_cast<std::size_t>(info.st_size);
        // Populated at once: one call instead of a page fault every few pages.
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        const int err = errno;
        ::close(fd);
        if (p != MAP_FAILED) {
            range_ = RegisterView(p, size);
            if (range_) {
                ::madvise(p, size, MADV_SEQUENTIAL);
                mapped_ = p;
                data_ = static_cast<const std::uint8_t*>(p);
                size_ = size;
                return;
            }
            ::munmap(p, size); // every slot is taken: read it instead
        } else if (err != ENODEV && err != EACCES && err != EINVAL) {
            FailOn(path, err);
        }
    } else {
        ::close(fd);
    }
    // Not mappable (a pipe, a device, an empty or special file): read it.
    read_ = ReadFileBytes(path, maxBytes);
    data_ = read_.data();
    size_ = read_.size();
}

TFileView::~TFileView()
{
    if (mapped_) {
        ::munmap(mapped_, size_);
        auto* range = static_cast<TMappedRange*>(range_);
        range->End.store(0);
        range->Begin.store(0);
    }
}

bool TFileView::Failed() const
{
    return range_ && static_cast<const TMappedRange*>(range_)->Failed.load();
}

void TFileView::CheckIntact() const
{
    if (Failed())
        throw EFileError("Cannot read file \"" + path_ + "\": it changed or could not be read while it was opened");
}
