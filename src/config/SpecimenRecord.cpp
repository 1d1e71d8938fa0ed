/*
 * Checks a specimen record's five text fields and stores them, together with the naming settings,
 * in the XML configuration. AllFields fixes the field order used by Empty, CheckRecord and the
 * read and write loops. FieldText and FieldKey map each field to its member and to its
 * configuration key. Text goes through EscapeConfigText on the way out and UnescapeConfigText on
 * the way in, so line breaks, tabs and quotes survive the round trip.
 */
#include "config/SpecimenRecord.h"

#include "config/TextEncoding.h"
#include "config/uXMLConfigFile.h"

#include <algorithm>

namespace {

constexpr TRecordField AllFields[] = {TRecordField::Catalog, TRecordField::Object, TRecordField::Locality,
                                      TRecordField::Notes, TRecordField::Operator};

const std::string& FieldText(const TSpecimenRecord& record, TRecordField field)
{
    switch (field) {
    case TRecordField::Catalog:
        return record.Catalog;
    case TRecordField::Object:
        return record.Object;
    case TRecordField::Locality:
        return record.Locality;
    case TRecordField::Notes:
        return record.Notes;
    case TRecordField::Operator:
        // Operator is handled after the switch so that every path returns a reference, an
        // out-of-range value included.
        break;
    }
    return record.Operator;
}

const char* FieldKey(TRecordField field)
{
    switch (field) {
    case TRecordField::Catalog:
        return "Catalog";
    case TRecordField::Object:
        return "Object";
    case TRecordField::Locality:
        return "Locality";
    case TRecordField::Notes:
        return "Notes";
    case TRecordField::Operator:
        break;
    }
    return "Operator";
}

std::string& FieldText(TSpecimenRecord& record, TRecordField field)
{
    // Reuses the const lookup. The record passed here is non-const, so the returned reference may
    // be written.
    return const_cast<std::string&>(FieldText(static_cast<const TSpecimenRecord&>(record), field));
}

bool HasControlCharacter(const std::string& text, bool lineBreaksAllowed)
{
    return std::any_of(text.begin(), text.end(), [&](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Tab, CR and LF pass only when line breaks are allowed. Every other byte below 0x20, and
        // DEL, counts as a control character, while bytes from 0x80 up are left to the UTF-8
        // check.
        if (lineBreaksAllowed && (c == '\n' || c == '\r' || c == '\t'))
            return false;
        return u < 0x20 || u == 0x7F;
    });
}

} // namespace

bool TSpecimenRecord::Empty() const
{
    return std::all_of(std::begin(AllFields), std::end(AllFields),
                       [this](TRecordField f) { return FieldText(*this, f).empty(); });
}

std::size_t RecordFieldLimit(TRecordField field)
{
    // Notes take a caption's worth; the rest are single lines.
    return field == TRecordField::Notes ? 2000 : 256;
}

std::string RecordFieldName(TRecordField field)
{
    switch (field) {
    case TRecordField::Catalog:
        return "Catalogue number";
    case TRecordField::Object:
        return "Object";
    case TRecordField::Locality:
        return "Collection or locality";
    case TRecordField::Notes:
        return "Notes";
    case TRecordField::Operator:
        break;
    }
    return "Operator";
}

std::vector<TRecordProblem> CheckRecord(const TSpecimenRecord& record)
{
    std::vector<TRecordProblem> problems;
    for (TRecordField field : AllFields) {
        const std::string& text = FieldText(record, field);
        const std::string name = RecordFieldName(field);
        // Each field gives at most one problem, checked in this order: UTF-8, control characters,
        // then length in bytes. For example, a 300-byte single-line Catalog gives only "Catalogue
        // number is longer than 256 bytes."
        if (!IsValidUtf8(text.data(), text.size()))
            problems.push_back({field, name + " is not valid UTF-8 text."});
        else if (HasControlCharacter(text, field == TRecordField::Notes))
            problems.push_back({field, name + (field == TRecordField::Notes ? " holds control characters."
                                                                            : " must be a single line of text.")});
        else if (text.size() > RecordFieldLimit(field))
            problems.push_back({field, name + " is longer than " + std::to_string(RecordFieldLimit(field)) +
                                           " bytes."});
    }
    return problems;
}

std::string EscapeConfigText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // The backslash is escaped too, so an escape sequence typed by the operator reads back as
        // typed. A quote becomes \q, e.g. "it's" is stored as "it\qs".
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\'':
            out += "\\q";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string UnescapeConfigText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone trailing backslash is kept as it is. An unknown escape yields its second
        // character, so "\x" reads as "x" and "\\" as one backslash.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'q':
            out += '\'';
            break;
        default:
            out += text[i];
        }
    }
    return out;
}

void ReadSpecimenSettings(TXMLConfigFile& config, TSpecimenRecord& record, TNamingSettings& naming)
{
    // Both outputs are reset first, so a configuration without a Specimen key gives empty fields
    // and default naming. The Specimen key is opened below whichever key the caller has open;
    // SaveSpecimenSettings opens Kavelo first.
    record = {};
    naming = {};
    if (!config.OpenKey("Specimen", false))
        return;
    for (TRecordField field : AllFields)
        FieldText(record, field) = UnescapeConfigText(config.ReadString(FieldKey(field), std::string()));
    naming.Pattern = UnescapeConfigText(config.ReadString("NamePattern", naming.Pattern));
    // A stored counter outside 0..999999999 is pulled to the nearer end.
    naming.Counter = std::clamp(config.ReadInteger("NameCounter", naming.Counter), 0, 999999999);
    naming.AutoSave = config.ReadBool("AutoSave", false);
    config.CloseKey();
}

void WriteSpecimenSettings(TXMLConfigFile& config, const TSpecimenRecord& record, const TNamingSettings& naming)
{
    // A configuration that never used these keeps its layout.
    const TNamingSettings defaults;
    const bool unused = record.Empty() && naming.Pattern == defaults.Pattern && naming.Counter == defaults.Counter &&
                        naming.AutoSave == defaults.AutoSave;
    // When everything is at its defaults the key is not created. A Specimen key that already
    // exists is still opened and rewritten.
    if (!config.OpenKey("Specimen", !unused))
        return;
    for (TRecordField field : AllFields)
        config.WriteValue(FieldKey(field), EscapeConfigText(FieldText(record, field)));
    config.WriteValue("NamePattern", EscapeConfigText(naming.Pattern));
    config.WriteValue("NameCounter", naming.Counter);
    config.WriteValue("AutoSave", naming.AutoSave);
    config.CloseKey();
}

void SaveSpecimenSettings(const std::string& path, const TSpecimenRecord& record, const TNamingSettings& naming)
{
    TXMLConfigFile config(path, "XML");
    // With AutoSave off, the write reaches the file only at Flush.
    config.AutoSave = false;
    config.OpenKey("Kavelo", true);
    WriteSpecimenSettings(config, record, naming);
    config.Flush();
}
