#include "platform/BlockBuffer.h"
#include "platform/ByteSize.h"
#include "platform/DirEnum.h"
#include "platform/FileIo.h"
#include "platform/LatencyHint.h"
#include "platform/PathCodec.h"
#include "platform/Regional.h"
#include "platform/SystemError.h"
#include "platform/TickCount.h"
#include "platform/session/Security.h"
#include "tests/CacheSupport.h"
#include "tests/ChangeSupport.h"
#include "tests/TreeSupport.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tavrin;
using namespace tavrin::test;

class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pathCodecRoundTrip_data();
    void pathCodecRoundTrip();
    void pathCodecTextsFromElsewhere();
    void byteSize_data();
    void byteSize();
    void byteSizeRegionalDecimal();
    void trimErrorMessage_data();
    void trimErrorMessage();
    void systemErrorText();
    void openRefusesWhatCannotBeHashed();
    void readFailureIsReported();
    void openBeyondPathMax();
    void unreadableFolderGivesItsReason();
    void readsWholeAndSeesChanges_data();
    void readsWholeAndSeesChanges();
    void pseudoFilesAreReadToTheirEnd();
    void pseudoFilesAreReadInPieces_data();
    void pseudoFilesAreReadInPieces();
    void blocksLeaveTheCacheAsItWas_data();
    void blocksLeaveTheCacheAsItWas();
    void tickDiffWraps();
    void latencyHintIsTheThreadsAlone();
    void guestSession_data();
    void guestSession();
};

void TestPlatform::pathCodecRoundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("/tmp/a b.txt") << u"/tmp/a b.txt"_qs;
    QTest::newRow("chinese") << QByteArray("/数据/文件") << u"/数据/文件"_qs;
    QTest::newRow("astral") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUcs4(U"\U0001F600");
    QTest::newRow("latin1 byte") << QByteArray("caf\xE9") << u"caf\xDCE9"_qs;
    QTest::newRow("truncated sequence") << QByteArray("\xE6\x95") << u"\xDCE6\xDC95"_qs;
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << u"\xDCC0\xDCAF"_qs;
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xB3\xBF") << u"\xDCED\xDCB3\xDCBF"_qs;
    QTest::newRow("astral then raw byte")
        << QByteArray("\xF0\x9F\x98\x80\x80") << QString::fromUcs4(U"\U0001F600") + QChar(0xDC80);
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << u"\xDCF4\xDC90\xDC80\xDC80"_qs;
}

void TestPlatform::pathCodecRoundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(PathFromBytes(bytes), text);
    QCOMPARE(PathToBytes(text), bytes);
}

void TestPlatform::pathCodecTextsFromElsewhere() {
    // Every byte string survives, whatever it holds.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(static_cast<char>(b));
    QCOMPARE(PathToBytes(PathFromBytes(all)), all);
    // A lone high surrogate or a lone low one outside the escape range cannot be a name byte.
    QCOMPARE(PathToBytes(u"a\xD800z"_qs), QByteArray("a\xEF\xBF\xBDz"));
    QCOMPARE(PathToBytes(u"\xDC10"_qs), QByteArray("\xEF\xBF\xBD"));
}

void TestPlatform::byteSize_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << u"0 字节"_qs;
    QTest::newRow("1023") << qint64(1023) << u"1023 字节"_qs;
    QTest::newRow("1024") << qint64(1024) << u"1.00 KB"_qs;
    QTest::newRow("1535 truncates") << qint64(1535) << u"1.49 KB"_qs;
    QTest::newRow("10239") << qint64(10239) << u"9.99 KB"_qs;
    QTest::newRow("10240") << qint64(10240) << u"10.0 KB"_qs;
    QTest::newRow("million") << qint64(1000000) << u"976 KB"_qs;
    QTest::newRow("1023.99 KB") << qint64(1048575) << u"1023 KB"_qs;
    QTest::newRow("block") << qint64(6553600) << u"6.25 MB"_qs;
    QTest::newRow("two and a half blocks") << qint64(16384000) << u"15.6 MB"_qs;
    QTest::newRow("4 GiB + 1") << qint64(4294967297) << u"4.00 GB"_qs;
    QTest::newRow("TB") << qint64(1099511627776) * 3 / 2 << u"1.50 TB"_qs;
    QTest::newRow("max") << std::numeric_limits<qint64>::max() << u"7.99 EB"_qs;
    QTest::newRow("negative") << qint64(-5) << u"-5 字节"_qs;
}

