#include "uOptionsObject.h"

int EncodePrintOptions(const TPrintOptions&) { return 0; }
TPrintOptions DecodePrintOptions(int) { return {}; }
void ReadLiveImageProp(const TXMLConfigFile&, TLiveImageProp&) {}
void WriteLiveImageProp(TXMLConfigFile&, const TLiveImageProp&) {}
std::string CameraModelName(int) { return {}; }
std::string SupportedCameraList() { return {}; }

TOptions::TOptions() : LiveImage(std::make_unique<TLiveImageProp>()) {}
TOptions::~TOptions() = default;
void TOptions::Reload() {}
void TOptions::LoadFromXml() {}
void TOptions::LoadFromIni() {}
void TOptions::SaveToXml() {}
std::string TOptions::CameraName() const { return {}; }
std::string TOptions::ConfigXmlPath() { return {}; }
std::string TOptions::ConfigIniPath() { return {}; }
std::string TOptions::DefaultSaveFolder() { return {}; }
void TOptions::Load() {}

static TOptions* g_options = nullptr;
TOptions* Options() { return g_options; }
void SetOptions(TOptions* options) { g_options = options; }

TPictureOptions::TPictureOptions() = default;
TPictureOptions::~TPictureOptions() = default;
void TPictureOptions::SetFileName(const std::string& name) { FileName = name; }
std::string TPictureOptions::SizeText() const { return {}; }
int TPictureOptions::FormatIndex(const std::string&) { return 0; }
void TPictureOptions::ReadMetadataFromStream(const void*, std::size_t, std::size_t&) {}
void TPictureOptions::ReadMetadataFromStream(std::istream&) {}
void TPictureOptions::ReadMetadataFromFile(const std::string&) {}
void TPictureOptions::ListExif(IExifListView&) const {}
void TPictureOptions::ReadMetadata(const unsigned char*, std::size_t, TKind) {}
