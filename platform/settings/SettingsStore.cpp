#include "platform/settings/SettingsStore.h"

#include "platform/PathCodec.h"
#include "platform/TextFile.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view v) {
    while (!v.empty() && IsBlank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && IsBlank(v.back()))
        v.remove_suffix(1);
    return v;
}

QString Decode(std::string_view v) {
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

bool Matches(std::string_view name, const QString& wanted) {
    // A name of n UTF-16 units takes n to 3n bytes in UTF-8: a longer line is never decoded.
    const auto units = static_cast<std::size_t>(wanted.size());
    if (name.size() < units || name.size() > 3 * units)
        return false;
    return Decode(name).compare(wanted, Qt::CaseInsensitive) == 0;
}

// The whole file; false (with errno) when it cannot be read. Never blocks on a FIFO at the path,
// and refused unless it is a regular file of at most SettingsFileLimit bytes.
bool ReadAll(const QString& path, QByteArray& data, int& error) {
    return ReadWholeFile(PathToBytes(path).constData(), data, error, SettingsFileLimit);
}

// Where a key stands in the file, as byte offsets, so a write can change only that value.
struct TLocation {
    bool SectionFound = false;
    qsizetype InsertAt = 0; // a new key of the section goes here: after its last non-empty line
    bool KeyFound = false;
    qsizetype ValueStart = 0; // the raw value after '=', up to the line break
    qsizetype ValueEnd = 0;
    std::string_view Value; // trimmed
};

TLocation Locate(const QByteArray& data, const QString& section, const QString& key) {
    TLocation loc;
    const std::string_view all(data.constData(), static_cast<std::size_t>(data.size()));
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < all.size()) {
        const std::size_t nl = all.find('\n', pos);
        const std::size_t next = nl == std::string_view::npos ? all.size() : nl + 1;
        std::size_t end = nl == std::string_view::npos ? all.size() : nl;
        if (end > pos && all[end - 1] == '\r')
            --end;
        const std::string_view line = all.substr(pos, end - pos);
        const std::string_view t = Trim(line);
        if (!t.empty() && t.front() == '[') {
            if (inSection)
                break; // only the first matching section counts
            const std::size_t close = t.find(']');
            const std::string_view name =
                Trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1));
            if (Matches(name, section)) {
                inSection = true;
                loc.SectionFound = true;
                loc.InsertAt = static_cast<qsizetype>(next);
            }
        } else if (inSection && !t.empty()) {
            loc.InsertAt = static_cast<qsizetype>(next);
            const std::size_t eq = line.find('=');
            if (eq != std::string_view::npos && Matches(Trim(line.substr(0, eq)), key)) {
                loc.KeyFound = true;
                loc.ValueStart = static_cast<qsizetype>(pos + eq + 1);
                loc.ValueEnd = static_cast<qsizetype>(end);
                loc.Value = Trim(line.substr(eq + 1));
                return loc;
            }
        }
        pos = next;
    }
    return loc;
}

// A line break inside a written text would split it into lines of their own.
QByteArray OneLine(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('\r', ' ').replace('\n', ' ');
    return bytes;
}

bool IsHexDigit(char16_t c, unsigned& v) {
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    else
        return false;
    return true;
}

bool ParseInteger(const QString& text, std::int32_t& out) {
    QStringView s(text);
    if (s.startsWith(u"0x", Qt::CaseInsensitive) || s.startsWith(u'$')) {
        s = s.sliced(s.front() == u'$' ? 1 : 2);
        if (s.isEmpty())
            return false;
        std::uint64_t v = 0;
        for (const QChar c : s) {
            unsigned d = 0;
            if (!IsHexDigit(c.unicode(), d))
                return false;
            v = v * 16 + d;
            if (v > 0xFFFFFFFFu)
                return false;
        }
        // The 32-bit pattern: "$FFFFFFFF" is -1.
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    }
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    if (s.isEmpty())
        return false;
    std::int64_t v = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

} // namespace

TIniFile::TIniFile(const QString& path) : Path_(path) {}

