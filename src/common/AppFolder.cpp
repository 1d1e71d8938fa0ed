/*
 * Works out the program's folders: where it runs from, whether that lies in an installed prefix,
 * where its written files go and where its program files are read from. KAVELO_HOME, when set,
 * decides both the written-files folder and the program files folder. Otherwise ApplicationFolder
 * gathers facts for WrittenFilesFolder and creates a per-user folder with mode 0700, and
 * ProgramFile looks in the chosen folder before the installed one. The folders returned end with a
 * slash; an empty prefix means no installation.
 */
#include "common/AppFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

// The installation's layout, relative to its prefix (set by the build).
#ifndef KAVELO_INSTALL_BINDIR
#define KAVELO_INSTALL_BINDIR "bin"
#endif
#ifndef KAVELO_INSTALL_LIBDIR
#define KAVELO_INSTALL_LIBDIR "lib/kavelo"
#endif
#ifndef KAVELO_INSTALL_DATADIR
#define KAVELO_INSTALL_DATADIR "share/kavelo"
#endif

namespace {

// An empty path becomes "/".
std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string Environment(const char* name)
{
    // An unset variable and an empty one both give "".
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string UserHome()
{
    std::string home = Environment("HOME");
    if (home.empty()) {
        // Falls back to the password database when HOME is unset or empty.
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    return home;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string ExecutableFolder()
{
    std::error_code ec;
    // /proc/self/exe links to the running program on Linux; if it cannot be read, the current
    // directory is used instead.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return WithSlash(std::filesystem::current_path().string());
    return WithSlash(exe.parent_path().string());
}

std::string InstallationPrefix(const std::string& executableFolder)
{
    // Example: with the default "bin", an executable in "/usr/bin/" gives "/usr/" when
    // "/usr/share/kavelo" is a folder; "/opt/tools/" gives "" because it does not end in "/bin/".
    const std::string bin = WithSlash("/" KAVELO_INSTALL_BINDIR);
    const std::string folder = WithSlash(executableFolder);
    if (!EndsWith(folder, bin))
        return {};
    const std::string prefix = WithSlash(folder.substr(0, folder.size() - bin.size()));
    std::error_code ec;
    if (!std::filesystem::is_directory(prefix + KAVELO_INSTALL_DATADIR, ec))
        return {};
    return prefix;
}

std::string WrittenFilesFolder(const TFolderFacts& facts)
{
    if (!facts.KaveloHome.empty())
        return WithSlash(facts.KaveloHome);
    // An uninstalled build writes beside its executable when it may.
    if (!facts.Installed && facts.ExecutableFolderWritable)
        return WithSlash(facts.ExecutableFolder);
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (!facts.XdgConfigHome.empty() && facts.XdgConfigHome.front() == '/')
        return WithSlash(facts.XdgConfigHome) + "Kavelo/";
    if (!facts.UserHome.empty())
        return WithSlash(facts.UserHome) + ".config/Kavelo/";
    // No home at all: the executable's folder is the only place left.
    return WithSlash(facts.ExecutableFolder);
}

std::string ApplicationFolder()
{
    TFolderFacts facts;
    facts.KaveloHome = Environment("KAVELO_HOME");
    // With KAVELO_HOME set no other fact is gathered and no folder is created.
    if (facts.KaveloHome.empty()) {
        facts.ExecutableFolder = ExecutableFolder();
        facts.Installed = !InstallationPrefix(facts.ExecutableFolder).empty();
        facts.ExecutableFolderWritable = access(facts.ExecutableFolder.c_str(), W_OK) == 0;
        facts.XdgConfigHome = Environment("XDG_CONFIG_HOME");
        facts.UserHome = UserHome();
    }
    const std::string folder = WrittenFilesFolder(facts);
    if (facts.KaveloHome.empty() && folder != facts.ExecutableFolder) {
        // The user's own settings: readable by nobody else.
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            // folder ends with a slash, so two parent_path steps reach its parent, e.g.
            // "/home/u/.config" for "/home/u/.config/Kavelo/"; errors are ignored, and mkdir then
            // makes the last level with mode 0700, less the umask.
            std::filesystem::create_directories(std::filesystem::path(folder).parent_path().parent_path(), ec);
            mkdir(folder.c_str(), 0700);
        }
    }
    return folder;
}

std::string InstalledFolder(TProgramFiles kind)
{
    const std::string exe = ExecutableFolder();
    const std::string prefix = InstallationPrefix(exe);
    switch (kind) {
    case TProgramFiles::Programs:
        return exe;
    case TProgramFiles::Libraries:
        // Without an installation prefix, libraries and help are looked for beside the executable.
        return prefix.empty() ? exe : WithSlash(prefix + KAVELO_INSTALL_LIBDIR);
    case TProgramFiles::Help:
        return prefix.empty() ? exe + "help/" : WithSlash(prefix + KAVELO_INSTALL_DATADIR) + "help/";
    }
    return exe;
}

std::string ProgramFilesFolder(TProgramFiles kind)
{
    const std::string home = Environment("KAVELO_HOME");
    if (home.empty())
        return InstalledFolder(kind);
    // Under KAVELO_HOME programs and libraries share its top folder, and help is its "help/"
    // subfolder.
    return kind == TProgramFiles::Help ? WithSlash(home) + "help/" : WithSlash(home);
}

std::string ProgramFile(TProgramFiles kind, const std::string& name)
{
    // The installed location is returned as the fallback even when the file is missing there too,
    // so callers still get a path to try or report.
    const std::string first = ProgramFilesFolder(kind) + name;
    std::error_code ec;
    if (std::filesystem::exists(first, ec))
        return first;
    return InstalledFolder(kind) + name;
}
