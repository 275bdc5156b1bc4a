// "Does it match?": the compare box's verdict over the report, and the checksum files found beside
// a hashed file.

#include "hashrun/Companions.h"
#include "mainwindow/FormOrvel.h"
#include "mainwindow/MoreAlgorithms.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"
#include "utils/ReportText.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QByteArray Abc = "abc";

QString Hex(int algorithm, const QByteArray& data = Abc) {
    return Digest(Algorithms[static_cast<std::size_t>(algorithm)].Id, data);
}

QString Verdict(TCompareVerdict::TKind kind, int algorithm, const QString& name = {}, int others = 0) {
    TCompareVerdict v;
    v.Kind = kind;
    v.Algorithm = algorithm;
    v.HexDigits = Algorithms[static_cast<std::size_t>(algorithm)].HexDigits;
    v.Name = name;
    v.Others = others;
    return CompareVerdictText(v);
}

} // namespace

class TestCompare : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void verdict_data();
    void verdict();
    void pasteThenDrop();
    void verdictFollowsTheReport();
    void largeReportVerdict_data();
    void largeReportVerdict();
    void nameCannotFakeADigest();
    void companions();
    void companionSignatureMarked();
    void companionsOff();

private:
    // A window with `paths` dropped and hashed; boxes as given before the drop.
    // `more`: the algorithms past the five boxes to tick (bit a for algorithm a).
    std::unique_ptr<TFormOrvel> Run(const QStringList& paths, bool sha512 = true, bool details = true,
                                    unsigned more = 0);
    QLabel* VerdictLabel(const TFormOrvel& form) { return Named<QLabel>(form, "Lb_Verdict"); }
    QString Shown(const TFormOrvel& form) {
        QLabel* label = VerdictLabel(form);
        return label->isVisibleTo(Ui(form).Ed_ComText) ? label->accessibleName() : QString();
    }

    QTemporaryDir Config_;
    QTemporaryDir Dir_;
    QString File_;
    QStringList Messages_;
};

void TestCompare::initTestCase() {
    // Settings of its own: the window menu's switch is saved when a window closes.
    QVERIFY(Config_.isValid() && Dir_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config_.path()));
    File_ = Write(Dir_.filePath(u"abc.bin"_qs), Abc);
}

void TestCompare::init() {
    Messages_.clear();
}

std::unique_ptr<TFormOrvel> TestCompare::Run(const QStringList& paths, bool sha512, bool details,
                                             unsigned more) {
    auto form = std::make_unique<TFormOrvel>(QStringList{});
    form->MessageBoxHook = [this](int, const QString&, const QString& text) { Messages_.append(text); };
    const TControls ui(*form);
    ui.CB_SHA512->setChecked(sha512);
    form->findChild<TMoreAlgorithms*>()->Load(TReportOptions::DigestsOnly(more));
    for (QCheckBox* box : {ui.CB_Size, ui.CB_Ver, ui.CB_Time, ui.CB_Path})
        box->setChecked(details);
    QSignalSpy ended(form.get(), &TFormOrvel::RunEnded);
    form->WMDropFiles(paths);
    if (!WaitForEnd(*form, ended))
        qFatal("the run did not end");
    return form;
}

