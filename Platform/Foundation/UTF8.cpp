/*
 * Checks bytes as strict UTF-8 by walking them one sequence at a time. sequenceLength judges each
 * sequence by its lead byte, a narrowed range for the second byte, and the continuation bytes.
 * firstInvalidOffset reports where that walk first stops, which serves both the yes/no check and
 * the offset in readUTF8File's error.
 */
#include "Platform/Foundation/UTF8.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/RegularFile.h"

#include <cerrno>
#include <cstring>

namespace Foundation {

namespace {

// The length of the valid sequence starting at `i`, or 0 when it is not one.
std::size_t sequenceLength(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        // E0 followed by 80-9F would encode a code point below U+0800.
        if (b0 == 0xE0) low = 0xA0;       // overlong
        else if (b0 == 0xED) high = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        // F0 followed by 80-8F would encode a code point below U+10000.
        if (b0 == 0xF0) low = 0x90;       // overlong
        else if (b0 == 0xF4) high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short by the end of the input counts as invalid.
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    // Every byte after the second must have the 10xxxxxx form.
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

std::size_t firstInvalidOffset(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t n = sequenceLength(s, i);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

constexpr const char* kDomain = "NSCocoaErrorDomain";

} // namespace

bool isValidUTF8(std::string_view bytes)
{
    return firstInvalidOffset(bytes) == std::string_view::npos;
}

std::string readUTF8File(const std::string& path)
{
    const auto fail = [&](int code, const std::string& why) -> Error {
        return Error(kDomain, code, "The file \u201c" + path + "\u201d couldn\u2019t be opened: " + why + ".");
    };
    RegularFileContents file = readRegularFile(path);
    if (file.error != 0) {
        const int e = file.error;
        // errno is mapped to the codes the header promises: ENOENT to 260, EACCES to 257, anything
        // else to 256.
        throw fail(e == ENOENT ? 260 : e == EACCES ? 257 : 256, std::strerror(e));
    }
    if (file.notRegular) throw fail(256, "it is not a regular file");
    std::string bytes = std::move(file.bytes);
    const std::size_t bad = firstInvalidOffset(bytes);
    if (bad != std::string_view::npos)
        throw fail(261, "it is not valid UTF-8 text (byte " + std::to_string(bad) + ")");
    // The byte-order mark is dropped only after validation, so the offset reported for a bad byte
    // counts the mark too.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return bytes;
}

std::string asciiLowercased(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    std::size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the character the limit falls in.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

} // namespace Foundation
