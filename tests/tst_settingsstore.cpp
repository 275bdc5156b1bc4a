/*
 * Checks how settings and reports are read from and written to disk: TIniFile for a named ini
 * file, TUserStore for the per-user file, WriteFileAtomically for a save. Tests put raw bytes on
 * disk, read them through the class and, after a write, often compare the bytes as well. init runs
 * ahead of every test and every row; it clears the files and points XDG_CONFIG_HOME into the
 * temporary folder, which TUserStore::Path follows. The later tests cover files that must be
 * refused: oversized ones, special ones and those of another user.
 */
#include "platform/TextFile.h"
#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrin;

namespace {

// Bytes of a literal, NULs included.
template <std::size_t N> QByteArray Bytes(const char (&s)[N]) {
    // N counts the terminator the compiler adds, hence N - 1. Building a QByteArray from the plain
    // pointer would stop at the first NUL inside the literal.
    return QByteArray(s, N - 1);
}

// Opening for writing empties an existing file, and leaving the function closes it, so the bytes
// are on disk for the code under test. The folder must exist already. A failure aborts the run,
// because QVERIFY in a helper would return from the helper alone and let the test go on.
void WriteBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write fixture");
}

// A file that cannot be opened gives the same empty array as an empty file, so a test that cares
// must check for existence separately.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void readInteger_data();
    void readInteger();
    void lookup_data();
    void lookup();
    void junkDoesNotStopReading();
    void existsOnlyForRegularFile();
    void writeString_data();
    void writeString();
    void writeIntoMissingFolderFails();
    void userStoreRoundTrip();
    void userStoreTypes();
    void userStoreJunkFile();
    void oversizedFileIsLeftAlone();
    void refusedTargets_data();
    void refusedTargets();
    void anotherUsersFiles();

private:
    // Shared by the tests of one run. Those that need special modes or must count what is left in
    // a folder make a folder of their own.
    QTemporaryDir Dir_;
    QString Path_;
};

// Run by Qt Test before each test function and again before each data row, so no row sees what an
// earlier one wrote. Removing a file that is not there merely returns false, which is ignored.
void TestSettingsStore::init() {
    QVERIFY(Dir_.isValid());
    Path_ = Dir_.filePath(u"t.ini"_qs);
    QFile::remove(Path_);
    QFile::remove(Dir_.filePath(u"config/Orvel.conf"_qs));
    // The per-user store lives in this test's folder, never in a real home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir_.filePath(u"config"_qs)));
}

void TestSettingsStore::readInteger_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expected");
    // The value lands between "k=" and CR LF in section S. The expected 99 is the default handed
    // to ReadInteger, a number none of the valid rows uses, so it always means that the text was
    // rejected.
    const auto row = [](const char* name, const QByteArray& value, int expected) {
        QTest::newRow(name) << (QByteArray("[S]\r\nk=") + value + "\r\n") << expected;
    };
    row("one", "1", 1);
    row("zero", "0", 0);
    row("negative", "-7", -7);
    row("plus", "+3", 3);
    row("blanks", " 42 ", 42);
    row("hex", "0x1F", 31);
    row("hex upper X", "0X1f", 31);
    row("dollar", "$ff", 255);
    // Hex is read as 32 bits and then taken as signed, so all ones give -1. Decimal has no such
    // wrap: 2147483648 is rejected, as is a hex value of 33 bits.
    row("dollar all ones", "$FFFFFFFF", -1);
    row("int max", "2147483647", 2147483647);
    // The literal 2147483648 does not fit an int, so the least int is reached by a subtraction.
    row("int min", "-2147483648", -2147483647 - 1);
    row("too big", "2147483648", 99);
    row("hex too big", "0x100000000", 99);
    row("trailing junk", "12abc", 99);
    row("empty", "", 99);
    row("bare 0x", "0x", 99);
    row("bare sign", "-", 99);
    // A sign goes with decimal digits only; before a hex prefix it makes the value invalid.
    row("signed hex", "-0x1", 99);
    row("letters", "abc", 99);
    QTest::newRow("missing key") << QByteArray("[S]\nother=1\n") << 99;
    QTest::newRow("missing section") << QByteArray("[T]\nk=1\n") << 99;
    QTest::newRow("key before any section") << QByteArray("k=1\n[S]\n") << 99;
}