void TestPlatform::byteSize() {
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(StrFormatByteSize(size), text);
}

void TestPlatform::byteSizeRegionalDecimal() {
    const TRegionalSeparators saved = RegionalSeparators();
    SetRegionalSeparators({u'.', u',', u':'});
    QCOMPARE(StrFormatByteSize(6553600), u"6,25 MB"_qs);
    SetRegionalSeparators(saved);
}

void TestPlatform::trimErrorMessage_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("full stop and CR LF") << u"The system cannot find the file specified.\r\n"_qs
                                         << u"The system cannot find the file specified"_qs;
    QTest::newRow("ideographic full stop stays")
        << u"系统找不到指定的文件。\r\n"_qs << u"系统找不到指定的文件。"_qs;
    QTest::newRow("mixed tail") << u"x. .\t. "_qs << u"x"_qs;
    QTest::newRow("only dots") << u"..."_qs << QString();
    QTest::newRow("inner dots stay") << u"a.b"_qs << u"a.b"_qs;
}

void TestPlatform::trimErrorMessage() {
    QFETCH(QString, message);
    QFETCH(QString, trimmed);
    QCOMPARE(TrimErrorMessage(message), trimmed);
}

void TestPlatform::systemErrorText() {
    QCOMPARE(SystemErrorText(ENOENT), u"No such file or directory"_qs);
    QCOMPARE(SystemErrorText(99999), QString());
    QCOMPARE(SystemErrorText(-1), QString());
}

void TestPlatform::openRefusesWhatCannotBeHashed() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(u"fifo"_qs);
    QCOMPARE(::mkfifo(PathToBytes(fifo).constData(), 0600), 0);
    const QString file = dir.filePath(u"f"_qs);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    struct Case {
        QString path;
        int error;
    };
    for (const Case& c :
         {Case{fifo, EOPNOTSUPP}, Case{dir.path(), EISDIR}, Case{dir.filePath(u"missing"_qs), ENOENT}}) {
        TFile f;
        int error = 0;
        QVERIFY2(!f.Open(c.path, error), qPrintable(c.path));
        QCOMPARE(error, c.error);
        QVERIFY(!f.IsOpen());
    }
    {
        // A character device is a stream: no size, no time, read to its end.
        TFile device;
        int error = 0;
        QVERIFY(device.Open(u"/dev/null"_qs, error));
        QVERIFY(device.IsStream() && device.ReadsToEnd() && !device.HasModificationTime());
        std::int64_t size = -1;
        QVERIFY(device.Size(size, error));
        QCOMPARE(size, std::int64_t(0));
        char none[4];
        QCOMPARE(device.Read(none, sizeof none, error), std::int64_t(0));
    }
    TFile f;
    int error = 0;
    QVERIFY(f.Open(file, error));
    std::int64_t size = -1;
    QVERIFY(f.Size(size, error));
    QCOMPARE(size, std::int64_t(5));
    char buffer[16];
    QCOMPARE(f.Read(buffer, sizeof buffer, error), std::int64_t(5));
    QCOMPARE(f.Read(buffer, sizeof buffer, error), std::int64_t(0));
}

void TestPlatform::readFailureIsReported() {
    // The process's own memory file is a regular file whose first page cannot be read.
    TFile f;
    int error = 0;
    QVERIFY(f.Open(u"/proc/self/mem"_qs, error));
    char buffer[16];
    QCOMPARE(f.Read(buffer, sizeof buffer, error), std::int64_t(-1));
    QCOMPARE(error, EIO);
}

