/*
 * Tests TFileVersion::ReadVersion, which reads a version record from a named ELF section of a
 * file. The inputs are probe executables built for the tests, ELF files made here byte by byte,
 * and files that are missing, not ELF, damaged or cut short. MakeElf lays out a header, then a
 * 16-byte record of an 8-byte magic and four 16-bit numbers, then the section name table and three
 * section headers. ElfWriter writes each field in the chosen byte order. The failure tests expect
 * false together with empty text and zero numbers. One of them makes a successful read first, so a
 * failed read must also clear what an earlier one stored.
 */
#include "app/uGetFileVersion.h"

#include "TempDir.h"

#include <elf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The state a failed read must leave behind: empty text and all four numbers zero.
void ExpectEmpty(const TFileVersion& v)
{
    EXPECT_EQ(v.VersionText, "");
    EXPECT_EQ(v.Major, 0);
    EXPECT_EQ(v.Minor, 0);
    EXPECT_EQ(v.Release, 0);
    EXPECT_EQ(v.Build, 0);
}

// Builds a small ELF file by hand: null section, the version section, the
// section name table, then the section headers.
struct ElfLayout {
    bool is64 = true;
    bool bigEndian = false;
    std::string sectionName = ".kavelo_version";
    std::string magic = "KVLOVER1";
    std::uint16_t numbers[4] = {3, 4, 5, 600};
};

class ElfWriter {
public:
    explicit ElfWriter(bool bigEndian) : big_(bigEndian) {}
    // Writes the low `bytes` bytes of v, most significant first when big_ is set. For example,
    // Put(0x0102, 2) gives 01 02 big-endian and 02 01 little-endian.
    void Put(std::uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            const int shift = big_ ? 8 * (bytes - 1 - i) : 8 * i;
            bytes_.push_back(static_cast<char>((v >> shift) & 0xff));
        }
    }
    void PutRaw(const std::string& s) { bytes_ += s; }
    // Only ever called with a size at or beyond the current length, so it appends zero bytes.
    void PadTo(std::size_t size) { bytes_.resize(size, '\0'); }
    std::string& Bytes() { return bytes_; }

private:
    bool big_;
    std::string bytes_;
};

std::string MakeElf(const ElfLayout& layout)
{
    const int word = layout.is64 ? 8 : 4;
    const std::size_t ehsize = layout.is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    const std::size_t shentsize = layout.is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    // Offset 0 holds the empty name and ".shstrtab" starts at 1. The record's section name starts
    // at 11, because "\0.shstrtab\0" is 11 bytes; that is the name index given to section 1 below.
    const std::string names = std::string("\0.shstrtab\0", 11) + layout.sectionName + '\0';
    const std::size_t recordOffset = ehsize;
    // The record is 16 bytes: an 8-byte magic followed by four 2-byte numbers.
    const std::size_t namesOffset = recordOffset + 16;
    // Rounds the header table offset up to a multiple of 8. For 64-bit: names start at 64 + 16 =
    // 80, and 80 + 27 = 107 rounds up to 112.
    const std::size_t shoff = (namesOffset + names.size() + 7) / 8 * 8;

    ElfWriter w(layout.bigEndian);
    w.PutRaw(std::string(ELFMAG, SELFMAG));
    w.Put(layout.is64 ? ELFCLASS64 : ELFCLASS32, 1);
    w.Put(layout.bigEndian ? ELFDATA2MSB : ELFDATA2LSB, 1);
    w.Put(EV_CURRENT, 1);
    w.PadTo(EI_NIDENT);
    w.Put(ET_EXEC, 2);
    w.Put(EM_X86_64, 2);
    w.Put(EV_CURRENT, 4);
    w.Put(0, word); // entry
    w.Put(0, word); // phoff
    w.Put(shoff, word);
    w.Put(0, 4); // flags
    w.Put(ehsize, 2);
    w.Put(0, 2); // phentsize
    w.Put(0, 2); // phnum
    w.Put(shentsize, 2);
    w.Put(3, 2); // shnum
    w.Put(2, 2); // shstrndx
    // The header fields must add up to the standard header size. For 64-bit that is 16
    // identification bytes + 2 + 2 + 4 + three 8-byte words + 4 + six 2-byte fields = 64.
    EXPECT_EQ(w.Bytes().size(), ehsize);

    w.PutRaw(layout.magic);
    for (std::uint16_t n : layout.numbers)
        w.Put(n, 2);
    w.PutRaw(names);
    w.PadTo(shoff);

    // The fields come in the same order in both classes. With 4-byte words a header is 40 bytes,
    // the size of Elf32_Shdr, and with 8-byte words it is 64 bytes, the size of Elf64_Shdr.
    auto section = [&](std::uint32_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t size) {
        w.Put(name, 4);
        w.Put(type, 4);
        w.Put(0, word); // flags
        w.Put(0, word); // addr
        w.Put(offset, word);
        w.Put(size, word);
        w.Put(0, 4); // link
        w.Put(0, 4); // info
        w.Put(1, word); // addralign
        w.Put(0, word); // entsize
    };
    // Section 0 is null, 1 is the version record and 2 is the name table, which matches the name
    // table index 2 written in the header.
    section(0, SHT_NULL, 0, 0);
    section(11, SHT_PROGBITS, recordOffset, 16);
    section(1, SHT_STRTAB, namesOffset, names.size());
    return w.Bytes();
}

