/*
 * Checks how a file version is read out of PE images: from memory, through a read callback and
 * from disk. BuildPe assembles a small valid image and records the offsets that vary with the
 * format, so that a damage row can alter a few fields of a fresh copy and leave the rest valid.
 * Describe turns results into text, with "none" for no version, so good and bad images are
 * compared the same way. The callback reader also flags requests beyond the size it claimed. The
 * file tests put such images, or other kinds of item, into a temporary folder and read them by
 * path.
 */
#include "platform/PathCodec.h"
#include "platform/pe/VersionInfo.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>

using namespace tavrin;

namespace {

// Layout of the images built below: DOS header, PE headers at 0x80, a .text section and a .rsrc
// section whose tree is root -> RT_VERSION -> name 1 -> language 0x409 -> data entry -> block.
constexpr int kPe = 0x80;
constexpr int kCoff = kPe + 4;
constexpr int kOptional = kCoff + 20;
constexpr int kRsrcFile = 0x400;
constexpr std::uint32_t kRsrcRva = 0x2000;
constexpr int kRoot = 0x00; // offsets inside .rsrc from here on
// A directory is a 16-byte header plus 8 bytes an entry, and each part starts where the last one
// ends: the root with three entries ends at 16 + 3 * 8 = 0x28, the two one-entry directories take
// 0x18 each, and the 16-byte data entry at 0x58 ends at 0x68.
constexpr int kTypeDir = 0x28;
constexpr int kNameDir = 0x40;
constexpr int kDataEntry = 0x58;
constexpr int kBlock = 0x68;
// 6 bytes of header fields, 32 of key with its NUL and 2 of padding make 40; the fixed info adds
// 52.
constexpr int kBlockSize = 92;
constexpr int kRsrcSize = kBlock + kBlockSize;
constexpr int kImageSize = kRsrcFile + 0x200;
// High bit of an entry's words: in the name it marks a string offset rather than an id, in the
// data a subdirectory rather than a data entry.
constexpr std::uint32_t kDir = 0x80000000u;

// BuildPe fills in the offsets because they differ between PE32 and PE32+. The Put methods
// overwrite in place, so `bytes` must already reach past the offset given.
struct PeImage {
    QByteArray bytes;
    int sectionTable = 0;
    int rsrcHeader = 0; // section header of .rsrc
    int resourceDirectory = 0;
    int rvaCount = 0; // NumberOfRvaAndSizes

