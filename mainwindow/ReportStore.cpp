#include "mainwindow/ReportStore.h"

#include "hashlib/Algorithms.h"
#include "platform/TextFile.h"
#include "utils/ReportText.h"

#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace tavrin {

namespace {

// A line's kind byte: a digest line (its algorithm in the low bits, its case), a failure.
constexpr std::uint8_t DigestBit = 0x80;
constexpr std::uint8_t UpperBit = 0x40;
constexpr std::uint8_t FailureBit = 0x20;
constexpr std::uint8_t AlgorithmBits = 0x1f;
static_assert(AlgorithmCount <= AlgorithmBits + 1);
// A text line kept as UTF-16, not UTF-8: it holds a lone surrogate (a name's byte that is no
// UTF-8, as the path codec keeps it), which UTF-8 cannot carry. Only text lines have it: the
// bit is one of a digest line's algorithm bits.
constexpr std::uint8_t Utf16Bit = 0x10;
constexpr bool IsUtf16(std::uint8_t kind) {
    return !(kind & DigestBit) && (kind & Utf16Bit);
}

// A chunk is full at so many lines or bytes: small enough to copy on an edit or a shared append,
// large enough that the chunks' own cost is nothing beside their lines.
constexpr std::size_t ChunkLines = 4096;
constexpr qsizetype ChunkBytes = 256 * 1024;

constexpr char HexLower[] = "0123456789abcdef";
constexpr char HexUpper[] = "0123456789ABCDEF";

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Whether `line` is a whole digest line as the report writes one ("MD5: " then exactly the
// algorithm's hex digits, all in one case): its algorithm, bytes and case; false otherwise.
bool ParseDigestLine(QStringView line, int& algorithm, TDigestValue& digest, bool& upper) {
    for (int a = 0; a < AlgorithmCount; ++a) {
        const TAlgorithmInfo& info = Algorithms[static_cast<std::size_t>(a)];
        const qsizetype label = static_cast<qsizetype>(info.Label.size());
        if (line.size() != label + 2 + info.HexDigits)
            continue;
        // Several algorithms' lines have the same length ("SHA256: " and "BLAKE3: " with 64 digits).
        bool named = line[label] == u':' && line[label + 1] == u' ';
        for (qsizetype i = 0; named && i < label; ++i)
            named = line[i].unicode() == static_cast<unsigned char>(info.Label[static_cast<std::size_t>(i)]);
        if (!named)
            continue;
        bool lower = false, higher = false;
        digest = TDigestValue();
        digest.Length = static_cast<std::uint8_t>(info.HexDigits / 2);
        for (qsizetype i = 0; i < info.HexDigits; ++i) {
            const char16_t c = line[label + 2 + i].unicode();
            const int v = HexValue(c);
            if (v < 0)
                return false;
            lower = lower || (c >= u'a' && c <= u'f');
            higher = higher || (c >= u'A' && c <= u'F');
            std::uint8_t& byte = digest.Bytes[static_cast<std::size_t>(i / 2)];
            byte = static_cast<std::uint8_t>(i % 2 ? byte | v : v << 4);
        }
        if (lower && higher)
            return false; // written in no one case: kept as text, byte for byte
        algorithm = a;
        upper = higher;
        return true;
    }
    return false;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The first place of `wanted` (ASCII, lower case) in `text` (ASCII), case ignored; -1 if none.
qsizetype AsciiFind(std::string_view text, std::string_view wanted) {
    if (wanted.size() > text.size())
        return -1;
    for (std::size_t i = 0; i + wanted.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < wanted.size() && AsciiLower(text[i + k]) == wanted[k])
            ++k;
        if (k == wanted.size())
            return static_cast<qsizetype>(i);
    }
    return -1;
}

// Whether `c` is one of the characters other than ASCII that a case-insensitive comparison
// takes for an ASCII letter (KELVIN SIGN for "k", say): a line holding one is searched as text.
bool FoldsToAscii(char32_t c) {
    static const std::vector<bool> folds = [] {
        std::vector<bool> table(0x10000);
        for (char32_t u = 0x80; u < 0x10000; ++u)
            table[u] = (u < 0xd800 || u > 0xdfff) && QChar::toCaseFolded(u) < 0x80;
        return table;
    }();
    return c < 0x10000 && folds[c];
}

// The UTF-16 length of UTF-8 `bytes`.
qsizetype Utf16Length(std::string_view bytes) {
    qsizetype units = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        units += (b & 0xc0) != 0x80 ? 1 : 0;
        units += b >= 0xf0 ? 1 : 0;
    }
    return units;
}

// Whether the UTF-8 `bytes` can be searched for ASCII byte by byte, case ignored, with the
// result a search of their text gives: no character in them folds to ASCII.
bool AsciiSearchable(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
        if (length == 4 || i + length > bytes.size()) {
            i += length;
            continue; // beyond the multilingual plane nothing folds to ASCII
        }
        char32_t c = length == 2 ? b & 0x1f : b & 0x0f;
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3f);
        if (FoldsToAscii(c))
            return false;
        i += length;
    }
    return true;
}

