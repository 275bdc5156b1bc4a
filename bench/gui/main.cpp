// tavrin-gui-bench PATH...: builds the main window with PATH... as its command line, shows it and
// waits for the run that starts at once. Prints one line: the wall time in seconds from before the
// window is built until the run has ended, and the longest time the window's event loop was held
// during the run. With BENCH_DROP set the window is built and shown with no paths, and PATH... are
// dropped on it once it is idle: the time is then from the drop to the end of the run, what a run
// costs in a window that is already open. With BENCH_LINES set (or BENCH_CASE_TOGGLE), also the
// number of lines in the report view; left out otherwise, as counting is no part of the run.
// With BENCH_COPY_SAVE=FILE, after the run: Copy, then Save to FILE, each timed to its end with the
// longest the event loop was held meanwhile (copy_s, copy_held_ms, save_s, save_held_ms).
// cpu_s is the CPU time of the whole process over the run (all its threads), window_cpu_s that of
// the window's thread alone; held_cpu_ms and held_wait_ms are, at most between two ticks, the
// window thread's own work and its wait for a core (the scheduler's run-queue time).
// peak_mib is the window process's peak resident memory (VmHWM) at the end of the run; with
// BENCH_COPY_SAVE, copy_save_peak_mib is the same after Copy and Save. With BENCH_FIND=TEXT, Find
// of TEXT (find_s, find_held_ms); with BENCH_CASE_TOGGLE, the toggle both ways (upcase_s,
// upcase_held_ms, ...); with BENCH_DELETE, Delete of the report's first half (delete_s,
// delete_held_ms). Each hold is the longest the event loop was held from the act until 50 ms after.
// Run it with QT_QPA_PLATFORM=offscreen; it measures, it does not judge.