    // PE fields are little-endian, so the low byte goes first whatever the host's order.
    void Put16(int offset, std::uint16_t v) {
        bytes[offset] = char(v & 0xFF);
        bytes[offset + 1] = char(v >> 8);
    }
    void Put32(int offset, std::uint32_t v) {
        Put16(offset, std::uint16_t(v & 0xFFFF));
        Put16(offset + 2, std::uint16_t(v >> 16));
    }
    void PutEntry(int offset, std::uint32_t name, std::uint32_t data) {
        Put32(kRsrcFile + offset, name);
        Put32(kRsrcFile + offset + 4, data);
    }
    void PutDirectory(int offset, std::uint16_t named, std::uint16_t ids) {
        Put16(kRsrcFile + offset + 12, named);
        Put16(kRsrcFile + offset + 14, ids);
    }
};

PeImage BuildPe(bool pe32Plus, TFileVersion v) {
    PeImage img;
    img.bytes = QByteArray(kImageSize, '\0');
    const int optionalSize = pe32Plus ? 0xF0 : 0xE0;
    // The data directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one; 16
    // slots of 8 bytes then give the sizes 0xE0 and 0xF0.
    const int directories = kOptional + (pe32Plus ? 112 : 96);
    img.sectionTable = kOptional + optionalSize;
    img.rsrcHeader = img.sectionTable + 40;
    // Resources are slot 2 of the data directories, and the slot count is the 4 bytes just before
    // slot 0.
    img.resourceDirectory = directories + 2 * 8;
    img.rvaCount = directories - 4;

    img.bytes[0] = 'M';
    img.bytes[1] = 'Z';
    img.Put32(0x3C, kPe);
    std::memcpy(img.bytes.data() + kPe, "PE\0\0", 4);
    img.Put16(kCoff, pe32Plus ? 0x8664 : 0x14C);
    img.Put16(kCoff + 2, 2);
    img.Put16(kCoff + 16, std::uint16_t(optionalSize));
    img.Put16(kOptional, pe32Plus ? 0x20B : 0x10B);
    img.Put32(img.rvaCount, 16);
    img.Put32(img.resourceDirectory, kRsrcRva);
    img.Put32(img.resourceDirectory + 4, kRsrcSize);

    const auto putSection = [&](int header, const char* name, std::uint32_t virtualSize, std::uint32_t rva,
                                std::uint32_t rawSize, std::uint32_t rawPointer) {
        std::memcpy(img.bytes.data() + header, name, std::strlen(name));
        img.Put32(header + 8, virtualSize);
        img.Put32(header + 12, rva);
        img.Put32(header + 16, rawSize);
        img.Put32(header + 20, rawPointer);
    };
    // The section table ends below 0x200 in both formats (at 0x1D8 for PE32+), so the raw data at
    // 0x200 and 0x400 overlaps no header.
    putSection(img.sectionTable, ".text", 0x10, 0x1000, 0x200, 0x200);
    putSection(img.rsrcHeader, ".rsrc", kRsrcSize, kRsrcRva, 0x200, kRsrcFile);

    // The root has a named entry whose name offset is 16, which is RT_VERSION once its flag bit is
    // dropped, and RT_ICON ahead of RT_VERSION; both lead nowhere.
    img.PutDirectory(kRoot, 1, 2);
    img.PutEntry(kRoot + 16, kDir | 16, kDir | 0x7FFFFFF0);
    img.PutEntry(kRoot + 24, 3, kDir | 0x7FFFFFF0);
    img.PutEntry(kRoot + 32, 16, kDir | kTypeDir);
    img.PutDirectory(kTypeDir, 0, 1);
    img.PutEntry(kTypeDir + 16, 1, kDir | kNameDir);
    img.PutDirectory(kNameDir, 0, 1);
    img.PutEntry(kNameDir + 16, 0x409, kDataEntry);
    img.Put32(kRsrcFile + kDataEntry, kRsrcRva + kBlock);
    img.Put32(kRsrcFile + kDataEntry + 4, kBlockSize);

    const int block = kRsrcFile + kBlock;
    img.Put16(block, kBlockSize);
    img.Put16(block + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    // std::size counts the terminator, so 16 units are written up to block + 38; the fixed info
    // follows at the next multiple of four, block + 40.
    for (std::size_t i = 0; i < std::size(key); ++i)
        img.Put16(block + 6 + 2 * int(i), key[i]);
    img.Put32(block + 40, 0xFEEF04BD);
    img.Put32(block + 44, 0x10000);
    // {2, 1, 0, 15} is stored as 0x00020001 and 0x0000000F. Widening before the shift keeps 65535
    // << 16 from overflowing a signed int.
    img.Put32(block + 48, std::uint32_t(v[0]) << 16 | v[1]);
    img.Put32(block + 52, std::uint32_t(v[2]) << 16 | v[3]);
    img.Put32(block + 56, 0x7FFF); // product version, which must not be taken for the file version
    img.Put32(block + 60, 0x7FFF);
    return img;
}

PeImage Pe32() {
    return BuildPe(false, {2, 1, 0, 15});
}
PeImage Pe32Plus() {
    return BuildPe(true, {65535, 0, 1, 2});
}

QString Describe(const std::optional<TFileVersion>& v) {
    if (!v)
        return QStringLiteral("none");
    return QStringLiteral("%1.%2.%3.%4").arg((*v)[0]).arg((*v)[1]).arg((*v)[2]).arg((*v)[3]);
}

QString ParseInMemory(const QByteArray& image) {
    return Describe(ParsePeFileVersion(image.constData(), std::size_t(image.size())));
}

// Parses through the TReadAt overload, telling `image` to be `claimedSize` bytes long, and flags
// any request outside that size; bytes past the real image cannot be read.
QString ParseThroughReader(const QByteArray& image, std::uint64_t claimedSize, bool& strayRead) {
    const auto available = std::uint64_t(image.size());
    const TReadAt readAt = [&](std::uint64_t offset, void* dest, std::size_t length) {
        // Compared by subtraction, after the offset itself is checked, so neither test can wrap
        // even when claimedSize is the 64-bit maximum. The flag is only ever set here; the caller
        // must clear it first.
        if (offset > claimedSize || length > claimedSize - offset)
            strayRead = true;
        if (offset > available || length > available - offset)
            return false;
        if (length > 0)
            std::memcpy(dest, image.constData() + offset, length);
        return true;
    };
    return Describe(ParsePeFileVersion(readAt, claimedSize));
}

// The file is closed, and so flushed, when `f` leaves scope, before the caller reads the path
// back.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestVersionInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesValidImages_data();
    void parsesValidImages();
    void damagedImagesHaveNoVersion_data();
    void damagedImagesHaveNoVersion();
    void readsFiles_data();
    void readsFiles();
};

void TestVersionInfo::parsesValidImages_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("version");

