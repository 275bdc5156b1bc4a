/*
 * Turns the command line into one of four kinds of work: an audit or update, a check of checksum
 * files, digest lines, or the full report as text or JSON. RunConsole first gathers the options
 * into flags and then refuses combinations that do not fit, which lets --rehash stand before
 * --update. Audits and checks leave through RunAudit and RunCheck, which block the signals
 * themselves; the other two have them blocked here before the paths are expanded and hashed. For
 * the report, TConsoleSink prints from the run's thread while the main thread waits for signals.
 */
#include "app/ConsoleRun.h"

#include "TavrinVersion.h"
#include "app/AuditRun.h"
#include "app/ChecksumRun.h"
#include "app/ConsoleProgress.h"
#include "hashrun/HashRun.h"
#include "hashrun/Intake.h"
#include "platform/PathCodec.h"
#include "platform/StandardStreams.h"
#include "platform/SystemError.h"
#include "utils/ChecksumLines.h"
#include "utils/JsonReport.h"
#include "utils/Language.h"
#include "utils/OptionSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <getopt.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

// The help, with one example per option. Its English is the console's own.
const char* Usage() {
    // Built at the first call and kept, so the returned pointer stays valid until the program
    // ends. The language must be installed before that call, because a later change would not
    // reach the stored text.
    static const QByteArray text =
        QCoreApplication::translate(
            "TavrinCli",
            "Usage: tavrin-cli [-a LIST] [--tag | --untagged | --hashdeep | --json] [--hidden] [--] PATH...\n"
            "       tavrin-cli -c [-a LIST] [-C DIR] [--ignore-missing] [--quiet | --status | -w] [--strict] "
            "[--] FILE...\n"
            "       tavrin-cli -c [--keyring FILE]... [--key FILE|KEY]... [--require-signature] FILE...\n"
            "       tavrin-cli --audit MANIFEST [-C DIR] [--json] [--hidden] [--] [PATH...]\n"
            "       tavrin-cli --update MANIFEST [--rehash] [-C DIR] [--hidden] [--] [PATH...]\n"
            "Prints MD5, SHA-1, SHA-256, SHA-512 and CRC-32 of each file; folders are expanded. A PATH of -\n"
            "is standard input: its size is the bytes read, its time that of the file when standard input\n"
            "is a file (none for a pipe or a terminal).\n"
            "  -a, --algorithms LIST  the digests to compute, instead of the settings': md5, sha1, sha224,\n"
            "                         sha256, sha384, sha512, sha3-224, sha3-256, sha3-384, sha3-512,\n"
            "                         blake2b, blake2s, sm3, blake3, xxh64, xxh3, xxh128, crc32, crc32c,\n"
            "                         crc64 (any case, comma-separated) or all\n"
            "                           tavrin-cli -a sha256,crc32 big.iso\n"
            "                         With --check: what an untagged line of a length they share stands\n"
            "                         for (else the list's name, as B3SUMS or *.sha3-256, else SHA-256\n"
            "                         for 64 digits, MD5 for 32, SHA-512 for 128, XXH64 for 16)\n"
            "                           tavrin-cli -c -a blake3 hashes.txt\n"
            "      --tag              one line \"SHA256 (NAME) = hex\" per digest instead of the report\n"
            "                           tavrin-cli --tag *.jpg > photos.sums\n"
            "      --untagged         one line \"hex  NAME\" per file, as sha256sum writes it (one "
            "algorithm)\n"
            "                           tavrin-cli -a sha256 --untagged * > SHA256SUMS\n"
            "      --hashdeep         hashdeep's HASHDEEP-1.0 lines: size, md5 and sha256 (-a: md5, sha1,\n"
            "                         sha256)\n"
            "                           tavrin-cli --hashdeep ~/photos > photos.hashdeep\n"
            "      --json             one JSON object per line per file (see tavrin-cli(1))\n"
            "                           tavrin-cli --json -a md5 /srv | jq -r .md5\n"
            "      --hidden           also enter folders whose names start with \".\"\n"
            "                           tavrin-cli --hidden ~/project\n"
            "  -c, --check            verify the files listed in each checksum FILE (coreutils, BSD-tagged\n"
            "                         or SFV lines, or a saved Tavrin report; - is standard input);\n"
            "                         relative names are taken beside their checksum FILE\n"
            "                           tavrin-cli -c ~/Downloads/SHA256SUMS\n"
            "  -C, --directory DIR    with --check, --audit and --update, take relative names in DIR\n"
            "                         instead (. is the working folder, as sha256sum -c takes them)\n"
            "                           cd / && tavrin-cli -c -C . ~/backup.md5sums\n"
            "      --ignore-missing   with --check, pass over listed files that do not exist\n"
            "                           tavrin-cli -c --ignore-missing SHA256SUMS\n"
            "      --quiet            with --check, print only the failures\n"
            "                           tavrin-cli -c --quiet SHA256SUMS\n"
            "      --status           with --check, print nothing: the exit status tells\n"
            "                           tavrin-cli -c --status SHA256SUMS && echo intact\n"
            "      --strict           with --check, fail on improperly formatted lines\n"
            "                           tavrin-cli -c --strict SHA256SUMS\n"
            "  -w, --warn             with --check, name each improperly formatted line\n"
            "                           tavrin-cli -c -w SHA256SUMS\n"
            "      --keyring FILE     with --check, trust every OpenPGP key in FILE (binary or armoured)\n"
            "                         for the lists' signatures (FILE.gpg, .sign, .sig, .asc, clearsigned),\n"
            "                         besides the keys your own GnuPG keyring trusts; repeatable\n"
            "                           tavrin-cli -c --keyring fedora.gpg CHECKSUM\n"
            "      --key FILE|KEY     with --check, trust this minisign public key for FILE.minisig;\n"
            "                         repeatable\n"
            "                           tavrin-cli -c --key minisign.pub SHA256SUMS\n"
            "      --require-signature  with --check, fail unless each list has a good signature by a\n"
            "                         trusted key (a bad signature always fails)\n"
            "                           tavrin-cli -c --require-signature SHA256SUMS\n"
            "      --audit MANIFEST   put each file in one class against MANIFEST (--json lines, a saved\n"
            "                         report, a checksum list, a HASHDEEP-1.0 file): unchanged,\n"
            "                         modified, corrupted (changed without its time changing), moved,\n"
            "                         new, missing or unreadable; PATHs: the folder the names are in\n"
            "                           tavrin-cli --audit ~/photos/manifest.json\n"
            "      --update MANIFEST  write MANIFEST anew, hashing only files whose size or times changed\n"
            "                           tavrin-cli --update ~/photos/manifest.json\n"
            "      --rehash           with --update, hash every file first\n"
            "                           tavrin-cli --update ~/photos/manifest.json --rehash\n"
            "  -h, --help             show this help\n"
            "      --version          show the version\n")
            .toUtf8() +
        QCoreApplication::translate(
            "TavrinCli",
            "The report is in Chinese in Chinese locales and in C and C.UTF-8 (the program's own\n"
            "language), in English elsewhere; for English there:\n"
            "  LC_MESSAGES=en_US.UTF-8 tavrin-cli FILE\n")
            .toUtf8();
    return text.constData();
}

