// OrvelExt64: the context-menu extension. Registering files, machine-wide, the registration record
// and one action per file manager (Dolphin, Nemo, Caja and PCManFM-Qt, Thunar's Send To, GNOME
// Files through nautilus-python); each
// action runs orvel-send, beside this library, on the selection. Unregistering takes away exactly
// what registering put there. Both entry points return 0 when done and 1 when they failed, and a failed
// registration leaves everything as it found it.
//
// Plain C++ and POSIX: this code runs as root in the registration helper.

#include "platform/DesktopEntry.h"
#include "platform/Utf8.h"
#include "platform/registration/DataTree.h"
#include "platform/registration/ExtensionRecord.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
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
                                                     "nautilus-python",
                                                     "nautilus-python/extensions",
                                                     "orvel",
                                                     "orvel/CLSID",
                                                     std::string("orvel/CLSID/") + kExtensionClsid};
    return folders;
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

// The entry's name in every file manager: a verb says what it does in an English menu; Chinese
// sessions keep the program's own name for the command.
const std::string kActionName = "Compute Checksums with Tavrin";
const std::string kActionNameChinese = "计算Hash值 (Tavrin)";

std::string DolphinServiceMenu(const std::string& sender) {
    const std::string command = tavrin::DesktopExecArgument(sender);
    return "[Desktop Entry]\n"
           "Type=Service\n"
           "MimeType=all/all;\n"
           "Actions=orvelTavrin;\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
           "\n"
           "[Desktop Action orvelTavrin]\n"
           "Name=" +
           kActionName +
           "\n"
           "Name[zh_CN]=" +
           kActionNameChinese +
           "\n"
           "Icon=tavrin\n"
           "Exec=" +
           command + " %U\n";
}