std::string ReadProbe()
{
    // Requires more than 64 bytes, which is at least one 64-bit ELF header.
    const std::string bytes = ReadWholeFile(KAVELO_VERSION_PROBE_2_1_3_17);
    EXPECT_GT(bytes.size(), 64u);
    return bytes;
}

} // namespace

TEST(FileVersion, ReadsTheRecordOfBuiltExecutables)
{
    const struct {
        const char* path;
        const char* text;
        int major, minor, release, build;
    } cases[] = {
        {KAVELO_VERSION_PROBE_2_1_3_17, "2.1.3.17", 2, 1, 3, 17},
        {KAVELO_VERSION_PROBE_1_0_0_550, "1.0.0.550", 1, 0, 0, 550},
        {KAVELO_VERSION_PROBE_MAX, "65535.0.7.65535", 65535, 0, 7, 65535},
        {"/proc/self/exe", KAVELO_PROJECT_VERSION, -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TFileVersion v;
        ASSERT_TRUE(v.ReadVersion(c.path));
        EXPECT_EQ(v.VersionText, c.text);
        if (c.major >= 0) {
            EXPECT_EQ(v.Major, c.major);
            EXPECT_EQ(v.Minor, c.minor);
            EXPECT_EQ(v.Release, c.release);
            EXPECT_EQ(v.Build, c.build);
        }
    }
}

TEST(FileVersion, NoRecordOrNoFileGivesFalseEmptyAndZeros)
{
    TempDir dir;
    WriteWholeFile(dir.File("empty"), "");
    WriteWholeFile(dir.File("text"), "just some text, no ELF at all\n");
    WriteWholeFile(dir.File("magic-only"), std::string(ELFMAG, SELFMAG));
    // Opening a FIFO for reading would wait for a writer forever.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // Every entry must give false and the empty state: a probe without a record, a missing path,
    // an empty file, plain text, a bare ELF magic, a directory, a FIFO and an endless device.
    const std::string paths[] = {
        KAVELO_VERSION_PROBE_NONE,
        dir.File("missing"),
        dir.File("empty"),
        dir.File("text"),
        dir.File("magic-only"),
        dir.Folder(),
        dir.File("fifo"),
        "/dev/zero",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        TFileVersion v;
        // A previous success must not leave its numbers behind.
        ASSERT_TRUE(v.ReadVersion(KAVELO_VERSION_PROBE_2_1_3_17));
        EXPECT_FALSE(v.ReadVersion(path));
        ExpectEmpty(v);
    }
}

TEST(FileVersion, ReadsEveryElfClassAndByteOrder)
{
    TempDir dir;
    // All four combinations of 32/64-bit class and byte order.
    for (bool is64 : {false, true}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::to_string(is64) + "/" + std::to_string(big));
            ElfLayout layout;
            layout.is64 = is64;
            layout.bigEndian = big;
            WriteWholeFile(dir.File("elf"), MakeElf(layout));
            TFileVersion v;
            ASSERT_TRUE(v.ReadVersion(dir.File("elf")));
            EXPECT_EQ(v.VersionText, "3.4.5.600");
            EXPECT_EQ(v.Build, 600);
        }
    }
}

