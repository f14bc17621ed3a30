#pragma once
// Strict UTF-8: validation (no overlong forms, no surrogates, nothing above U+10FFFF, no
// truncated sequences), reading a file as UTF-8 text, and ASCII case folding.
#include <string>
#include <string_view>

namespace Foundation {

bool isValidUTF8(std::string_view bytes);

// The whole file at `path` when it is valid UTF-8 (a leading byte-order mark is dropped).
// Throws Foundation::Error (domain "NSCocoaErrorDomain") when the file cannot be read (code 260
// when it does not exist, 257 when permission is denied, 256 otherwise) or when it is not valid
// UTF-8 (code 261, with the offset of the first bad byte in the description).
std::string readUTF8File(const std::string& path);

// `text` with the ASCII letters A-Z in lower case; every other byte (UTF-8 sequences included) as
// it is. For matching file names and extensions.
std::string asciiLowercased(std::string text);

// The longest start of `text` of at most `maxBytes` bytes that does not end inside a UTF-8
// sequence (for names that must fit a byte limit).
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

} // namespace Foundation
