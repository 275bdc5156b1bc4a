/*
 * Stores the digests and names of hashed files in packed segments and finds files by digest.
 * Append adds each file to the last segment as a record of fixed stride, and opens a new segment
 * when the set of computed algorithms changes or the segment is full. Find scans the records and
 * returns indexes, which Name turns back into a file's name. Records are only added at the end, so
 * those indexes hold through later appends, but not past Clear.
 */
#include "mainwindow/ReportDigests.h"

#include "platform/PathCodec.h"

#include <cstring>

namespace tavrin {

namespace {

int DigestBytes(int algorithm) {
    return Algorithms[static_cast<std::size_t>(algorithm)].HexDigits / 2;
}

} // namespace

void TReportDigests::Append(const std::vector<TReportDigest>& files) {
    for (const TReportDigest& file : files) {
        // A file without digests could never be found, and so is not kept.
        if (file.Computed == 0)
            continue;
        // A segment holds a bounded number of files: one that grew with the report would be moved
        // whole, on the window's thread, each time it outgrew its memory (hundreds of
        // milliseconds at a million files).
        if (Segments_.empty() || Segments_.back().Mask != file.Computed ||
            Segments_.back().NameEnds.size() >= SegmentFiles) {
            TSegment segment;
            segment.Mask = file.Computed;
            for (int a = 0; a < AlgorithmCount; ++a) {
                // The offset is the stride so far: digests of 16, 20 and 32 bytes start at 0, 16
                // and 36, with a stride of 68.
                segment.Offset[static_cast<std::size_t>(a)] = segment.Stride;
                if ((file.Computed >> a) & 1u)
                    segment.Stride += DigestBytes(a);
            }
            segment.Digests.reserve(segment.Stride * static_cast<qsizetype>(SegmentFiles));
            segment.NameEnds.reserve(SegmentFiles);
            Segments_.push_back(std::move(segment));
        }
        TSegment& segment = Segments_.back();
        // Must go in the same order as the offsets above, or Find would compare the wrong bytes.
        for (int a = 0; a < AlgorithmCount; ++a)
            if ((file.Computed >> a) & 1u)
                segment.Digests.append(
                    reinterpret_cast<const char*>(file.Digests[static_cast<std::size_t>(a)].Bytes.data()),
                    DigestBytes(a));
        segment.Names.append(PathToBytes(file.Name));
        // Ends are cumulative: names of 5 and 7 bytes give 5 and 12. Their count is also the
        // segment's number of records.
        segment.NameEnds.push_back(segment.Names.size());
    }
}

void TReportDigests::Clear() {
    Segments_.clear();
    Segments_.shrink_to_fit();
}

unsigned TReportDigests::Algorithms() const {
    unsigned mask = 0;
    for (const TSegment& segment : Segments_)
        mask |= segment.Mask;
    return mask;
}

std::vector<TReportDigests::TRef> TReportDigests::Find(int algorithm, const TDigestValue& digest) const {
    std::vector<TRef> found;
    const int length = DigestBytes(algorithm);
    // The comparison below reads this many bytes of both digests, so another length is no match.
    if (digest.Length != length)
        return found;
    for (std::size_t s = 0; s < Segments_.size(); ++s) {
        const TSegment& segment = Segments_[s];
        // An algorithm that was not computed has an offset too, but no bytes there.
        if (!((segment.Mask >> algorithm) & 1u))
            continue;
        const char* at = segment.Digests.constData() + segment.Offset[static_cast<std::size_t>(algorithm)];
        for (std::size_t r = 0; r < segment.NameEnds.size(); ++r, at += segment.Stride)
            if (std::memcmp(at, digest.Bytes.data(), static_cast<std::size_t>(length)) == 0)
                found.push_back({static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(r)});
    }
    return found;
}

QString TReportDigests::Name(TRef ref) const {
    const TSegment& segment = Segments_[ref.Segment];
    // A name begins where the one before it ends, and the first at 0.
    const qsizetype begin = ref.Record == 0 ? 0 : segment.NameEnds[ref.Record - 1];
    const qsizetype end = segment.NameEnds[ref.Record];
    return PathFromBytes(
        std::string_view(segment.Names.constData() + begin, static_cast<std::size_t>(end - begin)));
}

} // namespace tavrin