void TestCompare::verdict_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("sha512");
    QTest::addColumn<int>("kind"); // -1: no verdict, the box holds no digest
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<bool>("message"); // "没有匹配的值！", for text that is no digest only
    QTest::addColumn<uint>("more");    // the more algorithms ticked

    const int found = TCompareVerdict::Found, none = TCompareVerdict::NotFound;
    QTest::newRow("CRC32, 8 digits") << Hex(AlgCRC32) << true << found << int(AlgCRC32) << false << 0u;
    QTest::newRow("MD5, upper case, blanks around")
        << u"  "_qs + Hex(AlgMD5).toUpper() + u" \t"_qs << true << found << int(AlgMD5) << false << 0u;
    QTest::newRow("SHA1, 40 digits") << Hex(AlgSHA1) << true << found << int(AlgSHA1) << false << 0u;
    QTest::newRow("SHA256, 64 digits") << Hex(AlgSHA256) << true << found << int(AlgSHA256) << false << 0u;
    QTest::newRow("SHA512, 128 digits") << Hex(AlgSHA512) << true << found << int(AlgSHA512) << false << 0u;
    QTest::newRow("a coreutils line, its name another's")
        << Hex(AlgSHA256) + u"  download.iso"_qs << true << found << int(AlgSHA256) << false << 0u;
    QTest::newRow("a BSD-tagged line")
        << u"SHA1 (x) = "_qs + Hex(AlgSHA1) << true << found << int(AlgSHA1) << false << 0u;
    QTest::newRow("no file has it") << QString(64, u'0') << true << none << int(AlgSHA256) << false << 0u;
    QTest::newRow("SHA512 not selected")
        << Hex(AlgSHA512) << false << int(TCompareVerdict::NoAlgorithm) << int(AlgSHA512) << false << 0u;
    QTest::newRow("a digit short: no digest, found as text")
        << Hex(AlgMD5).left(31) << true << -1 << 0 << false << 0u;
    QTest::newRow("any other text") << u"abc"_qs << true << -1 << 0 << false << 0u;
    QTest::newRow("text not in the report") << u"nowhere"_qs << true << -1 << 0 << true << 0u;
    // Among the algorithms of a value's length, the one that matched is named.
    const uint b3sm3 = 1u << AlgBLAKE3 | 1u << AlgSM3;
    QTest::newRow("BLAKE3, 64 digits, no SHA-256 has it")
        << Hex(AlgBLAKE3) << true << found << int(AlgBLAKE3) << false << b3sm3;
    QTest::newRow("SM3, tagged") << u"SM3 (x) = "_qs + Hex(AlgSM3) << true << found << int(AlgSM3) << false
                                 << b3sm3;
    QTest::newRow("SHA256 among 64-digit ones")
        << Hex(AlgSHA256) << true << found << int(AlgSHA256) << false << b3sm3;
    QTest::newRow("BLAKE3 not ticked: not found as SHA-256")
        << Hex(AlgBLAKE3) << true << none << int(AlgSHA256) << false << 0u;
    QTest::newRow("a SHA-256 tagged line never matches a BLAKE3")
        << u"SHA256 (x) = "_qs + Hex(AlgBLAKE3) << true << none << int(AlgSHA256) << false << b3sm3;
    QTest::newRow("XXH128, 32 digits, no MD5 has it")
        << Hex(AlgXXH128) << true << found << int(AlgXXH128) << false << uint(1u << AlgXXH128);
}

void TestCompare::verdict() {
    QFETCH(QString, box);
    QFETCH(bool, sha512);
    QFETCH(int, kind);
    QFETCH(int, algorithm);
    QFETCH(bool, message);
    QFETCH(uint, more);
    auto form = Run({File_}, sha512, true, more);
    const QString expected =
        kind < 0 ? QString() : Verdict(static_cast<TCompareVerdict::TKind>(kind), algorithm, File_);
    // As it is pasted: the verdict at once, nothing selected and no message until asked.
    Ui(*form).Ed_ComText->setText(box);
    QCOMPARE(Shown(*form), expected);
    QVERIFY(!Ui(*form).RichEdit1->HasSelection());
    QCOMPARE(Messages_, QStringList{});
    // Enter asks: the same verdict, and a message only where there is none.
    QTest::keyClick(Ui(*form).Ed_ComText, Qt::Key_Return);
    QCOMPARE(Shown(*form), expected);
    if (kind >= 0) {
        // For a screen reader too, and not by colour alone.
        QCOMPARE(Ui(*form).Ed_ComText->accessibleDescription(), expected);
        QVERIFY(expected.startsWith(kind == TCompareVerdict::Found ? u'✔' : u'✘'));
    }
    QCOMPARE(Messages_, message ? QStringList{u"没有匹配的值！"_qs} : QStringList{});
    if (kind == TCompareVerdict::Found) // the seed's find: the digest is selected
        QCOMPARE(SelectedText(Ui(*form).RichEdit1), Hex(algorithm));
}

void TestCompare::pasteThenDrop() {
    auto form = std::make_unique<TFormOrvel>(QStringList{});
    Ui(*form).Ed_ComText->setText(Hex(AlgSHA256).toUpper());
    QSignalSpy ended(form.get(), &TFormOrvel::RunEnded);
    form->WMDropFiles({File_});
    QVERIFY(WaitForEnd(*form, ended));
    QCOMPARE(Shown(*form), Verdict(TCompareVerdict::Found, AlgSHA256, File_));
}

