#pragma once
// The counters of a run that its progress steps read, and the bar's arithmetic over them.

#include "hashlib/Algorithms.h"
#include "hashlib/HashLib.h"

#include <array>
#include <cstdint>

namespace tavrin {

inline constexpr std::uint32_t HASH_BLOCK_SIZE = 0x640000;

// State shared by the worker, its block tasks and the UI steps of one run.
struct TRunState {
    TRunState();
    ~TRunState();
    TRunState(const TRunState&) = delete;
    TRunState& operator=(const TRunState&) = delete;

    // The digests of a file read through the ring (Md5Ctx … Crc32Ctx), in the table's order.
    std::array<THashContext, AlgorithmCount> Contexts;
    std::int32_t iCount = 0;
    std::int32_t FileCount = 0;
    std::int64_t nFileSize = 0;
    std::int64_t nProgressPos = 0;
    std::int64_t BytesBefore = 0; // bytes read of the entries before the current one
    std::uint32_t BytesRead = 0;  // bytes of the block of the last block progress step
};

// Bar position after a file that failed to open or to give its size.
double FileFailureFormula(const TRunState& run);
// Bar position after a hashed block: the finished files plus the share read of the current one.
double BlockFormula(const TRunState& run);
// Bytes read so far by the run: the entries done and the current one's progress.
inline std::int64_t BytesDone(const TRunState& run) {
    return run.BytesBefore + run.nProgressPos;
}
// Nearest integer, halfway cases to the even one.
std::int64_t RoundPosition(double value);
// What a bar with the range 0..100 shows for a position.
inline std::int64_t ClampPosition(std::int64_t pos) {
    return pos < 0 ? 0 : pos > 100 ? 100 : pos;
}

} // namespace tavrin
