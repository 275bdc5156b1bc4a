#pragma once
// A large file read through a ring of blocks: a reader thread fills each block once every digest
// is done with it, and each digest goes through the blocks in pieces at its own pace, on whichever
// thread takes the piece. The ring is guarded by its holder's mutex (the engine's).

#include "hashlib/HashLib.h"
#include "hashrun/RunState.h"
#include "platform/BlockBuffer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrin {

class TFile;

// Blocks of a large file in memory at once: one being read, the others being hashed.
inline constexpr int RingSlots = 4;
// A digest takes a block in pieces, so that two threads share the five digests evenly.
inline constexpr std::uint32_t PieceBytes = 1024 * 1024;
// A reader that hashes reads a block in pieces that stay in the core's own cache until hashed.
inline constexpr std::uint32_t ReaderPieceBytes = 256 * 1024;

// One read of a large file, as the worker reports it.
struct TRead {
    std::int64_t Bytes = 0; // -1: failed
    int Error = 0;
    bool Last = false;
    bool Changed = false;
};

struct TSlot {
    std::unique_ptr<TBlockBuffer> Buffer;
    std::int64_t Seq = -1; // the read it holds
    std::uint32_t Bytes = 0;
    bool Last = false;
    int Pending = 0; // digests still to go through it, plus the worker's block step
};

// One digest's way through the ring.
struct TLane {
    THashContext* Context = nullptr;
    std::int64_t Seq = 0;
    std::uint32_t Offset = 0;
    bool Busy = false;
    bool Done = false;
};

struct TRing {
    bool Active = false;
    bool Abort = false;
    bool InReader = false;
    TSlot Slots[RingSlots];
    std::vector<TLane> Lanes;
    std::deque<TRead> Reads; // reads the worker has not taken yet
    int InFlight = 0;        // pieces being hashed

    // Gets ready for a file whose digests are `contexts` (lock held). With `inReader` the reader
    // thread hashes each piece as it reads it, and the blocks wait only for the worker's step.
    void Start(const std::vector<THashContext*>& contexts, bool inReader = false);
    // Hashes one piece for the digest furthest behind, when one is ready; `lock` is released
    // during the work. False when none is.
    bool HashPiece(std::unique_lock<std::mutex>& lock, std::condition_variable& cv);
    // The reader thread: reads `file` into each slot once every digest and the worker are done
    // with it, until the file's end or Abort. `blockRead` runs after each read but the last, lock
    // not held, unless the reader hashes.
    void ReadAll(TFile& file, std::mutex& m, std::condition_variable& cv,
                 const std::function<void()>& blockRead);

private:
    TLane* PickLane();
};

} // namespace tavrin
