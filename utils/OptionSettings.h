#pragma once
// The option boxes in the settings stores, shared by the window and the console companion.

#include "utils/ReportText.h"

#include <QString>

#include <array>
#include <string_view>

namespace tavrin {

class TIniFile;
class TUserStore;

// One option box: its settings key (the box's name without "CB_") and its state in the options,
// a flag of its own or an algorithm's place in Calc.
struct TOptionKey {
    std::string_view Key;
    bool TReportOptions::*State;
    int Algorithm;

    bool& StateIn(TReportOptions& options) const {
        return State ? options.*State : options.Calc[static_cast<std::size_t>(Algorithm)];
    }
    bool StateIn(const TReportOptions& options) const {
        return State ? options.*State : options.Calc[static_cast<std::size_t>(Algorithm)];
    }
    QLatin1StringView KeyText() const { return {Key.data(), static_cast<qsizetype>(Key.size())}; }
};

// The boxes in the window's creation order, which is the order of the settings.
extern const std::array<TOptionKey, 11> OptionKeys;

// The key of one of the more algorithms (the table's entries past the first five), in "Setting"
// of the INI store and in the per-user store: its label. Off when missing.
QLatin1StringView MoreAlgorithmKey(int algorithm);

// The window menu's switch for the checksum files beside a hashed file: "Setting"/key in the INI
// store, the key in the per-user store; on when missing.
inline constexpr QLatin1StringView CompanionsKey("Companions");
bool LoadCompanionsState(const TIniFile& ini);
// A missing value, or one of another type, leaves it on: stores written before it existed lack it.
bool LoadCompanionsState(const TUserStore& store);

// The INI file's name: the program's path with its extension (from the last dot of the file name)
// replaced by ".ini", or ".ini" appended when it has none.
QString IniPathFor(const QString& exePath);

// Reads the boxes from the INI store: each "Setting"/key, missing or not a number meaning ticked;
// then the more algorithms, missing meaning not ticked.
void LoadOptionStates(const TIniFile& ini, TReportOptions& options);
// Reads the boxes from the per-user store: a missing value leaves the box as it is; a value of
// another type ends the load there (false), keeping what was read before.
bool LoadOptionStates(const TUserStore& store, TReportOptions& options);

// The console companion's options: the window's defaults, then whichever store the window would
// read (the INI beside `exePath` when it exists, else the per-user store). Never writes.
TReportOptions LoadConsoleOptions(const QString& exePath);

} // namespace tavrin
