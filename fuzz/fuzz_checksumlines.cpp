// Fuzzes the checksum-line reader: any bytes, whole or fed in pieces, give the same entries, and
// every digest of every entry, written back as a tagged line, reads back as one entry with the
// same name and that digest alone.

#include "utils/ChecksumLines.h"

#include <cstdint>
#include <cstdlib>

using namespace tavrin;

namespace {

bool SameDigests(const TChecksumEntry& a, const TChecksumEntry& b) {
    for (int i = 0; i < AlgorithmCount; ++i) {
        if (!(a.Digests[i] == b.Digests[i]))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TChecksumList list = ParseChecksumFile(bytes);

    // The same bytes in pieces of a size the input chooses, splitting lines anywhere.
    const qsizetype piece = size == 0 ? 1 : 1 + data[0] % 13;
    TChecksumList pieced;
    TChecksumReader reader([&](const TChecksumEntry& e) { pieced.Entries.append(e); },
                           [&](int line) { pieced.MalformedLines.append(line); });
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        reader.Feed(bytes.sliced(at, std::min(piece, bytes.size() - at)));
    reader.Finish();
    if (pieced.Entries.size() != list.Entries.size() || pieced.MalformedLines != list.MalformedLines)
        std::abort();

    for (qsizetype i = 0; i < list.Entries.size(); ++i) {
        const TChecksumEntry& entry = list.Entries[i];
        if (entry.Name.isEmpty() || entry.Name.contains('\0') || entry.AlgorithmMask() == 0)
            std::abort();
        if (pieced.Entries[i].Name != entry.Name || !SameDigests(pieced.Entries[i], entry))
            std::abort();
        for (int a = 0; a < AlgorithmCount; ++a) {
            if (entry.Digests[a].IsEmpty())
                continue;
            // Escaping may double a name: a line past the reader's limit is refused by design.
            const QByteArray line = TagLine(a, entry.Name, entry.Digests[a]);
            if (line.size() - 1 > MaxChecksumLine)
                continue;
            const TChecksumList back = ParseChecksumFile(line);
            if (back.Entries.size() != 1 || !back.MalformedLines.isEmpty())
                std::abort();
            const TChecksumEntry& again = back.Entries[0];
            if (again.Name != entry.Name || again.AlgorithmMask() != 1u << a ||
                !(again.Digests[a] == entry.Digests[a]))
                std::abort();
        }
    }
    return 0;
}
