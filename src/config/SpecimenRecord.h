#pragma once

#include <string>
#include <vector>

class TXMLConfigFile;

// What identifies the specimen in front of the camera; goes into every
// picture the operator saves with it. Text is UTF-8.
struct TSpecimenRecord {
    std::string Catalog;  // catalogue number
    std::string Object;   // taxon or description
    std::string Locality; // collection or locality
    std::string Notes;
    std::string Operator;

    bool Empty() const;
    bool operator==(const TSpecimenRecord&) const = default;
};

enum class TRecordField { Catalog, Object, Locality, Notes, Operator };

// One field the record cannot keep as typed, with the reason.
struct TRecordProblem {
    TRecordField Field;
    std::string Message;
};

// Longest text each field takes, in bytes.
std::size_t RecordFieldLimit(TRecordField field);
// Fields that are not valid UTF-8, hold control characters (line breaks are
// allowed only in the notes) or are longer than their limit.
std::vector<TRecordProblem> CheckRecord(const TSpecimenRecord& record);
// The field's display name ("Catalogue number", ...).
std::string RecordFieldName(TRecordField field);

// How captures are named, and whether each is saved the moment it arrives.
struct TNamingSettings {
    std::string Pattern = "{catalog}_{counter:03}";
    int Counter = 1;       // the number the next name gets
    bool AutoSave = false;
};

// The record and naming keys live in the element Specimen below the
// config's current element (Kavelo); missing keys give the defaults. Writing
// adds no element while everything has its default.
void ReadSpecimenSettings(TXMLConfigFile& config, TSpecimenRecord& record, TNamingSettings& naming);
void WriteSpecimenSettings(TXMLConfigFile& config, const TSpecimenRecord& record, const TNamingSettings& naming);
// Writes only these keys into config.xml at path (made when missing), every
// other key as it was. Raises EFileError when the file cannot be written.
void SaveSpecimenSettings(const std::string& path, const TSpecimenRecord& record, const TNamingSettings& naming);

// The config file cannot keep line breaks or both quote kinds in a value:
// these escape and restore them (backslash escapes).
std::string EscapeConfigText(const std::string& text);
std::string UnescapeConfigText(const std::string& text);
