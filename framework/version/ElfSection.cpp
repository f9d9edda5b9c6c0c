/*
 * Finds a named section in an ELF file and returns its bytes. ReadElfSection reads the 16
 * identification bytes and picks the 32- or 64-bit field layout and the byte order from them. It
 * then reads the full header, the section header table and the section-name string table through
 * ElfFile, which checks every read against the file size. Each section's name offset is matched
 * against the string table, and the contents of the first match are read. Any failed or
 * out-of-range step ends the lookup with nullopt.
 */
#include "ElfSection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace orl::framework {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kElfClass32 = 1;
constexpr std::uint8_t kElfClass64 = 2;
constexpr std::uint8_t kElfDataLittle = 1;
constexpr std::uint8_t kElfDataBig = 2;
constexpr std::uint32_t kSectionNoBits = 8;
// A names-index value that sends the reader to the first section header's link field for the true
// index.
constexpr std::uint16_t kSectionIndexExtended = 0xFFFF;

// Where the fields this reader needs sit in the two ELF classes.
struct ElfLayout {
    std::size_t headerSize;
    std::size_t shoffOffset, shoffWidth;
    std::size_t shentsizeOffset, shnumOffset, shstrndxOffset;
    std::size_t sectionHeaderSize;
    std::size_t shOffsetOffset, shSizeOffset, shLinkOffset, addressWidth;
};

// The ELF32 header is 52 bytes, with a 4-byte table offset at 0x20. Each section header is 40
// bytes, with its offset, size and link at 16, 20 and 24.
constexpr ElfLayout kElf32{52, 0x20, 4, 0x2E, 0x30, 0x32, 40, 16, 20, 24, 4};
// ELF64 widens the table offset and the section offset and size to 8 bytes, which moves every
// field after them.
constexpr ElfLayout kElf64{64, 0x28, 8, 0x3A, 0x3C, 0x3E, 64, 24, 32, 40, 8};

// Holds only the section header fields this lookup uses; all other fields are skipped while
// parsing.
struct SectionHeader {
    std::uint32_t nameOffset = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

// A random-access reader over one file. Its size is measured once at construction, and each Read
// is checked against that size.
class ElfFile {
public:
    explicit ElfFile(const std::string& path) : in_(path, std::ios::binary) {
        // A failed open or a failed tellg leaves fileSize_ at 0, so any later Read of a non-empty
        // range fails.
        if (in_) {
            in_.seekg(0, std::ios::end);
            const std::streamoff end = in_.tellg();
            fileSize_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        }
    }

    // The bytes at [offset, offset + size), or nullopt when they lie outside the file.
    std::optional<Bytes> Read(std::uint64_t offset, std::uint64_t size) {
        // The test is written as size > fileSize_ - offset so that offset + size cannot overflow.
        // For example, offset 10 with size UINT64_MAX in a 100-byte file is rejected here.
        if (offset > fileSize_ || size > fileSize_ - offset) {
            return std::nullopt;
        }
        Bytes bytes(size);
        // Clears any fail or eof flags left by an earlier failed read, since seekg and read do
        // nothing on a failed stream.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        // A short read fails here rather than returning a partly filled buffer.
        if (!in_) {
            return std::nullopt;
        }
        return bytes;
    }

private:
    std::ifstream in_;
    std::uint64_t fileSize_ = 0;
};

// Reads an unsigned integer of `width` bytes in the file's byte order. Callers pass widths of 2, 4
// or 8 and must keep offset + width within `bytes`.
class FieldReader {
public:
    explicit FieldReader(bool bigEndian) : bigEndian_(bigEndian) {}

    std::uint64_t operator()(const Bytes& bytes, std::size_t offset, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // For bytes 12 34 at offset 0 with width 2, big-endian gives 0x1234. Little-endian
            // takes index 1 first and gives 0x3412.
            const std::size_t index = bigEndian_ ? offset + i : offset + width - 1 - i;
            value = value << 8 | bytes[index];
        }
        return value;
    }

private:
    bool bigEndian_;
};

// Decodes one entry starting at `start`. The name and type are always the first two 4-byte words,
// while the positions of offset, size and link depend on the class.
SectionHeader ParseSectionHeader(const Bytes& table, std::size_t start, const ElfLayout& layout,
                                 const FieldReader& field) {
    return {
        .nameOffset = static_cast<std::uint32_t>(field(table, start, 4)),
        .type = static_cast<std::uint32_t>(field(table, start + 4, 4)),
        .offset = field(table, start + layout.shOffsetOffset, layout.addressWidth),
        .size = field(table, start + layout.shSizeOffset, layout.addressWidth),
        .link = static_cast<std::uint32_t>(field(table, start + layout.shLinkOffset, 4)),
    };
}

// namesIndex selects the entry in `sections` that holds the section names; ReadSectionTable keeps
// it below sections.size().
struct SectionTable {
    std::vector<SectionHeader> sections;
    std::uint64_t namesIndex = 0;
};

// Reads only the first entry, to resolve an extended count or names index before the table size is
// known.
std::optional<SectionHeader> ReadFirstSectionHeader(ElfFile& file, std::uint64_t tableOffset,
                                                    const ElfLayout& layout,
                                                    const FieldReader& field) {
    const auto bytes = file.Read(tableOffset, layout.sectionHeaderSize);
    if (!bytes) {
        return std::nullopt;
    }
    return ParseSectionHeader(*bytes, 0, layout, field);
}

