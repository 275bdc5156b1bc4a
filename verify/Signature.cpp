/*
 * Decides whether a checksum list is signed, by whom, and which text of it may be used.
 * CheckListSignature reads the list once, collects the signature files beside it, and passes
 * minisign signatures to CheckMinisign and OpenPGP ones to a TOpenPgp that runs gpg and gpgv on
 * copies in a temporary folder. GnuPG's status lines become verdicts in ParseStatus, and Combined
 * reduces the verdicts to the one that is reported. For a clearsigned list the text handed back is
 * what GnuPG extracted, not the file's own bytes. LoadSignatureKeys supplies the user's keys
 * beforehand, and SignatureVerdictText words the result.
 */
#include "verify/Signature.h"

#include "platform/PathCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrin {

namespace {

// A keyring is read whole and handed to GnuPG as a copy: distribution keyrings are a few
// hundred kilobytes.
constexpr qint64 MaxKeyringBytes = qint64(64) << 20;
// Bounds what CheckMinisign reads from a path given as a key. A larger file is not decoded, and
// the given string itself is then tried as key text.
constexpr qint64 MaxKeyFileBytes = 4096;
// GnuPG's status lines for a few signatures are a few kilobytes.
constexpr qint64 MaxStatusBytes = qint64(1) << 20;

// Absent is kept apart from Failed because a missing signature file is the ordinary case and gives
// no verdict, while the other failures are reported.
enum class TRead { Absent, Read, NotRegular, TooLarge, Failed };

// Reads a regular file of at most `limit` bytes. Opened without blocking, so that a FIFO never
// waits for a writer; anything but a regular file is refused unread.
TRead ReadBounded(const QString& path, qint64 limit, QByteArray& bytes, int& error) {
    // O_NOCTTY keeps a terminal device named by mistake from becoming the controlling terminal,
    // since the type is known only after fstat on the open descriptor.
    const int fd = ::open(PathToBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Set for Absent as well as Failed: Keyrings words a missing keyring from it.
        error = errno;
        return errno == ENOENT || errno == ENOTDIR ? TRead::Absent : TRead::Failed;
    }
    struct stat st {};
    TRead result = TRead::Read;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        result = TRead::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        result = TRead::NotRegular;
    } else if (st.st_size > limit) {
        // Refused by its reported size, before any memory is taken for it. The loop below repeats
        // the test on the bytes really read.
        result = TRead::TooLarge;
    } else {
        // The reported size is only a first guess. A file that reports 0 but has content starts
        // with an empty buffer, which the loop grows to 4096 bytes or to limit + 1 if that is
        // less.
        bytes.resize(static_cast<qsizetype>(st.st_size));
        qsizetype have = 0;
        // The file may grow while it is read: one byte past the limit says so.
        for (;;) {
            // A full buffer must grow before the next read, because a request for 0 bytes returns
            // 0 and would look like the end of the file. With a limit of 4096 and a 4096-byte
            // file, the buffer grows to min(8192, 4097) = 4097. The next read then returns 0 and
            // the file is accepted, or returns 1 and it is TooLarge.
            if (have == bytes.size())
                bytes.resize(std::min<qsizetype>(std::max<qsizetype>(2 * have, 4096), limit + 1));
            const ssize_t n = ::read(fd, bytes.data() + have, static_cast<std::size_t>(bytes.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                result = TRead::Failed;
                break;
            }
            if (n == 0)
                break;
            have += n;
            if (have > limit) {
                result = TRead::TooLarge;
                break;
            }
        }
        // Drops the unused tail of the buffer, so that the size is the number of bytes read.
        bytes.resize(have);
    }
    ::close(fd);
    // A failed read leaves no partial content behind: bytes hold data only when the result is
    // Read.
    if (result != TRead::Read)
        bytes.clear();
    return result;
}

// Wording for signature files, hence "a signature" in the size message; Keyrings has its own text
// for that case. `error` is used only for Failed.
QString ReadProblem(TRead read, int error) {
    switch (read) {
    case TRead::NotRegular:
        return QStringLiteral("not a regular file");
    case TRead::TooLarge:
        return QStringLiteral("too large to be a signature");
    case TRead::Failed:
        return QString::fromLocal8Bit(std::strerror(error));
    default:
        return {};
    }
}

// The verdict for a check that came to no result. Strength ranks it below the verdicts GnuPG or
// minisign reached, so it shows only when nothing better was found, except where a caller returns
// it at once.
TSignatureVerdict Unchecked(const QString& file, const QString& reason) {
    TSignatureVerdict verdict;
    verdict.Kind = TSignatureVerdict::Unchecked;
    verdict.SignatureFile = file;
    verdict.Reason = reason;
    return verdict;
}

// NewOnly makes this fail on a name that exists, so a copy already handed to GnuPG cannot be
// overwritten. Callers need a fresh name for each file, which is what TOpenPgp::Next gives. A
// short write also returns false.
bool WriteFile(const QString& path, QByteArrayView bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
           file.write(bytes.data(), bytes.size()) == bytes.size();
}

// Lines as GnuPG's armour takes them: without the line end and trailing spaces.
QByteArrayView ArmourLine(QByteArrayView line) {
    // Only the view is shortened; the result still points into the caller's bytes and must not
    // outlive them.
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.chop(1);
    return line;
}

// No means a plain list, whose text is used as it stands. Yes means the text must come from GnuPG,
// and Malformed means none of it is used.
enum class TClearsigned { No, Yes, Malformed };

// A clearsigned list is one signed message, nothing else armoured before or after it: GnuPG would
// otherwise hand on the text of every message it finds, signed by whoever.
TClearsigned Clearsigned(QByteArrayView text) {
    // Matches the start of any armour header, so that keys and other kinds of block are counted in
    // `others`. Signed text cannot trip this by itself: clearsigning puts "- " before its lines
    // that begin with a dash.
    static constexpr QByteArrayView Begin("-----BEGIN PGP ");
    static constexpr QByteArrayView Message("-----BEGIN PGP SIGNED MESSAGE-----");
    static constexpr QByteArrayView Signature("-----BEGIN PGP SIGNATURE-----");
    int messages = 0, signatures = 0, others = 0;
    bool order = true;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        // Compared after the same trimming GnuPG does, otherwise a header followed by a space or
        // carriage return would be missed here yet honoured by GnuPG.
        const QByteArrayView line = ArmourLine(text.sliced(at, end - at));
        if (line.startsWith(Begin)) {
            if (line == Message)
                ++messages;
            else if (line == Signature) {
                ++signatures;
                // A signature block counts as in order only after exactly one message header.
                // Signature then message leaves order false, and message, signature, message ends
                // with messages at 2; both are Malformed.
                order = order && messages == 1;
            } else
                ++others;
        }
        // Steps over the line feed. For a last line without one, `end` is the size and the loop
        // ends.
        at = end + 1;
    }
    // Without a signed message header the file is a plain list, even if it holds other armour; the
    // order and the other counts then do not matter.
    if (messages == 0)
        return TClearsigned::No;
    return messages == 1 && signatures == 1 && others == 0 && order ? TClearsigned::Yes
                                                                    : TClearsigned::Malformed;
}

