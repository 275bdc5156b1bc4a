/*
 * Escapes text for Desktop Entry files in layers, the argument's quoting first and the key value's
 * escapes over it.
 */
#include "platform/DesktopEntry.h"

namespace tavrin {

std::string DesktopEntryValue(std::string_view text) {
    std::string v;
    v.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            v += "\\\\";
        else if (c == '\n')
            v += "\\n";
        else
            v += c;
    }
    return v;
}

std::string DesktopExecArgument(std::string_view path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    // The value's escapes are undone first by a reader, so they go on last: "$" leaves here as two
    // backslashes and "$", and one backslash becomes four.
    for (const char c : DesktopEntryValue(quoted)) {
        value += c;
        if (c == '%')
            value += '%';
    }
    return value;
}

} // namespace tavrin
