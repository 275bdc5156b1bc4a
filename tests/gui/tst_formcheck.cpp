// Checksum files verified in the window: every format the console reads, the verdict lines as it
// prints them, failures set apart, and checksum files that cannot be used.

#include "mainwindow/FormOrvel.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QByteArray Good = "the good file\n", Changed = "the changed file\n";

} // namespace

class TestFormCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void formats_data();
    void formats();
    void unusableLists_data();
    void unusableLists();
    void namesStayOnTheirLine();
    void menuAndRestart();

private:
    std::unique_ptr<TFormOrvel> Window();
    // Starts a check and waits for its end.
    static bool Check(TFormOrvel& form, const std::function<void()>& start);
    static QString Text(const TFormOrvel& form) { return PlainText(Ui(form).RichEdit1); }
    // Whether the line of the view that reads `line` is set apart (bold).
    static bool Marked(const TFormOrvel& form, const QString& line);

    QTemporaryDir Config_;
    QTemporaryDir Dir_;
    QStringList Messages_;
};

void TestFormCheck::initTestCase() {
    QVERIFY(Config_.isValid() && Dir_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config_.path()));
    Write(Dir_.filePath(u"good.bin"_qs), Good);
    Write(Dir_.filePath(u"changed.bin"_qs), Changed);
}

void TestFormCheck::init() {
    Messages_.clear();
}

std::unique_ptr<TFormOrvel> TestFormCheck::Window() {
    auto form = std::make_unique<TFormOrvel>(QStringList{});
    form->MessageBoxHook = [this](int, const QString&, const QString& text) { Messages_.append(text); };
    return form;
}

bool TestFormCheck::Check(TFormOrvel& form, const std::function<void()>& start) {
    QSignalSpy ended(&form, &TFormOrvel::CheckEnded);
    start();
    return (ended.count() > 0 || ended.wait(120000)) && !form.IsChecking();
}

bool TestFormCheck::Marked(const TFormOrvel& form, const QString& line) {
    return MarkedLine(Ui(form).RichEdit1, line);
}

void TestFormCheck::formats_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("list"); // what the checksum file holds; changed.bin's digest
                                          // is the good file's
    const auto line = [](ALG_ID alg, const char* name, const QByteArray& data, bool tagged) {
        const QByteArray hex = Digest(alg, data).toLatin1();
        const std::string_view label = AlgorithmById(alg)->Label;
        return tagged ? QByteArray(label.data(), static_cast<qsizetype>(label.size())) + " (" + name +
                            ") = " + hex + "\n"
                      : hex + "  " + name + "\n";
    };
    const auto list = [&](ALG_ID alg, bool tagged) {
        return line(alg, "good.bin", Good, tagged) + line(alg, "changed.bin", Good, tagged) +
               line(alg, "missing.bin", Good, tagged);
    };
    QTest::newRow("SHA256SUMS") << u"SHA256SUMS"_qs << list(CALG_SHA_256, false);
    QTest::newRow("a .md5, BSD-tagged") << u"list.md5"_qs << list(CALG_MD5, true);
    QTest::newRow("a .sha512") << u"list.sha512"_qs << list(CALG_SHA_512, false);
    const auto crc = [](const char* name, const QByteArray& data) {
        return QByteArray(name) + " " + Digest(CALG_CRC32, data).toUpper().toLatin1() + "\n";
    };
    QTest::newRow("an SFV") << u"list.sfv"_qs
                            << "; made by hand\n" + crc("good.bin", Good) + crc("changed.bin", Good) +
                                   crc("missing.bin", Good);
    QTest::newRow("a saved report")
        << u"Hash校验结果.txt"_qs
        << QByteArray("文件名称: good.bin\r\nMD5: " + Digest(CALG_MD5, Good).toLatin1() +
                      "\r\n\r\n文件名称: changed.bin\r\nMD5: " + Digest(CALG_MD5, Good).toLatin1() +
                      "\r\n\r\n文件名称: missing.bin\r\nMD5: " + Digest(CALG_MD5, Good).toLatin1() +
                      "\r\n\r\n");
}

void TestFormCheck::formats() {
    QFETCH(QString, name);
    QFETCH(QByteArray, list);
    const QString path = Write(Dir_.filePath(name), list);
    auto form = Window();
    QVERIFY(Check(*form, [&] { form->StartCheck({path}); }));
    const QString text = Text(*form);
    // Relative names beside the list, one line per entry as tavrin-cli prints them after what
    // the list's signature says (an unsigned list proves nothing), then the summary and the
    // failures again.
    QVERIFY2(text.startsWith(u"校验文件: "_qs + path +
                             u"\n没有找到签名: 无法证明校验文件的来源\ngood.bin: OK\nchanged.bin: FAILED\n"
                             u"missing.bin: FAILED open or read ("_qs),
             qPrintable(text));
    QVERIFY2(text.contains(u"\n校验完成: 共 3 项，1 项一致，1 项不一致，1 项无法读取。\n"
                           u"不一致或无法读取的文件:\n没有找到签名: 无法证明校验文件的来源\n"
                           u"changed.bin: FAILED\nmissing.bin: FAILED open or read"_qs),
             qPrintable(text));
    QVERIFY(Messages_.isEmpty());
    QVERIFY(Marked(*form, u"没有找到签名"_qs));
    QVERIFY(!Marked(*form, u"good.bin: OK"_qs));
    QVERIFY(Marked(*form, u"changed.bin: FAILED"_qs));
    QVERIFY(Marked(*form, u"missing.bin: FAILED open or read"_qs));
    // Copy and Save give plain text; the controls are back for the next command.
    QVERIFY(form->ViewText().contains(u"\r\ngood.bin: OK\r\nchanged.bin: FAILED\r\n"_qs));
    QCOMPARE(form->StopButtonMode(), TFormOrvel::TStopButtonMode::Start);
    QVERIFY(Ui(*form).Btn_Save->isEnabled());
}