// A program of GnuPG's, run with the status lines on its standard output.
struct TGnupgRun {
    // Says only that the program exited normally, not that a signature was good. Status is to be
    // parsed only when this is true.
    bool Ran = false;
    QString Reason; // why it did not run to its end
    QByteArray Status;
};

// Runs one program to its end, polling about every 100 ms so that cancellation, the time limit and
// the output limit take effect while it works. The caller's thread blocks meanwhile. On any of
// these the process group is killed and Reason is set, with Ran left false.
TGnupgRun RunGnupg(const QString& program, const QStringList& arguments,
                   const std::function<bool()>& cancelled, int timeoutMs) {
    TGnupgRun run;
    QProcess process;
    // A group of its own, so that stopping it stops whatever it started and waits for too.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.setProgram(program);
    process.setArguments(arguments);
    // With no input to read, the program cannot wait for an answer from a terminal or from this
    // process.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Status lines are the same in every language; the user ids in them come as UTF-8.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start();
    if (!process.waitForStarted(timeoutMs)) {
        run.Reason = program + QStringLiteral(" could not be started");
        return run;
    }
    // Started after the program is up, so starting and running each get up to timeoutMs.
    QElapsedTimer timer;
    timer.start();
    // waitForFinished returns false both on its 100 ms timeout and when the process has already
    // ended, which is why the chain below also looks at the state and leaves the loop for
    // NotRunning.
    while (!process.waitForFinished(100)) {
        // Drained on each round, so that the size test sees the output as it grows instead of
        // after the end.
        run.Status += process.readAllStandardOutput();
        if (run.Status.size() > MaxStatusBytes)
            run.Reason = program + QStringLiteral(" said too much");
        else if (cancelled && cancelled())
            run.Reason = QStringLiteral("stopped");
        else if (timer.elapsed() > timeoutMs)
            run.Reason = program + QStringLiteral(" did not answer in time");
        else if (process.state() == QProcess::NotRunning)
            break;
        else
            continue;
        // A negative number addresses the whole group made by setpgid. The test for a positive pid
        // matters: kill with 0 would signal this program's own group.
        if (const qint64 pid = process.processId(); pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        // Reaches the direct child even if the group could not be signalled; the wait after it
        // collects the ended process before QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.Status += process.readAllStandardOutput();
    // The exit code is deliberately not consulted: gpg and gpgv exit with a non-zero code for a
    // bad signature or a missing key, and ParseStatus still has to read what they said.
    if (process.exitStatus() != QProcess::NormalExit) {
        run.Reason = program + QStringLiteral(" ended abnormally");
        return run;
    }
    run.Ran = true;
    return run;
}

// The status lines' texts escape bytes as %XX.
QString Unescaped(QByteArrayView text) {
    // Decoding can bring control characters back, "%0A" becoming a real line feed.
    // SignatureVerdictText replaces them before the name is shown.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toByteArray()));
}

// What GnuPG's status lines say of each signature, then of them all.
std::vector<TSignatureVerdict> ParseStatus(const QByteArray& status, const QString& file,
                                           bool keyringsTrusted) {
    std::vector<TSignatureVerdict> verdicts;
    struct TSig {
        QByteArray Result; // GOODSIG, BADSIG, EXPSIG, EXPKEYSIG, REVKEYSIG, ERRSIG
        QByteArray KeyId, Fingerprint, Trust;
        QString Signer;
        bool NoPublicKey = false;
    };
    std::vector<TSig> sigs;
    // Gives the entry that a status line belongs to, making one if a line arrives before any
    // NEWSIG. Call it anew for each line, since a later emplace_back may move the entries and
    // leave an old reference dangling.
    const auto current = [&]() -> TSig& {
        if (sigs.empty())
            sigs.emplace_back();
        return sigs.back();
    };
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("[GNUPG:] "))
            continue;
        // The prefix is 9 bytes long. "[GNUPG:] GOODSIG 0123456789ABCDEF Release Key" gives the
        // keyword GOODSIG and the arguments "0123456789ABCDEF Release Key".
        const QByteArray rest = line.sliced(9);
        const qsizetype space = rest.indexOf(' ');
        const QByteArray keyword = space < 0 ? rest : rest.first(space);
        const QByteArray args = space < 0 ? QByteArray() : rest.sliced(space + 1);
        const QList<QByteArray> fields = args.split(' ');
        if (keyword == "NEWSIG") {
            sigs.emplace_back();
        } else if (keyword == "GOODSIG" || keyword == "BADSIG" || keyword == "EXPSIG" ||
                   keyword == "EXPKEYSIG" || keyword == "REVKEYSIG" || keyword == "ERRSIG") {
            TSig& sig = current();
            // One result per signature: a second one belongs to a signature of its own.
            if (!sig.Result.isEmpty() && sig.Result != keyword)
                sig.Result = "CONFLICT";
            else
                sig.Result = keyword;
            sig.KeyId = fields.value(0);
            if (keyword == "ERRSIG") {
                // Field 5 of ERRSIG is the reason code, where 9 means the public key is missing.
                // Other codes leave NoPublicKey as it was, and without it the signature ends as
                // Unchecked.
                sig.NoPublicKey = fields.value(5) == "9";
                if (fields.value(6).size() >= 32)
                    sig.Fingerprint = fields.value(6);
            } else {
                // The user id is the rest of the line, spaces included, so it is cut from `args`
                // and not taken from `fields`. After a 16-digit key id the cut is at 17; when
                // nothing follows the id, min keeps it at 16 and the name is empty.
                sig.Signer = Unescaped(args.sliced(std::min(args.size(), sig.KeyId.size() + 1)));
            }
        } else if (keyword == "NO_PUBKEY") {
            current().NoPublicKey = true;
        } else if (keyword == "VALIDSIG") {
            // The primary key's fingerprint, else the signing key's.
            current().Fingerprint = fields.size() >= 10 ? fields.value(9) : fields.value(0);
        } else if (keyword.startsWith("TRUST_")) {
            current().Trust = keyword;
        }
    }
    // A signed message that is no detached signature, or no OpenPGP data at all.
    if (sigs.empty())
        verdicts.push_back(Unchecked(file, QStringLiteral("GnuPG found no signature it could check")));
    // One verdict per signature. An entry with no result, a CONFLICT, or an ERRSIG for another
    // reason than a missing key falls through to Unchecked, which also discards the signer and
    // fingerprint gathered so far.
    for (const TSig& sig : sigs) {
        TSignatureVerdict verdict;
        verdict.SignatureFile = file;
        verdict.Signer = sig.Signer;
        // The key id stands in when no VALIDSIG or ERRSIG line gave a fingerprint.
        verdict.Fingerprint = QString::fromLatin1(sig.Fingerprint.isEmpty() ? sig.KeyId : sig.Fingerprint);
        if (sig.Result == "GOODSIG") {
            // For the user's own keyring only full or ultimate trust counts. Marginal, undefined
            // or absent trust still means a correct signature, but gives Untrusted.
            const bool trusted =
                keyringsTrusted || sig.Trust == "TRUST_FULLY" || sig.Trust == "TRUST_ULTIMATE";
            verdict.Kind = trusted ? TSignatureVerdict::Trusted : TSignatureVerdict::Untrusted;
        } else if (sig.Result == "BADSIG") {
            verdict.Kind = TSignatureVerdict::Bad;
        } else if (sig.Result == "EXPSIG" || sig.Result == "EXPKEYSIG") {
            verdict.Kind = TSignatureVerdict::Expired;
        } else if (sig.Result == "REVKEYSIG") {
            verdict.Kind = TSignatureVerdict::Revoked;
        } else if (sig.Result == "ERRSIG" && sig.NoPublicKey) {
            verdict.Kind = TSignatureVerdict::UnknownKey;
        } else {
            verdict = Unchecked(file, QStringLiteral("GnuPG found no signature it could check"));
        }
        verdicts.push_back(verdict);
    }
    return verdicts;
}

