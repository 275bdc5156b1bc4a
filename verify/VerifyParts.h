#pragma once
// The verifier's parts that an audit against a manifest shares: the checksum file read as a stream,
// where its relative names are taken, the bytes kept compactly, the names' table and the hash run.

#include "hashrun/HashRun.h"
#include "utils/ChecksumLines.h"
#include "verify/Verifier.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace tavrin {

// A checksum file larger than this is surely something else named by mistake.
inline constexpr qint64 ChecksumFileLimit = qint64(1) << 30;
// Files per run: a run's work list holds its paths as texts, so a long list is taken in windows.
inline constexpr qsizetype RunWindow = 16384;
inline constexpr std::uint32_t NoIndex = UINT32_MAX;

using TFileDone = std::function<void(qsizetype index, const TFileOutcome&)>;

// Hashes `paths` in order with the algorithms of `mask` through the report's run; `done` is called
// for each file on the run's thread; with `times` its outcome has the modification time. False
// when the task cancelled the run.
bool HashFiles(const QStringList& paths, unsigned mask, qsizetype before, qsizetype total, TVerifySink& sink,
               TVerifyTask& task, const TFileDone& done, bool times = false);

// Feeds the file to `reader` as it is read, or returns false with an errno value. Standard input
// for "-". A regular file over the limit is refused before it is read, anything else as soon as
// it has passed it.
bool ReadChecksumFile(const QString& path, bool regularOnly, TChecksumReader& reader, const TVerifyTask& task,
                      int& error);

// Where a checksum file's relative names are taken, as a prefix: its folder, or the folder asked
// for; empty for the working folder.
QByteArray NamePrefix(const QString& checksumFile, const TVerifyOptions& options);

// Bytes kept for the whole check, in blocks that never move: the names' table points into them.
class TArena {
public:
    std::uint64_t Store(QByteArrayView bytes) {
        if (Blocks_.empty() || Used_ + bytes.size() > BlockSize) {
            Blocks_.push_back(std::make_unique<char[]>(BlockSize));
            Used_ = 0;
        }
        const std::uint64_t at = (Blocks_.size() - 1) * BlockSize + Used_;
        std::memcpy(Blocks_.back().get() + Used_, bytes.data(), static_cast<std::size_t>(bytes.size()));
        Used_ += bytes.size();
        return at;
    }
    QByteArrayView View(std::uint64_t at, qsizetype size) const {
        return {Blocks_[at / BlockSize].get() + at % BlockSize, size};
    }

private:
    // Larger than any line, so that whatever one line holds fits in one block.
    static constexpr qsizetype BlockSize = qsizetype(1) << 20;
    static_assert(BlockSize > MaxChecksumLine);
    std::vector<std::unique_ptr<char[]>> Blocks_;
    qsizetype Used_ = 0;
};

// The hash of a name for the tables below, with the process's random seed (so that no list can
// be made whose names all collide) and `salt`.
std::size_t NameHash(QByteArrayView name, std::size_t salt = 0);

// A checksum file's names, each once: open addressing over indexes of the paths, which hold the
// names. Four bytes a slot, at most half of them used.
class TNameTable {
public:
    template <typename TNameOf>
    std::uint32_t Find(QByteArrayView name, std::size_t hash, const TNameOf& nameOf) const {
        if (Slots_.empty())
            return NoIndex;
        for (std::size_t i = hash & (Slots_.size() - 1);; i = (i + 1) & (Slots_.size() - 1)) {
            if (Slots_[i] == NoIndex || nameOf(Slots_[i]) == name)
                return Slots_[i];
        }
    }
    template <typename TNameOf> void Add(std::uint32_t path, std::size_t hash, const TNameOf& nameOf) {
        if (2 * (Count_ + 1) > Slots_.size()) {
            std::vector<std::uint32_t> old(std::max<std::size_t>(64, 2 * Slots_.size()), NoIndex);
            old.swap(Slots_);
            for (std::uint32_t p : old) {
                if (p != NoIndex)
                    Put(p, NameHash(nameOf(p)));
            }
        }
        Put(path, hash);
        ++Count_;
    }

private:
    void Put(std::uint32_t path, std::size_t hash) {
        std::size_t i = hash & (Slots_.size() - 1);
        while (Slots_[i] != NoIndex)
            i = (i + 1) & (Slots_.size() - 1);
        Slots_[i] = path;
    }

    std::vector<std::uint32_t> Slots_;
    std::size_t Count_ = 0;
};

} // namespace tavrin
