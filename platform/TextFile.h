#pragma once
// Text files as a user's tools expect them: in the locale's encoding, written whole or not at all.

#include <QByteArray>
#include <QString>

namespace tavrin {

// `text` in the encoding of the user's locale, without a byte-order mark. Characters the
// encoding lacks (in UTF-8: the stand-ins for name bytes that were not UTF-8) become '?'.
QByteArray EncodeForLocale(const QString& text);

// Whether the file at `path` may be replaced: true when nothing is there yet or it is a regular
// file we may write to. A folder (EISDIR), anything else that is not a regular file (EINVAL) and a
// read-only file (EACCES, also when no write bit is set at all) are refused, with `error`.
bool MayReplaceFile(const QString& path, int& error);

// Replaces the file at `path` with `data`: written to a temporary file in the same folder, flushed,
// then renamed over the old one, so a failure at any point leaves the old content whole. Refused
// as `MayReplaceFile` says. False with `error` (an errno value) on failure.
bool WriteFileAtomically(const QString& path, const QByteArray& data, int& error);

} // namespace tavrin
