#pragma once

#include <string>

// The version of one of our executables, read from the version record that
// kavelo_embed_version() links into it.
class TFileVersion {
public:
    std::string VersionText; // "major.minor.release.build", empty when unknown
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;

    // Reads the record of the ELF file at path. A file that cannot be read,
    // is no ELF file, is damaged or carries no record gives false, an empty
    // text and zeros; it never reads outside the file.
    bool ReadVersion(const std::string& path);
};
