/*
 * Checks, text for text, the report written about hashed files: header lines, digest lines, the
 * time line, failure messages and the choice of language. Table tests take their rows from a
 * function named with _data; the others build a TFileOutcome and TReportOptions by hand and
 * compare what HeaderText and OutcomeText make of them. Much hangs on process-wide state: the time
 * zone is set once before the first test, and the tests that change the separators or the
 * installed language set them back, because most expected strings are the source texts.
 */
#include "hashlib/HashLib.h"
#include "platform/PathCodec.h"
#include "platform/Regional.h"
#include "tests/TestSupport.h"
#include "utils/Language.h"
#include "utils/ReportText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin;
using test::Digest;

namespace {

// A local time as the clock gives it.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    // struct tm counts years from 1900 and months from 0, so May 2023 is stored as year 123, month
    // 4.
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative flag has mktime work out by itself whether daylight saving is in force. The
    // result depends on the time zone set in initTestCase; under another TZ the same call gives
    // another instant.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// What a run finds for `data`, read whole by every algorithm.
TFileOutcome HashedOutcome(const QString& path, const QByteArray& data) {
    // The elapsed time, the modification time and the version keep their defaults; a test that
    // needs them sets them afterwards.
    TFileOutcome o;
    o.Path = path;
    o.Size = data.size();
    o.Kind = TFileOutcome::Hashed;
    for (int a = 0; a < AlgorithmCount; ++a) {
        THashContext c;
        HashInit(c, Algorithms[a].Id);
        // The length is cast to 32 bits, so the data must stay under 4 GiB to be hashed whole in
        // this one call.
        HashUpdate(c, data.constData(), static_cast<std::uint32_t>(data.size()));
        o.Digests[a] = HashFinalKeep(c);
        // One bit per table index marks the digest as computed: index 0 sets 1, index 4 sets 16.
        o.Computed |= 1u << a;
    }
    return o;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, with initTestCase once ahead of the
// rest. A slot with a _data partner runs once for each row of that table, and QFETCH finds the
// columns by name, so a column renamed in one of the two must be renamed in the other.
class TestReportText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void workedExample();
    void fileNameLine_data();
    void fileNameLine();
    void groupedNumber_data();
    void groupedNumber();
    void speedAndTimeLine_data();
    void speedAndTimeLine();
    void regionalSeparators();
    void failureTexts();
    void outcomeTexts_data();
    void outcomeTexts();
    void headerLines();
    void chooseLanguage_data();
    void chooseLanguage();
    void reportInEachLanguage_data();
    void reportInEachLanguage();

private:
    QTemporaryDir Dir_;
};

void TestReportText::initTestCase() {
    // POSIX gives the offset to add to local time to reach UTC, so CST-8 lies eight hours east of
    // it. tzset then makes the C library take up the new value before LocalTime is used.
    qputenv("TZ", "CST-8"); // a fixed offset; needs no time zone database
    ::tzset();
    QVERIFY(Dir_.isValid());
}

void TestReportText::workedExample() {
    // 1,000,000 / 1024 is 976.56, and the expected 976 KB shows that the fraction is cut, not
    // rounded up.
    TFileOutcome o = HashedOutcome(u"/data/million-a.txt"_qs, QByteArray(1000000, 'a'));
    o.ModificationTime = LocalTime(2023, 5, 17, 9, 41, 7);
    // Above 1000 ms the time line carries a speed: 1,000,000 bytes in 1.25 s are 800,000 a second,
    // which is 0.80 MB/s with a megabyte of 1,000,000 bytes. The file size counts in 1024s
    // instead.
    o.ElapsedMs = 1250;
    TReportOptions options;
    options.CalcTime = true;
    // The header ends without a line break, while the outcome text ends its lines with CR LF, so
    // joining the two needs a break in between.
    QCOMPARE(
        HeaderText(o, options),
        u"文件名称: /data/million-a.txt\r\n文件大小: 976 KB (1,000,000 字节)\r\n修改时间: 2023年05月17日，09:41:07"_qs);
    QCOMPARE(OutcomeText(o, options),
             u"MD5: 7707d6ae4e027c70eea2a935c2296f21\r\n"
             "SHA1: 34aa973cd4c4daa4f61eeb2bdbad27316534016f\r\n"
             "SHA256: cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0\r\n"
             "SHA512: "
             "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432"
             "ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b\r\n"
             "CRC32: dc25bfbc\r\n"
             "计算时间: 1.25s (0.80 MB/s)\r\n"_qs);

    // Upper case changes the digits, not the labels; only the selected digests are written, in
    // the table's order.
    options.Upcase = true;
    options.CalcTime = false;
    // The flags follow the algorithm table: MD5 at index 0, CRC32 at index 4. The outcome still
    // holds the other digests, so the choice takes effect when the text is built.
    options.Calc = {true, false, false, false, true};
    QCOMPARE(OutcomeText(o, options), u"MD5: 7707D6AE4E027C70EEA2A935C2296F21\r\nCRC32: DC25BFBC\r\n"_qs);
    // A digest that could not be had leaves the label and the space.
    o.Digests[AlgCRC32] = {};
    // The bit in Computed is still set and the option still selected, so the line is due although
    // its digest is empty.
    QCOMPARE(OutcomeText(o, options), u"MD5: 7707D6AE4E027C70EEA2A935C2296F21\r\nCRC32: \r\n"_qs);
}

void TestReportText::fileNameLine_data() {
    // Only a slash separates folders. With full off the line keeps what follows the last slash, so
    // /data//x gives x, and a path without a slash is taken whole.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("line");
    QTest::newRow("full") << u"/data/million-a.txt"_qs << true << u"文件名称: /data/million-a.txt"_qs;
    QTest::newRow("name") << u"/data/million-a.txt"_qs << false << u"文件名称: million-a.txt"_qs;
    QTest::newRow("no separator") << u"million-a.txt"_qs << false << u"文件名称: million-a.txt"_qs;
    QTest::newRow("backslash and colon are name characters")
        << u"/data/a\\b:c"_qs << false << u"文件名称: a\\b:c"_qs;
    QTest::newRow("double slash") << u"/data//x"_qs << false << u"文件名称: x"_qs;
}

void TestReportText::fileNameLine() {
    QFETCH(QString, path);
    QFETCH(bool, full);
    QFETCH(QString, line);
    // FileNameLine returns the bare line, unlike AppendTimeLine, which writes the CR LF itself.
    QCOMPARE(FileNameLine(path, full), line);
}

void TestReportText::groupedNumber_data() {
    // 999 and 1000 sit on either side of the first separator, and the last value does not fit 32
    // bits, so a narrowing inside GroupedNumber would show.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << u"0"_qs;
    QTest::newRow("999") << qint64(999) << u"999"_qs;
    QTest::newRow("1000") << qint64(1000) << u"1,000"_qs;
    QTest::newRow("1234567") << qint64(1234567) << u"1,234,567"_qs;
    QTest::newRow("16384000") << qint64(16384000) << u"16,384,000"_qs;
    QTest::newRow("above 4 GiB") << qint64(5000000000) << u"5,000,000,000"_qs;
}

void TestReportText::groupedNumber() {
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(GroupedNumber(value), text);
}

void TestReportText::speedAndTimeLine_data() {
    // The speed appears above 1000 ms, not at it. In the 1001 ms row, 1,001,000,000 bytes over
    // 1.001 s make 1000.00 MB/s, written without a group separator, while the time itself rounds
    // to 1.00.
    QTest::addColumn<uint>("ms");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("line");
    QTest::newRow("0 ms") << 0u << qint64(0) << u"计算时间: 0.00s\r\n"_qs;
    QTest::newRow("1000 ms has no speed") << 1000u << qint64(1000000) << u"计算时间: 1.00s\r\n"_qs;
    QTest::newRow("1001 ms has one") << 1001u << qint64(1001000000)
                                     << u"计算时间: 1.00s (1000.00 MB/s)\r\n"_qs;
    QTest::newRow("worked example") << 1250u << qint64(1000000) << u"计算时间: 1.25s (0.80 MB/s)\r\n"_qs;
    // 1.236 s rounds to 1.24. Zero bytes still get a speed of 0.00, since the elapsed time alone
    // decides whether one is written.
    QTest::newRow("rounds to hundredths") << 1236u << qint64(0) << u"计算时间: 1.24s (0.00 MB/s)\r\n"_qs;
}

void TestReportText::speedAndTimeLine() {
    QFETCH(uint, ms);
    QFETCH(qint64, size);
    QFETCH(QString, line);
    QString text;
    // The line is added to the end of the string passed in, so an empty one leaves just that line
    // to compare.
    AppendTimeLine(text, ms, size);
    QCOMPARE(text, line);
}

void TestReportText::regionalSeparators() {
    // The separators are shared by the whole process, so the old set is kept and put back for the
    // tests that expect commas and colons.
    const TRegionalSeparators saved = RegionalSeparators();
    // In order, these part digit groups, decimals and the time of day: they give 0,80 for the
    // speed and 04.05.06 for the time. The date part of the line uses none of them.
    SetRegionalSeparators({QChar(0x00A0), u',', u'.'});
    QCOMPARE(GroupedNumber(1234567), u"1\u00A0234\u00A0567"_qs);
    // The text opens with the blank that sets it off from the time before it, so a caller adds
    // none.
    QCOMPARE(SpeedText(1000000, 1250), u" (0,80 MB/s)"_qs);
    QCOMPARE(FileTimeLine(LocalTime(2001, 12, 3, 4, 5, 6)), u"修改时间: 2001年12月03日，04.05.06"_qs);
    SetRegionalSeparators(saved);
}

void TestReportText::failureTexts() {
    // The open, size and read texts have two lines: the message with its path, then the system's
    // wording for the error number, which is English here beside the Chinese labels.
    QCOMPARE(OpenFailureText(u"/x/y"_qs, ENOENT),
             u"打开失败: /x/y\r\n错误原因: No such file or directory\r\n"_qs);
    QCOMPARE(SizeFailureText(u"y"_qs, EACCES), u"获取文件大小失败: y\r\n错误原因: Permission denied\r\n"_qs);
    QCOMPARE(ReadFailureText(u"y"_qs, EIO), u"读取失败: y\r\n错误原因: Input/output error\r\n"_qs);
    // An error number without a known wording leaves the reason empty, but its label and line
    // break stay, so the text keeps its two lines.
    QCOMPARE(OpenFailureText(u"z"_qs, 99999), u"打开失败: z\r\n错误原因: \r\n"_qs);
    QCOMPARE(CancelText(), u"取消操作！\r\n"_qs);
}

void TestReportText::outcomeTexts_data() {
    // The error number matters for the three failed kinds. The changed and cancelled rows carry 0:
    // a changed file gets a reason in the program's own words, and a cancelled run names neither
    // path nor reason.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("not hashed") << int(TFileOutcome::NotHashed) << 0 << QString();
    QTest::newRow("open") << int(TFileOutcome::OpenFailed) << ENOENT
                          << u"打开失败: /x/y\r\n错误原因: No such file or directory\r\n"_qs;
    QTest::newRow("size") << int(TFileOutcome::SizeFailed) << EACCES
                          << u"获取文件大小失败: /x/y\r\n错误原因: Permission denied\r\n"_qs;
    QTest::newRow("read") << int(TFileOutcome::ReadFailed) << EIO
                          << u"读取失败: /x/y\r\n错误原因: Input/output error\r\n"_qs;
    QTest::newRow("changed") << int(TFileOutcome::Changed) << 0
                             << u"读取失败: /x/y\r\n错误原因: 文件在读取过程中被修改\r\n"_qs;
    QTest::newRow("cancelled") << int(TFileOutcome::Cancelled) << 0 << u"取消操作！\r\n"_qs;
}

void TestReportText::outcomeTexts() {
    QFETCH(int, kind);
    QFETCH(int, error);
    QFETCH(QString, text);
    TFileOutcome o;
    o.Path = u"/x/y"_qs;
    o.Kind = static_cast<TFileOutcome::TKind>(kind);
    o.Error = error;
    // No digest or time line follows for these kinds, even with default options, and NotHashed
    // gives no text at all.
    QCOMPARE(OutcomeText(o, TReportOptions()), text);
}

void TestReportText::headerLines() {
    TFileOutcome o;
    o.Path = u"/d/h.bin"_qs;
    o.Size = 3;
    TReportOptions options;
    // With Path off the header shows the bare name. Below 1 KB the size is given in bytes both
    // outside and inside the brackets.
    options.Path = false;
    // What the file has not (a version) or was not asked for (the time) has no line, box or not.
    QCOMPARE(HeaderText(o, options), u"文件名称: h.bin\r\n文件大小: 3 字节 (3 字节)"_qs);
    o.Version = TFileVersion{2, 1, 0, 15};
    o.ModificationTime = LocalTime(2023, 5, 17, 9, 41, 7);
    QCOMPARE(
        HeaderText(o, options),
        u"文件名称: h.bin\r\n文件大小: 3 字节 (3 字节)\r\n文件版本: 2.1.0.15\r\n修改时间: 2023年05月17日，09:41:07"_qs);
    // A cleared option drops its line even though the outcome has the value. The name line does
    // not depend on these three, and standing alone it still ends without CR LF.
    options.Size = options.Ver = options.Time = false;
    QCOMPARE(HeaderText(o, options), u"文件名称: h.bin"_qs);
}

void TestReportText::chooseLanguage_data() {
    // The message locale decides first: C, C.UTF-8, POSIX or an empty name give an empty answer,
    // which means the source texts, even when the list of languages says en-US.
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("language");
    const QStringList german = {u"de-DE"_qs, u"de"_qs};
    // gettext's rule: LANGUAGE (first in Qt's list) does not apply to the C locale.
    QTest::newRow("C") << u"C"_qs << QStringList{u"en-US"_qs} << QString();
    QTest::newRow("C.UTF-8") << u"C.UTF-8"_qs << QStringList{u"en-US"_qs} << QString();
    QTest::newRow("POSIX") << u"POSIX"_qs << QStringList{u"en-US"_qs} << QString();
    QTest::newRow("unset") << QString() << QStringList() << QString();
    QTest::newRow("Chinese") << u"zh_CN.UTF-8"_qs << QStringList{u"zh-CN"_qs, u"zh-Hans-CN"_qs}
                             << u"zh_CN"_qs;
    // The answer is in underscore form with the region kept, so zh-TW becomes zh_TW.
    QTest::newRow("Chinese of Taiwan") << u"zh_TW.UTF-8"_qs << QStringList{u"zh-TW"_qs} << u"zh_TW"_qs;
    QTest::newRow("English") << u"en_GB.UTF-8"_qs << QStringList{u"en-GB"_qs, u"en"_qs} << u"en_GB"_qs;
    // Neither de-DE nor de has a catalogue, and the fall-back is English, not the Chinese source
    // texts.
    QTest::newRow("German: no catalogue") << u"de_DE.UTF-8"_qs << german << u"en"_qs;
    QTest::newRow("French: no catalogue") << u"fr_FR.UTF-8"_qs << QStringList{u"fr-FR"_qs} << u"en"_qs;
    // The whole list is tried before the fall-back: both German entries fail, then zh-CN fits.
    QTest::newRow("German, then Chinese")
        << u"de_DE.UTF-8"_qs << (german + QStringList{u"zh-CN"_qs}) << u"zh_CN"_qs;
}

void TestReportText::chooseLanguage() {
    QFETCH(QString, messages);
    QFETCH(QStringList, uiLanguages);
    QFETCH(QString, language);
    // The catalogues built into the program are passed in, so adding a German or French one would
    // change the rows that expect none.
    QCOMPARE(ChooseLanguage(messages, uiLanguages, EmbeddedCatalogues()), language);
}

void TestReportText::reportInEachLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("timeLine");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("changed");
    // This test runs in the C locale: the source texts, as every test above expects.
    QCOMPARE(SystemLanguage(), QString());
    // 16,384,000 / 1,048,576 is 15.625, shown as 15.6 MB. The same bytes in 1.25 s are 13,107,200
    // a second, rounded to 13.11 MB/s.
    QTest::newRow("source") << QString()
                            << u"文件名称: /d/big.iso\r\n文件大小: 15.6 MB (16,384,000 字节)\r\n"
                               "文件版本: 2.1.0.15\r\n修改时间: 2026年12月17日，02:09:34"_qs
                            << u"计算时间: 1.25s (13.11 MB/s)\r\n"_qs
                            << u"打开失败: /d/big.iso\r\n错误原因: No such file or directory\r\n"_qs
                            << u"读取失败: /d/big.iso\r\n错误原因: 文件在读取过程中被修改\r\n"_qs;
    // The layout of the date changes along with the words; the figures stay the same.
    QTest::newRow("English")
        << u"en_US"_qs
        << u"File name: /d/big.iso\r\nFile size: 15.6 MB (16,384,000 bytes)\r\n"
           "File version: 2.1.0.15\r\nModified: 2026-12-17 02:09:34"_qs
        << u"Hash time: 1.25s (13.11 MB/s)\r\n"_qs
        << u"Open failed: /d/big.iso\r\nReason: No such file or directory\r\n"_qs
        << u"Read failed: /d/big.iso\r\nReason: The file changed while it was read\r\n"_qs;
}

