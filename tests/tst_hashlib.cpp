#include "HashLib.h"
#include "TestSupport.h"

#include <QTest>

#include <utility>
#include <vector>

using namespace tavrin;

namespace {

using test::Digest;

QByteArray MillionA() {
    return QByteArray(1000000, 'a');
}

// Deterministic bytes that are not all alike, so splits and alignment matter.
QByteArray Pattern(int size) {
    QByteArray data(size, '\0');
    std::uint32_t x = 0x12345678;
    for (char& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    return data;
}

// Both CRC-32 implementations: the fast one the run uses and the tables it is held to.
using TCrcUpdate = std::uint32_t (*)(std::uint32_t, const void*, std::uint32_t);
const std::pair<const char*, TCrcUpdate> CrcImplementations[] = {
    {"fast", &Crc32Update},
    {"tables", &Crc32UpdatePortable},
};
// Rows name an implementation by its index.
TCrcUpdate AsCrc(int index) {
    return CrcImplementations[index].second;
}

} // namespace

class TestHashLib : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void knownDigests_data();
    void knownDigests();
    void blockSplitsGiveTheSameDigest_data();
    void blockSplitsGiveTheSameDigest();
    void unknownIdentifierIsEmpty();
    void contextIsFreshForEachFile();
    void keptContextStartsOverInPlace();
    void releaseOfStartedContext();
    void crcTables();
    void crcKnownValues_data();
    void crcKnownValues();
    void crcSplitsAndAlignment_data();
    void crcSplitsAndAlignment();
    void crcNullData_data();
    void crcNullData();
    void crcFastCodeAgreesWithTables();
};

void TestHashLib::knownDigests_data() {
    QTest::addColumn<uint>("alg");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("hex");
    const QByteArray abc("abc");
    QTest::newRow("md5 empty") << uint(CALG_MD5) << QByteArray() << u"d41d8cd98f00b204e9800998ecf8427e"_qs;
    QTest::newRow("sha1 empty") << uint(CALG_SHA1) << QByteArray()
                                << u"da39a3ee5e6b4b0d3255bfef95601890afd80709"_qs;
    QTest::newRow("crc empty") << uint(CALG_CRC32) << QByteArray() << u"00000000"_qs;
    QTest::newRow("md5 abc") << uint(CALG_MD5) << abc << u"900150983cd24fb0d6963f7d28e17f72"_qs;
    QTest::newRow("sha1 abc") << uint(CALG_SHA1) << abc << u"a9993e364706816aba3e25717850c26c9cd0d89d"_qs;
    QTest::newRow("sha256 abc") << uint(CALG_SHA_256) << abc
                                << u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_qs;
    QTest::newRow("sha512 abc")
        << uint(CALG_SHA_512) << abc
        << u"ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"_qs;
    QTest::newRow("crc abc") << uint(CALG_CRC32) << abc << u"352441c2"_qs;
    QTest::newRow("crc check") << uint(CALG_CRC32) << QByteArray("123456789") << u"cbf43926"_qs;
    QTest::newRow("md5 million a") << uint(CALG_MD5) << MillionA() << u"7707d6ae4e027c70eea2a935c2296f21"_qs;
    QTest::newRow("sha1 million a") << uint(CALG_SHA1) << MillionA()
                                    << u"34aa973cd4c4daa4f61eeb2bdbad27316534016f"_qs;
    QTest::newRow("sha256 million a")
        << uint(CALG_SHA_256) << MillionA()
        << u"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"_qs;
    QTest::newRow("sha512 million a")
        << uint(CALG_SHA_512) << MillionA()
        << u"e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"_qs;
    QTest::newRow("crc million a") << uint(CALG_CRC32) << MillionA() << u"dc25bfbc"_qs;
    // Top nibble zero: the leading zero stays.
    QTest::newRow("crc leading zero") << uint(CALG_CRC32) << QByteArray("33") << u"0a6216d9"_qs;
}

void TestHashLib::knownDigests() {
    QFETCH(uint, alg);
    QFETCH(QByteArray, data);
    QFETCH(QString, hex);
    QCOMPARE(Digest(alg, data), hex);
    QCOMPARE(Digest(alg, data, true), hex.toUpper());
}

void TestHashLib::blockSplitsGiveTheSameDigest_data() {
    QTest::addColumn<uint>("alg");
    for (ALG_ID alg : {CALG_MD5, CALG_SHA1, CALG_SHA_256, CALG_SHA_512, CALG_CRC32})
        QTest::newRow(QByteArray::number(alg, 16).constData()) << uint(alg);
}

