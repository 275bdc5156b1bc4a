#pragma once
// Files that fit in one block: hashed whole, ahead of their turn, by whichever thread takes them.
// Also the steps every file shares, whichever way it is read: its header's facts and its digests.

#include "hashlib/HashLib.h"
#include "hashrun/RunState.h"
#include "platform/BlockBuffer.h"
#include "utils/FileOutcome.h"
#include "utils/ReportText.h"

#include <array>
#include <cstdint>

namespace tavrin {

class TFile;

// The facts of the header that the report asks for, read through the open file.
void GatherFacts(const TFile& file, const TReportOptions& options, TFileOutcome& outcome);
// Starts the selected digests.
void StartDigests(std::array<THashContext, AlgorithmCount>& contexts, const TReportOptions& options);
// The selected digests, finished, and the time since `startTick`: the file is Hashed.
void FinishDigests(std::array<THashContext, AlgorithmCount>& contexts, const TReportOptions& options,
                   std::uint32_t startTick, TFileOutcome& outcome);

// One entry of the list to hash ahead; the worker hands out the outcome when its turn comes.
struct TJob {
    enum TState { Waiting, Running, Finished };

    TState State = Waiting;
    TFileOutcome Outcome;  // Index and Path set when it is queued
    bool Declined = false; // more than one block: read through the ring in its turn
    std::int64_t Bytes = 0;
};

// What one thread needs to hash a small file: a block buffer and the five contexts.
struct TKit {
    TKit() : Buffer(HASH_BLOCK_SIZE) {}
    TBlockBuffer Buffer;
    std::array<THashContext, AlgorithmCount> Contexts;
};

// Opens, sizes and, when it fits in one block, hashes the job's file.
void RunJob(TJob& job, TKit& kit, const TReportOptions& options);

} // namespace tavrin
