/*
 * Encodes text for the locale piece by piece, and replaces files through a temporary file beside
 * the target. A replacement runs through Begin, any number of Write calls and Commit, which share
 * Fd_: it is -1 whenever no temporary file is open. A failed Write or Commit drops the temporary
 * file, so the caller has to start again with Begin. The error value counts only when false is
 * returned, since a successful Begin leaves ENOENT in it for a new file.
 */
#include "platform/TextFile.h"

#include "platform/PathCodec.h"

#include <QStringEncoder>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavrin {

namespace {

bool LocaleIsUtf8(const QByteArray& codeset) {
    return codeset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
           codeset.compare("utf8", Qt::CaseInsensitive) == 0;
}

} // namespace

// The charset is that of the C library's current locale and is read once, so the locale must be
// set before an encoder is built.
TLocaleEncoder::TLocaleEncoder() {
    const QByteArray codeset = ::nl_langinfo(CODESET);
    if (LocaleIsUtf8(codeset)) {
        Kind_ = TKind::Utf8;
        return;
    }
    // A charset name that Qt has no converter for gives an invalid encoder, and the text then goes
    // out as UTF-8.
    Encoder_ = QStringEncoder(codeset.constData());
    Kind_ = Encoder_.isValid() ? TKind::Codec : TKind::Fallback;
}

QByteArray TLocaleEncoder::Encode(QStringView piece) {
    if (Kind_ == TKind::Codec)
        return Encoder_.encode(piece); // the encoder keeps a split pair itself
    // A pair split between pieces is joined again; a lone surrogate becomes '?'.
    QString joined;
    if (Held_) {
        joined.reserve(piece.size() + 1);
        joined.append(QChar(Held_));
        joined.append(piece);
        piece = joined;
        Held_ = 0;
    }
    // The second half may open the next piece: of "a" D83D, only "a" is encoded now, and D83D is
    // put before a following DE00.
    if (!piece.isEmpty() && piece.back().isHighSurrogate()) {
        Held_ = piece.back().unicode();
        piece.chop(1);
    }
    if (Kind_ == TKind::Fallback)
        return piece.toUtf8();
    // This pass only looks for a lone surrogate, so that clean text is encoded without a copy. If
    // it finds one, the loop below goes on from the same index.
    qsizetype i = 0;
    for (; i < piece.size(); ++i) {
        const QChar c = piece[i];
        if (c.isHighSurrogate() && i + 1 < piece.size() && piece[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            break;
    }
    if (i == piece.size())
        return piece.toUtf8();
    QString clean = piece.toString();
    for (; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            clean[i] = QLatin1Char('?');
    }
    return clean.toUtf8();
}

// Call after the last piece: a high surrogate still held has no partner to come. The exchange
// clears it, so a second call gives nothing.
QByteArray TLocaleEncoder::Finish() {
    const QChar held(std::exchange(Held_, 0));
    if (held.isNull())
        return {};
    return Kind_ == TKind::Utf8 ? QByteArray("?") : QStringView(&held, 1).toUtf8();
}

QByteArray EncodeForLocale(const QString& text) {
    TLocaleEncoder encoder;
    QByteArray bytes = encoder.Encode(text);
    bytes += encoder.Finish();
    return bytes;
}

// Follows links, so the checks are about the file behind them. A missing file may be replaced, yet
// error is set to ENOENT then too.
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
    // AT_EACCESS asks for the effective user, as an open would. This also catches what the mode
    // bits do not show, such as a read-only mount.
    if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool WriteFileAtomically(const QString& path, const QByteArray& data, int& error) {
    TFileReplacer replacer;
    return replacer.Begin(path, error) &&
           replacer.Write(data.constData(), static_cast<std::size_t>(data.size()), error) &&
           replacer.Commit(error);
}

TFileReplacer::~TFileReplacer() {
    Abandon();
}

void TFileReplacer::Abandon() {
    if (Fd_ >= 0) {
        ::close(Fd_);
        ::unlink(Temp_.c_str());
        Fd_ = -1;
    }
}

namespace {

// The file a path names, its symbolic links followed (a link to nothing: the file it would
// create), so that a replaced file leaves the links to it in place. False with ELOOP for a
// chain that does not end.
bool LinkTarget(std::string path, std::string& target, int& error) {
    // The limit ends a loop such as two links that name each other.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = std::move(path);
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        // readlink cuts a long target without saying so, so a completely filled buffer counts as
        // too long.
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) {
            error = ENOENT;
            return false;
        }
        if (link.front() != '/') {
            // A relative target counts from the folder that holds the link: /a/b pointing to c
            // gives /a/c.
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                link.insert(0, path, 0, slash + 1);
        }
        path = std::move(link);
    }
    error = ELOOP;
    return false;
}

} // namespace

bool TFileReplacer::Begin(const QString& path, int& error) {
    Abandon();
    if (!MayReplaceFile(path, error))
        return false;
    Modified_.reset();
    if (!LinkTarget(PathToBytes(path).toStdString(), Target_, error))
        return false;
    // The file keeps the mode of the one it replaces; a new one gets the usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat old {};
    // Example: a new file under umask 022 gets 0666 & ~022 = 0644.
    const mode_t mode = ::stat(Target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask);
    // In the target's own folder, because a rename cannot cross file systems.
    Temp_ = Target_ + ".XXXXXX";
    Fd_ = ::mkostemp(Temp_.data(), O_CLOEXEC);
    if (Fd_ < 0) {
        error = errno;
        return false;
    }
    // mkostemp creates the file for its owner alone (0600), so the mode has to be set explicitly.
    if (::fchmod(Fd_, mode) != 0) {
        error = errno;
        Abandon();
        return false;
    }
    return true;
}

bool TFileReplacer::Write(const char* data, std::size_t size, int& error) {
    if (Fd_ < 0) {
        error = EBADF;
        return false;
    }
    // write may take fewer bytes than asked, so the rest is offered again until nothing is left.
    while (size > 0) {
        const ssize_t n = ::write(Fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno; EIO stands in, and the loop cannot spin.
            error = n < 0 ? errno : EIO;
            Abandon();
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TFileReplacer::Commit(int& error) {
    if (Fd_ < 0) {
        error = EBADF;
        return false;
    }
    if (Modified_) {
        // The access time is left alone. The time is set after the last write, which would
        // otherwise move it again.
        const struct timespec times[2] = {{0, UTIME_OMIT}, *Modified_};
        if (::futimens(Fd_, times) != 0) {
            error = errno;
            Abandon();
            return false;
        }
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(Fd_) != 0) {
        error = errno;
        Abandon();
        return false;
    }
    // Given up before the close, so that neither Abandon nor the destructor closes the number a
    // second time. The failure path below therefore removes the temporary file itself.
    const int fd = std::exchange(Fd_, -1);
    if (::close(fd) != 0 || ::rename(Temp_.c_str(), Target_.c_str()) != 0) {
        error = errno;
        ::unlink(Temp_.c_str());
        return false;
    }
    return true;
}

} // namespace tavrin