// How much a verdict proves: a signature the user trusts proves the list whatever the others say,
// unless one of them is bad.
int Strength(TSignatureVerdict::TKind kind) {
    // Only the order of the numbers matters. Bad falls into the default with 0, which does no harm
    // because Combined returns a Bad verdict before it compares strengths.
    switch (kind) {
    case TSignatureVerdict::Trusted:
        return 6;
    case TSignatureVerdict::Untrusted:
        return 5;
    case TSignatureVerdict::Revoked:
        return 4;
    case TSignatureVerdict::Expired:
        return 3;
    case TSignatureVerdict::UnknownKey:
        return 2;
    case TSignatureVerdict::Unchecked:
        return 1;
    default:
        return 0;
    }
}

// Any Bad verdict wins outright; otherwise the strongest does, and the first among equals.
// Untrusted (5) from the user's keyring with Trusted (6) from a named one gives Trusted, and
// UnknownKey (2) with Expired (3) gives Expired. No verdicts at all give a default-constructed
// one.
TSignatureVerdict Combined(const std::vector<TSignatureVerdict>& verdicts) {
    if (verdicts.empty())
        return {};
    for (const TSignatureVerdict& v : verdicts) {
        if (v.Kind == TSignatureVerdict::Bad)
            return v;
    }
    return *std::max_element(verdicts.begin(), verdicts.end(), [](const auto& a, const auto& b) {
        return Strength(a.Kind) < Strength(b.Kind);
    });
}