void TestHashLib::blockSplitsGiveTheSameDigest() {
    QFETCH(uint, alg);
    const int block = 0x640000;
    const QByteArray data = Pattern(2 * block + 12345);
    THashContext c;
    HashInit(c, alg);
    for (int off = 0; off < data.size(); off += block) {
        const int n = std::min(block, static_cast<int>(data.size()) - off);
        HashUpdate(c, data.constData() + off, static_cast<std::uint32_t>(n));
    }
    QCOMPARE(HashFinalHex(c, false), Digest(alg, data));
    QVERIFY(!c.HoldsDigest());
}

void TestHashLib::unknownIdentifierIsEmpty() {
    THashContext c;
    QVERIFY(!HashInit(c, 0x1234));
    QCOMPARE(c.HashType, ALG_ID(0x1234));
    QVERIFY(!HashUpdate(c, "abc", 3));
    QCOMPARE(HashFinalHex(c, true), QString());
    // CRC-32 reports no libcrypto object either way.
    QVERIFY(!HashInit(c, CALG_CRC32));
    QVERIFY(!HashUpdate(c, "abc", 3));
    QVERIFY(HashInit(c, CALG_SHA_256));
    QVERIFY(HashUpdate(c, "abc", 3));
    HashRelease(c);
}

void TestHashLib::contextIsFreshForEachFile() {
    THashContext c;
    HashInit(c, CALG_SHA_256);
    HashUpdate(c, "earlier file", 12);
    HashFinalHex(c, false);
    HashInit(c, CALG_SHA_256);
    HashUpdate(c, "abc", 3);
    QCOMPARE(HashFinalHex(c, false), Digest(CALG_SHA_256, "abc"));
    HashInit(c, CALG_CRC32);
    HashUpdate(c, "junk", 4);
    HashFinalHex(c, false);
    HashInit(c, CALG_CRC32);
    HashUpdate(c, "abc", 3);
    QCOMPARE(HashFinalHex(c, false), u"352441c2"_qs);
}

void TestHashLib::keptContextStartsOverInPlace() {
    // The engine renders with HashFinalHexKeep and starts the next file in the same objects: the
    // digest is fetched and the context allocated once, and nothing of the earlier file remains.
    THashContext c;
    HashInit(c, CALG_SHA1);
    HashUpdate(c, "earlier file", 12);
    QCOMPARE(HashFinalHexKeep(c, false), Digest(CALG_SHA1, "earlier file"));
    QVERIFY(c.HoldsDigest());
    const evp_md_st* method = c.Method.get();
    const evp_md_ctx_st* digest = c.Digest.get();
    QVERIFY(HashInit(c, CALG_SHA1));
    QCOMPARE(c.Method.get(), method);
    QCOMPARE(c.Digest.get(), digest);
    HashUpdate(c, "abc", 3);
    QCOMPARE(HashFinalHexKeep(c, true), Digest(CALG_SHA1, "abc", true));
    // Another algorithm in a kept context gets its own digest.
    QVERIFY(HashInit(c, CALG_SHA_512));
    HashUpdate(c, "abc", 3);
    QCOMPARE(HashFinalHexKeep(c, false), Digest(CALG_SHA_512, "abc"));
}

void TestHashLib::releaseOfStartedContext() {
    // A started context that is never rendered (a cancelled file) is released whole; the
    // sanitizer build reports a leak otherwise. Starting over a started context releases too.
    THashContext c;
    HashInit(c, CALG_SHA_512);
    HashUpdate(c, "abc", 3);
    HashInit(c, CALG_MD5);
    QVERIFY(c.HoldsDigest());
    HashRelease(c);
    QVERIFY(!c.HoldsDigest());
    HashRelease(c); // idempotent
}

void TestHashLib::crcTables() {
    QCOMPARE(Crc32Tables[0][1], 0x77073096u);
    QCOMPARE(Crc32Tables[0][128], 0xEDB88320u);
    QCOMPARE(Crc32Tables[0][255], 0x2D02EF8Du);
    QCOMPARE(Crc32Tables[1][1], 0x191B3141u);
    QCOMPARE(Crc32Tables[2][1], 0x01C26A37u);
    QCOMPARE(Crc32Tables[3][1], 0xB8BC6765u);
}

