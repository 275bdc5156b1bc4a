#pragma once
// Files changed under a reader, as other programs change them.

#include "platform/PathCodec.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavrin::test {

// Changes the file the ways a file changes while it is read: "grow" appends 5000 bytes,
// "truncate" cuts it to `cutTo` bytes, "touch" sets another modification time, and "in place"
// overwrites four bytes at each of `regions` and puts the times back as they were, as
// `rsync --inplace -t` does. False when the change could not be made.
inline bool ChangeFile(const QString& path, const QString& change, qint64 cutTo = 100,
                       std::pair<qint64, qint64> regions = {100, 9000}) {
    const QByteArray bytes = PathToBytes(path);
    if (change == QLatin1String("grow")) {
        QFile f(path);
        return f.open(QIODevice::Append) && f.write(QByteArray(5000, 'b')) == 5000;
    }
    if (change == QLatin1String("truncate"))
        return ::truncate(bytes.constData(), static_cast<off_t>(cutTo)) == 0;
    if (change == QLatin1String("touch")) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
        return ::utimensat(AT_FDCWD, bytes.constData(), times, 0) == 0;
    }
    if (change == QLatin1String("in place")) {
        struct stat before {};
        if (::stat(bytes.constData(), &before) != 0)
            return false;
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool written =
            ::pwrite(fd, "bbbb", 4, regions.first) == 4 && ::pwrite(fd, "cccc", 4, regions.second) == 4;
        ::close(fd);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        return written && ::utimensat(AT_FDCWD, bytes.constData(), times, 0) == 0;
    }
    return false;
}

} // namespace tavrin::test
