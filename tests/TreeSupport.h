#pragma once
// Trees that paths cannot describe: chains of folders deeper than PATH_MAX, made and removed
// through descriptors.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::test {

// Makes `levels` nested folders named `name` inside the open folder `fd`, each made from the one
// above, and returns the deepest one open (the caller closes it), or -1. `path` grows with them.
inline int MakeChain(int fd, const QByteArray& name, int levels, QByteArray& path) {
    int current = ::dup(fd);
    for (int i = 0; i < levels && current >= 0; ++i) {
        ::mkdirat(current, name.constData(), 0755);
        const int next = ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        current = next;
        path += '/' + name;
    }
    return current;
}

inline bool WriteIn(int fd, const char* name, const QByteArray& data) {
    const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    const bool ok = ::write(file, data.constData(), static_cast<std::size_t>(data.size())) == data.size();
    ::close(file);
    return ok;
}

// Removes a chain made by MakeChain below `folder`: each level's sub-folder is lifted into
// `folder` before the level goes, so neither the path nor the time grows with the depth.
inline void RemoveChain(const QByteArray& folder, const QByteArray& name) {
    const int top = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level; top >= 0 && (level = ::openat(top, name.constData(),
                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0;) {
        const bool deeper = ::renameat(level, name.constData(), top, ".lifted") == 0;
        if (DIR* dir = ::fdopendir(::dup(level))) {
            while (const dirent* entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    ::unlinkat(level, entry->d_name, 0);
            ::closedir(dir);
        }
        ::close(level);
        ::unlinkat(top, name.constData(), AT_REMOVEDIR);
        if (!deeper || ::renameat(top, ".lifted", top, name.constData()) != 0)
            break;
    }
    if (top >= 0)
        ::close(top);
}

// QDir cannot remove names that are not UTF-8; rm can.
inline void RemoveTree(const QString& path) {
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), path});
}

} // namespace tavrin::test
