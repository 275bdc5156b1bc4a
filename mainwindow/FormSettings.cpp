// The window's settings: loaded at start-up, saved at close when something changed.

#include "mainwindow/FormOrvel.h"
#include "mainwindow/MoreAlgorithms.h"
#include "mainwindow/SigningKeys.h"

#include "platform/settings/SettingsStore.h"
#include "utils/OptionSettings.h"

#include <QCheckBox>

#include <algorithm>

namespace tavrin {

QString TFormOrvel::IniPath() const {
    return IniPathFor(ExePath_);
}

QString TFormOrvel::BuildSignature() const {
    QString signature;
    for (const QCheckBox* box : CheckBoxes())
        signature += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    signature += MoreAlgorithms_->Signature();
    signature += StayOnTopState ? QLatin1Char('1') : QLatin1Char('0');
    return signature + (CompanionsState ? QLatin1Char('1') : QLatin1Char('0'));
}

void TFormOrvel::LoadSaveSettings(TSettingsMode Mode) {
    try {
        if (Mode == TSettingsMode::Load) {
            SignatureKeys_ = LoadTrustedKeys(IniPath());
            LoadSettings();
        } else
            SaveSettings();
    } catch (...) {
        // Settings never stand in the way: what was done before the failure stays.
    }
}

void TFormOrvel::SetStayOnTop() {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    StayOnTopState = true;
}

namespace {
// A size read from a store, kept within what a window can be.
int SaneSize(std::int32_t value) {
    return std::clamp(value, 0, 16384);
}
} // namespace

void TFormOrvel::LoadSettings() {
    const auto apply = [this](const TReportOptions& o) {
        // In creation order; setting CB_Upcase runs the case toggle, which leaves the hint alone.
        for (std::size_t i = 0; i < OptionKeys.size(); ++i)
            (this->*OptionBoxes()[i])->setChecked(OptionKeys[i].StateIn(o));
        MoreAlgorithms_->Load(o);
    };
    const TIniFile ini(IniPath());
    if (ini.Exists()) {
        TReportOptions o = OptionStates();
        LoadOptionStates(ini, o);
        apply(o);
        CompanionsState = LoadCompanionsState(ini);
        const QString pos = QStringLiteral("Position");
        if (ini.ReadBool(pos, QStringLiteral("Maximized"), false)) {
            setWindowState(windowState() | Qt::WindowMaximized);
        } else {
            // The window's minimum size still holds.
            resize(SaneSize(ini.ReadInteger(pos, QStringLiteral("Width"), width())), height());
            resize(width(), SaneSize(ini.ReadInteger(pos, QStringLiteral("Height"), height())));
        }
        if (ini.ReadBool(pos, QStringLiteral("StayOnTop"), false))
            SetStayOnTop();
        return;
    }
    TUserStore store;
    if (!store.OpenRead())
        return;
    TReportOptions o = OptionStates();
    const bool complete = LoadOptionStates(store, o);
    apply(o);
    CompanionsState = LoadCompanionsState(store);
    if (!complete)
        return;
    // From here on a value that is missing or not an integer ends the load.
    std::int32_t value = 0;
    if (store.ReadInteger(QStringLiteral("Maximized"), value) != TUserStore::TLookup::Integer)
        return;
    if (value != 0) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        if (store.ReadInteger(QStringLiteral("Width"), value) != TUserStore::TLookup::Integer)
            return;
        resize(std::max(SaneSize(value), MinWidth), height());
        if (store.ReadInteger(QStringLiteral("Height"), value) != TUserStore::TLookup::Integer)
            return;
        resize(width(), std::max(SaneSize(value), MinHeight));
    }
    if (store.ReadInteger(QStringLiteral("StayOnTop"), value) != TUserStore::TLookup::Integer)
        return;
    if (value != 0)
        SetStayOnTop();
}

void TFormOrvel::SaveSettings() {
    const bool maximized = isMaximized();
    const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    const TReportOptions options = OptionStates();
    TIniFile ini(IniPath());
    if (ini.Exists()) {
        // All values into the text read once, then one write: a file that cannot be read or
        // replaced (a FIFO, a read-only file) is left as it is.
        const auto set = [&ini](const QString& section, QLatin1StringView key, int value) {
            ini.SetString(section, key, QString::number(value));
        };
        for (const TOptionKey& k : OptionKeys)
            set(QStringLiteral("Setting"), k.KeyText(), k.StateIn(options));
        set(QStringLiteral("Setting"), CompanionsKey, CompanionsState);
        for (int a = SeedAlgorithmCount; a < AlgorithmCount; ++a)
            set(QStringLiteral("Setting"), MoreAlgorithmKey(a), options.Calc[static_cast<std::size_t>(a)]);
        const QString pos = QStringLiteral("Position");
        set(pos, QLatin1StringView("Maximized"), maximized);
        if (!maximized) {
            set(pos, QLatin1StringView("Width"), width());
            set(pos, QLatin1StringView("Height"), height());
        }
        set(pos, QLatin1StringView("StayOnTop"), onTop);
        ini.Flush();
        return;
    }
    TUserStore store;
    if (!store.OpenWrite())
        return;
    for (const TOptionKey& k : OptionKeys)
        store.WriteInteger(k.KeyText(), k.StateIn(options));
    store.WriteInteger(CompanionsKey, CompanionsState);
    for (int a = SeedAlgorithmCount; a < AlgorithmCount; ++a)
        store.WriteInteger(MoreAlgorithmKey(a), options.Calc[static_cast<std::size_t>(a)]);
    store.WriteInteger(QStringLiteral("Maximized"), maximized);
    if (!maximized) {
        store.WriteInteger(QStringLiteral("Width"), width());
        store.WriteInteger(QStringLiteral("Height"), height());
    }
    store.WriteInteger(QStringLiteral("StayOnTop"), onTop);
    store.Close();
}

} // namespace tavrin