// Ctrl-C during a folder scan ends the program within the next 64 directory entries.
struct TScanInterrupted {};

// Writes the report (or its JSON lines) to standard output and a progress line to standard error (a terminal
// only).
class TConsoleSink final : public TConsoleSteps {
public:
    // Keeps a reference to the work list but a copy of the options: the list must outlive the
    // sink, while later changes to the caller's options do not reach it.
    TConsoleSink(TWorkList& work, const TReportOptions& options, bool json)
        : Work_(work), Options_(options), Json_(json) {}

    void SynchronizeHeader(const TFileOutcome& file) override {
        // JSON has no header of its own: all facts of a file go into the single line that
        // SynchronizeOutcome writes.
        if (!Json_)
            Write(HeaderText(file, Options_));
    }
    void SynchronizeOutcome(const TFileOutcome& outcome) override {
        if (Json_) {
            const QByteArray line = JsonLine(outcome);
            // An outcome without a line leaves the progress line standing and writes nothing, not
            // even a line end.
            if (line.isEmpty())
                return;
            ClearProgress();
            std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        } else {
            const QString text = OutcomeText(outcome, Options_);
            if (text.isEmpty())
                return;
            Write(text);
        }
        // Whoever reads the report through a pipe or on a terminal sees each file as soon as it is
        // done. A file or /dev/null gets the stream's own buffering, one write per buffer instead
        // of per file.
        if (FlushEachFile_)
            std::fflush(stdout);
    }
    void SynchronizeProBarTxt(std::int32_t index) override {
        {
            // The count is read anew at each step, under the lock that guards the list. The inner
            // block releases the lock before the drawing, so a slow terminal does not hold up
            // others who need the list.
            std::lock_guard lock(Work_.FileListLock);
            Count_ = static_cast<std::int32_t>(Work_.FileList.size());
        }
        // The base stores the index and calls Draw at once, so Count_ has to be set before this.
        TConsoleSteps::SynchronizeProBarTxt(index);
    }

private:
    // Position_ serves as the percentage as it stands, since this one run covers the whole list;
    // TDigestSink has to scale it by the files of earlier runs.
    void Draw() override { Progress_.Draw(Index_, Count_, Position_); }

