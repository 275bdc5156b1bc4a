#pragma once
// Values of Desktop Entry files (launchers, file-manager actions), written as their readers split
// them. Plain C++: the extension library writes such files as root.

#include <string>
#include <string_view>

namespace tavrin {

// Any value of a Desktop Entry key: the string escapes for backslash and newline.
std::string DesktopEntryValue(std::string_view text);

// A program path as an argument of an Exec value: in double quotes with the characters that
// quoting reserves (", `, $, \) escaped, then as a key value, and "%" doubled so that it is no
// field code.
std::string DesktopExecArgument(std::string_view path);

} // namespace tavrin
