#include "platform/pe/VersionInfo.h"

#include "platform/PathCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tavrin {
namespace {

// PE layout. Offsets are from the start of the structure they belong to.
constexpr std::uint64_t kLfanewOffset = 0x3C;
constexpr std::size_t kDosHeaderSize = 0x40;
constexpr std::size_t kPeSignatureSize = 4;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kCoffNumberOfSections = 2;
constexpr std::size_t kCoffSizeOfOptionalHeader = 16;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint64_t kPe32NumberOfRvaAndSizes = 92; // data directories follow at +4
constexpr std::uint64_t kPe32PlusNumberOfRvaAndSizes = 108;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::size_t kDataDirectorySize = 8;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kMaxSections = 96; // the Windows loader refuses more
constexpr std::uint64_t kRvaSpace = std::uint64_t{1} << 32;

// Resource tree.
constexpr std::size_t kResourceDirectorySize = 16;
constexpr std::size_t kResourceEntrySize = 8;
constexpr std::size_t kResourceDataEntrySize = 16;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t kRtVersion = 16;
// Real files have a few dozen entries per level; the cap bounds the work on a hostile one.
constexpr std::uint32_t kMaxDirectoryEntries = 4096;
constexpr std::size_t kEntryBatch = 32; // entries read per call while searching a directory

// VS_VERSIONINFO: three WORDs, the key "VS_VERSION_INFO" with its NUL in UTF-16LE, padding to a
// DWORD boundary (the key has a fixed length, so the padding does too), then VS_FIXEDFILEINFO.
constexpr char16_t kVersionKey[] = u"VS_VERSION_INFO";
constexpr std::size_t kVersionKeyOffset = 6;
constexpr std::size_t kVersionKeyBytes = sizeof(kVersionKey); // includes the NUL
constexpr std::size_t kFixedInfoOffset = (kVersionKeyOffset + kVersionKeyBytes + 3) & ~std::size_t{3};
constexpr std::size_t kFixedInfoSize = 52;
constexpr std::size_t kVersionHeadSize = kFixedInfoOffset + kFixedInfoSize;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
static_assert(kFixedInfoOffset == 40 && kVersionHeadSize == 92);

// Byte-wise little-endian reads: buffers are unaligned and the host order does not matter.
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t span = 0; // bytes at virtualAddress that the file backs
    std::uint32_t rawPointer = 0;
};