void TestSettingsStore::readInteger() {
    QFETCH(QByteArray, file);
    QFETCH(int, expected);
    WriteBytes(Path_, file);
    TIniFile ini(Path_);
    QCOMPARE(ini.ReadInteger(u"S"_qs, u"k"_qs, 99), expected);
    // ReadBool takes any number but 0 as true. Its default here is true, which agrees with 99 !=
    // 0, so the rejected rows check that the default comes through as well.
    QCOMPARE(ini.ReadBool(u"S"_qs, u"k"_qs, true), expected != 0);
}

void TestSettingsStore::lookup_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("case of section and key") << QByteArray("[sEcTiOn]\nKEY=v\n") << u"v"_qs;
    QTest::newRow("first section wins") << QByteArray("[Section]\nkey=a\n[SECTION]\nkey=b\n") << u"a"_qs;
    // The search ends with the first section of that name. A second one is not consulted, even
    // when the first lacks the key.
    QTest::newRow("first section even without the key")
        << QByteArray("[Section]\nx=1\n[Section]\nkey=b\n") << u"def"_qs;
    QTest::newRow("first key wins") << QByteArray("[Section]\nkey=a\nKey=b\n") << u"a"_qs;
    // Blanks go from around the section name, the key and the value, but the one inside "a b"
    // stays.
    QTest::newRow("blanks and tabs") << QByteArray(" [ Section ] \r\n\t key \t=\t a b \t\r\n") << u"a b"_qs;
    QTest::newRow("no final newline") << QByteArray("[Section]\nkey=end") << u"end"_qs;
    QTest::newRow("utf-8") << QByteArray("[Section]\nkey=\xC3\xA9t\xC3\xA9\n") << u"\u00E9t\u00E9"_qs;
    QTest::newRow("invalid utf-8") << QByteArray("[Section]\nkey=a\xFF\n") << u"a\uFFFD"_qs;
    // A key that is present with nothing after the sign gives an empty string, not the default.
    QTest::newRow("empty value") << QByteArray("[Section]\nkey=\n") << QString();
    QTest::newRow("empty file") << QByteArray() << u"def"_qs;
}

void TestSettingsStore::lookup() {
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    WriteBytes(Path_, file);
    QCOMPARE(TIniFile(Path_).ReadString(u"section"_qs, u"key"_qs, u"def"_qs), expected);
}

void TestSettingsStore::junkDoesNotStopReading() {
    // Bytes keeps the NULs in these pieces; a plain literal would be cut at the first one and the
    // junk would never reach the file.
    QByteArray file = Bytes("\x00\x01\xFF\xFE junk\n[A]\n");
    file += Bytes("\x00=\x00\n=x\n\xC0\xC1\x80\r\r\n");
    // A long line, within the size a settings file may have.
    file += "big=" + QByteArray(1 << 19, 'x') + "\n";
    // "[B" has no closing bracket and still opens section B, which is why m is found there below.
    // The last value starts with a NUL and the file ends without a line break.
    file += Bytes("n=5\n[B\nm=7\n[C]\nlast=\x00z");
    WriteBytes(Path_, file);
    const TIniFile ini(Path_);
    QCOMPARE(ini.ReadString(u"A"_qs, u"big"_qs, QString()).size(), 1 << 19);
    QCOMPARE(ini.ReadInteger(u"a"_qs, u"N"_qs, 0), 5);
    QCOMPARE(ini.ReadInteger(u"B"_qs, u"m"_qs, 0), 7);
    // The NUL is part of the value: two characters come back, not an empty string.
    QCOMPARE(ini.ReadString(u"C"_qs, u"last"_qs, QString()), QString(QChar(0)) + u"z"_qs);
}

