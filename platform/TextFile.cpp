#include "TextFile.h"

#include "PathCodec.h"
#include "WholeFile.h"

#include <QStringEncoder>

#include <cerrno>
#include <clocale>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

QByteArray EncodeForLocale(const QString& text) {
    const QByteArray codeset = ::nl_langinfo(CODESET);
    if (codeset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
        codeset.compare("utf8", Qt::CaseInsensitive) == 0) {
        QString clean = text;
        for (qsizetype i = 0; i < clean.size(); ++i) {
            const QChar c = clean.at(i);
            if (c.isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                clean[i] = QLatin1Char('?');
        }
        return clean.toUtf8();
    }
    QStringEncoder encoder(codeset.constData());
    if (!encoder.isValid())
        return text.toUtf8();
    return encoder.encode(text);
}

bool MayReplaceFile(const QString& path, int& error) {
    const QByteArray target = PathToBytes(path);
    struct stat st {};
    if (::stat(target.constData(), &st) != 0) {
        error = errno;
        return errno == ENOENT; // a new file
    }
    if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
        return false;
    }
    // A FIFO, socket or device is not ours to replace, and opening one could block.
    if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
        return false;
    }
    // A file without any write permission is read-only, also for the superuser.
    if ((st.st_mode & 0222) == 0) {
        error = EACCES;
        return false;
    }
    if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool WriteFileAtomically(const QString& path, const QByteArray& data, int& error) {
    if (!MayReplaceFile(path, error))
        return false;
    const std::string target = PathToBytes(path).toStdString();
    // The file keeps the mode of the one it replaces; a new one gets the usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask);
    return ReplaceFileWhole(target, target + ".XXXXXX", data.constData(),
                            static_cast<std::size_t>(data.size()), mode, error);
}

} // namespace tavrin
