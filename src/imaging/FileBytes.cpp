#include "FileBytes.h"

#include "Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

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

TFileView::TFileView(const std::string& path, std::size_t maxBytes)
{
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
            ::madvise(p, size, MADV_SEQUENTIAL);
            mapped_ = p;
            data_ = static_cast<const std::uint8_t*>(p);
            size_ = size;
            return;
        }
        if (err != ENODEV && err != EACCES && err != EINVAL)
            FailOn(path, err);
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
    if (mapped_)
        ::munmap(mapped_, size_);
}