// All arithmetic is on 64-bit values built from at most a few 32-bit fields, so it cannot wrap;
// whatever lies past the image or the 32-bit RVA space is simply not there.
template <class Read> class PeParser {
public:
    PeParser(const Read& read, std::uint64_t imageSize) : m_read(read), m_imageSize(imageSize) {}

    std::optional<TFileVersion> Parse() {
        std::uint64_t resourceRva = 0;
        if (!ReadHeaders(resourceRva))
            return std::nullopt;

        // The tree has exactly three levels (type, name, language), walked without recursion, so a
        // directory that points back at an ancestor cannot make this loop.
        const auto type = FindEntry(resourceRva, kRtVersion);
        if (!type || !(*type & kSubdirectoryFlag))
            return std::nullopt;
        const auto name = FindEntry(resourceRva + (*type & ~kSubdirectoryFlag), std::nullopt);
        if (!name || !(*name & kSubdirectoryFlag))
            return std::nullopt;
        const auto language = FindEntry(resourceRva + (*name & ~kSubdirectoryFlag), std::nullopt);
        if (!language || (*language & kSubdirectoryFlag))
            return std::nullopt;

        std::uint8_t dataEntry[kResourceDataEntrySize];
        if (!ReadRva(resourceRva + *language, dataEntry, sizeof dataEntry))
            return std::nullopt;
        return ReadVersionBlock(Le32(dataEntry), Le32(dataEntry + 4));
    }

private:
    bool ReadFile(std::uint64_t offset, void* dest, std::size_t length) const {
        if (offset > m_imageSize || length > m_imageSize - offset)
            return false;
        return m_read(offset, dest, length);
    }

    // File offset of the `length` bytes at `rva`, when the file data of one section holds them all.
    std::optional<std::uint64_t> MapRva(std::uint64_t rva, std::uint64_t length) const {
        for (std::size_t i = 0; i < m_sectionCount; ++i) {
            const Section& s = m_sections[i];
            if (rva < s.virtualAddress)
                continue;
            const std::uint64_t delta = rva - s.virtualAddress;
            if (delta < s.span && length <= s.span - delta)
                return std::uint64_t{s.rawPointer} + delta;
        }
        return std::nullopt;
    }

    bool ReadRva(std::uint64_t rva, void* dest, std::size_t length) const {
        const auto offset = MapRva(rva, length);
        return offset && ReadFile(*offset, dest, length);
    }

    bool ReadHeaders(std::uint64_t& resourceRva) {
        std::uint8_t dos[kDosHeaderSize];
        if (!ReadFile(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
            return false;
        const std::uint64_t pe = Le32(dos + kLfanewOffset);

        std::uint8_t coff[kPeSignatureSize + kCoffHeaderSize];
        if (!ReadFile(pe, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", kPeSignatureSize) != 0)
            return false;
        const std::size_t sectionCount = Le16(coff + kPeSignatureSize + kCoffNumberOfSections);
        const std::uint16_t optionalSize = Le16(coff + kPeSignatureSize + kCoffSizeOfOptionalHeader);
        if (sectionCount == 0 || sectionCount > kMaxSections)
            return false;

        const std::uint64_t optional = pe + sizeof coff;
        std::uint8_t magic[2];
        if (optionalSize < sizeof magic || !ReadFile(optional, magic, sizeof magic))
            return false;
        std::uint64_t countOffset = 0;
        if (Le16(magic) == kPe32Magic)
            countOffset = kPe32NumberOfRvaAndSizes;
        else if (Le16(magic) == kPe32PlusMagic)
            countOffset = kPe32PlusNumberOfRvaAndSizes;
        else
            return false;

        // NumberOfRvaAndSizes, then the directories up to and including the resource one; all of it
        // must lie inside the optional header the COFF header declares.
        std::uint8_t directories[4 + (kResourceDirectoryIndex + 1) * kDataDirectorySize];
        if (countOffset + sizeof directories > optionalSize ||
            !ReadFile(optional + countOffset, directories, sizeof directories))
            return false;
        if (Le32(directories) <= kResourceDirectoryIndex)
            return false;
        const std::uint8_t* resource = directories + 4 + kResourceDirectoryIndex * kDataDirectorySize;
        resourceRva = Le32(resource);
        if (resourceRva == 0 || Le32(resource + 4) == 0)
            return false;

        std::uint8_t table[kMaxSections * kSectionHeaderSize];
        if (!ReadFile(optional + optionalSize, table, sectionCount * kSectionHeaderSize))
            return false;
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const std::uint8_t* h = table + i * kSectionHeaderSize;
            const std::uint32_t virtualSize = Le32(h + 8);
            const std::uint32_t virtualAddress = Le32(h + 12);
            const std::uint32_t rawSize = Le32(h + 16);
            const std::uint32_t rawPointer = Le32(h + 20);
            // Only the part backed by file data counts: raw data past VirtualSize is not mapped, and
            // past SizeOfRawData the loader supplies zeros that are not in the file. Some linkers
            // write a VirtualSize of 0; the raw size stands then.
            std::uint64_t span = rawPointer == 0 ? 0 : rawSize;
            if (virtualSize != 0)
                span = std::min<std::uint64_t>(span, virtualSize);
            span = std::min(span, kRvaSpace - virtualAddress);
            m_sections[m_sectionCount++] = {virtualAddress, static_cast<std::uint32_t>(span), rawPointer};
        }
        return true;
    }

    // The OffsetToData of the directory entry at `directoryRva` with ID `id`, or of its first entry
    // when no ID is asked for. The whole entry array must be present.
    std::optional<std::uint32_t> FindEntry(std::uint64_t directoryRva,
                                           std::optional<std::uint32_t> id) const {
        std::uint8_t header[kResourceDirectorySize];
        if (!ReadRva(directoryRva, header, sizeof header))
            return std::nullopt;
        const std::uint32_t named = Le16(header + 12);
        const std::uint32_t total = named + Le16(header + 14);
        if (total == 0 || total > kMaxDirectoryEntries)
            return std::nullopt;
        const std::uint64_t entriesRva = directoryRva + kResourceDirectorySize;
        const auto entries = MapRva(entriesRva, std::uint64_t{total} * kResourceEntrySize);
        if (!entries)
            return std::nullopt;

        // Named entries come first; an ID is only ever looked for among the ID entries, since a
        // name's offset could look like any ID once its flag bit is ignored.
        const std::uint32_t first = id ? named : 0;
        const std::uint32_t end = id ? total : 1;
        std::uint8_t batch[kEntryBatch * kResourceEntrySize];
        for (std::uint32_t i = first; i < end;) {
            const std::uint32_t count = std::min<std::uint32_t>(end - i, kEntryBatch);
            if (!ReadFile(*entries + std::uint64_t{i} * kResourceEntrySize, batch,
                          count * kResourceEntrySize))
                return std::nullopt;
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint8_t* e = batch + k * kResourceEntrySize;
                if (!id || Le32(e) == *id)
                    return Le32(e + 4);
            }
            i += count;
        }
        return std::nullopt;
    }

    std::optional<TFileVersion> ReadVersionBlock(std::uint32_t rva, std::uint32_t size) const {
        if (size < kVersionHeadSize)
            return std::nullopt;
        const auto offset = MapRva(rva, size); // the whole resource, not just the part read
        std::uint8_t b[kVersionHeadSize];
        if (!offset || !ReadFile(*offset, b, sizeof b))
            return std::nullopt;

        const std::uint16_t length = Le16(b);
        const std::uint16_t valueLength = Le16(b + 2);
        if (length < kVersionHeadSize || length > size)
            return std::nullopt;
        if (valueLength < kFixedInfoSize || kFixedInfoOffset + valueLength > length)
            return std::nullopt;
        for (std::size_t i = 0; i < std::size(kVersionKey); ++i) {
            if (Le16(b + kVersionKeyOffset + 2 * i) != kVersionKey[i])
                return std::nullopt;
        }
        const std::uint8_t* fixed = b + kFixedInfoOffset;
        if (Le32(fixed) != kFixedInfoSignature)
            return std::nullopt;
        const std::uint32_t ms = Le32(fixed + 8);
        const std::uint32_t ls = Le32(fixed + 12);
        return TFileVersion{static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms),
                            static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls)};
    }

    const Read& m_read;
    const std::uint64_t m_imageSize;
    Section m_sections[kMaxSections];
    std::size_t m_sectionCount = 0;
};

