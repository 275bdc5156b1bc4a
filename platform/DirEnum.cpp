#include "DirEnum.h"

#include <dirent.h>
#include <sys/stat.h>

namespace tavrin {

bool IsFolder(const QByteArray& path, TFolderId* id) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (id)
        *id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

bool ExistsAsNonFolder(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

TDirEnum::TDirEnum(const QByteArray& folder) : Dir_(::opendir(folder.constData())) {}

TDirEnum::~TDirEnum() {
    if (Dir_)
        ::closedir(static_cast<DIR*>(Dir_));
}

bool TDirEnum::Next(std::string_view& name, TEntryKind& kind) {
    if (!Dir_)
        return false;
    const dirent* entry = ::readdir(static_cast<DIR*>(Dir_));
    if (!entry)
        return false;
    name = entry->d_name;
    switch (entry->d_type) {
    case DT_DIR:
        kind = TEntryKind::Folder;
        break;
    case DT_LNK:
    case DT_UNKNOWN:
        kind = TEntryKind::Unknown;
        break;
    default:
        kind = TEntryKind::NotFolder;
        break;
    }
    return true;
}

} // namespace tavrin