    QTest::newRow("PE32") << Pe32().bytes << QStringLiteral("2.1.0.15");
    QTest::newRow("PE32+") << Pe32Plus().bytes << QStringLiteral("65535.0.1.2");

    PeImage img = Pe32();
    img.Put32(img.rsrcHeader + 8, 0); // VirtualSize 0: SizeOfRawData stands
    QTest::newRow("VirtualSize 0") << img.bytes << QStringLiteral("2.1.0.15");
}

void TestVersionInfo::parsesValidImages() {
    QFETCH(QByteArray, image);
    QFETCH(QString, version);

    QCOMPARE(ParseInMemory(image), version);
    bool strayRead = false;
    QCOMPARE(ParseThroughReader(image, std::uint64_t(image.size()), strayRead), version);
    QVERIFY(!strayRead);
}

void TestVersionInfo::damagedImagesHaveNoVersion_data() {
    QTest::addColumn<QByteArray>("image");

    const auto add = [](const char* name, const PeImage& img) { QTest::newRow(name) << img.bytes; };
    // The image is taken by value and its default is built anew for each call, so no row inherits
    // another's damage.
    const auto damage = [&](const char* name, auto change, PeImage img = Pe32()) {
        change(img);
        add(name, img);
    };
    // `size` is the offset of the first byte that is missing; the rows below choose it to fall
    // inside one structure.
    const auto truncated = [&](const char* name, int size, PeImage img = Pe32()) {
        img.bytes.truncate(size);
        add(name, img);
    };
    const int block = kRsrcFile + kBlock;

    add("empty", PeImage{});
    // Ends right before the field at 0x3C that holds the offset of the PE headers.
    truncated("truncated in DOS header", 0x3C);
    truncated("truncated in PE signature", kPe + 2);
    truncated("truncated in optional header", kOptional + 0x50);
    // The slot count at 108 is still there and says 16, but the slots themselves, from 112 on, are
    // gone.
    truncated("PE32+ truncated in optional header", kOptional + 0x70, Pe32Plus());
    // Cuts the .rsrc header just before its raw data pointer at offset 20.
    truncated("truncated in section table", Pe32().rsrcHeader + 20);
    truncated("truncated in resource directory", kRsrcFile + kTypeDir + 4);
    // The version words end at block + 56 and are still present; a fixed info that is not whole
    // must be refused all the same.
    truncated("truncated in fixed info", block + 60);

    damage("no MZ", [](PeImage& i) { i.bytes[0] = 'X'; });
    damage("e_lfanew past the end", [](PeImage& i) { i.Put32(0x3C, kImageSize - 2); });
    // Adding the 4 signature bytes in 32 bits would wrap to 2, back inside the image.
    damage("e_lfanew near 4 GiB", [](PeImage& i) { i.Put32(0x3C, 0xFFFFFFFE); });
    damage("bad PE signature", [](PeImage& i) { i.bytes[kPe + 3] = 1; });
    damage("unknown optional header magic", [](PeImage& i) { i.Put16(kOptional, 0x107); });
    // Two slots means 0 and 1 only. The resource slot's bytes stay intact, so the count alone
    // rules it out.
    damage("no resource directory slot", [](PeImage& i) { i.Put32(i.rvaCount, 2); });
    damage(
        "PE32+ no resource directory slot", [](PeImage& i) { i.Put32(i.rvaCount, 2); }, Pe32Plus());
    damage("no sections", [](PeImage& i) { i.Put16(kCoff + 2, 0); });
    // The table would need 65535 * 40 = 2621400 bytes, far more than the image has, though the
    // real .rsrc header is still second in it.
    damage("65535 sections", [](PeImage& i) { i.Put16(kCoff + 2, 0xFFFF); });
    damage("resource RVA outside any section", [](PeImage& i) { i.Put32(i.resourceDirectory, 0x9000); });
    // The two counts add up to 131070, which no longer fits in 16 bits.
    damage("root entry count huge", [](PeImage& i) { i.PutDirectory(kRoot, 0xFFFF, 0xFFFF); });
    damage("no RT_VERSION", [](PeImage& i) { i.PutEntry(kRoot + 32, 17, kDir | kTypeDir); });
    damage("RT_VERSION is not a directory", [](PeImage& i) { i.PutEntry(kRoot + 32, 16, kTypeDir); });
    // A cycle: the walk goes root -> type dir -> root again and must then find no data entry.
    damage("directory points back at the root",
           [](PeImage& i) { i.PutEntry(kTypeDir + 16, 1, kDir | kRoot); });
    damage("language entry is a directory", [](PeImage& i) {
        // .text maps the resource bytes again 2 GiB up, where the flagged offset lands, so only the
        // flag tells this directory from a data entry.
        i.Put32(i.sectionTable + 8, 0);
        // An offset used with its flag gives 0x2000 + 0x80000058 = 0x80002058, which this section
        // maps to file offset 0x458, the real data entry.
        i.Put32(i.sectionTable + 12, kDir + kRsrcRva);
        i.Put32(i.sectionTable + 20, kRsrcFile);
        i.PutEntry(kNameDir + 16, 0x409, kDir | kDataEntry);
    });
    // 0x1800 lies in the gap between .text and .rsrc.
    damage("data RVA outside any section", [](PeImage& i) { i.Put32(kRsrcFile + kDataEntry, 0x1800); });
    damage("data runs past the section", [](PeImage& i) { i.Put32(kRsrcFile + kDataEntry + 4, 0x1000); });
    // The section then ends 20 bytes into the fixed info, although the file holds the rest of it.
    damage("VirtualSize cuts the block", [](PeImage& i) { i.Put32(i.rsrcHeader + 8, kBlock + 60); });
    damage("wLength shorter than the fixed info", [&](PeImage& i) { i.Put16(block, 60); });
    // The block claims 96 bytes where its data entry grants 92.
    damage("wLength past the data", [&](PeImage& i) { i.Put16(block, kBlockSize + 4); });
    damage("wValueLength 0", [&](PeImage& i) { i.Put16(block + 2, 0); });
    // Unit 14 is the key's last letter and unit 15, in the next row, its terminator, so a
    // comparison that stops early fails one of them.
    damage("wrong key", [&](PeImage& i) { i.Put16(block + 6 + 2 * 14, 'X'); });
    damage("key without NUL", [&](PeImage& i) { i.Put16(block + 6 + 2 * 15, 'X'); });
    damage("wrong fixed info signature", [&](PeImage& i) { i.Put32(block + 40, 0xFEEF04BC); });

    // Values whose sums wrap in 32 bits, or exceed the 32-bit RVA space.
    damage("raw data pointer near 4 GiB", [](PeImage& i) { i.Put32(i.rsrcHeader + 20, 0xFFFFFF00); });
    damage("tree runs past 4 GiB", [](PeImage& i) {
        // .rsrc sits at the top of the RVA space with file data for 0x200 bytes, but the version
        // block starts 24 bytes below 4 GiB.
        i.Put32(i.rsrcHeader + 8, 0);
        i.Put32(i.rsrcHeader + 12, 0xFFFFFF00);
        // The directory starts 0x80 into the section, so the raw pointer is moved back by 0x80 and
        // the tree is still found at kRsrcFile.
        i.Put32(i.rsrcHeader + 20, kRsrcFile - 0x80);
        i.Put32(i.resourceDirectory, 0xFFFFFF80);
        i.Put32(kRsrcFile + kDataEntry, 0xFFFFFF80 + kBlock);
    });
    damage("subdirectory offset at its maximum",
           [](PeImage& i) { i.PutEntry(kRoot + 32, 16, kDir | 0x7FFFFFFF); });
    // With the 92-byte size added, the end wraps to 0x5B in 32 bits.
    damage("data RVA at 4 GiB", [](PeImage& i) { i.Put32(kRsrcFile + kDataEntry, 0xFFFFFFFF); });
    // 0x2068 + 0xFFFFFFFF wraps to 0x2067, which would look like an end inside the section.
    damage("data size wraps", [](PeImage& i) { i.Put32(kRsrcFile + kDataEntry + 4, 0xFFFFFFFF); });
}