void TestReportText::reportInEachLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, header);
    QFETCH(QString, timeLine);
    QFETCH(QString, failure);
    QFETCH(QString, changed);
    // A text comes out in the language installed when it is built, so the ones to check are built
    // between this call and the reset below.
    InstallLanguage(language);
    TFileOutcome o;
    o.Path = u"/d/big.iso"_qs;
    o.Size = 16384000;
    o.Version = TFileVersion{2, 1, 0, 15};
    o.ModificationTime = LocalTime(2026, 12, 17, 2, 9, 34);
    TReportOptions options;
    options.CalcTime = true;
    const QString h = HeaderText(o, options);
    // Small sizes in the language's plural forms: English says the count once.
    const QStringList small = {FileSizeLine(0), FileSizeLine(1), FileSizeLine(727), FileSizeLine(1023)};
    // Below 1 KB the count is not grouped: 1023 stays as it is, though GroupedNumber would put a
    // comma in it. English needs the singular for 1 and the plural for 0, 727 and 1023.
    if (language.isEmpty())
        QCOMPARE(small,
                 QStringList({u"文件大小: 0 字节 (0 字节)"_qs, u"文件大小: 1 字节 (1 字节)"_qs,
                              u"文件大小: 727 字节 (727 字节)"_qs, u"文件大小: 1023 字节 (1023 字节)"_qs}));
    else
        QCOMPARE(small, QStringList({u"File size: 0 bytes"_qs, u"File size: 1 byte"_qs,
                                     u"File size: 727 bytes"_qs, u"File size: 1023 bytes"_qs}));
    QString t;
    AppendTimeLine(t, 1250, o.Size);
    const QString f = OpenFailureText(o.Path, ENOENT);
    const QString c = ChangedWhileReadText(o.Path);
    InstallLanguage(QString()); // the tests above keep the source texts whatever ran before
    // A failed QCOMPARE returns from the test at once, so these four stand after the reset; before
    // it, a failure would leave the language installed for later tests.
    QCOMPARE(h, header);
    QCOMPARE(t, timeLine);
    QCOMPARE(f, failure);
    QCOMPARE(c, changed);
}

// Gives a main with a QCoreApplication and no GUI, so the test runs without a display. The moc
// output is included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestReportText)
#include "tst_reporttext.moc"
