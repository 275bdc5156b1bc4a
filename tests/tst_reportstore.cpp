// The report's store against a plain list of lines: edits, appends, find, the digests' case, the
// text, the save and the compare box's verdict.

#include "mainwindow/FormSink.h"
#include "mainwindow/ReportStore.h"
#include "platform/PathCodec.h"
#include "platform/TextFile.h"
#include "utils/ReportText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace tavrin;

namespace {

// The report as a plain list of lines, each with its mark.
struct TModel {
    QStringList Lines;
    QList<bool> Marks;
    QList<bool> Computed; // a line of a computed digest text

    void Append(const QStringList& texts, const QList<qsizetype>& marked, const QList<qsizetype>& computed) {
        for (qsizetype k = 0; k < texts.size(); ++k) {
            QString t = texts[k];
            t.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
            for (const QString& line : t.split(u'\n')) {
                Lines.append(line);
                Marks.append(marked.contains(k));
                Computed.append(computed.contains(k));
            }
        }
    }
    // The text as one string with LF between lines; a position's offset in it.
    QString Joined() const { return Lines.join(u'\n'); }
    qsizetype Offset(TTextPos p) const {
        qsizetype at = 0;
        for (qsizetype l = 0; l < p.Line; ++l)
            at += Lines[l].size() + 1;
        return at + p.Column;
    }
    void Delete(TTextPos from, TTextPos to) {
        const bool mark = Marks[from.Line];
        const QString first = Lines[from.Line], last = Lines[to.Line];
        const bool firstComputed = Computed[from.Line], lastComputed = Computed[to.Line];
        QString text = Joined();
        text.remove(Offset(from), Offset(to) - Offset(from));
        const QStringList head = Lines.mid(0, from.Line);
        QList<bool> marks = Marks.mid(0, from.Line);
        const QStringList joined = text.split(u'\n');
        Lines = joined;
        // Lines before the first keep their marks, the joined line takes the first's, the lines
        // after the last keep theirs.
        const QList<bool> tail = Marks.mid(to.Line + 1);
        marks.append(mark);
        marks.append(tail);
        Marks = marks;
        const QString joinedLine = Lines[from.Line];
        QList<bool> computed = Computed.mid(0, from.Line);
        computed.append((joinedLine == first && firstComputed) || (joinedLine == last && lastComputed));
        computed.append(Computed.mid(to.Line + 1));
        Computed = computed;
        if (Lines.size() == 1 && Lines[0].isEmpty()) {
            Lines.clear();
            Marks.clear();
            Computed.clear();
        }
    }
    void SetCase(bool upper) {
        static const QRegularExpression digest(
            u"^(MD5: [0-9a-fA-F]{32}|SHA1: [0-9a-fA-F]{40}|SHA256: [0-9a-fA-F]{64}|SHA512: [0-9a-fA-F]{128}|"
            "CRC32: [0-9a-fA-F]{8})$"_qs);
        for (qsizetype l = 0; l < Lines.size(); ++l) {
            QString& line = Lines[l];
            if (!Computed[l] || !digest.match(line).hasMatch())
                continue;
            const qsizetype colon = line.indexOf(u':');
            line = line.left(colon + 2) +
                   (upper ? line.mid(colon + 2).toUpper() : line.mid(colon + 2).toLower());
        }
    }
    QString Text() const {
        QString text;
        for (const QString& line : Lines)
            text += line + u"\r\n"_qs;
        return text;
    }
};

QString Hex(QCryptographicHash::Algorithm algorithm, int k, bool upper) {
    const QString hex =
        QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(k), algorithm).toHex());
    return upper ? hex.toUpper() : hex;
}

// A file's block as a run words it, its header and its digests; every 7th file with a name of two
// lines.
QStringList Block(int k, bool upper) {
    QString name = u"文件名称: /树/文件 %1.txt"_qs.arg(k);
    if (k % 7 == 3)
        name += u"\nMD5: 0123456789abcdef0123456789abcdef"_qs; // a line feed in a name
    return {name + u"\r\n文件大小: %1 字节"_qs.arg(k),
            u"MD5: %1\r\nSHA1: %2\r\nSHA256: %3\r\nSHA512: %4\r\nCRC32: %5\r\n"_qs.arg(
                Hex(QCryptographicHash::Md5, k, upper), Hex(QCryptographicHash::Sha1, k, upper),
                Hex(QCryptographicHash::Sha256, k, upper), Hex(QCryptographicHash::Sha512, k, upper),
                Hex(QCryptographicHash::Md4, k, upper).left(8))};
}

