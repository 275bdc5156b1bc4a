// orvel-register register|unregister DATA_FOLDER: runs the context-menu extension's
// registration entry point as root, for a window that is not, through pkexec. The window is never
// run as root; only this small program is, with its arguments checked.
//
// The folder is the one the window chose from its own $XDG_DATA_DIRS (pkexec clears the
// environment), so the registration lands where the window looks for it. It is opened one
// component at a time from "/", never through a link, and each folder on the way, the data folder
// included, must be owned by root or by our effective user and not writable by others unless
// sticky (like /tmp, where others cannot move what is ours). The entry point then works through
// "/proc/self/fd/N", the descriptor of the folder so checked: a link or folder swapped in along the
// path afterwards cannot redirect its writes. Below it, whoever may change a group-writable data
// folder (Debian's /usr/local/share is root:staff 2775) could plant links or folders of their own,
// so the library walks there by descriptors from that folder, refusing any link and anything not
// root's, and says on standard error what it refused.
//
// Exit status: 0 and 1 are the entry point's results (done, failed); 2 another result (printed);
// 3 the library could not be loaded (the reason printed); 4 the entry point is missing; 5 usage.
// pkexec itself exits with 126 or 127 when it did not run this program.

#include "platform/registration/ExtensionRecord.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Usage() {
    std::fputs("Usage: orvel-register register|unregister DATA_FOLDER\n", stderr);
    return tavrin::HelperUsage;
}

// Whether a folder, by its descriptor, can be changed only by root or by us.
bool IsTrustedFolder(int fd) {
    const uid_t self = ::geteuid();
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == self) &&
           ((st.st_mode & S_IWOTH) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// Opens an absolute path of plain components from "/", one folder at a time and never following
// a link, each folder checked through its own descriptor. The descriptor of the last one, or -1.
int OpenTrustedFolder(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return -1;
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::size_t begin = 1;
    while (fd >= 0 && IsTrustedFolder(fd)) {
        if (begin >= path.size())
            return fd;
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string part(path, begin, end - begin);
        if (part.empty() || part == "." || part == "..")
            break;
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        begin = end + 1;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// This program's folder, links resolved.
std::string OwnFolder() {
    char* real = ::realpath("/proc/self/exe", nullptr);
    if (!real)
        return {};
    std::string path(real);
    std::free(real);
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return Usage();
    const std::string verb = argv[1];
    if (verb != "register" && verb != "unregister")
        return Usage();
    std::string data = argv[2];
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    const int folder = OpenTrustedFolder(data);
    if (folder < 0) {
        std::fputs("orvel-register: the folder must be absolute, reached without links, and changeable "
                   "only by root or its owner\n",
                   stderr);
        return 1;
    }
    // The library reads its folder from the environment, as it does in the window; here it gets
    // the folder checked above by its descriptor, which stays open until we exit.
    const std::string pinned = "/proc/self/fd/" + std::to_string(folder);
    struct stat held {
    }, seen{};
    if (::fstat(folder, &held) != 0 || ::stat(pinned.c_str(), &seen) != 0 || held.st_dev != seen.st_dev ||
        held.st_ino != seen.st_ino) {
        std::fputs("orvel-register: /proc is needed to reach the folder by its descriptor\n", stderr);
        return 1;
    }
    if (::setenv("XDG_DATA_DIRS", pinned.c_str(), 1) != 0)
        return 1;

    const std::string library = OwnFolder() + "OrvelExt64.so";
    std::int32_t result = 0;
    std::string reason;
    switch (tavrin::CallExtensionExport(library, verb == "register" ? 1 : 0, result, reason)) {
    case tavrin::TExportCall::LoadFailed:
        std::fputs(reason.c_str(), stdout);
        return tavrin::HelperLoadFailed;
    case tavrin::TExportCall::NoExport:
        return tavrin::HelperNoExport;
    case tavrin::TExportCall::Called:
        break;
    }
    if (result == 0 || result == 1)
        return result;
    std::printf("%d", static_cast<int>(result));
    return tavrin::HelperOtherResult;
}
