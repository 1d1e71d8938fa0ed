#pragma once

#include <cstddef>
#include <string>

inline char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpper(std::string text);

bool IsValidUtf8(const char* data, std::size_t size);

// Latin-1 bytes to UTF-8.
std::string Latin1ToUtf8(const char* data, std::size_t size);

enum class TXmlEncoding {
    Utf8,    // UTF-8, any byte-order mark removed by XmlBytesToUtf8
    Latin1,  // ISO-8859-1: converted by XmlBytesToUtf8
    Other,   // UTF-16/32 with a byte-order mark: left to the XML parser
};

// The encoding of an XML text: Latin-1 when its declaration names ISO-8859-1
// (older files were written in a single-byte code page); otherwise UTF-8 when
// the bytes are valid UTF-8 and Latin-1 when they are not.
TXmlEncoding DetectXmlEncoding(const char* data, std::size_t size);

// The text as UTF-8 for Utf8 and Latin1 input; Other input is returned as is.
std::string XmlBytesToUtf8(const char* data, std::size_t size);