    // A report text on lines of its own, with LF line ends.
    void Write(const QString& text) {
        // The text holds file names, so it takes PathToBytes, the same way names take elsewhere. A
        // text "A\r\nB" goes out as "A\nB\n": inner line ends lose their CR and one LF is added at
        // the end.
        ClearProgress();
        QByteArray bytes = PathToBytes(text);
        bytes.replace("\r\n", "\n");
        bytes += '\n';
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    }

    // True when standard output is read as it is written: a terminal, a pipe or a socket.
    static bool OutputIsLive() {
        struct stat st {};
        // When standard output cannot be examined it counts as live: flushing too often costs
        // time, while flushing too seldom would hide finished files from a reader.
        if (::fstat(STDOUT_FILENO, &st) != 0)
            return true;
        // /dev/null is a character device but no terminal, so it falls through to false like a
        // regular file.
        return ::isatty(STDOUT_FILENO) == 1 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    }

    TWorkList& Work_;
    const TReportOptions Options_;
    const bool Json_; // one JSON object per file instead of the report's text
    // Asked once, when the sink is made, rather than before each file.
    const bool FlushEachFile_ = OutputIsLive();
    std::int32_t Count_ = 0;
};

// The program's own file, for the settings beside it.
QByteArray ExecutablePath() {
    char buffer[4096];
    // readlink writes no terminating zero, so the array is built from the returned length. A
    // result of -1 or 0 gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The algorithms of "-a LIST": the table's labels in any case (md5, sha3-256, blake2b, xxh128, ...),
// comma-separated, or "all".
bool ParseAlgorithms(std::string_view list, std::array<bool, AlgorithmCount>& calc) {
    // Clears the array first, so the result holds the named algorithms and nothing from before. On
    // false it may be partly filled, and the caller has to drop it.
    calc.fill(false);
    bool any = false;
    while (!list.empty()) {
        // For "md5,crc32" the comma is at 3: the name is MD5 and the list becomes "crc32". The
        // next search finds no comma, so the whole rest is the name and the list ends empty.
        // "md5," is accepted, as nothing is left after its comma, but "md5,,crc32" fails on the
        // empty name in the middle.
        const std::size_t comma = list.find(',');
        const QByteArray name =
            QByteArray(list.substr(0, comma).data(), static_cast<qsizetype>(list.substr(0, comma).size()))
                .toUpper();
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name == "ALL") {
            calc.fill(true);
            any = true;
            // The loop goes on after "all", so an unknown name behind it still fails the list.
            continue;
        }
        int found = -1;
        for (int a = 0; a < AlgorithmCount; ++a)
            if (name ==
                QByteArray(Algorithms[a].Label.data(), static_cast<qsizetype>(Algorithms[a].Label.size()))
                    .toUpper())
                found = a;
        if (found < 0)
            return false;
        calc[found] = any = true;
    }
    // False here means that the list was empty from the start; a wrong name has returned already.
    return any;
}

// `what` is marked for translation where it is written.
// One line and where the help is, as coreutils answers a usage error.
int UsageError(const char* what, const char* arg = "") {
    // The argument follows the translated text directly, so a message that takes one must end with
    // its own blank, in each translation too.
    std::fprintf(stderr, "tavrin-cli: %s%s\n%s\n",
                 QCoreApplication::translate("TavrinCli", what).toUtf8().constData(), arg,
                 QCoreApplication::translate("TavrinCli", "Try 'tavrin-cli --help' for more information.")
                     .toUtf8()
                     .constData());
    // Returned so that a caller can write "return UsageError(...)" and leave with the status for
    // wrong usage.
    return 2;
}