bool TIniFile::Exists() const {
    struct stat st {};
    return ::stat(PathToBytes(Path_).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool TIniFile::Load() const {
    if (State_ == TState::Unread) {
        int error = 0;
        // A missing file reads as empty and may be created; one that cannot be read is never
        // written over.
        State_ = ReadAll(Path_, Data_, error) || error == ENOENT ? TState::Read : TState::Unreadable;
        if (State_ == TState::Unreadable)
            Data_.clear();
    }
    return State_ == TState::Read;
}

bool TIniFile::Readable() const {
    return Load();
}

std::optional<QString> TIniFile::Lookup(const QString& section, const QString& key) const {
    if (!Load())
        return std::nullopt;
    const TLocation loc = Locate(Data_, section, key);
    return loc.KeyFound ? std::optional<QString>(Decode(loc.Value)) : std::nullopt;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    return Lookup(section, key).value_or(def);
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t def) const {
    std::int32_t value = 0;
    return ParseInteger(ReadString(section, key, QString()), value) ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SetString(const QString& section, const QString& key, const QString& value) {
    if (!Load())
        return false;
    QByteArray& data = Data_;
    const TLocation loc = Locate(data, section, key);
    const QByteArray v = OneLine(value);
    const auto endsWithBreak = [&] { return data.isEmpty() || data.endsWith('\n'); };
    if (loc.KeyFound) {
        if (data.sliced(loc.ValueStart, loc.ValueEnd - loc.ValueStart) == v)
            return true; // already so, to the byte
        data.replace(loc.ValueStart, loc.ValueEnd - loc.ValueStart, v);
    } else if (loc.SectionFound) {
        QByteArray line;
        if (loc.InsertAt == data.size() && !endsWithBreak())
            line = "\r\n";
        line += OneLine(key) + '=' + v + "\r\n";
        data.insert(loc.InsertAt, line);
    } else {
        if (!endsWithBreak())
            data += "\r\n";
        data += '[' + OneLine(section) + "]\r\n" + OneLine(key) + '=' + v + "\r\n";
    }
    Changed_ = true;
    return true;
}

bool TIniFile::Flush() {
    if (State_ == TState::Unreadable)
        return false;
    if (!Changed_)
        return true;
    int error = 0;
    if (!WriteFileAtomically(Path_, Data_, error))
        return false;
    Changed_ = false;
    return true;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    return SetString(section, key, value) && Flush();
}

TUserStore::TUserStore() = default;
TUserStore::~TUserStore() = default;

QString TUserStore::Path() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is invalid and ignored, as the XDG base directories say.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = qEnvironmentVariable("HOME") + u"/.config"_qs;
    return base + u"/Orvel.conf"_qs;
}

namespace {
// The values stand directly under the key: the "General" section of the file.
const QString GENERAL = QStringLiteral("General");
} // namespace

bool TUserStore::OpenRead() {
    File_.reset();
    // Reading never creates the store, and never opens a FIFO or device, which could block.
    auto file = std::make_unique<TIniFile>(Path());
    if (!file->Exists() || !file->Readable())
        return false;
    File_ = std::move(file);
    return true;
}

TUserStore::TLookup TUserStore::ReadInteger(const QString& name, std::int32_t& value) const {
    if (!File_)
        return TLookup::Missing;
    const std::optional<QString> found = File_->Lookup(GENERAL, name);
    if (!found)
        return TLookup::Missing;
    const QString& text = *found;
    // Decimal only: anything else (a list, a text, a number too big) is another type.
    QStringView digits(text);
    if (digits.startsWith(u'-') || digits.startsWith(u'+'))
        digits = digits.sliced(1);
    std::int32_t n = 0;
    if (digits.isEmpty() || digits.startsWith(u'$') || digits.startsWith(u"0x", Qt::CaseInsensitive) ||
        !ParseInteger(text, n))
        return TLookup::OtherType;
    value = n;
    return TLookup::Integer;
}

std::optional<QString> TUserStore::ReadString(const QString& name) const {
    return File_ ? File_->Lookup(GENERAL, name) : std::nullopt;
}

bool TUserStore::OpenWrite() {
    File_.reset();
    const QString path = Path();
    // Only a regular file we may write is ever replaced; anything else stays as it is and is
    // never opened (a FIFO would block the window).
    int error = 0;
    if (!MayReplaceFile(path, error))
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    auto file = std::make_unique<TIniFile>(path);
    // One that exists but cannot be read is not written over.
    if (!file->Readable())
        return false;
    File_ = std::move(file);
    return true;
}

void TUserStore::WriteInteger(const QString& name, std::int32_t value) {
    if (File_)
        File_->SetString(GENERAL, name, QString::number(value));
}

void TUserStore::WriteString(const QString& name, const QString& value) {
    if (File_)
        File_->SetString(GENERAL, name, value);
}

bool TUserStore::Close() {
    if (!File_)
        return false;
    const bool ok = File_->Flush();
    File_.reset();
    return ok;
}

} // namespace tavrin