void TestFormCheck::unusableLists_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << u"nothing-here.sha256"_qs << u"无法读取校验文件"_qs;
    QTest::newRow("binary, no entry") << u"binary.md5"_qs << u"没有可以识别的校验值"_qs;
    QTest::newRow("a FIFO") << u"fifo.sha1"_qs << u"不是普通文件"_qs;
    QTest::newRow("a folder") << u"folder.sfv"_qs << u"不是普通文件"_qs;
}

void TestFormCheck::unusableLists() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QString path = Dir_.filePath(name);
    if (name.startsWith(u"binary"))
        Write(path, QByteArray("\x7f"
                               "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                               16) +
                        QByteArray(4096, '\xff'));
    else if (name.startsWith(u"fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 || errno == EEXIST);
    else if (name.startsWith(u"folder"))
        QVERIFY(QDir().mkpath(path));
    auto form = Window();
    const QString before = form->ViewText();
    // Never waits on the FIFO; one message, the report left as it was.
    QVERIFY(Check(*form, [&] { form->StartCheck({path}); }));
    QCOMPARE(Messages_.size(), 1);
    QVERIFY2(Messages_.first().contains(message) && Messages_.first().contains(path),
             qPrintable(Messages_.first()));
    QCOMPARE(form->ViewText(), before);
}

void TestFormCheck::namesStayOnTheirLine() {
    // Names that hold a line feed or a carriage return, each imitating a verdict of its own: one
    // missing, one whose digest does not match. The view shows both as line ends, so both are
    // escaped (a carriage return too, which the console prints as it is).
    Write(Dir_.filePath(u"evil.iso: OK\rx"_qs), Good);
    const QByteArray changed = Digest(CALG_SHA_256, Changed).toLatin1();
    const QString path =
        Write(Dir_.filePath(u"crafted.sha256"_qs),
              "\\" + changed + "  gone\\nevil.iso: OK\n" + "\\" + changed + "  evil.iso: OK\\rx\n");
    auto form = Window();
    QVERIFY(Check(*form, [&] { form->StartCheck({path}); }));
    const QStringList lines = Text(*form).split(u'\n');
    QVERIFY2(!lines.contains(u"evil.iso: OK"_qs), qPrintable(Text(*form)));
    QVERIFY(lines.contains(u"\\evil.iso: OK\\rx: FAILED"_qs));
    bool missing = false;
    for (const QString& line : lines)
        missing = missing || (line.startsWith(u"\\gone\\nevil.iso: OK: FAILED open or read ("_qs) &&
                              line.endsWith(u"/gone\\nevil.iso: OK)"_qs));
    QVERIFY2(missing, qPrintable(Text(*form)));
}

void TestFormCheck::menuAndRestart() {
    const QString path =
        Write(Dir_.filePath(u"one.sha1"_qs), Digest(CALG_SHA1, Good).toLatin1() + "  good.bin\n");
    auto form = Window();
    form->OpenDialogHook = [&](QStringList& files) {
        files = {path};
        return true;
    };
    QVERIFY(Check(*form, [&] { form->SystemMenuItem(TFormOrvel::IDM_CHECKFILES)->trigger(); }));
    QCOMPARE(Text(*form).count(u"good.bin: OK"_qs), 1);
    // Start repeats the check, as it repeats a run.
    QVERIFY(Check(*form, [&] { QTest::mouseClick(Ui(*form).Btn_Stop, Qt::LeftButton); }));
    QCOMPARE(Text(*form).count(u"good.bin: OK"_qs), 2);
    // Every entry matched, but the list is not signed: not proven, so set apart.
    QVERIFY(Marked(*form, u"校验完成: 共 1 项，1 项一致，0 项不一致，0 项无法读取。"_qs));
    // A drop during a check is hashed after it.
    QSignalSpy ran(form.get(), &TFormOrvel::RunEnded);
    QVERIFY(Check(*form, [&] {
        QTest::mouseClick(Ui(*form).Btn_Stop, Qt::LeftButton);
        form->WMDropFiles({Dir_.filePath(u"good.bin"_qs)});
    }));
    QVERIFY(ran.count() > 0 || ran.wait(120000));
    QVERIFY(Text(*form).contains(u"MD5: "_qs + Digest(CALG_MD5, Good)));
    // The file's block starts after the empty line that keeps blocks apart.
    QVERIFY2(Text(*form).contains(u"\n没有找到签名: 无法证明校验文件的来源\n\n文件名称: "_qs),
             qPrintable(Text(*form)));
}

QTEST_MAIN(TestFormCheck)
#include "tst_formcheck.moc"
