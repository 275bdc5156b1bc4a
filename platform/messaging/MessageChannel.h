#pragma once
// Hands paths from other processes (orvel-send, run by the file manager's context-menu action) to
// the running window over a local stream socket that only our own user can reach.
//
// Wire format, per message: a 4-byte unsigned little-endian length N, then N bytes: the path's raw
// bytes, optionally followed by a NUL. The path ends at its first NUL and never goes beyond N.
// Any number of messages may follow one another on one connection. The server answers each
// message with one byte, MESSAGE_ACK, once the window has taken the path; a sender knows that a
// path arrived only from that byte.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <vector>

#include <sys/types.h>

class QSocketNotifier;

namespace tavrin {

// Largest N the server accepts; a longer message gets its client dropped. Far above PATH_MAX, and
// what bounds the memory a client can make the server hold.
inline constexpr quint32 MESSAGE_MAX_BYTES = 65536;
// Clients served at once; further connections wait in the listen backlog until a slot is free.
inline constexpr int MESSAGE_MAX_CLIENTS = 16;
// The byte that acknowledges one message.
inline constexpr char MESSAGE_ACK = '\x06';
// How long a client may take for each message (counted from its connection or its previous
// message) before it is dropped, so idle or trickling peers cannot hold a slot.
inline constexpr int MESSAGE_CLIENT_TIMEOUT_MS = 5000;

// "$XDG_RUNTIME_DIR/tavrin.sock"; when XDG_RUNTIME_DIR is unset or unusable, "tavrin.sock" in the
// private folder "/tmp/tavrin-<uid>" (created 0700 when missing). Empty when neither is usable.
QString ChannelSocketPath();
// The same choice for a given runtime folder (empty: unset) and fallback base ("/tmp" above).
// A folder is usable when it is absolute, a real folder (not a link), ours, and mode 0700.
QString ChannelSocketPathFrom(const QByteArray& runtimeDir, const QByteArray& fallbackBase);

// Whether the peer of the connected local socket `fd` runs as our effective user. False when the
// credentials cannot be read, so anything that is not a local socket is refused too.
bool PeerIsSameUser(int fd);

// Listens for paths. Lives on the GUI thread and never blocks it: every read is non-blocking and
// driven by socket notifiers; time-outs are timers.
class TMessageServer : public QObject {
    Q_OBJECT
public:
    explicit TMessageServer(QObject* parent = nullptr);
    ~TMessageServer() override;

    // Starts listening at `socketPath` (default ChannelSocketPath()). Its folder must be a real
    // folder, ours, mode 0700; the socket file is created 0600. A socket file left by a crashed
    // instance is recovered; a live instance's socket is never taken: false then. Instances agree
    // through an advisory lock on "<socketPath>.lock", held while listening; the lock file stays.
    bool Listen(const QString& socketPath = QString());
    // Stops listening, drops all clients, removes the socket file it created. Messages not yet
    // complete are lost.
    void Close();

    bool IsListening() const { return listenFd_ >= 0; }
    int ClientCount() const { return static_cast<int>(clients_.size()); }
    // The per-message time-out (MESSAGE_CLIENT_TIMEOUT_MS unless set). Connected clients get a
    // fresh period under the new value.
    void SetClientTimeout(int ms);
    int ClientTimeout() const { return clientTimeoutMs_; }

Q_SIGNALS:
    // One message: the path's raw bytes, cut at the first NUL, never empty. A message whose path
    // is empty is ignored; one that never completes (connection closed, time-out) emits nothing.
    // When the slots have returned, the message is acknowledged to its sender, unless the server
    // was closed meanwhile. A client that does not take its acknowledgements is dropped.
    void MessageReceived(const QByteArray& path);

private:
    class TClient;

    void AcceptPending();
    void UpdateAccepting();
    void ReadClient(TClient* client);
    void DropClient(TClient* client);

    int listenFd_ = -1;
    int lockFd_ = -1;
    QByteArray socketFile_;
    dev_t socketDev_ = 0;
    ino_t socketIno_ = 0;
    QSocketNotifier* acceptNotifier_ = nullptr;
    bool acceptPaused_ = false; // after accept() ran out of descriptors or memory
    std::vector<TClient*> clients_;
    int clientTimeoutMs_ = MESSAGE_CLIENT_TIMEOUT_MS;
};

enum class TSendResult {
    Sent,     // the window acknowledged every path
    NoWindow, // nobody listens at the socket path
    Failed,   // a window listens but did not acknowledge every path (or a path is too long)
};

// How long a sender waits for the window to take more data or acknowledge another path before it
// gives up: longer than a slot can be held by a client that sends nothing.
inline constexpr int SEND_ACK_TIMEOUT_MS = 2 * MESSAGE_CLIENT_TIMEOUT_MS;

// Client side: one message per path over one connection, in order; empty paths are skipped.
// Waits for the window's acknowledgement of each path, at most SEND_ACK_TIMEOUT_MS without
// progress. `error` gets the errno value of a failure; `taken` the number of leading entries of
// `paths` that the window acknowledged (empty ones count as taken), so a caller can retry the rest.
TSendResult TrySendPaths(const QList<QByteArray>& paths, const QString& socketPath = QString(),
                         int* error = nullptr, qsizetype* taken = nullptr);
// True when every path was acknowledged; false when no window listens or sending failed.
inline bool SendPaths(const QList<QByteArray>& paths, const QString& socketPath = QString()) {
    return TrySendPaths(paths, socketPath) == TSendResult::Sent;
}

} // namespace tavrin
