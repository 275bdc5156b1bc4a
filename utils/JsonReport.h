#pragma once
// tavrin-cli --json: one JSON object per line per file, for scripts. The keys and their meaning
// are documented in the man page and stay stable.

#include "utils/FileOutcome.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tavrin {

// A file name's bytes as a JSON string, quotes included. Valid UTF-8 is written as it is (with
// JSON's escapes for quotes, backslashes and control characters); every byte that is not part of
// valid UTF-8 is written as the escape of the lone surrogate U+DC80..U+DCFF that carries it, as
// Python's "surrogateescape" does, so os.fsencode(json.loads(line)["path"]) gives the bytes back.
QByteArray JsonName(QByteArrayView name);
void AppendJsonName(QByteArray& out, QByteArrayView name);

// The object of an outcome, with its line feed: "path", then "size", "mtime" (ISO 8601, UTC) and
// "version" when known, and one key per computed digest ("md5", "sha1", "sha256", "sha512",
// "crc32", lower-case hex); or, for a file that could not be hashed, "error" ("open", "size",
// "read" or "changed"), "reason" in the system's words and "errno" when there is one. Empty for an
// outcome that ends nothing (opened, cancelled).
QByteArray JsonLine(const TFileOutcome& outcome);
// The same with the path given as bytes (the outcome's own is not read).
QByteArray JsonLine(const TFileOutcome& outcome, QByteArrayView path);
// The same appended to `out`, for writers of many lines into one buffer.
void AppendJsonLine(QByteArray& out, const TFileOutcome& outcome, QByteArrayView path);

} // namespace tavrin
