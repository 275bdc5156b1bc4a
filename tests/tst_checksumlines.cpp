/*
 * Feeds checksum files, written out as byte strings, to the parser and compares what comes back as
 * lines of text, so that a failed row shows the differing entry in readable form. The parsing rows
 * go through ParseChecksumFile, and those of parse() a second time through TChecksumReader in
 * small pieces, which must give the same entries and malformed lines. The other tests write a
 * tagged line and read it back, group paths that lead to one file, and check the size, time and
 * format taken from each kind of list. Expected line numbers count from 1 over the whole input, so
 * adding a line to a row shifts the numbers after it.
 */
#include "platform/PathCodec.h"
#include "utils/ChecksumLines.h"
#include "utils/ReportText.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <ctime>
#include <unistd.h>

using namespace tavrin;

namespace {

// Lower case, because Describe prints digests that way and the comparison is exact. Rows that test
// upper case convert the input with toUpper and still expect these.
const QByteArray Md5 = "7707d6ae4e027c70eea2a935c2296f21";
const QByteArray Sha1 = "34aa973cd4c4daa4f61eeb2bdbad27316534016f";
const QByteArray Sha256 = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
const QByteArray Sha512 = "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
                          "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b";
const QByteArray Crc = "dc25bfbc";

// One entry as "line name ALG=hex ...", the name's bytes escaped the way --tag writes them.
QByteArray Describe(const TChecksumEntry& e) {
    // EscapeName writes into its second argument. Escaping keeps a line feed in a name from
    // looking like the end of the described entry.
    QByteArray name;
    EscapeName(e.Name, name);
    QByteArray s = QByteArray::number(e.Line) + ' ' + name;
    // Digests come out in the order of the Algorithms table, whatever their order in the file.
    // Empty ones are skipped, so a digest that is missing or one too many changes the text and
    // fails the comparison.
    for (int a = 0; a < AlgorithmCount; ++a) {
        if (!e.Digests[a].IsEmpty())
            s += ' ' + QByteArrayView(Algorithms[a].Label).toByteArray() + '=' +
                 e.Digests[a].Hex(false).toLatin1();
    }
    return s;
}

// The expected counterpart of Describe. It prints the digests as given, so they must be listed in
// the order of the Algorithms table, and the name must already be escaped: a file called d\e is
// passed as d\\e.
QByteArray Entry(int line, const char* name, std::initializer_list<std::pair<int, QByteArray>> digests) {
    QByteArray s = QByteArray::number(line) + ' ' + name;
    for (const auto& [a, hex] : digests)
        s += ' ' + QByteArrayView(Algorithms[a].Label).toByteArray() + '=' + hex;
    return s;
}

// A report as the window shows it: header lines, digest lines, the time line, an empty line.
QString ReportBlock(const QString& name, bool upper) {
    auto hex = [upper](const QByteArray& h) { return QString::fromLatin1(upper ? h.toUpper() : h); };
    return u"文件名称: "_qs + name +
           u"\n文件大小: 976 KB (1,000,000 字节)\n修改时间: 2023年05月17日，09:41:07\n"_qs + u"MD5: "_qs +
           hex(Md5) + u"\nSHA1: "_qs + hex(Sha1) + u"\nSHA256: "_qs + hex(Sha256) + u"\nSHA512: "_qs +
           hex(Sha512) + u"\nCRC32: "_qs + hex(Crc) + u"\n计算时间: 1.25s (0.80 MB/s)\n\n"_qs;
}

// The time of ReportBlock's time line, in local time.
std::time_t ReportTime() {
    // The report names no time zone, so the expected value depends on the machine's zone and is
    // computed here instead of being a constant. tm counts years from 1900 and months from 0: 123
    // is 2023 and 4 is May. With tm_isdst at -1, mktime works out summer time itself.
    struct tm local {};
    local.tm_year = 123, local.tm_mon = 4, local.tm_mday = 17, local.tm_hour = 9, local.tm_min = 41,
    local.tm_sec = 7, local.tm_isdst = -1;
    return std::mktime(&local);
}

} // namespace

// Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
// name once for each row.
class TestChecksumLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void tagRoundTrip_data();
    void tagRoundTrip();
    void sameFileReadOnce();
    void manifestFacts_data();
    void manifestFacts();
};

void TestChecksumLines::parse_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QList<int>>("malformed");

    // What a whole ReportBlock must give. The digests are lower case even for a block made with
    // `upper`.
    const auto all = [](int line, const char* name) {
        return Entry(
            line, name,
            {{AlgMD5, Md5}, {AlgSHA1, Sha1}, {AlgSHA256, Sha256}, {AlgSHA512, Sha512}, {AlgCRC32, Crc}});
    };

    // These lines name no algorithm, so the number of hex digits decides it: 64 give SHA256, 32
    // MD5 and 8 CRC32.
    QTest::newRow("coreutils text and binary, either case")
        << QByteArray(Sha256 + "  a.txt\n" + Md5.toUpper() + " *b c.bin\n" + Crc + "  crc\n")
        << QByteArrayList{Entry(1, "a.txt", {{AlgSHA256, Sha256}}), Entry(2, "b c.bin", {{AlgMD5, Md5}}),
                          Entry(3, "crc", {{AlgCRC32, Crc}})}
        << QList<int>{};
    // The backslash before the digest says that the name is escaped. Without it, d\e is taken as
    // it stands, and the doubled backslash expected comes from Describe.
    QTest::newRow("coreutils escaped name; backslash kept when not escaped")
        << QByteArray("\\" + Sha1 + "  a\\nb\\\\c\n" + Sha1 + "  d\\e\n")
        << QByteArrayList{Entry(1, "a\\nb\\\\c", {{AlgSHA1, Sha1}}), Entry(2, "d\\\\e", {{AlgSHA1, Sha1}})}
        << QList<int>{};
    QTest::newRow("BSD tagged, the other tools' spellings, CR LF")
        << QByteArray("SHA256 (x (1).txt) = " + Sha256 + "\r\nSHA2-512(y)= " + Sha512 + "\r\nSHA-1 (z) = " +
                      Sha1 + "\r\n\\CRC32 (n\\nl) = " + Crc.toUpper() + "\r\nmd5 (m) = " + Md5 + "\r\n")
        << QByteArrayList{Entry(1, "x (1).txt", {{AlgSHA256, Sha256}}), Entry(2, "y", {{AlgSHA512, Sha512}}),
                          Entry(3, "z", {{AlgSHA1, Sha1}}), Entry(4, "n\\nl", {{AlgCRC32, Crc}}),
                          Entry(5, "m", {{AlgMD5, Md5}})}
        << QList<int>{};
    QTest::newRow("BSD tagged with blanks around \"=\", as coreutils reads them")
        << QByteArray("MD5 (a)  = " + Md5 + "\nSHA1 (b) =\t " + Sha1 + "\nMD5 (c)=" + Md5 +
                      "\nMD5 (d)\t=  " + Md5 + "\nMD5  (e) = " + Md5 + "\nMD5 (f) " + Md5 + "\n")
        << QByteArrayList{Entry(1, "a", {{AlgMD5, Md5}}), Entry(2, "b", {{AlgSHA1, Sha1}}),
                          Entry(3, "c", {{AlgMD5, Md5}}), Entry(4, "d", {{AlgMD5, Md5}})}
        << QList<int>{5, 6};
    QTest::newRow("SFV with comments and blank lines")
        << QByteArray("; made by a tool\n\nfile one.bin " + Crc.toUpper() + "\r\n  \nother\t" + Crc + "\n")
        << QByteArrayList{Entry(3, "file one.bin", {{AlgCRC32, Crc}})} << QList<int>{5};
    QTest::newRow("malformed lines are counted")
        << QByteArray("hello world\n" + Md5.left(31) + "  short\n" + Sha256 + "no-space\nMD5 (x) = " + Sha1 +
                      "\nMD5: " + Md5 + "\n" + Md5 + " \n" + Sha1 + "  good\n")
        << QByteArrayList{Entry(7, "good", {{AlgSHA1, Sha1}})} << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("report, UTF-8, LF, with failure and cancellation blocks")
        << (ReportBlock(QStringLiteral("/data/million-a.txt"), false) +
            u"打开失败: /data/gone\n错误原因: No such file or directory\n\n"_qs +
            ReportBlock(QStringLiteral("名字 two.txt"), true) +
            u"文件名称: /data/cut\n文件大小: 1 字节 (1 字节)\n取消操作！\n\n"_qs)
               .toUtf8()
        << QByteArrayList{all(1, "/data/million-a.txt"), all(14, "名字 two.txt")} << QList<int>{};
    {
        // The window follows a file's digests with the verdicts of the checksum files beside it.
        const std::vector<TCompanionVerdict> verdicts = {
            {TCompanionVerdict::Matches, AlgSHA256, u"a.txt.sha256"_qs, 0},
            {TCompanionVerdict::Differs, AlgMD5, u"MD5SUMS"_qs, 0},
            {TCompanionVerdict::NotComputed, AlgSHA512, u"SHA512SUMS"_qs, 0},
            {TCompanionVerdict::Unreadable, 0, u"SHA1SUMS"_qs, EACCES},
            {TCompanionVerdict::NotAFile, 0, u"a.txt.md5"_qs, 0}};
        const QString lines = CompanionText(verdicts).replace(u"\r\n"_qs, u"\n"_qs);
        // chopped(1) takes away the block's empty line, so the verdicts join its nine lines. With
        // five verdict lines and the empty line put back, the next block starts at 9 + 5 + 1 + 1 =
        // 16.
        QTest::newRow("report with the verdicts of checksum files beside a file")
            << (ReportBlock(u"a.txt"_qs, false).chopped(1) + lines + u"\n"_qs + ReportBlock(u"b"_qs, false))
                   .toUtf8()
            << QByteArrayList{all(1, "a.txt"), all(16, "b")} << QList<int>{};
    }
    // The names are expected in UTF-8 although the file is not, so the reader has to convert them.
    QTest::newRow("report, GB18030, CR LF")
        << QByteArray(
               QStringEncoder("GB18030").encode(QString(ReportBlock(QStringLiteral("中文名.txt"), false) +
                                                        ReportBlock(QStringLiteral("/数据/b"), true))
                                                    .replace(u'\n', QStringLiteral("\r\n"))))
        << QByteArrayList{all(1, "中文名.txt"), all(11, "/数据/b")} << QList<int>{};
    // The stray bytes must come through unchanged. Reading the whole file as GB18030 because of
    // them would spoil the name.
    QTest::newRow("report as tavrin-cli prints a name that is not UTF-8")
        << QByteArray("文件名称: /d/bad\xff\xfename\nMD5: " + Md5 + "\n\n")
        << QByteArrayList{Entry(1, "/d/bad\xff\xfename", {{AlgMD5, Md5}})} << QList<int>{};
    QTest::newRow("report blocks: no digests, a failed digest, a digest line outside a block")
        << QByteArray("文件名称: only-header\n文件名称: partial\nMD5: \nSHA1: " + Sha1 + "\nSHA256: abc\n" +
                      Sha256 + "  mixed\nCRC32: " + Crc + "\n")
        << QByteArrayList{Entry(2, "partial", {{AlgSHA1, Sha1}}), Entry(6, "mixed", {{AlgSHA256, Sha256}})}
        << QList<int>{5, 7};
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF" + Md5 + "  a\n")
                                           << QByteArrayList{Entry(1, "a", {{AlgMD5, Md5}})} << QList<int>{};
    QTest::newRow("nothing") << QByteArray("\n\n") << QByteArrayList{} << QList<int>{};

    // One space (or a tab) after the digest, as coreutils reads it: once a list has used it, a name
    // after two spaces or a star keeps that character; once it has used two, one is malformed.
    QTest::newRow("one space, a tab; then a star is part of the name")
        << QByteArray(Sha256 + " a b\n" + Md5 + "\tc\n" + Sha1 + " *d\n" + Crc + "  e\n")
        << QByteArrayList{Entry(1, "a b", {{AlgSHA256, Sha256}}), Entry(2, "c", {{AlgMD5, Md5}}),
                          Entry(3, "*d", {{AlgSHA1, Sha1}}), Entry(4, " e", {{AlgCRC32, Crc}})}
        << QList<int>{};
    QTest::newRow("two spaces first, then one space is malformed")
        << QByteArray(Sha256 + "  a\n" + Md5 + " b\n" + Sha1 + " *c\n")
        << QByteArrayList{Entry(1, "a", {{AlgSHA256, Sha256}}), Entry(3, "c", {{AlgSHA1, Sha1}})}
        << QList<int>{2};
    QTest::newRow("a one-letter name after one space decides it too")
        << QByteArray(Md5 + " x\n" + Sha1 + "  y\n")
        << QByteArrayList{Entry(1, "x", {{AlgMD5, Md5}}), Entry(2, " y", {{AlgSHA1, Sha1}})} << QList<int>{};
    // The pieces with a NUL are given their length, because a QByteArray made from a plain literal
    // would stop at the NUL and drop the rest.
    QTest::newRow("a name ends at a NUL; an escaped one with a NUL is malformed")
        << QByteArray(Sha256 + "  ab" + QByteArray("\0cd\n", 4) + "SHA1 (e" + QByteArray("\0f", 2) +
                      ") = " + Sha1 + "\n\\" + Md5 + "  g\\nh" + QByteArray("\0i\n", 3) + "文件名称: j" +
                      QByteArray("\0k\nCRC32: ", 10) + Crc + "\n")
        << QByteArrayList{Entry(1, "ab", {{AlgSHA256, Sha256}}), Entry(2, "e", {{AlgSHA1, Sha1}}),
                          Entry(4, "j", {{AlgCRC32, Crc}})}
        << QList<int>{3};
    // Digest, two spaces and this name make exactly MaxChecksumLine bytes, the LF not counted. One
    // more "n" is over the limit.
    const QByteArray longest(MaxChecksumLine - Sha256.size() - 2, 'n');
    QTest::newRow("the longest line; a longer one is malformed, and so is a last one without LF")
        << QByteArray(Sha256 + "  " + longest + "\n" + Sha256 + "  " + longest + "n\n" + Md5 + "  ok\n" +
                      Sha256 + "  " + longest + "n")
        << QByteArrayList{Entry(1, longest.constData(), {{AlgSHA256, Sha256}}),
                          Entry(3, "ok", {{AlgMD5, Md5}})}
        << QList<int>{2, 4};
}

