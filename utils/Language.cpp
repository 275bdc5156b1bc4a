#include "utils/Language.h"

#include "platform/Regional.h"
#include "platform/SystemError.h"
#include "utils/ReportText.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tavrin {

namespace {

const QString CatalogueFolder = QStringLiteral(":/i18n");

// "en" of "en-US", "en_US.UTF-8" or "en".
QString LanguageOf(const QString& name) {
    qsizetype end = 0;
    while (end < name.size() && name.at(end).isLetter())
        ++end;
    return name.left(end).toLower();
}

// The first character of a separator from the catalogue, or `fallback` when it gives none.
QChar Separator(const QString& text, QChar fallback) {
    return text.isEmpty() ? fallback : text.at(0);
}

std::unique_ptr<QTranslator>& Ours() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator>& Qts() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void Replace(std::unique_ptr<QTranslator>& slot, std::unique_ptr<QTranslator> next) {
    if (slot)
        QCoreApplication::removeTranslator(slot.get());
    slot = std::move(next);
    if (slot)
        QCoreApplication::installTranslator(slot.get());
}

} // namespace

QString ChooseLanguage(const QString& messagesLocale, const QStringList& uiLanguages,
                       const QStringList& catalogues) {
    if (messagesLocale.isEmpty() || messagesLocale == QLatin1String("C") ||
        messagesLocale.startsWith(QLatin1String("C.")) || messagesLocale == QLatin1String("POSIX"))
        return {};
    for (const QString& ui : uiLanguages) {
        const QString language = LanguageOf(ui);
        if (language == QLatin1String("zh") || catalogues.contains(language))
            return QString(ui).replace(QLatin1Char('-'), QLatin1Char('_'));
    }
    return QStringLiteral("en");
}

QStringList EmbeddedCatalogues() {
    QStringList languages;
    for (const QString& file : QDir(CatalogueFolder).entryList({QStringLiteral("tavrin_*.qm")}, QDir::Files))
        languages.append(LanguageOf(file.mid(7)));
    return languages;
}

QString SystemLanguage() {
    QString messages;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = qEnvironmentVariable(variable);
        if (!messages.isEmpty())
            break;
    }
    return ChooseLanguage(messages, QLocale::system().uiLanguages(), EmbeddedCatalogues());
}

void InstallLanguage(const QString& language) {
    std::unique_ptr<QTranslator> ours, qts;
    if (!language.isEmpty()) {
        const QLocale locale(language);
        ours = std::make_unique<QTranslator>();
        if (!ours->load(locale, QStringLiteral("tavrin"), QStringLiteral("_"), CatalogueFolder))
            ours.reset();
        // Qt's own texts (the dialogs' buttons), when qt6-translations-l10n is installed; Qt's
        // source texts are English.
        qts = std::make_unique<QTranslator>();
        if (!qts->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            qts.reset();
    }
    Replace(Ours(), std::move(ours));
    Replace(Qts(), std::move(qts));

    //: The report's thousands separator (its first character counts).
    const QString thousand = QCoreApplication::translate("ReportText", ",", "thousands separator");
    //: The report's decimal separator (its first character counts).
    const QString decimal = QCoreApplication::translate("ReportText", ".", "decimal separator");
    //: The report's separator of hours, minutes and seconds (its first character counts).
    const QString time = QCoreApplication::translate("ReportText", ":", "time separator");
    SetRegionalSeparators({Separator(thousand, u','), Separator(decimal, u'.'), Separator(time, u':')});
    // Chinese and the untranslated texts keep the locale's own messages.
    UseEnglishSystemErrors(LanguageOf(language) == QLatin1String("en"));
    ReloadReportWords();
}

} // namespace tavrin
