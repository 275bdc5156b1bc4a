/*
 * Checks the local-socket message channel end to end: a TMessageServer runs on the event loop of
 * the test thread, while clients reach it through hand-written socket code or through TrySendPaths
 * and SendPaths. A message is a four-byte little-endian length followed by the bytes of a path,
 * and the server answers a message it has taken with one acknowledgement byte. Since server and
 * test share a thread, a client that blocks until the server reacts has to run on another thread
 * or in another process while this one keeps the event loop turning. Started with a certain
 * environment variable, the same program listens and then kills itself, which leaves behind the
 * socket file that one of the tests needs.
 */
#include "platform/PathCodec.h"
#include "platform/messaging/MessageChannel.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrin;

namespace {

// Upper bound for anything the event loop has to deliver; never a duration that is asserted.
constexpr int WAIT_MS = 20000;
// Set in the environment, the program plays an instance that listens and then gets killed.
constexpr char LISTEN_THEN_DIE[] = "TAVRIN_TEST_LISTEN_THEN_DIE";

// Built with shifts, so the byte order on the wire does not depend on the host: 301 is 0x12D and
// becomes 2D 01 00 00.
QByteArray Header(quint32 n) {
    const char bytes[4] = {char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24)};
    return QByteArray(bytes, 4);
}

// The length counts the payload only, not its own four bytes: "/a" becomes 02 00 00 00 2F 61.
// Tests that want a length that lies about the payload put Header and the bytes together
// themselves.
QByteArray Frame(const QByteArray& payload) {
    return Header(static_cast<quint32>(payload.size())) + payload;
}

QByteArray Bytes(const QString& path) {
    return PathToBytes(path);
}

// The struct is zeroed first, so the copied path ends in a NUL. That holds for paths shorter than
// sun_path, which the caller has to see to.
sockaddr_un Address(const QString& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray bytes = Bytes(path);
    memcpy(addr.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return addr;
}

// A client speaking the wire format by hand, so the server is checked against the format itself.
class TPeer {
public:
    explicit TPeer(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un addr = Address(path);
        // The kernel completes a connect to a Unix socket as soon as it is queued in the backlog,
        // so this works on the server's own thread before the server has accepted anything. A
        // failure leaves fd_ at -1, which IsConnected reports.
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            Close();
    }
    ~TPeer() { Close(); }
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;

    bool IsConnected() const { return fd_ >= 0; }
    // Sends everything; runs the event loop while the socket is full so the server can drain it.
    // False once the server has closed the connection.
    bool Send(const QByteArray& bytes, int pieceSize = 0) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // Without a piece size the whole rest is offered at once. With one, each send is
            // capped: 8 bytes with a piece size of 3 go out as 3, 3 and 2.
            const qsizetype chunk =
                pieceSize > 0 ? std::min<qsizetype>(pieceSize, bytes.size() - done) : bytes.size() - done;
            // A blocking send on a full socket would stop the very thread that has to drain it,
            // hence MSG_DONTWAIT. MSG_NOSIGNAL turns a closed connection into EPIPE, where SIGPIPE
            // would end the test program.
            const ssize_t n = ::send(fd_, bytes.constData() + done, static_cast<std::size_t>(chunk),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (n > 0)
                done += n;
            // After a full socket this lets the server read before the same offset is tried again.
            // After a piece it lets the server see that piece by itself, so a message really
            // arrives in fragments.
            if (n < 0 || pieceSize > 0)
                QCoreApplication::processEvents();
        }
        return true;
    }
    // Acknowledgements that have arrived, added up over calls; never blocks.
    int Acks() {
        char buffer[256];
        // Stops at the first result that is not data, be it an empty socket, the end of the stream
        // or an error. Bytes other than MESSAGE_ACK are read away but not counted.
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            acks_ += static_cast<int>(std::count(buffer, buffer + n, MESSAGE_ACK));
        return acks_;
    }
    // The server closed its end (EOF or reset), after any acknowledgements; never blocks.
    bool ClosedByServer() {
        // Acknowledgements still unread would make the peek below find data instead of the end of
        // the stream. They go into the running total, so Acks still reports them afterwards.
        Acks();
        char c;
        const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        // Only "nothing to read yet" and waiting data count as open. Any other error, ECONNRESET
        // for one, counts as closed.
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // Setting fd_ to -1 makes a second call do nothing, so a test may close a peer early and leave
    // the destructor to run as usual.
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    // A total over the life of the connection, not since the last call: a test that has seen 3
    // waits for 4 after one more message.
    int acks_ = 0;
};

// TrySendPaths waits for acknowledgements, which the server on this thread gives only while the
// event loop runs: the sender runs on a thread of its own meanwhile.
TSendResult SendFromThread(const QByteArrayList& paths, const QString& socket, int* error = nullptr,
                           qsizetype* taken = nullptr) {
    // Setting this after the result is written publishes the result to the waiting thread.
    std::atomic<bool> done{false};
    TSendResult result = TSendResult::Failed;
    std::thread sender([&] {
        result = TrySendPaths(paths, socket, error, taken);
        done = true;
    });
    // Joining straight away would stop the event loop, and the sender would wait for
    // acknowledgements that the server could not give.
    while (!done)
        QTest::qWait(5);
    sender.join();
    return result;
}

// Takes the first argument of each recorded signal in the order of emission, so comparing the list
// checks the order of delivery too.
QByteArrayList Received(const QSignalSpy& spy) {
    QByteArrayList paths;
    for (const QList<QVariant>& args : spy)
        paths.append(args.at(0).toByteArray());
    return paths;
}

// Uses lstat, so a link is reported as a link and not as what it points to. A missing file gives
// 0, which fails S_ISSOCK and S_ISREG alike.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(Bytes(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// A socket file that nobody listens on, as a crashed instance leaves it.
bool MakeDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = Address(path);
    // Closing the descriptor does not remove the name that bind created. The file stays, and
    // connecting to it gives ECONNREFUSED.
    const bool ok =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return ok;
}

