#pragma once
// Calling the context-menu extension's registration entry points: in this process through the
// dynamic loader, or as root through pkexec and the registration helper, without waiting for it.

#include <QObject>
#include <QString>

#include <cstdint>

class QProcess;

namespace tavrin {

// Loads the library, calls its export (index 0 "DllUnregisterServer", 1 "DllRegisterServer") with
// no arguments, unloads it and returns the export's 32-bit result. -1 when the export is missing,
// and when the library cannot be loaded: then `loadFailed` is set and `loadError` holds the
// loader's reason.
std::int32_t CallLibraryExport(const QString& library, int index, bool& loadFailed, QString& loadError);

// How a run of the registration helper through pkexec ended.
struct TElevatedOutcome {
    enum TKind {
        Result,     // the entry point ran (or the helper failed): `Value` as from CallLibraryExport
        LoadFailed, // the helper could not load the library: `Text` is why
        NotRun      // declined, not authorised, or pkexec missing
    };
    TKind Kind = NotRun;
    std::int32_t Value = -1;
    // LoadFailed: why. Result 1: what the helper said on standard error of its refusal, if anything.
    QString Text;
};

// The outcome of a helper run from how it ended: whether it started, whether it crashed, its
// exit status and what it printed on standard output and on standard error.
TElevatedOutcome ElevatedOutcome(bool started, bool crashed, int exitCode, const QByteArray& output,
                                 const QByteArray& errors = {});

// One registration helper run at a time: "pkexec HELPER register|unregister DATA_FOLDER".
class TElevatedCall : public QObject {
    Q_OBJECT
public:
    explicit TElevatedCall(QObject* parent = nullptr);
    // A helper still running is left to finish on its own: it is root's, it cannot be stopped,
    // and its result lands on disk where the next start finds it.
    ~TElevatedCall() override;

    bool IsRunning() const { return Process_ != nullptr; }
    // Helpers left running by calls already destroyed; each deletes itself when it ends.
    static int LeftRunning();
    // Starts the helper unless one runs; `index` as for CallLibraryExport.
    bool Start(const QString& helper, int index, const QString& dataFolder);

Q_SIGNALS:
    void Finished(int index, const tavrin::TElevatedOutcome& outcome);

private:
    void Done(bool started, bool crashed, int exitCode);
    QProcess* Process_ = nullptr;
    int Index_ = 0;
};

} // namespace tavrin
