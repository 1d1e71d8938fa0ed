/*
 * Turns the raw bytes of an XML config file into UTF-8 text before it is parsed. XmlBytesToUtf8
 * asks DetectXmlEncoding for a verdict. That verdict comes from a byte-order mark first, then from
 * the encoding named in a leading XML declaration, and last from whether the bytes validate as
 * UTF-8. Latin-1 input is widened byte by byte, UTF-8 input loses its mark, and UTF-16/32 input is
 * passed through for the parser.
 */
#include "config/TextEncoding.h"

#include <string_view>

namespace {

bool HasUtf8Bom(const char* data, std::size_t size)
{
    return size >= 3 && static_cast<unsigned char>(data[0]) == 0xEF && static_cast<unsigned char>(data[1]) == 0xBB
        && static_cast<unsigned char>(data[2]) == 0xBF;
}

bool HasWideBom(const char* data, std::size_t size)
{
    if (size < 2)
        return false;
    const auto b0 = static_cast<unsigned char>(data[0]);
    const auto b1 = static_cast<unsigned char>(data[1]);
    // Two leading zero bytes, as at the start of a big-endian UTF-32 mark, are counted as wide
    // text too.
    return (b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE) || (b0 == 0 && b1 == 0);
}

// The value of encoding="..." in a leading XML declaration, upper case; empty
// when there is none.
std::string DeclaredEncoding(std::string_view text)
{
    // Whitespace before the declaration is skipped, and anything else in front of "<?xml" means
    // there is none. Example: <?xml version="1.0" encoding='latin1'?> yields "LATIN1".
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n'))
        ++start;
    if (text.substr(start, 5) != "<?xml")
        return {};
    const std::size_t end = text.find("?>", start);
    if (end == std::string_view::npos)
        return {};
    const std::string_view decl = text.substr(start, end - start);
    // Takes the first "encoding" inside the declaration, then optional blanks, "=", blanks and a
    // single or double quote; any break in that shape gives an empty result.
    std::size_t pos = decl.find("encoding");
    if (pos == std::string_view::npos)
        return {};
    pos += 8;
    while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '\t'))
        ++pos;
    if (pos >= decl.size() || decl[pos] != '=')
        return {};
    ++pos;
    while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '\t'))
        ++pos;
    if (pos >= decl.size() || (decl[pos] != '\'' && decl[pos] != '"'))
        return {};
    const char quote = decl[pos++];
    const std::size_t close = decl.find(quote, pos);
    if (close == std::string_view::npos)
        return {};
    return AsciiUpper(std::string(decl.substr(pos, close - pos)));
}

} // namespace

std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        c = AsciiUpper(c);
    return text;
}

bool IsValidUtf8(const char* data, std::size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size) {
        const unsigned char c = p[i];
        std::size_t extra = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1; min = 0x80; cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2; min = 0x800; cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3; min = 0x10000; cp = c & 0x07;
        } else {
            // Stray continuation bytes 0x80..0xBF and lead bytes 0xF8 and up start no valid
            // sequence.
            return false;
        }
        // The lead byte needs extra continuation bytes after it, so at least extra + 1 bytes must
        // remain; a sequence cut off by the end of the data fails.
        if (size - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, surrogates and values past U+10FFFF. Example: E2 82 AC gives
        // 0x20AC, which is at least 0x800 and passes; C0 80 gives 0, below 0x80, and fails.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string Latin1ToUtf8(const char* data, std::size_t size)
{
    std::string out;
    out.reserve(size + size / 8);
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Latin-1 byte values equal their code points, so bytes 0x80..0xFF become two bytes:
            // 0xE9 gives C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TXmlEncoding DetectXmlEncoding(const char* data, std::size_t size)
{
    // A UTF-8 mark wins over any declaration and over the validity check.
    if (HasUtf8Bom(data, size))
        return TXmlEncoding::Utf8;
    if (HasWideBom(data, size))
        return TXmlEncoding::Other;
    // Only the first 512 bytes are searched for the declaration.
    const std::string declared = DeclaredEncoding(std::string_view(data, size < 512 ? size : 512));
    if (declared == "ISO-8859-1" || declared == "ISO8859-1" || declared == "ISO_8859-1" || declared == "LATIN1"
        || declared == "LATIN-1" || declared == "L1" || declared == "ISO-LATIN-1")
        return TXmlEncoding::Latin1;
    // Anything else, a UTF-8 declaration included, must prove itself: bytes
    // that are not UTF-8 came from a single-byte editor.
    return IsValidUtf8(data, size) ? TXmlEncoding::Utf8 : TXmlEncoding::Latin1;
}

std::string XmlBytesToUtf8(const char* data, std::size_t size)
{
    switch (DetectXmlEncoding(data, size)) {
    case TXmlEncoding::Latin1:
        return Latin1ToUtf8(data, size);
    case TXmlEncoding::Utf8:
        if (HasUtf8Bom(data, size))
            return std::string(data + 3, size - 3);
        return std::string(data, size);
    case TXmlEncoding::Other:
        break;
    }
    return std::string(data, size);
}