// A query made of hex digits only, searched in the digests' bytes without writing them out.
struct THexQuery {
    std::vector<std::uint8_t> Nibbles;

    static bool From(std::string_view lowered, THexQuery& query) {
        query.Nibbles.clear();
        for (const char c : lowered) {
            const int v = HexValue(static_cast<char16_t>(c));
            if (v < 0)
                return false;
            query.Nibbles.push_back(static_cast<std::uint8_t>(v));
        }
        return !query.Nibbles.empty();
    }
    // Where the query starts in the hex digits of `digest`, in digits; -1 if nowhere.
    qsizetype In(std::string_view digest) const {
        const std::size_t digits = digest.size() * 2, n = Nibbles.size();
        if (n > digits)
            return -1;
        const auto nibble = [&digest](std::size_t j) {
            const auto b = static_cast<unsigned char>(digest[j / 2]);
            return j % 2 ? b & 15 : b >> 4;
        };
        for (std::size_t k = 0; k + n <= digits; ++k) {
            std::size_t j = 0;
            while (j < n && nibble(k + j) == Nibbles[j])
                ++j;
            if (j == n)
                return static_cast<qsizetype>(k);
        }
        return -1;
    }
};

} // namespace

TReportLineBuffer::TReportLineBuffer() : Utf8_(QStringEncoder::Utf8, QStringConverter::Flag::Stateless) {}

void TReportLineBuffer::Add(std::string_view bytes, std::uint8_t kind) {
    Data_.append(bytes);
    Ends_.push_back(Data_.size());
    Kinds_.push_back(kind);
}

void TReportLineBuffer::AddLine(QStringView line, bool failure, bool computed) {
    const std::uint8_t mark = failure ? FailureBit : 0;
    int algorithm = 0;
    TDigestValue digest;
    bool upper = false;
    if (computed && ParseDigestLine(line, algorithm, digest, upper)) {
        AddDigest(algorithm, digest, upper, failure);
    } else if (line.isValidUtf16()) {
        // Written straight into the buffer: no string of its own per line.
        const std::size_t at = Data_.size();
        Data_.resize(at + static_cast<std::size_t>(Utf8_.requiredSpace(line.size())));
        char* const end = Utf8_.appendToBuffer(Data_.data() + at, line);
        Data_.resize(static_cast<std::size_t>(end - Data_.data()));
        Ends_.push_back(Data_.size());
        Kinds_.push_back(mark);
    } else {
        Add({reinterpret_cast<const char*>(line.data()), static_cast<std::size_t>(line.size()) * 2},
            static_cast<std::uint8_t>(mark | Utf16Bit));
    }
}

void TReportLineBuffer::AddText(QStringView text, bool failure, bool computed) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        AddLine(text.sliced(start, i - start), failure, computed);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i; // CR LF ends one line
        start = i + 1;
    }
    AddLine(text.sliced(start), failure, computed);
}

void TReportLineBuffer::AddDigest(int algorithm, const TDigestValue& digest, bool upper, bool failure) {
    Add({reinterpret_cast<const char*>(digest.Bytes.data()), digest.Length},
        static_cast<std::uint8_t>(DigestBit | (upper ? UpperBit : 0) | (failure ? FailureBit : 0) |
                                  algorithm));
}

void TReportLineBuffer::Append(const TReportLineBuffer& other) {
    const std::size_t base = Data_.size();
    Data_.append(other.Data_);
    for (const std::size_t end : other.Ends_)
        Ends_.push_back(base + end);
    Kinds_.insert(Kinds_.end(), other.Kinds_.begin(), other.Kinds_.end());
}

void TReportLineBuffer::Clear() {
    Data_.clear();
    Ends_.clear();
    Kinds_.clear();
}

void TReportLineBuffer::Reserve(std::size_t bytes, std::size_t lines) {
    Data_.reserve(bytes);
    Ends_.reserve(lines);
    Kinds_.reserve(lines);
}

struct TReportStore::TChunk {
    QByteArray Data;                 // the lines' bytes one after the other
    std::vector<std::uint32_t> Ends; // where each line's bytes end in Data
    std::vector<std::uint8_t> Kinds; // each line's kind byte