void TestPlatform::openBeyondPathMax() {
    // 30 folders of 150-byte names: the file at the bottom lies 4,500 bytes below the start.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = PathToBytes(dir.path());
    const QByteArray name(150, 'n');
    const int top = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(top >= 0);
    const auto removal = qScopeGuard([&] { RemoveChain(root, name); });
    QByteArray upper = root;
    const int middle = MakeChain(top, name, 15, upper);
    ::close(top);
    QVERIFY(middle >= 0);
    // A link in the middle of the path, to the next folder down.
    QCOMPARE(::symlinkat(name.constData(), middle, "ln"), 0);
    QByteArray lower;
    const int bottom = MakeChain(middle, name, 15, lower);
    ::close(middle);
    QVERIFY(bottom >= 0);
    QVERIFY(WriteIn(bottom, "f", "deep"));
    ::close(bottom);
    const QByteArray deep = upper + lower;
    QVERIFY(deep.size() > PATH_MAX);

    struct Case {
        QByteArray path;
        int error; // 0: opens and reads "deep"
    };
    const QByteArray viaLink = upper + "/ln" + lower.mid(name.size() + 1);
    const QByteArray viaParent = upper + lower + "/../" + name + "/f";
    for (const Case& c :
         {Case{deep + "/f", 0}, Case{viaLink + "/f", 0}, Case{viaParent, 0}, Case{deep, EISDIR},
          Case{deep + "/missing", ENOENT}, Case{deep + "/" + QByteArray(NAME_MAX + 1, 'x'), ENAMETOOLONG},
          Case{root + "/" + QByteArray(PATH_MAX + 10, 'x'), ENAMETOOLONG}}) {
        TFile f;
        int error = 0;
        const bool opened = f.Open(PathFromBytes(c.path), error);
        QVERIFY2(opened == (c.error == 0), qPrintable(QString::number(error)));
        if (!opened) {
            QCOMPARE(error, c.error);
            continue;
        }
        char buffer[16];
        QCOMPARE(f.Read(buffer, sizeof buffer, error), std::int64_t(4));
        QCOMPARE(QByteArray(buffer, 4), QByteArray("deep"));
    }
    // The scan's own opening and the folder test take such paths too.
    TFolder folder;
    int error = 0;
    QVERIFY(folder.Open(deep, error));
    QVERIFY(IsFolder(viaLink));
    QVERIFY(!IsFolder(deep + "/f"));
}

void TestPlatform::unreadableFolderGivesItsReason() {
    // A folder that may not be listed fails to open with the system's reason, not as a folder.
    // Root may read anything, so the check runs in a child that has become an ordinary user.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(::chmod(PathToBytes(dir.path()).constData(), 0755), 0);
    for (const mode_t mode : {0000, 0111}) {
        const QString folder = dir.filePath(QString::number(mode, 8));
        QCOMPARE(::mkdir(PathToBytes(folder).constData(), mode), 0);
        QCOMPARE(::chmod(PathToBytes(folder).constData(), mode), 0);
        const QByteArray bytes = PathToBytes(folder);
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(250);
            struct stat st {};
            if (::stat(bytes.constData(), &st) != 0)
                ::_exit(251); // the folder is out of this user's reach: the check would prove nothing
            TFile file;
            int error = 0;
            if (file.Open(folder, error))
                ::_exit(252);
            TFolder scanned;
            int scanError = 0;
            if (scanned.Open(bytes, scanError) || scanError != error)
                ::_exit(253);
            ::_exit(error);
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == 250 || WEXITSTATUS(status) == 251)
            QSKIP("cannot act as an ordinary user here");
        QCOMPARE(WEXITSTATUS(status), EACCES);
    }
}

void TestPlatform::readsWholeAndSeesChanges_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("at"); // bytes read before the change
    QTest::addColumn<qint64>("delivered");
    QTest::addColumn<bool>("changed");
    QTest::newRow("unchanged") << QString() << qint64(0) << qint64(10000) << false;
    QTest::newRow("unchanged, read in two") << QString() << qint64(4000) << qint64(10000) << false;
    // Reads stop at the size seen at the open; what was appended is not digested.
    QTest::newRow("grown") << u"grow"_qs << qint64(0) << qint64(10000) << true;
    QTest::newRow("truncated") << u"truncate"_qs << qint64(0) << qint64(100) << true;
    QTest::newRow("rewritten, same size") << u"touch"_qs << qint64(0) << qint64(10000) << true;
    // Two regions written in place, one read already and one not, and the modification time put
    // back as `rsync --inplace -t` does: the bytes read belong to neither version.
    QTest::newRow("rewritten in place, time put back")
        << u"in place"_qs << qint64(4000) << qint64(10000) << true;
}

