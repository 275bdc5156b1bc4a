#pragma once
// What a run found for one entry of the work list: the file's facts and digests, or why it could
// not be hashed. The run hands these out; the wording of the report is ReportText's alone.

#include "hashlib/HashLib.h"
#include "platform/pe/VersionInfo.h"

#include <QString>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>

namespace tavrin {

struct TFileOutcome {
    enum TKind : std::uint8_t {
        Opened,     // opened and sized; the header's facts are set, the end is still to come
        NotHashed,  // no algorithm is selected: the header is all there is
        Hashed,     // every selected digest was computed over the whole file
        OpenFailed, // Error: why it could not be opened
        SizeFailed, // Error: why its size could not be read
        ReadFailed, // Error: why a read failed in the middle; the digests would cover part of it
        Changed,    // the file changed while it was read: the digests match neither version
        Cancelled,  // the run was stopped while the file was read
    };

    std::int32_t Index = 0; // the entry in the work list
    QString Path;           // as the work list holds it
    TKind Kind = Opened;
    int Error = 0; // errno value of a failure

    std::int64_t Size = 0; // at the open
    // Gathered only when the report asks for them.
    std::optional<TFileVersion> Version;
    std::optional<std::time_t> ModificationTime;

    // The digests of the selected algorithms, in the table's order; set when Hashed.
    std::array<TDigestValue, AlgorithmCount> Digests;
    unsigned Computed = 0;       // bit a set when Digests[a] was computed
    std::uint32_t ElapsedMs = 0; // from the first read to the last digest

    bool HasDigest(int algorithm) const { return (Computed >> algorithm) & 1u; }
    // Whether the file's header was reported: it was opened and sized.
    bool WasOpened() const { return Kind != OpenFailed && Kind != SizeFailed; }
};

} // namespace tavrin