    std::size_t Count() const { return Ends.size(); }
    bool Full() const { return Ends.size() >= ChunkLines || Data.size() >= ChunkBytes; }
    std::string_view Bytes(std::size_t i) const {
        const std::uint32_t from = i ? Ends[i - 1] : 0;
        return {Data.constData() + from, Ends[i] - from};
    }
    void Add(std::string_view bytes, std::uint8_t kind) {
        Data.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
        Ends.push_back(static_cast<std::uint32_t>(Data.size()));
        Kinds.push_back(kind);
    }
    // A digest line's case as written: the part's, when its case was set, or its own.
    static bool Upper(std::uint8_t kind, std::int8_t partCase) {
        return partCase >= 0 ? partCase == 1 : (kind & UpperBit) != 0;
    }
    // A digest line as ASCII: "LABEL: hex".
    static void DigestAscii(std::string_view bytes, std::uint8_t kind, bool upper, std::string& out) {
        const TAlgorithmInfo& info = Algorithms[kind & AlgorithmBits];
        const char* hex = upper ? HexUpper : HexLower;
        out.assign(info.Label);
        out += ": ";
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    QString Text(std::size_t i, std::int8_t partCase) const {
        const std::uint8_t kind = Kinds[i];
        if (IsUtf16(kind)) {
            const std::string_view bytes = Bytes(i);
            QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
            std::memcpy(text.data(), bytes.data(), bytes.size());
            return text;
        }
        if (!(kind & DigestBit))
            return QString::fromUtf8(Bytes(i));
        std::string ascii;
        DigestAscii(Bytes(i), kind, Upper(kind, partCase), ascii);
        return QString::fromLatin1(ascii.data(), static_cast<qsizetype>(ascii.size()));
    }
};

class TReportStore::TSnapshot {
public:
    std::vector<TPart> Parts;
    qsizetype Lines = 0;

    // Calls `line(text)` for every line in order; stops early when `stop` says so.
    template <class F> bool ForEachLine(F&& line, const std::atomic<bool>* stop = nullptr) const {
        for (const TPart& part : Parts) {
            if (stop && stop->load(std::memory_order_relaxed))
                return false;
            for (std::size_t i = 0; i < part.Chunk->Count(); ++i)
                line(part.Chunk->Text(i, part.Case));
        }
        return true;
    }

    std::size_t PartOf(qsizetype line) const {
        const auto it = std::upper_bound(Parts.begin(), Parts.end(), line,
                                         [](qsizetype l, const TPart& p) { return l < p.First; });
        return static_cast<std::size_t>(it - Parts.begin()) - 1;
    }

    QString LineText(qsizetype line) const {
        if (line < 0 || line >= Lines)
            return {};
        const TPart& part = Parts[PartOf(line)];
        return part.Chunk->Text(static_cast<std::size_t>(line - part.First), part.Case);
    }

    bool IsDigest(qsizetype line) const {
        const TPart& part = Parts[PartOf(line)];
        return (part.Chunk->Kinds[static_cast<std::size_t>(line - part.First)] & DigestBit) != 0;
    }

    // The name of the file whose block holds `digestLine`; null when its name line is gone.
    QString FileOf(qsizetype digestLine, const TReportWords& words) const {
        qsizetype line = digestLine - 1;
        QString text;
        for (; line >= 0; --line) {
            text = LineText(line);
            if (text.isEmpty())
                return {};
            if (text.startsWith(words.Name))
                break;
        }
        if (line < 0)
            return {};
        // A name with line ends goes on over the lines up to the header's facts or the digests.
        QString name = text.sliced(words.Name.size());
        for (++line; line < digestLine && !IsDigest(line); ++line) {
            text = LineText(line);
            if (text.startsWith(words.Size) || text.startsWith(words.Version) ||
                text.startsWith(words.Modified))
                break;
            name += u'\n';
            name += text;
        }
        return name;
    }

    // The files whose digest of `algorithm` is `digest`, each once, in the report's order; false
    // when `stop` said to stop.
    bool Files(int algorithm, const TDigestValue& digest, const TReportWords& words,
               std::vector<QString>& names, const std::atomic<bool>* stop) const {
        const std::string_view wanted(reinterpret_cast<const char*>(digest.Bytes.data()), digest.Length);
        // The same file hashed by several runs is one file.
        QSet<QString> seen;
        for (const TPart& part : Parts) {
            if (stop && stop->load(std::memory_order_relaxed))
                return false;
            const TChunk& chunk = *part.Chunk;
            for (std::size_t i = 0; i < chunk.Count(); ++i) {
                const std::uint8_t kind = chunk.Kinds[i];
                if (!(kind & DigestBit) || (kind & AlgorithmBits) != algorithm || chunk.Bytes(i) != wanted)
                    continue;
                // The file is the one whose name line heads the digest's block (which ends at an
                // empty line); a digest whose name line was deleted names no file.
                QString name = FileOf(part.First + static_cast<qsizetype>(i), words);
                if (!name.isNull() && !seen.contains(name)) {
                    seen.insert(name);
                    names.push_back(std::move(name));
                }
            }
        }
        return true;
    }