void TestChecksumLines::parse() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArrayList, entries);
    QFETCH(QList<int>, malformed);
    const TChecksumList list = ParseChecksumFile(data);
    QByteArrayList got;
    for (const TChecksumEntry& e : list.Entries)
        got.append(Describe(e));
    QCOMPARE(got, entries);
    QCOMPARE(list.MalformedLines, malformed);

    // The same file fed in small pieces, as it is read, splitting lines anywhere.
    QByteArrayList pieced;
    QList<int> piecedMalformed;
    TChecksumReader reader([&](const TChecksumEntry& e) { pieced.append(Describe(e)); },
                           [&](int line) { piecedMalformed.append(line); });
    // Seven bytes at a time cut through digests, names, CR LF pairs and multi-byte characters. The
    // last piece is shorter when the size is no multiple of seven: 16 bytes go in as 7, 7 and 2.
    for (qsizetype at = 0; at < data.size(); at += 7)
        reader.Feed(QByteArrayView(data).sliced(at, std::min<qsizetype>(7, data.size() - at)));
    // Needed for what is still open at the end: a last line without LF, or a report block that no
    // empty line has closed.
    reader.Finish();
    QCOMPARE(pieced, entries);
    QCOMPARE(piecedMalformed, malformed);
}

void TestChecksumLines::tagRoundTrip_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QByteArray("a.txt") << QByteArray("SHA256 (a.txt) = ");
    // The name itself contains ") = ", so a reader that ended the name at the first one would
    // return "x (1".
    QTest::newRow("spaces and parentheses") << QByteArray("x (1) = y") << QByteArray("SHA256 (x (1) = y) = ");
    QTest::newRow("newline") << QByteArray("a\nb") << QByteArray("\\SHA256 (a\\nb) = ");
    QTest::newRow("backslash and CR") << QByteArray("a\\b\r") << QByteArray("\\SHA256 (a\\\\b\\r) = ");
    QTest::newRow("bytes that are not UTF-8") << QByteArray("bad\xff") << QByteArray("SHA256 (bad\xff) = ");
}