void TestCompare::verdictFollowsTheReport() {
    const QString twin = Write(Dir_.filePath(u"twin.bin"_qs), Abc);
    auto form = Run({File_, twin});
    const TControls ui(*form);
    const auto ask = [&](int algorithm) {
        ui.Ed_ComText->setText(Hex(algorithm));
        QTest::mouseClick(ui.Btn_ComText, Qt::LeftButton);
        return Shown(*form);
    };
    QCOMPARE(ask(AlgSHA256), Verdict(TCompareVerdict::Found, AlgSHA256, File_, 1));
    // Cleared when the box no longer holds a digest, and when the report changes.
    ui.Ed_ComText->setText(ui.Ed_ComText->text() + u'0');
    QCOMPARE(Shown(*form), QString());
    QCOMPARE(ask(AlgSHA256), Verdict(TCompareVerdict::Found, AlgSHA256, File_, 1));
    ui.CB_Upcase->setChecked(true);
    QCOMPARE(Shown(*form), QString());
    QCOMPARE(ask(AlgSHA256), Verdict(TCompareVerdict::Found, AlgSHA256, File_, 1));
    // The first file's SHA-256 line deleted through the context menu: the twin is left.
    const QString text = PlainText(ui.RichEdit1);
    const int at = static_cast<int>(text.indexOf(u"SHA256: "_qs));
    SelectOffsets(ui.RichEdit1, at, at + 8 + 64);
    ui.Pop_Clear->trigger();
    QCOMPARE(ask(AlgSHA256), Verdict(TCompareVerdict::Found, AlgSHA256, twin));
    QCOMPARE(ask(AlgMD5), Verdict(TCompareVerdict::Found, AlgMD5, File_, 1));
    // Everything deleted, then cleared.
    ui.Pop_All->trigger();
    ui.Pop_Clear->trigger();
    QCOMPARE(ask(AlgMD5), Verdict(TCompareVerdict::NotFound, AlgMD5));
    QSignalSpy ended(form.get(), &TFormOrvel::RunEnded);
    QTest::mouseClick(ui.Btn_Stop, Qt::LeftButton); // a new run over the list
    QVERIFY(WaitForEnd(*form, ended));
    QCOMPARE(Shown(*form), Verdict(TCompareVerdict::Found, AlgMD5, File_, 1)); // by itself at the end
    QTest::mouseClick(ui.Btn_Clear, Qt::LeftButton);
    QCOMPARE(ask(AlgMD5), Verdict(TCompareVerdict::NotFound, AlgMD5));
}

void TestCompare::largeReportVerdict_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("sha512");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two files have it")
        << Hex(AlgSHA256) << true
        << Verdict(TCompareVerdict::Found, AlgSHA256, Dir_.filePath(u"abc.bin"_qs), 1);
    QTest::newRow("no file has it") << QString(40, u'0') << true
                                    << Verdict(TCompareVerdict::NotFound, AlgSHA1);
    QTest::newRow("not selected") << Hex(AlgSHA512) << false
                                  << Verdict(TCompareVerdict::NoAlgorithm, AlgSHA512);
}

void TestCompare::largeReportVerdict() {
    // A report too large to search on the window's thread gives the same verdicts, a moment later.
    QFETCH(QString, box);
    QFETCH(bool, sha512);
    QFETCH(QString, expected);
    const QString twin = Write(Dir_.filePath(u"twin.bin"_qs), Abc);
    auto form = Run({File_}, sha512);
    QString filler;
    for (int i = 0; i < 120000; ++i)
        filler += u"SHA256: "_qs + Hex(AlgSHA256) + u"\r\n"_qs;
    form->SynchronizeResult(filler);
    QSignalSpy ended(form.get(), &TFormOrvel::RunEnded);
    form->WMDropFiles({twin});
    QVERIFY(WaitForEnd(*form, ended));
    QVERIFY(Ui(*form).RichEdit1->Store().LineCount() > TReportView::LargeReport);
    Ui(*form).Ed_ComText->setText(box);
    QTRY_COMPARE(Shown(*form), expected);
    QCOMPARE(Ui(*form).Ed_ComText->accessibleDescription(), expected);
}

void TestCompare::nameCannotFakeADigest() {
    // A name holding a line end shows a line like a digest line; only computed digests count.
    const QString fake = Write(Dir_.filePath(u"x\nSHA256: "_qs + Hex(AlgSHA256)), "not abc");
    auto form = Run({fake});
    Ui(*form).Ed_ComText->setText(Hex(AlgSHA256));
    QTest::mouseClick(Ui(*form).Btn_ComText, Qt::LeftButton);
    QCOMPARE(Shown(*form), Verdict(TCompareVerdict::NotFound, AlgSHA256));
    QFile::remove(fake);
}

