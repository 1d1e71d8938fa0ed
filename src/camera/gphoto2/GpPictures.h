#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// One file on the camera, as libgphoto2 names it: a card file
// ("/store_00010001/DCIM/100CANON", "IMG_0001.JPG") or a capture libgphoto2
// holds in its own memory ("/", "capt0000.jpg").
struct TGpFile {
    std::string Folder;
    std::string Name;
    std::uint64_t Size = 0;
    bool SizeKnown = false;
    std::time_t Time = 0;

    std::string Path() const { return Folder == "/" ? "/" + Name : Folder + "/" + Name; }
    bool operator==(const TGpFile& other) const { return Folder == other.Folder && Name == other.Name; }
};

// A JPEG or TIFF file, by its name: what the program takes as a picture.
bool IsPictureName(const std::string& name);

// The picture among the files one capture made: its JPEG, else its TIFF;
// nothing when it made only RAW or other files.
std::optional<std::size_t> CapturePicture(const std::vector<TGpFile>& files);

// The pictures as the program counts them, oldest first (by time, then
// folder, then name). The last capture's picture is the newest whatever the
// camera's clock says; the capture's other files are no pictures of their own.
std::vector<TGpFile> OrderPictures(std::vector<TGpFile> pictures, const std::vector<TGpFile>& captureFiles);
