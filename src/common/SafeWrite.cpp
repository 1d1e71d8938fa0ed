#include "common/SafeWrite.h"

#include "common/Exception.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& what, int err)
{
    throw EFileError("Cannot write file \"" + path + "\": " + what + " (" + std::strerror(err) + ")");
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file until it has been renamed over the target: closed and
// removed on every way out.
class TTemporaryFile {
public:
    TTemporaryFile(const std::string& target, mode_t mode)
    {
        static std::atomic<unsigned> counter{0};
        const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[64];
            std::snprintf(suffix, sizeof suffix, ".%d.%llx.%u~", static_cast<int>(::getpid()), clock,
                          counter.fetch_add(1, std::memory_order_relaxed));
            path_ = target + suffix;
            // The kernel applies the umask to the mode here, so the process-wide
            // umask is never read or changed.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd_ >= 0 || errno != EEXIST)
                break;
        }
        if (fd_ < 0)
            Fail(target, "cannot create a temporary file", errno);
    }
    ~TTemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!renamed_)
            ::unlink(path_.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Closes the descriptor; false (with errno) when the close reports an error.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void Renamed() { renamed_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool renamed_ = false;
};

} // namespace

namespace {

// Writes the pieces to a fresh temporary file beside path and flushes it.
void WritePieces(TTemporaryFile& tmp, const std::string& path, const std::vector<TBytePiece>& pieces)
{
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const TBytePiece& piece : pieces)
        if (piece.Size > 0)
            left.push_back({const_cast<void*>(piece.Data), piece.Size});
    std::size_t first = 0;
    while (first < left.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t n = ::writev(tmp.Descriptor(), left.data() + first, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(path, "write failed", errno);
        }
        // Drop what was written; a short write leaves part of a piece.
        auto done = static_cast<std::size_t>(n);
        while (first < left.size() && done >= left[first].iov_len)
            done -= left[first++].iov_len;
        if (done > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
            left[first].iov_len -= done;
        }
    }
    if (::fsync(tmp.Descriptor()) != 0)
        Fail(path, "write failed", errno);
    if (!tmp.Close())
        Fail(path, "write failed", errno);
}

// Makes the rename or link itself durable.
void SyncFolder(const std::string& path)
{
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

void WriteFileAtomically(const std::string& path, const std::vector<TBytePiece>& pieces)
{
    // An existing target keeps its permissions; a new file gets 0666 less the umask.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    TTemporaryFile tmp(path, exists ? (st.st_mode & 07777) : 0666);
    if (exists && ::fchmod(tmp.Descriptor(), st.st_mode & 07777) != 0)
        Fail(path, "cannot set the permissions", errno);
    WritePieces(tmp, path, pieces);
    if (::rename(tmp.Path().c_str(), path.c_str()) != 0)
        Fail(path, "cannot replace the file", errno);
    tmp.Renamed();
    SyncFolder(path);
}

bool WriteNewFileAtomically(const std::string& path, const void* data, std::size_t size)
{
    TTemporaryFile tmp(path, 0666);
    WritePieces(tmp, path, {{data, size}});
    // link() never replaces an existing name, and the name appears only
    // once the file is complete.
    if (::link(tmp.Path().c_str(), path.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        Fail(path, "cannot create the file", errno);
    }
    SyncFolder(path);
    return true;
}

void WriteFileAtomically(const std::string& path, const void* data, std::size_t size)
{
    WriteFileAtomically(path, std::vector<TBytePiece>{{data, size}});
}

void WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    WriteFileAtomically(path, bytes.data(), bytes.size());
}