void TestCompare::companions() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto path = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    const QString iso = Write(path("x.iso"), Abc);
    Write(path("x.iso.sha256"), (Hex(AlgSHA256) + u"  x.iso\n"_qs).toUtf8());
    Write(path("x.iso.sha512"), (Hex(AlgSHA512) + u"\n"_qs).toUtf8()); // a lone digest
    Write(path("MD5SUMS"), (u"MD5 (./x.iso) = "_qs + Hex(AlgMD5) + u"\n"_qs).toUtf8());
    Write(path("SHA1SUMS"),
          (Hex(AlgSHA1, "abd") + u"  x.iso\n"_qs + Hex(AlgSHA1) + u"  other\n"_qs).toUtf8());
    const QString plain = Write(path("y.txt"), Abc); // none of them lists it
    const QString fifoFile = Write(path("z.bin"), Abc);
    QCOMPARE(::mkfifo(QFile::encodeName(path("z.bin.md5")).constData(), 0600), 0);
    const QString big = Write(path("big.bin"), Abc);
    QVERIFY(QFile(Write(path("big.bin.sha1"), {})).resize(MaxCompanionBytes + 1)); // sparse

    auto form = Run({iso, plain, fifoFile, big}, false, false);
    QString digests;
    for (int a : {AlgMD5, AlgSHA1, AlgSHA256, AlgCRC32})
        AppendDigestLine(digests, Algorithms[static_cast<std::size_t>(a)].Label, Hex(a));
    const auto block = [&](const char* name, const std::vector<TCompanionVerdict>& verdicts) {
        return u"文件名称: "_qs + QString::fromUtf8(name) + u"\r\n"_qs + digests + CompanionText(verdicts) +
               u"\r\n"_qs;
    };
    QCOMPARE(form->ViewText(),
             block("x.iso", {{TCompanionVerdict::Matches, AlgSHA256, u"x.iso.sha256"_qs, 0},
                             {TCompanionVerdict::NotComputed, AlgSHA512, u"x.iso.sha512"_qs, 0},
                             {TCompanionVerdict::Differs, AlgSHA1, u"SHA1SUMS"_qs, 0},
                             {TCompanionVerdict::Matches, AlgMD5, u"MD5SUMS"_qs, 0}}) +
                 block("y.txt", {}) + block("z.bin", {{TCompanionVerdict::NotAFile, 0, u"z.bin.md5"_qs, 0}}) +
                 block("big.bin", {{TCompanionVerdict::Unreadable, 0, u"big.bin.sha1"_qs, EFBIG}}) +
                 CompanionFailuresText(1) + u"\r\n"_qs);
    // A checksum file that does not match stands out as a check's failures do, and so does the
    // line that counts them; the others do not.
    QVERIFY(MarkedLine(Ui(*form).RichEdit1, u"SHA1SUMS 中的 SHA1 不一致！"_qs));
    QVERIFY(MarkedLine(Ui(*form).RichEdit1, CompanionFailuresText(1)));
    QVERIFY(!MarkedLine(Ui(*form).RichEdit1, u"x.iso.sha256 中的 SHA256 一致"_qs));
    QVERIFY(!MarkedLine(Ui(*form).RichEdit1, u"SHA1: "_qs));
}

void TestCompare::companionSignatureMarked() {
    // A list whose signature proves nothing (here one no program can read) stands out after the
    // file's digests; its digest verdict does not.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // At the run's end it is said again, once for the list however many of its files were hashed.
    const QString iso = Write(dir.filePath(u"x.iso"_qs), Abc);
    const QString copy = Write(dir.filePath(u"y.iso"_qs), Abc);
    Write(dir.filePath(u"SHA256SUMS"_qs),
          (Hex(AlgSHA256) + u"  x.iso\n"_qs + Hex(AlgSHA256) + u"  y.iso\n"_qs).toUtf8());
    Write(dir.filePath(u"SHA256SUMS.sig"_qs), "not a signature");
    auto form = Run({iso, copy});
    const TReportStore& store = Ui(*form).RichEdit1->Store();
    QList<qsizetype> said;
    for (qsizetype line = 0; line < store.LineCount(); ++line)
        if (store.LineText(line).contains(u"SHA256SUMS.sig"_qs)) {
            QCOMPARE(store.LineMark(line), TLineMark::Failure);
            said.append(line);
        }
    QCOMPARE(said.size(), 3);
    QCOMPARE(said.last(), store.LineCount() - 1);
    QVERIFY(!MarkedLine(Ui(*form).RichEdit1, u"SHA256SUMS 中的 SHA256 一致"_qs));
}

void TestCompare::companionsOff() {
    // Switched off in the window menu: the report is the one without checksum files.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iso = Write(dir.filePath(u"x.iso"_qs), Abc);
    auto on = Run({iso});
    Write(dir.filePath(u"x.iso.sha256"_qs), (Hex(AlgSHA256) + u"  x.iso\n"_qs).toUtf8());
    auto form = std::make_unique<TFormOrvel>(QStringList{});
    form->WMSysCommand(TFormOrvel::IDM_COMPANIONS);
    QVERIFY(!MenuChecked(*form, TFormOrvel::IDM_COMPANIONS));
    QSignalSpy ended(form.get(), &TFormOrvel::RunEnded);
    form->WMDropFiles({iso});
    QVERIFY(WaitForEnd(*form, ended));
    QCOMPARE(form->ViewText(), on->ViewText());
    form->WMSysCommand(TFormOrvel::IDM_COMPANIONS); // back on; nothing left to save
    form->close();
}

QTEST_MAIN(TestCompare)
#include "tst_compare.moc"
