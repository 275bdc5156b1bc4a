#include "platform/SystemError.h"

#include <cstring>
#include <string.h>

namespace tavrin {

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
    char buffer[512];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return TrimErrorMessage(QString::fromLocal8Bit(text));
}

} // namespace tavrin