    // The text from `from` to `to` (not included), its lines joined by `lineEnd`; stops early (with
    // part of it) when `stop` says so.
    QString Text(TTextPos from, TTextPos to, QStringView lineEnd, const std::atomic<bool>* stop) const {
        QString out;
        if (to < from)
            std::swap(from, to);
        for (qsizetype line = std::max<qsizetype>(from.Line, 0); line <= to.Line && line < Lines; ++line) {
            if (stop && line % 4096 == 0 && stop->load(std::memory_order_relaxed))
                break;
            const QString text = LineText(line);
            const qsizetype start =
                line == from.Line ? std::clamp<qsizetype>(from.Column, 0, text.size()) : 0;
            const qsizetype end =
                line == to.Line ? std::clamp<qsizetype>(to.Column, start, text.size()) : text.size();
            if (line > from.Line)
                out += lineEnd;
            out += QStringView(text).sliced(start, end - start);
        }
        return out;
    }

    QString Text(const std::atomic<bool>* stop) const {
        QString out;
        qsizetype size = 0;
        for (const TPart& part : Parts)
            size += part.Chunk->Data.size() + static_cast<qsizetype>(part.Chunk->Count()) * 2;
        out.reserve(size);
        ForEachLine(
            [&out](const QString& line) {
                out += line;
                out += QLatin1StringView("\r\n");
            },
            stop);
        return out;
    }

    // A large report is searched by two threads, this one from the start and a helper from the
    // middle: the first half's match, when there is one, is the first.
    bool Find(const QString& wanted, TTextPos& from, TTextPos& to, const std::atomic<bool>* stop) const {
        if (wanted.isEmpty() || wanted.contains(u'\n') || wanted.contains(u'\r'))
            return false;
        const std::size_t middle = Parts.size() / 2;
        if (Parts.size() < FindSplitParts || middle == 0 || std::thread::hardware_concurrency() < 2)
            return FindIn(0, Parts.size(), wanted, from, to, stop, nullptr);
        std::atomic<bool> found{false};
        TTextPos laterFrom, laterTo;
        bool later = false;
        std::thread helper(
            [&] { later = FindIn(middle, Parts.size(), wanted, laterFrom, laterTo, stop, &found); });
        const bool first = FindIn(0, middle, wanted, from, to, stop, nullptr);
        if (first)
            found = true;
        helper.join();
        if (first)
            return true;
        if (!later || (stop && stop->load()))
            return false;
        from = laterFrom;
        to = laterTo;
        return true;
    }

