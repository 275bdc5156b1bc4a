/*
 * Turns the raw argument vector into an action with its paths, and words the errors for a missing
 * display. One pass over the arguments either returns early with a text to print or collects paths
 * and modes, whose combination is checked at the end. The caller prints that text and exits unless
 * the action is Run, then asks about the display, all before Qt is constructed.
 */
#include "app/WindowArguments.h"

#include "TavrinVersion.h"
#include "platform/PathCodec.h"

#include <cstring>

namespace tavrin {

namespace {

constexpr char Usage[] =
    "Usage: tavrin [--] [PATH...]\n"
    "       tavrin -c [--] FILE...\n"
    "       tavrin --audit MANIFEST [--] [FOLDER]\n"
    "Opens the Tavrin window and computes MD5, SHA-1, SHA-256, SHA-512 and CRC-32\n"
    "of each file named; folders are expanded.\n"
    "  -c, --check    verify the files listed in each checksum FILE (SHA256SUMS, .md5,\n"
    "                 .sfv, a saved report...) in the window instead\n"
    "  --audit MANIFEST  audit FOLDER (default: where the manifest's names are) against\n"
    "                 MANIFEST: what is unchanged, modified, corrupted, moved, new, missing\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n"
    "  --             every later argument is a path, even one that starts with -\n"
    "Without a display, tavrin-cli PATH... prints the same report on standard output.\n"
    "Texts are in Chinese in Chinese locales and in C or C.UTF-8 (the program's own\n"
    "language), in English elsewhere; for English there: LC_MESSAGES=en_US.UTF-8 tavrin\n";

} // namespace

TWindowArguments ReadWindowArguments(int argc, const char* const* argv) {
    TWindowArguments result;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" or an empty argument fails this test and is kept as a path.
        if (options && arg[0] == '-' && arg[1] != '\0') {
            // Only the first "--" is dropped; in "-- -- -c" the second one and "-c" both become
            // paths.
            if (std::strcmp(arg, "--") == 0) {
                options = false;
                continue;
            }
            if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)
                return {TWindowArguments::Help, {}, Usage};
            if (std::strcmp(arg, "-c") == 0 || std::strcmp(arg, "--check") == 0) {
                result.Check = true;
                continue;
            }
            if (std::strcmp(arg, "--audit") == 0) {
                if (i + 1 == argc)
                    return {TWindowArguments::Usage,
                            {},
                            QByteArray("tavrin: --audit needs a manifest\n"
                                       "Try 'tavrin --help' for more information.\n")};
                // The next argument is consumed whatever it looks like, so "--audit -c" names a
                // manifest "-c". A repeated --audit replaces the earlier manifest.
                result.Audit = PathFromBytes(std::string_view(argv[++i]));
                continue;
            }
            if (std::strcmp(arg, "--version") == 0)
                return {TWindowArguments::Version, {}, "tavrin " TAVRIN_VERSION "\n"};
            // Options match only as whole words, so "-ch" and "--audit=m" also end here.
            return {TWindowArguments::Usage,
                    {},
                    QByteArray("tavrin: unknown option ") + arg +
                        "\nTry 'tavrin --help' for more information.\n"};
        }
        result.Paths.append(PathFromBytes(std::string_view(arg)));
    }
    // Checked after the loop because -c and the paths may stand on either side of --audit: "a
    // --audit m b" gives two paths and is refused.
    if (!result.Audit.isEmpty() && (result.Paths.size() > 1 || result.Check))
        return {TWindowArguments::Usage,
                {},
                QByteArray("tavrin: --audit takes one folder, without -c\n"
                           "Try 'tavrin --help' for more information.\n")};
    return result;
}

bool NamesDisplay() {
    // A variable that is set but empty counts as unset. QT_QPA_PLATFORM comes into it because a
    // platform such as offscreen needs no display.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

QByteArray NoDisplayText(bool named) {
    return QByteArray(
               named ? "tavrin: no display to open the window on (the display named could not be opened).\n"
                     : "tavrin: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                       "set).\n") +
           "Without a display, tavrin-cli PATH... prints the report on standard output.\n";
}

} // namespace tavrin
