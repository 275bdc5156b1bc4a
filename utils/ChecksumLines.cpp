#include "ChecksumLines.h"

#include "PathCodec.h"

#include <QStringDecoder>

#include <optional>

namespace tavrin {

namespace {

// The label as Qt text.
QLatin1StringView Label(int algorithm) {
    const std::string_view label = Algorithms[algorithm].Label;
    return {label.data(), static_cast<qsizetype>(label.size())};
}

int HexLength(int algorithm) {
    return Algorithms[algorithm].HexDigits;
}

// Spellings of the tag of a BSD-tagged line, as coreutils, BSD and OpenSSL write them.
struct TTagName {
    const char* Name;
    int Algorithm;
};
constexpr TTagName TagNames[] = {
    {"MD5", AlgMD5},         {"SHA1", AlgSHA1},       {"SHA-1", AlgSHA1},    {"SHA256", AlgSHA256},
    {"SHA-256", AlgSHA256},  {"SHA2-256", AlgSHA256}, {"SHA512", AlgSHA512}, {"SHA-512", AlgSHA512},
    {"SHA2-512", AlgSHA512}, {"CRC32", AlgCRC32},     {"CRC-32", AlgCRC32},
};

int AlgorithmOfLength(qsizetype length) {
    return AlgorithmOfHexLength(length);
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllHex(QByteArrayView s) {
    for (char c : s) {
        if (!IsHex(c))
            return false;
    }
    return !s.isEmpty();
}

QString LowerHex(QByteArrayView s) {
    return QString::fromLatin1(s).toLower();
}

// Undoes the escapes of a name on a line that began with a backslash.
std::optional<QByteArray> Unescape(QByteArrayView s) {
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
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

std::optional<QByteArray> Name(QByteArrayView s, bool escaped) {
    if (s.isEmpty())
        return std::nullopt;
    if (escaped)
        return Unescape(s);
    return s.toByteArray();
}

QByteArrayView TrimLeft(QByteArrayView s) {
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t'))
        s = s.sliced(1);
    return s;
}

// "MD5 (NAME) = HEX", also "SHA256(NAME)= HEX" as OpenSSL writes it.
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
    int algorithm = -1;
    for (const TTagName& t : TagNames) {
        if (tag.compare(t.Name, Qt::CaseInsensitive) == 0)
            algorithm = t.Algorithm;
    }
    if (algorithm < 0)
        return false;
    const qsizetype hexLength = HexLength(algorithm);
    if (line.size() < open + 1 + hexLength)
        return false;
    const QByteArrayView hex = line.last(hexLength);
    QByteArrayView rest = line.sliced(open + 1, line.size() - open - 1 - hexLength);
    if (!AllHex(hex))
        return false;
    if (rest.endsWith(") = "))
        rest.chop(4);
    else if (rest.endsWith(")= "))
        rest.chop(3);
    else
        return false;
    const std::optional<QByteArray> name = Name(rest, escaped);
    if (!name)
        return false;
    entry.Name = PathFromBytes(*name);
    entry.Digests[algorithm] = LowerHex(hex);
    return true;
}

// "HEX  NAME" or "HEX *NAME"; the algorithm from the digest's length.
bool ParseUntagged(QByteArrayView line, TChecksumEntry& entry) {
    const bool escaped = line.startsWith('\\');
    if (escaped)
        line = line.sliced(1);
    qsizetype n = 0;
    while (n < line.size() && IsHex(line[n]))
        ++n;
    const int algorithm = AlgorithmOfLength(n);
    if (algorithm < 0 || line.size() < n + 3 || line[n] != ' ' || (line[n + 1] != ' ' && line[n + 1] != '*'))
        return false;
    const std::optional<QByteArray> name = Name(line.sliced(n + 2), escaped);
    if (!name)
        return false;
    entry.Name = PathFromBytes(*name);
    entry.Digests[algorithm] = LowerHex(line.first(n));
    return true;
}

// SFV: "NAME CRC32HEX"; the name may hold spaces.
bool ParseSfv(QByteArrayView line, TChecksumEntry& entry) {
    const qsizetype space = line.lastIndexOf(' ');
    if (space <= 0)
        return false;
    const QByteArrayView hex = line.sliced(space + 1);
    if (hex.size() != HexLength(AlgCRC32) || !AllHex(hex))
        return false;
    QByteArrayView name = line.first(space);
    while (name.endsWith(' ') || name.endsWith('\t'))
        name.chop(1);
    if (name.isEmpty())
        return false;
    entry.Name = PathFromBytes(name.toByteArray());
    entry.Digests[AlgCRC32] = LowerHex(hex);
    return true;
}

// The report's own lines. The labels are the report's, character for character.
const QString NameLabel = QStringLiteral("文件名称: ");
const QString SkippedLabels[] = {
    QStringLiteral("文件大小: "), QStringLiteral("文件版本: "), QStringLiteral("修改时间: "),
    QStringLiteral("计算时间: "), QStringLiteral("错误原因: "),
};
// Texts that end a file instead of its digests.
const QString FailureLabels[] = {
    QStringLiteral("打开失败: "),
    QStringLiteral("获取文件大小失败: "),
    QStringLiteral("读取失败: "),
    QStringLiteral("取消操作！"),
};

// "LABEL: hex" of a digest line: the algorithm and the hex, which may be empty (the digest
// failed); -1 when the line is no digest line.
int DigestLine(QStringView line, QStringView& hex) {
    for (int a = 0; a < AlgorithmCount; ++a) {
        const QLatin1StringView label = Label(a);
        if (line.startsWith(label) && line.sliced(label.size()).startsWith(u": ")) {
            hex = line.sliced(label.size() + 2);
            return a;
        }
    }
    return -1;
}

bool ReportHex(QStringView hex, int algorithm) {
    if (hex.size() != HexLength(algorithm))
        return false;
    for (QChar c : hex) {
        if (c.unicode() > 0x7f || !IsHex(static_cast<char>(c.unicode())))
            return false;
    }
    return true;
}

bool ValidUtf8(const QByteArray& data) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    return !decoder.hasError();
}

class TReportReader {
public:
    explicit TReportReader(TChecksumList& list) : List_(list) {}

