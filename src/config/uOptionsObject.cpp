/*
 * Loads, holds and saves the program's persistent settings in TOptions. Construction calls Load,
 * which resets a few fields and reads config.ini when that legacy file exists, or config.xml
 * otherwise. Destruction writes config.xml and then deletes config.ini, so a legacy file is
 * converted on the first run that ends normally. Free helpers pack print options into an integer,
 * read and write live-image keys, and name camera models. Options and SetOptions keep the single
 * registered TOptions pointer.
 */
#include "config/uOptionsObject.h"

#include "common/AppFolder.h"
#include "config/IniFile.h"
#include "config/uXMLConfigFile.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* IniSection = "Kavelo";

// Model names in the order of the setup dialog's camera list (types 0 .. 7).
constexpr std::array<const char*, CameraModelCount> CameraModels = {
    "S10", "S20", "S30Z", "M40", "M45", "X50", "X60", "X70",
};

// A read-only file could neither be rewritten nor deleted later; make it
// writable by its owner (stands in for resetting the attributes to "archive").
void MakeWritable(const std::string& path)
{
    // Errors go into ec and are ignored; a file that stays read-only shows up later as a failure
    // to write.
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
}

int ClampCameraType(int type)
{
    // Any type outside 0..7 becomes 0, whether negative or too large, so CameraModels is never
    // indexed out of range.
    return (type < 0 || type >= CameraModelCount) ? 0 : type;
}

// Not owned here; SetOptions only replaces the pointer.
TOptions* g_options = nullptr;

} // namespace

int EncodePrintOptions(const TPrintOptions& options)
{
    // Each member is added and then shifted, so member 0 ends at bit 6 and member 5 at bit 1, with
    // bit 0 staying zero. Example: fit to page and print name (members 0 and 3) give 64 + 8 = 72.
    int stored = 0;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options.test(i))
            stored += 1;
        stored *= 2;
    }
    return stored;
}

TPrintOptions DecodePrintOptions(int stored)
{
    TPrintOptions options;
    // Reads bits 6 down to 1. Bit 0 is never read, so the stored default 1 decodes to no member
    // set.
    for (std::size_t i = 0; i < options.size(); ++i)
        options.set(i, (stored >> (6 - i)) & 1);
    return options;
}

void ReadLiveImageProp(const TXMLConfigFile& config, TLiveImageProp& prop)
{
    prop.Width = config.ReadInteger("Width", 352);
    prop.Height = config.ReadInteger("Height", 288);
    prop.TVFormat = config.ReadInteger("TVFormat", 16);
    // The input is written as "CompositeInput"; "Input" is the older key.
    prop.Input = config.ReadInteger("CompositeInput", config.ReadInteger("Input", 2));
    prop.Brightness = config.ReadInteger("Brightness", -1);
    prop.Saturation = config.ReadInteger("Saturation", -1);
    prop.Contrast = config.ReadInteger("Contrast", -1);
    prop.Hue = config.ReadInteger("Hue", -1);
    prop.BorderZoom = config.ReadInteger("BorderZoom", -1);
}

void WriteLiveImageProp(TXMLConfigFile& config, const TLiveImageProp& prop)
{
    config.WriteValue("Width", prop.Width);
    config.WriteValue("Height", prop.Height);
    config.WriteValue("TVFormat", prop.TVFormat);
    config.WriteValue("CompositeInput", prop.Input);
    config.WriteValue("Brightness", prop.Brightness);
    config.WriteValue("Contrast", prop.Contrast);
    config.WriteValue("Saturation", prop.Saturation);
    config.WriteValue("Hue", prop.Hue);
    config.WriteValue("BorderZoom", prop.BorderZoom);
}

std::string CameraModelName(int cameraType)
{
    return CameraModels[static_cast<std::size_t>(ClampCameraType(cameraType))];
}

std::string SupportedCameraList()
{
    // S20 and S30Z share one entry: the same body with two lenses.
    std::string list;
    for (int type = 0; type < CameraModelCount; ++type) {
        if (type > 0)
            list += type == 2 ? "/" : ",";
        list += CameraModels[static_cast<std::size_t>(type)];
    }
    return list;
}

TOptions::TOptions()
{
    Load();
}

TOptions::~TOptions()
{
    // NoSave skips writing and also leaves config.ini in place.
    if (NoSave)
        return;
    try {
        // config.xml first: the legacy file goes only once its settings are
        // safely in the new one.
        SaveToXml();
        std::error_code ec;
        // Reached only when SaveToXml returned without throwing; the next Load then finds no
        // config.ini and reads config.xml.
        std::filesystem::remove(ConfigIniPath(), ec);
    } catch (...) {
        // A destructor must not throw; the settings of this run are lost but
        // both files on disk are as they were.
    }
}

void TOptions::Load()
{
    // Fields are reset before reading. LoadFromIni reads no specimen record, naming or live-image
    // keys, so after an INI load these keep the reset values.
    Profile = 1;
    PicOnCard = false;
    LiveImage = std::make_unique<TLiveImageProp>();
    Record = {};
    Naming = {};
    std::error_code ec;
    // While config.ini exists, config.xml is not read at all.
    if (std::filesystem::exists(ConfigIniPath(), ec))
        LoadFromIni();
    else
        LoadFromXml();
}

void TOptions::Reload()
{
    Load();
}

