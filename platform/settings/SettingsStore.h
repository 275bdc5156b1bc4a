#pragma once
// The two stores of the window's settings: a profile file ("INI") beside the program, used only
// when it exists, and the per-user store under $XDG_CONFIG_HOME that stands in for a registry key.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace tavrin {

// A profile file with the semantics of the classic profile functions: sections and keys compared
// without regard to case; of duplicate sections or keys the first one counts. The file is read
// once, at the first read or write through the object; writes change only the bytes of their
// value and land in the file whole, through a temporary file and a rename.
// Settings are a few lines: a file larger than this is no settings file of ours, and is treated
// as one that cannot be read (left as it is, defaults used) without being read at all.
inline constexpr std::size_t SettingsFileLimit = 1 << 20;

class TIniFile {
public:
    explicit TIniFile(const QString& path); // a list path (see PathCodec.h)

    bool Exists() const;
    // Whether the file could be read, or does not exist yet (it reads as empty then).
    bool Readable() const;
    // The value's text (trimmed of blanks); none when the section or key is missing or the file
    // cannot be read.
    std::optional<QString> Lookup(const QString& section, const QString& key) const;
    // The value's text (trimmed of blanks), or `def` when the section or key is missing or the
    // file cannot be read.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal with an optional sign, or hexadecimal after "0x" (any case) or "$"; a value that is
    // not such a number, or does not fit 32 bits, gives `def`.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const; // integer != 0
    // Sets key=value in the section (the section is added at the end when missing), in memory
    // only. False when the file exists but cannot be read: nothing is then ever written to it.
    bool SetString(const QString& section, const QString& key, const QString& value);
    // Writes what was set, once and whole; true when nothing changed. False when the file cannot
    // be written (not a regular file, read-only, no room...); the old content then stays whole.
    bool Flush();
    // SetString, then Flush: the value is in the file at once.
    bool WriteString(const QString& section, const QString& key, const QString& value);

private:
    bool Load() const;

    enum class TState { Unread, Read, Unreadable };
    QString Path_;
    mutable TState State_ = TState::Unread;
    mutable QByteArray Data_;
    bool Changed_ = false;
};

// The per-user store: integer values directly under one key, in $XDG_CONFIG_HOME/Orvel.conf, in
// the "General" section of a profile file (the layout QSettings gives such a file). Read once per
// open; written once, at Close, changing only the bytes of the values set.
class TUserStore {
public:
    TUserStore();
    ~TUserStore();
    TUserStore(const TUserStore&) = delete;
    TUserStore& operator=(const TUserStore&) = delete;

    enum class TLookup { Missing, Integer, OtherType };

    // Opens for reading; false when the store does not exist, is not a regular file or cannot be
    // read.
    bool OpenRead();
    // Missing, a 32-bit decimal integer (into `value`), or a value of another type.
    TLookup ReadInteger(const QString& name, std::int32_t& value) const;
    // The value's text (trimmed of blanks); none when missing.
    std::optional<QString> ReadString(const QString& name) const;

    // Opens for writing, creating the store (and its folder) when missing; false when it is not a
    // regular file, is read-only or cannot be read: such a store is left as it is.
    bool OpenWrite();
    void WriteInteger(const QString& name, std::int32_t value);
    // A text on one line: line breaks in it become spaces.
    void WriteString(const QString& name, const QString& value);
    // Writes what was set, whole or not at all; false on failure.
    bool Close();

    // Where the store lives.
    static QString Path();

private:
    std::unique_ptr<TIniFile> File_;
};

} // namespace tavrin
