/*
 * Hashes a file with a single read, or leaves it to another path. RunJob opens and sizes the file,
 * declines it or reads it into the kit's buffer, and feeds the selected digests. Each early return
 * leaves either Declined or a failure Kind behind; only FinishDigests marks the outcome Hashed.
 * The digest steps take the contexts as a parameter, so they hold no state of their own.
 */
#include "hashrun/SmallFiles.h"

#include "platform/FileIo.h"
#include "platform/TickCount.h"
#include "platform/pe/VersionInfo.h"

namespace tavrin {

void GatherFacts(const TFile& file, const TReportOptions& options, TFileOutcome& outcome) {
    if (options.Ver && file.IsRegular())
        outcome.Version = ReadFileVersion(file.Handle(), static_cast<std::uint64_t>(outcome.Size));
    if (options.Time && file.HasModificationTime())
        outcome.ModificationTime = file.ModificationTime();
}

void StartDigests(std::array<THashContext, AlgorithmCount>& contexts, const TReportOptions& options) {
    for (int a = 0; a < AlgorithmCount; ++a)
        if (options.Calc[a])
            HashInit(contexts[a], Algorithms[a].Id);
}

void FinishDigests(std::array<THashContext, AlgorithmCount>& contexts, const TReportOptions& options,
                   std::uint32_t startTick, TFileOutcome& outcome) {
    for (int a = 0; a < AlgorithmCount; ++a) {
        if (options.Calc[a]) {
            outcome.Digests[a] = HashFinalKeep(contexts[a]);
            // One bit per algorithm index: digests 0 and 2 set bits worth 1 and 4.
            outcome.Computed |= 1u << a;
        }
    }
    outcome.ElapsedMs = TickDiff(startTick, GetTickCount());
    outcome.Kind = TFileOutcome::Hashed;
}

void RunJob(TJob& job, TKit& kit, const TReportOptions& options) {
    TFileOutcome& o = job.Outcome;
    TFile file;
    if (!file.Open(o.Path, o.Error)) {
        o.Kind = TFileOutcome::OpenFailed;
        return;
    }
    if (!file.Size(o.Size, o.Error)) {
        o.Kind = TFileOutcome::SizeFailed;
        return;
    }
    // Files that need more than one read go through the ring in their turn.
    if (file.ReadsToEnd() || o.Size >= HASH_BLOCK_SIZE || !kit.Buffer.Data()) {
        job.Declined = true;
        return;
    }
    GatherFacts(file, options, o);
    StartDigests(kit.Contexts, options);
    // Taken after the facts are gathered, so ElapsedMs covers reading and hashing but not the
    // version lookup.
    const std::uint32_t startTick = GetTickCount();
    const std::int64_t n = file.Read(kit.Buffer.Data(), HASH_BLOCK_SIZE, o.Error);
    if (n < 0) {
        o.Kind = TFileOutcome::ReadFailed;
        return;
    }
    job.Bytes = n;
    // An empty file skips the updates and still gets its digests, those of no input.
    if (n > 0)
        for (int a = 0; a < AlgorithmCount; ++a)
            if (options.Calc[a])
                HashUpdate(kit.Contexts[a], kit.Buffer.Data(), static_cast<std::uint32_t>(n));
    // Checked after the read and before the digests are finished, so a file altered meanwhile
    // reports Changed and no digest.
    if (file.ChangedSinceOpen()) {
        o.Kind = TFileOutcome::Changed;
        return;
    }
    FinishDigests(kit.Contexts, options, startTick, o);
}

} // namespace tavrin
