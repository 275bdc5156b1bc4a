/*
 * Reads the option boxes from the settings stores into TReportOptions. OptionKeys ties each key to
 * a flag or to an algorithm's place in Calc, and the loaders of both stores walk it before the
 * algorithms from SeedAlgorithmCount on. A missing value is set to a default by the INI loader but
 * left as it was by the per-user one. LoadConsoleOptions chooses between the stores.
 */
#include "utils/OptionSettings.h"

#include "platform/settings/SettingsStore.h"

#include <algorithm>

namespace tavrin {

namespace {

// The -1 is never used as an index, because StateIn looks at it only when the pointer is null.
constexpr TOptionKey Box(bool TReportOptions::*state, std::string_view key) {
    return {key, state, -1};
}
// The label doubles as the stored key, so changing a label in the table loses the saved setting.
constexpr TOptionKey Algorithm(TAlgorithm a) {
    return {Algorithms[a].Label, nullptr, a};
}

} // namespace

const std::array<TOptionKey, 11> OptionKeys = {{
    Algorithm(AlgMD5),
    Algorithm(AlgSHA1),
    Algorithm(AlgCRC32),
    Algorithm(AlgSHA256),
    Box(&TReportOptions::Path, "Path"),
    Box(&TReportOptions::Size, "Size"),
    Box(&TReportOptions::Ver, "Ver"),
    Box(&TReportOptions::Time, "Time"),
    Box(&TReportOptions::CalcTime, "CalcTime"),
    Box(&TReportOptions::Upcase, "Upcase"),
    Algorithm(AlgSHA512),
}};

QString IniPathFor(const QString& exePath) {
    // A dot counts only after the last slash: /opt/a.b/tool gains .ini, while /opt/tool.bin
    // becomes /opt/tool.ini.
    const qsizetype slash = exePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = exePath.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? exePath.left(dot) : exePath) + QStringLiteral(".ini");
}

QLatin1StringView MoreAlgorithmKey(int algorithm) {
    const std::string_view label = Algorithms[static_cast<std::size_t>(algorithm)].Label;
    return {label.data(), static_cast<qsizetype>(label.size())};
}

// Every option here is assigned whether or not its key exists, so earlier values do not survive.
void LoadOptionStates(const TIniFile& ini, TReportOptions& options) {
    for (const TOptionKey& k : OptionKeys)
        k.StateIn(options) = ini.ReadBool(QStringLiteral("Setting"), k.KeyText(), true);
    for (int a = SeedAlgorithmCount; a < AlgorithmCount; ++a)
        options.Calc[static_cast<std::size_t>(a)] =
            ini.ReadBool(QStringLiteral("Setting"), MoreAlgorithmKey(a), false);
}

bool LoadOptionStates(const TUserStore& store, TReportOptions& options) {
    // One joined list puts the boxes and the further algorithms under the same rule: the first
    // value of another type ends the load.
    std::array<TOptionKey, OptionKeys.size() + AlgorithmCount - SeedAlgorithmCount> keys{};
    std::copy(OptionKeys.begin(), OptionKeys.end(), keys.begin());
    for (int a = SeedAlgorithmCount; a < AlgorithmCount; ++a)
        keys[OptionKeys.size() + static_cast<std::size_t>(a - SeedAlgorithmCount)] = {
            Algorithms[static_cast<std::size_t>(a)].Label, nullptr, a};
    for (const TOptionKey& k : keys) {
        std::int32_t value = 0;
        switch (store.ReadInteger(k.KeyText(), value)) {
        case TUserStore::TLookup::Missing:
            break;
        case TUserStore::TLookup::Integer:
            k.StateIn(options) = value != 0;
            break;
        case TUserStore::TLookup::OtherType:
            return false;
        }
    }
    return true;
}

bool LoadCompanionsState(const TIniFile& ini) {
    return ini.ReadBool(QStringLiteral("Setting"), CompanionsKey, true);
}

bool LoadCompanionsState(const TUserStore& store) {
    std::int32_t value = 1;
    // Only a stored integer 0 turns the switch off.
    return store.ReadInteger(CompanionsKey, value) != TUserStore::TLookup::Integer || value != 0;
}

TReportOptions LoadConsoleOptions(const QString& exePath) {
    TReportOptions options;
    // The window's program sits beside the console companion; its INI file is the one to read.
    const qsizetype slash = exePath.lastIndexOf(QLatin1Char('/'));
    // Without a slash the folder part is empty and the name is plain tavrin.ini.
    const TIniFile ini(IniPathFor(exePath.left(slash + 1) + QStringLiteral("tavrin")));
    if (ini.Exists()) {
        LoadOptionStates(ini, options);
        return options;
    }
    TUserStore store;
    // A store that does not open leaves the defaults, and a load that ends early keeps the boxes
    // read so far.
    if (store.OpenRead())
        LoadOptionStates(store, options);
    return options;
}

} // namespace tavrin