// An empty GNUPGHOME counts as unset. The path is only tested for existence in Check; gpg finds
// its home itself, through the environment RunGnupg passes on.
QString GnupgHome() {
    const QString home = qEnvironmentVariable("GNUPGHOME");
    return home.isEmpty() ? QDir::homePath() + QStringLiteral("/.gnupg") : home;
}

// The OpenPGP signatures of one list, checked with the user's keyring (trust as the user set it)
// and with the keyrings the user named (every key trusted). `data` is the list's file and `text`,
// for a clearsigned list, gets its signed text.
class TOpenPgp {
public:
    TOpenPgp(const QTemporaryDir& dir, const TSignatureKeys& keys, const std::function<bool()>& cancelled,
             int timeoutMs)
        : Dir_(dir), Keys_(keys), Cancelled_(cancelled), TimeoutMs_(timeoutMs) {}

    // A detached signature of the bytes in `data`.
    TSignatureVerdict Detached(const QString& shown, const QString& signature, const QString& data) {
        // The same files are given twice because gpg needs a command before them, while gpgv takes
        // the files alone.
        return Check(shown, {QStringLiteral("--verify"), signature, data}, {signature, data}, nullptr);
    }
    // A clearsigned list: its signed text goes to `text`.
    TSignatureVerdict Clearsigned(const QString& shown, const QString& list, QByteArray& text) {
        return Check(shown, {QStringLiteral("--decrypt"), list}, {list}, &text);
    }

private:
    // Runs gpg when the user has a GnuPG folder, and gpgv when keyrings were named or there is no
    // such folder, so one or both run. A keyring problem or a run that does not finish makes the
    // whole check Unchecked at once, whatever an earlier run found. `text` is null for a detached
    // signature; otherwise it must point to a null QByteArray, since isNull() is how a missing
    // text is recognised.
    TSignatureVerdict Check(const QString& shown, const QStringList& gpgArgs, const QStringList& gpgvFiles,
                            QByteArray* text) {
        std::vector<TSignatureVerdict> verdicts;
        QString keyringProblem;
        const QStringList keyrings = Keyrings(keyringProblem);
        if (!keyringProblem.isEmpty())
            return Unchecked(shown, keyringProblem);
        // The user's own keyring, when there is one (GnuPG would make one in a home without it);
        // the keyrings the user named; without either, an empty one, for the signer's key id.
        const bool ownKeyring = QFileInfo(GnupgHome()).isDir();
        if (ownKeyring) {
            // The signed text needs a file of its own because standard output carries the status
            // lines. Mixed together, a line of the list could be read as a status line.
            const QString out = Next(QStringLiteral("signed"));
            QStringList args{QStringLiteral("--batch"), QStringLiteral("--no-tty"),
                             QStringLiteral("--status-fd"), QStringLiteral("1"),
                             QStringLiteral("--no-auto-key-retrieve")};
            if (text)
                args << QStringLiteral("--output") << out;
            // No retrieval of keys was asked for above, so an unknown signer is reported as such
            // and not looked up on the network.
            const TGnupgRun run = RunGnupg(QStringLiteral("gpg"), args + gpgArgs, Cancelled_, TimeoutMs_);
            if (!run.Ran)
                return Unchecked(shown, run.Reason);
            verdicts.push_back(Combined(ParseStatus(run.Status, shown, false)));
            if (text)
                TakeText(out, *text);
        }
        if (!ownKeyring || !keyrings.isEmpty()) {
            const QString out = Next(QStringLiteral("signed"));
            // The temporary folder as home keeps gpgv away from the user's own GnuPG folder.
            QStringList args{QStringLiteral("--homedir"), Dir_.path(), QStringLiteral("--status-fd"),
                             QStringLiteral("1")};
            // The fallback to an empty keyring is made on this copy, so that `keyrings` still
            // tells below whether the user named any.
            QStringList used = keyrings;
            if (used.isEmpty()) {
                used.append(Next(QStringLiteral("empty")));
                WriteFile(used.back(), {});
            }
            for (const QString& keyring : used)
                args << QStringLiteral("--keyring") << keyring;
            if (text)
                args << QStringLiteral("--output") << out;
            const TGnupgRun run = RunGnupg(QStringLiteral("gpgv"), args + gpgvFiles, Cancelled_, TimeoutMs_);
            if (!run.Ran)
                return Unchecked(shown, run.Reason);
            verdicts.push_back(Combined(ParseStatus(run.Status, shown, !keyrings.isEmpty())));
            // The text from gpg is kept when there is one; gpgv's is taken only if gpg did not run
            // or left none.
            if (text && text->isNull())
                TakeText(out, *text);
        }
        // GnuPG hands on the signed text whatever the signature says; without it nothing is read.
        if (text && text->isNull())
            return Unchecked(shown, QStringLiteral("GnuPG gave no signed text"));
        return Combined(verdicts);
    }

