/*
 * Keeps working copies of the specimen record and naming settings, and writes them back to the
 * shared TOptions after each change through Store. Naming is always written, but the record only
 * when CheckRecord reports no problems, so invalid typing lives only in record_. Problems, the
 * next-name preview and label reading are all computed from these working copies.
 */
#include "camera/SpecimenRecordModel.h"

#include "config/uOptionsObject.h"
#include "imaging/Bitmap.h"

#include <algorithm>

namespace {

std::string& FieldOf(TSpecimenRecord& r, TRecordField field)
{
    switch (field) {
    case TRecordField::Catalog:
        return r.Catalog;
    case TRecordField::Object:
        return r.Object;
    case TRecordField::Locality:
        return r.Locality;
    case TRecordField::Notes:
        return r.Notes;
    case TRecordField::Operator:
        // Operator returns after the switch so every path yields a reference; any value outside
        // the enum also lands on Operator.
        break;
    }
    return r.Operator;
}

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // For " A-12\r\n" this gives "A-12", and text made only of blanks gives "".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

TSpecimenRecordModel::TSpecimenRecordModel(TOptions& options)
    : options_(options), record_(options.Record), naming_(options.Naming)
{
}

void TSpecimenRecordModel::Reload()
{
    // Text the operator is still correcting is not thrown away.
    if (CheckRecord(record_).empty())
        record_ = options_.Record;
    naming_ = options_.Naming;
}

const std::string& TSpecimenRecordModel::Field(TRecordField field) const
{
    // const_cast only lets the const accessor reuse FieldOf; the result is returned as const and
    // nothing is written.
    return FieldOf(const_cast<TSpecimenRecord&>(record_), field);
}

void TSpecimenRecordModel::SetField(TRecordField field, const std::string& text)
{
    FieldOf(record_, field) = text;
    Store();
}

void TSpecimenRecordModel::SetPattern(const std::string& pattern)
{
    naming_.Pattern = pattern;
    Store();
}

void TSpecimenRecordModel::SetCounter(int counter)
{
    // Negative counters become 0.
    naming_.Counter = std::max(0, counter);
    Store();
}

void TSpecimenRecordModel::SetAutoSave(bool on)
{
    naming_.AutoSave = on;
    Store();
}

void TSpecimenRecordModel::Store()
{
    // The naming always; the record only as a whole and valid.
    options_.Naming = naming_;
    if (CheckRecord(record_).empty())
        options_.Record = record_;
}

std::string TSpecimenRecordModel::ProblemText() const
{
    std::string text;
    for (const TRecordProblem& p : CheckRecord(record_))
        text += (text.empty() ? "" : "\n") + p.Message;
    return text;
}

bool TSpecimenRecordModel::FieldHasProblem(TRecordField field) const
{
    const auto problems = CheckRecord(record_);
    return std::any_of(problems.begin(), problems.end(), [&](const TRecordProblem& p) { return p.Field == field; });
}

TSpecimenRecordModel::TPreview TSpecimenRecordModel::Preview(const TNameTime& time) const
{
    TAutoSaveRequest request;
    request.Folder = options_.SaveFolder;
    request.CameraName = ".jpg";
    request.Record = record_;
    request.Naming = naming_;
    request.Time = time;
    const TCaptureName next = NextCaptureName(request);
    // The preview goes through NextCaptureName, so a pattern it rejects shows its error here.
    if (!next.Error.empty())
        return {next.Error, true};
    return {"Next file: " + next.FileName, false};
}

TSpecimenRecordModel::TLabelOutcome TSpecimenRecordModel::ReadLabel(const TBitmap& picture)
{
    if (picture.Empty())
        return {TLabelKind::None, "There is no picture to read a label from: start the live image or capture one.", {}};
    std::vector<TBarcode> codes = ReadBarcodes(picture);
    if (codes.empty())
        return {TLabelKind::None, "No barcode or QR code was found in the picture.", {}};
    // A single code is taken at once. With several, Codes is returned and the catalogue stays as
    // it is until TakeCode is called.
    if (codes.size() == 1) {
        TakeCode(codes[0].Text);
        return {TLabelKind::Filled, "Catalogue number read from the " + codes[0].Type + " code.", codes};
    }
    return {TLabelKind::Choose, std::to_string(codes.size()) + " codes were found: choose the catalogue number.",
            std::move(codes)};
}

void TSpecimenRecordModel::TakeCode(const std::string& text)
{
    // This goes through SetField, so the trimmed code reaches the options only if the record is
    // valid afterwards.
    SetField(TRecordField::Catalog, Trimmed(text));
}