void TestPlatform::readsWholeAndSeesChanges() {
    QFETCH(QString, change);
    QFETCH(qint64, at);
    QFETCH(qint64, delivered);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"f"_qs);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10000, 'a'));
    }
    const QByteArray bytes = PathToBytes(path);
    struct stat before {};
    QCOMPARE(::stat(bytes.constData(), &before), 0);
    TFile file;
    int error = 0;
    QVERIFY(file.Open(path, error));
    QByteArray buffer(20000, '\0');
    if (at > 0)
        QCOMPARE(file.Read(buffer.data(), static_cast<std::size_t>(at), error), at);
    if (!change.isEmpty())
        QVERIFY(ChangeFile(path, change));
    if (change == u"in place"_qs) {
        struct stat after {};
        QCOMPARE(::stat(bytes.constData(), &after), 0);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    const std::int64_t rest =
        file.Read(buffer.data() + at, static_cast<std::size_t>(buffer.size() - at), error);
    QCOMPARE(at + rest, delivered);
    QCOMPARE(file.Read(buffer.data(), static_cast<std::size_t>(buffer.size()), error), std::int64_t(0));
    QCOMPARE(file.ChangedSinceOpen(), changed);
}

void TestPlatform::pseudoFilesAreReadToTheirEnd() {
    // procfs gives its files the size 0 and delivers them a page per read: all of it counts.
    const QString path = u"/proc/self/maps"_qs;
    TFile file;
    int error = 0;
    QVERIFY(file.Open(path, error));
    std::int64_t size = -1;
    QVERIFY(file.Size(size, error));
    QCOMPARE(size, std::int64_t(0));
    QVERIFY(file.ReadsToEnd());
    QByteArray buffer(4 << 20, '\0');
    const std::int64_t n = file.Read(buffer.data(), static_cast<std::size_t>(buffer.size()), error);
    QVERIFY(n > 0);
    // Every mapping line is there, the last one included.
    QVERIFY(buffer.left(n).endsWith('\n'));
    QVERIFY(buffer.left(n).contains("[stack]"));
    QVERIFY(!file.ChangedSinceOpen());
}

void TestPlatform::pseudoFilesAreReadInPieces_data() {
    QTest::addColumn<QString>("path");
    // /proc/sys refuses a read of more than a few MiB with ENOMEM, whatever the file's length.
    QTest::newRow("/proc/sys") << u"/proc/sys/kernel/ostype"_qs;
    QTest::newRow("/proc") << u"/proc/self/status"_qs;
    QTest::newRow("/sys") << u"/sys/kernel/mm/transparent_hugepage/enabled"_qs;
}

void TestPlatform::pseudoFilesAreReadInPieces() {
    // A block's worth asked for at once, as a run asks: every byte comes, as a small read gives it.
    QFETCH(QString, path);
    QFile plain(path);
    if (!plain.open(QIODevice::ReadOnly))
        QSKIP("not on this system");
    const QByteArray expected = plain.readAll();
    TFile file;
    int error = 0;
    QVERIFY(file.Open(path, error));
    QVERIFY(file.ReadsToEnd());
    QByteArray buffer(6553600, '\0');
    const std::int64_t n = file.Read(buffer.data(), static_cast<std::size_t>(buffer.size()), error);
    QVERIFY2(n >= 0, qPrintable(SystemErrorText(error)));
    if (path != u"/proc/self/status"_qs) // its counters move between the reads
        QCOMPARE(buffer.left(n), expected);
    QVERIFY(n > 0 && buffer.left(n).endsWith('\n'));
    QCOMPARE(file.Read(buffer.data(), static_cast<std::size_t>(buffer.size()), error), std::int64_t(0));
    QVERIFY(!file.ChangedSinceOpen());
}