    // A text that is missing, unreadable or over the limit becomes a null array, which Check
    // reports as no signed text.
    static void TakeText(const QString& path, QByteArray& text) {
        int error = 0;
        if (ReadBounded(path, MaxSignedListBytes, text, error) != TRead::Read)
            text = QByteArray();
    }

    // The counter is shared by all stems, so no name comes twice. With the user's own folder and
    // one binary keyring the names are keyring1.gpg, signed2 for gpg and signed3 for gpgv.
    QString Next(const QString& stem) { return Dir_.filePath(stem + QString::number(++Count_)); }

    // Copies of the keyrings the user named, binary: gpgv takes no armour, and a FIFO named by
    // mistake must not hold it up.
    QStringList Keyrings(QString& problem) {
        // Copies are made on the first call only, and later signatures of the same list reuse
        // them. A problem is remembered too and returned again without another try.
        if (Copied_) {
            problem = KeyringProblem_;
            return KeyringCopies_;
        }
        Copied_ = true;
        for (const QString& keyring : Keys_.Keyrings) {
            QByteArray bytes;
            int error = 0;
            const TRead read = ReadBounded(keyring, MaxKeyringBytes, bytes, error);
            // A keyring that cannot be read fails the check and is not skipped: skipped, the
            // signatures of its keys would be reported as made by an unknown key.
            if (read != TRead::Read) {
                problem =
                    QStringLiteral("keyring %1: %2")
                        .arg(keyring, read == TRead::Absent     ? QString::fromLocal8Bit(std::strerror(error))
                                      : read == TRead::TooLarge ? QStringLiteral("too large")
                                                                : ReadProblem(read, error));
                KeyringProblem_ = problem;
                return {};
            }
            const QString copy = Next(QStringLiteral("keyring")) + QStringLiteral(".gpg");
            // Armour is recognised only when its header opens the file, after white space. The
            // header has 36 characters, so 64 bytes are enough to hold it. The views here point
            // into temporaries that live until the end of this condition; kept in a variable, they
            // would dangle.
            if (ArmourLine(bytes.trimmed().first(std::min<qsizetype>(bytes.trimmed().size(), 64)))
                    .startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----")) {
                const QString armoured = Next(QStringLiteral("armoured"));
                WriteFile(armoured, bytes);
                const TGnupgRun run = RunGnupg(
                    QStringLiteral("gpg"),
                    {QStringLiteral("--batch"), QStringLiteral("--no-tty"), QStringLiteral("--homedir"),
                     Dir_.path(), QStringLiteral("--output"), copy, QStringLiteral("--dearmor"), armoured},
                    Cancelled_, TimeoutMs_);
                // gpg may exit normally and yet convert nothing, so the presence of the output
                // file is what shows success.
                if (!run.Ran || !QFileInfo::exists(copy)) {
                    problem = QStringLiteral("keyring %1: not an OpenPGP key").arg(keyring);
                    KeyringProblem_ = problem;
                    return {};
                }
            } else {
                WriteFile(copy, bytes);
            }
            KeyringCopies_.append(copy);
        }
        return KeyringCopies_;
    }

    // These three are borrowed from CheckListSignature, so the folder, the keys and the callback
    // must outlive this object.
    const QTemporaryDir& Dir_;
    const TSignatureKeys& Keys_;
    const std::function<bool()>& Cancelled_;
    // Applies to each program run separately, not to the check as a whole.
    const int TimeoutMs_;
    int Count_ = 0;
    bool Copied_ = false;
    QStringList KeyringCopies_;
    QString KeyringProblem_;
};

// --- minisign ---------------------------------------------------------------------------------

