#pragma once
// Dates as text by a pattern of the platform's (Unicode) date-format letters, in a locale and a
// time zone: by default the device's current ones (the system locale from LANG / LC_ALL, the
// system time zone from TZ or /etc/localtime).
//
// Pattern letters: y yy yyyy (year), M MM MMM MMMM MMMMM and L... (month: number, short, full,
// narrow name), d dd (day), E EE EEE (short weekday), EEEE (full), EEEEE (narrow), h hh (hour
// 1-12), H HH (0-23), K (0-11), k (1-24), m mm, s ss, S... (fraction of a second), a (AM/PM
// marker of the locale), z (zone abbreviation), Z (+hhmm), ZZZZZ (+hh:mm, Z for UTC). Text in
// single quotes is literal ('' is a quote); other letters and every other character stand as
// they are.
#include <chrono>
#include <string>

namespace Foundation {

using Date = std::chrono::system_clock::time_point;

class DateFormatter {
public:
    DateFormatter();

    const std::string& dateFormat() const { return dateFormat_; }
    void setDateFormat(std::string pattern) { dateFormat_ = std::move(pattern); }
    // A locale name such as "en_US" or "fr_FR"; "" is the current locale.
    const std::string& localeIdentifier() const { return locale_; }
    void setLocaleIdentifier(std::string identifier) { locale_ = std::move(identifier); }
    // An IANA zone such as "Europe/Paris" or "UTC"; "" is the current time zone.
    const std::string& timeZoneIdentifier() const { return timeZone_; }
    void setTimeZoneIdentifier(std::string identifier) { timeZone_ = std::move(identifier); }

    std::string string(const Date& date) const;

private:
    std::string dateFormat_;
    std::string locale_;
    std::string timeZone_;
};

} // namespace Foundation
