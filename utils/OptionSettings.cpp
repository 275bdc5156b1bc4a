#include "OptionSettings.h"

#include "SettingsStore.h"

namespace tavrin {

const std::array<TOptionKey, 11> OptionKeys = {{
    {"MD5", &TReportOptions::MD5},
    {"SHA1", &TReportOptions::SHA1},
    {"CRC32", &TReportOptions::CRC32},
    {"SHA256", &TReportOptions::SHA256},
    {"Path", &TReportOptions::Path},
    {"Size", &TReportOptions::Size},
    {"Ver", &TReportOptions::Ver},
    {"Time", &TReportOptions::Time},
    {"CalcTime", &TReportOptions::CalcTime},
    {"Upcase", &TReportOptions::Upcase},
    {"SHA512", &TReportOptions::SHA512},
}};

QString IniPathFor(const QString& exePath) {
    const qsizetype slash = exePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = exePath.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? exePath.left(dot) : exePath) + QStringLiteral(".ini");
}

void LoadOptionStates(const TIniFile& ini, TReportOptions& options) {
    for (const TOptionKey& k : OptionKeys)
        options.*k.State = ini.ReadBool(QStringLiteral("Setting"), QLatin1String(k.Key), true);
}

bool LoadOptionStates(const TUserStore& store, TReportOptions& options) {
    for (const TOptionKey& k : OptionKeys) {
        std::int32_t value = 0;
        switch (store.ReadInteger(QLatin1String(k.Key), value)) {
        case TUserStore::TLookup::Missing:
            break;
        case TUserStore::TLookup::Integer:
            options.*k.State = value != 0;
            break;
        case TUserStore::TLookup::OtherType:
            return false;
        }
    }
    return true;
}

TReportOptions LoadConsoleOptions(const QString& exePath) {
    TReportOptions options;
    // The window's program sits beside the console companion; its INI file is the one to read.
    const qsizetype slash = exePath.lastIndexOf(QLatin1Char('/'));
    const TIniFile ini(IniPathFor(exePath.left(slash + 1) + QStringLiteral("tavrin")));
    if (ini.Exists()) {
        LoadOptionStates(ini, options);
        return options;
    }
    TUserStore store;
    if (store.OpenRead())
        LoadOptionStates(store, options);
    return options;
}

} // namespace tavrin