constexpr qsizetype KeyIdBytes = 8;
// Both records begin with a two-byte algorithm tag and the key id. With Ed25519's sizes a key is 2
// + 8 + 32 = 42 bytes and a signature 2 + 8 + 64 = 74.
constexpr qsizetype PublicKeyBytes = 2 + KeyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr qsizetype SignatureBytes = 2 + KeyIdBytes + crypto_sign_BYTES;

// Raw bytes as decoded: the id in file order, for comparison with the one in a signature, and the
// bare Ed25519 key without tag or id.
struct TMinisignKey {
    QByteArray KeyId;
    QByteArray Key;
};

// Strict base64: empty when the text is not.
QByteArray FromBase64(const QByteArray& text) {
    // Errors and an empty text both give an empty array; the callers' size checks refuse either.
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return result ? result.decoded : QByteArray();
}

// A key's base64 line, or the key file that holds it after its comment.
bool DecodeKey(QByteArrayView text, TMinisignKey& key) {
    // The first line that is neither empty nor a comment decides: if it is not a key, later lines
    // are not tried. `key` is filled only when the result is true.
    for (const QByteArray& raw : text.toByteArray().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith("untrusted comment:"))
            continue;
        const QByteArray decoded = FromBase64(line);
        if (decoded.size() != PublicKeyBytes || !decoded.startsWith("Ed"))
            return false;
        key.KeyId = decoded.sliced(2, KeyIdBytes);
        key.Key = decoded.sliced(2 + KeyIdBytes);
        return true;
    }
    return false;
}

// minisign shows a key id as a little-endian number in hexadecimal.
QString KeyIdText(QByteArray id) {
    // Works on its own copy. The bytes 01 02 03 04 05 06 07 08 are shown as 0807060504030201.
    std::reverse(id.begin(), id.end());
    return QString::fromLatin1(id.toHex().toUpper());
}

// A path on one line of a report: line ends shown as escapes.
QString OneLine(QString path) {
    if (!path.contains(u'\n') && !path.contains(u'\r'))
        return path;
    // Backslashes are doubled first; done last, this would also double those of the new \n and \r
    // escapes. Paths without a line end are returned as they are, backslashes included.
    return path.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
}

} // namespace

// Checks a minisign signature of `data`: parses its four lines, finds the given key with the same
// id, then verifies the data and the trusted comment. SignatureFile is left empty, as the file's
// name is not known here, and the caller fills it in.
TSignatureVerdict CheckMinisign(QByteArrayView data, QByteArrayView signature, const QStringList& keys) {
    // Returns 1 when the library is already initialised, so repeated calls are fine and only a
    // negative result is a failure.
    if (sodium_init() < 0)
        return Unchecked({}, QStringLiteral("libsodium could not be started"));
    const QList<QByteArray> lines = signature.toByteArray().split('\n');
    // Missing lines read as empty, so a short file fails the format test below and no index goes
    // out of range.
    const auto line = [&](int i) { return i < lines.size() ? lines[i].trimmed() : QByteArray(); };
    const QByteArray sig = FromBase64(line(1));
    const QByteArray global = FromBase64(line(3));
    static constexpr QByteArrayView Trusted("trusted comment: ");
    if (!line(0).startsWith("untrusted comment:") || sig.size() != SignatureBytes ||
        !(sig.startsWith("Ed") || sig.startsWith("ED")) || !line(2).startsWith(Trusted) ||
        global.size() != crypto_sign_BYTES)
        return Unchecked({}, QStringLiteral("not a minisign signature"));
    // The trusted comment as signed: the line's text without its line end.
    QByteArray comment = lines[2];
    // Only the line end is removed, not all white space: the comment's own trailing spaces are
    // among the signed bytes, and trimming them would make a good signature fail.
    if (comment.endsWith('\r'))
        comment.chop(1);
    comment = comment.sliced(Trusted.size());

    // The signer and key id are filled in before anything is verified. With UnknownKey or Bad they
    // are only what the signature file claims.
    TSignatureVerdict verdict;
    verdict.Signer = QString::fromUtf8(comment);
    const QByteArray keyId = sig.sliced(2, KeyIdBytes);
    verdict.Fingerprint = KeyIdText(keyId);
    const TMinisignKey* found = nullptr;
    std::vector<TMinisignKey> known;
    // A given key that decodes neither as a file nor as text is left out without a message, and a
    // signature made with it then ends as UnknownKey.
    for (const QString& given : keys) {
        TMinisignKey key;
        QByteArray bytes;
        int error = 0;
        // A file if one is there, else the key's text itself.
        const bool decoded = ReadBounded(given, MaxKeyFileBytes, bytes, error) == TRead::Read
                                 ? DecodeKey(bytes, key)
                                 : DecodeKey(given.toUtf8(), key);
        if (decoded)
            known.push_back(key);
    }
    // A separate loop, because `found` points into `known` and another push_back could move the
    // elements. If two keys share an id, the last one is used.
    for (const TMinisignKey& key : known) {
        if (key.KeyId == keyId)
            found = &key;
    }
    if (!found) {
        verdict.Kind = TSignatureVerdict::UnknownKey;
        return verdict;
    }
    const auto* pk = reinterpret_cast<const unsigned char*>(found->Key.constData());
    QByteArray message;
    // The tag "ED" means that the signature covers a 64-byte BLAKE2b hash of the data, "Ed" that
    // it covers the data itself.
    if (sig.startsWith("ED")) {
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char*>(message.data()),
                           static_cast<std::size_t>(message.size()),
                           reinterpret_cast<const unsigned char*>(data.data()),
                           static_cast<std::size_t>(data.size()), nullptr, 0);
    } else {
        message = data.toByteArray();
    }
    // The second signature covers the first one's 64 bytes followed by the comment, which ties the
    // comment to this signature: it cannot be moved over from another one.
    const QByteArray signedComment = sig.sliced(2 + KeyIdBytes) + comment;
    // Both must verify; failure of either gives Bad, so an altered trusted comment counts as much
    // as altered data.
    const bool good =
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()) + 2 + KeyIdBytes,
                                    reinterpret_cast<const unsigned char*>(message.constData()),
                                    static_cast<unsigned long long>(message.size()), pk) == 0 &&
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.constData()),
                                    reinterpret_cast<const unsigned char*>(signedComment.constData()),
                                    static_cast<unsigned long long>(signedComment.size()), pk) == 0;
    verdict.Kind = good ? TSignatureVerdict::Trusted : TSignatureVerdict::Bad;
    return verdict;
}