void TestPlatform::blocksLeaveTheCacheAsItWas_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("cached"); // bytes at the start that the cache holds at the open
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("bufferOffset");
    QTest::addColumn<int>("pieceBytes"); // 0: the whole block to the buffer
    // Files of more than 1 MiB: smaller ones are read through the cache whatever it holds.
    constexpr qint64 Block = 262144;
    QTest::newRow("cold, whole blocks") << 5 * Block << qint64(0) << QString() << 0 << 0;
    QTest::newRow("cold, a tail off the page grid") << 5 * Block + 1234 << qint64(0) << QString() << 0 << 0;
    QTest::newRow("cached") << 5 * Block + 1234 << 5 * Block + 1234 << QString() << 0 << 0;
    // Each block is looked at on its own: what the user had cached stays, the rest stays out.
    QTest::newRow("first half cached") << 6 * Block << 3 * Block << QString() << 0 << 0;
    QTest::newRow("cold, grown") << 5 * Block + 1234 << qint64(0) << u"grow"_qs << 0 << 0;
    QTest::newRow("cold, truncated") << 5 * Block + 1234 << qint64(0) << u"truncate"_qs << 0 << 0;
    // Off the page grid the system cannot read past the cache: the bytes are the same.
    QTest::newRow("cold, unaligned buffer") << 5 * Block + 1234 << qint64(0) << QString() << 1 << 0;
    // Pieces handed on as read (a size that does not divide the block), each overwriting the last.
    QTest::newRow("cached, in pieces") << 5 * Block + 1234 << 5 * Block + 1234 << QString() << 0 << 100000;
    QTest::newRow("first half cached, in pieces") << 6 * Block << 3 * Block << QString() << 0 << 100000;
    QTest::newRow("cold, truncated, in pieces")
        << 5 * Block + 1234 << qint64(0) << u"truncate"_qs << 0 << 100000;
}

void TestPlatform::blocksLeaveTheCacheAsItWas() {
    QFETCH(qint64, size);
    QFETCH(qint64, cached);
    QFETCH(QString, change);
    QFETCH(int, bufferOffset);
    QFETCH(int, pieceBytes);
    constexpr std::size_t Block = 262144;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"f"_qs);
    // Bytes that differ from page to page, so a page read from the wrong place shows.
    QByteArray data(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 4096) % 251);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), size);
    }
    // The cached start is read back with read-ahead off: evicting only the rest would keep the
    // large folios that straddle the boundary.
    if (cached < size) {
        QVERIFY(Evict(path));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
        QByteArray start(cached, '\0');
        const bool ok =
            cached == 0 || ::pread(fd, start.data(), static_cast<std::size_t>(cached), 0) == cached;
        ::close(fd);
        QVERIFY(ok);
    }
    const std::size_t pages = static_cast<std::size_t>((size + 4095) / 4096);
    // A page partly in the cached start is cached whole.
    const std::size_t cachedPages = static_cast<std::size_t>(cached / 4096);
    const std::size_t firstCold = static_cast<std::size_t>((cached + 4095) / 4096);
    const std::vector<bool> before = CachedPages(path);
    QCOMPARE(before.size(), pages);
    if (CachedCount(before, firstCold, pages) > 0)
        QSKIP("this file system keeps its files in memory");
    QCOMPARE(CachedCount(before, 0, cachedPages), static_cast<int>(cachedPages));

    TFile file;
    int error = 0;
    QVERIFY(file.Open(path, error));
    const QByteArray bytes = PathToBytes(path);
    if (!change.isEmpty())
        QVERIFY(ChangeFile(path, change, Block + 100));
    if (change == u"grow"_qs)
        QVERIFY(Evict(path));
    else if (change == u"truncate"_qs)
        data.truncate(Block + 100);
    TBlockBuffer buffer(Block + 4096);
    QVERIFY(buffer.Data());
    QByteArray read;
    for (;;) {
        std::int64_t n = 0;
        if (pieceBytes > 0) {
            std::int64_t handed = 0;
            n = file.ReadBlock(
                buffer.Data() + bufferOffset, Block, error, static_cast<std::size_t>(pieceBytes),
                [&](const unsigned char* piece, std::size_t length) {
                    read.append(reinterpret_cast<const char*>(piece), static_cast<qsizetype>(length));
                    handed += static_cast<std::int64_t>(length);
                });
            QCOMPARE(handed, std::max<std::int64_t>(n, 0));
        } else {
            n = file.ReadBlock(buffer.Data() + bufferOffset, Block, error);
            if (n > 0)
                read.append(reinterpret_cast<const char*>(buffer.Data() + bufferOffset), n);
        }
        QVERIFY2(n >= 0, qPrintable(QString::number(error)));
        if (n < static_cast<std::int64_t>(Block))
            break;
    }
    QCOMPARE(file.ReadBlock(buffer.Data(), Block, error), std::int64_t(0));
    QCOMPARE(read.size(), data.size());
    QVERIFY(read == data);
    QCOMPARE(file.ChangedSinceOpen(), !change.isEmpty());
    if (bufferOffset != 0)
        return;

    const std::vector<bool> after = CachedPages(path);
    QCOMPARE(CachedCount(after, 0, cachedPages), static_cast<int>(cachedPages));
    struct statfs fs {};
    QCOMPARE(::statfs(bytes.constData(), &fs), 0);
    // The disk file systems read past the cache; others (overlayfs, network) go through it.
    const bool pastCache = fs.f_type == 0xef53 || fs.f_type == 0x58465342 || fs.f_type == 0x9123683e;
    if (!pastCache)
        QSKIP("this file system is read through the page cache");
    const std::size_t end = static_cast<std::size_t>(read.size() / 4096);
    QCOMPARE(CachedCount(after, firstCold, end), 0);
    QCOMPARE(file.DirectBytes() > 0, cached < size);
}

