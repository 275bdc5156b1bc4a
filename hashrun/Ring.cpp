#include "hashrun/Ring.h"

#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>

namespace tavrin {

void TRing::Start(const std::vector<THashContext*>& contexts, bool inReader) {
    InReader = inReader;
    Lanes.clear();
    for (THashContext* context : contexts)
        Lanes.push_back(TLane{context});
    for (TSlot& slot : Slots) {
        // Taken at the run's first large file and kept to its end: mapping 25 MiB per file would
        // cost more than hashing a file of two blocks. Huge pages: every digest walks every
        // block, and a cold block is read into it past the page cache, which pins each of its
        // pages for the transfer.
        if (!slot.Buffer)
            slot.Buffer = std::make_unique<TBlockBuffer>(HASH_BLOCK_SIZE, true);
        slot.Seq = -1;
        slot.Pending = 0;
    }
    Reads.clear();
    Abort = false;
    Active = true;
}

// The digest furthest behind among those whose next piece is read and that nobody hashes.
TLane* TRing::PickLane() {
    TLane* best = nullptr;
    std::int64_t bestPos = 0;
    for (TLane& lane : Lanes) {
        if (lane.Busy || lane.Done)
            continue;
        const TSlot& slot = Slots[lane.Seq % RingSlots];
        if (slot.Seq != lane.Seq)
            continue;
        if (slot.Bytes == 0) {
            // The end, or a failed read: nothing more for this digest.
            lane.Done = true;
            continue;
        }
        const std::int64_t pos = lane.Seq * static_cast<std::int64_t>(HASH_BLOCK_SIZE) + lane.Offset;
        if (!best || pos < bestPos) {
            best = &lane;
            bestPos = pos;
        }
    }
    return best;
}

bool TRing::HashPiece(std::unique_lock<std::mutex>& lock, std::condition_variable& cv) {
    if (!Active || Abort || InReader)
        return false;
    TLane* lane = PickLane();
    if (!lane)
        return false;
    TSlot& slot = Slots[lane->Seq % RingSlots];
    const std::uint32_t n = std::min(PieceBytes, slot.Bytes - lane->Offset);
    const unsigned char* data = slot.Buffer->Data() + lane->Offset;
    lane->Busy = true;
    ++InFlight;
    lock.unlock();
    HashUpdate(*lane->Context, data, n);
    lock.lock();
    --InFlight;
    lane->Busy = false;
    lane->Offset += n;
    if (lane->Offset == slot.Bytes) {
        --slot.Pending;
        lane->Offset = 0;
        if (slot.Last)
            lane->Done = true;
        else
            ++lane->Seq;
        // Within a block this thread goes on itself; at its end the worker may have a step to
        // make and the digest a read block to go on with.
        cv.notify_all();
    } else if (Abort && InFlight == 0) {
        cv.notify_all(); // the worker waits for the last piece to end
    }
    return true;
}

void TRing::ReadAll(TFile& file, std::mutex& m, std::condition_variable& cv,
                    const std::function<void()>& blockRead) {
    const int lanes = static_cast<int>(Lanes.size());
    for (std::int64_t seq = 0;; ++seq) {
        TSlot& slot = Slots[seq % RingSlots];
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return Abort || slot.Pending == 0; });
            if (Abort)
                return;
        }
        TRead read;
        // A reader that hashes is the only one to look at a block: one buffer serves them all,
        // and its start stays in the cache.
        unsigned char* const into = (InReader ? Slots[0] : slot).Buffer->Data();
        if (!into) {
            read = {-1, ENOMEM, true, false};
        } else if (InReader) {
            read.Bytes =
                file.ReadBlock(into, HASH_BLOCK_SIZE, read.Error, ReaderPieceBytes,
                               [this](const unsigned char* data, std::size_t n) {
                                   for (TLane& lane : Lanes)
                                       HashUpdate(*lane.Context, data, static_cast<std::uint32_t>(n));
                               });
        } else {
            read.Bytes = file.ReadBlock(into, HASH_BLOCK_SIZE, read.Error);
        }
        read.Last = read.Bytes < static_cast<std::int64_t>(HASH_BLOCK_SIZE);
        if (read.Last && read.Bytes >= 0)
            read.Changed = file.ChangedSinceOpen();
        {
            std::lock_guard lock(m);
            slot.Seq = seq;
            slot.Bytes = read.Bytes > 0 ? static_cast<std::uint32_t>(read.Bytes) : 0;
            slot.Last = read.Last;
            slot.Pending = (slot.Bytes > 0 && !InReader ? lanes : 0) + 1;
            Reads.push_back(read);
            cv.notify_all();
        }
        if (read.Last)
            return;
        if (!InReader)
            blockRead();
    }
}

} // namespace tavrin