std::string NemoAction(const std::string& sender) {
    const std::string command = tavrin::DesktopExecArgument(sender);
    return "[Nemo Action]\n"
           "Name=" +
           kActionName +
           "\n"
           "Name[zh_CN]=" +
           kActionNameChinese +
           "\n"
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
std::string FileManagerAction(const std::string& sender) {
    const std::string command = tavrin::DesktopExecArgument(sender);
    return "[Desktop Entry]\n"
           "Type=Action\n"
           "Name=" +
           kActionName +
           "\n"
           "Name[zh_CN]=" +
           kActionNameChinese +
           "\n"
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
std::string ThunarSendTo(const std::string& sender) {
    const std::string command = tavrin::DesktopExecArgument(sender);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" +
           kActionName +
           "\n"
           "Name[zh_CN]=" +
           kActionNameChinese +
           "\n"
           "Comment=计算Hash值\n"
           "Icon=tavrin\n"
           "Exec=" +
           command + " %U\n";
}

// A Python string literal of the path; FitsActionFiles has kept control characters out.
std::string PythonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// GNOME Files has no action files: nautilus-python (python3-nautilus) loads menu providers from
// every data folder's nautilus-python/extensions. The provider runs orvel-send with the selected
// URIs as an argument list, never through a shell; its path is fixed here, not looked up at run
// time. Without python3-nautilus nothing reads the file.
std::string NautilusExtension(const std::string& sender) {
    return "# Tavrin's entry in the context menu of GNOME Files, for files and folders: written and\n"
           "# removed by the Tavrin window's command \"增加右键菜单\". Needs python3-nautilus.\n"
           "import gi\n"
           "\n"
           "try:\n"
           "    gi.require_version(\"Nautilus\", \"4.0\")\n"
           "except ValueError:\n"
           "    gi.require_version(\"Nautilus\", \"3.0\")\n"
           "from gi.repository import GLib, GObject, Nautilus\n"
           "\n"
           "SENDER = " +
           PythonString(sender) +
           "\n"
           "\n"
           "\n"
           "def _label():\n"
           "    # As GLib picks Name[zh_CN] in a desktop entry: the first listed language that has it.\n"
           "    for name in GLib.get_language_names():\n"
           "        if name == \"zh_CN\" or name.startswith((\"zh_CN.\", \"zh_CN@\")):\n"
           "            return \"" +
           kActionNameChinese +
           "\"\n"
           "        if name.split(\"_\")[0].split(\".\")[0] in (\"en\", \"C\"):\n"
           "            break\n"
           "    return \"" +
           kActionName +
           "\"\n"
           "\n"
           "\n"
           "class TavrinOrvelMenu(GObject.GObject, Nautilus.MenuProvider):\n"
           "    def get_file_items(self, *args):\n"
           "        # Nautilus 43 passes the selection alone, older versions the window first.\n"
           "        uris = [f.get_uri() for f in args[-1] if f.get_uri_scheme() == \"file\"]\n"
           "        if not uris:\n"
           "            return []\n"
           "        item = Nautilus.MenuItem(name=\"TavrinOrvel::Hash\", label=_label(), icon=\"tavrin\")\n"
           "        item.connect(\"activate\", self._send, uris)\n"
           "        return [item]\n"
           "\n"
           "    def _send(self, _item, uris):\n"
           "        # An argument list and no shell; GLib reaps the process.\n"
           "        GLib.spawn_async([SENDER] + uris, flags=GLib.SpawnFlags.DEFAULT)\n";
}

struct TActionFile {
    const char* Folder;
    const char* Name;
    std::string (*Content)(const std::string& sender);
    mode_t Mode;
};

// KDE runs service menus outside the system folders only when they are executable.
const TActionFile kActionFiles[] = {
    {"kio/servicemenus", "tavrin-orvel.desktop", DolphinServiceMenu, 0755},
    {"nemo/actions", "tavrin-orvel.nemo_action", NemoAction, 0644},
    {"file-manager/actions", "tavrin-orvel.desktop", FileManagerAction, 0644},
    {"Thunar/sendto", "tavrin-orvel.desktop", ThunarSendTo, 0644},
    {"nautilus-python/extensions", "tavrin-orvel.py", NautilusExtension, 0644},
};

// What a registration did so far, to be undone when a later step fails. Everything below the data
// folder goes through the tree, by descriptors; only the data folder itself, when registering
// creates it, is made and removed by its path.
class TChanges {
public:
    TChanges(tavrin::TDataTree& tree, const std::string& data) : Tree_(tree), Data_(data) {}
    ~TChanges() {
        if (!Kept_)
            for (auto it = Undo_.rbegin(); it != Undo_.rend(); ++it)
                (*it)();
    }
    void Keep() { Kept_ = true; }

    // Opens the data folder, creating it (not its parent) when it is missing; noted as "".
    bool OpenData() {
        if (Tree_.Open(Data_))
            return true;
        if (Tree_.Error() != ENOENT || ::mkdir(Data_.c_str(), 0755) != 0)
            return false;
        Created.push_back({});
        Undo_.push_back([data = Data_] { ::rmdir(data.c_str()); });
        return Tree_.Open(Data_);
    }

    // Creates the folder and any missing folder between it and the data folder. Each folder made
    // is noted by its path under the data folder.
    bool MakeFolders(const std::string& rel) {
        for (std::size_t at = 0;; ++at) {
            at = rel.find('/', at);
            const std::string step = at == std::string::npos ? rel : rel.substr(0, at);
            bool made = false;
            if (!Tree_.MakeFolder(step, made))
                return false;
            if (made) {
                Created.push_back(step);
                Undo_.push_back([this, step] { Tree_.RemoveFolder(step); });
            }
            if (at == std::string::npos)
                return true;
        }
    }

    // Puts a file in place; undoing restores what was there before, or removes it.
    bool Put(const std::string& rel, const std::string& content, mode_t mode) {
        std::string before;
        const bool existed = Tree_.ReadFile(rel, before, kMaxEditedFile);
        if (!existed && Tree_.Error() != ENOENT)
            return false;
        if (!Tree_.ReplaceFile(rel, content, mode))
            return false;
        Undo_.push_back([this, rel, before, existed, mode] {
            if (existed)
                Tree_.ReplaceFile(rel, before, mode);
            else
                Tree_.RemoveFile(rel);
        });
        return true;
    }

    std::vector<std::string> Created;

private:
    tavrin::TDataTree& Tree_;
    std::string Data_;
    std::vector<std::function<void()>> Undo_;
    bool Kept_ = false;
};

const std::string& RecordFolder() {
    static const std::string folder = std::string("orvel/CLSID/") + kExtensionClsid;
    return folder;
}

// The folders an earlier registration created, as noted in its record.
std::vector<std::string> ReadCreated(tavrin::TDataTree& tree) {
    std::string text;
    std::vector<std::string> keys;
    if (!tree.ReadFile(RecordFolder() + "/Created", text, kMaxEditedFile))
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

// A refused link or foreign owner is worth a line on standard error: the helper's caller sees only
// "failed".
std::int32_t Failed(const tavrin::TDataTree& tree) {
    if (tree.Error() == ELOOP || tree.Error() == EPERM)
        std::fprintf(stderr, "OrvelExt64: %s\n", tree.Failure().c_str());
    return 1;
}

std::int32_t Register() {
    const std::string library = OwnLibrary();
    if (library.empty())
        return 1;
    const std::string sender = library.substr(0, library.rfind('/') + 1) + "orvel-send";
    if (!FitsActionFiles(sender))
        return 1;

    tavrin::TDataTree tree;
    TChanges changes(tree, tavrin::MachineDataFolder());
    if (!changes.OpenData())
        return Failed(tree);
    std::vector<std::string> created = ReadCreated(tree);
    if (tree.Error() == ELOOP || tree.Error() == EPERM)
        return Failed(tree);
    for (const TActionFile& file : kActionFiles)
        if (!changes.MakeFolders(file.Folder) ||
            !changes.Put(std::string(file.Folder) + "/" + file.Name, file.Content(sender), file.Mode))
            return Failed(tree);
    if (!changes.MakeFolders(RecordFolder()))
        return Failed(tree);
    // Folders an earlier registration created stay noted.
    for (const std::string& folder : changes.Created)
        if (!Contains(created, folder))
            created.push_back(folder);
    std::string list;
    for (const std::string& folder : created)
        list += folder + "\n";
    // The record last: while it is missing nothing counts as registered.
    if (!changes.Put(RecordFolder() + "/Created", list, 0644) ||
        !changes.Put(tavrin::RegistrationRecordEntry(), library, 0644))
        return Failed(tree);
    changes.Keep();
    return 0;
}

std::int32_t Unregister() {
    const std::string data = tavrin::MachineDataFolder();
    tavrin::TDataTree tree;
    if (!tree.Open(data))
        return tree.Error() == ENOENT ? 0 : Failed(tree);
    // Every folder a file goes from is walked first: one refused, nothing is removed.
    for (const TActionFile& file : kActionFiles)
        if (!tree.Check(file.Folder))
            return Failed(tree);
    if (!tree.Check(RecordFolder()))
        return Failed(tree);
    const std::vector<std::string> created = ReadCreated(tree);
    if (tree.Error() == ELOOP || tree.Error() == EPERM)
        return Failed(tree);
    // Only what registering wrote goes: the action files as they are written for the program
    // registered, or for the one beside this library; the records as registering writes them.
    // Whatever else carries one of those names (planted there, or another's) stays, and is named.
    std::vector<std::string> senders;
    std::string recorded;
    if (tree.ReadFile(tavrin::RegistrationRecordEntry(), recorded, 4095) && !recorded.empty())
        senders.push_back(recorded.substr(0, recorded.rfind('/') + 1) + "orvel-send");
    if (const std::string own = OwnLibrary(); !own.empty())
        senders.push_back(own.substr(0, own.rfind('/') + 1) + "orvel-send");
    bool leftInPlace = false;
    const auto remove = [&](const std::string& rel, std::size_t limit,
                            const std::function<bool(const std::string&)>& ours) {
        if (tree.RemoveOwnFile(rel, limit, ours))
            return true;
        std::fprintf(stderr, "OrvelExt64: %s\n", tree.Failure().c_str());
        leftInPlace = true;
        return tree.Error() == EPERM || tree.Error() == ELOOP;
    };
    for (const TActionFile& file : kActionFiles) {
        const auto written = [&](const std::string& content) {
            for (const std::string& sender : senders)
                if (content == file.Content(sender))
                    return true;
            return false;
        };
        if (!remove(std::string(file.Folder) + "/" + file.Name, kMaxEditedFile, written))
            return 1;
    }
    const auto aPath = [](const std::string& content) {
        return !content.empty() && content.front() == '/' && content.find('\0') == std::string::npos &&
               content.find('\n') == std::string::npos;
    };
    const auto folderList = [](const std::string& content) {
        std::size_t start = 0;
        while (start < content.size()) {
            std::size_t end = content.find('\n', start);
            if (end == std::string::npos)
                end = content.size();
            if (!Contains(DataFolders(), content.substr(start, end - start)))
                return false;
            start = end + 1;
        }
        return true;
    };
    if (!remove(tavrin::RegistrationRecordEntry(), 4095, aPath) ||
        !remove(RecordFolder() + "/Created", kMaxEditedFile, folderList))
        return 1;
    // The folders registering created, deepest first; one that holds something else stays.
    std::vector<std::string> folders;
    for (const std::string& folder : DataFolders())
        if (Contains(created, folder))
            folders.push_back(folder);
    std::sort(folders.begin(), folders.end(),
              [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
    for (const std::string& folder : folders)
        if (folder.empty())
            ::rmdir(data.c_str());
        else
            tree.RemoveFolder(folder);
    return leftInPlace ? 1 : 0;
}

} // namespace

ORVEL_EXPORT std::int32_t DllRegisterServer() {
    return Register();
}

ORVEL_EXPORT std::int32_t DllUnregisterServer() {
    return Unregister();
}
