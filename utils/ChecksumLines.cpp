#include "utils/ChecksumLines.h"

#include "platform/HexDigit.h"
#include "platform/PathCodec.h"
#include "platform/Utf8.h"
#include "utils/ReportText.h"

#include <QDir>
#include <QStringEncoder>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <langinfo.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrin {

namespace {

int HexLength(int algorithm) {
    return Algorithms[algorithm].HexDigits;
}

// Spellings of the tag of a BSD-tagged line, as coreutils, BSD, OpenSSL, b2sum and xxhsum write
// them, beside the table's labels.
struct TTagName {
    const char* Name;
    int Algorithm;
};
constexpr TTagName TagNames[] = {
    {"SHA-1", AlgSHA1},      {"SHA-256", AlgSHA256},      {"SHA2-256", AlgSHA256},
    {"SHA-512", AlgSHA512},  {"SHA2-512", AlgSHA512},     {"CRC-32", AlgCRC32},
    {"SHA-224", AlgSHA224},  {"SHA2-224", AlgSHA224},     {"SHA-384", AlgSHA384},
    {"SHA2-384", AlgSHA384}, {"BLAKE2b-512", AlgBLAKE2b}, {"BLAKE2s-256", AlgBLAKE2s},
    {"CRC-32C", AlgCRC32C},  {"CRC-64", AlgCRC64},
};

// The algorithm a tag names, or -1.
int TagAlgorithm(QByteArrayView tag) {
    for (int a = 0; a < AlgorithmCount; ++a) {
        const std::string_view label = Algorithms[a].Label;
        if (tag.compare(QByteArrayView(label.data(), static_cast<qsizetype>(label.size())),
                        Qt::CaseInsensitive) == 0)
            return a;
    }
    for (const TTagName& t : TagNames) {
        if (tag.compare(t.Name, Qt::CaseInsensitive) == 0)
            return t.Algorithm;
    }
    return -1;
}

bool IsHex(char c) {
    return HexDigitValue(c) >= 0;
}

// The digest of `algorithm` from its hex digits (either case); false when they are not that.
// Each byte's hex value, 0x10 for no hex digit: one load a digit where lists are long.
constexpr std::array<std::uint8_t, 256> HexValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        const int v = HexDigitValue(static_cast<char>(c));
        values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(v < 0 ? 0x10 : v);
    }
    return values;
}();

bool SetDigest(TChecksumEntry& entry, int algorithm, QByteArrayView hex) {
    if (hex.size() != HexLength(algorithm))
        return false;
    TDigestValue digest;
    unsigned bad = 0;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const unsigned high = HexValues[static_cast<unsigned char>(hex[i])];
        const unsigned low = HexValues[static_cast<unsigned char>(hex[i + 1])];
        bad |= high | low;
        digest.Bytes[static_cast<std::size_t>(i / 2)] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (bad & 0x10)
        return false;
    digest.Length = static_cast<std::uint8_t>(hex.size() / 2);
    entry.Digests[algorithm] = digest;
    return true;
}

// A name as C code sees it: up to its first NUL.
QByteArrayView UpToNul(QByteArrayView s) {
    const qsizetype nul = s.indexOf('\0');
    return nul < 0 ? s : s.first(nul);
}

