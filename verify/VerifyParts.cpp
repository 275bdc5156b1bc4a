#include "verify/VerifyParts.h"

#include "platform/PathCodec.h"
#include "platform/StandardStreams.h"

#include <QHashSeed>
#include <QThreadPool>

#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

// Hands each file's outcome on as it comes, and the progress over the whole check: `before` files
// were hashed by earlier runs, `total` by all of them. The end of the run wakes Wait.
class TDigestSink final : public THashRunSink {
public:
    TDigestSink(qsizetype count, qsizetype before, qsizetype total, TVerifySink& sink, TFileDone done)
        : Count_(count), Before_(before), Total_(total), Sink_(sink), Done_(std::move(done)) {}

    void SynchronizeHeader(const TFileOutcome& file) override { Sink_.Reading(file.Size); }
    void SynchronizeOutcome(const TFileOutcome& outcome) override {
        // The file the run stopped in has no outcome of its own.
        if (outcome.Kind != TFileOutcome::Cancelled)
            Done_(outcome.Index, outcome);
    }
    void SynchronizeProBarTxt(std::int32_t index) override {
        Index_ = index;
        Report();
    }
    void FileFailureProgressStep(const TRunState& run) override {
        Position_ = ClampPosition(RoundPosition(FileFailureFormula(run)));
        Report();
    }
    void BlockProgressStep(const TRunState& run) override {
        Position_ = ClampPosition(RoundPosition(BlockFormula(run)));
        Report();
    }
    bool EndOfRunStep(const TRunState&, bool mayContinue) override {
        std::lock_guard lock(M_);
        EndedEarly_ = !mayContinue;
        Ended_ = true;
        Cv_.notify_all();
        return true;
    }

    // Waits for the run's end; false when it stopped before the list's end.
    bool Wait() {
        std::unique_lock lock(M_);
        Cv_.wait(lock, [this] { return Ended_; });
        return !EndedEarly_;
    }

private:
    void Report() {
        Sink_.Progress(
            Before_ + Index_, Total_,
            static_cast<int>((Before_ * 100 + Position_ * Count_) / std::max<qsizetype>(Total_, 1)));
    }

    const qsizetype Count_, Before_, Total_;
    TVerifySink& Sink_;
    const TFileDone Done_;
    std::int32_t Index_ = 0;
    std::int64_t Position_ = 0;
    std::mutex M_;
    std::condition_variable Cv_;
    bool Ended_ = false, EndedEarly_ = false;
};

} // namespace

std::size_t NameHash(QByteArrayView name, std::size_t salt) {
    static const XXH64_hash_t seed = QHashSeed::globalSeed();
    return static_cast<std::size_t>(
        XXH3_64bits_withSeed(name.data(), static_cast<std::size_t>(name.size()), seed ^ salt));
}

// Hashes `paths` in order with the algorithms of `mask` through the report's run; `done` is called
// for each file on the run's thread; with `times` its outcome has the modification time. False
// when the task cancelled the run.
bool HashFiles(const QStringList& paths, unsigned mask, qsizetype before, qsizetype total, TVerifySink& sink,
               TVerifyTask& task, const TFileDone& done, bool times) {
    // Only the digests (and the time when asked): the header's other facts are not gathered.
    TReportOptions options = TReportOptions::DigestsOnly(mask);
    options.Time = times;

    TWorkList work;
    work.FileList.append(paths);
    TDigestSink steps(paths.size(), before, total, sink, done);
    QThreadPool pool;
    task.SetRun(StartHashRun(pool, options, work, steps));
    const bool finished = steps.Wait();
    pool.waitForDone();
    task.SetRun(nullptr);
    return finished && !task.IsCancelled();
}

// Feeds the file to `reader` as it is read, or returns false with an errno value. Standard input
// for "-". A regular file over the limit is refused before it is read, anything else as soon as
// it has passed it.
bool ReadChecksumFile(const QString& path, bool regularOnly, TChecksumReader& reader, const TVerifyTask& task,
                      int& error) {
    const bool stdinput = path == QStringLiteral("-") && !regularOnly;
    if (stdinput && StandardInputWasClosed()) {
        error = EBADF;
        return false;
    }
    // Not blocking at the open: a FIFO would wait there for a writer.
    const int fd = stdinput ? STDIN_FILENO
                            : ::open(PathToBytes(path).constData(),
                                     O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
        error = errno;
        return false;
    }
    error = 0;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (regularOnly && !(known && S_ISREG(st.st_mode)))
        error = NotRegularList;
    else if (known && S_ISREG(st.st_mode) && st.st_size > ChecksumFileLimit)
        error = EFBIG;
    if (error == 0)
        FeedChecksumReader(fd, ChecksumFileLimit, reader, error,
                           [&task](QByteArrayView) { return !task.IsCancelled(); });
    if (!stdinput)
        ::close(fd);
    return error == 0;
}

namespace {

// A list handed over as a descriptor (standard input, a shell's <(cmd)) has no folder of its own:
// the folder its path names is the system's, not the list's.
bool IsPipedList(const QString& checksumFile) {
    if (checksumFile == QStringLiteral("-") || checksumFile == QStringLiteral("/dev/stdin"))
        return true;
    for (const QLatin1StringView folder :
         {QLatin1StringView("/dev/fd/"), QLatin1StringView("/proc/self/fd/")}) {
        if (!checksumFile.startsWith(folder) || checksumFile.size() == folder.size())
            continue;
        const QStringView number = QStringView(checksumFile).sliced(folder.size());
        if (std::all_of(number.begin(), number.end(),
                        [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            return true;
    }
    return false;
}

} // namespace

// Where a checksum file's relative names are taken, as a prefix: its folder, or the folder asked
// for; empty for the working folder.
QByteArray NamePrefix(const QString& checksumFile, const TVerifyOptions& options) {
    if (options.FromFolder) {
        if (options.BaseFolder.isEmpty() || options.BaseFolder.endsWith('/'))
            return options.BaseFolder;
        return options.BaseFolder + '/';
    }
    if (IsPipedList(checksumFile))
        return {};
    const QByteArray bytes = PathToBytes(checksumFile);
    return bytes.first(bytes.lastIndexOf('/') + 1);
}

} // namespace tavrin
