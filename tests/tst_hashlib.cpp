/*
 * Checks the hash library against published digests and against itself, with Qt Test running the
 * private slots. Most digest tests drive a THashContext through HashInit, HashUpdate and then
 * HashFinalHex, HashFinalKeep or HashRelease, and compare the text with a fixed value or with
 * test::Digest. The CRC tests bypass the context and call Crc32Update and Crc32UpdatePortable
 * directly, passing the value returned for one piece in as the start of the next. Contexts and
 * buffers are local to a test function, so no test depends on what another left behind.
 */
#include "hashlib/HashLib.h"
#include "tests/TestSupport.h"

#include <QTest>

#include <utility>
#include <vector>

using namespace tavrin;

namespace {

using test::Digest;

// One million is 15625 blocks of 64 bytes exactly, so MD5, SHA-1 and SHA-256 need a final block
// that is padding alone. For the 128-byte blocks of SHA-512 it is 7812 blocks with 64 bytes left
// over.
QByteArray MillionA() {
    return QByteArray(1000000, 'a');
}

// Deterministic bytes that are not all alike, so splits and alignment matter.
QByteArray Pattern(int size) {
    // The generator is seeded anew on each call, so the same size gives the same bytes and a
    // shorter pattern is the beginning of a longer one.
    QByteArray data(size, '\0');
    std::uint32_t x = 0x12345678;
    for (char& b : data) {
        // Unsigned 32-bit arithmetic wraps, which is the modulus of this generator. From the seed
        // the first step gives 0x0B719151, so the first byte is 0x0B.
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of a generator modulo a power of two repeat
        // quickly: the lowest byte comes round again after 256 steps.
        b = static_cast<char>(x >> 24);
    }
    return data;
}

// Both CRC-32 implementations: the fast one the run uses and the tables it is held to.
using TCrcUpdate = std::uint32_t (*)(std::uint32_t, const void*, std::uint32_t);
// The order matters: test rows carry 0 or 1 and AsCrc uses it as a subscript. The two _data
// functions that produce these indexes loop up to a literal 2, so a further entry needs those
// bounds raised as well.
const std::pair<const char*, TCrcUpdate> CrcImplementations[] = {
    {"fast", &Crc32Update},
    {"tables", &Crc32UpdatePortable},
};
// Rows name an implementation by its index.
TCrcUpdate AsCrc(int index) {
    // The index is not range-checked; it must be one that the _data functions put in a row.
    return CrcImplementations[index].second;
}

} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills a table, and the slot without the
// suffix then runs once for each row. A failed QCOMPARE or QVERIFY returns from the slot at once,
// so later checks are skipped for that row while the remaining rows still run. A new test must be
// declared among these slots to be found.
class TestHashLib : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void knownDigests_data();
    void knownDigests();
    void moreAlgorithms_data();
    void moreAlgorithms();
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

