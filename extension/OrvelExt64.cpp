// OrvelExt64: the context-menu extension. Registering files, machine-wide, the registration record
// and one action per file manager (Dolphin, Nemo, Caja and PCManFM-Qt, Thunar's Send To); each
// action runs orvel-send, beside this library, on the selection. Unregistering takes away exactly
// what registering put there. Both entry points return 0 when done and 1 when they failed, and a failed
// registration leaves everything as it found it.
//
// Plain C++ and POSIX: this code runs as root in the registration helper.

#include "DesktopEntry.h"
#include "ExtensionRecord.h"
#include "Utf8.h"
#include "WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define ORVEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using tavrin::kExtensionClsid;

constexpr std::size_t kMaxEditedFile = 4u << 20;

// The folders registering may create, under the data folder; the record lists those it did create,
// so that unregistering removes those and only those.
const std::vector<std::string>& DataFolders() {
    static const std::vector<std::string> folders = {"",
                                                     "kio",
                                                     "kio/servicemenus",
                                                     "nemo",
                                                     "nemo/actions",
                                                     "file-manager",
                                                     "file-manager/actions",
                                                     "Thunar",
                                                     "Thunar/sendto",
                                                     "orvel",
                                                     "orvel/CLSID",
                                                     std::string("orvel/CLSID/") + kExtensionClsid};
    return folders;
}

std::string Join(const std::string& root, const std::string& rel) {
    return rel.empty() ? root : root + "/" + rel;
}

// This library's own file, links resolved.
std::string OwnLibrary() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnLibrary), &info) == 0 || !info.dli_fname)
        return {};
    char* real = ::realpath(info.dli_fname, nullptr);
    if (!real)
        return {};
    std::string path(real);
    std::free(real);
    return path;
}

// The program path must stand in every file manager's format unchanged: those files are UTF-8,
// line-based, and read "%" as the start of a field code.
bool FitsActionFiles(const std::string& path) {
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '%')
            return false;
    return tavrin::IsValidUtf8(path);
}

std::string DolphinServiceMenu(const std::string& command) {
    return "[Desktop Entry]\n"
           "Type=Service\n"
           "MimeType=all/all;\n"
           "Actions=orvelTavrin;\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
           "\n"
           "[Desktop Action orvelTavrin]\n"
           "Name=Tavrin\n"
           "Name[zh_CN]=计算Hash值 (Tavrin)\n"
           "Icon=tavrin\n"
           "Exec=" +
           command + " %U\n";
}

std::string NemoAction(const std::string& command) {
    return "[Nemo Action]\n"
           "Name=Tavrin\n"
           "Name[zh_CN]=计算Hash值 (Tavrin)\n"
           "Comment=计算Hash值\n"
           "Exec=" +
           command +
           " %U\n"
           "Icon-Name=tavrin\n"
           // Nemo puts the URIs in unquoted by default, and a URI keeps a name's ' and $.
           "Quote=double\n"
           "Selection=notnone\n"
           "Extensions=any;\n";
}

// Caja (caja-actions) and PCManFM-Qt read the same file-manager action format. Both quote the
// paths of %F for the shell-style split of the command; PCManFM-Qt puts the URIs of %U in bare.
std::string FileManagerAction(const std::string& command) {
    return "[Desktop Entry]\n"
           "Type=Action\n"
           "Name=Tavrin\n"
           "Name[zh_CN]=计算Hash值 (Tavrin)\n"
           "Tooltip=计算Hash值\n"
           "Icon=tavrin\n"
           "Profiles=orvel;\n"
           "\n"
           "[X-Action-Profile orvel]\n"
           "Name=Tavrin\n"
           "Exec=" +
           command +
           " %F\n"
           "MimeTypes=all/all;\n"
           "SelectionCount=>0\n";
}

// Thunar reads machine-wide entries of its Send To menu, in the context menu, from the data
// folders at every start; its custom actions live in one file per user, which it keeps.
std::string ThunarSendTo(const std::string& command) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Tavrin\n"
           "Name[zh_CN]=计算Hash值 (Tavrin)\n"
           "Comment=计算Hash值\n"
           "Icon=tavrin\n"
           "Exec=" +
           command + " %U\n";
}

struct TActionFile {
    const char* Folder;
    const char* Name;
    std::string (*Content)(const std::string& command);
    mode_t Mode;
};

// KDE runs service menus outside the system folders only when they are executable.
const TActionFile kActionFiles[] = {
    {"kio/servicemenus", "tavrin-orvel.desktop", DolphinServiceMenu, 0755},
    {"nemo/actions", "tavrin-orvel.nemo_action", NemoAction, 0644},
    {"file-manager/actions", "tavrin-orvel.desktop", FileManagerAction, 0644},
    {"Thunar/sendto", "tavrin-orvel.desktop", ThunarSendTo, 0644},
};

bool ReadWhole(const std::string& path, std::string& content, int& error) {
    return tavrin::ReadWholeFile(path.c_str(), content, error, kMaxEditedFile, false);
}

