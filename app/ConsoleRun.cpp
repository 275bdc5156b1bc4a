#include "app/ConsoleRun.h"

#include "TavrinVersion.h"
#include "app/ChecksumRun.h"
#include "app/ConsoleProgress.h"
#include "hashrun/HashRun.h"
#include "hashrun/Intake.h"
#include "platform/PathCodec.h"
#include "utils/Language.h"
#include "utils/OptionSettings.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

// English source text; the Chinese one is in the zh catalogue.
constexpr char Usage[] = QT_TRANSLATE_NOOP(
    "ConsoleRun", "Usage: tavrin-cli [--tag] [--] PATH...\n"
                  "       tavrin-cli -c [--quiet] [--] FILE...\n"
                  "Prints MD5, SHA-1, SHA-256, SHA-512 and CRC-32 of each file; folders are expanded.\n"
                  "  -c, --check    verify the files listed in each checksum FILE (coreutils, BSD-tagged\n"
                  "                 or SFV lines, or a saved Tavrin report; - is standard input); relative\n"
                  "                 names are taken beside their checksum FILE\n"
                  "      --quiet    with --check, print only the failures\n"
                  "      --tag      print one line \"MD5 (NAME) = hex\" per digest instead of the report\n"
                  "  -h, --help     show this help\n"
                  "      --version  show the version\n");

// The usage text in the interface language.
QByteArray UsageText() {
    return QCoreApplication::translate("ConsoleRun", Usage).toUtf8();
}

// Ctrl-C during a folder scan ends the program within the next 64 directory entries.
struct TScanInterrupted {};

// Writes the report to standard output and a progress line to standard error (a terminal only).
class TConsoleSink final : public TConsoleSteps {
public:
    TConsoleSink(TWorkList& work, const TReportOptions& options) : Work_(work), Options_(options) {}

    void SynchronizeHeader(const TFileOutcome& file) override { Write(HeaderText(file, Options_)); }
    void SynchronizeOutcome(const TFileOutcome& outcome) override {
        const QString text = OutcomeText(outcome, Options_);
        if (text.isEmpty())
            return;
        Write(text);
        // Whoever reads the report through a pipe or on a terminal sees each file as soon as it is
        // done. A file or /dev/null gets the stream's own buffering, one write per buffer instead
        // of per file.
        if (FlushEachFile_)
            std::fflush(stdout);
    }
    void SynchronizeProBarTxt(std::int32_t index) override {
        {
            std::lock_guard lock(Work_.FileListLock);
            Count_ = static_cast<std::int32_t>(Work_.FileList.size());
        }
        TConsoleSteps::SynchronizeProBarTxt(index);
    }

private:
    void Draw() override { Progress_.Draw(Index_, Count_, Position_); }

    // A report text on lines of its own, with LF line ends.
    void Write(const QString& text) {
        ClearProgress();
        QByteArray bytes = PathToBytes(text);
        bytes.replace("\r\n", "\n");
        bytes += '\n';
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    }

    // True when standard output is read as it is written: a terminal, a pipe or a socket.
    static bool OutputIsLive() {
        struct stat st {};
        if (::fstat(STDOUT_FILENO, &st) != 0)
            return true;
        return ::isatty(STDOUT_FILENO) == 1 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    }

    TWorkList& Work_;
    const TReportOptions Options_;
    const bool FlushEachFile_ = OutputIsLive();
    std::int32_t Count_ = 0;
};

// The program's own file, for the settings beside it.
QByteArray ExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

} // namespace

int RunConsole(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // For the translators only; Qt sees no argument.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    InstallLanguage(SystemLanguage());

    QStringList paths;
    bool options = true;
    bool check = false;
    bool tag = false;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) {
                options = false;
            } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
                std::fputs(UsageText().constData(), stdout);
                return 0;
            } else if (std::strcmp(arg, "-c") == 0 || std::strcmp(arg, "--check") == 0) {
                check = true;
            } else if (std::strcmp(arg, "--tag") == 0) {
                tag = true;
            } else if (std::strcmp(arg, "--quiet") == 0) {
                quiet = true;
            } else if (std::strcmp(arg, "--version") == 0) {
                std::fputs("tavrin-cli " TAVRIN_VERSION "\n"
                           "Copyright (C) 2026 The Tavrin developers\n"
                           "License MIT <https://opensource.org/license/mit>.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n",
                           stdout);
                return 0;
            } else {
                std::fprintf(stderr, "tavrin-cli: unknown option %s\n%s", arg, UsageText().constData());
                return 2;
            }
            continue;
        }
        paths.append(PathFromBytes(std::string_view(arg)));
    }
    if (paths.isEmpty() || (check && tag) || (quiet && !check)) {
        std::fputs(UsageText().constData(), stderr);
        return 2;
    }
    if (check)
        return RunCheck(paths, quiet);

    // Every thread started from here on inherits the mask, so only sigwait below sees the signals.
    const sigset_t watched = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);

    TWorkList work;
    try {
        int entries = 0;
        AddPaths(work, paths, [&watched, &entries] {
            // A look every few entries is prompt enough and keeps the scan cheap.
            if (++entries % 64 != 0)
                return;
            const timespec zero{};
            siginfo_t info;
            const int s = sigtimedwait(&watched, &info, &zero);
            if (s == SIGINT || s == SIGTERM || s == SIGHUP)
                throw TScanInterrupted{};
        });
    } catch (const TScanInterrupted&) {
        // Tagged lines are for other tools to read: no report text among them.
        if (!tag)
            std::fputs(
                CancelText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8().constData(),
                stdout);
        return 130;
    }

    // The window's option states, read from its settings; nothing is written.
    const TReportOptions reportOptions = LoadConsoleOptions(PathFromBytes(ExecutablePath()));
    if (tag)
        return RunTagLines(work.FileList, reportOptions, watched);
    TConsoleSink sink(work, reportOptions);
    // A pool of our own, whose threads have ended when this returns.
    QThreadPool pool;
    const std::shared_ptr<THashTask> task = StartHashRun(pool, reportOptions, work, sink);
    sink.WaitForEnd(watched, *task);
    pool.waitForDone();
    if (sink.Cancelled(*task))
        return 130;
    return sink.Failures() > 0 ? 1 : 0;
}

} // namespace tavrin
