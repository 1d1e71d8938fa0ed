#pragma once

#include <cstdint>
#include <string>

// Which capture profile an object holds; also its place in config.xml.
enum TProfileKind : std::uint8_t {
    pkMacro = 0,      // element "Makro"
    pkMicroscope = 1, // element "Microscope"
    pkStandard = 2,   // element "Default"
    pkUser = 3,       // element "User", the only one with a name of its own
};

// One named set of camera settings, kept under XML / Kavelo / Config /
// Profiles / <kind's element> of config.xml in the application folder.
// Construction loads it (and writes the branch back, so missing elements
// appear in the file); destruction saves it.
class TProfile {
public:
    explicit TProfile(TProfileKind kind);
    // Saves; a file that cannot be written is left as it was (see Save).
    ~TProfile();
    TProfile(const TProfile&) = delete;
    TProfile& operator=(const TProfile&) = delete;

    TProfileKind Kind() const { return kind_; }
    // The kind's element name under Profiles.
    static const char* ElementName(TProfileKind kind);

    // Puts the fixed profiles back to their factory values; the User profile
    // keeps its own. Focus goes to 0 for every fixed profile.
    void RestoreDefaults();
    // Writes the profile now. Raises EFileError when config.xml cannot be written.
    void Save() const;

    // Field names are the configuration keys: Exposure holds the focus mode
    // and Mode the metering choice.
    int Zoom = 0;         // zoom position, camera types 0 to 5
    int ZoomVelt = 0;     // zoom position, camera type 6
    int ZoomOrra = 0;     // zoom position, camera type 7
    int Flash = 0;        // 0 automatic, 1 fill-in, 2 off, 3 red-eye reduction
    int Exposure = 0;     // focus mode: 0 macro, 1 automatic, 2 manual
    int Mode = 0;         // metering: 0 the first choice, 1 spot
    int Resolution = 0;   // quality: 0 SHQ, 1 HQ, 2 SQ1, 3 SQ2, 4 TIFF
    int Sensitivity = 0;  // 0 automatic, 1 ISO 100, 2 ISO 200, 3 ISO 400
    int Correction = 0;   // exposure compensation list index; 6 is "0"
    int WB = 0;           // index into the white-balance list
    int Focus = 0;        // manual focus position
    int ApertureSize = 0; // f-number times 10
    int ShutterSpeed = 0; // microseconds
    std::string Name;

private:
    void Load();

    TProfileKind kind_;
};
