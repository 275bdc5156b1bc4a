// A report saved by the window (in a GB18030 locale, CR LF) verifies the files it describes with
// tavrin-cli --check. Run with LC_ALL set to a GB18030 locale.
#include "mainwindow/FormOrvel.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <langinfo.h>

using namespace tavrin;
using namespace tavrin::test;

class TestSavedReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savedReportVerifies();
};

namespace {

// Runs tavrin-cli --check on `report`; the exit status and standard output (and error).
std::pair<int, QString> Check(const QString& report, QString* errors = nullptr) {
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_qs, u"C.UTF-8"_qs);
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(QDir::rootPath()); // names must resolve beside the report
    cli.start(QStringLiteral(TAVRIN_CLI), {u"--check"_qs, report});
    if (!cli.waitForFinished(120000))
        return {-1, QString()};
    if (errors)
        *errors = QString::fromUtf8(cli.readAllStandardError());
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput())};
}

} // namespace

void TestSavedReport::savedReportVerifies() {
    QCOMPARE(QByteArray(::nl_langinfo(CODESET)), QByteArray("GB18030"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"数据"_qs);
    QVERIFY(QDir().mkpath(folder + u"/子目录"_qs));
    const QString one = Write(folder + u"/文件一.txt"_qs, "第一个文件");
    Write(folder + u"/b.bin"_qs, Pattern(7000000)); // more than one block
    Write(folder + u"/子目录/c.dat"_qs, "c");
    // Found beside c.dat: its verdict line follows c.dat's digests, and --check passes over it.
    Write(folder + u"/子目录/c.dat.md5"_qs, Digest(CALG_MD5, "c").toLatin1() + "  c.dat\n");

    // The folder with full paths, then one file dropped with the path box unticked: its block
    // holds the name alone and is looked up beside the report.
    TFormOrvel form(QStringList{folder});
    const TControls ui(form);
    QSignalSpy ended(&form, &TFormOrvel::RunEnded);
    QVERIFY(WaitForEnd(form, ended));
    ui.CB_Path->setChecked(false);
    ui.CB_Upcase->setChecked(true);
    form.WMDropFiles({one});
    QVERIFY(WaitForEnd(form, ended, 2));

    const QString report = folder + u"/Hash校验结果.txt"_qs;
    form.SaveDialogHook = [&](QString& path) {
        path = report;
        return true;
    };
    QCOMPARE(SaveAndWait(form, [&] { form.Btn_SaveClick(); }), 0);
    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    QVERIFY(utf8.hasError()); // GB18030, not UTF-8
    QVERIFY(bytes.contains("\r\n"));
    QVERIFY(bytes.contains(QByteArray(QStringEncoder("GB18030").encode(u"文件名称: 文件一.txt\r\n"_qs))));
    const std::vector<TCompanionVerdict> verdict = {{TCompanionVerdict::Matches, AlgMD5, u"c.dat.md5"_qs, 0}};
    QVERIFY(bytes.contains(QByteArray(QStringEncoder("GB18030").encode(CompanionText(verdict)))));

    QString errors;
    auto [status, out] = Check(report, &errors);
    QCOMPARE(status, 0);
    QVERIFY2(!errors.contains(u"improperly formatted"_qs), qPrintable(errors));
    const QString want = folder + u"/子目录/c.dat: OK\n"_qs;
    QVERIFY2(out.startsWith(want), qPrintable(out));
    QCOMPARE(out.count(u": OK\n"_qs), 5);
    QVERIFY(out.endsWith(u"\n文件一.txt: OK\n"_qs));

    // One changed byte is found.
    QByteArray changed = Pattern(7000000);
    changed[6999999] = static_cast<char>(changed[6999999] ^ 1);
    Write(folder + u"/b.bin"_qs, changed);
    std::tie(status, out) = Check(report);
    QCOMPARE(status, 1);
    QVERIFY2(out.contains(folder + u"/b.bin: FAILED\n"_qs), qPrintable(out));
    QCOMPARE(out.count(u": OK\n"_qs), 4);
}

QTEST_MAIN(TestSavedReport)
#include "tst_savedreport.moc"
