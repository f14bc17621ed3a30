// Errors in the platform's full form, strict UTF-8, dates and durations as text, and when a
// file came into its folder.
#include "Platform/Foundation/DateComponentsFormatter.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UTF8.h"

#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/time.h>

using Foundation::Date;
using Foundation::DateComponentsFormatter;
using Foundation::DateFormatter;
using Foundation::Error;

namespace {

// Unlike the temporary-file tests' helper, this only creates the folder and returns a path in it.
// Files from earlier runs remain, which is why the added-date test removes its file first.
std::string scratch(const std::string& name)
{
    const std::string folder = TestSupport::temporaryRoot() + "/text-tests";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

// timegm reads the fields as UTC, where mktime would apply the local zone, so results don't shift
// with TZ. month is 1-based, while tm_mon is 0-based and tm_year counts from 1900.
Date utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return std::chrono::system_clock::from_time_t(timegm(&t));
}

} // namespace

// ---- Errors ------------------------------------------------------------------------------------

TEST(Error, FullDescriptionTakesThePlatformsForm)
{
    struct Case {
        Error error;
        std::string full;
        std::string localized;
    };
    // The full form quotes the description, or "(null)" when there is none. A given description
    // also appears in UserInfo beside any other entries. Without one, the localized text is a
    // generic sentence naming the domain and code.
    const Case cases[] = {
        {Error("BufferCreationError", -1), R"x(Error Domain=BufferCreationError Code=-1 "(null)")x",
         "The operation couldn\u2019t be completed. (BufferCreationError error -1.)"},
        {Error("com.example.audio", 561015905, "The output is busy."),
         R"x(Error Domain=com.example.audio Code=561015905 "The output is busy." UserInfo={NSLocalizedDescription=The output is busy.})x",
         "The output is busy."},
        {Error("NSCocoaErrorDomain", 260, "No such file.", {{"NSFilePath", "/music/a b.m4a"}}),
         R"x(Error Domain=NSCocoaErrorDomain Code=260 "No such file." UserInfo={NSFilePath=/music/a b.m4a, NSLocalizedDescription=No such file.})x",
         "No such file."},
        {Error("X", 3, Error::UserInfo{{"reason", "late"}}), R"x(Error Domain=X Code=3 "(null)" UserInfo={reason=late})x",
         "The operation couldn\u2019t be completed. (X error 3.)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.fullDescription(), c.full);
        EXPECT_EQ(c.error.localizedDescription(), c.localized);
        // what() carries the same text as localizedDescription.
        EXPECT_STREQ(c.error.what(), c.localized.c_str());
    }
    // An error built from a domain and code alone has no user info entries.
    EXPECT_TRUE(Error("BufferCreationError", -1).userInfo().empty());
}

// ---- UTF-8 -------------------------------------------------------------------------------------

TEST(UTF8, ValidationIsStrict)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The NUL case passes length 10 so the NUL and the rest stay in the string; the char*
    // constructor alone would stop at the NUL.
    const Case cases[] = {
        {"", true},
        {"plain ASCII", true},
        {std::string("nul\0inside", 10), true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", true}, // é € 🎵
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},         // U+FFFF, U+10FFFF
        {"\x80", false},                                // a lone continuation byte
        {"\xC0\xAF", false},                            // overlong '/'
        {"\xE0\x80\xAF", false},                        // overlong, three bytes
        {"\xED\xA0\x80", false},                        // a surrogate
        {"\xF4\x90\x80\x80", false},                    // above U+10FFFF
        {"\xE2\x82", false},                            // truncated
        {"caf\xE9", false},                             // Latin-1
        {"\xFE\xFF", false},
    };
    // PrintToString shows the bytes escaped in a failure message.
    for (const auto& c : cases) EXPECT_EQ(Foundation::isValidUTF8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(UTF8, ReadingAFileRefusesAnythingButValidText)
{
    const std::string good = scratch("good.m4a`");
    TestSupport::writeFile(good, "\xEF\xBB\xBFLyrics \xE2\x80\x93 \xE6\xAD\x8C");
    // Only the leading mark goes; the remaining bytes come back as they are.
    EXPECT_EQ(Foundation::readUTF8File(good), "Lyrics \xE2\x80\x93 \xE6\xAD\x8C"); // byte-order mark dropped

    const std::string empty = scratch("empty.txt");
    TestSupport::writeFile(empty, "");
    // An empty file gives an empty string, not an error.
    EXPECT_EQ(Foundation::readUTF8File(empty), "");

    struct Case {
        std::string path;
        int code;
    };
    const std::string latin1 = scratch("latin1.txt");
    TestSupport::writeFile(latin1, "caf\xE9");
    const std::string folder = scratch("a-folder");
    std::filesystem::create_directories(folder);
    // Invalid text, a missing path and a folder each give their own code, all in
    // NSCocoaErrorDomain.
    const Case cases[] = {{latin1, 261}, {scratch("missing.txt"), 260}, {folder, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            Foundation::readUTF8File(c.path);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(e.domain(), "NSCocoaErrorDomain");
            EXPECT_EQ(e.code(), c.code);
            // Each message must name the path it failed on.
            EXPECT_NE(e.localizedDescription().find(c.path), std::string::npos);
        }
    }
}

// ---- Dates -------------------------------------------------------------------------------------

TEST(DateFormatter, FormatsPatternsInALocaleAndTimeZone)
{
    struct Case {
        const char* pattern;
        const char* locale;
        const char* zone;
        Date date;
        std::string expected;
    };
    const Date afternoon = utc(2024, 3, 9, 14, 5, 7); // a Saturday
    const Date midnight = utc(2024, 12, 31, 23, 30, 0);
    // Worked values: 23:30 UTC plus 9 h in Tokyo is 08:30 on 1 Jan 2025, so day, month and year
    // all roll. New York on 9 March 2024 is UTC−5, so 14:05 becomes 9:05 AM, and Kolkata's +5:30
    // gives 19:35. "h" shows 00:15 as 12:15 AM, and ZZZZZ prints Z for UTC. Text in apostrophes is
    // literal, and '' gives one apostrophe.
    const Case cases[] = {
        {"EEE, dd/MM/yy h:mm a", "en_US", "UTC", afternoon, "Sat, 09/03/24 2:05 PM"},
        {"EEE, dd/MM/yy h:mm a", "en_US", "Asia/Tokyo", midnight, "Wed, 01/01/25 8:30 AM"},
        {"EEE, dd/MM/yy h:mm a", "en_US", "America/New_York", afternoon, "Sat, 09/03/24 9:05 AM"},
        {"EEE, dd/MM/yy h:mm a", "en_US", "UTC", utc(2024, 3, 9, 0, 15, 0), "Sat, 09/03/24 12:15 AM"},
        {"EEEE d MMMM yyyy", "fr_FR", "Europe/Paris", afternoon, "samedi 9 mars 2024"},
        {"HH:mm:ss.SSS Z", "en_US", "Asia/Kolkata", afternoon, "19:35:07.000 +0530"},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "en_US", "UTC", afternoon, "2024-03-09T14:05:07Z"},
        {"'o''clock' h a, MMM", "en_US", "UTC", afternoon, "o'clock 2 PM, Mar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.zone);
        // A fresh formatter for each case, so no setting carries over.
        DateFormatter formatter;
        formatter.setDateFormat(c.pattern);
        formatter.setLocaleIdentifier(c.locale);
        formatter.setTimeZoneIdentifier(c.zone);
        EXPECT_EQ(formatter.string(c.date), c.expected);
    }
}

TEST(DateFormatter, UsesTheCurrentTimeZoneByDefault)
{
    // The value is copied, because a later setenv may invalidate the pointer getenv returned.
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    // tzset makes the C library reread TZ. A formatter given no zone follows it: 14:05 UTC plus 9
    // h is 23:05.
    DateFormatter formatter;
    formatter.setDateFormat("HH:mm");
    formatter.setLocaleIdentifier("en_US");
    EXPECT_EQ(formatter.string(utc(2024, 3, 9, 14, 5, 7)), "23:05");
    // Restores or unsets TZ so later tests see the original zone. This runs even after a failed
    // EXPECT, which does not return.
    if (saved) ::setenv("TZ", previous.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST(DateComponentsFormatter, PositionalPaddedMinutesAndSeconds)
{
    DateComponentsFormatter formatter;
    // With no hour unit, hours stay in the minutes: 3725 s is 62:05.
    formatter.allowedUnits = DateComponentsFormatter::Minute | DateComponentsFormatter::Second;
    formatter.zeroFormattingBehavior = DateComponentsFormatter::ZeroFormattingBehavior::Pad;
    formatter.unitsStyle = DateComponentsFormatter::UnitsStyle::Positional;
    struct Case {
        double seconds;
        std::optional<std::string> expected;
    };
    // Seconds round to the nearest whole second: 185.4 gives 03:05, 185.6 gives 03:06, and 599.5
    // rounds up to 600, giving 10:00. A negative sign goes before the padded value, and NaN or
    // infinity gives no string.
    const Case cases[] = {
        {0, "00:00"},
        {5, "00:05"},
        {185, "03:05"},
        {185.4, "03:05"},
        {185.6, "03:06"},
        {599.5, "10:00"},
        {3725, "62:05"}, // minutes are not folded into hours
        {36000, "600:00"},
        {-65, "-01:05"},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(formatter.string(c.seconds), c.expected) << c.seconds;

    // With hours allowed, 3725 s splits into 1 h 2 min 5 s.
    formatter.allowedUnits |= DateComponentsFormatter::Hour;
    EXPECT_EQ(formatter.string(3725), "01:02:05");
    // Default zero behaviour drops the padding of the leading unit only, giving 3:05 and 1:02:05.
    formatter.zeroFormattingBehavior = DateComponentsFormatter::ZeroFormattingBehavior::Default;
    EXPECT_EQ(formatter.string(185), "3:05");
    EXPECT_EQ(formatter.string(3725), "1:02:05");
}

// ---- When a file came into its folder -------------------------------------------------------

TEST(FileManager, AddedDateIsWhenTheFileCameNotItsModificationTime)
{
    // The two-second margins absorb timestamp granularity.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
    const std::string path = scratch("added.m4a");
    std::filesystem::remove(path);
    TestSupport::writeFile(path, "audio");
    // An old modification time, as a copied or downloaded file keeps.
    const struct timeval old[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    // Both times are set far in the past, so a date read from the modification time would fail the
    // check against before.
    ASSERT_EQ(::utimes(path.c_str(), old), 0);
    const Date added = Foundation::FileManager::addedToDirectoryDate(path);
    EXPECT_GE(added, before);
    EXPECT_LE(added, std::chrono::system_clock::now() + std::chrono::seconds(2));
    // Confirms the old modification time actually took effect, so the added-date checks above are
    // meaningful.
    EXPECT_LT(Foundation::FileManager::attributesOfItem(path).modificationDate, before);

    try {
        Foundation::FileManager::addedToDirectoryDate(scratch("missing.m4a"));
        ADD_FAILURE() << "a date for a missing file";
    } catch (const Error& e) {
        // A missing file gives the same code as reading a missing file.
        EXPECT_EQ(e.code(), 260);
    }
}
