#pragma once
// The interface language, one decision for every program: the window, tavrin-cli and the tests.
// The source texts are the Chinese ones; a catalogue per other language is embedded (":/i18n").

#include <QString>
#include <QStringList>

namespace tavrin {

// The language to show, as a locale name ("en_US", "zh_CN"), or empty for the untranslated texts.
// `messagesLocale` is the first set of LC_ALL, LC_MESSAGES and LANG: C, POSIX or none keeps the
// source texts whatever LANGUAGE says, as gettext does. Otherwise the first of `uiLanguages` (Qt's
// order, LANGUAGE first) whose language is Chinese or has one of `catalogues` wins; English when none.
QString ChooseLanguage(const QString& messagesLocale, const QStringList& uiLanguages,
                       const QStringList& catalogues);

// The languages with an embedded catalogue ("en", "zh").
QStringList EmbeddedCatalogues();

// ChooseLanguage over this process's environment and the embedded catalogues.
QString SystemLanguage();

// Makes `language` (a ChooseLanguage result) the process's: our catalogue and Qt's own installed
// in the application (one must exist), the report's separators and system error texts to match.
// Not while a run is active; a later call replaces the earlier one.
void InstallLanguage(const QString& language);

} // namespace tavrin