// The command line as hashdeep's header quotes it.
QByteArray CommandLine(int argc, char** argv) {
    QByteArray command;
    for (int i = 0; i < argc; ++i) {
        QByteArray arg(argv[i]);
        // The header is made of lines, so a line break inside an argument would split the quoted
        // command in two.
        arg.replace('\n', ' ');
        // Arguments are joined by single blanks without quoting: one argument "a b" reads the same
        // as the two arguments a and b.
        command += (i == 0 ? "" : " ") + arg;
    }
    return command;
}

// --audit and --update: the options that mean something there, and the paths to look at.
int Audit(const QString& manifest, const QStringList& paths, TAuditOptions options, bool rehash, bool foreign,
          bool json, bool enterHidden, int argc, char** argv) {
    // RunConsole works this out from the flags: --check or an option that belongs to it, a digest
    // line format, or -a was given.
    if (foreign)
        return UsageError(QT_TRANSLATE_NOOP("TavrinCli",
                                            "--audit and --update take only -C, --json, --hidden and "
                                            "--rehash"));
    if (rehash && options.Mode != TAuditOptions::Update)
        return UsageError(QT_TRANSLATE_NOOP("TavrinCli", "--rehash goes with --update"));
    // Has to follow the test above, which expects the mode to be Update still. From here on Rehash
    // is a mode of its own rather than a flag.
    if (rehash)
        options.Mode = TAuditOptions::Rehash;
    // The list may be empty: audits are sent here before RunConsole asks for a path.
    options.Paths = paths;
    options.EnterHidden = enterHidden;
    options.Command = CommandLine(argc, argv);
    return RunAudit(manifest, options, json);
}

} // namespace

