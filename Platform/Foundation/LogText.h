#pragma once
// Text from outside (file names, paths, tags) made safe for a console line: control characters
// (C0, DEL, C1) and bytes that are not UTF-8 are written as escapes, so a name can neither start
// a forged line nor send terminal escape sequences.
#include <string>
#include <string_view>

namespace Foundation {

// Newline, carriage return and tab as \n, \r, \t; other control characters and stray bytes as
// \xNN (a C1 character by its UTF-8 bytes); a backslash as \\ so escapes stay unambiguous.
// Printable text, including any other language's letters, passes unchanged.
std::string escapedForLog(std::string_view text);

// log() of the line with escapedForLog applied to all of it.
void logEscaped(std::string_view line);

} // namespace Foundation
