#pragma once
// A folder audited against its manifest (any list the verifier reads, with the sizes and times a
// report or a JSON line gives): every file put in one class, and the manifest written anew with
// only what changed hashed. Neither console nor widgets: the sink words and shows.

#include "verify/Verifier.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace tavrin {

struct TAuditOptions {
    // Where relative names are taken, as the verifier takes them; the manifest must be a regular
    // file.
    TVerifyOptions Names;
    // The files and folders looked at for new files; empty: the folder the names are taken in (for
    // a manifest of absolute names, the folder they all share).
    QStringList Paths;
    bool EnterHidden = false; // folders whose names start with "." are entered too
    enum TMode : std::uint8_t {
        Check,  // classify only
        Update, // write the manifest anew, hashing only files whose size or times changed
        Rehash, // write it anew after hashing every file
    } Mode = Check;
    // Update and Rehash: the command line that hashdeep's header quotes.
    QByteArray Command;
};

struct TAuditFinding {
    enum TClass : std::uint8_t {
        Unchanged,
        Modified,
        Corrupted,
        Moved,
        New,
        Missing,
        Unreadable,
        ClassCount
    };
    TClass Class = Unchanged;
    // The name as listed; for a new or moved file its path, relative to the names' folder when
    // it lies below it.
    QByteArray Name;
    QByteArray From;    // a moved file's listed name
    QByteArray Tried;   // the path the file was read or looked for by
    int Line = 0;       // in the manifest; 0 for a new file
    int Error = 0;      // errno of Unreadable; 0 when the file changed while read
    QString Reason;     // why it could not be read, in the system's words
    bool Hashed = true; // false when an update kept the listed digests without reading the file
};

// The class's word on the console and in JSON: "unchanged", "modified", ...
const char* AuditClassName(TAuditFinding::TClass kind);

struct TAuditCounts {
    std::array<long long, TAuditFinding::ClassCount> Classes{};
    long long Malformed = 0;
    long long Duplicates = 0;
    bool BadManifest = false; // unreadable or empty: nothing was audited
    bool TooMany = false;
    bool Cancelled = false;
    // Update and Rehash: files hashed now (read to their end; not those that could not be read),
    // entries kept as listed, added and dropped; Written
    // when the manifest was replaced, else WriteError says why (-1: a name the format cannot
    // hold).
    long long Hashed = 0, Kept = 0, Added = 0, Dropped = 0;
    bool Written = false;
    int WriteError = 0;
    QByteArray Unwritable; // the name the format cannot hold

    bool AllUnchanged() const {
        for (int c = 1; c < TAuditFinding::ClassCount; ++c)
            if (Classes[static_cast<std::size_t>(c)] > 0)
                return false;
        return true;
    }
};

// Where the audit's findings go; calls come one at a time from the thread that runs Audit or
// from its hash run's thread.
class TAuditSink {
public:
    virtual ~TAuditSink() = default;
    // The counts of every class, once every file is classed and before the first finding.
    virtual void Counted(const TAuditCounts& counts) { (void)counts; }
    // One per file: the listed ones in the manifest's order, then the new ones in byte order.
    virtual void Finding(const TAuditFinding& finding) = 0;
    // The manifest could not be read (EFBIG: over the size limit; NotRegularList: no regular
    // file) or held no entry (error 0): nothing is audited.
    virtual void ManifestUnreadable(int error) = 0;
    virtual void Malformed(int line) = 0;
    // A name listed again on `line` (first on `first`): the later entry is passed over.
    virtual void Duplicate(int line, int first) = 0;
    virtual void Progress(long long done, long long total, int percent) {
        (void)done, (void)total, (void)percent;
    }
    virtual void Reading(std::int64_t size) { (void)size; }
};

// Audits the files of `manifest` and the paths of the options; with Update or Rehash replaces the
// manifest (whole or not at all) when the audit ran to its end. Blocks until done.
TAuditCounts Audit(const QString& manifest, const TAuditOptions& options, TAuditSink& sink,
                   TVerifyTask& task);

} // namespace tavrin