// Writes a file whole or not at all: a temporary file beside it, hidden, renamed over it.
bool WriteWhole(const std::string& path, const std::string& content, mode_t mode) {
    int error = 0;
    return tavrin::ReplaceFileWhole(path, path.substr(0, path.rfind('/') + 1) + ".orvel-XXXXXX",
                                    content.data(), content.size(), mode, error);
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// What a registration did so far, to be undone when a later step fails.
class TChanges {
public:
    ~TChanges() {
        if (!Kept_)
            for (auto it = Undo_.rbegin(); it != Undo_.rend(); ++it)
                (*it)();
    }
    void Keep() { Kept_ = true; }

    // Creates the folder and any missing folder between it and `root`, which may itself be
    // created but not its parent. Each folder made is noted by its path under root.
    bool MakeFolders(const std::string& root, const std::string& rel) {
        std::vector<std::string> steps;
        for (std::size_t at = 0;; ++at) {
            at = rel.find('/', at);
            steps.push_back(at == std::string::npos ? rel : rel.substr(0, at));
            if (at == std::string::npos)
                break;
        }
        if (!rel.empty())
            steps.insert(steps.begin(), std::string());
        for (const std::string& step : steps) {
            const std::string path = Join(root, step);
            if (::mkdir(path.c_str(), 0755) == 0) {
                Created.push_back(step);
                Undo_.push_back([path] { ::rmdir(path.c_str()); });
                continue;
            }
            struct stat st {};
            if (errno != EEXIST || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                if (errno == 0 || errno == EEXIST)
                    errno = ENOTDIR;
                return false;
            }
        }
        return true;
    }

    // Puts a file in place; undoing restores what was there before, or removes it.
    bool Put(const std::string& path, const std::string& content, mode_t mode) {
        std::string before;
        int error = 0;
        const bool existed = ReadWhole(path, before, error);
        if (!existed && error != ENOENT)
            return false;
        if (!WriteWhole(path, content, mode))
            return false;
        Undo_.push_back([path, before, existed, mode] {
            if (existed)
                WriteWhole(path, before, mode);
            else
                ::unlink(path.c_str());
        });
        return true;
    }

    std::vector<std::string> Created;

private:
    std::vector<std::function<void()>> Undo_;
    bool Kept_ = false;
};

std::string RecordFolder(const std::string& data) {
    return data + "/orvel/CLSID/" + kExtensionClsid;
}

// The folders an earlier registration created, as noted in its record.
std::vector<std::string> ReadCreated(const std::string& data) {
    std::string text;
    std::vector<std::string> keys;
    int error = 0;
    if (!ReadWhole(RecordFolder(data) + "/Created", text, error))
        return keys;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        keys.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return keys;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::int32_t Register() {
    const std::string library = OwnLibrary();
    if (library.empty())
        return 1;
    const std::string sender = library.substr(0, library.rfind('/') + 1) + "orvel-send";
    if (!FitsActionFiles(sender))
        return 1;
    const std::string data = tavrin::MachineDataFolder();
    const std::string command = tavrin::DesktopExecArgument(sender);
    const std::vector<std::string> before = ReadCreated(data);

    TChanges changes;
    for (const TActionFile& file : kActionFiles)
        if (!changes.MakeFolders(data, file.Folder) ||
            !changes.Put(data + "/" + file.Folder + "/" + file.Name, file.Content(command), file.Mode))
            return 1;
    if (!changes.MakeFolders(data, std::string("orvel/CLSID/") + kExtensionClsid))
        return 1;
    // Folders an earlier registration created stay noted.
    std::vector<std::string> created = before;
    for (const std::string& folder : changes.Created)
        if (!Contains(created, folder))
            created.push_back(folder);
    std::string list;
    for (const std::string& folder : created)
        list += folder + "\n";
    // The record last: while it is missing nothing counts as registered.
    if (!changes.Put(RecordFolder(data) + "/Created", list, 0644) ||
        !changes.Put(tavrin::RegistrationRecordPath(data), library, 0644))
        return 1;
    changes.Keep();
    return 0;
}

std::int32_t Unregister() {
    const std::string data = tavrin::MachineDataFolder();
    const std::vector<std::string> created = ReadCreated(data);
    for (const TActionFile& file : kActionFiles)
        if (!RemoveFile(data + "/" + file.Folder + "/" + file.Name))
            return 1;
    if (!RemoveFile(tavrin::RegistrationRecordPath(data)) || !RemoveFile(RecordFolder(data) + "/Created"))
        return 1;
    // The folders registering created, deepest first; one that holds something else stays.
    std::vector<std::string> folders;
    for (const std::string& folder : DataFolders())
        if (Contains(created, folder))
            folders.push_back(Join(data, folder));
    std::sort(folders.begin(), folders.end(),
              [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
    for (const std::string& folder : folders)
        ::rmdir(folder.c_str());
    return 0;
}

} // namespace

ORVEL_EXPORT std::int32_t DllRegisterServer() {
    return Register();
}

ORVEL_EXPORT std::int32_t DllUnregisterServer() {
    return Unregister();
}
