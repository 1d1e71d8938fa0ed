/*
 * Reads and writes one capture profile's camera settings in config.xml through TXMLConfigFile.
 * Load and Save each open their own file object, descend with OpenProfileKey to the kind's
 * element, and then read or write one attribute per field. kMissingKeyValues, indexed by kind,
 * supplies each field's value when its key is missing, and RestoreDefaults copies part of that row
 * back. The constructor loads and the destructor saves, so a TProfile reflects the file for its
 * whole life, and only the User profile takes its name from the file.
 */
#include "config/uProfile.h"

#include "common/AppFolder.h"
#include "common/Exception.h"
#include "config/uXMLConfigFile.h"

#include <array>

namespace {

// One value per profile field. The rows of kMissingKeyValues are aggregate-initialised in this
// member order, so a new field needs a column in every row.
struct TProfileValues {
    int Zoom, ZoomVelt, ZoomOrra, Flash, Exposure, Mode, Resolution, Sensitivity, Correction, WB, Focus,
        ApertureSize, ShutterSpeed;
};

// Values for missing keys, by kind (Macro, Microscope, Standard, User).
constexpr std::array<TProfileValues, 4> kMissingKeyValues = {{
    {71, 57, 71, 0, 0, 1, 0, 0, 6, 0, 0, 56, 8000},
    {210, 195, 356, 2, 1, 0, 0, 0, 6, 0, 240, 56, 8000},
    {71, 57, 71, 0, 1, 0, 0, 0, 6, 0, 0, 56, 8000},
    {71, 57, 71, 0, 1, 0, 0, 0, 6, 0, 0, 56, 8000},
}};

std::string ConfigFileName()
{
    return ApplicationFolder() + "config.xml";
}

// Descends from the root to the profile's element, creating what is missing.
void OpenProfileKey(TXMLConfigFile& config, TProfileKind kind)
{
    // Each OpenKey with canCreate set finds the first child element with exactly that name or
    // appends one, so on an empty file this call chain builds the whole branch.
    config.OpenKey("Kavelo", true);
    config.OpenKey("Config", true);
    config.OpenKey("Profiles", true);
    config.OpenKey(TProfile::ElementName(kind), true);
}

} // namespace

// An out-of-range kind falls through the switch to "User", as the constructor's clamp does.
const char* TProfile::ElementName(TProfileKind kind)
{
    switch (kind) {
    case pkMacro: return "Makro";
    case pkMicroscope: return "Microscope";
    case pkStandard: return "Default";
    case pkUser: return "User";
    }
    return "User";
}

// Any kind above pkUser is stored as pkUser, so kind_ always indexes one of the four rows of
// kMissingKeyValues.
TProfile::TProfile(TProfileKind kind) : kind_(kind <= pkUser ? kind : pkUser)
{
    Load();
}

TProfile::~TProfile()
{
    // A destructor must not throw; the file then keeps its previous contents.
    try {
        // Save opens its own file object, so it writes the values the fields hold at destruction,
        // including any set by RestoreDefaults.
        Save();
    } catch (...) {
    }
}

void TProfile::Load()
{
    TXMLConfigFile config(ConfigFileName(), "XML");
    OpenProfileKey(config, kind_);

    // The three fixed profiles take their display names from code; only User reads "Name" from the
    // file, and "Custom" stands in when it is missing.
    switch (kind_) {
    case pkMacro: Name = "Macro"; break;
    case pkMicroscope: Name = "Microscope"; break;
    case pkStandard: Name = "Standard"; break;
    case pkUser: Name = config.ReadString("Name", "Custom"); break;
    }

    // Each ReadInteger below returns this row's value when the attribute is missing or cannot be
    // parsed as a number.
    const TProfileValues& d = kMissingKeyValues[kind_];
    Zoom = config.ReadInteger("Zoom", d.Zoom);
    ZoomVelt = config.ReadInteger("ZoomVelt", d.ZoomVelt);
    ZoomOrra = config.ReadInteger("ZoomOrra", d.ZoomOrra);
    Flash = config.ReadInteger("Flash", d.Flash);
    Exposure = config.ReadInteger("Exposure", d.Exposure);
    Mode = config.ReadInteger("Mode", d.Mode);
    Resolution = config.ReadInteger("Resolution", d.Resolution);
    Sensitivity = config.ReadInteger("Sensitivity", d.Sensitivity);
    Correction = config.ReadInteger("Correction", d.Correction);
    WB = config.ReadInteger("WB", d.WB);
    Focus = config.ReadInteger("Focus", d.Focus);
    ApertureSize = config.ReadInteger("ApertureSize", d.ApertureSize);
    ShutterSpeed = config.ReadInteger("ShutterSpeed", d.ShutterSpeed);

    // Going up writes the branch back, so the file shows the profile's
    // elements. The values are loaded either way: a file that cannot be
    // written must not cost the profile.
    try {
        config.CloseKey();
    } catch (const Exception&) {
        // With AutoSave off, the file object's destructor does not try the failed write again.
        config.AutoSave = false;
    }
}

// Each WriteValue rewrites the whole file, so a failure can stop partway: the earlier fields are
// saved, the later ones are not, and the exception reaches the caller.
void TProfile::Save() const
{
    TXMLConfigFile config(ConfigFileName(), "XML");
    OpenProfileKey(config, kind_);
    config.WriteValue("Name", Name);
    config.WriteValue("Zoom", Zoom);
    config.WriteValue("ZoomVelt", ZoomVelt);
    config.WriteValue("ZoomOrra", ZoomOrra);
    config.WriteValue("Flash", Flash);
    config.WriteValue("Exposure", Exposure);
    config.WriteValue("Mode", Mode);
    config.WriteValue("Resolution", Resolution);
    config.WriteValue("Sensitivity", Sensitivity);
    config.WriteValue("Correction", Correction);
    config.WriteValue("WB", WB);
    config.WriteValue("Focus", Focus);
    config.WriteValue("ApertureSize", ApertureSize);
    config.WriteValue("ShutterSpeed", ShutterSpeed);
    // While AutoSave is set, each CloseKey flushes once more before moving up one element.
    config.CloseKey();
    config.CloseKey();
    config.CloseKey();
}

// Only the first six fields come from the kind's row; the rest get fixed values here, and Name is
// left unchanged.
void TProfile::RestoreDefaults()
{
    if (kind_ == pkUser)
        return;
    const TProfileValues& d = kMissingKeyValues[kind_];
    Zoom = d.Zoom;
    ZoomVelt = d.ZoomVelt;
    ZoomOrra = d.ZoomOrra;
    Flash = d.Flash;
    Exposure = d.Exposure;
    Mode = d.Mode;
    Resolution = 0;
    Sensitivity = 0;
    Correction = 6;
    WB = 0;
    Focus = 0; // also for the Microscope, whose missing-key value is 240
    ApertureSize = 56;
    ShutterSpeed = 8000;
}
