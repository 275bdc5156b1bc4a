#include "platform/messaging/MessageChannel.h"

#include "platform/PathCodec.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrin {

namespace {

constexpr char SOCKET_NAME[] = "tavrin.sock";
// Bytes read from one client per wake-up; the notifier fires again while more is waiting, and
// the other clients get their turn meanwhile.
constexpr qsizetype READ_BUDGET = 4 * (MESSAGE_MAX_BYTES + 4);
// Connections accepted per wake-up, for the same reason.
constexpr int ACCEPT_BUDGET = 64;
// Pause after accept() ran out of descriptors or memory: the connection stays queued and would
// wake us again at once.
constexpr int ACCEPT_RETRY_MS = 250;

QByteArray Join(const QByteArray& dir, const QByteArray& name) {
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

bool FitsSocketAddress(const QByteArray& file) {
    return file.startsWith('/') && !file.contains('\0') &&
           static_cast<std::size_t>(file.size()) < sizeof(sockaddr_un::sun_path);
}

sockaddr_un SocketAddress(const QByteArray& file) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, file.constData(), static_cast<std::size_t>(file.size()));
    return addr;
}

int Connect(int fd, const sockaddr_un& addr) {
    int rc;
    do
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// A folder only we can enter, so nobody else can place, replace or reach what is inside.
bool IsPrivateFolder(const QByteArray& dir) {
    struct stat st {};
    if (!dir.startsWith('/') || dir.contains('\0') || ::lstat(dir.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

// Whether some process accepts connections on the socket file. Non-blocking, so a live server
// with a full backlog answers EAGAIN at once instead of making us wait.
bool SocketAnswers(const QByteArray& file) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // cannot tell; a live socket must never be taken
    const sockaddr_un addr = SocketAddress(file);
    const bool answers = Connect(fd, addr) == 0 || (errno != ECONNREFUSED && errno != ENOENT);
    ::close(fd);
    return answers;
}

quint32 LittleEndian32(const unsigned char* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

} // namespace

QString ChannelSocketPathFrom(const QByteArray& runtimeDir, const QByteArray& fallbackBase) {
    if (IsPrivateFolder(runtimeDir) && FitsSocketAddress(Join(runtimeDir, SOCKET_NAME)))
        return PathFromBytes(Join(runtimeDir, SOCKET_NAME));
    if (fallbackBase.isEmpty())
        return {};
    const QByteArray dir = Join(fallbackBase, "tavrin-" + QByteArray::number(::geteuid()));
    if (::mkdir(dir.constData(), 0700) == 0) {
        // The umask may have taken bits we need; the folder is new, so it is ours to set.
        const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, 0700);
            ::close(fd);
        }
    }
    // Existing or new: in a shared folder such as /tmp anyone may have made it first.
    const QByteArray file = Join(dir, SOCKET_NAME);
    if (!IsPrivateFolder(dir) || !FitsSocketAddress(file))
        return {};
    return PathFromBytes(file);
}

QString ChannelSocketPath() {
    return ChannelSocketPathFrom(qgetenv("XDG_RUNTIME_DIR"), QByteArrayLiteral("/tmp"));
}

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
}

class TMessageServer::TClient : public QObject {
public:
    TClient(int socket, TMessageServer* server)
        : QObject(server), fd(socket), notifier(socket, QSocketNotifier::Read, this), timer(this) {
        timer.setSingleShot(true);
    }
    ~TClient() override {
        if (fd >= 0)
            ::close(fd);
    }

    int fd;
    QSocketNotifier notifier;
    QTimer timer; // runs for each message; restarted only when one completes
    unsigned char header[4] = {};
    int headerHave = 0;
    QByteArray payload;
    qsizetype payloadHave = 0;
    bool dropped = false;
};

TMessageServer::TMessageServer(QObject* parent) : QObject(parent) {}

TMessageServer::~TMessageServer() {
    Close();
}