template <class Read> std::optional<TFileVersion> Parse(const Read& read, std::uint64_t imageSize) {
    return PeParser<Read>(read, imageSize).Parse();
}

} // namespace

std::optional<TFileVersion> ParsePeFileVersion(const TReadAt& readAt, std::uint64_t imageSize) {
    if (!readAt)
        return std::nullopt;
    return Parse(readAt, imageSize);
}

std::optional<TFileVersion> ParsePeFileVersion(const void* data, std::size_t size) {
    if (data == nullptr)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The parser has checked the range against `size` already.
    const auto read = [bytes](std::uint64_t offset, void* dest, std::size_t length) {
        std::memcpy(dest, bytes + offset, length);
        return true;
    };
    return Parse(read, size);
}

std::optional<TFileVersion> ReadFileVersion(int fd, std::uint64_t size) {
    if (size == 0)
        return std::nullopt;
    // pread leaves the file position alone, so a run can ask in the middle of its own reading.
    const TReadAt readAt = [fd](std::uint64_t offset, void* dest, std::size_t length) {
        auto* out = static_cast<std::uint8_t*>(dest);
        while (length > 0) {
            if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
                return false;
            const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) // an error, or the file shrank under us
                return false;
            out += n;
            offset += static_cast<std::uint64_t>(n);
            length -= static_cast<std::size_t>(n);
        }
        return true;
    };
    return ParsePeFileVersion(readAt, size);
}

std::optional<TFileVersion> ReadFileVersion(const QString& path) {
    const QByteArray name = PathToBytes(path);
    if (name.isEmpty() || name.contains('\0'))
        return std::nullopt;

    // Look before opening: opening a device can act on it (a tape drive rewinds when closed).
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;

    // O_NONBLOCK: should the name have been swapped for a FIFO since, open must not wait for a writer.
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;

    std::optional<TFileVersion> version;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        version = ReadFileVersion(fd, static_cast<std::uint64_t>(st.st_size));
    ::close(fd);
    return version;
}

} // namespace tavrin