QString SignatureVerdictText(const TSignatureVerdict& verdict) {
    // A user id is the signer's to choose: no line end of its own on the report.
    QString name = verdict.Signer;
    // Replaces control characters, a tab as well as a line feed, with U+FFFD. The length stays the
    // same and the rest of the name is untouched.
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QChar::ReplacementCharacter;
    }
    // Name and fingerprint are passed in one arg() call, which fills both places at once. Chained
    // calls would also replace a "%2" that happens to stand in the name.
    const QString signer =
        name.isEmpty() ? verdict.Fingerprint : QStringLiteral("%1 (%2)").arg(name, verdict.Fingerprint);
    switch (verdict.Kind) {
    case TSignatureVerdict::Trusted:
        return QCoreApplication::translate("CheckText", "签名正确: %1，密钥受信任").arg(signer);
    case TSignatureVerdict::Untrusted:
        return QCoreApplication::translate("CheckText",
                                           "签名正确: %1，但密钥不受信任: 无法证明校验文件的来源")
            .arg(signer);
    case TSignatureVerdict::UnknownKey:
        return QCoreApplication::translate("CheckText",
                                           "签名的密钥 %1 不在任何密钥环中: 无法证明校验文件的来源")
            .arg(signer);
    case TSignatureVerdict::Bad:
        return QCoreApplication::translate(
                   "CheckText", "签名错误 (BAD): 校验文件在签名后被改动过，不要相信下面的校验结果 (%1)")
            .arg(OneLine(verdict.SignatureFile));
    case TSignatureVerdict::Expired:
        return QCoreApplication::translate("CheckText", "签名的密钥已过期: %1: 无法证明校验文件的来源")
            .arg(signer);
    case TSignatureVerdict::Revoked:
        return QCoreApplication::translate("CheckText", "签名的密钥已被吊销: %1: 无法证明校验文件的来源")
            .arg(signer);
    case TSignatureVerdict::Unchecked:
        return QCoreApplication::translate("CheckText", "无法检查签名 %1: %2")
            .arg(OneLine(verdict.SignatureFile), verdict.Reason);
    // Leaves the switch for the closing message, which says that no signature was found.
    case TSignatureVerdict::NoSignature:
        break;
    }
    return QCoreApplication::translate("CheckText", "没有找到签名: 无法证明校验文件的来源");
}

// On Linux this is normally in ~/.config, or in the folder XDG_CONFIG_HOME names.
QString SignatureKeysFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orvel.keys");
}

// Reads one entry per line: "keyring PATH" for OpenPGP, "key PATH" or "key TEXT" for minisign.
// Other lines are ignored, and a file that is missing or unreadable gives no keys and no message.
// The order of the two tests does not matter, since "keyring " does not begin with "key ".
TSignatureKeys LoadSignatureKeys(const QString& file) {
    TSignatureKeys keys;
    QByteArray bytes;
    int error = 0;
    if (ReadBounded(file, MaxKeyringBytes, bytes, error) != TRead::Read)
        return keys;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        // The offsets 8 and 4 are the lengths of the words with their separator. The line is
        // already trimmed, so one that still has the separator also has a value after it; a bare
        // "keyring" is ignored.
        if (line.startsWith("keyring ") || line.startsWith("keyring\t"))
            keys.Keyrings.append(PathFromBytes(line.sliced(8).trimmed()));
        else if (line.startsWith("key ") || line.startsWith("key\t"))
            keys.Keys.append(PathFromBytes(line.sliced(4).trimmed()));
    }
    return keys;
}

