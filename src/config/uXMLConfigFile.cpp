#include "uXMLConfigFile.h"

struct TXMLConfigFile::TDocument {};

TXMLConfigFile::TXMLConfigFile(const std::string& fileName, const std::string& rootName)
    : fileName_(fileName), rootName_(rootName), doc_(std::make_unique<TDocument>()) {}
TXMLConfigFile::~TXMLConfigFile() = default;
bool TXMLConfigFile::OpenKey(const std::string&, bool) { return false; }
void TXMLConfigFile::CloseKey() {}
void TXMLConfigFile::Flush() {}
std::string TXMLConfigFile::ReadString(const std::string&, const std::string& d) const { return d; }
int TXMLConfigFile::ReadInteger(const std::string&, int d) const { return d; }
bool TXMLConfigFile::ReadBool(const std::string&, bool d) const { return d; }
void TXMLConfigFile::WriteString(const std::string&, const std::string&) {}
void TXMLConfigFile::WriteValue(const std::string&, int) {}
void TXMLConfigFile::WriteValue(const std::string&, bool) {}
void TXMLConfigFile::WriteValue(const std::string&, const std::string&) {}
void TXMLConfigFile::WriteValue(const std::string&, const char*) {}
int TXMLConfigFile::ValueCount() const { return 0; }
std::string TXMLConfigFile::ValueNameAt(int, const std::string& d) const { return d; }
std::string TXMLConfigFile::ValueAt(int, const std::string& d) const { return d; }
std::string TXMLConfigFile::CurrentName() const { return rootName_; }
std::string TXMLConfigFile::SaveToString() const { return {}; }
void TXMLConfigFile::LoadFromMemory(const void*, std::size_t) {}
std::string ParseXmlConfigBytes(const void*, std::size_t) { return {}; }