    // The first match in the parts from `first` to `last` (not included).
    bool FindIn(std::size_t first, std::size_t last, const QString& wanted, TTextPos& from, TTextPos& to,
                const std::atomic<bool>* stop, const std::atomic<bool>* found) const {
        bool ascii = true;
        for (const QChar c : wanted)
            ascii = ascii && c.unicode() < 0x80;
        std::string lowered;
        if (ascii)
            for (const QChar c : wanted)
                lowered += AsciiLower(static_cast<char>(c.unicode()));
        // Hex digits alone can match a digest line only within its label or within its digits
        // (": " parts them): both are searched without writing the line out.
        THexQuery hex;
        const bool hexOnly = ascii && THexQuery::From(lowered, hex);
        std::string digestLine;
        for (std::size_t p = first; p < last; ++p) {
            if ((stop && stop->load(std::memory_order_relaxed)) ||
                (found && found->load(std::memory_order_relaxed)))
                return false;
            const TPart& part = Parts[p];
            const TChunk& chunk = *part.Chunk;
            for (std::size_t i = 0; i < chunk.Count(); ++i) {
                const std::string_view bytes = chunk.Bytes(i);
                const std::uint8_t kind = chunk.Kinds[i];
                // A text line has no more UTF-16 units than UTF-8 bytes: one shorter than the query
                // cannot hold it.
                if (!(kind & DigestBit) &&
                    static_cast<qsizetype>(IsUtf16(kind) ? bytes.size() / 2 : bytes.size()) < wanted.size())
                    continue;
                qsizetype at = -1;
                if (hexOnly && (kind & DigestBit)) {
                    const std::string_view label = Algorithms[kind & AlgorithmBits].Label;
                    at = AsciiFind(label, lowered);
                    if (at < 0) {
                        at = hex.In(bytes);
                        if (at >= 0)
                            at += static_cast<qsizetype>(label.size()) + 2;
                    }
                } else if (ascii && (kind & DigestBit)) {
                    TChunk::DigestAscii(bytes, kind, TChunk::Upper(kind, part.Case), digestLine);
                    at = AsciiFind(digestLine, lowered);
                } else if (ascii && !IsUtf16(kind) && AsciiSearchable(bytes)) {
                    at = AsciiFind(bytes, lowered);
                    if (at > 0)
                        at = Utf16Length(bytes.substr(0, static_cast<std::size_t>(at)));
                } else {
                    at = chunk.Text(i, part.Case).indexOf(wanted, 0, Qt::CaseInsensitive);
                }
                if (at >= 0) {
                    const qsizetype line = part.First + static_cast<qsizetype>(i);
                    from = {line, at};
                    to = {line, at + wanted.size()};
                    return true;
                }
            }
        }
        return false;
    }
};

TReportStore::TReportStore(QObject* parent) : TReportLines(parent) {}

TReportStore::~TReportStore() {
    CancelFind();
    CancelCompare();
    if (Discarder_.joinable())
        Discarder_.join();
}

void TReportStore::Discard(std::vector<TPart>&& parts) {
    // A few chunks go at once; many are handed to a thread, as giving back a large report's
    // memory block by block would hold the window.
    if (parts.size() < 64) {
        parts.clear();
        return;
    }
    if (Discarder_.joinable())
        Discarder_.join();
    Discarder_ = std::thread([parts = std::move(parts)]() mutable { parts.clear(); });
}

std::size_t TReportStore::PartOf(qsizetype line) const {
    const auto it = std::upper_bound(Parts_.begin(), Parts_.end(), line,
                                     [](qsizetype l, const TPart& p) { return l < p.First; });
    return static_cast<std::size_t>(it - Parts_.begin()) - 1;
}

QString TReportStore::LineText(qsizetype line) const {
    if (line < 0 || line >= Lines_)
        return {};
    const TPart& part = Parts_[PartOf(line)];
    return part.Chunk->Text(static_cast<std::size_t>(line - part.First), part.Case);
}

TLineMark TReportStore::LineMark(qsizetype line) const {
    if (line < 0 || line >= Lines_)
        return TLineMark::Plain;
    const TPart& part = Parts_[PartOf(line)];
    return part.Chunk->Kinds[static_cast<std::size_t>(line - part.First)] & FailureBit ? TLineMark::Failure
                                                                                       : TLineMark::Plain;
}

TTextPos TReportStore::End() const {
    if (Lines_ == 0)
        return {};
    return {Lines_ - 1, LineText(Lines_ - 1).size()};
}

void TReportStore::Reset() {
    Discard(std::move(Parts_));
    Parts_.clear();
    Lines_ = 0;
    SealLast_ = false;
    Hint_ = false;
    ++Generation_;
}

void TReportStore::Clear() {
    Reset();
    Algorithms_ = 0;
    Q_EMIT LinesReset();
}

void TReportStore::ShowHint(const QString& hint) {
    Reset();
    Algorithms_ = 0;
    TReportLineBuffer lines;
    for (int i = 0; i < 4; ++i)
        lines.AddText({});
    lines.AddText(hint);
    AddLines(lines, 0, lines.LineCount());
    Hint_ = true;
    Q_EMIT LinesReset();
}

void TReportStore::PrepareForRun() {
    if (Hint_)
        Clear();
}

TReportStore::TChunk& TReportStore::Writable() {
    if (Parts_.empty() || SealLast_ || Parts_.back().Chunk->Full()) {
        TPart part;
        part.Chunk = std::make_shared<TChunk>();
        part.Chunk->Data.reserve(ChunkBytes / 4);
        part.First = Lines_;
        Parts_.push_back(std::move(part));
        SealLast_ = false;
    } else if (Parts_.back().Chunk.use_count() > 1) {
        // A search or an export reads it: they keep theirs, the report goes on in a copy.
        Parts_.back().Chunk = std::make_shared<TChunk>(*Parts_.back().Chunk);
    }
    return *Parts_.back().Chunk;
}

bool TReportStore::IsDigest(qsizetype line) const {
    const TPart& part = Parts_[PartOf(line)];
    return (part.Chunk->Kinds[static_cast<std::size_t>(line - part.First)] & DigestBit) != 0;
}

void TReportStore::AddLines(const TReportLineBuffer& lines, std::size_t from, std::size_t to) {
    // As many lines at a time as the last chunk takes before it is full: their bytes in one copy.
    while (from < to) {
        TChunk& chunk = Writable();
        std::size_t count = chunk.Count(), end = from;
        qsizetype size = chunk.Data.size();
        while (end < to && count < ChunkLines && size < ChunkBytes) {
            size += static_cast<qsizetype>(lines.Ends_[end] - lines.Start(end));
            ++count;
            ++end;
        }
        const std::size_t first = lines.Start(from);
        const qsizetype base = chunk.Data.size();
        chunk.Data.append(lines.Data_.data() + first, static_cast<qsizetype>(lines.Ends_[end - 1] - first));
        for (std::size_t i = from; i < end; ++i) {
            const std::uint8_t kind = lines.Kinds_[i];
            chunk.Ends.push_back(
                static_cast<std::uint32_t>(static_cast<std::size_t>(base) + lines.Ends_[i] - first));
            chunk.Kinds.push_back(kind);
            if (kind & DigestBit)
                Algorithms_ |= 1u << (kind & AlgorithmBits);
        }
        Lines_ += static_cast<qsizetype>(end - from);
        from = end;
    }
}

void TReportStore::AppendTexts(const QStringList& texts, const QList<qsizetype>& marked,
                               const QList<qsizetype>& computed) {
    if (texts.isEmpty())
        return;
    TReportLineBuffer lines;
    qsizetype next = 0, nextComputed = 0; // the next entries of `marked` and `computed`
    for (qsizetype k = 0; k < texts.size(); ++k) {
        while (next < marked.size() && marked[next] < k)
            ++next;
        while (nextComputed < computed.size() && computed[nextComputed] < k)
            ++nextComputed;
        const bool failure = next < marked.size() && marked[next] == k;
        const bool digests = nextComputed < computed.size() && computed[nextComputed] == k;
        lines.AddText(texts[k], failure, digests);
    }
    AppendLines(lines, 0, lines.LineCount());
}

void TReportStore::AppendLines(const TReportLineBuffer& lines, std::size_t from, std::size_t to) {
    if (from >= to)
        return;
    if (Hint_)
        Clear();
    const qsizetype first = Lines_;
    AddLines(lines, from, to);
    Q_EMIT LinesAppended(first);
}

void TReportStore::Renumber(std::size_t from) {
    qsizetype line =
        from ? Parts_[from - 1].First + static_cast<qsizetype>(Parts_[from - 1].Chunk->Count()) : 0;
    for (std::size_t p = from; p < Parts_.size(); ++p) {
        Parts_[p].First = line;
        line += static_cast<qsizetype>(Parts_[p].Chunk->Count());
    }
    Lines_ = line;
}

void TReportStore::Delete(TTextPos from, TTextPos to) {
    if (Lines_ == 0 || Hint_)
        return;
    if (to < from)
        std::swap(from, to);
    from.Line = std::clamp<qsizetype>(from.Line, 0, Lines_ - 1);
    to.Line = std::clamp<qsizetype>(to.Line, 0, Lines_ - 1);
    const QString first = LineText(from.Line);
    const QString last = to.Line == from.Line ? first : LineText(to.Line);
    from.Column = std::clamp<qsizetype>(from.Column, 0, first.size());
    to.Column = std::clamp<qsizetype>(to.Column, 0, last.size());
    if (from == to)
        return;
    const QString joined = first.left(from.Column) + last.sliced(to.Column);
    // Nothing left at all: an empty report, not one empty line.
    const bool everything = joined.isEmpty() && from.Line == 0 && to.Line == Lines_ - 1;
    const bool failure = LineMark(from.Line) == TLineMark::Failure;
    // A computed digest's line stays one only when it is left whole.
    const bool computed = (joined == first && IsDigest(from.Line)) || (joined == last && IsDigest(to.Line));

    // The chunks from the first line's to the last line's are replaced by new ones holding the
    // lines before the first, the joined line and the lines after the last; digest lines keep the
    // case they are written in.
    const std::size_t p0 = PartOf(from.Line), p1 = PartOf(to.Line);
    const TPart before = Parts_[p0], after = Parts_[p1];
    std::vector<TPart> kept(Parts_.begin(), Parts_.begin() + static_cast<std::ptrdiff_t>(p0));
    std::vector<TPart> rest(Parts_.begin() + static_cast<std::ptrdiff_t>(p1) + 1, Parts_.end());
    Discard(std::exchange(Parts_, std::move(kept)));
    Renumber(Parts_.size());
    SealLast_ = true;
    const auto copy = [this](const TPart& part, std::size_t i, std::size_t end) {
        for (; i < end; ++i) {
            std::uint8_t kind = part.Chunk->Kinds[i];
            if (kind & DigestBit)
                kind = static_cast<std::uint8_t>((kind & ~UpperBit) |
                                                 (TChunk::Upper(kind, part.Case) ? UpperBit : 0));
            Writable().Add(part.Chunk->Bytes(i), kind);
            ++Lines_;
        }
    };
    copy(before, 0, static_cast<std::size_t>(from.Line - before.First));
    if (!everything) {
        TReportLineBuffer line;
        line.AddLine(joined, failure, computed);
        AddLines(line, 0, 1);
    }
    copy(after, static_cast<std::size_t>(to.Line - after.First) + 1, after.Chunk->Count());
    SealLast_ = !rest.empty();
    const std::size_t at = Parts_.size();
    Parts_.insert(Parts_.end(), rest.begin(), rest.end());
    Renumber(at);
    ++Generation_;
    Q_EMIT LinesReset();
}

void TReportStore::SetDigestCase(bool upper) {
    if (Hint_)
        return;
    for (TPart& part : Parts_)
        part.Case = upper ? 1 : 0;
    SealLast_ = true; // later texts keep the case they come in
    ++Generation_;
    Q_EMIT LinesReset();
}

std::shared_ptr<const TReportStore::TSnapshot> TReportStore::Snapshot() const {
    auto snapshot = std::make_shared<TSnapshot>();
    snapshot->Parts = Parts_;
    snapshot->Lines = Lines_;
    return snapshot;
}

bool TReportStore::Find(const QString& wanted, TTextPos& from, TTextPos& to) const {
    TSnapshot whole;
    whole.Parts = Parts_;
    whole.Lines = Lines_;
    return whole.Find(wanted, from, to, nullptr);
}

void TReportStore::CancelFind() {
    if (!Finder_.joinable())
        return;
    FindCancel_->store(true);
    Finder_.join();
}

void TReportStore::FindAsync(const QString& wanted,
                             std::function<void(bool found, TTextPos from, TTextPos to)> done) {
    CancelFind();
    const std::uint64_t ticket = ++FindTicket_;
    const std::uint64_t generation = Generation_;
    FindCancel_ = std::make_shared<std::atomic<bool>>(false);
    Finder_ = std::thread([this, snapshot = Snapshot(), wanted, done = std::move(done), ticket, generation,
                           cancel = FindCancel_] {
        TTextPos from, to;
        const bool found = snapshot->Find(wanted, from, to, cancel.get());
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, wanted, done, found, from, to, ticket, generation] {
                if (ticket != FindTicket_)
                    return; // another search was asked for
                if (Finder_.joinable())
                    Finder_.join();
                if (generation != Generation_) {
                    FindAsync(wanted, done); // the lines moved meanwhile
                    return;
                }
                done(found, from, to);
            },
            Qt::QueuedConnection);
    });
}

