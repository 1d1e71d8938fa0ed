/*
 * Reads a version record out of an ELF executable without loading it. TElfReader opens the file,
 * ReadHeader decodes the class, byte order and section table position, and ReadSectionNames loads
 * the name table. FindVersionRecord then scans the section headers for the one named
 * KAVELO_VERSION_SECTION, whose record must start with KAVELO_VERSION_MAGIC and carries four
 * 16-bit fields in the file's byte order. ReadVersion resets TFileVersion first, so on any failure
 * it returns false with zeros and empty text.
 */
#include "app/uGetFileVersion.h"

#include "shell/VersionRecord.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

// Reads the ELF section headers of a file of any class and byte order; every
// offset and size comes from the file and is checked against its length.
class TElfReader {
public:
    explicit TElfReader(const std::string& path)
    {
        // Only plain files: opening a FIFO or a device could block or never end.
        std::error_code ec;
        // With an error_code the check does not throw; a missing path just gives false and leaves
        // opened_ unset.
        if (!std::filesystem::is_regular_file(path, ec))
            return;
        in_.open(path, std::ios::binary);
        if (!in_)
            return;
        in_.seekg(0, std::ios::end);
        const std::streamoff end = in_.tellg();
        if (end < 0)
            return;
        // The file length bounds every later read.
        size_ = static_cast<std::uint64_t>(end);
        opened_ = true;
    }

    std::optional<KaveloVersionRecord> FindVersionRecord()
    {
        if (!opened_ || !ReadHeader())
            return std::nullopt;
        std::vector<unsigned char> names;
        if (!ReadSectionNames(names))
            return std::nullopt;
        for (std::uint64_t i = 0; i < shnum_; ++i) {
            Section s;
            if (!ReadSectionHeader(i, s))
                return std::nullopt;
            // Sections of type SHT_NOBITS have no bytes in the file and are skipped even when
            // their name matches.
            if (s.type == SHT_NOBITS || !NameIs(names, s.name, KAVELO_VERSION_SECTION))
                continue;
            // The first section with the right name decides: if it is too short or its magic
            // differs, the search ends without looking at later sections.
            if (s.size < KAVELO_VERSION_RECORD_SIZE)
                return std::nullopt;
            unsigned char raw[KAVELO_VERSION_RECORD_SIZE];
            if (!ReadAt(s.offset, raw, sizeof raw))
                return std::nullopt;
            if (std::memcmp(raw, KAVELO_VERSION_MAGIC, KAVELO_VERSION_MAGIC_SIZE) != 0)
                return std::nullopt;
            KaveloVersionRecord record {};
            std::memcpy(record.magic, raw, KAVELO_VERSION_MAGIC_SIZE);
            // The fields follow at byte offsets 8, 10, 12 and 14 of the record.
            record.major = static_cast<std::uint16_t>(Get(raw + 8, 2));
            record.minor = static_cast<std::uint16_t>(Get(raw + 10, 2));
            record.release = static_cast<std::uint16_t>(Get(raw + 12, 2));
            record.build = static_cast<std::uint16_t>(Get(raw + 14, 2));
            return record;
        }
        return std::nullopt;
    }

private:
    struct Section {
        std::uint32_t name = 0;
        std::uint32_t type = 0;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::uint32_t link = 0;
    };

    bool ReadAt(std::uint64_t offset, void* buffer, std::uint64_t count)
    {
        // Comparing count with size_ - offset avoids the overflow that offset + count could have.
        // With size_ 100 and offset 90, a count of 16 is refused.
        if (offset > size_ || count > size_ - offset)
            return false;
        // clear() drops any eof or fail state a previous read left, which would otherwise block
        // the seek.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
        return in_.gcount() == static_cast<std::streamsize>(count);
    }