void TestSettingsStore::existsOnlyForRegularFile() {
    // Holds because init has just removed the file.
    QVERIFY(!TIniFile(Path_).Exists());
    QVERIFY(!TIniFile(Dir_.path()).Exists());
    // A folder in place of the file is no error for a reader; it gets the default.
    QCOMPARE(TIniFile(Dir_.path()).ReadString(u"a"_qs, u"b"_qs, u"d"_qs), u"d"_qs);
    WriteBytes(Path_, QByteArray());
    QVERIFY(TIniFile(Path_).Exists());
}

void TestSettingsStore::writeString_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");
    // What follows the equals sign is replaced, blanks included, while "Key =" and the line ending
    // stay as they were. The second [main] section and the bytes that are not UTF-8 come through
    // untouched.
    QTest::newRow("existing key")
        << QByteArray("; note\n\x01junk\xFF\n[Main]\nKey = old \nx=1\n[main]\nkey=2\n") << u"MAIN"_qs
        << u"key"_qs << QByteArray("; note\n\x01junk\xFF\n[Main]\nKey =new\nx=1\n[main]\nkey=2\n");
    QTest::newRow("existing key, CR LF, last line")
        << QByteArray("[Main]\r\nkey=1") << u"Main"_qs << u"key"_qs << QByteArray("[Main]\r\nkey=new");
    // The new line goes after the last line with text in the section, ahead of the blank line that
    // parts it from the next section. It ends with CR LF even where the rest of the file uses LF.
    QTest::newRow("new key in section")
        << QByteArray("[Main]\nx=1\n\n[Other]\ny=2\n") << u"main"_qs << u"key"_qs
        << QByteArray("[Main]\nx=1\nkey=new\r\n\n[Other]\ny=2\n");
    // The unfinished last line is first ended with CR LF; without it the new key would run on as
    // part of the value of x.
    QTest::newRow("new key in last section without final newline")
        << QByteArray("[Main]\nx=1") << u"Main"_qs << u"key"_qs << QByteArray("[Main]\nx=1\r\nkey=new\r\n");
    QTest::newRow("new key in empty section") << QByteArray("[Main]\n[Other]\n") << u"Main"_qs << u"key"_qs
                                              << QByteArray("[Main]\nkey=new\r\n[Other]\n");
    // An unknown section is added at the end of the file, with its header and key.
    QTest::newRow("new section") << QByteArray("[Main]\nx=1\n") << u"Extra"_qs << u"key"_qs
                                 << QByteArray("[Main]\nx=1\n[Extra]\r\nkey=new\r\n");
    QTest::newRow("new section without final newline")
        << Bytes("junk\x00") << u"Extra"_qs << u"key"_qs << Bytes("junk\x00\r\n[Extra]\r\nkey=new\r\n");
    QTest::newRow("empty file") << QByteArray() << u"Main"_qs << u"key"_qs
                                << QByteArray("[Main]\r\nkey=new\r\n");
}

void TestSettingsStore::writeString() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);
    WriteBytes(Path_, before);
    TIniFile ini(Path_);
    QVERIFY(ini.WriteString(section, key, u"new"_qs));
    QCOMPARE(ReadBytes(Path_), after);
    // The same object reads the new value back, so a write must not leave it with the old
    // contents.
    QCOMPARE(ini.ReadString(section, key, QString()), u"new"_qs);
    // A second write changes the same line rather than adding another.
    QVERIFY(ini.WriteString(section, key, u"0x10"_qs));
    // The text 0x10 is stored as given and read as hex, hence 16.
    QCOMPARE(ini.ReadInteger(section, key, 0), 16);
    QCOMPARE(ReadBytes(Path_).count("0x10"), 1);
}