TCompareVerdict TReportStore::Compare(int algorithm, const TDigestValue& digest, unsigned selected) const {
    TSnapshot whole;
    whole.Parts = Parts_;
    whole.Lines = Lines_;
    return Verdict(whole, Algorithms_, algorithm, digest, selected, ReportWords(), nullptr);
}

TCompareVerdict TReportStore::Verdict(const TSnapshot& snapshot, unsigned algorithms, int algorithm,
                                      const TDigestValue& digest, unsigned selected,
                                      const TReportWords& words, const std::atomic<bool>* stop) {
    TCompareVerdict verdict;
    verdict.Algorithm = algorithm;
    verdict.HexDigits = Algorithms[static_cast<std::size_t>(algorithm)].HexDigits;
    if (!(((algorithms | selected) >> algorithm) & 1u)) {
        verdict.Kind = TCompareVerdict::NoAlgorithm;
        return verdict;
    }
    std::vector<QString> names;
    if (!snapshot.Files(algorithm, digest, words, names, stop) || names.empty())
        return verdict;
    verdict.Kind = TCompareVerdict::Found;
    verdict.Name = names.front();
    verdict.Others = static_cast<std::int64_t>(names.size()) - 1;
    return verdict;
}

void TReportStore::CancelCompare() {
    if (!Comparer_.joinable())
        return;
    CompareCancel_->store(true);
    Comparer_.join();
}

