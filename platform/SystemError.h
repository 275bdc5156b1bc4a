#pragma once

#include <QString>

namespace tavrin {

// The system's message for an errno value in the user's language, with trailing blanks, control
// characters and full stops removed; empty when the system has no message for it.
QString SystemErrorText(int error);

// True: the messages in the C library's own English whatever the process's locale, for a report
// in English on a desktop whose locale speaks another language. False (the default): the locale's.
void UseEnglishSystemErrors(bool english);

// Trims the end of a message: characters up to U+0020 and '.' go, anything else (such as the
// ideographic full stop) ends the trimming.
QString TrimErrorMessage(QString message);

} // namespace tavrin