void TestSettingsStore::writeIntoMissingFolderFails() {
    TIniFile missing(Dir_.filePath(u"no/such/t.ini"_qs));
    // An ini write fails when the folder is missing and creates no part of the path. The per-user
    // store differs: it makes its folder on demand.
    QVERIFY(!missing.WriteString(u"a"_qs, u"b"_qs, u"c"_qs));
    QVERIFY(!QFileInfo::exists(Dir_.filePath(u"no"_qs)));
    // A file that does not exist yet is created.
    TIniFile fresh(Path_);
    QVERIFY(fresh.WriteString(u"a"_qs, u"b"_qs, u"c"_qs));
    QCOMPARE(fresh.ReadString(u"a"_qs, u"b"_qs, QString()), u"c"_qs);
}

void TestSettingsStore::userStoreRoundTrip() {
    QCOMPARE(TUserStore::Path(), Dir_.filePath(u"config/Orvel.conf"_qs));
    TUserStore store;
    QVERIFY(!store.OpenRead());
    QVERIFY(!QFileInfo::exists(TUserStore::Path())); // reading does not create it
    std::int32_t value = 0;
    // After a failed OpenRead the store can still be asked; it answers Missing.
    QCOMPARE(store.ReadInteger(u"a"_qs, value), TUserStore::TLookup::Missing);

    QDir(Dir_.filePath(u"config"_qs)).removeRecursively(); // the folder is created on demand
    QVERIFY(store.OpenWrite());
    store.WriteInteger(u"a"_qs, 1);
    store.WriteInteger(u"b"_qs, -5);
    store.WriteInteger(u"c"_qs, 2147483647);
    // The values are read back after Close and a new OpenRead, so they have been through the file
    // and not just through memory.
    QVERIFY(store.Close());

    QVERIFY(store.OpenRead());
    QCOMPARE(store.ReadInteger(u"a"_qs, value), TUserStore::TLookup::Integer);
    QCOMPARE(value, 1);
    QCOMPARE(store.ReadInteger(u"b"_qs, value), TUserStore::TLookup::Integer);
    QCOMPARE(value, -5);
    QCOMPARE(store.ReadInteger(u"c"_qs, value), TUserStore::TLookup::Integer);
    QCOMPARE(value, 2147483647);
    // Missing is an answer of its own, so a caller can tell an absent value from one of the wrong
    // type.
    QCOMPARE(store.ReadInteger(u"d"_qs, value), TUserStore::TLookup::Missing);
    QVERIFY(store.Close());
}

void TestSettingsStore::userStoreTypes() {
    // WriteBytes does not create folders, and init sets the path without making it.
    QDir().mkpath(Dir_.filePath(u"config"_qs));
    WriteBytes(TUserStore::Path(), "[General]\ntext=abc\nfrac=1.5\nbig=2147483648\nlist=1, 2\nok=7\n");
    TUserStore store;
    QVERIFY(store.OpenRead());
    std::int32_t value = 0;
    // A word, a fraction, a number one above the int range and a comma list are there but are no
    // 32-bit integers, so the answer is OtherType rather than Missing or a cut-off number.
    for (const QString& name : {u"text"_qs, u"frac"_qs, u"big"_qs, u"list"_qs})
        QCOMPARE(store.ReadInteger(name, value), TUserStore::TLookup::OtherType);
    QCOMPARE(store.ReadInteger(u"ok"_qs, value), TUserStore::TLookup::Integer);
    QCOMPARE(value, 7);
    QCOMPARE(store.ReadInteger(u"none"_qs, value), TUserStore::TLookup::Missing);
}

void TestSettingsStore::userStoreJunkFile() {
    // Junk around the section and among its values (NUL, bytes that are not UTF-8, a line that is
    // no key, a long line of control bytes) neither hides the values nor makes any up.
    QDir().mkpath(Dir_.filePath(u"config"_qs));
    QByteArray junk = Bytes("\x00\xFF[\n=\n[General]\n@Variant(\x01\x02)\n");
    junk += QByteArray(100000, '\x7F');
    junk += "\nMD5=0\n\x01\xFF=\nSHA1=\xFF\n";
    WriteBytes(TUserStore::Path(), junk);
    TUserStore store;
    QVERIFY(store.OpenRead());
    // Starts at -1 so that the 0 read below must have been stored by ReadInteger.
    std::int32_t value = -1;
    QCOMPARE(store.ReadInteger(u"MD5"_qs, value), TUserStore::TLookup::Integer);
    QCOMPARE(value, 0);
    // The key is found but its value is a single byte that is no digit, so it counts as the wrong
    // type.
    QCOMPARE(store.ReadInteger(u"SHA1"_qs, value), TUserStore::TLookup::OtherType);
    QCOMPARE(store.ReadInteger(u"x"_qs, value), TUserStore::TLookup::Missing);
}

