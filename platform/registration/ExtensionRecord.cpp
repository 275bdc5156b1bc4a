/*
 * Chooses the machine-wide data folder, reads the registration record below it and calls the
 * extension's entry points through the dynamic loader. The folder choice depends only on a list
 * and a predicate; MachineDataFolder supplies the environment variable and a stat check. The
 * record functions take the data folder from their caller. Failures come back as an empty string,
 * false or an enum value.
 */
#include "platform/registration/ExtensionRecord.h"

#include "platform/WholeFile.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

// The entries of a colon-separated folder list, in order, each without trailing slashes.
std::vector<std::string> FolderListEntries(const std::string& value) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // With `<=` a trailing colon still yields its empty entry: for "/a:" start becomes 3, equal to
    // the size, and the next round adds "". Callers skip empty entries.
    while (start <= value.size()) {
        std::size_t end = value.find(':', start);
        if (end == std::string::npos)
            end = value.size();
        std::string entry = value.substr(start, end - start);
        // The size check keeps "/" from being trimmed to nothing.
        while (entry.size() > 1 && entry.back() == '/')
            entry.pop_back();
        entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

} // namespace

std::string FirstXdgFolder(const char* list, const char* fallback) {
    for (const std::string& entry : FolderListEntries(list ? list : ""))
        if (!entry.empty() && entry.front() == '/')
            return entry;
    return fallback;
}

std::string ChooseMachineDataFolder(const char* list,
                                    const std::function<bool(const std::string&)>& rootOwned) {
    static const std::string local = "/usr/local/share";
    const std::string value = list ? list : "";
    if (value.empty())
        return local;
    std::string chosen;
    for (const std::string& entry : FolderListEntries(value)) {
        // The loop goes on after a choice because this folder wins from any position:
        // "/opt/share:/usr/local/share" gives the second.
        if (entry == local)
            return local;
        if (chosen.empty() && !entry.empty() && entry.front() == '/' && entry != "/usr/share" &&
            rootOwned(entry))
            chosen = entry;
    }
    return chosen.empty() ? local : chosen;
}

std::string MachineDataFolder() {
    return ChooseMachineDataFolder(std::getenv("XDG_DATA_DIRS"), [](const std::string& folder) {
        // stat follows links, so the target's owner and mode are judged. A group-writable folder
        // passes.
        struct stat st {};
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
               (st.st_mode & S_IWOTH) == 0;
    });
}

std::string RegistrationRecordEntry() {
    return std::string("orvel/CLSID/") + kExtensionClsid + "/InprocServer32";
}

std::string RegistrationRecordPath(const std::string& dataFolder) {
    return dataFolder + "/" + RegistrationRecordEntry();
}

std::string ReadRegistrationRecord(const std::string& dataFolder) {
    // A path longer than the system allows is no path.
    std::string path;
    int error = 0;
    // A zero byte would cut the path short in stat and dlopen, which take C strings, so such a
    // record counts as none.
    if (!ReadWholeFile(RegistrationRecordPath(dataFolder).c_str(), path, error, 4095, false) ||
        path.find('\0') != std::string::npos)
        return {};
    return path;
}

bool IsExtensionRegistered(const std::string& dataFolder) {
    const std::string library = ReadRegistrationRecord(dataFolder);
    struct stat st {};
    // A link whose target is gone fails stat and so counts as not registered.
    return !library.empty() && ::stat(library.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

TExportCall CallExtensionExport(const std::string& library, int index, std::int32_t& result,
                                std::string& loadError) {
    // RTLD_NOW makes an unresolved function fail here, with a reason, instead of during the call.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        loadError = reason ? reason : "";
        return TExportCall::LoadFailed;
    }
    using TEntry = std::int32_t (*)();
    // Any index but 0 registers. The call must come before dlclose, and `result` stays untouched
    // when the export is missing.
    auto* entry = reinterpret_cast<TEntry>(::dlsym(handle, kExtensionExports[index == 0 ? 0 : 1]));
    if (entry)
        result = entry();
    ::dlclose(handle);
    return entry ? TExportCall::Called : TExportCall::NoExport;
}

} // namespace tavrin