void TReportStore::CompareAsync(unsigned candidates, const TDigestValue& digest, unsigned selected,
                                std::function<void(const std::vector<TCompareVerdict>&)> done) {
    CancelCompare();
    const std::uint64_t ticket = ++CompareTicket_;
    CompareCancel_ = std::make_shared<std::atomic<bool>>(false);
    // The words are read here: the language may change on this thread meanwhile.
    Comparer_ = std::thread([this, snapshot = Snapshot(), algorithms = Algorithms_, candidates, digest,
                             selected, words = ReportWords(), done = std::move(done), ticket,
                             cancel = CompareCancel_] {
        std::vector<TCompareVerdict> verdicts;
        for (int a = 0; a < AlgorithmCount && !cancel->load(); ++a)
            if (candidates >> a & 1u)
                verdicts.push_back(Verdict(*snapshot, algorithms, a, digest, selected, words, cancel.get()));
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, done, verdicts = std::move(verdicts), ticket] {
                if (ticket != CompareTicket_)
                    return; // another comparison was asked for
                if (Comparer_.joinable())
                    Comparer_.join();
                done(verdicts);
            },
            Qt::QueuedConnection);
    });
}

QString TReportStore::Text() const {
    TSnapshot whole;
    whole.Parts = Parts_;
    whole.Lines = Lines_;
    return whole.Text(nullptr);
}

