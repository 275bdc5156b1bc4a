#pragma once
// Where the context-menu extension records its registration, machine-wide, and how to read it.
// Plain C++ with no Qt: the extension library and its root helper use it too.

#include <cstdint>
#include <functional>
#include <string>

namespace tavrin {

// The class identifier the registration is filed under.
inline constexpr char kExtensionClsid[] = "{768D2A83-3606-4075-BC6C-65362F437B13}";

// The first absolute entry of a colon-separated folder list (relative entries are invalid and
// skipped), without trailing slashes; the fallback when the list has none.
std::string FirstXdgFolder(const char* list, const char* fallback);

// Where the registration and the file-manager actions go, for every user of the machine:
// /usr/local/share when the folder list names it (an unset or empty list means
// "/usr/local/share:/usr/share"); else its first entry that `rootOwned` accepts, skipping
// /usr/share, which belongs to the packages; else /usr/local/share. Never a folder a user owns
// (such as a flatpak export folder in the home), where only that user's file manager looks and
// which root must not write into.
std::string ChooseMachineDataFolder(const char* list,
                                    const std::function<bool(const std::string&)>& rootOwned);

// The choice above for $XDG_DATA_DIRS, with folders that exist, are owned by root and are not
// writable by everyone.
std::string MachineDataFolder();

// The exit statuses of the registration helper (orvel-register) besides the entry point's own
// 0 (done) and 1 (failed).
enum TRegisterHelperExit : int {
    HelperOtherResult = 2, // the entry point returned something else, printed on standard output
    HelperLoadFailed = 3,  // the library could not be loaded; the loader's reason is printed
    HelperNoExport = 4,    // the library lacks the entry point
    HelperUsage = 5
};

// The record: a file whose whole content is the full path of the registered library; its path
// under the data folder, and in it.
std::string RegistrationRecordEntry();
std::string RegistrationRecordPath(const std::string& dataFolder);

// The library path the record holds; empty when it is missing, unreadable or no path.
std::string ReadRegistrationRecord(const std::string& dataFolder);

// Registered: the record opens and names a file that exists (anything but a folder).
bool IsExtensionRegistered(const std::string& dataFolder);

// The extension's entry points, by index: 0 takes the registration back, 1 registers.
inline constexpr const char* kExtensionExports[] = {"DllUnregisterServer", "DllRegisterServer"};

enum class TExportCall { Called, LoadFailed, NoExport };

// Loads the library, calls its entry point `index` (see above) with no arguments, unloads it.
// Called: `result` holds what it returned; LoadFailed: `loadError` holds the loader's reason.
TExportCall CallExtensionExport(const std::string& library, int index, std::int32_t& result,
                                std::string& loadError);

} // namespace tavrin