// Each row holds an algorithm id, the input and the digest in lower-case hex; knownDigests derives
// the upper-case form itself.
void TestHashLib::knownDigests_data() {
    // Values are streamed in the order of the columns and must have the column's type, hence the
    // uint(...) around the ids. QFETCH has to name the same column and type again.
    QTest::addColumn<uint>("alg");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("hex");
    const QByteArray abc("abc");
    QTest::newRow("md5 empty") << uint(CALG_MD5) << QByteArray() << u"d41d8cd98f00b204e9800998ecf8427e"_qs;
    QTest::newRow("sha1 empty") << uint(CALG_SHA1) << QByteArray()
                                << u"da39a3ee5e6b4b0d3255bfef95601890afd80709"_qs;
    // A CRC-32 over no bytes is 0, as the initial and the final inversion cancel out. It must
    // still be written as eight digits, not as a single "0" or as nothing.
    QTest::newRow("crc empty") << uint(CALG_CRC32) << QByteArray() << u"00000000"_qs;
    QTest::newRow("md5 abc") << uint(CALG_MD5) << abc << u"900150983cd24fb0d6963f7d28e17f72"_qs;
    QTest::newRow("sha1 abc") << uint(CALG_SHA1) << abc << u"a9993e364706816aba3e25717850c26c9cd0d89d"_qs;
    QTest::newRow("sha256 abc") << uint(CALG_SHA_256) << abc
                                << u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_qs;
    QTest::newRow("sha512 abc")
        << uint(CALG_SHA_512) << abc
        << u"ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"_qs;
    QTest::newRow("crc abc") << uint(CALG_CRC32) << abc << u"352441c2"_qs;
    // These nine digits are the customary check input for CRCs; crcKnownValues expects the same
    // 0xCBF43926 from both implementations.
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
    // 55 is the longest input whose padding still fits one 64-byte block: 55 data bytes, 1 marker
    // byte and 8 length bytes make 64.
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
    // One byte more no longer fits, as 56 + 1 + 8 = 65, so the 64-byte algorithms have to process
    // a second block. SHA-512 still has plenty of room in its 128.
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
    // With 63 bytes the marker takes the last place of the first block and the length goes into
    // the next one.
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
    // The data fills a 64-byte block exactly, so marker and length both land in a block without
    // any data.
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
    // This is the same edge for SHA-512, whose length field takes 16 bytes: 111 + 1 + 16 = 128
    // just fits one block.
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
    // 112 + 1 + 16 = 129 pushes SHA-512 into a second block.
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
    // At 127 bytes the marker is the last byte of the first SHA-512 block; at 128, below, it opens
    // the second.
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

// Runs each row twice through test::Digest, whose third argument asks for upper-case digits. Only
// the letters differ, so 352441c2 must come back as 352441C2.
void TestHashLib::knownDigests() {
    QFETCH(uint, alg);
    QFETCH(QByteArray, data);
    QFETCH(QString, hex);
    QCOMPARE(Digest(alg, data), hex);
    QCOMPARE(Digest(alg, data, true), hex.toUpper());
}

// The algorithms beyond the first five. Empty input and "abc" from each one's published vectors
// (FIPS 180-4 and 202 examples, RFC 7693, GB/T 32905, the BLAKE3 and xxHash test vectors, the CRC
// catalogue's check values); one block and one block and a byte of 'a' from independent tools
// (Python's hashlib, b3sum, xxhsum, rhash and a bitwise CRC), where the padding and the chunking
// change.
void TestHashLib::moreAlgorithms_data() {
    // The columns match those of knownDigests_data, but the rows are collected in an array first
    // and streamed by one loop at the end.
    QTest::addColumn<uint>("alg");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("hex");
    // One test vector. The loop below builds the row's name from Name and the length of Data, so
    // two entries of one algorithm must not have the same length.
    struct TRow {
        ALG_ID Alg;
        const char* Name;
        // An initialiser of {} gives an empty array, which stands for the empty input.
        QByteArray Data;
        // Zero-terminated UTF-16 text, as QString::fromUtf16 is called without a length. Long
        // digests are written as two adjacent literals, which the compiler joins into one.
        const char16_t* Hex;
    };
    const QByteArray abc("abc");
    // The lengths passed here sit on each algorithm's own edge and one byte past it. For SHA-3
    // that edge is the rate, 200 bytes less twice the digest size: SHA3-256 gives 200 - 64 = 136,
    // SHA3-512 gives 200 - 128 = 72. BLAKE3 has 64-byte blocks in 1024-byte chunks, so 1025 starts
    // a second chunk. XXH64 reads 32-byte stripes, and XXH3 changes to its long-input method above
    // 240 bytes.
    const auto a = [](int n) { return QByteArray(n, 'a'); };
    // The XXH3 and XXH128 rows can be held against each other: for "abc" and for 241 bytes and
    // more, the last 16 digits of XXH128 are the XXH3 digest. For the empty input and for 240
    // bytes they differ, which is expected.
    const TRow rows[] = {
        {CALG_SHA_224, "sha224", {}, u"d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
        {CALG_SHA_224, "sha224", abc, u"23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {CALG_SHA_224, "sha224", a(64), u"a88cd5cde6d6fe9136a4e58b49167461ea95d388ca2bdb7afdc3cbf4"},
        {CALG_SHA_224, "sha224", a(65), u"ff8716f600af42959d0efb52e1f21b01bb328733009344d511c299fb"},
        {CALG_SHA_384,
         "sha384",
         {},
         u"38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
        {CALG_SHA_384, "sha384", abc,
         u"cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {CALG_SHA_384, "sha384", a(128),
         u"edb12730a366098b3b2beac75a3bef1b0969b15c48e2163c23d96994f8d1bef760c7e27f3c464d3829f56c0d53808b0b"},
        {CALG_SHA_384, "sha384", a(129),
         u"39b6f5a7b0e781dbc419f72e49b30eaac10f2c98c4403bc610da31067fd1b48f324138c8615d2b496d08d73d5e865326"},
        {CALG_SHA3_224, "sha3-224", {}, u"6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7"},
        {CALG_SHA3_224, "sha3-224", abc, u"e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
        {CALG_SHA3_224, "sha3-224", a(144), u"f9019111996dcf160e284e320fd6d8825cabcd41a5ffdc4c5e9d64b6"},
        {CALG_SHA3_224, "sha3-224", a(145), u"7f0521c84aeacc8a46aba17171acbdd22522509a71c663257fbdee0e"},
        {CALG_SHA3_256, "sha3-256", {}, u"a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {CALG_SHA3_256, "sha3-256", abc, u"3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {CALG_SHA3_256, "sha3-256", a(136),
         u"3fc5559f14db8e453a0a3091edbd2bc25e11528d81c66fa570a4efdcc2695ee1"},
        {CALG_SHA3_256, "sha3-256", a(137),
         u"f8d6846cedd2ccfadf15c5879ef95af724d799eed7391fb1c91f95344e738614"},
        {CALG_SHA3_384,
         "sha3-384",
         {},
         u"0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e058d5f004"},
        {CALG_SHA3_384, "sha3-384", abc,
         u"ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
        {CALG_SHA3_384, "sha3-384", a(104),
         u"3a4f3b6284e571238884e95655e8c8a60e068e4059a9734abc08823a900d161592860243f00619ae699a29092ed91a16"},
        {CALG_SHA3_384, "sha3-384", a(105),
         u"cb73ab2f8f5fbb13f0e115a7062ba1644aa16534aa80d076ef27f8550deb900d89bdfa169b45073223acadb6001204d3"},
        {CALG_SHA3_512,
         "sha3-512",
         {},
         u"a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558f5"
         u"00199d95b6d3e301758586281dcd26"},
        {CALG_SHA3_512, "sha3-512", abc,
         u"b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057"
         u"340b4cf408d5a56592f8274eec53f0"},
        {CALG_SHA3_512, "sha3-512", a(72),
         u"a8ae722a78e10cbbc413886c02eb5b369a03f6560084aff566bd597bb7ad8c1ccd86e81296852359bf2faddb5153c0a744"
         u"5722987875e74287adac21adebe952"},
        {CALG_SHA3_512, "sha3-512", a(73),
         u"23e6a8815f8201dbbf6a5463be8dcadb1acea9df5f8998954e59ac9565cf6d29b17aa27a5e8b0fc06343db6122d6e544d2"
         u"7583ddc78504d08203217e7e65b6bd"},
        {CALG_BLAKE2B,
         "blake2b",
         {},
         u"786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b90"
         u"3a685b1448b755d56f701afe9be2ce"},
        {CALG_BLAKE2B, "blake2b", abc,
         u"ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518"
         u"d38aa8dbf1925ab92386edd4009923"},
        {CALG_BLAKE2B, "blake2b", a(128),
         u"fc6c71f688f43ea7d60817478808f3cac753e61571865c95adbc2d9122c943a76b92c2cb1047ef3fe7bf6e436ec1d0a99a"
         u"9e5b216780bf7fed9d7ca91d3a8f3b"},
        {CALG_BLAKE2B, "blake2b", a(129),
         u"55e6e0eb418149a8af92fd9ddc99254781b2f522a131b4f4d984404b71a00e1167b8124d5dcddd4c6977b299392335d6ed"
         u"d303da6d344d74bbef2d38101b232b"},
        {CALG_BLAKE2S, "blake2s", {}, u"69217a3079908094e11121d042354a7c1f55b6482ca1a51e1b250dfd1ed0eef9"},
        {CALG_BLAKE2S, "blake2s", abc, u"508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982"},
        {CALG_BLAKE2S, "blake2s", a(64), u"651d2f5f20952eacaea2fba2f2af2bcd633e511ea2d2e4c9ae2ac0d9ffb7b252"},
        {CALG_BLAKE2S, "blake2s", a(65), u"045f8ae18932119bd051ac7ba5c73db59892055fad5c32f82d79a6543d92a497"},
        {CALG_SM3, "sm3", {}, u"1ab21d8355cfa17f8e61194831e81a8f22bec8c728fefb747ed035eb5082aa2b"},
        {CALG_SM3, "sm3", abc, u"66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
        {CALG_SM3, "sm3", a(64), u"616ec433c359e7c2b19f360e2b8f2a1b6e9ed76b8dc1a7d207b31a5341c611e9"},
        {CALG_SM3, "sm3", a(65), u"3d1d94afa238ec3e2bbc20ad504702b24c16f2889c94973f2f8da3526c44e4bc"},
        {CALG_BLAKE3, "blake3", {}, u"af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
        {CALG_BLAKE3, "blake3", abc, u"6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85"},
        {CALG_BLAKE3, "blake3", a(64), u"472c51290d607f100d2036fdcedd7590bba245e9adeb21364a063b7bb4ca81c7"},
        {CALG_BLAKE3, "blake3", a(65), u"f345679d9055e53939e92c04ff4f6c9d824b849810d4b598f54baa23336cde99"},
        {CALG_BLAKE3, "blake3", a(1024), u"5a1c9e5d85d9898297037e8e24f69bb0e604a84c91c3b3ef4784a374812900d9"},
        {CALG_BLAKE3, "blake3", a(1025), u"c59d2e12583df14d951e757a42f1734d355c8c5b1db6b6a33ab2bfabeed40c7d"},
        {CALG_XXH64, "xxh64", {}, u"ef46db3751d8e999"},
        {CALG_XXH64, "xxh64", abc, u"44bc2cf5ad770999"},
        {CALG_XXH64, "xxh64", a(32), u"856e843298f99ad7"},
        {CALG_XXH64, "xxh64", a(33), u"18f3ff0c21e3b24b"},
        {CALG_XXH3, "xxh3", {}, u"2d06800538d394c2"},
        {CALG_XXH3, "xxh3", abc, u"78af5f94892f3950"},
        {CALG_XXH3, "xxh3", a(240), u"993c46d96a01b5c6"},
        {CALG_XXH3, "xxh3", a(241), u"f6cfef5c5aca1930"},
        {CALG_XXH3, "xxh3", a(1024), u"4a5d6b09a9587a1c"},
        {CALG_XXH3, "xxh3", a(1025), u"d46a63acfb8da1ea"},
        {CALG_XXH128, "xxh128", {}, u"99aa06d3014798d86001c324468d497f"},
        {CALG_XXH128, "xxh128", abc, u"06b05ab6733a618578af5f94892f3950"},
        {CALG_XXH128, "xxh128", a(240), u"0163721cdafde206ea57d24533760a39"},
        {CALG_XXH128, "xxh128", a(241), u"3e7bebe4a2c07b0bf6cfef5c5aca1930"},
        {CALG_XXH128, "xxh128", a(1024), u"52628c92ccb242754a5d6b09a9587a1c"},
        {CALG_XXH128, "xxh128", a(1025), u"c91deb339ee4dc16d46a63acfb8da1ea"},
        {CALG_CRC32C, "crc32c", {}, u"00000000"},
        {CALG_CRC32C, "crc32c", abc, u"364b3fb7"},
        {CALG_CRC32C, "crc32c", QByteArray("123456789"), u"e3069283"},
        {CALG_CRC32C, "crc32c", a(64), u"37aeee33"},
        {CALG_CRC32C, "crc32c", a(65), u"e254579b"},
        {CALG_CRC64, "crc64", {}, u"0000000000000000"},
        {CALG_CRC64, "crc64", abc, u"2cd8094a1a277627"},
        {CALG_CRC64, "crc64", QByteArray("123456789"), u"995dc9bbdf1939fa"},
        {CALG_CRC64, "crc64", a(64), u"15c695a20e75b3c8"},
        {CALG_CRC64, "crc64", a(65), u"696cb9b44f316a33"},
    };
    // Names come out as "sha224 64" or "xxh3 1025". The cast makes the size match %lld, because
    // arguments to a printf-style format are not converted to the type it names.
    for (const TRow& r : rows)
        QTest::addRow("%s %lld", r.Name, static_cast<long long>(r.Data.size()))
            << uint(r.Alg) << r.Data << QString::fromUtf16(r.Hex);
}

// Whole, split at every byte of a short input, and split unevenly over a long one: the own states
// (XXH, BLAKE3) and the CRC registers chain across pieces.
void TestHashLib::moreAlgorithms() {
    // One row goes through three routes: test::Digest, a fresh context fed byte by byte, and the
    // same context started again and fed in one call.
    QFETCH(uint, alg);
    QFETCH(QByteArray, data);
    QFETCH(QString, hex);
    QCOMPARE(Digest(alg, data), hex);
    QCOMPARE(Digest(alg, data, true), hex.toUpper());
    THashContext c;
    HashInit(c, alg);
    // For an empty input the loop does not run, so the context is finished straight after
    // HashInit. The pointer refers to the loop's own copy of the byte, so HashUpdate must have
    // taken the byte in before it returns.
    for (char b : data)
        HashUpdate(c, &b, 1);
    QCOMPARE(HashFinalKeep(c).Hex(false), hex);
    // The kept context starts over for the next file.
    HashInit(c, alg);
    // HashUpdate takes a 32-bit length; the longest row here is 1025 bytes.
    HashUpdate(c, data.constData(), static_cast<std::uint32_t>(data.size()));
    // HashFinalHex ends the use of the context, unlike HashFinalKeep above: afterwards HoldsDigest
    // must be false, whatever the algorithm.
    QCOMPARE(HashFinalHex(c, false), hex);
    QVERIFY(!c.HoldsDigest());
}

void TestHashLib::blockSplitsGiveTheSameDigest_data() {
    QTest::addColumn<uint>("alg");
    // Rows come from the library's own Algorithms table, so an algorithm added there is covered
    // without a change here. newRow reads up to a terminating zero, so Label must point at
    // zero-terminated text.
    for (const TAlgorithmInfo& info : Algorithms)
        QTest::newRow(info.Label.data()) << uint(info.Id);
}

// Compares a digest built over several HashUpdate calls with the one test::Digest gives for the
// same bytes. There is no fixed expected value here, so it shows that splitting is harmless, not
// that the digest is right; the tables of known digests do that.
void TestHashLib::blockSplitsGiveTheSameDigest() {
    QFETCH(uint, alg);
    // 6553600 bytes, a multiple of 64 and of 128, so those algorithms are split between whole
    // blocks. It is no multiple of the SHA3-256 rate: 48188 blocks of 136 leave 32 bytes to be
    // carried over to the next call.
    const int block = 0x640000;
    // 13119545 bytes in total, which the loop feeds as 6553600, 6553600 and 12345.
    const QByteArray data = Pattern(2 * block + 12345);
    THashContext c;
    HashInit(c, alg);
    for (int off = 0; off < data.size(); off += block) {
        // std::min needs both arguments of one type, hence the cast of size() to int. In the last
        // round off is 13107200 and n becomes 12345.
        const int n = std::min(block, static_cast<int>(data.size()) - off);
        HashUpdate(c, data.constData() + off, static_cast<std::uint32_t>(n));
    }
    QCOMPARE(HashFinalHex(c, false), Digest(alg, data));
    QVERIFY(!c.HoldsDigest());
}

// Fixes what callers see for an id the library does not know: false from HashInit and HashUpdate,
// and an empty text at the end instead of a digest.
void TestHashLib::unknownIdentifierIsEmpty() {
    THashContext c;
    QVERIFY(!HashInit(c, 0x1234));
    // The id is stored even though HashInit returned false.
    QCOMPARE(c.HashType, ALG_ID(0x1234));
    QVERIFY(!HashUpdate(c, "abc", 3));
    // QString compares a null and an empty string as equal, so either one passes.
    QCOMPARE(HashFinalHex(c, true), QString());
    // CRC-32 reports no libcrypto object either way.
    QVERIFY(!HashInit(c, CALG_CRC32));
    // False here does not mean that the bytes were ignored: contextIsFreshForEachFile feeds CRC-32
    // through the same calls and gets the right digest. A caller must not take this result alone
    // as an error.
    QVERIFY(!HashUpdate(c, "abc", 3));
    // The same context has now gone from an unknown id through CRC-32 to SHA-256 with no release
    // in between.
    QVERIFY(HashInit(c, CALG_SHA_256));
    QVERIFY(HashUpdate(c, "abc", 3));
    // This SHA-256 was started but never finished, so what it holds has to be given up here.
    HashRelease(c);
}

// Uses one context for four inputs in a row, two with SHA-256 and two with CRC-32. If anything
// survived HashInit, the second digest of a pair would cover the earlier bytes too, such as
// "earlier fileabc" in place of "abc".
void TestHashLib::contextIsFreshForEachFile() {
    THashContext c;
    HashInit(c, CALG_SHA_256);
    HashUpdate(c, "earlier file", 12);
    // The text is dropped; the call is there to finish the first input.
    HashFinalHex(c, false);
    HashInit(c, CALG_SHA_256);
    HashUpdate(c, "abc", 3);
    QCOMPARE(HashFinalHex(c, false), Digest(CALG_SHA_256, "abc"));
    // Moves from a libcrypto digest to CRC-32, whose running value must also begin anew rather
    // than continue from an earlier input.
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
    // With SHA-1 the context holds libcrypto objects, so there is something whose identity can be
    // compared after the restart.
    HashInit(c, CALG_SHA1);
    HashUpdate(c, "earlier file", 12);
    QCOMPARE(HashFinalKeep(c).Hex(false), Digest(CALG_SHA1, "earlier file"));
    QVERIFY(c.HoldsDigest());
    // Plain copies of the addresses, taken while the context keeps ownership. They are only
    // compared below and never followed, so they need no release.
    const evp_md_st* method = c.Method.get();
    const evp_md_ctx_st* digest = c.Digest.get();
    // Starting the same algorithm again must leave both objects in place; the digest of "abc"
    // below then shows that their content was reset.
    QVERIFY(HashInit(c, CALG_SHA1));
    QCOMPARE(c.Method.get(), method);
    QCOMPARE(c.Digest.get(), digest);
    HashUpdate(c, "abc", 3);
    QCOMPARE(HashFinalKeep(c).Hex(true), Digest(CALG_SHA1, "abc", true));
    // Another algorithm in a kept context gets its own digest.
    QVERIFY(HashInit(c, CALG_SHA_512));
    // After the change from SHA-1 to SHA-512 only the digest is checked. Nothing is demanded of
    // the object addresses, as the method has to be a different one.
    HashUpdate(c, "abc", 3);
    QCOMPARE(HashFinalKeep(c).Hex(false), Digest(CALG_SHA_512, "abc"));
}

void TestHashLib::releaseOfStartedContext() {
    // A started context that is never rendered (a cancelled file) is released whole; the
    // sanitizer build reports a leak otherwise. Starting over a started context releases too.
    THashContext c;
    HashInit(c, CALG_SHA_512);
    HashUpdate(c, "abc", 3);
    // Called with the SHA-512 still unfinished: HashInit itself has to give up the old state
    // before it sets up MD5, since no caller releases it in between.
    HashInit(c, CALG_MD5);
    QVERIFY(c.HoldsDigest());
    HashRelease(c);
    QVERIFY(!c.HoldsDigest());
    HashRelease(c); // idempotent
}

// Spot checks of the lookup tables, so that a wrong table shows up here directly and not just as a
// wrong CRC elsewhere.
void TestHashLib::crcTables() {
    QCOMPARE(Crc32Tables[0][1], 0x77073096u);
    // Index 128 has only bit 7 set. Seven right shifts bring it to bit 0 and the eighth drops it
    // and XORs in the polynomial, so this entry is the bit-reversed CRC-32 polynomial itself.
    QCOMPARE(Crc32Tables[0][128], 0xEDB88320u);
    QCOMPARE(Crc32Tables[0][255], 0x2D02EF8Du);
    // Each further table advances the one before by a zero byte: shift the entry right by 8 and
    // XOR in the first table's entry for the byte shifted out. From 0x77073096 that is 0x00770730
    // ^ 0x196C3671 = 0x191B3141.
    QCOMPARE(Crc32Tables[1][1], 0x191B3141u);
    QCOMPARE(Crc32Tables[2][1], 0x01C26A37u);
    QCOMPARE(Crc32Tables[3][1], 0xB8BC6765u);
}

// Builds the same five inputs for both implementations, so the rows read "fast abc" and "tables
// abc".
void TestHashLib::crcKnownValues_data() {
    QTest::addColumn<int>("implementation");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("crc");
    for (int implementation = 0; implementation < 2; ++implementation) {
        const char* name = CrcImplementations[implementation].first;
        // The return type is spelled out because a deduced one would drop the reference, and a
        // QTestData cannot be copied.
        const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s %s", name, what); };
        row("check") << implementation << QByteArray("123456789") << 0xCBF43926u;
        row("abc") << implementation << QByteArray("abc") << 0x352441C2u;
        row("one byte") << implementation << QByteArray("a") << 0xE8B7BE43u;
        row("million a") << implementation << MillionA() << 0xDC25BFBCu;
        row("leading zero") << implementation << QByteArray("33") << 0x0A6216D9u;
    }
}

// Calls the chosen function directly with a starting value of 0. The result must be the finished
// CRC as it stands, with no inversion left to the caller.
void TestHashLib::crcKnownValues() {
    QFETCH(int, implementation);
    QFETCH(QByteArray, data);
    QFETCH(uint, crc);
    QCOMPARE(AsCrc(implementation)(0, data.constData(), static_cast<std::uint32_t>(data.size())), crc);
}

// Only the implementation varies between rows; the start offsets and piece sizes are loops inside
// the test. crcNullData_data fills its table from here too.
void TestHashLib::crcSplitsAndAlignment_data() {
    QTest::addColumn<int>("implementation");
    for (int implementation = 0; implementation < 2; ++implementation)
        QTest::newRow(CrcImplementations[implementation].first) << implementation;
}

// Copies the same 10000 bytes to 64 successive start addresses. At each one it checks the CRC in
// one call, then chained over pieces of five sizes.
void TestHashLib::crcSplitsAndAlignment() {
    QFETCH(int, implementation);
    const TCrcUpdate crcUpdate = AsCrc(implementation);
    const QByteArray data = Pattern(10000);
    // The 64 spare bytes leave room for the highest start: 63 + 10000 = 10063, within 10064.
    std::vector<unsigned char> storage(data.size() + 64);
    // The tables' code aligns to 4 bytes; the carry-less multiply code works in 16 to 64.
    for (int start = 0; start < 64; ++start) {
        unsigned char* base = storage.data() + start;
        std::copy(data.begin(), data.end(), base);
        const std::uint32_t whole = crcUpdate(0, base, static_cast<std::uint32_t>(data.size()));
        // The reference is computed over the original array at its own address. In the "tables"
        // row both sides are the same function, so there it checks that the address does not
        // matter.
        QCOMPARE(whole, Crc32UpdatePortable(0, data.constData(), static_cast<std::uint32_t>(data.size())));
        // Sizes 1, 2, 3 and 5 keep moving the start of a piece off alignment; 4096 gives pieces of
        // 4096, 4096 and 1808 bytes.
        for (int piece : {1, 2, 3, 5, 4096}) {
            // Each chain starts at 0 and passes every result in as the next starting value, which
            // works only if the function returns a value it can also resume from.
            std::uint32_t crc = 0;
            for (int off = 0; off < data.size(); off += piece) {
                const int n = std::min(piece, static_cast<int>(data.size()) - off);
                crc = crcUpdate(crc, base + off, static_cast<std::uint32_t>(n));
            }
            // The message names the start and the piece size, since the row name tells only the
            // implementation.
            QVERIFY2(crc == whole, qPrintable(QStringLiteral("start %1 piece %2").arg(start).arg(piece)));
        }
    }
}

void TestHashLib::crcNullData_data() {
    // An ordinary call: the column and the rows go to the test being prepared, here crcNullData.
    // Rows added over there therefore run here as well.
    crcSplitsAndAlignment_data();
}

// A null pointer or a zero length must hand the running CRC back unchanged. The value used is the
// CRC of "abc", as if an earlier piece had already been processed.
void TestHashLib::crcNullData() {
    QFETCH(int, implementation);
    const TCrcUpdate crcUpdate = AsCrc(implementation);
    // The length of 10 must be disregarded when the pointer is null; reading it would be an
    // invalid access.
    QCOMPARE(crcUpdate(0x352441C2u, nullptr, 10), 0x352441C2u);
    QCOMPARE(crcUpdate(0x352441C2u, "x", 0), 0x352441C2u);
    QCOMPARE(crcUpdate(0, nullptr, 0), 0u);
}

// Compares the two implementations directly, on 64 * 601 = 38464 short ranges and then on one long
// buffer.
void TestHashLib::crcFastCodeAgreesWithTables() {
    // Every length up to a few hundred bytes at every offset within 64 (the fast code's head, tail
    // and folding paths), then a whole block of the run and more, each continued by the other
    // implementation: both must keep the same finished form between calls.
    const QByteArray data = Pattern(0x640000 + 4099);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    for (std::uint32_t offset = 0; offset < 64; ++offset) {
        // The furthest byte read is bounded by 63 + 600 = 663, far inside the buffer. Length 0 is
        // included, where both must return the starting value 0.
        for (std::uint32_t length = 0; length <= 600; ++length) {
            const std::uint32_t fast = Crc32Update(0, bytes + offset, length);
            // QFAIL leaves the test at the first mismatch, and its message holds the offset and
            // length needed to repeat it.
            if (fast != Crc32UpdatePortable(0, bytes + offset, length))
                QFAIL(qPrintable(QStringLiteral("offset %1 length %2").arg(offset).arg(length)));
        }
    }
    const auto size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t whole = Crc32UpdatePortable(0, bytes, size);
    QCOMPARE(Crc32Update(0, bytes, size), whole);
    // The tables take the first 12345 bytes and the fast code goes on from their result at an odd
    // offset, over the remaining 6545354.
    QCOMPARE(Crc32Update(Crc32UpdatePortable(0, bytes, 12345), bytes + 12345, size - 12345), whole);
    // The reverse hand-over: the fast code does 0x640000 bytes and the tables finish the last
    // 4099.
    QCOMPARE(Crc32UpdatePortable(Crc32Update(0, bytes, 0x640000), bytes + 0x640000, size - 0x640000), whole);
    // Writes to the log which code the library reports for this run; the outcome of the test does
    // not depend on it.
    qInfo("CRC-32 code: %s", Crc32Implementation());
}

// Generates a main with a QCoreApplication, so no display is needed. The include after it brings
// in the meta-object code that Q_OBJECT requires for a class defined in a source file, and it has
// to follow the class.
QTEST_GUILESS_MAIN(TestHashLib)
#include "tst_hashlib.moc"
