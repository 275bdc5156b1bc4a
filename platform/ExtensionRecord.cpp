/*
 * Chooses data folders from colon-separated lists and reads the record kept beneath one, whose
 * content is the path of the extension's library. The choosers return a folder without trailing
 * slashes, to which RegistrationRecordPath adds its fixed part. IsExtensionRegistered reads the
 * record through ReadWholeFile and then checks that the library it names exists.
 */
#include "ExtensionRecord.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

// Returns the first absolute entry: "rel::/opt/share/" skips the relative and the empty entry and
// gives "/opt/share". A null or empty list gives the fallback.
std::string FirstXdgFolder(const char* list, const char* fallback) {
    const std::string value = list ? list : "";
    std::size_t start = 0;
    // start may equal the size, which is the empty entry after a last colon; end + 1 then passes
    // the size and ends the loop.
    while (start <= value.size()) {
        std::size_t end = value.find(':', start);
        if (end == std::string::npos)
            end = value.size();
        std::string entry = value.substr(start, end - start);
        while (entry.size() > 1 && entry.back() == '/')
            entry.pop_back();
        if (!entry.empty() && entry.front() == '/')
            return entry;
        start = end + 1;
    }
    return fallback;
}

// /usr/local/share wins wherever it stands in the list. Otherwise the first absolute entry that
// rootOwned accepts is taken, /usr/share excepted, and with none /usr/local/share again. So
// "/opt/share:/usr/local/share" gives the second.
std::string ChooseMachineDataFolder(const char* list,
                                    const std::function<bool(const std::string&)>& rootOwned) {
    static const std::string local = "/usr/local/share";
    std::string value = list ? list : "";
    if (value.empty())
        return local;
    std::string chosen;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(':', start);
        if (end == std::string::npos)
            end = value.size();
        std::string entry = value.substr(start, end - start);
        start = end + 1;
        while (entry.size() > 1 && entry.back() == '/')
            entry.pop_back();
        if (entry == local)
            return local;
        // The scan goes on after a choice, as /usr/local/share may still follow. rootOwned comes
        // last, so it is asked only about entries that could be chosen.
        if (chosen.empty() && !entry.empty() && entry.front() == '/' && entry != "/usr/share" &&
            rootOwned(entry))
            chosen = entry;
    }
    return chosen.empty() ? local : chosen;
}

std::string MachineDataFolder() {
    return ChooseMachineDataFolder(std::getenv("XDG_DATA_DIRS"), [](const std::string& folder) {
        struct stat st {};
        // stat follows links, so owner and mode are those of the folder a link leads to.
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
               (st.st_mode & S_IWOTH) == 0;
    });
}

std::string RegistrationRecordPath(const std::string& dataFolder) {
    return dataFolder + "/orvel/CLSID/" + kExtensionClsid + "/InprocServer32";
}

// Reads at most the size seen at the open; a file that shrinks meanwhile gives fewer bytes and
// still true. O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps a FIFO
// from holding the open until the type is tested.
bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    content.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    int error = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    ::close(fd);
    // Set after close, which could change errno itself. After a full read it is 0.
    errno = error;
    return error == 0;
}

// Empty means no usable record. The content is taken as it stands, so a newline at its end would
// be part of the path.
std::string ReadRegistrationRecord(const std::string& dataFolder) {
    // A path longer than the system allows is no path.
    std::string path;
    if (!ReadWholeFile(RegistrationRecordPath(dataFolder), 4095, path) ||
        path.find('\0') != std::string::npos)
        return {};
    return path;
}

bool IsExtensionRegistered(const std::string& dataFolder) {
    const std::string library = ReadRegistrationRecord(dataFolder);
    struct stat st {};
    // The library may be reached through a link; one that dangles or leads to a folder counts as
    // not registered.
    return !library.empty() && ::stat(library.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace tavrin