// The set-up at the top keeps an order: descriptors, locale, Qt application, language, and then
// the options, whose errors and help are already translated. Returns 0 on success, 1 when files
// failed or differ, 2 for wrong usage and 130 after an interruption.
int RunConsole(int argc, char** argv) {
    // Comes before anything here can open a file: a file opened while descriptor 0, 1 or 2 is
    // closed would get that number and be taken for a standard stream.
    GuardStandardDescriptors();
    // A program starts in the "C" locale; the empty name takes the one set in the environment.
    std::setlocale(LC_ALL, "");
    // For the translators only; Qt sees no argument.
    int qtArgc = 1;
    // Qt keeps a reference to the count, so the variable must live as long as app. Being a
    // separate one, it leaves argc whole for getopt_long.
    QCoreApplication app(qtArgc, argv);
    InstallLanguage(SystemLanguage());

    // The values start above every character code, so an option with a long name alone cannot be
    // mistaken for 'a' or 'c' in the switch below.
    enum : int {
        Tag = 256,
        Untagged,
        Json,
        Hidden,
        IgnoreMissing,
        Quiet,
        Status,
        Strict,
        Version,
        Keyring,
        Key,
        RequireSignature,
        AuditOption,
        UpdateOption,
        Rehash,
        Hashdeep
    };
    // With a null flag pointer getopt_long returns the fourth member, the value the switch tests,
    // and the row of zeros ends the table. Unambiguous beginnings are accepted too: --dir works as
    // --directory, while --key is matched whole although --keyring begins with it. A new name can
    // make a beginning ambiguous that worked before.
    static const option Long[] = {
        {"algorithms", required_argument, nullptr, 'a'},
        {"audit", required_argument, nullptr, AuditOption},
        {"hashdeep", no_argument, nullptr, Hashdeep},
        {"rehash", no_argument, nullptr, Rehash},
        {"update", required_argument, nullptr, UpdateOption},
        {"check", no_argument, nullptr, 'c'},
        {"directory", required_argument, nullptr, 'C'},
        {"help", no_argument, nullptr, 'h'},
        {"hidden", no_argument, nullptr, Hidden},
        {"ignore-missing", no_argument, nullptr, IgnoreMissing},
        {"json", no_argument, nullptr, Json},
        {"key", required_argument, nullptr, Key},
        {"keyring", required_argument, nullptr, Keyring},
        {"quiet", no_argument, nullptr, Quiet},
        {"require-signature", no_argument, nullptr, RequireSignature},
        {"status", no_argument, nullptr, Status},
        {"strict", no_argument, nullptr, Strict},
        {"tag", no_argument, nullptr, Tag},
        {"untagged", no_argument, nullptr, Untagged},
        {"version", no_argument, nullptr, Version},
        {"warn", no_argument, nullptr, 'w'},
        {nullptr, 0, nullptr, 0},
    };
    bool check = false;
    bool enterHidden = false;
    int outputs = 0; // --tag, --untagged, --json: at most one
    // Has a meaning when tag is set, which --tag, --untagged and --hashdeep all do; otherwise the
    // default stays unused.
    TLineFormat lines = TLineFormat::Tagged;
    bool tag = false, json = false;
    bool checkOnly = false; // an option that means something only with --check
    // Empty means that -a was not given, which is not the same as a choice: the settings'
    // algorithms then stand, or for --hashdeep its own two.
    std::optional<std::array<bool, AlgorithmCount>> algorithms;
    TCheckOptions checkOptions;
    std::optional<QString> manifest; // --audit or --update
    TAuditOptions auditOptions;
    bool rehash = false;
    bool directory = false; // -C
    // Silences getopt_long's own messages, since UsageError words them here.
    opterr = 0;
    for (;;) {
        // The leading colon in the option string makes a missing argument come back as ':' and not
        // as '?', so the two errors can be told apart.
        const int c = getopt_long(argc, argv, ":a:cC:hw", Long, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'a': {
            std::array<bool, AlgorithmCount> calc{};
            // Parsed into a local array, so a list is taken over whole or not at all. A second -a
            // replaces the first instead of adding to it.
            if (!ParseAlgorithms(optarg, calc))
                return UsageError(QT_TRANSLATE_NOOP("TavrinCli", "unknown algorithm list: "), optarg);
            algorithms = calc;
            break;
        }
        case 'c':
            check = true;
            break;
        case 'C':
            // Stays true even when the folder is cleared below: that is how "-C ." differs from no
            // -C at all, where names are taken beside their checksum file.
            checkOptions.Names.FromFolder = true;
            checkOptions.Names.BaseFolder = QByteArray(optarg);
            if (checkOptions.Names.BaseFolder == ".")
                checkOptions.Names.BaseFolder.clear(); // names as they are, as coreutils tries them
            directory = true;
            break;
        case 'h':
            std::fputs(Usage(), stdout);
            // Leaves at once, so options after -h are not looked at; a wrong one before it has
            // already ended in an error.
            return 0;
        case 'w':
            checkOptions.Output = TCheckOptions::Warn;
            checkOnly = true;
            break;
        case Tag:
        case Untagged:
            ++outputs;
            tag = true;
            lines = c == Tag ? TLineFormat::Tagged : TLineFormat::Untagged;
            break;
        case Json:
            ++outputs;
            json = true;
            break;
        case Hidden:
            enterHidden = true;
            break;
        case AuditOption:
        case UpdateOption:
            // Catches a repeated --audit or --update as well as one of each, so a manifest given
            // earlier is not silently replaced.
            if (manifest)
                return UsageError(QT_TRANSLATE_NOOP("TavrinCli", "give one of --audit and --update, once"));
            manifest = PathFromBytes(std::string_view(optarg));
            auditOptions.Mode = c == AuditOption ? TAuditOptions::Check : TAuditOptions::Update;
            break;
        case Rehash:
            // Just remembered, because --update may still follow; Audit tests the pair once all
            // options are known.
            rehash = true;
            break;
        case Hashdeep:
            ++outputs;
            tag = true;
            lines = TLineFormat::Hashdeep;
            break;
        case IgnoreMissing:
            // The chained assignment also sets checkOnly, which makes the option an error later if
            // --check is absent.
            checkOptions.IgnoreMissing = checkOnly = true;
            break;
        case Quiet:
            checkOptions.Output = TCheckOptions::Quiet;
            checkOnly = true;
            break;
        case Status:
            checkOptions.Output = TCheckOptions::Status;
            checkOnly = true;
            break;
        case Strict:
            checkOptions.Strict = checkOnly = true;
            break;
        case Keyring:
            // Taken from where the program was started: GnuPG would look for a bare name in its home.
            checkOptions.Names.Keys.Keyrings.append(
                QDir::current().absoluteFilePath(PathFromBytes(std::string_view(optarg))));
            checkOnly = true;
            break;
        case Key:
            // Unlike a keyring, this argument may be the key itself instead of a file, so it is
            // not turned into an absolute path.
            checkOptions.Names.Keys.Keys.append(PathFromBytes(std::string_view(optarg)));
            checkOnly = true;
            break;
        case RequireSignature:
            checkOptions.RequireSignature = checkOnly = true;
            break;
        case Version:
            std::fputs("tavrin-cli " TAVRIN_VERSION "\n"
                       "Copyright (C) 2026 The Tavrin developers\n"
                       "License MIT <https://opensource.org/license/mit>.\n"
                       "This is free software: you are free to change and redistribute it.\n"
                       "There is NO WARRANTY, to the extent permitted by law.\n",
                       stdout);
            return 0;
        case ':':
            // The option itself was the last word taken: for "tavrin-cli -a" optind is 2 and
            // argv[1] is "-a".
            return UsageError(QT_TRANSLATE_NOOP("TavrinCli", "option needs an argument: "), argv[optind - 1]);
        // Besides unknown names this takes ambiguous beginnings, such as --re for --rehash and
        // --require-signature, and a value given to an option without one, such as --json=x.
        default:
            return UsageError(QT_TRANSLATE_NOOP("TavrinCli", "unknown option "), argv[optind - 1]);
        }
    }
    QStringList paths;
    // GNU getopt_long moves the operands behind the options while it scans, so paths written
    // between options are found here too. What follows "--" is a path even if it begins with a
    // dash.
    for (int i = optind; i < argc; ++i)
        paths.append(PathFromBytes(std::string_view(argv[i])));
    // Stands before the tests below because an audit may go without a path and has its own use for
    // -C, --hidden and --rehash.
    if (manifest) {
        // Of these names the folder from -C is what counts: --key and --keyring also set
        // checkOnly, and Audit refuses that.
        auditOptions.Names = checkOptions.Names;
        return Audit(*manifest, paths, auditOptions, rehash, check || checkOnly || tag || algorithms, json,
                     enterHidden, argc, argv);
    }
    if (directory && !check)
        return UsageError(QT_TRANSLATE_NOOP("TavrinCli", "-C goes with --check, --audit and --update"));
    // With a manifest the function has returned already, so --rehash is out of place whatever else
    // was given.
    if (rehash)
        return UsageError(QT_TRANSLATE_NOOP("TavrinCli", "--rehash goes with --update"));
    if (paths.isEmpty())
        return UsageError(QT_TRANSLATE_NOOP("TavrinCli", "missing file operand"));
    // Occurrences are counted, not kinds: --tag given twice makes 2 and is refused as well.
    if (outputs > 1)
        return UsageError(
            QT_TRANSLATE_NOOP("TavrinCli", "choose one of --tag, --untagged, --hashdeep and --json"));
    // -a is not among the refused options, since with --check it says what an untagged digest
    // stands for.
    if (check && (outputs > 0 || enterHidden))
        return UsageError(QT_TRANSLATE_NOOP(
            "TavrinCli", "--check takes none of --tag, --untagged, --hashdeep, --json and --hidden"));
    if (checkOnly && !check)
        return UsageError(QT_TRANSLATE_NOOP(
            "TavrinCli", "--ignore-missing, --quiet, --status, --strict, --warn, --keyring, --key and "
                         "--require-signature go with --check"));
    if (check) {
        // Each chosen algorithm sets the bit of its index: the indexes 2 and 4 give 4 + 16 = 20.
        // Without -a no bit is added, and the verifier gets no preference from here.
        if (algorithms) {
            for (int a = 0; a < AlgorithmCount; ++a)
                if ((*algorithms)[static_cast<std::size_t>(a)])
                    checkOptions.Names.Preferred |= 1u << a;
        }
        // Returns before the mask is set below, as RunCheck blocks the signals on its own.
        return RunCheck(paths, checkOptions);
    }

    // Every thread started from here on inherits the mask, so only sigwait below sees the signals.
    const sigset_t watched = WatchedSignals();
    // No thread waits for signals during the scan that follows, so a blocked Ctrl-C stays pending
    // until the scan looks for it.
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);

    TWorkList work;
    try {
        // Lives outside the callback, which captures it by reference, so the count runs on from
        // one folder to the next.
        int entries = 0;
        // The callback looks for a signal at the entries 64, 128 and so on. A Ctrl-C after the
        // last look, or in a scan of fewer than 64 entries, is not lost: it stays pending and the
        // sigwait of the run takes it.
        AddPaths(
            work, paths,
            [&watched, &entries] {
                // A look every few entries is prompt enough and keeps the scan cheap.
                if (++entries % 64 != 0)
                    return;
                // A zero timeout turns the wait into a poll: with nothing pending sigtimedwait
                // fails at once and the scan goes on.
                const timespec zero{};
                siginfo_t info;
                const int s = sigtimedwait(&watched, &info, &zero);
                // SIGUSR1 is in the set too but does not stop the scan, as it marks the end of a
                // run and none has started. The exception leaves AddPaths from whatever depth it
                // has reached.
                if (s == SIGINT || s == SIGTERM || s == SIGHUP)
                    throw TScanInterrupted{};
            },
            enterHidden);
    } catch (const TScanInterrupted&) {
        // Digest lines and JSON are for other tools to read: no report text among them.
        if (!tag && !json)
            std::fputs(
                CancelText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8().constData(),
                stdout);
        // 130 is 128 plus the number of SIGINT, as shells report it; it is also returned when
        // SIGTERM or SIGHUP ended the scan.
        return 130;
    }

    // The window's option states, read from its settings; nothing is written.
    TReportOptions reportOptions = LoadConsoleOptions(PathFromBytes(ExecutablePath()));
    // Replaces the settings' choice completely, so an algorithm ticked there but not named in -a
    // is not computed.
    if (algorithms)
        reportOptions.Calc = *algorithms;
    // Digest lines say it on standard error in their turn; the report says it in its own text.
    if (!tag && StandardInputWasClosed() && paths.contains(QStringLiteral("-")))
        std::fprintf(stderr, "tavrin-cli: -: %s\n", SystemErrorText(EBADF).toUtf8().constData());
    if (lines == TLineFormat::Hashdeep) {
        // hashdeep's own default unless asked for: MD5 and SHA-256; only the algorithms it knows.
        if (!algorithms) {
            // Drops the settings' choice first, because an algorithm ticked there might have no
            // column in this format and end in the error below.
            reportOptions.Calc.fill(false);
            reportOptions.Calc[AlgMD5] = reportOptions.Calc[AlgSHA256] = true;
        }
        // An empty column name marks an algorithm the format cannot hold. The first such one in
        // table order is named, and nothing has been printed by then.
        for (int a = 0; a < AlgorithmCount; ++a)
            if (reportOptions.Calc[static_cast<std::size_t>(a)] && HashdeepColumn(a).isEmpty())
                return UsageError(
                    QT_TRANSLATE_NOOP("TavrinCli", "--hashdeep writes only md5, sha1 and sha256, not "),
                    Algorithms[a].Label.data());
        // The list was expanded above, so folders are already replaced by their files. The command
        // goes along because this format's header quotes it.
        return RunDigestLines(work.FileList.toList(), reportOptions, watched, lines, CommandLine(argc, argv));
    }
    if (tag)
        return RunDigestLines(work.FileList.toList(), reportOptions, watched, lines);
    if (json) {
        // Every fact the file has, whatever the window shows.
        reportOptions.Size = reportOptions.Ver = reportOptions.Time = true;
        // Display choices from the settings must not change output that other programs read. The
        // digests still follow the settings unless -a was given.
        reportOptions.Upcase = reportOptions.CalcTime = false;
    }
    // Needed for the report and JSON alone: digest lines are hashed from a work list of their own,
    // which HashFiles marks in the same way.
    work.DashIsStandardInput = true;
    // Declared after the work list it refers to and before the pool, so the pool is destroyed
    // first and no thread of it can outlive the sink.
    TConsoleSink sink(work, reportOptions, json);
    // A pool of our own, whose threads have ended when this returns.
    QThreadPool pool;
    // Returns while the files are still being hashed on the pool; the main thread has to stay free
    // to take signals in WaitForEnd.
    const std::shared_ptr<THashTask> task = StartHashRun(pool, reportOptions, work, sink);
    sink.WaitForEnd(watched, *task);
    // WaitForEnd returns as soon as the end is announced, when the pool's thread may still be
    // finishing. Waiting here makes sure it is done with the sink before the failures are read.
    pool.waitForDone();
    // Needs both a cancelled task and a run that stopped early: a Ctrl-C that comes after the last
    // file leaves a complete report and its normal status.
    if (sink.Cancelled(*task))
        return 130;
    // A failed file does not end the run; the others are still reported, and the count turns the
    // status into 1.
    return sink.Failures() > 0 ? 1 : 0;
}

} // namespace tavrin
