// orvel-send PATH...: hands paths to the running Tavrin window, one message per path, each
// acknowledged by the window; when no window listens, starts Tavrin (the "tavrin" next to this
// program) with the paths instead. Exit status 0 when every path reached a window or a started
// Tavrin, 1 (with a message) when some did not, 2 for a usage error.
// The file manager's context-menu action runs it. Arguments are raw bytes and all of them are
// paths or file:// URIs (what the actions pass): there are no options, so any file name gets
// through.

#include "platform/HexDigit.h"
#include "platform/messaging/MessageChannel.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int Fail(const char* what, int error) {
    std::fprintf(stderr, "orvel-send: %s: %s\n", what, std::strerror(error));
    return 1;
}

// getcwd() with as much room as the name needs.
bool CurrentFolder(QByteArray& dir) {
    QByteArray buffer(4096, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), static_cast<std::size_t>(buffer.size())))
            break;
        if (errno != ERANGE)
            return false;
        buffer.resize(buffer.size() * 2);
    }
    dir = QByteArray(buffer.constData());
    return true;
}

// The program file of this process; links already resolved by the kernel.
bool OwnExecutable(QByteArray& file) {
    QByteArray buffer(4096, '\0');
    for (;;) {
        const ssize_t n =
            ::readlink("/proc/self/exe", buffer.data(), static_cast<std::size_t>(buffer.size()));
        if (n < 0)
            return false;
        if (n < buffer.size()) {
            file = buffer.left(n);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// A pipe as stdout or stderr would tie the window to whoever reads it: the reader would wait for
// the window to exit, and once the reader is gone a write would kill the window with SIGPIPE.
bool IsPipe(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Starts `program` with `paths` as its arguments in a session of its own, without a shell and
// without waiting for it. Returns 0 once it runs, else the errno value why it could not start.
int StartDetached(const QByteArray& program, const QList<QByteArray>& paths) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (const QByteArray& path : paths)
        argv.push_back(const_cast<char*>(path.constData()));
    argv.push_back(nullptr);
    const bool quietOut = IsPipe(STDOUT_FILENO);
    const bool quietErr = IsPipe(STDERR_FILENO);

    // The child reports a failed exec through this pipe; exec closes it, so EOF means it runs.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return e;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            if (quietOut)
                ::dup2(null, STDOUT_FILENO);
            if (quietErr)
                ::dup2(null, STDERR_FILENO);
            if (null > STDERR_FILENO)
                ::close(null);
        }
        ::execv(program.constData(), argv.data());
        const int e = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    int e = 0;
    ssize_t n;
    do
        n = ::read(report[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // The child exits at once when exec failed; reap it. A started window is left alone.
    if (n == static_cast<ssize_t>(sizeof e)) {
        ::waitpid(pid, nullptr, 0);
        return e != 0 ? e : ENOEXEC;
    }
    return 0;
}

// The local path of a file URI, its percent-encoding decoded to the name's bytes; false for a
// URI of another machine, a malformed escape, or a NUL.
bool FileUriPath(const QByteArray& uri, QByteArray& path) {
    const QByteArray rest = uri.mid(7);
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return false;
    const QByteArray host = rest.left(slash);
    if (!host.isEmpty() && host != "localhost")
        return false;
    path.clear();
    for (qsizetype i = slash; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '?' || c == '#')
            break; // a query or fragment names nothing on disk
        if (c == '%') {
            const int high = i + 2 < rest.size() ? tavrin::HexDigitValue(rest[i + 1]) : -1;
            const int low = high >= 0 ? tavrin::HexDigitValue(rest[i + 2]) : -1;
            if (low < 0)
                return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0')
            return false;
        path += c;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: orvel-send PATH...\n", stderr);
        return 2;
    }
    QByteArray cwd;
    QList<QByteArray> paths;
    bool skipped = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.isEmpty())
            continue; // names no file
        if (arg.startsWith('/')) {
            paths.append(arg);
            continue;
        }
        if (arg.startsWith("file://")) {
            QByteArray path;
            if (FileUriPath(arg, path)) {
                paths.append(path);
            } else {
                std::fprintf(stderr, "orvel-send: not a local file, skipped: %s\n", arg.constData());
                skipped = true;
            }
            continue;
        }
        if (cwd.isEmpty() && !CurrentFolder(cwd))
            return Fail("cannot read the current folder", errno);
        paths.append(cwd.endsWith('/') ? cwd + arg : cwd + '/' + arg);
    }
    if (paths.isEmpty() && skipped)
        return 1; // each said why
    if (paths.isEmpty()) {
        std::fputs("Usage: orvel-send PATH...\n", stderr);
        return 2;
    }

    // A path counts as handed over only once the window acknowledged it. What it did not take
    // is sent once more, on a new connection; then a window is started with what is left, when
    // none listens any more, or we say that the rest did not arrive.
    int error = 0;
    tavrin::TSendResult sent = tavrin::TSendResult::NoWindow;
    for (int attempt = 0; attempt < 2 && !paths.isEmpty(); ++attempt) {
        qsizetype taken = 0;
        sent = tavrin::TrySendPaths(paths, QString(), &error, &taken);
        paths = paths.mid(taken);
        if (sent != tavrin::TSendResult::Failed)
            break;
    }
    switch (sent) {
    case tavrin::TSendResult::Sent:
        return 0;
    case tavrin::TSendResult::Failed:
        std::fprintf(stderr, "orvel-send: Tavrin did not take %lld of the paths: %s\n",
                     static_cast<long long>(paths.size()), std::strerror(error));
        return 1;
    case tavrin::TSendResult::NoWindow:
        break;
    }

    QByteArray program;
    if (!OwnExecutable(program))
        return Fail("cannot find its own program file", errno);
    program = program.left(program.lastIndexOf('/') + 1) + "tavrin";
    if (const int e = StartDetached(program, paths); e != 0) {
        std::fprintf(stderr, "orvel-send: cannot start %s: %s\n", program.constData(), std::strerror(e));
        return 1;
    }
    return 0;
}
