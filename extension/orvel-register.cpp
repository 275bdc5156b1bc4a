// orvel-register register|unregister DATA_FOLDER: runs the context-menu extension's
// registration entry point as root, for a window that is not, through pkexec. The window is never
// run as root; only this small program is, with its arguments checked.
//
// The folder is the window's own first $XDG_DATA_DIRS entry (pkexec clears the environment), so
// the registration lands where the window looks for it. It must be a folder that only root or the
// caller's effective user can change.
//
// Exit status: 0 and 1 are the entry point's results (done, failed); 2 another result (printed);
// 3 the library could not be loaded (the reason printed); 4 the entry point is missing; 5 usage.
// pkexec itself exits with 126 or 127 when it did not run this program.

#include "ExtensionRecord.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Usage() {
    std::fputs("Usage: orvel-register register|unregister DATA_FOLDER\n", stderr);
    return tavrin::HelperUsage;
}

// An absolute path of plain components, each folder along it owned by root or by us and not
// writable by others (unless sticky, like /tmp, where they cannot move our entries), so nobody
// else can redirect what is written under it.
bool IsTrustedFolder(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return false;
    const uid_t self = ::geteuid();
    for (std::size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        const std::size_t begin = path.rfind('/', end - 1) + 1;
        const std::string part(path, begin, end - begin);
        if ((part.empty() && path.size() > 1) || part == "." || part == "..")
            return false;
        const std::string prefix = end == 1 ? std::string("/") : std::string(path, 0, end);
        struct stat st {};
        if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            (st.st_uid != 0 && st.st_uid != self) ||
            ((st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0))
            return false;
    }
    return true;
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
    if (!IsTrustedFolder(data)) {
        std::fputs("orvel-register: the folder must be absolute and changeable only by its owner\n", stderr);
        return 1;
    }
    // The library reads its folder from the environment, as it does in the window.
    if (::setenv("XDG_DATA_DIRS", data.c_str(), 1) != 0)
        return 1;

    const std::string library = OwnFolder() + "OrvelExt64.so";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        std::fputs(reason ? reason : "", stdout);
        return tavrin::HelperLoadFailed;
    }
    using TEntry = std::int32_t (*)();
    auto* entry = reinterpret_cast<TEntry>(
        ::dlsym(handle, verb == "register" ? "DllRegisterServer" : "DllUnregisterServer"));
    if (!entry) {
        ::dlclose(handle);
        return tavrin::HelperNoExport;
    }
    const std::int32_t result = entry();
    ::dlclose(handle);
    if (result == 0 || result == 1)
        return result;
    std::printf("%d", static_cast<int>(result));
    return tavrin::HelperOtherResult;
}