    std::uint64_t Get(const unsigned char* p, int bytes) const
    {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            // Example: the bytes 34 12 read as 0x1234 in little-endian order and as 0x3412 in
            // big-endian order.
            const int shift = bigEndian_ ? 8 * (bytes - 1 - i) : 8 * i;
            v |= static_cast<std::uint64_t>(p[i]) << shift;
        }
        return v;
    }

    bool ReadHeader()
    {
        // The buffer is sized for the larger 64-bit header. The identification bytes are read
        // first, since they decide how long the header is.
        unsigned char h[sizeof(Elf64_Ehdr)];
        if (!ReadAt(0, h, EI_NIDENT) || std::memcmp(h, ELFMAG, SELFMAG) != 0)
            return false;
        if (h[EI_CLASS] != ELFCLASS32 && h[EI_CLASS] != ELFCLASS64)
            return false;
        if (h[EI_DATA] != ELFDATA2LSB && h[EI_DATA] != ELFDATA2MSB)
            return false;
        is64_ = h[EI_CLASS] == ELFCLASS64;
        bigEndian_ = h[EI_DATA] == ELFDATA2MSB;
        const std::uint64_t headerSize = is64_ ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
        if (!ReadAt(0, h, headerSize))
            return false;
        if (is64_) {
            shoff_ = Get(h + offsetof(Elf64_Ehdr, e_shoff), 8);
            shentsize_ = Get(h + offsetof(Elf64_Ehdr, e_shentsize), 2);
            shnum_ = Get(h + offsetof(Elf64_Ehdr, e_shnum), 2);
            shstrndx_ = Get(h + offsetof(Elf64_Ehdr, e_shstrndx), 2);
        } else {
            shoff_ = Get(h + offsetof(Elf32_Ehdr, e_shoff), 4);
            shentsize_ = Get(h + offsetof(Elf32_Ehdr, e_shentsize), 2);
            shnum_ = Get(h + offsetof(Elf32_Ehdr, e_shnum), 2);
            shstrndx_ = Get(h + offsetof(Elf32_Ehdr, e_shstrndx), 2);
        }
        if (shoff_ == 0)
            return false; // stripped of section headers
        if (shentsize_ < (is64_ ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr)))
            return false;
        // Very many sections: the real count and name table index sit in section 0.
        if (shnum_ == 0 || shstrndx_ == SHN_XINDEX) {
            Section first;
            if (!ReadSectionHeader(0, first))
                return false;
            // ELF extended numbering: a count of 0 is taken from section 0's size, and a name
            // table index of SHN_XINDEX from its link field.
            if (shnum_ == 0)
                shnum_ = first.size;
            if (shstrndx_ == SHN_XINDEX)
                shstrndx_ = first.link;
        }
        // The whole table must lie inside the file; this also bounds the count.
        if (shnum_ == 0 || shoff_ > size_ || shnum_ > (size_ - shoff_) / shentsize_)
            return false;
        // The name table index must name one of the counted sections.
        return shstrndx_ < shnum_;
    }

    bool ReadSectionHeader(std::uint64_t index, Section& s)
    {
        unsigned char raw[sizeof(Elf64_Shdr)];
        // The stride between entries is shentsize_, which may exceed the struct size; only
        // entrySize bytes of each entry are read.
        const std::uint64_t entrySize = is64_ ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
        if (index > (size_ / shentsize_) || shoff_ > size_)
            return false;
        if (!ReadAt(shoff_ + index * shentsize_, raw, entrySize))
            return false;
        if (is64_) {
            s.name = static_cast<std::uint32_t>(Get(raw + offsetof(Elf64_Shdr, sh_name), 4));
            s.type = static_cast<std::uint32_t>(Get(raw + offsetof(Elf64_Shdr, sh_type), 4));
            s.offset = Get(raw + offsetof(Elf64_Shdr, sh_offset), 8);
            s.size = Get(raw + offsetof(Elf64_Shdr, sh_size), 8);
            s.link = static_cast<std::uint32_t>(Get(raw + offsetof(Elf64_Shdr, sh_link), 4));
        } else {
            s.name = static_cast<std::uint32_t>(Get(raw + offsetof(Elf32_Shdr, sh_name), 4));
            s.type = static_cast<std::uint32_t>(Get(raw + offsetof(Elf32_Shdr, sh_type), 4));
            s.offset = Get(raw + offsetof(Elf32_Shdr, sh_offset), 4);
            s.size = Get(raw + offsetof(Elf32_Shdr, sh_size), 4);
            s.link = static_cast<std::uint32_t>(Get(raw + offsetof(Elf32_Shdr, sh_link), 4));
        }
        return true;
    }

    bool ReadSectionNames(std::vector<unsigned char>& names)
    {
        Section table;
        if (!ReadSectionHeader(shstrndx_, table) || table.type == SHT_NOBITS)
            return false;
        if (table.offset > size_ || table.size > size_ - table.offset)
            return false;
        names.resize(table.size);
        // An empty table gives an empty vector and succeeds, after which no name can match.
        return table.size == 0 || ReadAt(table.offset, names.data(), table.size);
    }

    static bool NameIs(const std::vector<unsigned char>& names, std::uint32_t offset, const char* wanted)
    {
        const std::size_t length = std::strlen(wanted);
        // The name and its terminating zero must both lie inside the table.
        if (offset >= names.size() || names.size() - offset < length + 1)
            return false;
        return std::memcmp(names.data() + offset, wanted, length) == 0 && names[offset + length] == 0;
    }

    std::ifstream in_;
    std::uint64_t size_ = 0;
    bool opened_ = false;
    bool is64_ = false;
    bool bigEndian_ = false;
    std::uint64_t shoff_ = 0;
    std::uint64_t shentsize_ = 0;
    std::uint64_t shnum_ = 0;
    std::uint64_t shstrndx_ = 0;
};

} // namespace

bool TFileVersion::ReadVersion(const std::string& path)
{
    VersionText.clear();
    // Reset first so that a failed read leaves no values from an earlier call.
    Major = Minor = Release = Build = 0;

    const std::optional<KaveloVersionRecord> record = TElfReader(path).FindVersionRecord();
    if (!record)
        return false;
    Major = record->major;
    Minor = record->minor;
    Release = record->release;
    Build = record->build;
    VersionText = std::to_string(Major) + '.' + std::to_string(Minor) + '.' + std::to_string(Release) + '.'
        + std::to_string(Build);
    return true;
}
