#pragma once

#include <string>

// Where the program keeps its files. A build folder is portable: everything
// lives beside the executable. An installed program (PREFIX/bin beside
// PREFIX/share/kavelo) or one whose folder is not writable keeps the files
// it writes in the user's configuration folder and reads the others from the
// installation. KAVELO_HOME, when set, replaces both.

// The folder of the files the program writes and of those it looks for
// beside them (config.xml, config.ini, KVTest.log, tmp.jpg), ending in '/'.
// The user's configuration folder is made when it is missing.
std::string ApplicationFolder();

// The executable's own folder, ignoring KAVELO_HOME (for sibling programs).
std::string ExecutableFolder();

// Kinds of files the program only reads.
enum class TProgramFiles {
    Programs,  // SetupWizard, Kavelo
    Libraries, // the camera libraries
    Help,      // the help pages
};

// The installation's folder of that kind, ending in '/': PREFIX/bin,
// PREFIX/lib/kavelo, PREFIX/share/kavelo/help in an installation; the
// executable's folder (help: its help/) otherwise. Ignores KAVELO_HOME.
std::string InstalledFolder(TProgramFiles kind);
// The folder that kind is read from: KAVELO_HOME (help: its help/) when set,
// else the installation's.
std::string ProgramFilesFolder(TProgramFiles kind);

// A file the program reads: in ProgramFilesFolder when it is there, else in
// InstalledFolder (whether or not it exists there).
std::string ProgramFile(TProgramFiles kind, const std::string& name);

// The installation prefix when the executable folder is PREFIX/bin/ of an
// installation (PREFIX/share/kavelo exists), else empty.
std::string InstallationPrefix(const std::string& executableFolder);

// What decides the folder of written files; ApplicationFolder() reads it
// from the running process.
struct TFolderFacts {
    std::string KaveloHome;        // KAVELO_HOME, empty when unset
    std::string ExecutableFolder;  // ending in '/'
    bool Installed = false;        // InstallationPrefix is not empty
    bool ExecutableFolderWritable = false;
    std::string XdgConfigHome;     // XDG_CONFIG_HOME, empty when unset
    std::string UserHome;          // HOME, or the password database's
};
// The folder of written files for these facts, ending in '/'.
std::string WrittenFilesFolder(const TFolderFacts& facts);
