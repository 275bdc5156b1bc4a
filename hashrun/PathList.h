#pragma once
// The work list's paths, kept compactly: a million small files' paths as QStrings would take more
// memory than the whole report of their digests. Each path is held as its folder, shared with the
// paths before it in the same folder (a scan lists a folder's files one after the other), and
// its name's UTF-8 bytes in blocks. A path that UTF-8 cannot carry (a lone surrogate, how the
// path codec keeps a byte that is no UTF-8) is held whole as its UTF-16 units. Not locked: the
// work list's lock guards it.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class TPathList {
public:
    qsizetype size() const { return Count_; }
    bool isEmpty() const { return Count_ == 0; }
    QString at(qsizetype index) const;
    void append(const QString& path);
    void append(const QStringList& paths);
    TPathList& operator<<(const QString& path) {
        append(path);
        return *this;
    }
    TPathList& operator<<(const QStringList& paths) {
        append(paths);
        return *this;
    }
    void clear();
    QStringList toList() const;

    friend bool operator==(const TPathList& list, const QStringList& paths);

private:
    // Paths per block: a path is found by its index alone.
    static constexpr qsizetype BlockPaths = 1024;
    // The folder of a path held whole.
    static constexpr std::uint32_t Whole = UINT32_MAX;
    static constexpr std::uint32_t Utf16 = UINT32_MAX - 1;

    struct TBlock {
        std::string Names;                 // the names (or whole paths) one after the other
        std::vector<std::uint64_t> Ends;   // where each one's bytes end
        std::vector<std::uint32_t> Folder; // each one's folder in Folders_, or Whole, or Utf16
    };
    void Add(std::string_view bytes, std::uint32_t folder);

    std::vector<std::unique_ptr<TBlock>> Blocks_;
    std::vector<QString> Folders_; // each with its closing "/"
    std::string LastFolder_;       // the last folder added, as UTF-8
    qsizetype Count_ = 0;
};

} // namespace tavrin