    // True when the line is one of the report's; a digest line outside a block is malformed.
    bool Take(const QString& line, int lineNumber, bool& malformed) {
        malformed = false;
        if (line.startsWith(NameLabel)) {
            Close();
            Open_ = true;
            Block_.Name = line.sliced(NameLabel.size());
            Block_.Line = lineNumber;
            return true;
        }
        QStringView hex;
        const int algorithm = DigestLine(line, hex);
        if (algorithm >= 0) {
            if (!Open_ || (!hex.isEmpty() && !ReportHex(hex, algorithm)))
                malformed = true;
            else if (!hex.isEmpty())
                Block_.Digests[algorithm] = hex.toString().toLower();
            return true;
        }
        for (const QString& label : FailureLabels) {
            if (line.startsWith(label)) {
                Close();
                return true;
            }
        }
        for (const QString& label : SkippedLabels) {
            if (line.startsWith(label))
                return true;
        }
        Close();
        return false;
    }

    // A block becomes an entry when it gave at least one digest.
    void Close() {
        if (Open_ && Block_.AlgorithmMask() != 0 && !Block_.Name.isEmpty())
            List_.Entries.append(Block_);
        Open_ = false;
        Block_ = TChecksumEntry{};
    }

private:
    TChecksumList& List_;
    bool Open_ = false;
    TChecksumEntry Block_;
};

} // namespace

unsigned TChecksumEntry::AlgorithmMask() const {
    unsigned mask = 0;
    for (int a = 0; a < AlgorithmCount; ++a) {
        if (!Digests[a].isEmpty())
            mask |= 1u << a;
    }
    return mask;
}

TChecksumList ParseChecksumFile(const QByteArray& input) {
    QByteArray data = input;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const bool utf8 =
        ValidUtf8(data) || data.startsWith(NameLabel.toUtf8()) || data.contains('\n' + NameLabel.toUtf8());
    QStringDecoder legacy("GB18030");

    TChecksumList list;
    TReportReader report(list);
    int lineNumber = 0;
    for (qsizetype start = 0; start < data.size();) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        QByteArrayView line = QByteArrayView(data).sliced(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        if (TrimLeft(line).isEmpty())
            continue;

        const QString text =
            utf8 || !legacy.isValid() ? PathFromBytes(line.toByteArray()) : legacy.decode(line);
        bool malformed = false;
        if (report.Take(text, lineNumber, malformed)) {
            if (malformed)
                list.MalformedLines.append(lineNumber);
            continue;
        }
        if (line.startsWith(';') || line.startsWith('#'))
            continue;
        TChecksumEntry entry;
        entry.Line = lineNumber;
        const QByteArrayView trimmed = TrimLeft(line);
        if (ParseTagged(trimmed, entry) || ParseUntagged(trimmed, entry) || ParseSfv(line, entry))
            list.Entries.append(entry);
        else
            list.MalformedLines.append(lineNumber);
    }
    report.Close();
    return list;
}

bool EscapeName(const QByteArray& name, QByteArray& out) {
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

QByteArray TagLine(int algorithm, const QString& name, const QString& hex) {
    QByteArray escapedName;
    const bool escaped = EscapeName(PathToBytes(name), escapedName);
    QByteArray line;
    if (escaped)
        line += '\\';
    line.append(QByteArrayView(Algorithms[algorithm].Label));
    line += " (";
    line += escapedName;
    line += ") = ";
    line += hex.toLatin1();
    line += '\n';
    return line;
}

} // namespace tavrin