void TestHashLib::crcKnownValues_data() {
    QTest::addColumn<int>("implementation");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("crc");
    for (int implementation = 0; implementation < 2; ++implementation) {
        const char* name = CrcImplementations[implementation].first;
        const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s %s", name, what); };
        row("check") << implementation << QByteArray("123456789") << 0xCBF43926u;
        row("abc") << implementation << QByteArray("abc") << 0x352441C2u;
        row("one byte") << implementation << QByteArray("a") << 0xE8B7BE43u;
        row("million a") << implementation << MillionA() << 0xDC25BFBCu;
        row("leading zero") << implementation << QByteArray("33") << 0x0A6216D9u;
    }
}

void TestHashLib::crcKnownValues() {
    QFETCH(int, implementation);
    QFETCH(QByteArray, data);
    QFETCH(uint, crc);
    QCOMPARE(AsCrc(implementation)(0, data.constData(), static_cast<std::uint32_t>(data.size())), crc);
}

void TestHashLib::crcSplitsAndAlignment_data() {
    QTest::addColumn<int>("implementation");
    for (int implementation = 0; implementation < 2; ++implementation)
        QTest::newRow(CrcImplementations[implementation].first) << implementation;
}

void TestHashLib::crcSplitsAndAlignment() {
    QFETCH(int, implementation);
    const TCrcUpdate crcUpdate = AsCrc(implementation);
    const QByteArray data = Pattern(10000);
    std::vector<unsigned char> storage(data.size() + 64);
    // The tables' code aligns to 4 bytes; the carry-less multiply code works in 16 to 64.
    for (int start = 0; start < 64; ++start) {
        unsigned char* base = storage.data() + start;
        std::copy(data.begin(), data.end(), base);
        const std::uint32_t whole = crcUpdate(0, base, static_cast<std::uint32_t>(data.size()));
        QCOMPARE(whole, Crc32UpdatePortable(0, data.constData(), static_cast<std::uint32_t>(data.size())));
        for (int piece : {1, 2, 3, 5, 4096}) {
            std::uint32_t crc = 0;
            for (int off = 0; off < data.size(); off += piece) {
                const int n = std::min(piece, static_cast<int>(data.size()) - off);
                crc = crcUpdate(crc, base + off, static_cast<std::uint32_t>(n));
            }
            QVERIFY2(crc == whole, qPrintable(QStringLiteral("start %1 piece %2").arg(start).arg(piece)));
        }
    }
}

void TestHashLib::crcNullData_data() {
    crcSplitsAndAlignment_data();
}

void TestHashLib::crcNullData() {
    QFETCH(int, implementation);
    const TCrcUpdate crcUpdate = AsCrc(implementation);
    QCOMPARE(crcUpdate(0x352441C2u, nullptr, 10), 0x352441C2u);
    QCOMPARE(crcUpdate(0x352441C2u, "x", 0), 0x352441C2u);
    QCOMPARE(crcUpdate(0, nullptr, 0), 0u);
}

void TestHashLib::crcFastCodeAgreesWithTables() {
    // Every length up to a few hundred bytes at every offset within 64 (the fast code's head, tail
    // and folding paths), then a whole block of the run and more, each continued by the other
    // implementation: both must keep the same finished form between calls.
    const QByteArray data = Pattern(0x640000 + 4099);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    for (std::uint32_t offset = 0; offset < 64; ++offset) {
        for (std::uint32_t length = 0; length <= 600; ++length) {
            const std::uint32_t fast = Crc32Update(0, bytes + offset, length);
            if (fast != Crc32UpdatePortable(0, bytes + offset, length))
                QFAIL(qPrintable(QStringLiteral("offset %1 length %2").arg(offset).arg(length)));
        }
    }
    const auto size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t whole = Crc32UpdatePortable(0, bytes, size);
    QCOMPARE(Crc32Update(0, bytes, size), whole);
    QCOMPARE(Crc32Update(Crc32UpdatePortable(0, bytes, 12345), bytes + 12345, size - 12345), whole);
    QCOMPARE(Crc32UpdatePortable(Crc32Update(0, bytes, 0x640000), bytes + 0x640000, size - 0x640000), whole);
    qInfo("CRC-32 code: %s", Crc32Implementation());
}

QTEST_GUILESS_MAIN(TestHashLib)
#include "tst_hashlib.moc"