void TestSettingsStore::oversizedFileIsLeftAlone() {
    // A settings file past the limit is never read: its values count for nothing and nothing is
    // written into it; one at the limit is read. Sparse, so the test writes next to nothing.
    for (const qint64 size : {qint64(SettingsFileLimit), qint64(SettingsFileLimit) + 1}) {
        const bool over = size > qint64(SettingsFileLimit);
        WriteBytes(Path_, "[s]\nk=v\n");
        // Growing the file fills it with zero bytes after the last line break, so they do not
        // become part of the value "v".
        QVERIFY(QFile(Path_).resize(size));
        TIniFile ini(Path_);
        QCOMPARE(ini.Readable(), !over);
        QCOMPARE(ini.Lookup(u"s"_qs, u"k"_qs).has_value(), !over);
        QCOMPARE(ini.ReadString(u"s"_qs, u"k"_qs, u"default"_qs), over ? u"default"_qs : u"v"_qs);
        // The new value is as long as the old one, so a file at the limit does not grow past it
        // with this write.
        QCOMPARE(ini.WriteString(u"s"_qs, u"k"_qs, u"w"_qs), !over);
        if (over)
            QCOMPARE(QFileInfo(Path_).size(), size);

        QDir().mkpath(Dir_.filePath(u"config"_qs));
        WriteBytes(TUserStore::Path(), "[General]\nMD5=0\n");
        QVERIFY(QFile(TUserStore::Path()).resize(size));
        TUserStore store;
        QCOMPARE(store.OpenRead(), !over);
        // A second object, so that the outcome of OpenWrite does not depend on what OpenRead did
        // to the first.
        TUserStore writer;
        QCOMPARE(writer.OpenWrite(), !over);
        if (over)
            QCOMPARE(QFileInfo(TUserStore::Path()).size(), size);
    }
}

void TestSettingsStore::refusedTargets_data() {
    // The kind is a number that refusedTargets turns into a file system object: 0 a file without
    // write permission, 1 a FIFO, 2 a folder. The error is what WriteFileAtomically must report
    // for it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("read-only file") << 0 << EACCES;
    QTest::newRow("FIFO") << 1 << EINVAL;
    QTest::newRow("folder") << 2 << EISDIR;
}

void TestSettingsStore::refusedTargets() {
    // Neither the report's save nor a settings write replaces any of these; nothing is left behind.
    QFETCH(int, kind);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_qs);
    if (kind == 0) {
        WriteBytes(target, "old");
        // A rename over the target asks for write permission on the folder, not on the file, so
        // the file's own mode has to be respected separately.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (kind == 1) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
    } else {
        QVERIFY(QDir().mkdir(target));
    }
    int got = 0;
    QVERIFY(!WriteFileAtomically(target, "new", got));
    QCOMPARE(got, error);
    TIniFile ini(target);
    QVERIFY(!ini.WriteString(u"a"_qs, u"b"_qs, u"c"_qs));
    // QDir::System is needed for the FIFO, which the listing would otherwise leave out. A visible
    // temporary file left by a refused write would show up as a second entry.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{u"target"_qs});
    if (kind == 0)
        QCOMPARE(ReadBytes(target), QByteArray("old"));
    // The per-user store the same.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // Path follows the variable set just above, so the refused object itself, mode and all, now
    // stands where the store expects its file.
    QVERIFY(QFile::rename(target, TUserStore::Path()));
    TUserStore store;
    QVERIFY(!store.OpenWrite());
    if (kind == 0)
        QCOMPARE(ReadBytes(TUserStore::Path()), QByteArray("old"));
}