// Runs in the child process that staleSocketIsRecovered starts, with the socket path taken from
// the environment. SIGKILL cannot be caught, so no destructor gets to remove the socket file. The
// return codes 3 and 4 are ordinary exits, which the parent tells apart from a death by signal.
int ListenThenDie(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TMessageServer server;
    if (!server.Listen(PathFromBytes(qgetenv(LISTEN_THEN_DIE))))
        return 3;
    std::puts("listening");
    // A killed process does not flush its stdio buffers, and output to a pipe is not flushed at
    // each line, so without this the parent would miss the word it checks for.
    std::fflush(stdout);
    ::raise(SIGKILL);
    return 4;
}

} // namespace

// Qt Test runs init before and cleanup after each test function, and again for each row of its
// data, so no row meets a socket file left by another.
class TestMessageChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void messages_data();
    void messages();
    void severalConnectionsKeepTheirOrder();
    void idleAndTricklingClientsAreDropped();
    void clientsBeyondTheLimitWait();
    void hundredConcurrentSenders();
    void eachMessageIsAcknowledged();
    void clientThatTakesNoAcknowledgementsIsDropped();
    void staleSocketIsRecovered_data();
    void staleSocketIsRecovered();
    void otherFilesAreNotTaken();
    void liveServerIsNotTaken();
    void closeRemovesOnlyItsOwnSocket();
    void socketFileMode_data();
    void socketFileMode();
    void folderMustBePrivate_data();
    void folderMustBePrivate();
    void slotMayDeleteTheServer();
    void nestedEventLoopKeepsOrder();
    void peerIsSameUser();
    void otherUserIsRefused();
    void channelSocketPath_data();
    void channelSocketPath();
    void channelSocketPathFromEnvironment();
    void sendPaths();
    void sendPathsWireFormat();
    void sendPathsCountsWhatWasTaken_data();
    void sendPathsCountsWhatWasTaken();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    // Lies inside dir_. Nothing exists at this path until a test or a server creates it.
    QString socket_;
};

void TestMessageChannel::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The server refuses a folder that others can enter. Checking the mode here makes a badly
    // created folder fail at once, not as a puzzling Listen failure later.
    QCOMPARE(ModeOf(dir_->path()) & 07777, mode_t(0700));
    socket_ = dir_->filePath(QStringLiteral("tavrin.sock"));
}

// Destroying the QTemporaryDir deletes the folder together with whatever socket files the test
// left in it.
void TestMessageChannel::cleanup() {
    dir_.reset();
}

// Each row gives the raw bytes to send, the paths that must come out, whether the server is to
// close the connection by itself, and the piece size for TPeer::Send.
void TestMessageChannel::messages_data() {
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<bool>("serverDrops");
    QTest::addColumn<int>("pieceSize");

    // With the slash this is exactly MESSAGE_MAX_BYTES long, the largest length that is accepted.
    // The row "one over the cap" covers the next one.
    const QByteArray longest = "/" + QByteArray(int(MESSAGE_MAX_BYTES) - 1, 'a');
    const QByteArray three = Frame("/one") + Frame("/two words") + Frame("/数据/文件");
    const QByteArrayList threeExpected{"/one", "/two words", "/数据/文件"};
    QTest::newRow("one") << Frame("/tmp/a") << QByteArrayList{"/tmp/a"} << false << 0;
    QTest::newRow("several in order") << three << threeExpected << false << 0;
    QTest::newRow("several, byte by byte") << three << threeExpected << false << 1;
    // Pieces of three cut through the four-byte length: "/one" with its header is 8 bytes, so the
    // second piece holds the last header byte and "/o".
    QTest::newRow("several, odd pieces") << three << threeExpected << false << 3;
    // These bytes are not valid UTF-8, so they would not survive a conversion to text. They must
    // come out unchanged.
    QTest::newRow("not UTF-8") << Frame("/x/caf\xE9\xFF\xFE") << QByteArrayList{"/x/caf\xE9\xFF\xFE"} << false
                               << 0;
    // The explicit size keeps the bytes behind the NUL, where a plain literal would end. The wire
    // length is 5 and the path is "/a"; "/c" arriving intact shows that the cut-off rest was still
    // consumed as part of the first message.
    QTest::newRow("embedded NUL cuts there")
        << Frame(QByteArray("/a\0/b", 5)) + Frame("/c") << QByteArrayList{"/a", "/c"} << false << 0;
    QTest::newRow("trailing NUL") << Frame(QByteArray("/a\0", 3)) << QByteArrayList{"/a"} << false << 0;
    QTest::newRow("longest") << Frame(longest) << QByteArrayList{longest} << false << 0;
    QTest::newRow("zero length ignored") << Header(0) + Frame("/b") << QByteArrayList{"/b"} << false << 0;
    // Cutting at the leading NUL leaves an empty path, which is dropped without a signal like a
    // message of length zero.
    QTest::newRow("empty after the NUL ignored")
        << Frame(QByteArray("\0/hidden", 8)) + Frame("/b") << QByteArrayList{"/b"} << false << 0;
    // The client leaves with half a header sent. What came whole before is delivered, and the
    // unfinished part is discarded without a signal.
    QTest::newRow("truncated in the length")
        << Frame("/a") + Header(7).left(2) << QByteArrayList{"/a"} << false << 0;
    QTest::newRow("truncated in the path")
        << Frame("/a") + Header(10) + "/12345" << QByteArrayList{"/a"} << false << 0;
    // Only two payload bytes follow, so the server has to refuse on the length alone and not wait
    // for the rest.
    QTest::newRow("one over the cap")
        << Frame("/a") + Header(MESSAGE_MAX_BYTES + 1) + "/x" << QByteArrayList{"/a"} << true << 0;
    // Read as a signed 32-bit number this length would be -1 and slip under an upper limit.
    QTest::newRow("largest length") << Header(0xFFFFFFFFu) + "/x" << QByteArrayList{} << true << 0;
}

