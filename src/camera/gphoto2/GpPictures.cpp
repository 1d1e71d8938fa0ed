/*
 * Picks out pictures by file extension and orders them as the program counts them. CapturePicture
 * chooses one capture's picture; OrderPictures removes non-pictures and that capture's files from
 * a card listing, sorts the rest and appends the chosen picture last.
 */
#include "camera/gphoto2/GpPictures.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Extension(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return "";
    // Text after the last dot, lowercased: "IMG_0001.JPG" gives "jpg".
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool IsJpegName(const std::string& name)
{
    const std::string ext = Extension(name);
    return ext == "jpg" || ext == "jpeg";
}

} // namespace

bool IsPictureName(const std::string& name)
{
    const std::string ext = Extension(name);
    return IsJpegName(name) || ext == "tif" || ext == "tiff";
}

std::optional<std::size_t> CapturePicture(const std::vector<TGpFile>& files)
{
    for (std::size_t i = 0; i < files.size(); ++i)
        if (IsJpegName(files[i].Name))
            return i;
    // Reached only without a JPEG, so RAW+JPEG+TIFF yields the JPEG.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (IsPictureName(files[i].Name))
            return i;
    return std::nullopt;
}

std::vector<TGpFile> OrderPictures(std::vector<TGpFile> pictures, const std::vector<TGpFile>& captureFiles)
{
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                  [&](const TGpFile& f) {
                                      // Files compare by folder and name only, so a listed capture
                                      // file is removed even if its size or time differ.
                                      return !IsPictureName(f.Name) ||
                                             std::find(captureFiles.begin(), captureFiles.end(), f) !=
                                                 captureFiles.end();
                                  }),
                   pictures.end());
    // Pictures of the same second by folder and name, as cameras number them.
    std::stable_sort(pictures.begin(), pictures.end(), [](const TGpFile& a, const TGpFile& b) {
        if (a.Time != b.Time)
            return a.Time < b.Time;
        if (a.Folder != b.Folder)
            return a.Folder < b.Folder;
        return a.Name < b.Name;
    });
    // A capture with only RAW files adds nothing.
    if (const auto picture = CapturePicture(captureFiles))
        pictures.push_back(captureFiles[*picture]);
    return pictures;
}