void TestPlatform::tickDiffWraps() {
    QCOMPARE(TickDiff(0xFFFFFF00u, 0x00000100u), 0x200u);
    QCOMPARE(TickDiff(1000, 2250), 1250u);
}

namespace {

// The calling thread's time slice in nanoseconds as the scheduler reports it; -1 when unknown.
long long SliceOfThisThread() {
    QFile sched(QStringLiteral("/proc/thread-self/sched"));
    if (!sched.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : sched.readAll().split('\n'))
        if (line.startsWith("se.slice"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return -1;
}

} // namespace

void TestPlatform::latencyHintIsTheThreadsAlone() {
    // The hint shortens the calling thread's slice and nothing else: its nice value stays, and a
    // thread it starts afterwards (a run's worker, say) has the default slice.
    bool asked = false;
    int niceBefore = 0, niceAfter = 0;
    long long before = -1, mine = -1, child = -1;
    std::thread([&] {
        const auto tid = static_cast<id_t>(syscall(SYS_gettid));
        errno = 0;
        niceBefore = getpriority(PRIO_PROCESS, tid);
        before = SliceOfThisThread();
        asked = AskForShortSlices(300);
        niceAfter = getpriority(PRIO_PROCESS, tid);
        mine = SliceOfThisThread();
        std::thread([&] { child = SliceOfThisThread(); }).join();
    }).join();
    if (!asked)
        QSKIP("the kernel takes no time-slice hint");
    QCOMPARE(niceAfter, niceBefore);
    if (before < 0)
        QSKIP("the scheduler's figures cannot be read");
    QCOMPARE(mine, 300000LL);
    QCOMPARE(child, before);
}

void TestPlatform::guestSession_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("user");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("guest");
    QTest::newRow("confined guest") << u"lightdm-guest-session (enforce)"_qs << u"guest-abc"_qs << 999u
                                    << u"/tmp/guest-abc"_qs << true;
    QTest::newRow("unconfined guest account")
        << u"unconfined"_qs << u"guest-x1"_qs << 998u << u"/tmp/guest-x1"_qs << true;
    QTest::newRow("regular user") << u"unconfined"_qs << u"alice"_qs << 1000u << u"/home/alice"_qs << false;
    QTest::newRow("guest name, real uid")
        << QString() << u"guest-joe"_qs << 1001u << u"/tmp/guest-joe"_qs << false;
    QTest::newRow("guest name, real home")
        << QString() << u"guest-joe"_qs << 999u << u"/home/guest-joe"_qs << false;
    QTest::newRow("tmp prefix only") << QString() << u"guest-joe"_qs << 999u << u"/tmpfoo"_qs << false;
    QTest::newRow("root") << QString() << u"guest-root"_qs << 0u << u"/tmp"_qs << false;
}

void TestPlatform::guestSession() {
    QFETCH(QString, label);
    QFETCH(QString, user);
    QFETCH(uint, uid);
    QFETCH(QString, home);
    QFETCH(bool, guest);
    QCOMPARE(IsGuestSession(label, user, uid, home), guest);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