void TestChecksumLines::tagRoundTrip() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, line);
    TDigestValue digest;
    const QByteArray bytes = QByteArray::fromHex(Sha256);
    std::copy(bytes.begin(), bytes.end(), digest.Bytes.begin());
    // The 64 hex digits make 32 bytes. Length has to be set along with them, as it tells how much
    // of Bytes is the digest.
    digest.Length = static_cast<std::uint8_t>(bytes.size());
    const QByteArray written = TagLine(AlgSHA256, name, digest);
    QCOMPARE(written, line + Sha256 + '\n');
    const TChecksumList list = ParseChecksumFile(written);
    // Checked before Entries[0] is used: QCOMPARE leaves the function when it fails.
    QCOMPARE(list.Entries.size(), 1);
    QCOMPARE(list.Entries[0].Name, name);
    QVERIFY(list.Entries[0].Digests[AlgSHA256] == digest);
    QCOMPARE(list.Entries[0].AlgorithmMask(), 1u << AlgSHA256);
}

// However a file is spelled, or through a hard or symbolic link, it is one file to read; paths that
// cannot be stat'ed stay apart and fail in the run.
void TestChecksumLines::sameFileReadOnce() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    // Both files stay empty, so size and contents cannot tell them apart and the grouping has to
    // go by the file's identity.
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(::link((root + "/a.txt").constData(), (root + "/hard").constData()), 0);
    QCOMPARE(::symlink("b.txt", (root + "/soft").constData()), 0);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QByteArrayList paths{"a.txt",   "./a.txt",      root + "/a.txt", "b.txt",  "missing",
                               "missing", root + "/hard", "soft",          "./b.txt"};
    const std::vector<std::uint32_t> groups =
        GroupSameFiles(paths.size(), [&](std::size_t i) { return paths[i]; });
    // Set back before the comparison, which may return early, and before the temporary directory
    // is removed.
    QVERIFY(QDir::setCurrent(previous));
    // Groups are numbered in order of first appearance: a.txt is 0 and b.txt is 1. The two
    // "missing" get 2 and 3 though spelled alike. The hard link falls in 0, the symbolic link and
    // ./b.txt in 1.
    QCOMPARE(groups, (std::vector<std::uint32_t>{0, 0, 0, 1, 2, 3, 0, 1, 1}));
}

