#pragma once
// Folder enumeration on raw names (readdir), so names that are not UTF-8 are seen too.

#include <QByteArray>

#include <cstdint>
#include <string_view>

namespace tavrin {

// Identity of a real folder, to enter each one once however many links lead to it.
struct TFolderId {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    friend bool operator==(const TFolderId&, const TFolderId&) = default;
};

// True when `path` names a folder, following links; `id` receives the folder's identity.
bool IsFolder(const QByteArray& path, TFolderId* id = nullptr);
// True when `path` names an existing item that is not a folder, following links.
bool ExistsAsNonFolder(const QByteArray& path);

// What the folder listing already tells of an entry; links and file systems that give no type
// leave it open, and only those entries need a look with IsFolder.
enum class TEntryKind { NotFolder, Folder, Unknown };

// The entries of one folder, "." and ".." included when the system delivers them.
class TDirEnum {
public:
    explicit TDirEnum(const QByteArray& folder);
    ~TDirEnum();
    TDirEnum(const TDirEnum&) = delete;
    TDirEnum& operator=(const TDirEnum&) = delete;

    // False when the folder cannot be read.
    bool IsOpen() const { return Dir_ != nullptr; }
    // The next entry's name and kind; false at the end (or on a read error).
    bool Next(std::string_view& name, TEntryKind& kind);

private:
    void* Dir_ = nullptr;
};

} // namespace tavrin