QString TReportStore::Text(const TSnapshot& snapshot, TTextPos from, TTextPos to, QStringView lineEnd) {
    return snapshot.Text(from, to, lineEnd, nullptr);
}

QString TReportStore::Text(TTextPos from, TTextPos to, QStringView lineEnd) const {
    TSnapshot whole;
    whole.Parts = Parts_;
    whole.Lines = Lines_;
    return whole.Text(from, to, lineEnd, nullptr);
}

TReportCopy::TReportCopy(std::shared_ptr<const TReportStore::TSnapshot> snapshot, QObject* parent)
    : QObject(parent), Snapshot_(std::move(snapshot)) {}

TReportCopy::TReportCopy(std::shared_ptr<const TReportStore::TSnapshot> snapshot, TTextPos from, TTextPos to,
                         QString lineEnd, QObject* parent)
    : QObject(parent), Snapshot_(std::move(snapshot)), From_(from), To_(to), LineEnd_(std::move(lineEnd)),
      Range_(true) {}

TReportCopy::~TReportCopy() {
    Abort_ = true;
    if (Thread_.joinable())
        Thread_.join();
}

void TReportCopy::Start() {
    Thread_ = std::thread([this] {
        QString text = Range_ ? Snapshot_->Text(From_, To_, LineEnd_, &Abort_) : Snapshot_->Text(&Abort_);
        if (Abort_)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, text = std::move(text)] {
                Thread_.join();
                Q_EMIT Finished(text);
            },
            Qt::QueuedConnection);
    });
}

TReportSave::TReportSave(std::shared_ptr<const TReportStore::TSnapshot> snapshot, const QString& path,
                         QObject* parent)
    : QObject(parent), Snapshot_(std::move(snapshot)), Path_(path) {}

TReportSave::~TReportSave() {
    Abort_ = true;
    if (Thread_.joinable())
        Thread_.join();
}

void TReportSave::Start() {
    Thread_ = std::thread([this] {
        TFileReplacer file;
        TLocaleEncoder encoder;
        int error = 0;
        bool ok = file.Begin(Path_, error);
        QString piece;
        qsizetype done = 0;
        int shown = 0;
        const auto write = [&] {
            const QByteArray bytes = encoder.Encode(piece);
            piece.clear();
            return file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()), error);
        };
        if (ok)
            Snapshot_->ForEachLine(
                [&](const QString& line) {
                    if (!ok)
                        return;
                    piece += line;
                    piece += QLatin1StringView("\r\n");
                    ++done;
                    if (piece.size() < (1 << 20))
                        return;
                    ok = write();
                    const int percent = static_cast<int>(done * 100 / Snapshot_->Lines);
                    if (percent != shown) {
                        shown = percent;
                        QMetaObject::invokeMethod(
                            this, [this, percent] { Q_EMIT Progressed(percent); }, Qt::QueuedConnection);
                    }
                },
                &Abort_);
        if (Abort_)
            return; // the replacer removes its temporary file
        if (ok)
            ok = write();
        if (ok) {
            const QByteArray rest = encoder.Finish();
            ok = file.Write(rest.constData(), static_cast<std::size_t>(rest.size()), error) &&
                 file.Commit(error);
        }
        const int result = ok ? 0 : error;
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                if (Done_)
                    return;
                Done_ = true;
                if (Thread_.joinable())
                    Thread_.join();
                Q_EMIT Progressed(100);
                Q_EMIT Finished(result, false);
            },
            Qt::QueuedConnection);
    });
}

void TReportSave::Cancel() {
    if (Done_)
        return;
    Done_ = true;
    Abort_ = true;
    if (Thread_.joinable())
        Thread_.join();
    Q_EMIT Finished(0, true);
}

} // namespace tavrin