void TestChecksumLines::manifestFacts_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArrayList>("entries"); // "line name size time format"
    QTest::addColumn<QList<int>>("malformed");
    const QByteArray md5 = "\"md5\":\"" + Md5 + "\"";
    QTest::newRow("JSON: escapes, surrogates, stray bytes; an error object lists nothing")
        << QByteArray("{\"path\":\"a\\u00e9\\udcff\\ud83d\\ude00\\n\\\"\",\"size\":12,\"mtime\":"
                      "\"2023-05-17T09:41:07Z\"," +
                      md5 +
                      "}\n{\"path\":\"gone\",\"error\":\"open\",\"reason\":\"x\",\"errno\":2}\n"
                      "{\"path\":\"cut\"," +
                      md5 + "\n{\"path\":\"bad\\udc41\"," + md5 + "}\n")
        << QByteArrayList{"1 a\xc3\xa9\xff\xf0\x9f\x98\x80\\n\" 12 1684316467 json"} << QList<int>{3, 4};
    const auto timed = [&md5](const char* name, const char* time) {
        return "{\"path\":\"" + QByteArray(name) + "\",\"size\":1,\"mtime\":\"" + time + "\"," + md5 + "}\n";
    };
    // The second before 1970 is -1, a real time that must not be confused with NoTime. 2100 is no
    // leap year, so its 1 March is day 59 of the year, counted from 0. An impossible or misshapen
    // time costs the entry its time, but the line is not malformed.
    QTest::newRow("JSON times: a leap day, before 1970, after 2099, a month that is none")
        << QByteArray(timed("leap", "2024-02-29T23:59:59Z") + timed("old", "1969-12-31T23:59:59Z") +
                      timed("far", "2100-03-01T00:00:00Z") + timed("odd", "2023-13-01T00:00:00Z") +
                      timed("short", "2023-1-01T00:00:00Z"))
        << QByteArrayList{"1 leap 1 1709251199 json", "2 old 1 -1 json", "3 far 1 4107542400 json",
                          "4 odd 1 none json", "5 short 1 none json"}
        << QList<int>{};
    QTest::newRow("a JSON line right after a report block ends the block")
        << ReportBlock(u"r"_qs, false).toUtf8().replace("\n\n", "\n") + timed("j", "2023-05-17T09:41:07Z")
        << QByteArrayList{"1 r 1000000 " + QByteArray::number(static_cast<qint64>(ReportTime())) + " report",
                          "10 j 1 1684316467 json"}
        << QList<int>{};
    QTest::newRow("HASHDEEP-1.0: columns from the header, commas in a name, a column we lack")
        << QByteArray("%%%% HASHDEEP-1.0\n%%%% size,md5,tiger,filename\n## Invoked from: /x\n## \n5," + Md5 +
                      ",00ff,dir/a,b.txt\n7,zz,00,c\n")
        << QByteArrayList{"5 dir/a,b.txt 5 none hashdeep"} << QList<int>{6};
    // The size comes from the exact count in parentheses, with its commas removed, since 976 KB is
    // rounded.
    QTest::newRow("a report's size and time lines")
        << ReportBlock(u"r"_qs, false).toUtf8()
        << QByteArrayList{"1 r 1000000 " + QByteArray::number(static_cast<qint64>(ReportTime())) + " report"}
        << QList<int>{};
}

void TestChecksumLines::manifestFacts() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArrayList, entries);
    QFETCH(QList<int>, malformed);
    const TChecksumList list = ParseChecksumFile(data);
    QByteArrayList got;
    for (const TChecksumEntry& e : list.Entries) {
        QByteArray name;
        EscapeName(e.Name, name);
        // Indexed by the number of the entry's Format, so the order must match that enumeration,
        // and a format added there needs its name here, or the index runs past the end.
        static const char* const formats[] = {"untagged", "tagged", "sfv", "report", "json", "hashdeep"};
        got.append(QByteArray::number(e.Line) + ' ' + name + ' ' + QByteArray::number(e.Size) + ' ' +
                   (e.Time == NoTime ? QByteArray("none") : QByteArray::number(e.Time)) + ' ' +
                   formats[static_cast<int>(e.Format)]);
    }
    QCOMPARE(got, entries);
    QCOMPARE(list.MalformedLines, malformed);
}

// Runs without a GUI, so no display is needed. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestChecksumLines)
#include "tst_checksumlines.moc"
