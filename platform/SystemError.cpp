#include "platform/SystemError.h"

#include <atomic>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <string.h>

namespace tavrin {

namespace {

std::atomic<bool> EnglishErrors{false};

} // namespace

void UseEnglishSystemErrors(bool english) {
    EnglishErrors = english;
}

QString TrimErrorMessage(QString message) {
    qsizetype end = message.size();
    while (end > 0) {
        const char16_t c = message.at(end - 1).unicode();
        if (c > 0x20 && c != u'.')
            break;
        --end;
    }
    message.truncate(end);
    return message;
}

QString SystemErrorText(int error) {
    // glibc invents "Unknown error N" for codes it has no message for; those count as none.
    if (strerrorname_np(error) == nullptr)
        return {};
    if (EnglishErrors) {
        // The C locale's messages are glibc's untranslated ones, plain ASCII.
        static const locale_t english = ::newlocale(LC_ALL_MASK, "C", nullptr);
        if (english != nullptr)
            return TrimErrorMessage(QString::fromUtf8(::strerror_l(error, english)));
    }
    char buffer[512];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return TrimErrorMessage(QString::fromLocal8Bit(text));
}

} // namespace tavrin
