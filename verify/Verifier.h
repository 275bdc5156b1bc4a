#pragma once
// Verification of checksum files, shared by the window and tavrin-cli --check: the lists are read
// as a stream and kept compactly, relative names resolved, each listed file read once by the hash
// run with only the algorithms its entries need, and every entry's verdict handed to a sink in
// list order as soon as its file is done. Neither console nor widgets: the sink words and shows.

#include "verify/Signature.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tavrin {

class THashTask;
struct TFileOutcome;

struct TVerifyOptions {
    // Relative names are taken beside their checksum file (standard input's in the working
    // folder), so that a downloaded list checks from anywhere. With FromFolder they are taken
    // against BaseFolder instead, or the working folder when it is empty, as coreutils takes them.
    bool FromFolder = false;
    QByteArray BaseFolder;
    // Checksum files that are not regular files (a pipe, a folder, a device) are refused without
    // waiting for them: ListUnreadable gets NotRegularList. The window picks files, where a pipe
    // is a mistake; the console reads pipes on purpose.
    bool RegularListsOnly = false;
    // Each list's signature is looked for and checked, and only the signed text of a clearsigned
    // list is read; off, every list is read as it is.
    bool CheckSignatures = true;
    TSignatureKeys Keys{}; // trusted besides the user's own keyring
};

// ListUnreadable's error for a checksum file refused by RegularListsOnly.
inline constexpr int NotRegularList = -1;

struct TVerdict {
    enum TKind : std::uint8_t {
        Matched,
        Mismatched,
        Unreadable, // the file could not be read whole: Error and Reason say why
        Missing,    // the file does not exist (ENOENT at the open)
    };
    TKind Kind = Matched;
    QByteArrayView Name;     // as listed, unescaped; valid during the call
    QByteArray Tried;        // the path the file was read by
    int List = 0;            // the checksum file, an index into the list given to Verify
    int Line = 0;            // the entry's line in it, from 1
    unsigned Algorithms = 0; // bit a set for each algorithm compared (or to be compared)
    int Error = 0;           // errno of Unreadable and Missing; 0 when the file changed while read
    QString Reason;          // why it could not be read, in the system's words
};

// Where the verifier's findings go. Calls come one at a time, from the thread that runs Verify
// or from its hash run's thread.
class TVerifySink {
public:
    virtual ~TVerifySink() = default;
    // One per entry, in the order of the lists.
    virtual void Verdict(const TVerdict& verdict) = 0;
    // What a checksum file's signature says, once the file is read (ListEmpty may follow), before
    // its verdicts; only when signatures are checked.
    virtual void Signature(int list, const TSignatureVerdict& verdict) { (void)list, (void)verdict; }
    // A checksum file could not be read whole (EFBIG: over the size limit): nothing of it is
    // checked.
    virtual void ListUnreadable(int list, int error) = 0;
    // A checksum file was read but holds no entry.
    virtual void ListEmpty(int list) = 0;
    // A line that fits no format (or is too long).
    virtual void Malformed(int list, int line) = 0;
    // A checksum file took the check past the entries it can hold: it stops there.
    virtual void ListTooLong(int list) = 0;
    // A step of the hashing: `done` of `total` files, `percent` over all of them.
    virtual void Progress(long long done, long long total, int percent) {
        (void)done, (void)total, (void)percent;
    }
    // A listed file of `size` bytes is opened and about to be read.
    virtual void Reading(std::int64_t size) { (void)size; }
};

// Stops a check from any thread: Verify returns at the next block of the file being read.
class TVerifyTask {
public:
    void Cancel();
    bool IsCancelled() const { return Cancelled_.load(); }

    // The hash run in progress, cancelled along with the check.
    void SetRun(std::shared_ptr<THashTask> run);

private:
    std::atomic<bool> Cancelled_{false};
    std::mutex M_;
    std::shared_ptr<THashTask> Run_;
};

struct TVerifyCounts {
    long long Matched = 0;
    long long Mismatched = 0;
    long long Unreadable = 0; // Missing not included
    long long Missing = 0;
    long long Malformed = 0;
    bool BadList = false;   // a checksum file could not be read or held no entry
    bool TooMany = false;   // more entries than the check can hold: it stopped there
    bool Cancelled = false; // stopped by the task: some entries have no verdict
};

// Verifies every entry of the checksum files ("-" is standard input). Blocks until done.
TVerifyCounts Verify(const QStringList& checksumFiles, const TVerifyOptions& options, TVerifySink& sink,
                     TVerifyTask& task);

// Why a file's outcome gives no digests to compare, in the system's words: empty when every digest
// of `mask` was computed over the whole file.
QString OutcomeError(const TFileOutcome& outcome, unsigned mask);

// The name as sha256sum -c (coreutils 9.1) prints it: as it is, unless it holds a line feed,
// which would break the line; then escaped (backslash, LF and CR), behind a backslash.
QByteArray CheckedName(QByteArrayView name);

// The verdict's line as sha256sum -c prints it: "NAME: OK", "NAME: FAILED" or
// "NAME: FAILED open or read", with its line feed. The words are coreutils' own, in every language.
QByteArray VerdictLine(const TVerdict& verdict);

} // namespace tavrin
