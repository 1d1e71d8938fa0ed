#pragma once

#include <bitset>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "config/SpecimenRecord.h"

class TXMLConfigFile;

// Print choices: member 0 fit to page, 1 custom size (neither: the picture's
// own size), 3 print the name, 4 print date and time; 2 and 5 are kept but
// unused. Stored as an integer where member i is bit (6 - i).
using TPrintOptions = std::bitset<6>;

enum TPrintOption : std::size_t {
    poFitToPage = 0,
    poCustomSize = 1,
    poReserved2 = 2,
    poPrintName = 3,
    poPrintDateTime = 4,
    poReserved5 = 5,
};

int EncodePrintOptions(const TPrintOptions& options);
TPrintOptions DecodePrintOptions(int stored);

// Live-video picture settings; all zero when made. Loaded and stored by the
// camera control panel under XML / CaptureDevice / Config / LiveImage.
class TLiveImageProp {
public:
    int Width = 0;
    int Height = 0;
    int TVFormat = 0;
    int Brightness = 0;
    int Contrast = 0;
    int Saturation = 0;
    int Hue = 0;
    int Input = 0;
    int BorderZoom = 0;
};

// Reads the live-image keys from the current element of config in the order
// Width, Height, TVFormat, Input, Brightness, Saturation, Contrast, Hue,
// BorderZoom, with their defaults (352, 288, 16, 2, -1 ...). The input comes
// from "CompositeInput" when that holds a number, else from "Input".
void ReadLiveImageProp(const TXMLConfigFile& config, TLiveImageProp& prop);
// Writes them to the current element in the order Width, Height, TVFormat,
// CompositeInput, Brightness, Contrast, Saturation, Hue, BorderZoom.
void WriteLiveImageProp(TXMLConfigFile& config, const TLiveImageProp& prop);

// Number of supported camera models (camera types 0 .. 7).
constexpr int CameraModelCount = 8;
// Model name of a camera type; type outside 0..7 gives the name of type 0.
std::string CameraModelName(int cameraType);
// The supported-camera list: model names separated by "," without spaces,
// one entry joins two names with "/".
std::string SupportedCameraList();

// Every persistent setting of the program. Loads itself from config.xml (or
// the legacy config.ini) in ApplicationFolder() when made; writes config.xml
// when destroyed unless NoSave.
class TOptions {
public:
    TOptions();
    virtual ~TOptions();

    TOptions(const TOptions&) = delete;
    TOptions& operator=(const TOptions&) = delete;

    int Profile = 1;             // 0 Standard, 1 Microscope, 2 Macro, 3 User
    bool PicOnCard = false;      // keep pictures on the camera's card
    std::string CapSource;       // video capture device name
    int VideoFormat = 32;        // analog video standard flag (32 = PAL D)
    int CameraType = 0;          // 0 .. 7
    bool NoSave = false;         // destruction writes nothing
    std::string SaveFolder;      // save dialog's start folder
    TPrintOptions PrintOptions;
    int MarginLeft = 0;
    int MarginTop = 0;
    int MarginRight = 0;
    int MarginBottom = 0;
    int PrintWidth = 0;
    int PrintHeight = 0;
    bool Aspect = false;
    std::unique_ptr<TLiveImageProp> LiveImage;
    TSpecimenRecord Record;      // the specimen being photographed
    TNamingSettings Naming;      // capture names and auto-save

    // Runs the loading steps of construction again (LiveImage is replaced by
    // a fresh, zeroed one).
    void Reload();
    void LoadFromXml();
    void LoadFromIni();
    // Raises EFileError when config.xml cannot be written.
    void SaveToXml();
    std::string CameraName() const;

    static std::string ConfigXmlPath();
    static std::string ConfigIniPath();
    static std::string DefaultSaveFolder();

private:
    void Load();
};

// The program's single options object. The application owns it (e.g. in a
// std::unique_ptr) and registers it here; nullptr when none is registered.
TOptions* Options();
void SetOptions(TOptions* options);

// What ListExif fills: the info dialog's list implements it.
class IExifListView {
public:
    virtual ~IExifListView() = default;
    virtual void Clear() = 0;
    virtual void Add(const std::string& caption, const std::string& value) = 0;
};

// One metadata entry as found by the reader.
struct TExifEntry {
    std::string Caption;
    std::string Value;
};

// The record of the picture in the main window.
class TPictureOptions {
public:
    TPictureOptions();
    virtual ~TPictureOptions();

    TPictureOptions(const TPictureOptions&) = delete;
    TPictureOptions& operator=(const TPictureOptions&) = delete;

    std::string FileName;        // name without folder; empty: no picture
    long long FileSize = 0;      // bytes of the file or captured data
    bool Modified = false;
    std::function<void(const std::string&)> OnNameChange;

    void SetFileName(const std::string& name);
    // "%.2f MB" when over one megabyte, else "%.2f KB", with the decimal
    // separator of the default QLocale.
    std::string SizeText() const;

    // 1 for ".tif"/".tiff" in any letter case, else 0.
    static int FormatIndex(const std::string& name);
    int FormatIndex() const { return FormatIndex(FileName); }

    // Reads metadata from data[position .. size) as JPEG or TIFF, chosen by
    // FormatIndex(FileName); position moves to size. Damaged or foreign data
    // simply yields no EXIF; nothing is thrown.
    void ReadMetadataFromStream(const void* data, std::size_t size, std::size_t& position);
    // The same from the stream's current position to its end.
    void ReadMetadataFromStream(std::istream& stream);
    // By extension: .jpg/.jpeg/.jpe JPEG, .tif/.tiff TIFF, others nothing.
    void ReadMetadataFromFile(const std::string& path);

    bool HasExif() const { return hasExif_; }
    // Main image tags (IFD0 and its Exif, GPS, Interop directories) in file
    // order; thumbnail tags are left out. Does nothing when !HasExif().
    void ListExif(IExifListView& listView) const;
    const std::vector<TExifEntry>& ExifEntries() const { return exif_; }

private:
    enum class TKind { Jpeg, Tiff };
    void ReadMetadata(const unsigned char* data, std::size_t size, TKind kind);

    bool hasExif_ = false;
    std::vector<TExifEntry> exif_;
};