#include "mainwindow/FormOrvel.h"
#include "mainwindow/LineView.h"
#include "mainwindow/ReportLines.h"
#include "platform/PathCodec.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The process's peak resident set in MiB, from the kernel's high-water mark; -1 when unknown.
double PeakMib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// The calling thread's time spent waiting on a run queue for a core, in nanoseconds, from the
// scheduler's statistics (the second field of /proc/self/task/TID/schedstat); 0 when unknown.
// The file stays open: a read per tick is a few microseconds.
qint64 RunQueueWait() {
    static const int fd = [] {
        const std::string path = "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/schedstat";
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }();
    char text[128];
    const ssize_t n = fd < 0 ? -1 : ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    long long running = 0, waiting = 0;
    return std::sscanf(text, "%lld %lld", &running, &waiting) == 2 ? waiting : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: tavrin-gui-bench PATH...\n");
        return 2;
    }
    // As in the program itself: the arguments are paths taken as raw bytes, and Qt sees none.
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths.append(tavrin::PathFromBytes(std::string_view(argv[i])));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrin-gui-bench"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const bool drop = qEnvironmentVariableIsSet("BENCH_DROP");
    // The process's CPU time over the run too (all its threads): on a shared machine the steadier figure.
    const auto processCpuNs = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    const auto threadCpuNs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    qint64 cpuStarted = processCpuNs(), cpuElapsed = -1;
    qint64 windowStarted = threadCpuNs(), windowElapsed = -1;
    QElapsedTimer timer;
    timer.start();
    tavrin::TFormOrvel form(drop ? QStringList() : paths);
    qint64 elapsed = -1;
    QObject::connect(&form, &tavrin::TFormOrvel::RunEnded, &app, [&] {
        elapsed = timer.nsecsElapsed();
        cpuElapsed = processCpuNs() - cpuStarted;
        windowElapsed = threadCpuNs() - windowStarted;
        QCoreApplication::quit();
    });
    form.show();
    if (drop) {
        // Whatever the start posted is done, and the window has been drawn, before the drop.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        timer.restart();
        cpuStarted = processCpuNs();
        windowStarted = threadCpuNs();
        form.WMDropFiles(paths);
    }
    // How long the event loop was held at most during the run: a timer that should fire every
    // 5 ms notes the longest gap between its ticks (a click waits that long to be seen).
    QElapsedTimer tick;
    qint64 longestGap = 0;
    // The window thread's own CPU time between two ticks, at most: on a busy machine a gap may be
    // the scheduler's, not the window's work; this one is the work alone.
    const auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    qint64 tickCpu = 0, longestCpu = 0;
    // The same for the time spent waiting for a core, from the scheduler: the rest of a gap is
    // the thread asleep (on a lock, or with nothing to do).
    qint64 tickWait = 0, longestWait = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // BENCH_HOLDS=MS also lists each gap over MS milliseconds on standard error, with when it
    // ended (seconds since the start), to tell where the long ones fall.
    const qint64 listOver = qEnvironmentVariableIntValue("BENCH_HOLDS") * qint64(1000000);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 cpuNow = threadCpu();
        const qint64 waitNow = RunQueueWait();
        if (tick.isValid()) {
            const qint64 gap = tick.nsecsElapsed();
            longestGap = std::max(longestGap, gap);
            longestCpu = std::max(longestCpu, cpuNow - tickCpu);
            longestWait = std::max(longestWait, waitNow - tickWait);
            if (listOver > 0 && gap > listOver) {
                const qint64 work = cpuNow - tickCpu, wait = waitNow - tickWait;
                std::fprintf(
                    stderr,
                    "hold %.1f ms (the window's work %.1f ms, waiting for a core %.1f ms, asleep %.1f ms) "
                    "ending at %.3f s\n",
                    static_cast<double>(gap) / 1e6, static_cast<double>(work) / 1e6,
                    static_cast<double>(wait) / 1e6, static_cast<double>(gap - work - wait) / 1e6,
                    static_cast<double>(timer.nsecsElapsed()) / 1e9);
            }
        }
        tick.start();
        tickCpu = cpuNow;
        tickWait = waitNow;
    });
    ticker.start(5);
    // The command line is taken, and the run's steps reach the window, through its event loop,
    // so the run cannot have ended before.
    if (elapsed < 0)
        QApplication::exec();
    ticker.stop();
    if (elapsed < 0) {
        elapsed = timer.nsecsElapsed();
        cpuElapsed = processCpuNs() - cpuStarted;
        windowElapsed = threadCpuNs() - windowStarted;
    }

    std::printf("wall_s=%.3f cpu_s=%.3f window_cpu_s=%.3f held_ms=%.0f held_cpu_ms=%.0f held_wait_ms=%.0f "
                "peak_mib=%.0f",
                static_cast<double>(elapsed) / 1e9, static_cast<double>(cpuElapsed) / 1e9,
                static_cast<double>(windowElapsed) / 1e9, static_cast<double>(longestGap) / 1e6,
                static_cast<double>(longestCpu) / 1e6, static_cast<double>(longestWait) / 1e6, PeakMib());
    // Lines as the report has them. The report is found as the window's only store of lines.
    if (qEnvironmentVariableIsSet("BENCH_LINES") || qEnvironmentVariableIsSet("BENCH_CASE_TOGGLE")) {
        const qsizetype lines = form.findChild<tavrin::TReportLines*>()->LineCount();
        std::printf(" lines=%lld", static_cast<long long>(lines));
    }
    // Runs `act` with the 5 ms timer going, then serves events until `done` says so (at once when
    // not given) and for 50 ms after, so that what the act left to the event loop (a repaint, a
    // search's answer) counts too. The longest gap between the timer's ticks is the act's hold.
    const auto held = [&](const std::function<void()>& act, const std::function<bool()>& done = {}) {
        longestGap = longestCpu = longestWait = 0;
        ticker.start(5);
        tick.start();
        tickCpu = threadCpu();
        tickWait = RunQueueWait();
        act();
        QElapsedTimer limit;
        limit.start();
        while (done && !done() && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
        ticker.stop();
        return static_cast<double>(longestGap) / 1e6;
    };
    // With BENCH_CASE_TOGGLE set: the time of the case toggle over the finished report, both ways.
    if (qEnvironmentVariableIsSet("BENCH_CASE_TOGGLE")) {
        QCheckBox* upcase = form.findChild<QCheckBox*>(QStringLiteral("CB_Upcase"));
        // The CPU time of the window's thread too: on a loaded machine it is the steadier figure.
        const auto cpu = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
        };
        for (const char* name : {"upcase", "lowcase"}) {
            double seconds = 0, cpuSeconds = 0;
            const double hold = held([&] {
                timer.restart();
                const double started = cpu();
                upcase->click();
                seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
                cpuSeconds = cpu() - started;
            });
            std::printf(" %s_s=%.3f %s_cpu_s=%.3f %s_held_ms=%.0f %s_held_cpu_ms=%.0f", name, seconds, name,
                        cpuSeconds, name, hold, name, static_cast<double>(longestCpu) / 1e6);
        }
    }
    // With BENCH_COPY_SAVE=FILE: Copy and Save of the finished report, as the buttons do them,
    // while the 5 ms timer goes on noting the longest gap.
    const QString savePath = qEnvironmentVariable("BENCH_COPY_SAVE");
    if (!savePath.isEmpty()) {
        QEventLoop wait;
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &wait, &QEventLoop::quit);
        QObject::connect(&form, &tavrin::TFormOrvel::ReportSaved, &wait, [&](int error) {
            if (error != 0)
                std::fprintf(stderr, "tavrin-gui-bench: the save failed: %d\n", error);
            wait.quit();
        });
        form.SaveDialogHook = [&](QString& path) {
            path = savePath;
            return true;
        };
        for (const char* name : {"copy", "save"}) {
            longestGap = longestCpu = longestWait = 0;
            tick.invalidate();
            ticker.start(5);
            timer.restart();
            // Both end through the event loop (a small report's copy within the click).
            bool ended = false;
            const auto quit = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                               [&] { ended = true; });
            const auto saved =
                QObject::connect(&form, &tavrin::TFormOrvel::ReportSaved, [&] { ended = true; });
            if (name[0] == 'c')
                form.Btn_CopyClick();
            else
                form.Btn_SaveClick();
            if (!ended)
                wait.exec();
            QObject::disconnect(quit);
            QObject::disconnect(saved);
            ticker.stop();
            std::printf(" %s_s=%.3f %s_held_ms=%.0f %s_held_cpu_ms=%.0f", name,
                        static_cast<double>(timer.nsecsElapsed()) / 1e9, name,
                        static_cast<double>(longestGap) / 1e6, name, static_cast<double>(longestCpu) / 1e6);
        }
    }
    if (!savePath.isEmpty())
        std::printf(" copy_save_peak_mib=%.0f", PeakMib());
    // With BENCH_FIND=TEXT, last: Find of TEXT in the finished report as the Find button does it, until the
    // view selects it (a large report is searched off the window's thread).
    if (const QString wanted = qEnvironmentVariable("BENCH_FIND"); !wanted.isEmpty()) {
        auto* view = form.findChild<tavrin::TLineView*>(QStringLiteral("RichEdit1"));
        form.findChild<QLineEdit*>(QStringLiteral("Ed_ComText"))->setText(wanted);
        // The process's CPU time too: the search's threads and the window's, the steadier figure on
        // a busy machine.
        const auto processCpu = [] {
            timespec t{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
        };
        qint64 found = -1;
        double startedCpu = 0, foundCpu = 0;
        const auto selected = QObject::connect(view, &tavrin::TLineView::SelectionChanged, [&] {
            if (found < 0 && view->HasSelection()) {
                found = timer.nsecsElapsed();
                foundCpu = processCpu();
            }
        });
        const double hold = held(
            [&] {
                startedCpu = processCpu();
                timer.restart();
                form.findChild<QPushButton*>(QStringLiteral("Btn_ComText"))->click();
            },
            [&] { return view->HasSelection(); });
        QObject::disconnect(selected);
        if (found < 0)
            found = timer.nsecsElapsed();
        std::printf(" find_s=%.3f find_cpu_s=%.3f find_found=%d find_held_ms=%.0f find_held_cpu_ms=%.0f",
                    static_cast<double>(found) / 1e9, foundCpu > 0 ? foundCpu - startedCpu : -1.0,
                    view->HasSelection() ? 1 : 0, hold, static_cast<double>(longestCpu) / 1e6);
    }
    // With BENCH_DELETE set, last, as it changes the report: Delete of the first half of the report's
    // lines, selected, through the view's menu; timed to the end of the call.
    if (qEnvironmentVariableIsSet("BENCH_DELETE")) {
        auto* view = form.findChild<tavrin::TLineView*>(QStringLiteral("RichEdit1"));
        const qsizetype lines = form.findChild<tavrin::TReportLines*>()->LineCount();
        view->SetSelection({0, 0}, {lines / 2, 0});
        QAction* erase = form.findChild<QAction*>(QStringLiteral("Pop_Clear"));
        double seconds = 0;
        const double hold = held([&] {
            timer.restart();
            erase->trigger();
            seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        });
        std::printf(" delete_s=%.3f delete_held_ms=%.0f delete_held_cpu_ms=%.0f delete_lines=%lld", seconds,
                    hold, static_cast<double>(longestCpu) / 1e6,
                    static_cast<long long>(lines - form.findChild<tavrin::TReportLines*>()->LineCount()));
    }
    std::printf("\n");
    // With BENCH_REPORT=FILE: the report as the view holds it, in UTF-8 with LF line ends, to
    // compare with tavrin-cli's output byte for byte.
    const QString reportPath = qEnvironmentVariable("BENCH_REPORT");
    if (!reportPath.isEmpty()) {
        QFile report(reportPath);
        if (!report.open(QIODevice::WriteOnly) ||
            report.write(form.ViewText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8()) < 0)
            return 1;
    }
    return 0;
}
