#include "app/StdinInput.h"

#include "hashrun/SmallFiles.h"
#include "platform/TickCount.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrin {

namespace {

// No path is empty: opening it fails at once with ENOENT, whatever the working folder holds.
const QString StandIn;
const QString StdinName = QStringLiteral("-");

// Reads standard input to its end through the selected digests. Its size is the bytes read; its
// time is that of the file when standard input is one, none for a pipe or a terminal.
TFileOutcome HashStandardInput(const TFileOutcome& entry, const TReportOptions& options) {
    TFileOutcome o;
    o.Index = entry.Index;
    o.Path = StdinName;
    struct stat st {};
    if (options.Time && ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
        o.ModificationTime = st.st_mtim.tv_sec;
    TRunState run;
    StartDigests(run.Contexts, options);
    const std::uint32_t startTick = GetTickCount();
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            o.Kind = TFileOutcome::ReadFailed;
            o.Error = errno;
            for (THashContext& c : run.Contexts)
                HashRelease(c);
            return o;
        }
        if (n == 0)
            break;
        o.Size += n;
        for (int a = 0; a < AlgorithmCount; ++a)
            if (options.Calc[a])
                HashUpdate(run.Contexts[a], buffer.data(), static_cast<std::uint32_t>(n));
    }
    if (options.AnyAlgorithm())
        FinishDigests(run.Contexts, options, startTick, o);
    else
        o.Kind = TFileOutcome::NotHashed;
    return o;
}

} // namespace

bool MarkStandardInput(QStringList& paths) {
    bool any = false;
    for (QString& path : paths) {
        if (path == StdinName) {
            path = StandIn;
            any = true;
        }
    }
    return any;
}

void TStdinSink::SynchronizeOutcome(const TFileOutcome& outcome) {
    if (outcome.Kind != TFileOutcome::OpenFailed || outcome.Path != StandIn) {
        Inner_.SynchronizeOutcome(outcome);
        return;
    }
    const TFileOutcome input = HashStandardInput(outcome, Options_);
    Inner_.SynchronizeHeader(input);
    Inner_.SynchronizeOutcome(input);
    Hashed_ = input.Kind != TFileOutcome::ReadFailed;
}

void TStdinSink::FileFailureProgressStep(const TRunState& run) {
    if (Hashed_)
        Hashed_ = false;
    else
        Inner_.FileFailureProgressStep(run);
}

} // namespace tavrin
