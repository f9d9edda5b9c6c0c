// TFileVerInfo against real ELF files: blocks from the program's own block writer, placed
// into copies of this test executable (or into ELF objects of other classes and byte orders)
// with objcopy.

#include "FVI.h"
#include "VersionBlockWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orl::framework::TFileVerInfo;
using orl::version::BuildVersionBlock;
using orl::version::ProgramVersionContents;
using orl::version::Translation;
using orl::version::VersionBlockContents;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::map<std::string, std::string>;

// Four version numbers, compared as a whole so one failed expectation reports every field at once.
struct Numbers {
    int major = 0, minor = 0, release = 0, build = 0;
    bool operator==(const Numbers&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup in the same namespace, so failed
// comparisons print the numbers in dotted form, e.g. 1.1.0.1455.
void PrintTo(const Numbers& n, std::ostream* os) {
    *os << n.major << '.' << n.minor << '.' << n.release << '.' << n.build;
}

// Picks the four numeric fields from the reader in major, minor, release, build order, matching
// the field order of Numbers.
Numbers NumbersOf(const TFileVerInfo& info) {
    return {info.MajorVersion, info.MinorVersion, info.Release, info.Build};
}

// All ten strings by key, empty ones included, so a comparison shows any stray value.
Strings StringsOf(const TFileVerInfo& info) {
    return {
        {"CompanyName", info.CompanyName},           {"ProductName", info.ProductName},
        {"ProductVersion", info.ProductVersion},     {"FileVersion", info.FileVersion},
        {"FileDescription", info.FileDescription},   {"InternalName", info.InternalName},
        {"OriginalFilename", info.OriginalFilename}, {"LegalCopyright", info.LegalCopyright},
        {"LegalTrademarks", info.LegalTrademarks},   {"Comments", info.Comments},
    };
}

// Starts from all ten keys mapped to empty and overwrites those given in `present`. A key outside
// the ten becomes an eleventh entry, and an equality check against StringsOf then fails.
Strings ExpectedStrings(const Strings& present) {
    Strings all{{"CompanyName", ""},      {"ProductName", ""},     {"ProductVersion", ""},
                {"FileVersion", ""},      {"FileDescription", ""}, {"InternalName", ""},
                {"OriginalFilename", ""}, {"LegalCopyright", ""},  {"LegalTrademarks", ""},
                {"Comments", ""}};
    for (const auto& [key, value] : present) {
        all[key] = value;
    }
    return all;
}

// All ten keys empty: what the reader must report whenever no string table is read.
const Strings kNoStrings = ExpectedStrings({});

// Widens each byte to one 16-bit little-endian unit by adding a zero high byte. This is only
// correct for ASCII input, which is all the callers pass. Multibyte UTF-8 text would be split into
// one unit per byte.
Bytes Utf16Le(const std::string& ascii) {
    Bytes bytes;
    for (const char c : ascii) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

// True when `needle` occurs anywhere in `haystack` as a contiguous run of bytes.
bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Each test gets its own fresh temporary directory, and every helper below writes its files there
// by name.
class VersionFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer. A null
    // result is a fatal failure, so the test body does not run without a directory.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "fvi_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // The ofstream truncates any existing file of the same name, so a name can be written again.
    std::string WriteFile(const std::string& name, const Bytes& bytes) const {
        const std::string path = PathOf(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A path that cannot be opened yields an empty vector rather than an error.
    static Bytes ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Runs a shell command; its error output becomes the failure message.
    void Run(const std::string& command) const {
        const std::string log = PathOf("command.log");
        // Standard error goes to a log file in the test directory, and that file is read back so
        // the failure message shows why the command failed.
        const int status = std::system((command + " 2>'" + log + "'").c_str());
        std::ifstream in(log);
        const std::string errors(std::istreambuf_iterator<char>(in), {});
        ASSERT_EQ(status, 0) << command << '\n' << errors;
    }

    // A copy of this test executable, which has no version section of its own.
    std::string PlainElf(const std::string& name) const {
        const std::string path = PathOf(name);
        // copy_file with default options fails if the target exists, so each name can be used only
        // once per directory.
        fs::copy_file(fs::read_symlink("/proc/self/exe"), path);
        return path;
    }

    // A copy of this test executable carrying `block` in a section, by default the
    // .orlentis_version section.
    std::string ElfWithBlock(const std::string& name, const Bytes& block,
                             const std::string& section = ".orlentis_version") const {
        const std::string blockFile = WriteFile(name + ".bin", block);
        const std::string plain = PlainElf(name + ".plain");
        const std::string path = PathOf(name);
        // objcopy writes a new ELF at `path` that adds the section with the block's bytes. The
        // alloc,readonly flags give it the flags of loaded read-only data. Three files are left
        // behind: name.bin, name.plain and name.
        Run("objcopy --add-section " + section + "='" + blockFile + "' --set-section-flags " +
            section + "=alloc,readonly '" + plain + "' '" + path + "'");
        return path;
    }

    // An ELF relocatable object of the given BFD format whose only content is `block`.
    std::string ElfObjectWithBlock(const std::string& name, const std::string& format,
                                   const Bytes& block) const {
        const std::string blockFile = WriteFile(name + ".bin", block);
        const std::string path = PathOf(name);
        // With -I binary, objcopy wraps the raw bytes in a .data section of an object of the
        // requested format. The rename then gives that section the version section's name and
        // flags.
        Run("objcopy -I binary -O " + format +
            " --rename-section .data=.orlentis_version,contents,alloc,load,readonly,data '" +
            blockFile + "' '" + path + "'");
        return path;
    }

    // Root of the per-test temporary directory, set in SetUp and removed in TearDown.
    fs::path dir_;
};

// The ten strings the cases expect from the program block, with only the two version strings
// varying.
Strings ProgramStrings(const std::string& productVersion, const std::string& fileVersion) {
    return ExpectedStrings({
        {"CompanyName", "Morvane"},
        {"FileDescription", "Morvane Orlentis 工具"},
        {"FileVersion", fileVersion},
        {"InternalName", "orlentis"},
        {"LegalCopyright", "Copyright © 2026 Morvane"},
        {"OriginalFilename", "orlentis"},
        {"ProductName", "Orlentis"},
        {"ProductVersion", productVersion},
        {"Comments", "SQL workbench over ODBC"},
    });
}

// Replaces the translation pairs and the string-table key. The cases pass an empty key where they
// expect the table to be found under the key formed from the first pair.
VersionBlockContents WithTranslations(VersionBlockContents contents,
                                      std::vector<Translation> translations,
                                      std::string tableKey = "") {
    contents.translations = std::move(translations);
    contents.tableKey = std::move(tableKey);
    return contents;
}

// Turns off the translation table in the built block. The reader then has no table key, so the
// case expects numbers only.
VersionBlockContents WithoutVarFileInfo(VersionBlockContents contents) {
    contents.withVarFileInfo = false;
    return contents;
}

// Replaces the whole string list, so any key not given here is absent from the block. The list
// takes std::map's byte order of keys.
VersionBlockContents WithStrings(VersionBlockContents contents, Strings strings) {
    contents.strings.assign(strings.begin(), strings.end());
    return contents;
}

// One table-driven case: a label, the block contents to build, and the numbers and strings the
// reader must return.
struct BlockCase {
    std::string name;
    VersionBlockContents contents;
    Numbers numbers;
    Strings strings;
};

const VersionBlockContents kProgram = ProgramVersionContents(1, 1, 0, 1455);
const Strings kProgramStrings = ProgramStrings("1.1.0", "1.1.0.1455");

// Translation cases trace the key lookup. For example, 0x0409/1252 makes the reader seek 040904E4,
// but the table is named 080404B0, so no strings are read. Swapping the pair order makes the
// reader seek 040904B0 instead of the 080403A8 table, again reading none. The largest-numbers case
// uses four distinct values, so a swap of any two fields fails the comparison.
const BlockCase kBlockCases[] = {
    {"program block", kProgram, {1, 1, 0, 1455}, kProgramStrings},
    {"major version 0",
     ProgramVersionContents(0, 9, 3, 1),
     {0, 9, 3, 1},
     ProgramStrings("0.9.3", "0.9.3.1")},
    {"all four numbers at their largest",
     ProgramVersionContents(65535, 65534, 65533, 65532),
     {65535, 65534, 65533, 65532},
     ProgramStrings("65535.65534.65533", "65535.65534.65533.65532")},
    {"no translation table: numbers only",
     WithoutVarFileInfo(kProgram),
     {1, 1, 0, 1455},
     kNoStrings},
    {"code page 936, table 080403A8",
     WithTranslations(kProgram, {{0x0804, 936}}),
     {1, 1, 0, 1455},
     kProgramStrings},
    {"code page 65001, table 0804FDE9",
     WithTranslations(kProgram, {{0x0804, 65001}}),
     {1, 1, 0, 1455},
     kProgramStrings},
    {"language before code page: 0409/04E4 reads table 040904E4",
     WithTranslations(kProgram, {{0x0409, 0x04E4}}),
     {1, 1, 0, 1455},
     kProgramStrings},
    {"the table named by the translation is missing",
     WithTranslations(kProgram, {{0x0409, 1252}}, "080404B0"),
     {1, 1, 0, 1455},
     kNoStrings},
    {"the first translation pair is used",
     WithTranslations(kProgram, {{0x0804, 936}, {0x0409, 1200}}, "080403A8"),
     {1, 1, 0, 1455},
     kProgramStrings},
    {"a later translation pair is not used",
     WithTranslations(kProgram, {{0x0409, 1200}, {0x0804, 936}}, "080403A8"),
     {1, 1, 0, 1455},
     kNoStrings},
    {"table keys compare ignoring case",
     WithTranslations(kProgram, {{0x0804, 936}}, "080403a8"),
     {1, 1, 0, 1455},
     kProgramStrings},
    {"string keys compare ignoring case, absent keys read empty",
     WithStrings(kProgram, {{"companyname", "Morvane"}, {"LEGALTRADEMARKS", "Orlentis™"}}),
     {1, 1, 0, 1455},
     ExpectedStrings({{"CompanyName", "Morvane"}, {"LegalTrademarks", "Orlentis™"}})},
    {"text outside the basic plane and an empty value",
     WithStrings(kProgram, {{"Comments", "SQL 🐘 𝄞 工具"}, {"ProductName", ""}}),
     {1, 1, 0, 1455},
     ExpectedStrings({{"Comments", "SQL 🐘 𝄞 工具"}})},
};

TEST_F(VersionFileTest, ReadsTheBlockInTheVersionSection) {
    for (const BlockCase& c : kBlockCases) {
        SCOPED_TRACE(c.name);
        // Every iteration reuses the names "case", "case.bin" and "case.plain".
        const std::string file = ElfWithBlock("case", BuildVersionBlock(c.contents));
        const TFileVerInfo info(file);
        EXPECT_EQ(NumbersOf(info), c.numbers);
        EXPECT_EQ(StringsOf(info), c.strings);
        // Emptying the directory lets the next iteration reuse the same file names, because
        // copy_file in PlainElf refuses to overwrite.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
}

TEST_F(VersionFileTest, ReadsElfOfEitherClassAndByteOrder) {
    // Both classes in both byte orders, plus one machine-specific 32-bit target. The format string
    // also serves as the file name, so the names stay distinct within the loop.
    for (const std::string format :
         {"elf32-little", "elf32-big", "elf64-little", "elf64-big", "elf32-i386"}) {
        SCOPED_TRACE(format);
        const TFileVerInfo info(ElfObjectWithBlock(format, format, BuildVersionBlock(kProgram)));
        EXPECT_EQ(NumbersOf(info), (Numbers{1, 1, 0, 1455}));
        EXPECT_EQ(StringsOf(info), kProgramStrings);
    }
}

// Byte offsets of the ELF64 header fields and of the first section header's fields.
constexpr std::size_t kElf64ShoffOffset = 0x28;
constexpr std::size_t kElf64ShnumOffset = 0x3C;
constexpr std::size_t kElf64ShstrndxOffset = 0x3E;
constexpr std::size_t kElf64ShSizeOffset = 32;
constexpr std::size_t kElf64ShLinkOffset = 40;

// Assembles the value from the highest-addressed byte down. For example, bytes 0x34 0x12 at width
// 2 give 0x1234.
std::uint64_t LittleEndianAt(const Bytes& bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

// Writes the low `width` bytes of `value`, least significant first, overwriting what was there.
void PutLittleEndian(Bytes& bytes, std::size_t offset, std::size_t width, std::uint64_t value) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Files with 0xFF00 sections or more keep the section count in the first section header's
// sh_size and the names index in its sh_link.
TEST_F(VersionFileTest, ReadsExtendedSectionNumbering) {
    Bytes elf =
        ReadFile(ElfObjectWithBlock("plain.o", "elf64-little", BuildVersionBlock(kProgram)));
    // e_shoff gives the file offset of the section header table, whose first entry is section
    // header 0.
    const std::size_t tableOffset = LittleEndianAt(elf, kElf64ShoffOffset, 8);
    // Moves the real section count into section header 0's sh_size.
    PutLittleEndian(elf, tableOffset + kElf64ShSizeOffset, 8,
                    LittleEndianAt(elf, kElf64ShnumOffset, 2));
    // Moves the real names-section index into section header 0's sh_link.
    PutLittleEndian(elf, tableOffset + kElf64ShLinkOffset, 4,
                    LittleEndianAt(elf, kElf64ShstrndxOffset, 2));
    // e_shnum 0 and e_shstrndx 0xFFFF tell a reader that both values live in section header 0.
    PutLittleEndian(elf, kElf64ShnumOffset, 2, 0);
    PutLittleEndian(elf, kElf64ShstrndxOffset, 2, 0xFFFF);
    const std::string file = WriteFile("extended.o", elf);
    // Having readelf still find the section by name shows the rewritten headers are valid ELF. A
    // failure below then points at the reader, not the rewrite.
    Run("readelf -S '" + file + "' | grep -q orlentis_version");

    const TFileVerInfo info(file);
    EXPECT_EQ(NumbersOf(info), (Numbers{1, 1, 0, 1455}));
    EXPECT_EQ(StringsOf(info), kProgramStrings);
}

// Offset 40 is where the fixed part begins, after the 40-byte root header and key. Its first dword
// is the signature the reader checks.
Bytes WithSignature(Bytes block, std::uint32_t signature) {
    PutLittleEndian(block, 40, 4, signature);
    return block;
}

// The root's wValueLength cut below the size of VS_FIXEDFILEINFO.
Bytes WithShortFixedPart(Bytes block) {
    // Offset 2 is the root's wValueLength. Setting it to 48, below the 52 the builder writes,
    // makes the fixed part too short.
    PutLittleEndian(block, 2, 2, 48);
    return block;
}

// Keeps the first `size` bytes.
Bytes Truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Nothing usable: every field stays 0 or empty and nothing is thrown.
TEST_F(VersionFileTest, LeavesEverythingEmptyWithoutAUsableBlock) {
    const Bytes block = BuildVersionBlock(kProgram);
    const Bytes elfWithBlock = ReadFile(ElfWithBlock("with-block", block));
    // Each entry fails at a different stage, from opening the file, through finding the ELF
    // section, to parsing the block. The 16-byte cut keeps only the ELF identification bytes. A
    // 60-byte block ends inside the fixed part, which spans bytes 40 to 92.
    const std::map<std::string, std::string> files = {
        {"missing file", PathOf("no-such-file")},
        {"a directory", dir_.string()},
        {"empty file", WriteFile("empty", {})},
        {"not ELF", WriteFile("text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'})},
        {"ELF identification only", WriteFile("ident", Truncated(elfWithBlock, 16))},
        {"ELF without the section", PlainElf("plain")},
        {"ELF with a section whose name only begins alike",
         ElfWithBlock("longer-name", block, ".orlentis_version_old")},
        {"ELF cut before its section headers",
         WriteFile("cut", Truncated(elfWithBlock, elfWithBlock.size() / 2))},
        {"empty section", ElfWithBlock("empty-section", {})},
        {"wrong signature", ElfWithBlock("signature", WithSignature(block, 0xFEEF04BE))},
        {"fixed part too short", ElfWithBlock("short", WithShortFixedPart(block))},
        {"block cut inside the fixed part", ElfWithBlock("cut-block", Truncated(block, 60))},
        {"block of zeros", ElfWithBlock("zeros", Bytes(block.size(), 0))},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const TFileVerInfo info(file);
        EXPECT_EQ(NumbersOf(info), Numbers{});
        EXPECT_EQ(StringsOf(info), kNoStrings);
    }
}

// Finds the key with its terminator as UTF-16 and zeroes the 16-bit word 6 bytes before it. That
// word is the string node's wLength, which comes ahead of wValueLength and wType. `key` must occur
// in the block.
Bytes WithBrokenStringNode(Bytes block, const std::string& key) {
    const Bytes keyBytes = Utf16Le(key + '\0');
    const auto at = std::search(block.begin(), block.end(), keyBytes.begin(), keyBytes.end());
    PutLittleEndian(block, static_cast<std::size_t>(at - block.begin()) - 6, 2, 0);
    return block;
}

// A damaged string costs the strings from there to the end of its table, never the numbers,
// the strings before it or the translation table after it.
TEST_F(VersionFileTest, KeepsWhatTheDamageDoesNotReach) {
    // The expected result keeps CompanyName and FileDescription and drops FileVersion with
    // everything after it in the table, while the numbers stay intact.
    const Bytes block = WithBrokenStringNode(BuildVersionBlock(kProgram), "FileVersion");
    const TFileVerInfo info(ElfWithBlock("broken-string", block));
    EXPECT_EQ(NumbersOf(info), (Numbers{1, 1, 0, 1455}));
    EXPECT_EQ(StringsOf(info), ExpectedStrings({{"CompanyName", "Morvane"},
                                                {"FileDescription", "Morvane Orlentis 工具"}}));
}

// The block follows the VS_VERSIONINFO layout byte for byte, so that its offsets match what
// any reader of that layout expects, not only this program's reader.
TEST(VersionBlockLayout, FollowsTheVersionInfoLayout) {
    const Bytes block = BuildVersionBlock(kProgram);
    // At least 100 bytes, so every fixed offset read below lies inside the block.
    ASSERT_GE(block.size(), 100u);
    EXPECT_EQ(LittleEndianAt(block, 0, 2), block.size()) << "root wLength";
    // The 52 bytes of the fixed part start at offset 40, so the first child, StringFileInfo,
    // starts at 40 + 52 = 92.
    EXPECT_EQ(LittleEndianAt(block, 2, 2), 52u) << "root wValueLength";
    EXPECT_EQ(LittleEndianAt(block, 4, 2), 0u) << "root wType";
    // "VS_VERSION_INFO" is 15 characters, or 30 bytes. With the 6-byte header and a 2-byte
    // terminator that makes 38, padded to 40 where the fixed part begins.
    Bytes rootKey = Utf16Le("VS_VERSION_INFO");
    rootKey.insert(rootKey.end(), {0, 0, 0, 0}); // terminator and padding
    EXPECT_TRUE(std::equal(rootKey.begin(), rootKey.end(), block.begin() + 6));

    const std::uint32_t fixed[] = {0xFEEF04BD, 0x00010000, 0x00010001, 1455,       0x00010001,
                                   1455,       0x3F,       0,          0x00040004, 1};
    // Checks the first ten of the thirteen dwords in the 52-byte fixed part, each 4 bytes apart
    // from offset 40.
    for (std::size_t i = 0; i < std::size(fixed); ++i) {
        EXPECT_EQ(LittleEndianAt(block, 40 + 4 * i, 4), fixed[i]) << "fixed file info dword " << i;
    }

    // Offsets 94 and 96 are the second and third header words of the node at 92.
    EXPECT_EQ(LittleEndianAt(block, 92 + 2, 2), 0u) << "StringFileInfo wValueLength";
    EXPECT_EQ(LittleEndianAt(block, 92 + 4, 2), 1u) << "StringFileInfo wType";
    EXPECT_TRUE(Contains(block, Utf16Le("StringFileInfo")));

    // wLength 48 = 6 header + 24 key + 2 padding + 16 value; wValueLength 8 WCHARs with the
    // terminator; wType 1.
    Bytes companyName = {48, 0, 8, 0, 1, 0};
    const Bytes key = Utf16Le(std::string("CompanyName") + '\0');
    companyName.insert(companyName.end(), key.begin(), key.end());
    companyName.insert(companyName.end(), {0, 0});
    const Bytes value = Utf16Le(std::string("Morvane") + '\0');
    companyName.insert(companyName.end(), value.begin(), value.end());
    const auto at = std::search(block.begin(), block.end(), companyName.begin(), companyName.end());
    ASSERT_NE(at, block.end());
    // Child nodes start on 32-bit boundaries, so the matched node's offset must be a multiple of
    // four.
    EXPECT_EQ((at - block.begin()) % 4, 0);

    // The Translation var closes the block: wLength 36, 4 value bytes, binary, 0x0804 then 1200.
    Bytes translation = {36, 0, 4, 0, 0, 0};
    const Bytes translationKey = Utf16Le(std::string("Translation") + '\0');
    translation.insert(translation.end(), translationKey.begin(), translationKey.end());
    // The 6-byte header plus the 24-byte key make 30 bytes, so two zero bytes pad to 32. The value
    // follows as two little-endian words, 0x0804 and then 0x04B0, which is 1200.
    translation.insert(translation.end(), {0, 0, 0x04, 0x08, 0xB0, 0x04});
    EXPECT_TRUE(std::equal(translation.begin(), translation.end(), block.end() - 36));
}

TEST(VersionBlockLayout, NamesTheStringTableInUpperCaseHexLanguageFirst) {
    // Each key is the language and then the code page as four upper-case hex digits apiece. For
    // example, 936 is 0x03A8, giving 080403A8.
    const std::pair<Translation, std::string> cases[] = {
        {{0x0804, 1200}, "080404B0"},
        {{0x0804, 936}, "080403A8"},
        {{0x0804, 65001}, "0804FDE9"},
        {{0x0409, 0x04E4}, "040904E4"},
    };
    for (const auto& [translation, key] : cases) {
        SCOPED_TRACE(key);
        // The key function and the built block must agree, so the block must contain the key with
        // its terminator.
        EXPECT_EQ(orl::version::StringTableKey(translation), key);
        const Bytes block = BuildVersionBlock(WithTranslations(kProgram, {translation}));
        EXPECT_TRUE(Contains(block, Utf16Le(key + '\0')));
    }
}

TEST(ProgramExecutable, CarriesTheProgramBlock) {
#ifdef ORLENTIS_EXECUTABLE
    // The build supplies the executable's path and its build number. The expected version is 1.0.0
    // with that build.
    const TFileVerInfo info(ORLENTIS_EXECUTABLE);
    EXPECT_EQ(NumbersOf(info), (Numbers{1, 0, 0, ORLENTIS_EXECUTABLE_BUILD}));
    EXPECT_EQ(StringsOf(info),
              ProgramStrings("1.0.0", "1.0.0." + std::to_string(ORLENTIS_EXECUTABLE_BUILD)));
#else
    GTEST_SKIP() << "built without the orlentis executable";
#endif
}

} // namespace