bool TMessageServer::Listen(const QString& socketPath) {
    Close();
    const QString path = socketPath.isEmpty() ? ChannelSocketPath() : socketPath;
    const QByteArray file = PathToBytes(path);
    if (path.isEmpty() || !FitsSocketAddress(file))
        return false;
    const QByteArray dir = file.left(std::max<qsizetype>(file.lastIndexOf('/'), 1));
    if (!IsPrivateFolder(dir))
        return false;

    // The lock tells a live instance from a crashed one (the kernel drops it with the process) and
    // keeps two starting instances from both deciding the socket file is stale.
    const QByteArray lockFile = file + ".lock";
    const int lockFd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return false;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return false;
    }
    auto fail = [&](int fd) {
        if (fd >= 0)
            ::close(fd);
        ::close(lockFd);
        return false;
    };

    // Whatever is at the path was left by an instance that no longer holds the lock. Still, only
    // a socket that nobody answers on is removed.
    struct stat st {};
    if (::lstat(file.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || SocketAnswers(file))
            return fail(-1);
        if (::unlink(file.constData()) != 0 && errno != ENOENT)
            return fail(-1);
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(-1);
    // bind() creates the file with the socket's own mode, so it never exists with wider access.
    ::fchmod(fd, 0600);
    const sockaddr_un addr = SocketAddress(file);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return fail(fd);
    if (::chmod(file.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::lstat(file.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || (st.st_mode & 07777) != 0600) {
        ::unlink(file.constData());
        return fail(fd);
    }

    listenFd_ = fd;
    lockFd_ = lockFd;
    socketFile_ = file;
    socketDev_ = st.st_dev;
    socketIno_ = st.st_ino;
    acceptNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(acceptNotifier_, &QSocketNotifier::activated, this, &TMessageServer::AcceptPending);
    return true;
}

void TMessageServer::Close() {
    if (acceptNotifier_) {
        acceptNotifier_->setEnabled(false);
        acceptNotifier_->deleteLater();
        acceptNotifier_ = nullptr;
    }
    acceptPaused_ = false;
    while (!clients_.empty())
        DropClient(clients_.back());
    if (listenFd_ >= 0) {
        // Only our own file: never one that replaced it.
        struct stat st {};
        if (::lstat(socketFile_.constData(), &st) == 0 && st.st_dev == socketDev_ && st.st_ino == socketIno_)
            ::unlink(socketFile_.constData());
        ::close(listenFd_);
        listenFd_ = -1;
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    socketFile_.clear();
}

void TMessageServer::SetClientTimeout(int ms) {
    clientTimeoutMs_ = std::max(ms, 1);
    for (TClient* client : clients_)
        client->timer.start(clientTimeoutMs_);
}

void TMessageServer::AcceptPending() {
    // At the limit, connections stay in the listen backlog, where their senders wait for a slot.
    for (int i = 0; i < ACCEPT_BUDGET && ClientCount() < MESSAGE_MAX_CLIENTS; ++i) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                acceptPaused_ = true;
                QSocketNotifier* notifier = acceptNotifier_;
                QTimer::singleShot(ACCEPT_RETRY_MS, this, [this, notifier] {
                    if (acceptNotifier_ == notifier) { // not closed meanwhile
                        acceptPaused_ = false;
                        UpdateAccepting();
                    }
                });
            }
            break;
        }
        if (!PeerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        auto* client = new TClient(fd, this);
        clients_.push_back(client);
        connect(&client->notifier, &QSocketNotifier::activated, this, [this, client] { ReadClient(client); });
        connect(&client->timer, &QTimer::timeout, this, [this, client] { DropClient(client); });
        client->timer.start(clientTimeoutMs_);
    }
    UpdateAccepting();
}

void TMessageServer::UpdateAccepting() {
    if (acceptNotifier_)
        acceptNotifier_->setEnabled(!acceptPaused_ && ClientCount() < MESSAGE_MAX_CLIENTS);
}

namespace {

// One acknowledgement, without waiting: a client whose socket is full does not read them.
bool Acknowledge(int fd) {
    for (;;) {
        const ssize_t n = ::send(fd, &MESSAGE_ACK, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

} // namespace

void TMessageServer::ReadClient(TClient* client) {
    // Every complete message, empty ones included: each is acknowledged.
    QList<QByteArray> messages;
    bool drop = false;
    for (qsizetype budget = READ_BUDGET; budget > 0;) {
        const bool inHeader = client->headerHave < 4;
        char* target = inHeader ? reinterpret_cast<char*>(client->header) + client->headerHave
                                : client->payload.data() + client->payloadHave;
        const std::size_t want = inHeader ? std::size_t(4 - client->headerHave)
                                          : std::size_t(client->payload.size() - client->payloadHave);
        const ssize_t got = ::read(client->fd, target, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0) {
            // Closed or failed: whatever message is unfinished is lost.
            drop = true;
            break;
        }
        budget -= got;
        if (inHeader) {
            client->headerHave += static_cast<int>(got);
            if (client->headerHave < 4)
                continue;
            const quint32 length = LittleEndian32(client->header);
            if (length > MESSAGE_MAX_BYTES) {
                drop = true;
                break;
            }
            client->payload.resize(static_cast<qsizetype>(length));
            client->payloadHave = 0;
            if (length > 0)
                continue;
        } else {
            client->payloadHave += got;
            if (client->payloadHave < client->payload.size())
                continue;
        }
        QByteArray path = std::exchange(client->payload, QByteArray());
        const qsizetype nul = path.indexOf('\0');
        if (nul >= 0)
            path.truncate(nul);
        messages.append(std::move(path));
        client->headerHave = 0;
        client->payloadHave = 0;
        client->timer.start(clientTimeoutMs_);
    }

    // A slot running a nested event loop must not reorder the messages.
    client->notifier.setEnabled(false);
    const QPointer<TMessageServer> self(this);
    const QPointer<TClient> alive(client);
    bool acking = true;
    for (const QByteArray& path : std::as_const(messages)) {
        if (!path.isEmpty())
            Q_EMIT MessageReceived(path);
        if (!self || !alive || alive->dropped)
            return; // closed meanwhile: the rest is neither taken nor acknowledged
        // A client that is gone, or does not read its acknowledgements, still has the messages
        // it sent whole taken; then it is dropped.
        if (acking && !Acknowledge(alive->fd))
            acking = false;
    }
    drop = drop || !acking;
    if (drop)
        DropClient(client);
    else
        client->notifier.setEnabled(true);
}

void TMessageServer::DropClient(TClient* client) {
    if (client->dropped)
        return;
    client->dropped = true;
    client->notifier.setEnabled(false);
    client->timer.stop();
    ::close(client->fd);
    client->fd = -1;
    clients_.erase(std::find(clients_.begin(), clients_.end(), client));
    // Later: this may run inside the client's own notifier or timer signal.
    client->deleteLater();
    // A slot came free for a connection waiting in the backlog.
    UpdateAccepting();
}

TSendResult TrySendPaths(const QList<QByteArray>& paths, const QString& socketPath, int* error,
                         qsizetype* taken) {
    // `owners[k]` is the index in `paths` of the k-th message sent.
    std::vector<qsizetype> owners;
    qsizetype acked = 0;
    auto result = [&](TSendResult r, int e) {
        if (error)
            *error = e;
        if (taken)
            *taken = acked < qsizetype(owners.size()) ? owners[std::size_t(acked)] : paths.size();
        return r;
    };
    QByteArray data;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QByteArray& path = paths[i];
        if (path.isEmpty())
            continue;
        if (static_cast<quint64>(path.size()) > MESSAGE_MAX_BYTES) {
            owners.assign(1, 0);
            return result(TSendResult::Failed, ENAMETOOLONG);
        }
        const auto n = static_cast<quint32>(path.size());
        const char header[4] = {char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24)};
        data.append(header, 4).append(path);
        owners.push_back(i);
    }
    if (owners.empty())
        return result(TSendResult::Sent, 0);

    const QString path = socketPath.isEmpty() ? ChannelSocketPath() : socketPath;
    const QByteArray file = PathToBytes(path);
    if (path.isEmpty() || !FitsSocketAddress(file))
        return result(TSendResult::NoWindow, ENOENT);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return result(TSendResult::Failed, errno);
    // Acknowledgements that came before a failure still count.
    auto readAcks = [&]() -> int {
        char buffer[256];
        for (;;) {
            const std::size_t want =
                std::min<std::size_t>(sizeof buffer, owners.size() - static_cast<std::size_t>(acked));
            if (want == 0)
                return 0;
            const ssize_t n = ::recv(fd, buffer, want, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
            if (n == 0)
                return ECONNRESET; // the window closed the connection before it took everything
            for (ssize_t k = 0; k < n; ++k)
                if (buffer[k] != MESSAGE_ACK)
                    return EPROTO;
            acked += n;
        }
    };
    auto fail = [&](TSendResult r, int e) {
        readAcks();
        ::close(fd);
        return result(r, e);
    };
    // Bounds a connect() to a full backlog.
    const timeval timeout{SEND_ACK_TIMEOUT_MS / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const sockaddr_un addr = SocketAddress(file);
    if (Connect(fd, addr) != 0) {
        const int e = errno;
        ::close(fd);
        return result(e == ENOENT || e == ECONNREFUSED ? TSendResult::NoWindow : TSendResult::Failed, e);
    }
    // Paths are private: hand them only to a window of our own user.
    if (!PeerIsSameUser(fd)) {
        ::close(fd);
        return result(TSendResult::Failed, EPERM);
    }
    // Sending and reading acknowledgements together, so that neither side waits on a full socket.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
        return fail(TSendResult::Failed, errno);
    qsizetype done = 0;
    using TClock = std::chrono::steady_clock;
    auto deadline = TClock::now() + std::chrono::milliseconds(SEND_ACK_TIMEOUT_MS);
    while (acked < qsizetype(owners.size())) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0)
            return fail(TSendResult::Failed, ETIMEDOUT);
        pollfd p{fd, short(POLLIN | (done < data.size() ? POLLOUT : 0)), 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return fail(TSendResult::Failed, errno);
        bool progress = false;
        if (p.revents & POLLOUT) {
            const ssize_t n = ::send(fd, data.constData() + done,
                                     static_cast<std::size_t>(data.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return fail(TSendResult::Failed, errno);
            if (n > 0) {
                done += n;
                progress = true;
            }
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const qsizetype before = acked;
            if (const int e = readAcks(); e != 0)
                return fail(TSendResult::Failed, e);
            progress = progress || acked > before;
        }
        if (progress)
            deadline = TClock::now() + std::chrono::milliseconds(SEND_ACK_TIMEOUT_MS);
    }
    ::close(fd);
    return result(TSendResult::Sent, 0);
}

} // namespace tavrin