void TestMessageChannel::messages() {
    QFETCH(QByteArray, wire);
    QFETCH(QByteArrayList, expected);
    QFETCH(bool, serverDrops);
    QFETCH(int, pieceSize);

    TMessageServer server;
    QVERIFY(server.Listen(socket_));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    {
        // The peer lives in this block only. Leaving it closes the connection, which is what ends
        // the rows that are cut off in mid-message.
        TPeer peer(socket_);
        QVERIFY(peer.IsConnected());
        // Accepted first, so that "no clients" below means this one has been read to its end.
        QTRY_COMPARE_WITH_TIMEOUT(server.ClientCount(), 1, WAIT_MS);
        // Not checked when the server is to drop the client: depending on when it closes, the send
        // may succeed or fail.
        const bool sent = peer.Send(wire, pieceSize);
        if (serverDrops) {
            // The peer is still open at this point, so an end of stream can only come from the
            // server.
            QTRY_VERIFY_WITH_TIMEOUT(peer.ClosedByServer(), WAIT_MS);
        } else {
            QVERIFY(sent);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.ClientCount(), 0, WAIT_MS);
    QCOMPARE(Received(spy), expected);

    // Whatever came before, the next client is served.
    spy.clear();
    TPeer next(socket_);
    QVERIFY(next.Send(Frame("/after")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, WAIT_MS);
    QCOMPARE(Received(spy), QByteArrayList{"/after"});
}

void TestMessageChannel::severalConnectionsKeepTheirOrder() {
    TMessageServer server;
    QVERIFY(server.Listen(socket_));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    std::vector<std::unique_ptr<TPeer>> peers;
    for (int i = 0; i < 3; ++i)
        peers.push_back(std::make_unique<TPeer>(socket_));
    // Interleaved: every peer has half a message waiting while the others send theirs.
    for (int round = 0; round < 4; ++round) {
        QByteArrayList frames;
        for (int i = 0; i < 3; ++i)
            frames.append(Frame("/peer" + QByteArray::number(i) + "/" + QByteArray::number(round)));
        for (int i = 0; i < 3; ++i) {
            // The cut moves with the round: after 3 bytes it falls inside the length, after 4
            // right behind it, after 5 and 6 within the path.
            QVERIFY(peers[std::size_t(i)]->Send(frames[i].left(3 + round)));
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 3; ++i)
            QVERIFY(peers[std::size_t(i)]->Send(frames[i].mid(3 + round)));
    }
    // Three peers times four rounds.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 12, WAIT_MS);
    const QByteArrayList got = Received(spy);
    // No order is promised between connections, so each peer's messages are picked out and
    // compared by themselves.
    for (int i = 0; i < 3; ++i) {
        QByteArrayList mine;
        for (const QByteArray& path : got) {
            if (path.startsWith("/peer" + QByteArray::number(i) + "/"))
                mine.append(path);
        }
        const QByteArray prefix = "/peer" + QByteArray::number(i) + "/";
        QCOMPARE(mine, (QByteArrayList{prefix + "0", prefix + "1", prefix + "2", prefix + "3"}));
    }
}

void TestMessageChannel::idleAndTricklingClientsAreDropped() {
    TMessageServer server;
    // Long enough that nobody is dropped before the good client has been served.
    server.SetClientTimeout(10 * 60 * 1000);
    QVERIFY(server.Listen(socket_));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);

    TPeer idle(socket_);
    TPeer trickler(socket_);
    // A message that would take far longer than the test to arrive, one byte at a time.
    const QByteArray slow = Header(MESSAGE_MAX_BYTES) + QByteArray(int(MESSAGE_MAX_BYTES), 'x');
    qsizetype sent = 0;
    QTimer drip;
    connect(&drip, &QTimer::timeout, this, [&] {
        // Once the server has closed the connection Send returns false and the count stops, which
        // the comparison with the full size relies on.
        if (trickler.Send(slow.mid(sent, 1)))
            ++sent;
    });
    // Far more often than the limit of 100 ms set later, so a limit that started anew with each
    // byte would not run out.
    drip.start(5);
    QTRY_COMPARE_WITH_TIMEOUT(server.ClientCount(), 2, WAIT_MS);

    TPeer good(socket_);
    QVERIFY(good.Send(Frame("/good")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, WAIT_MS);
    QCOMPARE(server.ClientCount(), 3);

    // Bytes keep coming from the trickler, yet only a whole message earns more time.
    server.SetClientTimeout(100);
    // All three clients were accepted under the ten-minute limit, so this also checks that a new
    // limit reaches connections that already exist.
    QTRY_VERIFY_WITH_TIMEOUT(idle.ClosedByServer(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(trickler.ClosedByServer(), WAIT_MS);
    // The good client went idle after its message.
    QTRY_VERIFY_WITH_TIMEOUT(good.ClosedByServer(), WAIT_MS);
    drip.stop();
    QCOMPARE(server.ClientCount(), 0);
    // The trickler was cut off in the middle of its message and did not simply finish it.
    QVERIFY(sent < slow.size());
    QCOMPARE(Received(spy), QByteArrayList{"/good"});
}

void TestMessageChannel::clientsBeyondTheLimitWait() {
    TMessageServer server;
    QVERIFY(server.Listen(socket_));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    std::vector<std::unique_ptr<TPeer>> peers;
    for (int i = 0; i < MESSAGE_MAX_CLIENTS; ++i) {
        peers.push_back(std::make_unique<TPeer>(socket_));
        QVERIFY(peers.back()->IsConnected());
    }
    // All slots have to be taken before the extra client connects. Otherwise it could be accepted
    // like the rest and the checks below would mean nothing.
    QTRY_COMPARE_WITH_TIMEOUT(server.ClientCount(), MESSAGE_MAX_CLIENTS, WAIT_MS);

    // One more waits in the backlog, neither served nor closed, its message kept.
    TPeer waiting(socket_);
    // Being connected only means queued by the kernel here; ClientCount shows that the server has
    // not accepted it.
    QVERIFY(waiting.IsConnected());
    QVERIFY(waiting.Send(Frame("/waited")));
    // Gives the server ample opportunity to accept or close the extra client wrongly before the
    // checks say that it did neither.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(server.ClientCount(), MESSAGE_MAX_CLIENTS);
    QVERIFY(!waiting.ClosedByServer());
    QCOMPARE(spy.size(), 0);
    for (const auto& peer : peers)
        QVERIFY(!peer->ClosedByServer());

    // A slot that comes free takes it.
    peers.front()->Close();
    // The message was sent before the connection was accepted and has been lying in the socket
    // buffer since, so accepting is enough to deliver it.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, WAIT_MS);
    QCOMPARE(Received(spy), QByteArrayList{"/waited"});
    QTRY_COMPARE_WITH_TIMEOUT(waiting.Acks(), 1, WAIT_MS);
}

void TestMessageChannel::hundredConcurrentSenders() {
    TMessageServer server;
    QVERIFY(server.Listen(socket_));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    constexpr int SENDERS = 100;
    std::atomic<int> done{0};
    // Sized before the threads start, so the elements do not move. Each thread writes only its own
    // element and no lock is needed.
    std::vector<TSendResult> results(SENDERS, TSendResult::Failed);
    std::vector<std::thread> senders;
    for (int i = 0; i < SENDERS; ++i)
        senders.emplace_back([&, i] {
            results[std::size_t(i)] = TrySendPaths({"/file" + QByteArray::number(i)}, socket_);
            ++done;
        });
    // The senders wait for acknowledgements, so the event loop has to run until the last one is
    // done; only then is it fine to join.
    while (done < SENDERS)
        QTest::qWait(5);
    for (std::thread& t : senders)
        t.join();
    QCOMPARE(std::count(results.begin(), results.end(), TSendResult::Sent), SENDERS);
    const QByteArrayList got = Received(spy);
    // The senders finish in no fixed order, so the distinct paths are counted instead of comparing
    // lists.
    QCOMPARE(std::set<QByteArray>(got.begin(), got.end()).size(), std::size_t(SENDERS));
}

void TestMessageChannel::eachMessageIsAcknowledged() {
    TMessageServer server;
    QVERIFY(server.Listen(socket_));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    TPeer peer(socket_);
    // An empty message is acknowledged too (the count must match), an unfinished one is not.
    QVERIFY(peer.Send(Frame("/a") + Header(0) + Frame("/b") + Header(5) + "/c"));
    // One each for "/a", the empty message and "/b". The last message announces 5 bytes and has
    // only 2 so far.
    QTRY_COMPARE_WITH_TIMEOUT(peer.Acks(), 3, WAIT_MS);
    QCOMPARE(Received(spy), (QByteArrayList{"/a", "/b"}));
    // Completes the 5 bytes as "/cdef". That makes four acknowledgements but three signals, since
    // the empty message was acknowledged without being reported.
    QVERIFY(peer.Send("def"));
    QTRY_COMPARE_WITH_TIMEOUT(peer.Acks(), 4, WAIT_MS);
    QCOMPARE(spy.size(), 3);
}

void TestMessageChannel::clientThatTakesNoAcknowledgementsIsDropped() {
    // It sends and sends and never reads: once its acknowledgements no longer fit, it goes (what
    // it had sent whole is still taken), and nobody waits for it.
    TMessageServer server;
    QVERIFY(server.Listen(socket_));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    TPeer hostile(socket_);
    QTRY_COMPARE_WITH_TIMEOUT(server.ClientCount(), 1, WAIT_MS);
    // 20000 messages of 6 bytes each, which ask for 20000 acknowledgement bytes that this client
    // does not read.
    QByteArray flood;
    for (int i = 0; i < 20000; ++i)
        flood += Frame("/x");
    // The result is left unchecked, as the server may close the connection before everything has
    // been sent.
    hostile.Send(flood);
    // Far fewer acknowledgements fit into a socket than were asked for.
    QTRY_COMPARE_WITH_TIMEOUT(server.ClientCount(), 0, WAIT_MS);
    QCOMPARE(SendFromThread({"/good"}, socket_), TSendResult::Sent);
    // Whatever was taken from the flood was reported earlier, so the new message has to be the
    // last one.
    QCOMPARE(Received(spy).last(), QByteArray("/good"));
}

void TestMessageChannel::staleSocketIsRecovered_data() {
    QTest::addColumn<bool>("killedInstance");
    QTest::newRow("socket file nobody listens on") << false;
    QTest::newRow("left by a killed instance") << true;
}

void TestMessageChannel::staleSocketIsRecovered() {
    QFETCH(bool, killedInstance);
    if (killedInstance) {
        QProcess instance;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(LISTEN_THEN_DIE), socket_);
        instance.setProcessEnvironment(env);
        // Starts this same program again; the variable in its environment sends main to
        // ListenThenDie.
        instance.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(instance.waitForFinished(WAIT_MS));
        // Qt reports an end by signal as a crash on Unix. Together with the output below it shows
        // that the child got as far as listening and then died without cleaning up.
        QCOMPARE(instance.exitStatus(), QProcess::CrashExit);
        QCOMPARE(instance.readAllStandardOutput(), QByteArray("listening\n"));
    } else {
        QVERIFY(MakeDeadSocket(socket_));
    }
    // Makes sure there is something to recover from. With no file at the path, Listen would
    // succeed without proving anything.
    QVERIFY(S_ISSOCK(ModeOf(socket_)));

    TMessageServer server;
    QVERIFY(server.Listen(socket_));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    TPeer peer(socket_);
    QVERIFY(peer.Send(Frame("/recovered")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, WAIT_MS);
}

void TestMessageChannel::otherFilesAreNotTaken() {
    // Only a dead socket is ever removed; anything else at the path is somebody's file.
    QFile file(socket_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TMessageServer server;
    QVERIFY(!server.Listen(socket_));
    // The failed Listen has neither removed nor replaced the file.
    QVERIFY(S_ISREG(ModeOf(socket_)));
    QVERIFY(!server.IsListening());
}

void TestMessageChannel::liveServerIsNotTaken() {
    TMessageServer first;
    QVERIFY(first.Listen(socket_));
    QSignalSpy spy(&first, &TMessageServer::MessageReceived);

    TMessageServer second;
    QSignalSpy secondSpy(&second, &TMessageServer::MessageReceived);
    QVERIFY(!second.Listen(socket_));
    QVERIFY(!second.IsListening());
    QVERIFY(first.IsListening());

    // The refused attempt must not have disturbed the first server: the path still leads to it.
    TPeer peer(socket_);
    QVERIFY(peer.Send(Frame("/to the first")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, WAIT_MS);
    QCOMPARE(secondSpy.size(), 0);

    // Once the first is gone, the next one takes over.
    first.Close();
    QVERIFY(!QFileInfo::exists(socket_));
    // The same object that was refused before can listen now, so a failed Listen leaves the server
    // usable.
    QVERIFY(second.Listen(socket_));
    TPeer again(socket_);
    QVERIFY(again.Send(Frame("/to the second")));
    QTRY_COMPARE_WITH_TIMEOUT(secondSpy.size(), 1, WAIT_MS);
}

void TestMessageChannel::closeRemovesOnlyItsOwnSocket() {
    TMessageServer server;
    QVERIFY(server.Listen(socket_));
    TPeer peer(socket_);
    // Waits until the connection is accepted, so that Close has a client to drop and not just a
    // queued one.
    QTRY_COMPARE_WITH_TIMEOUT(server.ClientCount(), 1, WAIT_MS);
    server.Close();
    QVERIFY(!server.IsListening());
    QCOMPARE(server.ClientCount(), 0);
    // Checked once, without running the event loop: the connection has to be closed by the time
    // Close returns.
    QVERIFY(peer.ClosedByServer());
    QVERIFY(!QFileInfo::exists(socket_));
    QVERIFY(!TPeer(socket_).IsConnected());

    // A file that took the place of ours is left alone.
    QVERIFY(server.Listen(socket_));
    QVERIFY(QFile::remove(socket_));
    // The replacement is a socket at the same path, so neither the name nor the file type tells it
    // from the server's own. The server has to recognise the very file it created.
    QVERIFY(MakeDeadSocket(socket_));
    server.Close();
    QVERIFY(S_ISSOCK(ModeOf(socket_)));
}

void TestMessageChannel::socketFileMode_data() {
    QTest::addColumn<int>("umask");
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 077") << 077;
}

void TestMessageChannel::socketFileMode() {
    QFETCH(int, umask);
    // The umask belongs to the whole process. It is put back right after Listen, before any check
    // can leave the function, so that later tests are not affected.
    const mode_t old = ::umask(mode_t(umask));
    TMessageServer server;
    const bool listening = server.Listen(socket_);
    ::umask(old);
    QVERIFY(listening);
    struct stat st {};
    QCOMPARE(::lstat(Bytes(socket_).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    // The same mode is expected in every row. Left to the umask, a value of 0 would leave the
    // socket open to everybody.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    QCOMPARE(st.st_uid, ::geteuid());
}

void TestMessageChannel::folderMustBePrivate_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("open to others") << QStringLiteral("open");
    QTest::newRow("link to a private folder") << QStringLiteral("link");
    QTest::newRow("somebody else's") << QStringLiteral("foreign");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("relative path") << QStringLiteral("relative");
}

void TestMessageChannel::folderMustBePrivate() {
    QFETCH(QString, kind);
    const QString folder = dir_->filePath(QStringLiteral("f"));
    const QByteArray bytes = Bytes(folder);
    // For the kind "missing" no branch below applies, so the folder "f" does not exist when Listen
    // is called.
    QString path = folder + QStringLiteral("/tavrin.sock");
    if (kind == QStringLiteral("open")) {
        QCOMPARE(::mkdir(bytes.constData(), 0700), 0);
        // The umask applies to mkdir but not to chmod, so the open mode is set exactly.
        QCOMPARE(::chmod(bytes.constData(), 0755), 0);
    } else if (kind == QStringLiteral("link")) {
        QCOMPARE(::mkdir(Bytes(dir_->filePath(QStringLiteral("real"))).constData(), 0700), 0);
        // A relative target is looked up next to the link. The folder behind it is private, which
        // leaves the link itself as the only ground for refusal.
        QCOMPARE(::symlink("real", bytes.constData()), 0);
    } else if (kind == QStringLiteral("foreign")) {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder away");
        QCOMPARE(::mkdir(bytes.constData(), 0700), 0);
        QCOMPARE(::chown(bytes.constData(), 65534, 65534), 0);
    } else if (kind == QStringLiteral("relative")) {
        path = QStringLiteral("tavrin.sock");
    }
    TMessageServer server;
    QVERIFY(!server.Listen(path));
    // A refused Listen must not leave a file at the path either.
    QVERIFY(!QFileInfo::exists(path));
}

void TestMessageChannel::slotMayDeleteTheServer() {
    auto* server = new TMessageServer;
    QVERIFY(server->Listen(socket_));
    QByteArrayList got;
    // The object is deleted in the middle of emitting its own signal. After the slot returns, the
    // server may not touch its members or go on to the next message.
    connect(server, &TMessageServer::MessageReceived, this, [&](const QByteArray& path) {
        got.append(path);
        delete server;
    });
    TPeer peer(socket_);
    // Both messages go out in one send, so the second is likely to be at hand already when the
    // slot deletes the server.
    QVERIFY(peer.Send(Frame("/first") + Frame("/second")));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(peer.ClosedByServer(), WAIT_MS);
    QCOMPARE(got, QByteArrayList{"/first"});
    QCOMPARE(peer.Acks(), 0); // the server closed before it had taken the message
    // Deleting the server removes its socket file, just as Close does.
    QVERIFY(!QFileInfo::exists(socket_));
}

void TestMessageChannel::nestedEventLoopKeepsOrder() {
    TMessageServer server;
    QVERIFY(server.Listen(socket_));
    TPeer peer(socket_);
    QByteArrayList got;
    connect(&server, &TMessageServer::MessageReceived, this, [&](const QByteArray& path) {
        got.append(path);
        if (path == "/1") {
            // As a message box would: more data arrives while the slot still runs.
            QVERIFY(peer.Send(Frame("/3")));
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
        }
    });
    QVERIFY(peer.Send(Frame("/1") + Frame("/2")));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, WAIT_MS);
    // The slot notes a path before it runs the nested loop, so the order must hold whether "/2"
    // and "/3" are delivered inside that loop or after it. Handling the buffer anew from within
    // the slot could repeat or swap them.
    QCOMPARE(got, (QByteArrayList{"/1", "/2", "/3"}));
}

void TestMessageChannel::peerIsSameUser() {
    int pair[2];
    // This process made both ends, so the credentials of the peer are its own.
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    QVERIFY(PeerIsSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);

    // Nothing to read credentials from: refused.
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    QVERIFY(!PeerIsSameUser(pipeFds[0]));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    QVERIFY(!PeerIsSameUser(-1));
    const int unconnected = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(!PeerIsSameUser(unconnected));
    ::close(unconnected);
}

void TestMessageChannel::otherUserIsRefused() {
    if (::geteuid() != 0)
        QSKIP("needs root to connect as another user");
    constexpr uid_t NOBODY = 65534;
    TMessageServer server;
    QVERIFY(server.Listen(socket_));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    // Open the way for the other user; only the peer check is left to keep it out.
    QCOMPARE(::chmod(Bytes(dir_->path()).constData(), 0711), 0);
    // Connecting to a Unix socket needs write permission on its file, and search permission on the
    // folder, which the 0711 above gives.
    QCOMPARE(::chmod(Bytes(socket_).constData(), 0666), 0);

    // Address and message are prepared before the fork. The child then gets by with plain system
    // calls and leaves through _exit, so it runs none of the parent's destructors or exit
    // handlers.
    const sockaddr_un addr = Address(socket_);
    const QByteArray frame = Frame("/from another user");
    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Ends the wait after 60 seconds if the server neither answers nor closes, so the child
        // cannot hang.
        const timeval limit{60, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(errno == EACCES ? 11 : 12);
        // The server may have closed the connection before the message was sent. That is a refusal
        // as well, so it is not treated as an error here.
        if (::send(fd, frame.constData(), std::size_t(frame.size()), MSG_NOSIGNAL) < 0 && errno != EPIPE &&
            errno != ECONNRESET)
            ::_exit(13);
        char c;
        // The end of the stream or a reset means refused and gives 0. An acknowledgement byte or a
        // timeout gives 14.
        const ssize_t n = ::recv(fd, &c, 1, 0);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 14);
    }
    int status = 0;
    bool reaped = false;
    // The macro evaluates the condition more than once, and waitpid fails for a child that has
    // already been collected, so success is remembered. WNOHANG returns at once and leaves the
    // event loop free to serve the child.
    auto finished = [&] { return reaped = reaped || ::waitpid(pid, &status, WNOHANG) == pid; };
    // 80 seconds, longer than the child's own limit of 60, so a hanging connection shows up as its
    // exit code and not as a timeout here.
    QTRY_VERIFY_WITH_TIMEOUT(finished(), WAIT_MS * 4);
    QVERIFY(WIFEXITED(status));
    // EACCES on connecting: a folder further up keeps the other user out, so the peer check was
    // not reached and nothing can be said about it.
    if (WEXITSTATUS(status) == 11)
        QSKIP("another user cannot reach the build tree");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(server.ClientCount(), 0);

    // Same user still served; by then the refused one would have had its turn long since.
    TPeer peer(socket_);
    QVERIFY(peer.Send(Frame("/mine")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, WAIT_MS);
    QCOMPARE(Received(spy), QByteArrayList{"/mine"});
}

// The first two columns say in what state each folder is prepared, the third which one must be
// chosen; "none" stands for an empty result.
void TestMessageChannel::channelSocketPath_data() {
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expect");
    const QString runtime = QStringLiteral("runtime");
    const QString fallback = QStringLiteral("fallback");
    const QString none = QStringLiteral("none");
    QTest::newRow("runtime folder") << QStringLiteral("private") << QStringLiteral("missing") << runtime;
    QTest::newRow("unset, fallback made") << QStringLiteral("unset") << QStringLiteral("missing") << fallback;
    QTest::newRow("unset, fallback exists")
        << QStringLiteral("unset") << QStringLiteral("private") << fallback;
    QTest::newRow("relative") << QStringLiteral("relative") << QStringLiteral("missing") << fallback;
    QTest::newRow("runtime missing") << QStringLiteral("missing") << QStringLiteral("missing") << fallback;
    QTest::newRow("runtime open to others")
        << QStringLiteral("open") << QStringLiteral("missing") << fallback;
    QTest::newRow("runtime a link") << QStringLiteral("link") << QStringLiteral("missing") << fallback;
    QTest::newRow("runtime too long for a socket")
        << QStringLiteral("long") << QStringLiteral("missing") << fallback;
    QTest::newRow("fallback open to others") << QStringLiteral("unset") << QStringLiteral("open") << none;
    QTest::newRow("fallback a link") << QStringLiteral("unset") << QStringLiteral("link") << none;
    QTest::newRow("fallback a file") << QStringLiteral("unset") << QStringLiteral("file") << none;
    QTest::newRow("fallback somebody else's") << QStringLiteral("unset") << QStringLiteral("foreign") << none;
}

void TestMessageChannel::channelSocketPath() {
    QFETCH(QString, runtime);
    QFETCH(QString, fallback);
    QFETCH(QString, expect);
    const QByteArray base = Bytes(dir_->path());
    // The fallback folder carries the user id in its name: for id 1000 it is "tavrin-1000" below
    // the base folder.
    const QByteArray fallbackDir = base + "/tavrin-" + QByteArray::number(::geteuid());

    QByteArray runtimeDir = base + "/run";
    if (runtime == QStringLiteral("private")) {
        QCOMPARE(::mkdir(runtimeDir.constData(), 0700), 0);
    } else if (runtime == QStringLiteral("unset")) {
        // An empty value stands for a variable that is not set.
        runtimeDir.clear();
    } else if (runtime == QStringLiteral("relative")) {
        QCOMPARE(::mkdir(runtimeDir.constData(), 0700), 0);
        // Drops the leading slash. The folder itself exists and is private, so only the relative
        // form can rule it out.
        runtimeDir = runtimeDir.mid(1);
    } else if (runtime == QStringLiteral("open")) {
        QCOMPARE(::mkdir(runtimeDir.constData(), 0700), 0);
        // Access for the group alone is enough to disqualify the folder.
        QCOMPARE(::chmod(runtimeDir.constData(), 0750), 0);
    } else if (runtime == QStringLiteral("link")) {
        QCOMPARE(::mkdir((base + "/real").constData(), 0700), 0);
        QCOMPARE(::symlink("real", runtimeDir.constData()), 0);
    } else if (runtime == QStringLiteral("long")) {
        // Without the base folder the socket path already has 1 + 100 + 12 = 113 bytes, more than
        // the 108 that sun_path holds on Linux. The folder is otherwise acceptable.
        runtimeDir = base + "/" + QByteArray(100, 'r');
        QCOMPARE(::mkdir(runtimeDir.constData(), 0700), 0);
    }

    if (fallback == QStringLiteral("private")) {
        QCOMPARE(::mkdir(fallbackDir.constData(), 0700), 0);
    } else if (fallback == QStringLiteral("open")) {
        QCOMPARE(::mkdir(fallbackDir.constData(), 0700), 0);
        QCOMPARE(::chmod(fallbackDir.constData(), 0777), 0);
    } else if (fallback == QStringLiteral("link")) {
        QCOMPARE(::mkdir((base + "/elsewhere").constData(), 0700), 0);
        QCOMPARE(::symlink("elsewhere", fallbackDir.constData()), 0);
    } else if (fallback == QStringLiteral("file")) {
        QFile file(PathFromBytes(fallbackDir));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (fallback == QStringLiteral("foreign")) {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder away");
        QCOMPARE(::mkdir(fallbackDir.constData(), 0700), 0);
        QCOMPARE(::chown(fallbackDir.constData(), 65534, 65534), 0);
    }

    const QString path = ChannelSocketPathFrom(runtimeDir, base);
    if (expect == QStringLiteral("runtime")) {
        QCOMPARE(path, PathFromBytes(runtimeDir + "/tavrin.sock"));
    } else if (expect == QStringLiteral("fallback")) {
        QCOMPARE(path, PathFromBytes(fallbackDir + "/tavrin.sock"));
        struct stat st {};
        QCOMPARE(::lstat(fallbackDir.constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        // Also checked in the rows where the folder did not exist before, so the call has to
        // create it with exactly this mode.
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        // Good enough to listen at.
        TMessageServer server;
        QVERIFY(server.Listen(path));
    } else {
        QCOMPARE(path, QString());
    }
}

void TestMessageChannel::channelSocketPathFromEnvironment() {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // The byte 0xFF cannot occur in UTF-8, so the path comes back equal only if it passes through
    // QString without loss.
    const QByteArray runtime = Bytes(dir_->path()) + "/r\xFF";
    QCOMPARE(::mkdir(runtime.constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", runtime);
    const QString path = ChannelSocketPath();
    // Put back before the checks that follow, since a failing one leaves the function.
    qputenv("XDG_RUNTIME_DIR", saved);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    QCOMPARE(::rmdir(runtime.constData()), 0);
    QCOMPARE(Bytes(path), runtime + "/tavrin.sock");
}

void TestMessageChannel::sendPaths() {
    const QByteArray odd("/x/caf\xE9");
    const QByteArrayList paths{"/a", odd, "", "/b c"};
    int error = 0;
    qsizetype taken = -1;
    // Called directly on this thread: there is no server whose acknowledgements it would wait for.
    // Starting from -1, the 0 below shows that the count was really written.
    QCOMPARE(TrySendPaths(paths, socket_, &error, &taken), TSendResult::NoWindow);
    QCOMPARE(error, ENOENT);
    QCOMPARE(taken, 0);
    QVERIFY(!SendPaths(paths, socket_));
    QVERIFY(MakeDeadSocket(socket_));
    // A file without a listener gives the same result as no file at all; only the error code
    // differs.
    QCOMPARE(TrySendPaths(paths, socket_, &error), TSendResult::NoWindow);
    QCOMPARE(error, ECONNREFUSED);

    TMessageServer server;
    // Takes over the dead socket made above.
    QVERIFY(server.Listen(socket_));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    QCOMPARE(SendFromThread(paths, socket_, &error, &taken), TSendResult::Sent);
    // All four paths count, including the empty one that is not sent.
    QCOMPARE(taken, paths.size());
    QCOMPARE(SendFromThread({"/c"}, socket_, &error), TSendResult::Sent);
    // An earlier call left ECONNREFUSED here, so 0 shows that success resets the value.
    QCOMPARE(error, 0);
    // Acknowledged means received: nothing to wait for.
    QCOMPARE(spy.size(), 4);
    // Two connections: each keeps its order; the empty path is not sent.
    QByteArrayList got = Received(spy);
    QCOMPARE(got.removeAll("/c"), 1);
    QCOMPARE(got, (QByteArrayList{"/a", odd, "/b c"}));
}

namespace {

// A listener that is not ours: accepts one connection, reads `frames` messages, answering each
// with `answer` (nothing when empty), then closes. What it read comes back.
QByteArray ServeOnce(int listener, int frames, const QByteArray& answer) {
    // Blocks until somebody connects, so this has to run on a thread other than the sender's.
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0)
        return {};
    QByteArray got;
    for (int k = 0; k < frames; ++k) {
        // A stream may hand over less than was asked for, so this repeats until n bytes are there.
        // False means the other side closed or reading failed; what was read until then stays in
        // the result.
        const auto readExactly = [&](qsizetype n) {
            while (n > 0) {
                char buffer[4096];
                const ssize_t r = ::read(fd, buffer, std::size_t(std::min<qsizetype>(n, sizeof buffer)));
                if (r <= 0)
                    return false;
                got.append(buffer, r);
                n -= r;
            }
            return true;
        };
        if (!readExactly(4))
            break;
        // Points at the four header bytes just appended. The length is worked out before the call
        // below appends more, so it does not matter that growing the array may move them.
        const auto* h = reinterpret_cast<const unsigned char*>(got.constData() + got.size() - 4);
        // 2D 01 00 00 gives 45 + 256 = 301. The top byte is made unsigned before shifting, since a
        // shift by 24 could otherwise reach the sign bit of an int.
        if (!readExactly(qsizetype(h[0] | h[1] << 8 | h[2] << 16 | quint32(h[3]) << 24)))
            break;
        if (!answer.isEmpty() && ::send(fd, answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL) < 0)
            break;
    }
    ::close(fd);
    return got;
}

// The socket is listening by the time this returns, so a sender can connect before ServeOnce gets
// to accept. The caller owns the descriptor; -1 means failure.
int FakeListener(const QString& socket) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = Address(socket);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 4) != 0)
        return -1;
    return listener;
}

} // namespace

void TestMessageChannel::sendPathsWireFormat() {
    // Checked against a listener that is not ours.
    const int listener = FakeListener(socket_);
    QVERIFY(listener >= 0);
    const QByteArray big(300, 'z');
    QByteArray got;
    // SendPaths blocks on this thread until it is answered, so the answers have to come from
    // another.
    std::thread window([&] { got = ServeOnce(listener, 3, QByteArray(1, MESSAGE_ACK)); });
    QVERIFY(SendPaths({"/a", "/\xFF", "/" + big}, socket_));
    window.join();
    // The size is given because the literal contains NULs: 6 bytes for "/a" with its header, 6 for
    // the second path, and 5 for the third header and its slash. The third length is 301, the
    // slash and 300 letters.
    QCOMPARE(got, QByteArray("\x02\0\0\0/a"
                             "\x02\0\0\0/\xFF"
                             "\x2D\x01\0\0/",
                             17) +
                      big);

    // A path too long to be taken: no connection is made at all.
    int error = 0;
    qsizetype taken = -1;
    // With the slash the second path is one byte over the limit. The first one is fine and still
    // must not be sent, so lengths are checked before connecting.
    QCOMPARE(TrySendPaths({"/ok", "/" + QByteArray(int(MESSAGE_MAX_BYTES), 'x')}, socket_, &error, &taken),
             TSendResult::Failed);
    QCOMPARE(error, ENAMETOOLONG);
    QCOMPARE(taken, 0);
    // Makes accept return at once. A connection made by the call above would be waiting in the
    // backlog; EAGAIN proves there is none.
    QVERIFY(::fcntl(listener, F_SETFL, O_NONBLOCK) == 0);
    QCOMPARE(::accept(listener, nullptr, nullptr), -1);
    QCOMPARE(errno, EAGAIN);
    ::close(listener);
}

void TestMessageChannel::sendPathsCountsWhatWasTaken_data() {
    QTest::addColumn<int>("frames");        // messages the listener reads before it closes
    QTest::addColumn<QByteArray>("answer"); // its answer to each
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("taken");
    // Paths: "/a", "", "/b", "/c"; the empty one is never sent and counts as taken.
    QTest::newRow("closed without a word") << 3 << QByteArray() << int(ECONNRESET) << 0;
    // One acknowledgement covers "/a", and the empty path behind it counts along: 2 taken.
    QTest::newRow("first taken, then closed") << 1 << QByteArray(1, MESSAGE_ACK) << int(ECONNRESET) << 2;
    // "/a", the empty path and "/b" make 3; "/c" was sent into a closed connection or not at all.
    QTest::newRow("two taken, then closed") << 2 << QByteArray(1, MESSAGE_ACK) << int(ECONNRESET) << 3;
    // An unknown answer byte is a protocol error and must not be counted as an acknowledgement.
    QTest::newRow("a byte that is no acknowledgement") << 3 << QByteArray("?") << int(EPROTO) << 0;
}

void TestMessageChannel::sendPathsCountsWhatWasTaken() {
    QFETCH(int, frames);
    QFETCH(QByteArray, answer);
    QFETCH(int, error);
    QFETCH(int, taken);
    const int listener = FakeListener(socket_);
    QVERIFY(listener >= 0);
    // Closes the connection after the given number of messages, which is what cuts the sender off.
    std::thread window([&] { ServeOnce(listener, frames, answer); });
    int gotError = 0;
    qsizetype gotTaken = -1;
    QCOMPARE(TrySendPaths({"/a", "", "/b", "/c"}, socket_, &gotError, &gotTaken), TSendResult::Failed);
    window.join();
    ::close(listener);
    QCOMPARE(gotError, error);
    QCOMPARE(gotTaken, qsizetype(taken));
}

// The environment is looked at before an application object is made, because ListenThenDie creates
// its own and a process may hold only one.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(LISTEN_THEN_DIE))
        return ListenThenDie(argc, argv);
    QCoreApplication app(argc, argv);
    TestMessageChannel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_messagechannel.moc"
