#pragma once
// Linux file names are bytes and need not be UTF-8, while the work list and the report hold texts.
// This is the one place where they meet: valid UTF-8 decodes as usual and every byte that is not
// part of valid UTF-8 becomes a lone surrogate U+DC80..U+DCFF, so every name round-trips exactly.

#include <QByteArray>
#include <QString>

#include <string_view>

namespace tavrin {

QString PathFromBytes(std::string_view bytes);
inline QString PathFromBytes(const QByteArray& bytes) {
    return PathFromBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Inverse of PathFromBytes. Texts from elsewhere that hold an unpaired surrogate outside
// U+DC80..U+DCFF encode it as U+FFFD.
QByteArray PathToBytes(const QString& path);

} // namespace tavrin
