/*
 * Makes private temporary folders for this process and removes them again. Every live folder is
 * recorded in one mutex-guarded set. The constructor adds its path, the destructor deletes the
 * folder and drops the path, and an exit handler deletes whatever is still recorded. Create picks
 * a base folder from the environment and lets mkdtemp choose the name. CaptureFileLeaf reduces a
 * configured name to a bare file name placed inside.
 */
#include "capture/CaptureFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

// The folders that exist now, removed at exit if their owners never got to it.
struct TLiveFolders {
    std::mutex Lock;
    std::set<std::string> Paths;
};

void RemoveFolder(const std::string& path)
{
    // Errors are swallowed, so a folder that cannot be removed is simply left on disk.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void RemoveLeftFolders();

TLiveFolders& LiveFolders()
{
    static TLiveFolders folders;
    // Registered after the set exists, so it runs while the set still does;
    // a quick exit skips the other, and gets this.
    static const bool registered = std::atexit(RemoveLeftFolders) == 0 && std::at_quick_exit(RemoveLeftFolders) == 0;
    (void)registered;
    return folders;
}

void RemoveLeftFolders()
{
    TLiveFolders& folders = LiveFolders();
    std::lock_guard guard(folders.Lock);
    for (const std::string& path : folders.Paths)
        RemoveFolder(path);
    folders.Paths.clear();
}

// A usable base: an absolute path of a folder that exists.
bool UsableBase(const char* base)
{
    std::error_code ec;
    // A null, relative or non-folder value is rejected, so a relative TMPDIR falls back to /tmp.
    return base && base[0] == '/' && std::filesystem::is_directory(base, ec);
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::unique_ptr<TCaptureFolder> TCaptureFolder::Create(int& error)
{
    std::vector<std::string> bases;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); UsableBase(runtime))
        bases.push_back(runtime);
    const char* tmp = std::getenv("TMPDIR");
    bases.push_back(UsableBase(tmp) ? tmp : "/tmp");
    // ENOENT is the answer only if no base is tried; otherwise the errno of the last failed
    // mkdtemp is reported.
    error = ENOENT;
    for (const std::string& base : bases) {
        // With base "/run/user/1000/" and pid 4242 this is "/run/user/1000/kavelo-4242-XXXXXX".
        // mkdtemp overwrites the X's in place, so the pattern then holds the real path.
        std::string pattern = WithoutTrailingSlashes(base) + "/kavelo-" + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()))
            return std::unique_ptr<TCaptureFolder>(new TCaptureFolder(pattern));
        error = errno;
    }
    return nullptr;
}

TCaptureFolder::TCaptureFolder(std::string path) : path_(std::move(path))
{
    TLiveFolders& folders = LiveFolders();
    std::lock_guard guard(folders.Lock);
    folders.Paths.insert(path_);
}

TCaptureFolder::~TCaptureFolder()
{
    TLiveFolders& folders = LiveFolders();
    std::lock_guard guard(folders.Lock);
    // The folder is removed while the lock is held, so the exit handler cannot delete it at the
    // same moment.
    RemoveFolder(path_);
    folders.Paths.erase(path_);
}

std::string TCaptureFolder::FileFor(const std::string& name) const
{
    const std::string leaf = CaptureFileLeaf(name);
    return leaf.empty() ? std::string() : path_ + "/" + leaf;
}

std::string CaptureFileLeaf(const std::string& name)
{
    // "d:/caps/x.avi" gives "x.avi", while "dir/" and ".." give an empty string.
    const std::size_t cut = name.find_last_of("/\\:");
    const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    if (last.empty() || last == "." || last == "..")
        return std::string();
    return last;
}
