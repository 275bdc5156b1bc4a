/*
 * Turns paths into compact records and back. append picks one of three forms for a path: raw
 * UTF-16 units, whole UTF-8, or a bare name plus the index of its folder. Add then writes the
 * bytes, their end offset and that tag to the last block. at undoes the form the tag names, so the
 * two sides must change together.
 */
#include "hashrun/PathList.h"

#include <cstring>

namespace tavrin {

// Index 1500 is entry 476 of block 1. The caller keeps the index below size().
QString TPathList::at(qsizetype index) const {
    const TBlock& block = *Blocks_[static_cast<std::size_t>(index / BlockPaths)];
    const auto i = static_cast<std::size_t>(index % BlockPaths);
    const std::size_t from = i ? block.Ends[i - 1] : 0;
    const char* bytes = block.Names.data() + from;
    const auto size = static_cast<qsizetype>(block.Ends[i] - from);
    const std::uint32_t folder = block.Folder[i];
    if (folder == Utf16) {
        QString path(size / 2, Qt::Uninitialized);
        std::memcpy(path.data(), bytes, static_cast<std::size_t>(size));
        return path;
    }
    if (folder == Whole)
        return QString::fromUtf8(bytes, size);
    return Folders_[folder] + QString::fromUtf8(bytes, size);
}

void TPathList::Add(std::string_view bytes, std::uint32_t folder) {
    // True at counts 0, 1024, 2048 and so on, so each block but the last holds exactly BlockPaths
    // entries, which the division in at relies on.
    if (Count_ % BlockPaths == 0) {
        // The full block gives back its spare room.
        if (!Blocks_.empty())
            Blocks_.back()->Names.shrink_to_fit();
        Blocks_.push_back(std::make_unique<TBlock>());
        Blocks_.back()->Ends.reserve(BlockPaths);
        Blocks_.back()->Folder.reserve(BlockPaths);
    }
    TBlock& block = *Blocks_.back();
    block.Names.append(bytes);
    block.Ends.push_back(block.Names.size());
    block.Folder.push_back(folder);
    ++Count_;
}

void TPathList::append(const QString& path) {
    if (!path.isValidUtf16()) {
        Add({reinterpret_cast<const char*>(path.constData()), static_cast<std::size_t>(path.size()) * 2},
            Utf16);
        return;
    }
    const QByteArray utf8 = path.toUtf8();
    const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    const std::size_t slash = bytes.rfind('/');
    // "/a/b.txt" splits into "/a/" and "b.txt", while "b.txt" and "/b.txt" are kept whole.
    if (slash == std::string_view::npos || slash == 0) {
        Add(bytes, Whole);
        return;
    }
    const std::string_view folder = bytes.substr(0, slash + 1);
    // Only the latest folder is compared, so one that returns after another gets a second entry.
    if (Folders_.empty() || folder != LastFolder_) {
        // A folder index that reached Utf16 or Whole would be read back as a tag.
        if (Folders_.size() >= Utf16) {
            Add(bytes, Whole);
            return;
        }
        LastFolder_.assign(folder);
        Folders_.push_back(QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size())));
    }
    Add(bytes.substr(slash + 1), static_cast<std::uint32_t>(Folders_.size() - 1));
}

void TPathList::append(const QStringList& paths) {
    for (const QString& path : paths)
        append(path);
}

void TPathList::clear() {
    Blocks_.clear();
    Folders_.clear();
    LastFolder_.clear();
    Count_ = 0;
}

QStringList TPathList::toList() const {
    QStringList paths;
    paths.reserve(Count_);
    for (qsizetype i = 0; i < Count_; ++i)
        paths.append(at(i));
    return paths;
}

bool operator==(const TPathList& list, const QStringList& paths) {
    if (list.size() != paths.size())
        return false;
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (list.at(i) != paths[i])
            return false;
    return true;
}

} // namespace tavrin
