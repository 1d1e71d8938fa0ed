#include "capture/CaptureFile.h"

#include <cstdlib>

std::string TemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string CaptureFilePath(const std::string& name)
{
    const std::size_t cut = name.find_last_of("/\\:");
    const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    if (last.empty() || last == "." || last == "..")
        return std::string();
    return TemporaryFolder() + "/" + last;
}