// Undoes the escapes of a name on a line that began with a backslash. A NUL is refused, as
// coreutils refuses it.
std::optional<QByteArray> Unescape(QByteArrayView s) {
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '\0')
            return std::nullopt;
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size())
            return std::nullopt;
        switch (s[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

bool SetName(TChecksumEntry& entry, QByteArrayView s, bool escaped) {
    if (escaped) {
        std::optional<QByteArray> name = Unescape(s);
        if (!name)
            return false;
        entry.Name = std::move(*name);
    } else {
        entry.Name = UpToNul(s).toByteArray();
    }
    return !entry.Name.isEmpty();
}

QByteArrayView TrimLeft(QByteArrayView s) {
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t'))
        s = s.sliced(1);
    return s;
}

// "MD5 (NAME) = HEX", also "SHA256(NAME)= HEX" as OpenSSL writes it, and any blanks around the "="
// that coreutils takes.
bool ParseTagged(QByteArrayView line, TChecksumEntry& entry) {
    const bool escaped = line.startsWith('\\');
    if (escaped)
        line = line.sliced(1);
    const qsizetype open = line.indexOf('(');
    if (open <= 0)
        return false;
    QByteArrayView tag = line.first(open);
    if (tag.endsWith(' '))
        tag.chop(1);
    const int algorithm = TagAlgorithm(tag);
    if (algorithm < 0)
        return false;
    const qsizetype hexLength = HexLength(algorithm);
    if (line.size() < open + 1 + hexLength)
        return false;
    QByteArrayView rest = line.sliced(open + 1, line.size() - open - 1 - hexLength);
    // As coreutils reads it: the name ends at the last ")", then "=" with any blanks around it.
    const auto chopBlanks = [&rest] {
        while (rest.endsWith(' ') || rest.endsWith('\t'))
            rest.chop(1);
    };
    chopBlanks();
    if (!rest.endsWith('='))
        return false;
    rest.chop(1);
    chopBlanks();
    if (!rest.endsWith(')'))
        return false;
    rest.chop(1);
    return SetDigest(entry, algorithm, line.last(hexLength)) && SetName(entry, rest, escaped);
}

// SFV: "NAME CRC32HEX"; the name may hold spaces.
bool ParseSfv(QByteArrayView line, TChecksumEntry& entry) {
    const qsizetype space = line.lastIndexOf(' ');
    if (space <= 0)
        return false;
    QByteArrayView name = line.first(space);
    while (name.endsWith(' ') || name.endsWith('\t'))
        name.chop(1);
    return SetDigest(entry, AlgCRC32, line.sliced(space + 1)) && SetName(entry, name, false);
}

// The report's labels in one language, character for character, as UTF-8 or as GB18030 bytes.
struct TLabels {
    bool Legacy = false; // GB18030: names are decoded
    bool Ascii = false;  // the name label is the same in every encoding that keeps ASCII
    QByteArray Name;
    QByteArray Size, Modified; // read for a manifest's size and time
    // Where the year, month and day stand among the date's numbers: Date[0] is the position of
    // the year, and so on.
    std::array<int, 3> Date{0, 1, 2};
    QList<QByteArray> Skipped; // lines of a block that give no digest
    QList<QByteArray> Failure; // texts that end a file instead of its digests
};

TLabels MakeLabels(const TReportWords& w, QStringEncoder& encoder, bool legacy) {
    TLabels labels;
    labels.Legacy = legacy;
    labels.Name = encoder.encode(w.Name);
    labels.Size = encoder.encode(w.Size);
    labels.Modified = encoder.encode(w.Modified);
    std::array<qsizetype, 3> at{w.Date.indexOf(QLatin1StringView("%1")),
                                w.Date.indexOf(QLatin1StringView("%2")),
                                w.Date.indexOf(QLatin1StringView("%3"))};
    for (int i = 0; i < 3; ++i)
        labels.Date[i] =
            static_cast<int>(std::count_if(at.begin(), at.end(), [&](qsizetype o) { return o < at[i]; }));
    labels.Ascii = std::all_of(labels.Name.begin(), labels.Name.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Companion lines are the window's verdicts of the checksum files found beside a file.
    for (const QString& s : {w.Size, w.Version, w.Modified, w.HashTime, w.Reason, w.Companion})
        labels.Skipped.append(encoder.encode(s));
    for (const QString& s : {w.OpenFailed, w.SizeFailed, w.ReadFailed, w.Cancelled})
        labels.Failure.append(encoder.encode(s));
    return labels;
}

// The words of the source texts, then of every embedded catalogue: a report saved in any shipped
// language is read, whatever the language of the one reading it.
QList<TReportWords> EveryLanguagesWords() {
    QList<TReportWords> words{MakeReportWords([](const char*, const char*) { return QString(); })};
    const QString folder = QStringLiteral(":/i18n");
    for (const QString& file : QDir(folder).entryList({QStringLiteral("tavrin_*.qm")}, QDir::Files)) {
        QTranslator catalogue;
        if (!catalogue.load(file, folder))
            continue;
        words.append(MakeReportWords([&catalogue](const char* source, const char* disambiguation) {
            return catalogue.translate("ReportText", source, disambiguation);
        }));
    }
    return words;
}

// UTF-8 first (every language), then GB18030 when Qt has the codec.
const QList<TLabels>& ReportLabels() {
    static const QList<TLabels> labels = [] {
        QList<TLabels> all;
        const QList<TReportWords> words = EveryLanguagesWords();
        QStringEncoder utf8(QStringEncoder::Utf8);
        for (const TReportWords& w : words)
            all.append(MakeLabels(w, utf8, false));
        QStringEncoder legacy("GB18030");
        if (legacy.isValid()) {
            for (const TReportWords& w : words)
                all.append(MakeLabels(w, legacy, true));
        }
        return all;
    }();
    return labels;
}

bool StartsWithAny(QByteArrayView line, const QList<QByteArray>& labels) {
    for (const QByteArray& label : labels) {
        if (line.startsWith(label))
            return true;
    }
    return false;
}

// "LABEL: hex" of a digest line: the algorithm and the hex, which may be empty (the digest
// failed); -1 when the line is no digest line.
int DigestLine(QByteArrayView line, QByteArrayView& hex) {
    for (int a = 0; a < AlgorithmCount; ++a) {
        const std::string_view label = Algorithms[a].Label;
        const QByteArrayView view(label.data(), static_cast<qsizetype>(label.size()));
        if (line.startsWith(view) && line.sliced(view.size()).startsWith(": ")) {
            hex = line.sliced(view.size() + 2);
            return a;
        }
    }
    return -1;
}

// The byte count of a size line: the digits inside its last parentheses, whatever separates them.
std::int64_t SizeOfLine(QByteArrayView rest) {
    const qsizetype open = rest.lastIndexOf('(');
    if (open < 0)
        return -1;
    std::int64_t size = 0;
    bool any = false;
    for (char c : rest.sliced(open + 1)) {
        if (c == ')')
            break;
        if (c < '0' || c > '9')
            continue;
        if (size > (INT64_MAX - 9) / 10)
            return -1;
        size = size * 10 + (c - '0');
        any = true;
    }
    return any ? size : -1;
}

// The instant a local time names when the clocks read it with summer time on (`dst` 1) or off
// (0); NoTime when they never read it so.
std::int64_t LocalReading(struct tm local, int dst) {
    const struct tm wanted = local;
    local.tm_isdst = dst;
    const std::time_t t = std::mktime(&local);
    struct tm back {};
    if (t == static_cast<std::time_t>(-1) || !::localtime_r(&t, &back) || back.tm_isdst != dst ||
        back.tm_year != wanted.tm_year || back.tm_mon != wanted.tm_mon || back.tm_mday != wanted.tm_mday ||
        back.tm_hour != wanted.tm_hour || back.tm_min != wanted.tm_min || back.tm_sec != wanted.tm_sec)
        return NoTime;
    return static_cast<std::int64_t>(t);
}

// The numbers of a time line, in local time: year, month and day where `order` says, then hour,
// minute and second. A time the clocks passed twice gives its other reading in `other`.
std::int64_t TimeOfLine(QByteArrayView rest, const std::array<int, 3>& order, std::int64_t& other) {
    other = NoTime;
    std::array<int, 6> n{};
    int count = 0;
    for (qsizetype i = 0; i < rest.size();) {
        if (rest[i] < '0' || rest[i] > '9') {
            ++i;
            continue;
        }
        int value = 0;
        for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
            value = value > 99999 ? value : value * 10 + (rest[i] - '0');
        if (count == 6)
            return NoTime;
        n[static_cast<std::size_t>(count++)] = value;
    }
    if (count != 6)
        return NoTime;
    struct tm local {};
    local.tm_year = n[static_cast<std::size_t>(order[0])] - 1900;
    local.tm_mon = n[static_cast<std::size_t>(order[1])] - 1;
    local.tm_mday = n[static_cast<std::size_t>(order[2])];
    local.tm_hour = n[3];
    local.tm_min = n[4];
    local.tm_sec = n[5];
    const std::int64_t standard = LocalReading(local, 0), summer = LocalReading(local, 1);
    if (standard != NoTime && summer != NoTime && standard != summer) {
        other = summer;
        return standard;
    }
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    return t == static_cast<std::time_t>(-1) ? NoTime : static_cast<std::int64_t>(t);
}

// A string of a JSON line, from its opening quote: its bytes, the escapes of lone surrogates
// U+DC80..U+DCFF taken back to the bytes they carry (as JsonName writes them). `at` ends after
// the closing quote.
std::optional<QByteArray> JsonString(QByteArrayView line, qsizetype& at) {
    if (at >= line.size() || line[at] != '"')
        return std::nullopt;
    QByteArray out;
    const auto hex4 = [&](qsizetype i, unsigned& value) {
        if (i + 4 > line.size())
            return false;
        value = 0;
        for (qsizetype k = i; k < i + 4; ++k) {
            const int d = HexDigitValue(line[k]);
            if (d < 0)
                return false;
            value = value << 4 | static_cast<unsigned>(d);
        }
        return true;
    };
    const auto utf8 = [&out](char32_t c) {
        const QString s = QString::fromUcs4(&c, 1);
        out += s.toUtf8();
    };
    for (qsizetype i = at + 1; i < line.size(); ++i) {
        // The characters up to the next quote or escape, at once.
        qsizetype end = i;
        while (end < line.size() && line[end] != '"' && line[end] != '\\')
            ++end;
        out.append(line.sliced(i, end - i));
        if (end == line.size())
            break;
        i = end;
        if (line[i] == '"') {
            at = i + 1;
            return out;
        }
        if (++i == line.size())
            return std::nullopt;
        switch (line[i]) {
        case '"':
        case '\\':
        case '/':
            out += line[i];
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            unsigned u = 0;
            if (!hex4(i + 1, u))
                return std::nullopt;
            i += 4;
            if (u >= 0xDC80 && u <= 0xDCFF) {
                out += static_cast<char>(u - 0xDC00);
            } else if (u >= 0xD800 && u <= 0xDBFF) {
                unsigned low = 0;
                if (i + 2 >= line.size() || line[i + 1] != '\\' || line[i + 2] != 'u' || !hex4(i + 3, low) ||
                    low < 0xDC00 || low > 0xDFFF)
                    return std::nullopt;
                i += 6;
                utf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                return std::nullopt;
            } else {
                utf8(u);
            }
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The same as a view: into the line when the string holds no escape (most do), else into
// `scratch`. False when it is no string.
bool JsonStringView(QByteArrayView line, qsizetype& at, QByteArray& scratch, QByteArrayView& value) {
    if (at >= line.size() || line[at] != '"')
        return false;
    qsizetype end = at + 1;
    while (end < line.size() && line[end] != '"' && line[end] != '\\')
        ++end;
    if (end < line.size() && line[end] == '"') {
        value = line.sliced(at + 1, end - at - 1);
        at = end + 1;
        return true;
    }
    std::optional<QByteArray> decoded = JsonString(line, at);
    if (!decoded)
        return false;
    scratch = std::move(*decoded);
    value = scratch;
    return true;
}

// "2023-05-17T09:41:07Z" as JsonLine writes it.
std::int64_t JsonTime(QByteArrayView text) {
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return NoTime;
    const auto number = [&text](qsizetype at, qsizetype digits, int& value) {
        value = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) ||
        !number(14, 2, mi) || !number(17, 2, s) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 ||
        mi > 59 || s > 60)
        return NoTime;
    // Days since 1970-01-01 of the proleptic Gregorian date (H. Hinnant's days_from_civil); a day
    // past its month's end carries into the next, as timegm carries it.
    const std::int64_t year = y - (mo <= 2 ? 1 : 0);
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + h * 3600 + mi * 60 + s;
}

bool ParseDecimal(QByteArrayView text, std::int64_t& value) {
    if (text.isEmpty() || text.size() > 18)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// One object of tavrin-cli --json: flat, its values strings and integers. An object with "error"
// (a file that could not be hashed) lists nothing: false without an entry, `skip` set.
bool ParseJsonLine(QByteArrayView line, TChecksumEntry& entry, bool& skip) {
    skip = false;
    qsizetype at = 1;
    const auto blanks = [&] {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
    };
    bool named = false;
    QByteArray keyScratch, valueScratch;
    for (;;) {
        blanks();
        QByteArrayView key;
        if (!JsonStringView(line, at, keyScratch, key))
            return false;
        blanks();
        if (at >= line.size() || line[at] != ':')
            return false;
        ++at;
        blanks();
        QByteArrayView text;
        bool isString = false;
        if (at < line.size() && line[at] == '"') {
            if (!JsonStringView(line, at, valueScratch, text))
                return false;
            isString = true;
        } else {
            const qsizetype start = at;
            while (at < line.size() && line[at] != ',' && line[at] != '}')
                ++at;
            text = line.sliced(start, at - start).trimmed();
        }
        if (key == "path" && isString) {
            entry.Name = UpToNul(text).toByteArray();
            named = true;
        } else if (key == "size" && !isString) {
            if (!ParseDecimal(text, entry.Size))
                return false;
        } else if (key == "mtime" && isString) {
            entry.Time = JsonTime(text);
        } else if (key == "error") {
            skip = true;
        } else if (isString) {
            for (int a = 0; a < AlgorithmCount; ++a) {
                const std::string_view label = Algorithms[a].Label;
                if (key.size() == static_cast<qsizetype>(label.size()) &&
                    key.compare(QByteArrayView(label.data(), static_cast<qsizetype>(label.size())),
                                Qt::CaseInsensitive) == 0 &&
                    !SetDigest(entry, a, text))
                    return false;
            }
        }
        blanks();
        if (at < line.size() && line[at] == ',') {
            ++at;
            continue;
        }
        if (at < line.size() && line[at] == '}') {
            ++at;
            break;
        }
        return false;
    }
    blanks();
    if (at != line.size() || skip)
        return false;
    entry.Format = TEntryFormat::Json;
    return named && !entry.Name.isEmpty() && entry.AlgorithmMask() != 0;
}

} // namespace

int UntaggedAlgorithm(qsizetype digits, unsigned preferred) {
    for (int a = 0; a < AlgorithmCount; ++a)
        if ((preferred >> a & 1u) && Algorithms[a].HexDigits == digits)
            return a;
    return AlgorithmOfHexLength(digits);
}

unsigned AlgorithmsNamedBy(QByteArrayView fileName) {
    const qsizetype slash = fileName.lastIndexOf('/');
    QByteArrayView name = fileName.sliced(slash + 1);
    const auto is = [](QByteArrayView s, const char* text) {
        return s.compare(text, Qt::CaseInsensitive) == 0;
    };
    const auto named = [&](QByteArrayView s) -> unsigned {
        if (is(s, "b3"))
            return 1u << AlgBLAKE3;
        if (is(s, "b2"))
            return 1u << AlgBLAKE2b;
        const int a = TagAlgorithm(s);
        return a < 0 ? 0u : 1u << a;
    };
    const auto chopSums = [](QByteArrayView s) {
        for (const char* end : {"sums", "sum"})
            if (s.size() > qsizetype(std::strlen(end)) &&
                s.last(qsizetype(std::strlen(end))).compare(end, Qt::CaseInsensitive) == 0)
                return s.chopped(qsizetype(std::strlen(end)));
        return s;
    };
    // "B3SUMS", "SHA3-256SUMS": the algorithm, then SUMS.
    if (const QByteArrayView stem = chopSums(name); stem.size() < name.size())
        if (const unsigned mask = named(stem))
            return mask;
    // "F.b3", "F.sha384", "list.sha3-256sum".
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return 0;
    const QByteArrayView suffix = name.sliced(dot + 1);
    if (const unsigned mask = named(suffix))
        return mask;
    const QByteArrayView stem = chopSums(suffix);
    return stem.size() < suffix.size() ? named(stem) : 0u;
}

unsigned TChecksumEntry::AlgorithmMask() const {
    unsigned mask = 0;
    for (int a = 0; a < AlgorithmCount; ++a) {
        if (!Digests[a].IsEmpty())
            mask |= 1u << a;
    }
    return mask;
}

namespace {

// The encoding of the session, when it is a legacy one Qt knows; none for UTF-8.
QByteArray SessionLegacyCodeset() {
    const QByteArray codeset = ::nl_langinfo(CODESET);
    if (codeset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
        codeset.compare("utf8", Qt::CaseInsensitive) == 0 || codeset.isEmpty())
        return {};
    // The C locale's ASCII says nothing of what a saved name holds.
    if (codeset == "ANSI_X3.4-1968" || codeset.compare("ASCII", Qt::CaseInsensitive) == 0)
        return {};
    return codeset;
}

} // namespace

TChecksumReader::TChecksumReader(TEntryFound entry, TMalformedFound malformed, unsigned preferred)
    : Entry_(std::move(entry)), Malformed_(std::move(malformed)), Preferred_(preferred), Legacy_("GB18030") {
    const QByteArray codeset = SessionLegacyCodeset();
    if (!codeset.isEmpty())
        Session_ = QStringDecoder(codeset.constData());
}

void TChecksumReader::Feed(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView piece = end < 0 ? bytes : bytes.first(end);
        if (!Skipping_ && Pending_.size() + piece.size() > MaxChecksumLine) {
            Skipping_ = true;
            Pending_.resize(0);
        }
        if (end < 0) {
            if (!Skipping_)
                Pending_.append(piece);
            return;
        }
        if (Skipping_) {
            Skipping_ = false;
            ++Line_;
            CloseBlock();
            Malformed_(Line_);
        } else if (Pending_.isEmpty()) {
            TakeLine(piece);
        } else {
            Pending_.append(piece);
            TakeLine(Pending_);
            Pending_.resize(0);
        }
        bytes = bytes.sliced(end + 1);
    }
}

void TChecksumReader::Finish() {
    if (Skipping_) {
        Skipping_ = false;
        ++Line_;
        CloseBlock();
        Malformed_(Line_);
    } else if (!Pending_.isEmpty()) {
        TakeLine(Pending_);
        Pending_.resize(0);
    }
    CloseBlock();
}

void TChecksumReader::TakeLine(QByteArrayView line) {
    ++Line_;
    if (Line_ == 1 && line.startsWith("\xEF\xBB\xBF"))
        line = line.sliced(3);
    if (line.endsWith('\r'))
        line.chop(1);
    if (TrimLeft(line).isEmpty())
        return;
    // No report line starts so: a JSON line goes straight to its parser.
    if (line.startsWith('{') && HashdeepColumns_.isEmpty()) {
        CloseBlock();
        TChecksumEntry entry;
        entry.Line = Line_;
        bool skip = false;
        if (ParseJsonLine(line, entry, skip))
            Entry_(entry);
        else if (!skip)
            Malformed_(Line_);
        return;
    }
    bool malformed = false;
    if (TakeReportLine(line, malformed)) {
        if (malformed)
            Malformed_(Line_);
        return;
    }
    if (line.startsWith("%%%%")) {
        if (line.startsWith("%%%% size,")) {
            HashdeepColumns_.clear();
            const QList<QByteArray> names = line.sliced(10).toByteArray().split(',');
            for (qsizetype i = 0; i + 1 < names.size(); ++i) {
                int column = -1;
                for (int a = 0; a < AlgorithmCount; ++a) {
                    if (!HashdeepColumn(a).isEmpty() && names[i] == HashdeepColumn(a))
                        column = a;
                }
                HashdeepColumns_.append(column);
            }
            if (names.isEmpty() || names.last() != "filename")
                HashdeepColumns_.clear();
        }
        return;
    }
    if (line.startsWith(';') || line.startsWith('#'))
        return;
    if (!HashdeepColumns_.isEmpty()) {
        TChecksumEntry entry;
        entry.Line = Line_;
        if (ParseHashdeep(line, entry))
            Entry_(entry);
        else
            Malformed_(Line_);
        return;
    }
    // Each format starts from an empty entry: one that fails half way may have set a digest.
    const QByteArrayView trimmed = TrimLeft(line);
    TChecksumEntry entry;
    entry.Line = Line_;
    bool found = ParseTagged(trimmed, entry);
    entry.Format = TEntryFormat::Tagged;
    for (int format = 1; !found && format < 3; ++format) {
        entry = TChecksumEntry{};
        entry.Line = Line_;
        found = format == 1 ? ParseUntagged(trimmed, entry) : ParseSfv(line, entry);
        entry.Format = format == 1 ? TEntryFormat::Untagged : TEntryFormat::Sfv;
    }
    if (found)
        Entry_(entry);
    else
        Malformed_(Line_);
}

// "HEX  NAME", "HEX *NAME" or, as coreutils also reads it, "HEX NAME" (a tab serves as the first
// space); the algorithm from the digest's length.
bool TChecksumReader::ParseUntagged(QByteArrayView line, TChecksumEntry& entry) {
    const bool escaped = line.startsWith('\\');
    if (escaped)
        line = line.sliced(1);
    qsizetype n = 0;
    while (n < line.size() && IsHex(line[n]))
        ++n;
    const int algorithm = UntaggedAlgorithm(n, Preferred_);
    if (algorithm < 0 || line.size() < n + 2 || (line[n] != ' ' && line[n] != '\t'))
        return false;
    QByteArrayView name = line.sliced(n + 1);
    if (name.size() == 1 || (name[0] != ' ' && name[0] != '*')) {
        if (Separator_ == TwoSpaces)
            return false;
        Separator_ = OneSpace;
    } else if (Separator_ != OneSpace) {
        Separator_ = TwoSpaces;
        name = name.sliced(1);
    }
    return SetDigest(entry, algorithm, line.first(n)) && SetName(entry, name, escaped);
}

// "size,hex,...,NAME" under the columns of the file's header; the name is the rest of the line,
// commas and all, as hashdeep writes it.
bool TChecksumReader::ParseHashdeep(QByteArrayView line, TChecksumEntry& entry) {
    qsizetype comma = line.indexOf(',');
    if (comma < 0 || !ParseDecimal(line.first(comma), entry.Size))
        return false;
    for (int column : std::as_const(HashdeepColumns_)) {
        const qsizetype start = comma + 1;
        comma = line.indexOf(',', start);
        if (comma < 0)
            return false;
        if (column >= 0 && !SetDigest(entry, column, line.sliced(start, comma - start)))
            return false;
    }
    entry.Format = TEntryFormat::Hashdeep;
    return SetName(entry, line.sliced(comma + 1), false) && entry.AlgorithmMask() != 0;
}

// True when the line is one of the report's; a digest line outside a block is malformed.
bool TChecksumReader::TakeReportLine(QByteArrayView line, bool& malformed) {
    malformed = false;
    const QList<TLabels>& labels = ReportLabels();
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (!line.startsWith(labels[i].Name))
            continue;
        CloseBlock();
        BlockOpen_ = true;
        Block_.Line = Line_;
        Block_.Format = TEntryFormat::Report;
        const QByteArrayView name = line.sliced(labels[i].Name.size());
        // Labels of ASCII alone (English) say nothing of the encoding: a name that is no UTF-8
        // was saved in a session of a legacy encoding, most likely the one reading it.
        QStringDecoder* decoder = labels[i].Legacy ? &Legacy_ : nullptr;
        if (labels[i].Ascii && Session_.isValid() && !IsValidUtf8(std::string_view(name.data(), name.size())))
            decoder = &Session_;
        if (!decoder) {
            Block_.Name = UpToNul(name).toByteArray();
        } else {
            decoder->resetState();
            Block_.Name = UpToNul(PathToBytes(decoder->decode(name))).toByteArray();
        }
        return true;
    }
    QByteArrayView hex;
    const int algorithm = DigestLine(line, hex);
    if (algorithm >= 0) {
        if (!BlockOpen_ || (!hex.isEmpty() && !SetDigest(Block_, algorithm, hex)))
            malformed = true;
        return true;
    }
    for (const TLabels& l : labels) {
        if (StartsWithAny(line, l.Failure)) {
            CloseBlock();
            return true;
        }
    }
    for (const TLabels& l : labels) {
        if (BlockOpen_ && line.startsWith(l.Size)) {
            Block_.Size = SizeOfLine(line.sliced(l.Size.size()));
            return true;
        }
        if (BlockOpen_ && line.startsWith(l.Modified)) {
            Block_.Time = TimeOfLine(line.sliced(l.Modified.size()), l.Date, Block_.OtherTime);
            return true;
        }
        if (StartsWithAny(line, l.Skipped))
            return true;
    }
    CloseBlock();
    return false;
}

// A block becomes an entry when it gave at least one digest.
void TChecksumReader::CloseBlock() {
    if (BlockOpen_ && Block_.AlgorithmMask() != 0 && !Block_.Name.isEmpty())
        Entry_(Block_);
    BlockOpen_ = false;
    Block_ = TChecksumEntry{};
}

bool ParseChecksumText(QByteArrayView text, TChecksumEntry& entry, unsigned preferred) {
    entry = TChecksumEntry{};
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    if (text.isEmpty() || text.contains('\n'))
        return false;
    const int algorithm = UntaggedAlgorithm(text.size(), preferred);
    if (algorithm >= 0 && SetDigest(entry, algorithm, text))
        return true;
    entry = TChecksumEntry{};
    bool found = false;
    TChecksumReader reader(
        [&](const TChecksumEntry& e) {
            entry = e;
            found = true;
        },
        [](int) {}, preferred);
    reader.Feed(text);
    reader.Finish();
    return found;
}

TChecksumList ParseChecksumFile(QByteArrayView data) {
    TChecksumList list;
    TChecksumReader reader([&](const TChecksumEntry& e) { list.Entries.append(e); },
                           [&](int line) { list.MalformedLines.append(line); });
    reader.Feed(data);
    reader.Finish();
    return list;
}

bool FeedChecksumReader(int fd, qint64 limit, TChecksumReader& reader, int& error,
                        const std::function<bool(QByteArrayView)>& piece) {
    error = 0;
    std::vector<char> buffer(65536);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0)
            break;
        total += n;
        if (total > limit) {
            error = EFBIG;
            return false;
        }
        const QByteArrayView bytes(buffer.data(), n);
        if (piece && !piece(bytes))
            return true;
        reader.Feed(bytes);
    }
    reader.Finish();
    return true;
}

QByteArrayView HashdeepColumn(int algorithm) {
    switch (Algorithms[algorithm].Id) {
    case CALG_MD5:
        return "md5";
    case CALG_SHA1:
        return "sha1";
    case CALG_SHA_256:
        return "sha256";
    default:
        return {};
    }
}

QByteArray HashdeepHeader(unsigned mask, QByteArrayView invokedFrom, QByteArrayView command) {
    QByteArray header = "%%%% HASHDEEP-1.0\n%%%% size,";
    for (int a = 0; a < AlgorithmCount; ++a) {
        if (mask >> a & 1u)
            header += HashdeepColumn(a).toByteArray() + ',';
    }
    header += "filename\n## Invoked from: " + invokedFrom.toByteArray() + "\n## $ " + command.toByteArray() +
              "\n## \n";
    return header;
}

QByteArray HashdeepLine(unsigned mask, std::int64_t size, QByteArrayView name,
                        const std::array<TDigestValue, AlgorithmCount>& digests) {
    if (name.contains('\n') || name.contains('\r'))
        return {};
    QByteArray line = QByteArray::number(static_cast<qlonglong>(size));
    for (int a = 0; a < AlgorithmCount; ++a) {
        if (mask >> a & 1u)
            line += ',' + PathToBytes(digests[a].Hex(false));
    }
    line += ',';
    line += name;
    line += '\n';
    return line;
}

bool EscapeName(QByteArrayView name, QByteArray& out) {
    out.clear();
    bool escaped = false;
    for (char c : name) {
        switch (c) {
        case '\\':
            out += "\\\\";
            escaped = true;
            break;
        case '\n':
            out += "\\n";
            escaped = true;
            break;
        case '\r':
            out += "\\r";
            escaped = true;
            break;
        default:
            out += c;
        }
    }
    return escaped;
}

QByteArray TagLine(int algorithm, QByteArrayView name, const TDigestValue& digest) {
    QByteArray escapedName;
    const bool escaped = EscapeName(name, escapedName);
    QByteArray line;
    if (escaped)
        line += '\\';
    line.append(QByteArrayView(Algorithms[algorithm].Label));
    line += " (";
    line += escapedName;
    line += ") = ";
    line += digest.Hex(false).toLatin1();
    line += '\n';
    return line;
}

QByteArray UntaggedLine(QByteArrayView name, const TDigestValue& digest) {
    QByteArray escapedName;
    const bool escaped = EscapeName(name, escapedName);
    QByteArray line;
    if (escaped)
        line += '\\';
    line += digest.Hex(false).toLatin1();
    line += "  ";
    line += escapedName;
    line += '\n';
    return line;
}

std::vector<std::uint32_t> GroupSameFiles(std::size_t count,
                                          const std::function<QByteArray(std::size_t)>& path) {
    constexpr std::uint32_t None = UINT32_MAX;
    struct TKey {
        dev_t Device;
        ino_t Inode;
        std::uint32_t Path;
    };
    // The stats are the cost here (a walk of each path, as long as opening it), and they wait on
    // nothing but the kernel: they are shared among the cores, each a stretch of the paths.
    std::vector<TKey> keys(count);
    const std::size_t threads =
        count < 4096 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const auto statRange = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            struct stat st {};
            keys[i] = ::stat(path(i).constData(), &st) == 0
                          ? TKey{st.st_dev, st.st_ino, static_cast<std::uint32_t>(i)}
                          : TKey{0, 0, None};
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(statRange, count * t / threads, count * (t + 1) / threads);
    statRange(0, count / threads);
    for (std::thread& helper : helpers)
        helper.join();
    std::erase_if(keys, [](const TKey& k) { return k.Path == None; });
    // Sorted rather than hashed: the keys are freed at once and cost less than a table's nodes.
    std::sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
        return a.Device != b.Device ? a.Device < b.Device
               : a.Inode != b.Inode ? a.Inode < b.Inode
                                    : a.Path < b.Path;
    });
    // Each path first points at the first path of its file, then the files are numbered in order.
    std::vector<std::uint32_t> group(count, None);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const bool same = k > 0 && keys[k].Device == keys[k - 1].Device && keys[k].Inode == keys[k - 1].Inode;
        group[keys[k].Path] = same ? group[keys[k - 1].Path] : keys[k].Path;
    }
    keys = {};
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < count; ++i)
        group[i] = group[i] == None || group[i] == i ? next++ : group[group[i]];
    return group;
}

} // namespace tavrin
