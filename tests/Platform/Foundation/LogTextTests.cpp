/*
 * Checks that escapedForLog rewrites only what could disturb a log line: control bytes, DEL,
 * backslash, C1 controls and byte sequences that are not valid UTF-8 become escapes, while
 * printable ASCII and well-formed multi-byte characters pass through unchanged.
 */
#include "Platform/Foundation/LogText.h"

#include <gtest/gtest.h>

#include <string>

TEST(LogText, EscapesControlCharactersAndStrayBytesOnly)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Song.mp3", "Song.mp3"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},           // CSI as a UTF-8 C1 character
        {"\x9b" "2J", "\\x9b2J"},                     // CSI as a raw byte
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        {"cut\xe6\x97", "cut\\xe6\\x97"},
        {"\xc0\xaf", "\\xc0\\xaf"},                   // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},         // surrogate
    };
    // The expected text is streamed as the failure message, so a mismatch shows which case broke.
    for (const Case& c : cases) EXPECT_EQ(Foundation::escapedForLog(c.in), c.out) << c.out;
}
