#pragma once

#include <memory>
#include <string>

// The folder of this process that the capture branch's file lives in, made
// on demand and private: a new folder "kavelo-PID-XXXXXX" (mkdtemp, mode
// 0700) under $XDG_RUNTIME_DIR, else under $TMPDIR or /tmp. No other user or
// program can hold, read or foresee a name in it, so two programs never meet
// there. The folder goes with everything in it when the object goes, and at
// exit for any folder still there.
class TCaptureFolder {
public:
    // The new folder; none, with the errno, when no folder can be made.
    static std::unique_ptr<TCaptureFolder> Create(int& error);
    ~TCaptureFolder();
    TCaptureFolder(const TCaptureFolder&) = delete;
    TCaptureFolder& operator=(const TCaptureFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The file of a configured name here (see CaptureFileLeaf); empty for a
    // name without a usable last part.
    std::string FileFor(const std::string& name) const;

private:
    explicit TCaptureFolder(std::string path);
    const std::string path_;
};

// Old settings name files like "c:\tmp.avi": only the last part of a name
// counts ("tmp.avi"). Empty for a name without a usable last part.
std::string CaptureFileLeaf(const std::string& name);
