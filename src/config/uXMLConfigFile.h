#pragma once

#include <cstddef>
#include <memory>
#include <string>

// Registry-like access to an XML settings file: elements are keys that nest,
// the attributes of an element are its named values.
//
// File layout written: "<?xml version='V' encoding='UTF-8' ?>" CR LF, then the
// elements indented by two spaces per level, CR LF between lines, no line
// break after the root's closing tag. Values are written and read without any
// entity escaping, in single quotes, or in double quotes when the value holds
// a single quote. Files declaring ISO-8859-1 (the older layout), and files
// whose bytes are not UTF-8, are converted from Latin-1 to UTF-8 on load.
// Nesting deeper than 100 levels (only damaged files have it) is dropped.
//
// Every write replaces the file atomically (temporary file + rename), so the
// file on disk is always complete. Write failures raise EFileError and leave
// the old file untouched.
class TXMLConfigFile {
public:
    // Loads fileName when it exists (the root keeps its name from the file);
    // otherwise starts an empty document whose root is rootName. A damaged
    // file keeps what was read before the fault. Nothing is written.
    TXMLConfigFile(const std::string& fileName, const std::string& rootName);
    // Writes the file when AutoSave is set. Errors are swallowed here (a
    // destructor must not throw); callers that need to know call Flush first.
    virtual ~TXMLConfigFile();

    TXMLConfigFile(const TXMLConfigFile&) = delete;
    TXMLConfigFile& operator=(const TXMLConfigFile&) = delete;

    // When true, CloseKey and destruction write the file.
    bool AutoSave = true;

    // Empty name: CloseKey, then the root becomes current; true. Otherwise the
    // first child of the current element whose name matches exactly (case
    // counts) becomes current; a missing one is appended when canCreate.
    // Names that would break the markup (blanks, quotes, <>&=/?!) raise
    // Exception, as they do in WriteString.
    bool OpenKey(const std::string& name, bool canCreate);
    // Flush when AutoSave, then go up one level (the root stays).
    void CloseKey();
    // Writes the whole document to the file. Raises EFileError on failure.
    void Flush();

    // Attribute names are matched ignoring ASCII letter case.
    std::string ReadString(const std::string& name, const std::string& defaultValue) const;
    int ReadInteger(const std::string& name, int defaultValue) const;
    // "True" and "-1" are true; "False", "0", "true", "1" and other text false.
    bool ReadBool(const std::string& name, bool defaultValue) const;

    // Sets (or appends) the attribute, then writes the file whatever AutoSave
    // says. A value holding both quote kinds cannot be stored in this layout:
    // it raises Exception and changes nothing.
    void WriteString(const std::string& name, const std::string& value);
    void WriteValue(const std::string& name, int value);
    void WriteValue(const std::string& name, bool value);
    void WriteValue(const std::string& name, const std::string& value);
    void WriteValue(const std::string& name, const char* value);

    int ValueCount() const;
    // The name / value of the attribute at index of the current element, or
    // the default when index is negative, out of range or above 255.
    std::string ValueNameAt(int index, const std::string& defaultValue) const;
    std::string ValueAt(int index, const std::string& defaultValue) const;

    // Name of the current element (the root's name at the root).
    std::string CurrentName() const;
    const std::string& FileName() const { return fileName_; }

    // The document as it would be written to the file.
    std::string SaveToString() const;
    // Replaces the document with one parsed from memory (same rules as a file:
    // encoding conversion, damaged input keeps what was read). Current is the
    // root afterwards. Meant for tests and fuzzing.
    void LoadFromMemory(const void* data, std::size_t size);

private:
    struct TDocument;
    std::string fileName_;
    std::string rootName_;
    std::unique_ptr<TDocument> doc_;
};

// Parses config bytes from memory and serialises the result; the entry point
// of the configuration fuzz target. Never throws for any input.
std::string ParseXmlConfigBytes(const void* data, std::size_t size);