TEST(FileVersion, RefusesDamagedRecordsAndTables)
{
    TempDir dir;
    const std::string good = MakeElf(ElfLayout {});
    // MakeElf writes the three 64-bit section headers last, so they start this many bytes before
    // the end.
    const std::size_t shoff = good.size() - 3 * sizeof(Elf64_Shdr);
    const std::size_t versionHeader = shoff + sizeof(Elf64_Shdr);
    const std::size_t namesHeader = shoff + 2 * sizeof(Elf64_Shdr);

    // Writes little-endian, matching the default layout of good: 64-bit, little-endian.
    auto patch = [](std::string bytes, std::size_t at, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        return bytes;
    };
    ElfLayout wrongMagic;
    wrongMagic.magic = "KVLOVER2";
    ElfLayout otherName;
    // One name one byte shorter and one name one byte longer than the real one, so only the exact
    // name may be accepted.
    otherName.sectionName = ".kavelo_versio";
    ElfLayout longerName;
    longerName.sectionName = ".kavelo_version2";

    // Each case breaks one bound the reader must check: magic, name, section offset and size,
    // section type, name index, name table size and index, header table offset, section count,
    // entry size, ELF class and byte order.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong magic", MakeElf(wrongMagic)},
        {"shorter name", MakeElf(otherName)},
        {"longer name", MakeElf(longerName)},
        {"section beyond the end", patch(good, versionHeader + offsetof(Elf64_Shdr, sh_offset), good.size() - 8, 8)},
        {"huge section offset", patch(good, versionHeader + offsetof(Elf64_Shdr, sh_offset), ~0ull - 4, 8)},
        {"record too small", patch(good, versionHeader + offsetof(Elf64_Shdr, sh_size), 15, 8)},
        {"record without bits", patch(good, versionHeader + offsetof(Elf64_Shdr, sh_type), SHT_NOBITS, 4)},
        {"name outside the table", patch(good, versionHeader + offsetof(Elf64_Shdr, sh_name), 0xfffffff0u, 4)},
        {"name table too long", patch(good, namesHeader + offsetof(Elf64_Shdr, sh_size), 1ull << 40, 8)},
        // Cuts ".kavelo_version" off before its terminating zero.
        {"name table cut short", patch(good, namesHeader + offsetof(Elf64_Shdr, sh_size), 11 + 15, 8)},
        {"name table index too big", patch(good, offsetof(Elf64_Ehdr, e_shstrndx), 3, 2)},
        {"header table beyond the end", patch(good, offsetof(Elf64_Ehdr, e_shoff), good.size() - 10, 8)},
        {"huge header table offset", patch(good, offsetof(Elf64_Ehdr, e_shoff), ~0ull - 100, 8)},
        {"too many sections", patch(good, offsetof(Elf64_Ehdr, e_shnum), 0xfeff, 2)},
        {"entry size too small", patch(good, offsetof(Elf64_Ehdr, e_shentsize), 8, 2)},
        {"no section headers", patch(good, offsetof(Elf64_Ehdr, e_shoff), 0, 8)},
        {"count in section 0 too big", patch(patch(good, offsetof(Elf64_Ehdr, e_shnum), 0, 2),
                                           shoff + offsetof(Elf64_Shdr, sh_size), ~0ull, 8)},
        {"unknown class", patch(good, EI_CLASS, 7, 1)},
        {"unknown byte order", patch(good, EI_DATA, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(dir.File("elf"), c.bytes);
        TFileVersion v;
        EXPECT_FALSE(v.ReadVersion(dir.File("elf")));
        ExpectEmpty(v);
    }

    // Many sections: the count and the name table index are kept in section 0.
    std::string extended = patch(good, offsetof(Elf64_Ehdr, e_shnum), 0, 2);
    // With e_shnum 0 and e_shstrndx set to SHN_XINDEX, ELF keeps the real section count in section
    // 0's sh_size and the real name table index in its sh_link. Both are set here to 3 and 2.
    extended = patch(extended, offsetof(Elf64_Ehdr, e_shstrndx), SHN_XINDEX, 2);
    extended = patch(extended, shoff + offsetof(Elf64_Shdr, sh_size), 3, 8);
    extended = patch(extended, shoff + offsetof(Elf64_Shdr, sh_link), 2, 4);
    WriteWholeFile(dir.File("elf"), extended);
    TFileVersion v;
    EXPECT_TRUE(v.ReadVersion(dir.File("elf")));
    EXPECT_EQ(v.VersionText, "3.4.5.600");
}

TEST(FileVersion, TruncatedExecutableNeverReadsPastItsEnd)
{
    TempDir dir;
    const std::string probe = ReadProbe();
    // The section headers sit at the end of the file, so every cut loses them.
    std::vector<std::size_t> cuts = {0, 1, 4, 16, 52, 63, 64, 65, probe.size() / 2, probe.size() - 64,
                                     probe.size() - 1};
    // Adds a cut every 997 bytes from 64 on, so cuts land at many different offsets inside the
    // probe.
    for (std::size_t cut = 64; cut < probe.size(); cut += 997)
        cuts.push_back(cut);
    for (std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        WriteWholeFile(dir.File("cut"), probe.substr(0, cut));
        TFileVersion v;
        EXPECT_FALSE(v.ReadVersion(dir.File("cut")));
        ExpectEmpty(v);
    }
}

TEST(FileVersion, RandomDamageGivesAnAnswerOrFalseNeverACrash)
{
    TempDir dir;
    const std::string probe = ReadProbe();
    const std::string synthetic = MakeElf(ElfLayout {});
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
    std::mt19937 random(20261216);
    for (const std::string* original : {&probe, &synthetic}) {
        // Damage concentrates on the headers and the tables, where offsets live.
        const std::size_t tail = original->size() > 4096 ? original->size() - 4096 : 0;
        for (int round = 0; round < 300; ++round) {
            std::string bytes = *original;
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i) {
                // Half the flips hit the first 64 bytes, where the ELF header lies, and the other
                // half hit the tail.
                const std::size_t at = (random() % 2 == 0) ? random() % std::min<std::size_t>(bytes.size(), 64)
                                                           : tail + random() % (bytes.size() - tail);
                bytes[at] = static_cast<char>(random());
            }
            WriteWholeFile(dir.File("damaged"), bytes);
            TFileVersion v;
            // Either outcome is accepted, but a success must carry text and a failure must leave
            // the empty state.
            if (v.ReadVersion(dir.File("damaged"))) {
                EXPECT_FALSE(v.VersionText.empty());
            } else {
                ExpectEmpty(v);
            }
        }
    }
}
