#pragma once
// The two stores of the window's settings: a profile file ("INI") beside the program, used only
// when it exists, and the per-user store under $XDG_CONFIG_HOME that stands in for a registry key.

#include <QString>

#include <cstdint>
#include <memory>

class QSettings;

namespace tavrin {

// A profile file with the semantics of the classic profile functions: sections and keys compared
// without regard to case; of duplicate sections or keys the first one counts; every write lands
// in the file at once, and whole: the file is rewritten through a temporary file and a rename.
class TIniFile {
public:
    explicit TIniFile(const QString& path); // a list path (see PathCodec.h)

    bool Exists() const;
    // The value's text (trimmed of blanks), or `def` when the section or key is missing.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal with an optional sign, or hexadecimal after "0x" (any case) or "$"; a value that is
    // not such a number, or does not fit 32 bits, gives `def`.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const; // integer != 0
    // Sets key=value in the section (the section is added at the end when missing). False when
    // the file cannot be written; the old content then stays whole.
    bool WriteString(const QString& section, const QString& key, const QString& value);

private:
    QString Path_;
};

// The per-user store: integer values directly under one key, in $XDG_CONFIG_HOME/Orvel.conf.
class TUserStore {
public:
    TUserStore();
    ~TUserStore();
    TUserStore(const TUserStore&) = delete;
    TUserStore& operator=(const TUserStore&) = delete;

    enum class TLookup { Missing, Integer, OtherType };

    // Opens for reading; false when the store does not exist or cannot be read.
    bool OpenRead();
    // Missing, a 32-bit integer (into `value`), or a value of another type.
    TLookup ReadInteger(const QString& name, std::int32_t& value) const;

    // Opens for writing, creating the store when missing; false when that fails.
    bool OpenWrite();
    void WriteInteger(const QString& name, std::int32_t value);
    // Writes what was set, whole or not at all; false on failure.
    bool Close();

    // Where the store lives.
    static QString Path();

private:
    std::unique_ptr<QSettings> Settings_;
};

} // namespace tavrin