void TestVersionInfo::damagedImagesHaveNoVersion() {
    QFETCH(QByteArray, image);

    QCOMPARE(ParseInMemory(image), QStringLiteral("none"));
    // The reader must stay inside the size it is given, also when that size is at the top of the
    // 64-bit range, where offset + length would wrap.
    for (const std::uint64_t claimedSize :
         {std::uint64_t(image.size()), std::numeric_limits<std::uint64_t>::max()}) {
        // Cleared for each pass, since the reader never resets it.
        bool strayRead = false;
        QCOMPARE(ParseThroughReader(image, claimedSize, strayRead), QStringLiteral("none"));
        QVERIFY(!strayRead);
    }
}

void TestVersionInfo::readsFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("version");

    QTest::newRow("PE file") << QStringLiteral("pe") << QStringLiteral("65535.0.1.2");
    QTest::newRow("name that is not UTF-8") << QStringLiteral("pe-raw-name") << QStringLiteral("2.1.0.15");
    QTest::newRow("text file") << QStringLiteral("text") << QStringLiteral("none");
    QTest::newRow("empty file") << QStringLiteral("empty") << QStringLiteral("none");
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("none");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("none");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("none");
}

// Each kind puts something different at `path`; "missing" matches no branch, so nothing is created
// there.
void TestVersionInfo::readsFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, version);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("item"));
    QByteArray rawName; // QTemporaryDir cannot remove a name that is not UTF-8
    // Declared after `dir`, so it runs first and the folder is empty of this name when
    // QTemporaryDir removes it, also when a QVERIFY returns early.
    const auto removeRawName = qScopeGuard([&] {
        if (!rawName.isEmpty())
            ::unlink(rawName.constData());
    });

    if (kind == QLatin1String("pe")) {
        QVERIFY(WriteFile(path, Pe32Plus().bytes));
    } else if (kind == QLatin1String("pe-raw-name")) {
        // A byte that is not UTF-8 must reach open() as it was.
        const QByteArray name = QFile::encodeName(dir.path()) + "/setup\xff.exe";
        const QByteArray image = Pe32().bytes;
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // Set only once the file exists, so the guard unlinks nothing that this test did not
        // create.
        rawName = name;
        const bool written = ::write(fd, image.constData(), std::size_t(image.size())) == image.size();
        ::close(fd);
        // Checked after the close, because a failing QVERIFY returns and would leave the
        // descriptor open.
        QVERIFY(written);
        path = PathFromBytes(name);
    } else if (kind == QLatin1String("text")) {
        // 2112 bytes, long enough to have a header offset at 0x3C; made of text bytes, it is at
        // least 0x0A0A0A0A and points far past the end.
        QVERIFY(WriteFile(path, QByteArray("MZ is not enough to be a program\n").repeated(64)));
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(WriteFile(path, QByteArray()));
    } else if (kind == QLatin1String("fifo")) {
        // Nobody ever writes to it: a blocking open or read would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("item")));
    }

    QCOMPARE(Describe(ReadFileVersion(path)), version);
}

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
