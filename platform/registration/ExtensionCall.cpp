#include "platform/registration/ExtensionCall.h"

#include "platform/PathCodec.h"
#include "platform/registration/ExtensionRecord.h"

#include <QProcess>
#include <QStandardPaths>

#include <atomic>

namespace tavrin {

namespace {

// What pkexec exits with when it did not run the helper: dismissed, or not authorised.
enum : int { PkexecDismissed = 126, PkexecFailed = 127 };

} // namespace

std::int32_t CallLibraryExport(const QString& library, int index, bool& loadFailed, QString& loadError) {
    std::int32_t result = -1;
    std::string reason;
    const TExportCall call = CallExtensionExport(PathToBytes(library).toStdString(), index, result, reason);
    loadFailed = call == TExportCall::LoadFailed;
    if (loadFailed)
        loadError = QString::fromLocal8Bit(reason.data(), static_cast<qsizetype>(reason.size()));
    return call == TExportCall::Called ? result : -1;
}

TElevatedOutcome ElevatedOutcome(bool started, bool crashed, int exitCode, const QByteArray& output,
                                 const QByteArray& errors) {
    TElevatedOutcome outcome;
    if (!started || (!crashed && (exitCode == PkexecDismissed || exitCode == PkexecFailed)))
        return outcome;
    outcome.Kind = TElevatedOutcome::Result;
    if (crashed) {
        outcome.Value = 1;
        return outcome;
    }
    switch (exitCode) {
    case 0:
        outcome.Value = 0;
        break;
    case 1:
        outcome.Value = 1;
        // The helper and the library say why they refused (a link, a folder not root's).
        outcome.Text = QString::fromLocal8Bit(errors.left(4096)).trimmed();
        break;
    case HelperOtherResult: {
        bool ok = false;
        const int value = output.trimmed().toInt(&ok);
        outcome.Value = ok && value != 0 && value != 1 ? value : -1;
        break;
    }
    case HelperLoadFailed:
        outcome.Kind = TElevatedOutcome::LoadFailed;
        outcome.Text = QString::fromLocal8Bit(output.left(4096)).trimmed();
        break;
    case HelperNoExport:
        outcome.Value = -1;
        break;
    default: // usage, or anything else that went wrong in the helper
        outcome.Value = 1;
        break;
    }
    return outcome;
}

TElevatedCall::TElevatedCall(QObject* parent) : QObject(parent) {}

namespace {
std::atomic<int> LeftRunning_{0};
} // namespace

int TElevatedCall::LeftRunning() {
    return LeftRunning_;
}

TElevatedCall::~TElevatedCall() {
    if (!Process_)
        return;
    // Not killed and waited for (see the header): owned by nobody, it goes when it ends.
    Process_->disconnect(this);
    Process_->setParent(nullptr);
    ++LeftRunning_;
    connect(Process_, &QProcess::finished, Process_, &QObject::deleteLater);
    connect(Process_, &QObject::destroyed, [] { --LeftRunning_; });
}

bool TElevatedCall::Start(const QString& helper, int index, const QString& dataFolder) {
    if (Process_)
        return false;
    Index_ = index;
    Process_ = new QProcess(this);
    Process_->setProcessChannelMode(QProcess::SeparateChannels);
    Process_->setStandardInputFile(QProcess::nullDevice());
    connect(Process_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        Done(true, status == QProcess::CrashExit, exitCode);
    });
    connect(Process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Done(false, false, -1);
    });
    // Looked up on PATH like any command the user runs; argv only, no shell.
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        // Reported from the event loop, like any other end.
        QMetaObject::invokeMethod(
            this, [this] { Done(false, false, -1); }, Qt::QueuedConnection);
        return true;
    }
    Process_->start(
        pkexec, {helper, index == 0 ? QStringLiteral("unregister") : QStringLiteral("register"), dataFolder});
    return true;
}

void TElevatedCall::Done(bool started, bool crashed, int exitCode) {
    if (!Process_)
        return;
    const QByteArray output = started ? Process_->readAllStandardOutput() : QByteArray();
    const QByteArray errors = started ? Process_->readAllStandardError() : QByteArray();
    Process_->deleteLater();
    Process_ = nullptr;
    Q_EMIT Finished(Index_, ElevatedOutcome(started, crashed, exitCode, output, errors));
}

} // namespace tavrin