// Gathers a verdict from every signature it finds and returns the combined one with the text to
// use. Minisign and detached signatures are checked against the list's full bytes, also when the
// list is clearsigned. `cancelled` and `timeoutMs` only affect the GnuPG runs.
TSignedList CheckListSignature(const QString& list, const TSignatureKeys& keys,
                               const std::function<bool()>& cancelled, int timeoutMs) {
    TSignedList signedList;
    // By convention "-" is standard input, which has no file and so no signatures beside it. It is
    // returned before any read.
    if (list == QStringLiteral("-"))
        return signedList;
    int error = 0;
    QByteArray bytes;
    const TRead read = ReadBounded(list, MaxSignedListBytes, bytes, error);
    static const char* const OpenPgpSuffixes[] = {".gpg", ".sign", ".sig", ".asc"};
    if (read != TRead::Read) {
        // Read from its file as any list is; a signature beside it is not checked.
        if (read == TRead::TooLarge) {
            // A later suffix replaces the verdict of an earlier one: with both .gpg and .asc
            // present, the .asc file is named.
            for (const char* suffix : OpenPgpSuffixes) {
                if (QFileInfo::exists(list + QLatin1StringView(suffix)))
                    signedList.Verdict =
                        Unchecked(list + QLatin1StringView(suffix),
                                  QStringLiteral("the list is too large to check its signature"));
            }
        }
        return signedList;
    }
    // The caller gets the very bytes that are checked below, so a change to the file after this
    // read cannot slip in between check and use.
    signedList.HasText = true;
    signedList.Text = bytes;
    std::vector<TSignatureVerdict> verdicts;

    // The signatures beside the list, read before anything is run: most lists have none.
    struct TFound {
        QString Path;
        QByteArray Bytes;
        const char* Suffix;
    };
    std::vector<TFound> openPgp;
    for (const char* suffix : OpenPgpSuffixes) {
        TFound found{list + QLatin1StringView(suffix), {}, suffix};
        const TRead sigRead = ReadBounded(found.Path, MaxSignatureBytes, found.Bytes, error);
        // An absent file passes without a trace. One that exists but cannot be read is recorded as
        // Unchecked, so it is reported unless another signature gives a stronger verdict.
        if (sigRead == TRead::Read)
            openPgp.push_back(std::move(found));
        else if (sigRead != TRead::Absent)
            verdicts.push_back(Unchecked(found.Path, ReadProblem(sigRead, error)));
    }
    const QString minisig = list + QStringLiteral(".minisig");
    QByteArray minisignature;
    const TRead minisigRead = ReadBounded(minisig, MaxSignatureBytes, minisignature, error);
    if (minisigRead == TRead::Read) {
        verdicts.push_back(CheckMinisign(bytes, minisignature, keys.Keys));
        // Fills the name that CheckMinisign left empty; the Bad and Unchecked messages show it.
        verdicts.back().SignatureFile = minisig;
    } else if (minisigRead != TRead::Absent) {
        verdicts.push_back(Unchecked(minisig, ReadProblem(minisigRead, error)));
    }

    const TClearsigned clearsigned = Clearsigned(bytes);
    if (clearsigned == TClearsigned::Malformed) {
        // Nothing of it is read: which lines were signed is not clear.
        signedList.Text.clear();
        verdicts.push_back(Unchecked(list, QStringLiteral("not one clearsigned message")));
    }
    if (clearsigned == TClearsigned::Yes || !openPgp.empty()) {
        // Made only when GnuPG has something to check. It must be declared before `gnupg`, which
        // keeps a reference to it, and its destructor removes the copies on return.
        QTemporaryDir dir;
        if (!dir.isValid()) {
            signedList.Verdict = Unchecked(list, QStringLiteral("no temporary folder"));
            if (clearsigned == TClearsigned::Yes)
                signedList.Text.clear();
            return signedList;
        }
        // One object serves all signatures of the list, so the named keyrings are copied and
        // converted once.
        TOpenPgp gnupg(dir, keys, cancelled, timeoutMs);
        // GnuPG checks copies: what it checks is what is read, whatever happens to the files.
        const QString data = dir.filePath(QStringLiteral("list"));
        WriteFile(data, bytes);
        if (clearsigned == TClearsigned::Yes) {
            QByteArray text;
            verdicts.push_back(gnupg.Clearsigned(list, data, text));
            // Unchecked leaves no text, so nothing of the list is used. For the other kinds, Bad
            // included, the signed text is handed back and the verdict carries the warning.
            signedList.Text = verdicts.back().Kind == TSignatureVerdict::Unchecked ? QByteArray() : text;
        }
        for (const TFound& found : openPgp) {
            // The suffix keeps these names apart, which WriteFile needs, as it refuses an existing
            // name.
            const QString copy = dir.filePath(QStringLiteral("signature") + QLatin1StringView(found.Suffix));
            WriteFile(copy, found.Bytes);
            verdicts.push_back(gnupg.Detached(found.Path, copy, data));
        }
    }
    // Signatures of all kinds compete here: a Trusted .minisig beside a Bad .asc still gives Bad,
    // while beside an UnknownKey .asc it gives Trusted.
    signedList.Verdict = Combined(verdicts);
    return signedList;
}

} // namespace tavrin
