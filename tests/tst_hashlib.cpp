#include "hashlib/HashLib.h"
#include "tests/TestSupport.h"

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
    // The short vectors of the reference suites, and inputs that end around the edges of the
    // 64- and 128-byte blocks, where the padding takes one block or two.
    QTest::newRow("md5 a") << uint(CALG_MD5) << QByteArray("a") << u"0cc175b9c0f1b6a831c399e269772661"_qs;
    QTest::newRow("sha1 a") << uint(CALG_SHA1) << QByteArray("a")
                            << u"86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"_qs;
    QTest::newRow("sha256 a") << uint(CALG_SHA_256) << QByteArray("a")
                              << u"ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb"_qs;
    QTest::newRow("sha512 a")
        << uint(CALG_SHA_512) << QByteArray("a")
        << u"1f40fc92da241694750979ee6cf582f2d5d7d28e18335de05abc54d0560e0f5302860c652bf08d560252aa5e74210546f369fbbbce8c12cfc7957b2652fe9a75"_qs;
    QTest::newRow("crc a") << uint(CALG_CRC32) << QByteArray("a") << u"e8b7be43"_qs;
    QTest::newRow("md5 message digest")
        << uint(CALG_MD5) << QByteArray("message digest") << u"f96b697d7cb7938d525a2f31aaf161d0"_qs;
    QTest::newRow("sha1 message digest")
        << uint(CALG_SHA1) << QByteArray("message digest") << u"c12252ceda8be8994d5fa0290a47231c1d16aae3"_qs;
    QTest::newRow("sha256 message digest")
        << uint(CALG_SHA_256) << QByteArray("message digest")
        << u"f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650"_qs;
    QTest::newRow("sha512 message digest")
        << uint(CALG_SHA_512) << QByteArray("message digest")
        << u"107dbf389d9e9f71a3a95f6c055b9251bc5268c2be16d6c13492ea45b0199f3309e16455ab1e96118e8a905d5597b72038ddb372a89826046de66687bb420e7c"_qs;
    QTest::newRow("crc message digest") << uint(CALG_CRC32) << QByteArray("message digest") << u"20159d7f"_qs;
    QTest::newRow("md5 55 a") << uint(CALG_MD5) << QByteArray(55, 'a')
                              << u"ef1772b6dff9a122358552954ad0df65"_qs;
    QTest::newRow("sha1 55 a") << uint(CALG_SHA1) << QByteArray(55, 'a')
                               << u"c1c8bbdc22796e28c0e15163d20899b65621d65a"_qs;
    QTest::newRow("sha256 55 a") << uint(CALG_SHA_256) << QByteArray(55, 'a')
                                 << u"9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"_qs;
    QTest::newRow("sha512 55 a")
        << uint(CALG_SHA_512) << QByteArray(55, 'a')
        << u"b0220c772cbf6c1822e2cb38a437d0e1d58772417a4bbb21c961364f8b6143e05aa6316dca8d1d7b19e16448419076395f6086cb55101fbd6d5497b148e1745f"_qs;
    QTest::newRow("crc 55 a") << uint(CALG_CRC32) << QByteArray(55, 'a') << u"aadfe34e"_qs;
    QTest::newRow("md5 56 a") << uint(CALG_MD5) << QByteArray(56, 'a')
                              << u"3b0c8ac703f828b04c6c197006d17218"_qs;
    QTest::newRow("sha1 56 a") << uint(CALG_SHA1) << QByteArray(56, 'a')
                               << u"c2db330f6083854c99d4b5bfb6e8f29f201be699"_qs;
    QTest::newRow("sha256 56 a") << uint(CALG_SHA_256) << QByteArray(56, 'a')
                                 << u"b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"_qs;
    QTest::newRow("sha512 56 a")
        << uint(CALG_SHA_512) << QByteArray(56, 'a')
        << u"962b64aae357d2a4fee3ded8b539bdc9d325081822b0bfc55583133aab44f18bafe11d72a7ae16c79ce2ba620ae2242d5144809161945f1367f41b3972e26e04"_qs;
    QTest::newRow("crc 56 a") << uint(CALG_CRC32) << QByteArray(56, 'a') << u"79790d37"_qs;
    QTest::newRow("md5 63 a") << uint(CALG_MD5) << QByteArray(63, 'a')
                              << u"b06521f39153d618550606be297466d5"_qs;
    QTest::newRow("sha1 63 a") << uint(CALG_SHA1) << QByteArray(63, 'a')
                               << u"03f09f5b158a7a8cdad920bddc29b81c18a551f5"_qs;
    QTest::newRow("sha256 63 a") << uint(CALG_SHA_256) << QByteArray(63, 'a')
                                 << u"7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"_qs;
    QTest::newRow("sha512 63 a")
        << uint(CALG_SHA_512) << QByteArray(63, 'a')
        << u"c1b0f5c6d3b03dfe4a2602e67242f54e344090b66e01100a469b129f583f016c7e27dddeaa438393dcc7ec54b0b57c9ba7af007f9b56db5f6fb677d972a31362"_qs;
    QTest::newRow("crc 63 a") << uint(CALG_CRC32) << QByteArray(63, 'a') << u"6824c5de"_qs;
    QTest::newRow("md5 64 a") << uint(CALG_MD5) << QByteArray(64, 'a')
                              << u"014842d480b571495a4a0363793f7367"_qs;
    QTest::newRow("sha1 64 a") << uint(CALG_SHA1) << QByteArray(64, 'a')
                               << u"0098ba824b5c16427bd7a1122a5a442a25ec644d"_qs;
    QTest::newRow("sha256 64 a") << uint(CALG_SHA_256) << QByteArray(64, 'a')
                                 << u"ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"_qs;
    QTest::newRow("sha512 64 a")
        << uint(CALG_SHA_512) << QByteArray(64, 'a')
        << u"01d35c10c6c38c2dcf48f7eebb3235fb5ad74a65ec4cd016e2354c637a8fb49b695ef3c1d6f7ae4cd74d78cc9c9bcac9d4f23a73019998a7f73038a5c9b2dbde"_qs;
    QTest::newRow("crc 64 a") << uint(CALG_CRC32) << QByteArray(64, 'a') << u"89b46555"_qs;
    QTest::newRow("md5 111 a") << uint(CALG_MD5) << QByteArray(111, 'a')
                               << u"089f243d1e831c5879aa375ee364a06e"_qs;
    QTest::newRow("sha1 111 a") << uint(CALG_SHA1) << QByteArray(111, 'a')
                                << u"ac877859d427d9192054eea8feb3b8a403ef83a5"_qs;
    QTest::newRow("sha256 111 a") << uint(CALG_SHA_256) << QByteArray(111, 'a')
                                  << u"6374f73208854473827f6f6a3f43b1f53eaa3b82c21c1a6d69a2110b2a79baad"_qs;
    QTest::newRow("sha512 111 a")
        << uint(CALG_SHA_512) << QByteArray(111, 'a')
        << u"fa9121c7b32b9e01733d034cfc78cbf67f926c7ed83e82200ef86818196921760b4beff48404df811b953828274461673c68d04e297b0eb7b2b4d60fc6b566a2"_qs;
    QTest::newRow("crc 111 a") << uint(CALG_CRC32) << QByteArray(111, 'a') << u"d7ee9b8c"_qs;
    QTest::newRow("md5 112 a") << uint(CALG_MD5) << QByteArray(112, 'a')
                               << u"9146ef3527c7cfcc66dc615c3986e391"_qs;
    QTest::newRow("sha1 112 a") << uint(CALG_SHA1) << QByteArray(112, 'a')
                                << u"689993727ba37386bb032495e9dbdfb4dd1ba744"_qs;
    QTest::newRow("sha256 112 a") << uint(CALG_SHA_256) << QByteArray(112, 'a')
                                  << u"f54353008a2553262ecdc4a34749563ba0950e8b0fc8652780b0a614b99683c1"_qs;
    QTest::newRow("sha512 112 a")
        << uint(CALG_SHA_512) << QByteArray(112, 'a')
        << u"c01d080efd492776a1c43bd23dd99d0a2e626d481e16782e75d54c2503b5dc32bd05f0f1ba33e568b88fd2d970929b719ecbb152f58f130a407c8830604b70ca"_qs;
    QTest::newRow("crc 112 a") << uint(CALG_CRC32) << QByteArray(112, 'a') << u"0c6e9fd3"_qs;
    QTest::newRow("md5 127 a") << uint(CALG_MD5) << QByteArray(127, 'a')
                               << u"020406e1d05cdc2aa287641f7ae2cc39"_qs;
    QTest::newRow("sha1 127 a") << uint(CALG_SHA1) << QByteArray(127, 'a')
                                << u"89d95fa32ed44a7c610b7ee38517ddf57e0bb975"_qs;
    QTest::newRow("sha256 127 a") << uint(CALG_SHA_256) << QByteArray(127, 'a')
                                  << u"c57e9278af78fa3cab38667bef4ce29d783787a2f731d4e12200270f0c32320a"_qs;
    QTest::newRow("sha512 127 a")
        << uint(CALG_SHA_512) << QByteArray(127, 'a')
        << u"828613968b501dc00a97e08c73b118aa8876c26b8aac93df128502ab360f91bab50a51e088769a5c1eff4782ace147dce3642554199876374291f5d921629502"_qs;
    QTest::newRow("crc 127 a") << uint(CALG_CRC32) << QByteArray(127, 'a') << u"f0bebe96"_qs;
    QTest::newRow("md5 128 a") << uint(CALG_MD5) << QByteArray(128, 'a')
                               << u"e510683b3f5ffe4093d021808bc6ff70"_qs;
    QTest::newRow("sha1 128 a") << uint(CALG_SHA1) << QByteArray(128, 'a')
                                << u"ad5b3fdbcb526778c2839d2f151ea753995e26a0"_qs;
    QTest::newRow("sha256 128 a") << uint(CALG_SHA_256) << QByteArray(128, 'a')
                                  << u"6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"_qs;
    QTest::newRow("sha512 128 a")
        << uint(CALG_SHA_512) << QByteArray(128, 'a')
        << u"b73d1929aa615934e61a871596b3f3b33359f42b8175602e89f7e06e5f658a243667807ed300314b95cacdd579f3e33abdfbe351909519a846d465c59582f321"_qs;
    QTest::newRow("crc 128 a") << uint(CALG_CRC32) << QByteArray(128, 'a') << u"f12b368c"_qs;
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
    // The engine renders with HashFinalKeep and starts the next file in the same objects: the
    // digest is fetched and the context allocated once, and nothing of the earlier file remains.
    THashContext c;
    HashInit(c, CALG_SHA1);
    HashUpdate(c, "earlier file", 12);
    QCOMPARE(HashFinalKeep(c).Hex(false), Digest(CALG_SHA1, "earlier file"));
    QVERIFY(c.HoldsDigest());
    const evp_md_st* method = c.Method.get();
    const evp_md_ctx_st* digest = c.Digest.get();
    QVERIFY(HashInit(c, CALG_SHA1));
    QCOMPARE(c.Method.get(), method);
    QCOMPARE(c.Digest.get(), digest);
    HashUpdate(c, "abc", 3);
    QCOMPARE(HashFinalKeep(c).Hex(true), Digest(CALG_SHA1, "abc", true));
    // Another algorithm in a kept context gets its own digest.
    QVERIFY(HashInit(c, CALG_SHA_512));
    HashUpdate(c, "abc", 3);
    QCOMPARE(HashFinalKeep(c).Hex(false), Digest(CALG_SHA_512, "abc"));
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
