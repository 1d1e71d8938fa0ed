/*
 * Builds device property records and turns them into PTP data. Each factory fills a TPtpProperty
 * whose default and current value start equal, plus a form. Allows checks a new value against that
 * form. WritePropertyValue and ReadPropertyValue move one value in the width of its data type, and
 * PropertyDescription lays out the DevicePropDesc dataset from them.
 */
#include "camera/ptpip/PtpProperty.h"

#include "camera/ptpip/PtpCodes.h"

#include <algorithm>

bool TPtpProperty::Allows(std::int64_t value) const
{
    switch (Form) {
    case TForm::Enum: return std::find(Values.begin(), Values.end(), value) != Values.end();
    // Example: with Min 100, Max 200 and Step 50, 150 passes but 175 fails, since (175 - 100) % 50
    // is 25. A Step of zero or less checks only the bounds.
    case TForm::Range: return value >= Min && value <= Max && (Step <= 0 || (value - Min) % Step == 0);
    // Form None describes no choices, so any value passes.
    default: return true;
    }
}

bool TPtpProperty::Allows(const std::string& text) const
{
    // Text is refused only when the property lists its texts and this text is not among them.
    return Form != TForm::Enum || std::find(Texts.begin(), Texts.end(), text) != Texts.end();
}

TPtpProperty ValueProperty(std::uint16_t code, std::uint16_t type, std::int64_t value)
{
    TPtpProperty p;
    p.Code = code;
    p.Type = type;
    p.Default = p.Value = value;
    return p;
}

TPtpProperty EnumProperty(std::uint16_t code, std::uint16_t type, std::int64_t value, std::vector<std::int64_t> values)
{
    TPtpProperty p;
    p.Code = code;
    p.Type = type;
    p.Default = p.Value = value;
    p.Form = TPtpProperty::TForm::Enum;
    p.Values = std::move(values);
    return p;
}

TPtpProperty RangeProperty(std::uint16_t code, std::uint16_t type, std::int64_t value, std::int64_t min,
                           std::int64_t max, std::int64_t step)
{
    TPtpProperty p;
    p.Code = code;
    p.Type = type;
    p.Default = p.Value = value;
    p.Form = TPtpProperty::TForm::Range;
    p.Min = min;
    p.Max = max;
    p.Step = step;
    return p;
}

TPtpProperty TextProperty(std::uint16_t code, const std::string& text, std::vector<std::string> texts)
{
    TPtpProperty p;
    p.Code = code;
    p.Type = ptp::kString;
    p.DefaultText = p.Text = text;
    // An empty list leaves Form at None, which makes the property free text.
    if (!texts.empty()) {
        p.Form = TPtpProperty::TForm::Enum;
        p.Texts = std::move(texts);
    }
    return p;
}

TPtpProperty ReadOnly(TPtpProperty p)
{
    p.Writable = false;
    return p;
}

void WritePropertyValue(TPtpWriter& w, const TPtpProperty& p, std::int64_t value, const std::string& text)
{
    switch (p.Type) {
    case ptp::kInt8:
    // Signed and unsigned types share one width, and the value is cut to it: -1 in an Int16 is
    // written as 0xFFFF.
    case ptp::kUint8: w.U8(static_cast<std::uint8_t>(value)); break;
    case ptp::kInt16:
    case ptp::kUint16: w.U16(static_cast<std::uint16_t>(value)); break;
    case ptp::kInt32:
    case ptp::kUint32: w.U32(static_cast<std::uint32_t>(value)); break;
    // Every other type code, the string type among them, is written as a string. This is the only
    // place where text is used.
    default: w.String(text); break;
    }
}

std::int64_t ReadPropertyValue(TPtpReader& r, std::uint16_t type)
{
    switch (type) {
    // The signed types cast back through their own width, so a byte 0xFF read as Int8 gives -1.
    case ptp::kInt8: return static_cast<std::int8_t>(r.U8());
    case ptp::kUint8: return r.U8();
    case ptp::kInt16: return static_cast<std::int16_t>(r.U16());
    case ptp::kUint16: return r.U16();
    case ptp::kInt32: return static_cast<std::int32_t>(r.U32());
    // Every other type code reads as a four-byte unsigned value.
    default: return r.U32();
    }
}

std::vector<std::uint8_t> PropertyDescription(const TPtpProperty& p)
{
    TPtpWriter w;
    // Dataset order: code, type, and the get/set flag (1 when writable). Then come the factory
    // default, the current value, the form flag and the form data.
    w.U16(p.Code).U16(p.Type).U8(p.Writable ? 1 : 0);
    WritePropertyValue(w, p, p.Default, p.DefaultText);
    WritePropertyValue(w, p, p.Value, p.Text);
    switch (p.Form) {
    case TPtpProperty::TForm::None: w.U8(0); break;
    case TPtpProperty::TForm::Range:
        // Range bounds and step go out in the property's own width.
        w.U8(1);
        WritePropertyValue(w, p, p.Min, "");
        WritePropertyValue(w, p, p.Max, "");
        WritePropertyValue(w, p, p.Step, "");
        break;
    case TPtpProperty::TForm::Enum:
        // The enumeration count is 16 bits wide. String properties list their texts, numeric ones
        // their values.
        w.U8(2);
        if (p.Type == ptp::kString) {
            w.U16(static_cast<std::uint16_t>(p.Texts.size()));
            for (const std::string& t : p.Texts)
                w.String(t);
        } else {
            w.U16(static_cast<std::uint16_t>(p.Values.size()));
            for (const std::int64_t v : p.Values)
                WritePropertyValue(w, p, v, "");
        }
        break;
    }
    return std::move(w.Data());
}
