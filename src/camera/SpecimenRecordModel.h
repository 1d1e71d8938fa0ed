#pragma once

#include "config/CaptureAutoSave.h"
#include "config/SpecimenRecord.h"
#include "imaging/BarcodeReader.h"

#include <string>
#include <vector>

class TBitmap;
class TOptions;

// The specimen record form's rules, without widgets: the fields as typed,
// their problems, the name pattern with a preview of the next name, the
// auto-save switch, and reading the catalogue number from a label. The
// options take each change that is valid, so a capture never carries text
// the form is still complaining about.
class TSpecimenRecordModel {
public:
    explicit TSpecimenRecordModel(TOptions& options);

    const TSpecimenRecord& Record() const { return record_; }
    const TNamingSettings& Naming() const { return naming_; }
    const std::string& Field(TRecordField field) const;

    void SetField(TRecordField field, const std::string& text);
    void SetPattern(const std::string& pattern);
    void SetCounter(int counter);
    void SetAutoSave(bool on);
    // The options changed elsewhere (a capture moved the counter on). A
    // record with problems stays as typed.
    void Reload();

    // One line per problem of the record as typed; empty when it is fine.
    std::string ProblemText() const;
    bool FieldHasProblem(TRecordField field) const;

    // "Next file: NHM-1_004.jpg", or what is wrong with the pattern.
    struct TPreview {
        std::string Text;
        bool Error = false;
    };
    TPreview Preview(const TNameTime& time) const;

    // Reading a label. None: Message says so. Filled: the catalogue number
    // was set from the only code. Choose: the operator picks one of Codes,
    // then calls TakeCode.
    enum class TLabelKind { None, Filled, Choose };
    struct TLabelOutcome {
        TLabelKind Kind = TLabelKind::None;
        std::string Message;
        std::vector<TBarcode> Codes;
    };
    TLabelOutcome ReadLabel(const TBitmap& picture);
    // The label's code text becomes the catalogue number (surrounding blanks dropped).
    void TakeCode(const std::string& text);

private:
    void Store();

    TOptions& options_;
    TSpecimenRecord record_;
    TNamingSettings naming_;
};
