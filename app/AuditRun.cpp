/*
 * Runs one audit or manifest update and turns what it finds into console lines and an exit status.
 * RunAudit blocks the watched signals, lets a worker thread run Audit and waits; the worker
 * reports to the sink TConsoleFindings, which prints each finding as it comes. Both threads touch
 * the sink's Hashing_ flag, which decides whether a first Ctrl-C cancels the audit or quits at
 * once. The counts are read after the worker has been joined and give the summary and the status.
 */
#include "app/AuditRun.h"

#include "app/ConsoleProgress.h"
#include "platform/PathCodec.h"
#include "platform/SystemError.h"
#include "utils/JsonReport.h"

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace tavrin {

namespace {

void Write(QByteArrayView bytes, std::FILE* stream) {
    std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// Prints the findings: the classes' words are the console's own, in every language, so that
// scripts read them.
class TConsoleFindings final : public TAuditSink {
public:
    TConsoleFindings(const QString& manifest, bool json) : Manifest_(PathToBytes(manifest)), Json_(json) {}

    void Finding(const TAuditFinding& finding) override {
        // The progress line stands on standard error, which may be the same terminal, so it is
        // wiped before a finding goes to standard output.
        Progress_.Clear();
        if (Json_) {
            QByteArray line = "{\"class\":\"" + QByteArray(AuditClassName(finding.Class)) +
                              "\",\"path\":" + JsonName(finding.Name);
            if (finding.Class == TAuditFinding::Moved)
                line += ",\"from\":" + JsonName(finding.From);
            // Optional members are left out rather than written empty: no line when the number is
            // 0, no errno when it is 0. The member hashed appears when it is false, so a reader
            // takes its absence as hashed.
            if (finding.Line > 0)
                line += ",\"line\":" + QByteArray::number(finding.Line);
            if (finding.Class == TAuditFinding::Unreadable) {
                line += ",\"reason\":" + JsonName(finding.Reason.toUtf8());
                if (finding.Error != 0)
                    line += ",\"errno\":" + QByteArray::number(finding.Error);
            }
            if (!finding.Hashed)
                line += ",\"hashed\":false";
            Write(line + "}\n", stdout);
            return;
        }
        // JSON has returned by now, so an unchanged file has a line there and none here.
        if (finding.Class == TAuditFinding::Unchanged)
            return;
        // Pads the class word to 11 columns so that the names line up: a word of five letters gets
        // six blanks. A longer word would not be cut.
        QByteArray line =
            QByteArray(AuditClassName(finding.Class)).leftJustified(11, ' ') + CheckedName(finding.Name);
        switch (finding.Class) {
        case TAuditFinding::Moved:
            line += " (from " + CheckedName(finding.From) + ')';
            break;
        case TAuditFinding::Corrupted:
            line += " (changed without its time changing)";
            break;
        case TAuditFinding::Unreadable:
            line += " (" + finding.Reason.toUtf8() + ')';
            break;
        default:
            break;
        }
        Write(line + '\n', stdout);
    }
    void ManifestUnreadable(int error) override {
        Progress_.Clear();
        QByteArray why;
        // 0 is tested first because it is no errno: it stands for a manifest without entries.
        // NotRegularList and EFBIG get words of their own, and what remains is worded as a system
        // error.
        if (error == 0)
            why = "no entry found: not a manifest";
        else if (error == NotRegularList)
            why = "not a regular file";
        else if (error == EFBIG)
            why = "over 1 GiB or too many entries: refused";
        else
            why = SystemErrorText(error).toUtf8();
        std::fprintf(stderr, "tavrin-cli: %s: %s\n", Manifest_.constData(), why.constData());
    }
    void Malformed(int line) override {
        Progress_.Clear();
        std::fprintf(stderr, "tavrin-cli: %s: %d: improperly formatted line\n", Manifest_.constData(), line);
    }
    void Duplicate(int line, int first) override {
        Progress_.Clear();
        std::fprintf(stderr, "tavrin-cli: %s: %d: the name of line %d again; passed over\n",
                     Manifest_.constData(), line, first);
    }
    void Progress(long long done, long long total, int percent) override {
        // From here on RunWatchingSignals answers the first Ctrl-C with task.Cancel() instead of
        // _exit(130). The flag is atomic because the audit's thread sets it while the main thread
        // reads it.
        Hashing_.store(true);
        Progress_.Draw(done, total, percent);
    }
    void Reading(std::int64_t size) override {
        // Findings still in the stream's buffer are shown before a file of a block or more is
        // read; smaller files pass without a flush, which keeps the writes few.
        if (size >= HASH_BLOCK_SIZE)
            std::fflush(stdout);
    }

    bool Hashing() const { return Hashing_.load(); }
    void ClearProgress() { Progress_.Clear(); }

private:
    const QByteArray Manifest_;
    const bool Json_;
    TConsoleProgress Progress_;
    std::atomic<bool> Hashing_{false};
};

} // namespace

int RunAudit(const QString& manifest, const TAuditOptions& options, bool json) {
    // As --check: the audit on a thread of its own while this one waits for Ctrl-C.
    const sigset_t watched = WatchedSignals();
    // Must come before the worker is started, since a thread inherits the mask. Unblocked, the
    // SIGUSR1 that the worker raises at its end would kill the process instead of waking sigwait.
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    TConsoleFindings sink(manifest, json);
    TVerifyTask task;
    TAuditCounts counts;
    // Nothing is written before the audit's end: quitting at once leaves the manifest whole.
    RunWatchingSignals(watched, sink, task, [&] { counts = Audit(manifest, options, sink, task); });
    // A stopped audit returns before the summary, as its counts need not cover every file.
    if (counts.Cancelled)
        return 130;
    if (counts.BadManifest)
        return 2;

    // The counts: on standard output after the lines, on standard error after JSON.
    std::FILE* out = json ? stderr : stdout;
    QByteArray summary;
    // c is both the index into Classes and the enumerator, so the classes must run from 0 without
    // a gap and ClassCount must stay behind them. A class with a count of 0 is listed too.
    for (int c = 0; c < TAuditFinding::ClassCount; ++c) {
        summary += (c == 0 ? "" : ", ") + QByteArray::number(counts.Classes[static_cast<std::size_t>(c)]) +
                   ' ' + AuditClassName(static_cast<TAuditFinding::TClass>(c));
    }
    std::fprintf(out, "%s%s\n", json ? "tavrin-cli: " : "", summary.constData());
    if (counts.Malformed > 0)
        std::fprintf(stderr, "tavrin-cli: WARNING: %lld line%s of the manifest improperly formatted\n",
                     counts.Malformed, counts.Malformed == 1 ? " is" : "s are");
    // Update and Rehash both come here; a plain check writes no manifest and skips this part.
    if (options.Mode != TAuditOptions::Check) {
        const QByteArray name = PathToBytes(manifest);
        // WriteError is taken as an errno except for -1, which stands for a name with a line
        // break, held in Unwritable. The status is then 2 even if no file differed.
        if (!counts.Written) {
            const QByteArray why = counts.WriteError == -1
                                       ? "the name " + CheckedName(counts.Unwritable) +
                                             " holds a line break, which the format cannot carry"
                                       : SystemErrorText(counts.WriteError).toUtf8();
            std::fprintf(stderr, "tavrin-cli: %s: not written, left as it was: %s\n", name.constData(),
                         why.constData());
            return 2;
        }
        std::fprintf(out, "%s%s: %lld hashed, %lld kept, %lld added, %lld dropped\n",
                     json ? "tavrin-cli: " : "", name.constData(), counts.Hashed, counts.Kept, counts.Added,
                     counts.Dropped);
    }
    return counts.AllUnchanged() ? 0 : 1;
}

} // namespace tavrin
