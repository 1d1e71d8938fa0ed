/*
 * Keeps an XML settings file as a pugixml tree in which elements are keys and attributes are named
 * values, with Current marking the open key. Loading parses the bytes, keeps only the first
 * top-level element as Root, and prunes nesting deeper than MaxDepth. OpenKey and CloseKey move
 * Current, and the Read and Write methods work on Current's attributes. Every write, and while
 * AutoSave is set every CloseKey and the destructor, rewrites the whole file from SaveToString.
 * Its own non-recursive serializer writes two-space indentation and CRLF line ends.
 */
#include "config/uXMLConfigFile.h"

#include "common/Exception.h"
#include "config/IniFile.h"
#include "common/SafeWrite.h"
#include "config/TextEncoding.h"

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace {

// No entity decoding, no whitespace or line-end rewriting: values come back
// exactly as the program wrote them.
constexpr unsigned ParseOptions = pugi::parse_minimal | pugi::parse_declaration | pugi::parse_cdata;

// The highest index AttributeAt accepts; outside 0 to 255, ValueAt and ValueNameAt return their
// default.
constexpr int MaxValueIndex = 255;

// Our own trees are five levels deep. Deeper nesting only comes from damaged
// or hostile files, and its indentation would grow the written file with the
// square of the depth.
constexpr int MaxDepth = 100;

// Compares attribute names with ASCII case ignored, so "zoom" matches "Zoom". The loop runs to a's
// terminator, so length is checked last: "Zoom" against "ZoomVelt" reaches i == 4 and fails.
bool SameNameIgnoringCase(const char* a, const std::string& b)
{
    std::size_t i = 0;
    for (; a[i] != '\0'; ++i) {
        if (i >= b.size() || AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return i == b.size();
}

// The version goes back into the written header between apostrophes, so only 1 to 16 digits and
// dots are accepted; anything else leaves the default "1.0".
bool IsPlainVersion(const std::string& version)
{
    if (version.empty() || version.size() > 16)
        return false;
    for (char c : version)
        if (!((c >= '0' && c <= '9') || c == '.'))
            return false;
    return true;
}

// A name that would break the file's markup (and so every setting in it).
void CheckName(const std::string& name)
{
    // Empty names, spaces, control bytes and the listed punctuation fail, while bytes above 127,
    // as in UTF-8 names, pass. For example, "Zoom Level" throws.
    bool sound = !name.empty();
    for (char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || std::string_view("<>&'\"=/?!").find(c) != std::string_view::npos)
            sound = false;
    if (!sound)
        throw Exception("\"" + name + "\" cannot be used as a name in the configuration file.");
}

// Returns the text inside outer spaces, tabs, CR and LF, or an empty view when nothing else is
// left; "  a b" followed by a line end gives "a b".
std::string_view TrimLayout(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Drops every node nested deeper than MaxDepth below root. Post-order, so each
// node removed is a leaf by then: pugixml frees subtrees recursively, and a
// deep one could exhaust the stack.
void PruneDeepNodes(const pugi::xml_node& root)
{
    // depth counts levels below root, and a node at depth 101 or more is removed once its own
    // children are gone. next and parent are taken before the removal, because node is no longer
    // valid afterwards.
    pugi::xml_node node = root;
    int depth = 0;
    for (;;) {
        // Down to the first leaf of the subtree still to be visited.
        while (node.first_child()) {
            node = node.first_child();
            ++depth;
        }
        for (;;) {
            if (node == root)
                return;
            const pugi::xml_node next = node.next_sibling();
            pugi::xml_node parent = node.parent();
            if (depth > MaxDepth)
                parent.remove_child(node);
            if (next) {
                node = next;
                break;
            }
            node = parent;
            --depth;
        }
    }
}

// Element children, CDATA and non-blank text are written; comments and the
// like are dropped.
bool IsContent(const pugi::xml_node& node)
{
    switch (node.type()) {
    case pugi::node_element:
    case pugi::node_cdata:
        return true;
    case pugi::node_pcdata:
        return !TrimLayout(node.value()).empty();
    default:
        return false;
    }
}

// Skips comments, processing instructions and blank text, and returns a null node when no later
// sibling is content.
pugi::xml_node NextContent(pugi::xml_node node)
{
    while (node && !IsContent(node))
        node = node.next_sibling();
    return node;
}

void AppendIndent(int depth, std::string& out)
{
    // Two spaces per level, so depth 3 indents six spaces.
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void AppendStartTag(const pugi::xml_node& node, std::string& out)
{
    out += '<';
    out += node.name();
    for (const pugi::xml_attribute& attr : node.attributes()) {
        const char* value = attr.value();
        // The value is quoted with apostrophes unless it contains one, in which case it uses
        // double quotes. WriteString refuses values holding both, so a value it stored never
        // contains its own quote character.
        const char quote = std::string_view(value).find('\'') == std::string_view::npos ? '\'' : '"';
        out += ' ';
        out += attr.name();
        out += '=';
        out += quote;
        out += value;
        out += quote;
    }
}

// Walks the tree without recursion, so no nesting depth of a damaged or
// hostile file can exhaust the stack.
void AppendTree(const pugi::xml_node& root, std::string& out)
{
    // A pre-order walk: an element with content writes '>' and descends, and one without becomes
    // self-closing. For <XML><A b='1'/></XML> the output is <XML>, CRLF, two spaces and <A
    // b='1'/>, CRLF, then </XML>, with no line end after the last tag.
    pugi::xml_node node = root;
    int depth = 0;
    for (;;) {
        // A line end comes before every node except the root, which follows the declaration's own
        // line end.
        if (node != root)
            out += "\r\n";
        AppendIndent(depth, out);
        if (node.type() == pugi::node_element) {
            AppendStartTag(node, out);
            if (const pugi::xml_node child = NextContent(node.first_child())) {
                out += '>';
                node = child;
                ++depth;
                continue;
            }
            out += "/>";
        } else if (node.type() == pugi::node_cdata) {
            out += "<![CDATA[";
            out += node.value();
            out += "]]>";
        } else {
            // Text of a hand-edited file goes back raw, on a line of its own;
            // the blanks around it belong to the layout, not to the text.
            out += TrimLayout(node.value());
        }
        // Up to the next sibling, closing every element left behind.
        for (;;) {
            // Coming back to root ends the walk, also when root had no content and was written
            // self-closing.
            if (node == root)
                return;
            if (const pugi::xml_node next = NextContent(node.next_sibling())) {
                node = next;
                break;
            }
            // Each step up closes the parent on its own line, at the parent's indentation.
            node = node.parent();
            --depth;
            out += "\r\n";
            AppendIndent(depth, out);
            out += "</";
            out += node.name();
            out += '>';
        }
    }
}

} // namespace

// Xml owns every node, while Root and Current are handles into it that become invalid when doc_ is
// replaced.
struct TXMLConfigFile::TDocument {
    pugi::xml_document Xml;
    pugi::xml_node Root;
    pugi::xml_node Current;
    std::string Version = "1.0";

    // Searches only Current's attributes, ignoring case, and returns the first match; a null
    // attribute means none was found.
    pugi::xml_attribute FindAttribute(const std::string& name) const
    {
        for (pugi::xml_attribute attr = Current.first_attribute(); attr; attr = attr.next_attribute())
            if (SameNameIgnoringCase(attr.name(), name))
                return attr;
        return {};
    }

    // Counts Current's attributes in file order; past the last one the loop stops on a null
    // attribute.
    pugi::xml_attribute AttributeAt(int index) const
    {
        if (index < 0 || index > MaxValueIndex)
            return {};
        pugi::xml_attribute attr = Current.first_attribute();
        for (int i = 0; attr && i < index; ++i)
            attr = attr.next_attribute();
        return attr;
    }
};

// A missing path, or one that is not a regular file, gives an empty document holding only a root
// named rootName. The error_code keeps is_regular_file from throwing.
TXMLConfigFile::TXMLConfigFile(const std::string& fileName, const std::string& rootName)
    : fileName_(fileName), rootName_(rootName), doc_(std::make_unique<TDocument>())
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(fileName_, ec)) {
        std::ifstream in(fileName_, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An unreadable file counts as an empty one: defaults fill everything.
        LoadFromMemory(bytes.data(), bytes.size());
    } else {
        LoadFromMemory(nullptr, 0);
    }
}

TXMLConfigFile::~TXMLConfigFile()
{
    // With AutoSave off, destruction leaves the file untouched.
    if (!AutoSave)
        return;
    try {
        Flush();
    } catch (...) {
        // Nothing may leave a destructor; every write before this one has
        // already reported its own failure.
    }
}

void TXMLConfigFile::LoadFromMemory(const void* data, std::size_t size)
{
    // The new document is built apart and swapped in at the end, so an exception during the build
    // leaves the previous tree and Current in place.
    auto fresh = std::make_unique<TDocument>();
    if (data && size > 0) {
        const auto* bytes = static_cast<const char*>(data);
        // A parse error is not reported: the tree keeps what was read before
        // the fault.
        if (DetectXmlEncoding(bytes, size) == TXmlEncoding::Other) {
            fresh->Xml.load_buffer(bytes, size, ParseOptions, pugi::encoding_auto);
        } else {
            const std::string text = XmlBytesToUtf8(bytes, size);
            fresh->Xml.load_buffer(text.data(), text.size(), ParseOptions, pugi::encoding_utf8);
        }
    }
    // The first top-level element becomes Root whatever its name; rootName_ is used only to create
    // a root when the file has none.
    for (const pugi::xml_node& node : fresh->Xml.children()) {
        if (node.type() == pugi::node_declaration) {
            const std::string version = node.attribute("version").value();
            if (IsPlainVersion(version))
                fresh->Version = version;
        } else if (node.type() == pugi::node_element && !fresh->Root) {
            fresh->Root = node;
        }
    }
    if (!fresh->Root)
        fresh->Root = fresh->Xml.append_child(rootName_.c_str());
    // Pruning runs before anything else walks the tree, so AppendTree and the key methods never
    // meet more than MaxDepth levels.
    PruneDeepNodes(fresh->Root);
    // Only the root element is kept; stray top-level nodes are dropped.
    for (pugi::xml_node node = fresh->Xml.first_child(); node;) {
        pugi::xml_node next = node.next_sibling();
        if (node != fresh->Root)
            fresh->Xml.remove_child(node);
        node = next;
    }
    // Each load starts with the root as the open key.
    fresh->Current = fresh->Root;
    doc_ = std::move(fresh);
}

bool TXMLConfigFile::OpenKey(const std::string& name, bool canCreate)
{
    // An empty name goes back to the root. It passes through CloseKey, so with AutoSave set the
    // file is written first, and a failed write throws before Current moves.
    if (name.empty()) {
        CloseKey();
        doc_->Current = doc_->Root;
        return true;
    }
    // Only Current's direct child elements are searched, and the name comparison is
    // case-sensitive, unlike the one for attribute names. When names repeat, the first match wins.
    for (pugi::xml_node child = doc_->Current.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && name == child.name()) {
            doc_->Current = child;
            return true;
        }
    }
    // Without canCreate, a missing key returns false and leaves Current where it was.
    if (!canCreate)
        return false;
    CheckName(name);
    doc_->Current = doc_->Current.append_child(name.c_str());
    return true;
}

void TXMLConfigFile::CloseKey()
{
    // The file is written before Current moves, so when Flush throws Current stays on the key
    // being closed. At the root, Current stays put.
    if (AutoSave)
        Flush();
    if (doc_->Current != doc_->Root)
        doc_->Current = doc_->Current.parent();
}

void TXMLConfigFile::Flush()
{
    // Always the whole tree, not just Current's branch.
    WriteFileAtomically(fileName_, SaveToString());
}

std::string TXMLConfigFile::SaveToString() const
{
    // The declaration always says UTF-8, the encoding pugixml keeps its tree in.
    std::string out = "<?xml version='" + doc_->Version + "' encoding='UTF-8' ?>\r\n";
    AppendTree(doc_->Root, out);
    return out;
}

std::string TXMLConfigFile::ReadString(const std::string& name, const std::string& defaultValue) const
{
    const pugi::xml_attribute attr = doc_->FindAttribute(name);
    // An attribute that exists but is empty returns an empty string, not defaultValue.
    return attr ? std::string(attr.value()) : defaultValue;
}

int TXMLConfigFile::ReadInteger(const std::string& name, int defaultValue) const
{
    // A missing attribute reaches ParseDecimalInteger as an empty string. Whenever it reports
    // failure, the default is returned, whatever it left in value.
    int value = defaultValue;
    if (!ParseDecimalInteger(ReadString(name, std::string()), value))
        return defaultValue;
    return value;
}

bool TXMLConfigFile::ReadBool(const std::string& name, bool defaultValue) const
{
    constexpr int NotANumber = 10;
    const int number = ReadInteger(name, NotANumber);
    if (number == NotANumber)
        return ReadString(name, defaultValue ? "True" : "False") == "True";
    return number == -1;
}

void TXMLConfigFile::WriteString(const std::string& name, const std::string& value)
{
    // Values with both quote kinds leave AppendStartTag no quote character the value lacks, and a
    // null character would cut the value short at c_str.
    if (value.find('\'') != std::string::npos && value.find('"') != std::string::npos)
        throw Exception("The value of \"" + name + "\" cannot be stored: it contains both kinds of quotes.");
    if (value.find('\0') != std::string::npos)
        throw Exception("The value of \"" + name + "\" cannot be stored: it contains a null character.");
    // An existing attribute is found ignoring case and keeps its stored spelling; only a new name
    // goes through CheckName.
    pugi::xml_attribute attr = doc_->FindAttribute(name);
    if (!attr) {
        CheckName(name);
        attr = doc_->Current.append_attribute(name.c_str());
    }
    attr.set_value(value.c_str());
    // Each write saves the file at once, whatever AutoSave is set to.
    Flush();
}

void TXMLConfigFile::WriteValue(const std::string& name, int value)
{
    WriteString(name, std::to_string(value));
}

void TXMLConfigFile::WriteValue(const std::string& name, bool value)
{
    // "True" and "False" are the texts ReadBool compares against.
    WriteString(name, value ? "True" : "False");
}

void TXMLConfigFile::WriteValue(const std::string& name, const std::string& value)
{
    WriteString(name, value);
}

void TXMLConfigFile::WriteValue(const std::string& name, const char* value)
{
    // A null pointer stores an empty string.
    WriteString(name, value ? std::string(value) : std::string());
}

int TXMLConfigFile::ValueCount() const
{
    int count = 0;
    // Counts all of Current's attributes, including those above MaxValueIndex that ValueAt cannot
    // reach.
    for (pugi::xml_attribute attr = doc_->Current.first_attribute(); attr; attr = attr.next_attribute())
        ++count;
    return count;
}

std::string TXMLConfigFile::ValueNameAt(int index, const std::string& defaultValue) const
{
    const pugi::xml_attribute attr = doc_->AttributeAt(index);
    return attr ? std::string(attr.name()) : defaultValue;
}

std::string TXMLConfigFile::ValueAt(int index, const std::string& defaultValue) const
{
    const pugi::xml_attribute attr = doc_->AttributeAt(index);
    return attr ? std::string(attr.value()) : defaultValue;
}

std::string TXMLConfigFile::CurrentName() const
{
    return doc_->Current.name();
}

// Parses the bytes and returns them in this file's own layout without touching the disk. The empty
// file name gives an empty starting document, and AutoSave off keeps the destructor from flushing.
// Only std::bad_alloc becomes an empty result; any other exception reaches the caller.
std::string ParseXmlConfigBytes(const void* data, std::size_t size)
{
    try {
        TXMLConfigFile config(std::string(), "XML");
        config.AutoSave = false;
        config.LoadFromMemory(data, size);
        return config.SaveToString();
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}