// The texts of `count` files and which of them are computed digests.
struct TBatch {
    QStringList Texts;
    QList<qsizetype> Computed;
};
TBatch Blocks(int first, int count, bool upper = false) {
    TBatch batch;
    for (int k = first; k < first + count; ++k) {
        batch.Texts.append(Block(k, upper));
        batch.Computed.append(batch.Texts.size() - 1);
    }
    return batch;
}

void Check(const TReportStore& store, const TModel& model) {
    QCOMPARE(store.LineCount(), model.Lines.size());
    for (qsizetype l = 0; l < model.Lines.size(); ++l) {
        QCOMPARE(store.LineText(l), model.Lines[l]);
        QCOMPARE(store.LineMark(l) == TLineMark::Failure, model.Marks[l]);
    }
    QCOMPARE(store.Text(), model.Text());
}

// Deletes every block of file `k`: its name line to the empty line after it.
void DeleteBlocks(TReportStore& store, int k) {
    TTextPos from, to;
    while (store.Find(u"文件 %1.txt"_qs.arg(k), from, to)) {
        qsizetype end = from.Line;
        while (!store.LineText(end).isEmpty())
            ++end;
        store.Delete({from.Line, 0}, {end + 1, 0});
    }
}

TTextPos FromOffset(const TModel& model, qsizetype offset) {
    qsizetype line = 0;
    while (offset > model.Lines[line].size()) {
        offset -= model.Lines[line].size() + 1;
        ++line;
    }
    return {line, offset};
}

} // namespace

class TstReportStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void edits_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<TTextPos>("from");
        QTest::addColumn<TTextPos>("to");
        // Lines: a check's verdicts (0-2, the middle one marked), then blocks of 8 or 9 lines.
        QTest::newRow("inside a line") << 4 << TTextPos{3, 2} << TTextPos{3, 6};
        QTest::newRow("a digest's digits") << 4 << TTextPos{5, 10} << TTextPos{5, 12};
        QTest::newRow("a marked line's end") << 4 << TTextPos{1, 3} << TTextPos{2, 1};
        QTest::newRow("across lines") << 4 << TTextPos{3, 5} << TTextPos{6, 3};
        QTest::newRow("a whole line") << 4 << TTextPos{4, 0} << TTextPos{5, 0};
        QTest::newRow("across blocks") << 4 << TTextPos{6, 4} << TTextPos{25, 2};
        QTest::newRow("all of it") << 4 << TTextPos{0, 0} << TTextPos{-1, -1};
        QTest::newRow("across chunks") << 2000 << TTextPos{3000, 1} << TTextPos{12000, 3};
        QTest::newRow("half of a large report") << 2000 << TTextPos{0, 0} << TTextPos{8500, 0};
        QTest::newRow("to the end") << 2000 << TTextPos{5000, 3} << TTextPos{-1, -1};
    }
    void edits() {
        QFETCH(int, files);
        QFETCH(TTextPos, from);
        QFETCH(TTextPos, to);
        TReportStore store;
        TModel model;
        // A name's byte that is no UTF-8 is kept as the path codec gives it: a lone surrogate.
        const QStringList check = {u"a.md5: 一致"_qs, u"b.md5: 不一致！"_qs,
                                   u"c"_qs + QChar(0xdcff) + u".md5: 一致"_qs};
        store.AppendTexts(check, {1});
        model.Append(check, {1}, {});
        // In batches, as runs hand them on.
        for (int k = 0; k < files; k += 500) {
            const TBatch batch = Blocks(k, std::min(500, files - k));
            store.AppendTexts(batch.Texts, {}, batch.Computed);
            model.Append(batch.Texts, {}, batch.Computed);
        }
        Check(store, model);
        if (to.Line < 0)
            to = {model.Lines.size() - 1, model.Lines.last().size()};

        // The text a selection copies, then its deletion.
        QCOMPARE(store.Text(from, to, u"\n"),
                 model.Joined().mid(model.Offset(from), model.Offset(to) - model.Offset(from)));
        QSignalSpy reset(&store, &TReportLines::LinesReset);
        store.Delete(from, to);
        model.Delete(from, to);
        QCOMPARE(reset.size(), 1);
        Check(store, model);

        // Appended texts start on a line of their own and keep their case.
        QSignalSpy appended(&store, &TReportLines::LinesAppended);
        const TBatch more = Blocks(90000, 3, true);
        const qsizetype firstNew = model.Lines.size();
        store.AppendTexts(more.Texts, {2}, more.Computed);
        model.Append(more.Texts, {2}, more.Computed);
        QCOMPARE(appended.size(), 1);
        QCOMPARE(appended.first().first().value<qsizetype>(), firstNew);
        Check(store, model);

        // Find: the first match from the start, case ignored, in text and digest lines alike.
        for (const QString& wanted : {Hex(QCryptographicHash::Sha512, 90002, false).toUpper(),
                                      Hex(QCryptographicHash::Sha1, files - 1, true), u"文件 1.TXT"_qs,
                                      u"md5: 01234"_qs, u"nowhere"_qs}) {
            TTextPos f, t;
            const qsizetype at = model.Joined().indexOf(wanted, 0, Qt::CaseInsensitive);
            QCOMPARE(store.Find(wanted, f, t), at >= 0);
            if (at >= 0) {
                QCOMPARE(f, FromOffset(model, at));
                QCOMPARE(t, FromOffset(model, at + wanted.size()));
            }
        }

        // The digests' case, both ways, then a text in the other case after it.
        store.SetDigestCase(true);
        model.SetCase(true);
        Check(store, model);
        store.SetDigestCase(false);
        model.SetCase(false);
        const TBatch last = Blocks(90010, 1, true);
        store.AppendTexts(last.Texts, {}, last.Computed);
        model.Append(last.Texts, {}, last.Computed);
        Check(store, model);

        // Save: the text in the locale's encoding.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"report.txt"_qs);
        TReportSave save(store.Snapshot(), path);
        QSignalSpy finished(&save, &TReportSave::Finished);
        save.Start();
        store.Clear(); // the save writes the report as it was when it began
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().at(0).toInt(), 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), EncodeForLocale(model.Text()));
    }

    void find_data() {
        QTest::addColumn<QString>("wanted");
        QTest::newRow("a whole digest, other case") << Hex(QCryptographicHash::Sha512, 29, false).toUpper();
        QTest::newRow("digits from an odd place") << Hex(QCryptographicHash::Sha256, 17, false).mid(7, 9);
        QTest::newRow("digits in a label") << u"a512"_qs;
        QTest::newRow("a label and digits")
            << u"512: "_qs + Hex(QCryptographicHash::Sha512, 4, false).left(3);
        QTest::newRow("one digit") << u"F"_qs;
        QTest::newRow("a letter a sign folds to") << u"K"_qs;
        QTest::newRow("a long s") << u"s "_qs;
        QTest::newRow("after a character outside the plane") << u"x.t"_qs;
        QTest::newRow("after Chinese") << u"文件 2"_qs;
        QTest::newRow("in a name") << u"0 字"_qs;
        QTest::newRow("a name in a later chunk") << u"文件 34.TXT"_qs;
        QTest::newRow("a digest in a later chunk") << Hex(QCryptographicHash::Sha1, 33, true);
        QTest::newRow("nowhere") << u"abcdefabcdefabcdef"_qs;
    }
    // The first match from the start, case ignored, whichever way a line is searched.
    void find() {
        QFETCH(QString, wanted);
        TReportStore store;
        TModel model;
        // KELVIN SIGN and a long s, taken for "k" and "s" when case is ignored, and a character
        // that takes two UTF-16 units.
        const QStringList odd = {u"\u212A 度"_qs, u"\u017F 度"_qs, u"\U0001F600 x.txt"_qs};
        store.AppendTexts(odd);
        model.Append(odd, {}, {});
        const TBatch batch = Blocks(0, 30);
        store.AppendTexts(batch.Texts, {}, batch.Computed);
        model.Append(batch.Texts, {}, batch.Computed);
        // More files in chunks of their own, so that a search shared by two threads has halves
        // with and without the match.
        for (int k = 30; k < 36; ++k) {
            store.SetDigestCase(false);
            const TBatch more = Blocks(k, 1);
            store.AppendTexts(more.Texts, {}, more.Computed);
            model.Append(more.Texts, {}, more.Computed);
        }
        const qsizetype at = model.Joined().indexOf(wanted, 0, Qt::CaseInsensitive);
        for (const std::size_t split : {std::size_t{1000000}, std::size_t{2}}) {
            const std::size_t kept = std::exchange(TReportStore::FindSplitParts, split);
            TTextPos f, t;
            const bool found = store.Find(wanted, f, t);
            TReportStore::FindSplitParts = kept;
            QCOMPARE(found, at >= 0);
            if (at >= 0) {
                QCOMPARE(f, FromOffset(model, at));
                QCOMPARE(t, FromOffset(model, at + wanted.size()));
            }
        }
    }

    void findOffThread() {
        TReportStore store;
        const TBatch batch = Blocks(0, 3000);
        store.AppendTexts(batch.Texts, {}, batch.Computed);
        const QString wanted = Hex(QCryptographicHash::Sha512, 2999, true);
        TTextPos expectedFrom, expectedTo;
        QVERIFY(store.Find(wanted, expectedFrom, expectedTo));
        bool called = false;
        TTextPos from, to;
        store.FindAsync(wanted, [&](bool found, TTextPos f, TTextPos t) {
            called = found;
            from = f;
            to = t;
        });
        // An edit before the answer: the search runs again on the lines as they are.
        store.Delete({0, 0}, {9, 0});
        QVERIFY(store.Find(wanted, expectedFrom, expectedTo));
        QTRY_VERIFY(called);
        QCOMPARE(from, expectedFrom);
        QCOMPARE(to, expectedTo);
    }

    void compare() {
        TReportStore store;
        for (const TBatch& batch : {Blocks(0, 20), Blocks(5, 1, true)}) // the same file twice is one file
            store.AppendTexts(batch.Texts, {}, batch.Computed);
        TDigestValue digest;
        const QByteArray bytes = QCryptographicHash::hash(QByteArray::number(5), QCryptographicHash::Sha256);
        digest.Length = static_cast<std::uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), digest.Bytes.begin());
        TCompareVerdict verdict = store.Compare(AlgSHA256, digest, 0);
        QCOMPARE(verdict.Kind, TCompareVerdict::Found);
        QCOMPARE(verdict.Name, u"/树/文件 5.txt"_qs);
        QCOMPARE(verdict.Others, 0);
        // A name that imitates a digest line is no digest of a file.
        QByteArray imitated = QByteArray::fromHex("0123456789abcdef0123456789abcdef");
        digest.Length = 16;
        std::copy(imitated.begin(), imitated.end(), digest.Bytes.begin());
        QCOMPARE(store.Compare(AlgMD5, digest, 0).Kind, TCompareVerdict::NotFound);
        // A name of two lines is named whole.
        const QByteArray three = QCryptographicHash::hash(QByteArray::number(3), QCryptographicHash::Sha1);
        digest.Length = static_cast<std::uint8_t>(three.size());
        std::copy(three.begin(), three.end(), digest.Bytes.begin());
        QCOMPARE(store.Compare(AlgSHA1, digest, 0).Name,
                 u"/树/文件 3.txt\nMD5: 0123456789abcdef0123456789abcdef"_qs);

        // Deleted, the digest names no file; an algorithm never computed and not ticked is none.
        DeleteBlocks(store, 5);
        digest.Length = static_cast<std::uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), digest.Bytes.begin());
        QCOMPARE(store.Compare(AlgSHA256, digest, 0).Kind, TCompareVerdict::NotFound);
        store.Clear();
        QCOMPARE(store.Compare(AlgSHA256, digest, 0).Kind, TCompareVerdict::NoAlgorithm);
        QCOMPARE(store.Compare(AlgSHA256, digest, 1u << AlgSHA256).Kind, TCompareVerdict::NotFound);
    }

    void saveAbandoned() {
        // A save cancelled, or destroyed as the window closes, leaves the old file as it was and no
        // temporary file; its thread is waited for, never left running.
        TReportStore store;
        const TBatch batch = Blocks(0, 20000);
        store.AppendTexts(batch.Texts, {}, batch.Computed);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"report.txt"_qs);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old report") == 10);
        old.close();
        {
            TReportSave save(store.Snapshot(), path);
            QSignalSpy finished(&save, &TReportSave::Finished);
            save.Start();
            save.Cancel();
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.first().at(1).toBool(), true);
        }
        {
            TReportSave save(store.Snapshot(), path);
            save.Start();
        } // destroyed at once
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"report.txt"_qs});
        QVERIFY(old.open(QIODevice::ReadOnly));
        const QByteArray kept = old.readAll();
        // Written whole before it could stop, or not at all.
        QVERIFY(kept == "old report" || kept == EncodeForLocale(store.Text()));
    }

    // A run's lines as its sink encodes them on the worker's thread, taken by the window in
    // batches of odd sizes, against the formatter's texts appended as text: the same report, the
    // same marks, the same digests kept as digests (the case toggle turns them alike).
    void runLinesAreTheFormattersText_data() {
        QTest::addColumn<bool>("upcase");
        QTest::addColumn<bool>("allAlgorithms");
        QTest::addColumn<bool>("calcTime");
        QTest::addColumn<bool>("header");
        QTest::newRow("the seed's five") << false << false << false << true;
        QTest::newRow("upper case") << true << false << false << true;
        QTest::newRow("every algorithm, time") << false << true << true << true;
        QTest::newRow("upper, time, no facts") << true << true << true << false;
    }
    void runLinesAreTheFormattersText() {
        QFETCH(bool, upcase);
        QFETCH(bool, allAlgorithms);
        QFETCH(bool, calcTime);
        QFETCH(bool, header);
        TReportOptions options;
        options.Upcase = upcase;
        options.CalcTime = calcTime;
        options.Size = options.Time = options.Ver = header;
        for (int a = 0; a < AlgorithmCount; ++a)
            options.Calc[static_cast<std::size_t>(a)] = allAlgorithms || a < 5;

        // Outcomes of every kind; digests with letters, and one of digits only.
        std::vector<TFileOutcome> outcomes;
        for (int i = 0; i < 40; ++i) {
            TFileOutcome o;
            o.Index = i;
            o.Path = i == 3 ? PathFromBytes(std::string_view("/data/\xff name\nwith a line"))
                            : u"/data/文件 %1.bin"_qs.arg(i);
            o.Size = 1000 * i + 7;
            o.ModificationTime = 1700000000 + i;
            o.ElapsedMs = static_cast<std::uint32_t>(1500 * i);
            o.Kind = i % 9 == 4   ? TFileOutcome::OpenFailed
                     : i % 9 == 6 ? TFileOutcome::Changed
                     : i == 38    ? TFileOutcome::Cancelled
                                  : TFileOutcome::Hashed;
            o.Error = ENOENT;
            for (int a = 0; a < AlgorithmCount; ++a) {
                TDigestValue& d = o.Digests[static_cast<std::size_t>(a)];
                d.Length = static_cast<std::uint8_t>(Algorithms[static_cast<std::size_t>(a)].HexDigits / 2);
                for (std::size_t b = 0; b < d.Length; ++b)
                    d.Bytes[b] = static_cast<std::uint8_t>(i == 7 ? 0x12 + b % 7 : 37 * b + 11 * i + a);
                o.Computed |= 1u << a;
            }
            outcomes.push_back(o);
        }

        TReportStore text, run;
        TFormSink sink;
        sink.SetOptions(options);
        QObject::connect(&sink, &TFormSink::Batch,
                         [&](const TReportLineBuffer& lines, std::size_t from, std::size_t to, int,
                             const std::vector<std::int64_t>&) { run.AppendLines(lines, from, to); });
        int sizes[] = {1, 2, 7, 13, 5, 1};
        std::size_t k = 0;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const TFileOutcome& o = outcomes[i];
            if (o.WasOpened()) {
                sink.SynchronizeHeader(o);
                text.AppendTexts({HeaderText(o, options)});
            }
            sink.SynchronizeOutcome(o);
            const QString end = OutcomeText(o, options);
            if (!end.isEmpty() || o.Kind == TFileOutcome::Hashed)
                text.AppendTexts({end}, {},
                                 o.Kind == TFileOutcome::Hashed ? QList<qsizetype>{0} : QList<qsizetype>{});
            if (--sizes[k % std::size(sizes)] <= 0 || i + 1 == outcomes.size()) {
                sink.Drain();
                ++k;
            }
        }
        QCOMPARE(run.LineCount(), text.LineCount());
        QCOMPARE(run.Text(), text.Text());
        for (qsizetype l = 0; l < text.LineCount(); ++l)
            QCOMPARE(run.LineMark(l), text.LineMark(l));
        for (const bool upper : {!upcase, upcase}) {
            run.SetDigestCase(upper);
            text.SetDigestCase(upper);
            QCOMPARE(run.Text(), text.Text());
        }
        QVERIFY(run.Text() != QString());
    }

    void hint() {
        TReportStore store;
        store.ShowHint(u"请拖拽"_qs);
        QVERIFY(store.IsHint());
        QCOMPARE(store.LineCount(), 5);
        QCOMPARE(store.LineText(4), u"请拖拽"_qs);
        store.SetDigestCase(true);
        store.Delete({0, 0}, {4, 1});
        QCOMPARE(store.LineText(4), u"请拖拽"_qs);
        store.PrepareForRun();
        QVERIFY(!store.IsHint());
        QCOMPARE(store.LineCount(), 0);
        QCOMPARE(store.Text(), QString());
    }
};

QTEST_GUILESS_MAIN(TstReportStore)
#include "tst_reportstore.moc"