// Reads the section header table. Files with more sections than the header fields can
// count keep the true count and names index in the first section header.
std::optional<SectionTable> ReadSectionTable(ElfFile& file, const Bytes& header,
                                             const ElfLayout& layout, const FieldReader& field) {
    const std::uint64_t tableOffset = field(header, layout.shoffOffset, layout.shoffWidth);
    const std::uint64_t entrySize = field(header, layout.shentsizeOffset, 2);
    std::uint64_t count = field(header, layout.shnumOffset, 2);
    std::uint64_t namesIndex = field(header, layout.shstrndxOffset, 2);
    // A zero offset means the file has no table. An entry size below the layout's header size
    // would make ParseSectionHeader read past each entry.
    if (tableOffset == 0 || entrySize < layout.sectionHeaderSize) {
        return std::nullopt;
    }
    // For example, a count of 0 takes its value from the first header's size field, and a names
    // index of 0xFFFF takes the first header's link.
    if (count == 0 || namesIndex == kSectionIndexExtended) {
        const auto first = ReadFirstSectionHeader(file, tableOffset, layout, field);
        if (!first) {
            return std::nullopt;
        }
        count = count == 0 ? first->size : count;
        namesIndex = namesIndex == kSectionIndexExtended ? first->link : namesIndex;
    }
    // entrySize is nonzero here because it is at least the header size, so the division is valid,
    // and the test stops count * entrySize from wrapping.
    if (count == 0 || namesIndex >= count || count > UINT64_MAX / entrySize) {
        return std::nullopt;
    }
    const auto table = file.Read(tableOffset, count * entrySize);
    if (!table) {
        return std::nullopt;
    }
    SectionTable result;
    result.namesIndex = namesIndex;
    // count is bounded at this point, because the read of count * entrySize bytes succeeded inside
    // the file.
    result.sections.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Entries are stepped by entrySize rather than the layout size, so larger entries are
        // accepted. Each parse stays inside the table because entrySize is at least the header
        // size.
        result.sections.push_back(ParseSectionHeader(*table, i * entrySize, layout, field));
    }
    return result;
}

std::optional<Bytes> ReadContents(ElfFile& file, const SectionHeader& section) {
    // The size of such a section does not describe bytes in the file, so reading it could fail or
    // return unrelated data.
    if (section.type == kSectionNoBits) {
        return Bytes{};
    }
    return file.Read(section.offset, section.size);
}

// True when the string at `offset` is exactly `wanted` followed by a NUL. The <= test leaves room
// for the terminator: with 10 name bytes, offset 4 and a 5-character name, 6 <= 5 is false, so
// bytes 4 to 8 are compared and byte 9 must be NUL. A 6-character name is rejected.
bool NameMatches(const Bytes& names, std::uint32_t offset, std::string_view wanted) {
    if (offset >= names.size() || names.size() - offset <= wanted.size()) {
        return false;
    }
    return std::memcmp(names.data() + offset, wanted.data(), wanted.size()) == 0 &&
           names[offset + wanted.size()] == 0;
}

// The layout for a file's identification bytes; nullptr when they are not ELF's.
const ElfLayout* LayoutFor(const Bytes& ident) {
    static constexpr std::array<std::uint8_t, 4> kMagic{0x7F, 'E', 'L', 'F'};
    // The caller passes 16 bytes, so the 4-byte magic comparison and the reads of bytes 4 and 5
    // stay in range.
    if (!std::equal(kMagic.begin(), kMagic.end(), ident.begin())) {
        return nullptr;
    }
    const std::uint8_t byteOrder = ident[5];
    if (byteOrder != kElfDataLittle && byteOrder != kElfDataBig) {
        return nullptr;
    }
    switch (ident[4]) {
    case kElfClass32:
        return &kElf32;
    case kElfClass64:
        return &kElf64;
    default:
        return nullptr;
    }
}

} // namespace

std::optional<Bytes> ReadElfSection(const std::string& path, std::string_view sectionName) {
    ElfFile file(path);
    // The identification bytes are read first, because the class they give decides how large the
    // full header read must be.
    const auto ident = file.Read(0, 16);
    if (!ident) {
        return std::nullopt;
    }
    const ElfLayout* layout = LayoutFor(*ident);
    if (layout == nullptr) {
        return std::nullopt;
    }
    const auto header = file.Read(0, layout->headerSize);
    if (!header) {
        return std::nullopt;
    }
    // Byte 5 has already passed LayoutFor, so any value other than big-endian here means
    // little-endian.
    const FieldReader field((*ident)[5] == kElfDataBig);
    const auto table = ReadSectionTable(file, *header, *layout, field);
    if (!table) {
        return std::nullopt;
    }
    // ReadSectionTable checked that namesIndex is below the section count, so this index is in
    // range.
    const auto names = ReadContents(file, table->sections[table->namesIndex]);
    if (!names) {
        return std::nullopt;
    }
    // Sections are tried in table order, and the first one with a matching name is returned.
    for (const SectionHeader& section : table->sections) {
        if (NameMatches(*names, section.nameOffset, sectionName)) {
            // If this section's bytes cannot be read the result is nullopt; later sections with
            // the same name are not tried.
            return ReadContents(file, section);
        }
    }
    return std::nullopt;
}

} // namespace orl::framework