void TestSettingsStore::anotherUsersFiles() {
    // Files of root's, as another user sees them: a settings file it cannot read gives the
    // defaults and is never written over; a save into a folder it cannot write fails and keeps
    // the old report.
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    constexpr uid_t NOBODY = 65534;
    QTemporaryDir dir;
    // QTemporaryDir gives access to its owner alone. 0711 lets another user pass through to the
    // folders inside without listing this one.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    const QString config = dir.filePath(u"config"_qs);
    const QString reports = dir.filePath(u"reports"_qs);
    QVERIFY(QDir().mkdir(config) && QDir().mkdir(reports));
    QCOMPARE(::chmod(QFile::encodeName(config).constData(), 0777), 0); // a rename would go through
    const QByteArray secret = "[General]\nMD5=0\n[Setting]\nMD5=0\n";
    WriteBytes(config + u"/Orvel.conf"_qs, secret);
    WriteBytes(config + u"/t.ini"_qs, secret);
    WriteBytes(reports + u"/report.txt"_qs, "old");
    // 0600 leaves both settings files to root, while the folder around them is open to everyone.
    for (const char* f : {"/Orvel.conf", "/t.ini"})
        QCOMPARE(::chmod(QFile::encodeName(config + QLatin1String(f)).constData(), 0600), 0);
    // The reverse case: anyone may write the report file, but its folder keeps the mode mkdir gave
    // it.
    QCOMPARE(::chmod(QFile::encodeName(reports + u"/report.txt"_qs).constData(), 0666), 0);

    // The child acts as the other user and reports through its exit code; the parent stays root to
    // check the files and clean up. The child must leave by _exit: returning would run the
    // remaining tests a second time, and a normal clean-up would delete the folder under the
    // parent.
    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        // The groups go first and the user last, because after setuid the process no longer has
        // the right to change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
            ::_exit(10);
        // A folder further up may be closed to other users. Code 11 keeps that apart from a real
        // failure, and the parent skips the test.
        if (::access(QFile::encodeName(config).constData(), X_OK) != 0)
            ::_exit(11);
        TIniFile ini(config + u"/t.ini"_qs);
        // The file holds 0 and the default is 7, so getting 7 shows that nothing was read from it.
        // The write must fail too, although the folder would allow a replacement.
        if (ini.ReadInteger(u"Setting"_qs, u"MD5"_qs, 7) != 7 ||
            ini.WriteString(u"Setting"_qs, u"MD5"_qs, u"1"_qs))
            ::_exit(20);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        TUserStore store;
        // An unreadable file must fail to open in both modes; if OpenWrite went through, Close
        // could replace settings that were never read.
        if (store.OpenRead() || store.OpenWrite())
            ::_exit(21);
        int error = 0;
        // The folder is not ours to write in, whatever the file's own mode says.
        if (WriteFileAtomically(reports + u"/report.txt"_qs, "new", error) || error != EACCES)
            ::_exit(22);
        // A new name in the same folder must fail with the same error as the existing report.
        if (WriteFileAtomically(reports + u"/other.txt"_qs, "new", error) || error != EACCES)
            ::_exit(23);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    // False when a signal ended the child, in which case there is no exit code to look at.
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 11)
        QSKIP("another user cannot reach the build tree");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(ReadBytes(config + u"/Orvel.conf"_qs), secret);
    QCOMPARE(ReadBytes(config + u"/t.ini"_qs), secret);
    QCOMPARE(ReadBytes(reports + u"/report.txt"_qs), QByteArray("old"));
    // QDir::count includes "." and "..": two settings files and two dots in one folder, one report
    // and two dots in the other, 7 in all. A further entry would be a leftover of a refused write.
    QCOMPARE(QDir(config).count() + QDir(reports).count(), 2u + 2u + 1u + 2u);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
