#pragma once
// What the report knows of its files' digests, kept beside its text: which file, which algorithm,
// the digest's bytes. The compare box asks it, so that a verdict rests on what was computed, not
// on text a file's name could imitate.

#include "hashlib/Algorithms.h"
#include "hashlib/HashLib.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tavrin {

// One hashed file of the report: its name as the report shows it and its computed digests.
struct TReportDigest {
    QString Name;
    unsigned Computed = 0; // bit a set when Digests[a] was computed
    std::array<TDigestValue, AlgorithmCount> Digests;
};

class TReportDigests {
public:
    // A file of the report, as Find gives it.
    struct TRef {
        std::uint32_t Segment;
        std::uint32_t Record;
    };

    void Append(const std::vector<TReportDigest>& files);
    void Clear();
    bool IsEmpty() const { return Segments_.empty(); }
    // Bit a set when some file of the report has a digest of algorithm a.
    unsigned Algorithms() const;
    // The files whose digest of `algorithm` is `digest`, in the report's order.
    std::vector<TRef> Find(int algorithm, const TDigestValue& digest) const;
    QString Name(TRef ref) const;

private:
    // Files with the same digests computed, one after the other: their digests side by side in one
    // array (Stride bytes each) and their names in another. About 200 bytes a file with all five
    // algorithms and a name of 60 bytes, a fifth or less of what the view holds of its text.
    struct TSegment {
        unsigned Mask = 0;
        std::array<int, AlgorithmCount> Offset{};
        int Stride = 0;
        QByteArray Digests;
        QByteArray Names; // their bytes as paths, one after the other
        std::vector<qsizetype> NameEnds;
    };
    // Files per segment, at most.
    static constexpr std::size_t SegmentFiles = 4096;
    std::vector<TSegment> Segments_;
};

} // namespace tavrin