void TOptions::LoadFromXml()
{
    const std::string path = ConfigXmlPath();
    MakeWritable(path);
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;

    // Kavelo stays current across the three subsections. Each CloseKey after General, Folders and
    // Print returns to Kavelo, which ReadSpecimenSettings needs as the current element, and the
    // last CloseKey leaves Kavelo.
    config.OpenKey("Kavelo", true);
    config.OpenKey("General", true);
    Profile = config.ReadInteger("Profile", 1);
    CameraType = config.ReadInteger("CameraType", 0);
    PicOnCard = config.ReadBool("PicOnCard", false);
    CapSource = config.ReadString("CapSource", std::string());
    VideoFormat = config.ReadInteger("VideoFormat", 32);
    config.CloseKey();

    config.OpenKey("Folders", true);
    SaveFolder = config.ReadString("SaveFolder", DefaultSaveFolder());
    config.CloseKey();

    config.OpenKey("Print", true);
    const int printOptions = config.ReadInteger("PrintOptions", 1);
    MarginBottom = config.ReadInteger("MarginBottom", 0);
    MarginRight = config.ReadInteger("MarginRight", 0);
    MarginTop = config.ReadInteger("MarginTop", 0);
    MarginLeft = config.ReadInteger("MarginLeft", 0);
    PrintHeight = config.ReadInteger("PrintHeight", 0);
    PrintWidth = config.ReadInteger("PrintWidth", 0);
    Aspect = config.ReadBool("Aspect", false);
    PrintOptions = DecodePrintOptions(printOptions);
    config.CloseKey();
    ReadSpecimenSettings(config, Record, Naming);
    config.CloseKey();

    // Clamped after reading, so an out-of-range stored type loads as 0.
    CameraType = ClampCameraType(CameraType);
}

void TOptions::LoadFromIni()
{
    const std::string path = ConfigIniPath();
    MakeWritable(path);
    // All keys come from the single section Kavelo; this file has no General, Folders or Print
    // sections.
    const TIniFile ini(path);
    Profile = ini.ReadInteger(IniSection, "Profile", 1);
    CameraType = ini.ReadInteger(IniSection, "CameraType", 0);
    PicOnCard = ini.ReadBool(IniSection, "PicOnCard", false);
    CapSource = ini.ReadString(IniSection, "CapSource", std::string());
    SaveFolder = ini.ReadString(IniSection, "SaveFolder", DefaultSaveFolder());
    VideoFormat = ini.ReadInteger(IniSection, "VideoFormat", 32);
    const int printOptions = ini.ReadInteger(IniSection, "PrintOptions", 1);
    MarginBottom = ini.ReadInteger(IniSection, "MarginBottom", 0);
    MarginRight = ini.ReadInteger(IniSection, "MarginRight", 0);
    MarginTop = ini.ReadInteger(IniSection, "MarginTop", 0);
    MarginLeft = ini.ReadInteger(IniSection, "MarginLeft", 0);
    PrintHeight = ini.ReadInteger(IniSection, "PrintHeight", 0);
    PrintWidth = ini.ReadInteger(IniSection, "PrintWidth", 0);
    Aspect = ini.ReadBool(IniSection, "Aspect", false);
    PrintOptions = DecodePrintOptions(printOptions);
    CameraType = ClampCameraType(CameraType);
}

void TOptions::SaveToXml()
{
    const std::string path = ConfigXmlPath();
    MakeWritable(path);
    TXMLConfigFile config(path, "XML");
    const int printOptions = EncodePrintOptions(PrintOptions);

    config.OpenKey("Kavelo", true);
    config.OpenKey("General", true);
    config.WriteValue("Profile", Profile);
    config.WriteValue("PicOnCard", PicOnCard);
    config.WriteValue("CapSource", CapSource);
    config.WriteValue("VideoFormat", VideoFormat);
    config.WriteValue("CameraType", CameraType);
    config.CloseKey();

    config.OpenKey("Folders", true);
    config.WriteValue("SaveFolder", SaveFolder);
    config.CloseKey();

    config.OpenKey("Print", true);
    config.WriteValue("PrintOptions", printOptions);
    config.WriteValue("MarginLeft", MarginLeft);
    config.WriteValue("MarginTop", MarginTop);
    config.WriteValue("MarginRight", MarginRight);
    config.WriteValue("MarginBottom", MarginBottom);
    config.WriteValue("PrintWidth", PrintWidth);
    config.WriteValue("PrintHeight", PrintHeight);
    config.WriteValue("Aspect", Aspect);
    config.CloseKey();
    // Called after Print is closed, so the Specimen element lands under Kavelo, where LoadFromXml
    // reads it.
    WriteSpecimenSettings(config, Record, Naming);
    config.CloseKey();
}

std::string TOptions::CameraName() const
{
    return CameraModelName(CameraType);
}

std::string TOptions::ConfigXmlPath()
{
    return ApplicationFolder() + "config.xml";
}

std::string TOptions::ConfigIniPath()
{
    return ApplicationFolder() + "config.ini";
}

std::string TOptions::DefaultSaveFolder()
{
    return ApplicationFolder() + "Images";
}

TOptions* Options()
{
    // nullptr until SetOptions registers an object; SetOptions(nullptr) unregisters it.
    return g_options;
}

void SetOptions(TOptions* options)
{
    g_options = options;
}
