#pragma once
// Opening paths longer than the system's PATH_MAX, which a plain open refuses with ENAMETOOLONG.
// A folder scan reaches such paths in trees nested deeply enough; their files must still be read.

namespace tavrin {

// Opens `path` with `flags` (those of open(2); no O_CREAT) by resolving it in pieces shorter than
// PATH_MAX, each relative to the folder the previous piece reached. Links are followed exactly as
// a single open would follow them. Returns the descriptor, or -1 with errno set (ENAMETOOLONG when
// one name alone is too long).
int OpenInPieces(const char* path, int flags);

// A plain open of `path`, and the open in pieces only when the path is too long for it.
int OpenLong(const char* path, int flags);

} // namespace tavrin
