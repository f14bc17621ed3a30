/*
 * Formats a date by walking its pattern once. Quoted text and non-letter characters are copied,
 * and each run of one letter becomes a date or time field. The locale and zone are built on each
 * call from the stored identifiers, and the field values come from Qt's date, time and locale
 * names for that moment in that zone.
 */
#include "Platform/Foundation/DateFormatter.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>

namespace Foundation {

namespace {

std::string padded(long long value, int digits)
{
    char buffer[32];
    // The star takes the width from digits, and a wider value is not cut: padded(2024, 2) is
    // "2024".
    std::snprintf(buffer, sizeof buffer, "%0*lld", digits, value);
    return buffer;
}

std::string offsetText(int seconds, bool colon, bool zForUTC)
{
    // Only the ZZZZZ form writes Z for a zero offset. Seconds below a minute are dropped; 19800 s
    // gives +0530, or +05:30 with the colon.
    if (seconds == 0 && zForUTC) return "Z";
    const char sign = seconds < 0 ? '-' : '+';
    const int total = std::abs(seconds) / 60;
    return std::string(1, sign) + padded(total / 60, 2) + (colon ? ":" : "") + padded(total % 60, 2);
}

} // namespace

DateFormatter::DateFormatter() = default;

std::string DateFormatter::string(const Date& date) const
{
    const QLocale locale = locale_.empty() ? QLocale::system() : QLocale(QString::fromStdString(locale_));
    const QTimeZone zone = timeZone_.empty() ? QTimeZone::systemTimeZone() : QTimeZone(QByteArray::fromStdString(timeZone_));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    // An invalid zone, including an unknown name, formats the time in UTC.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, zone.isValid() ? zone : QTimeZone::utc());
    const QDate day = when.date();
    const QTime time = when.time();

    std::string out;
    const std::string& p = dateFormat_;
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\'') {
            // Quoted literal; '' is a quote.
            if (i + 1 < p.size() && p[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            std::size_t j = i + 1;
            for (; j < p.size(); ++j) {
                if (p[j] == '\'') {
                    // Inside quotes a doubled quote also yields one quote and stays in the
                    // literal, e.g. "h 'o''clock'" at 5 gives "5 o'clock".
                    if (j + 1 < p.size() && p[j + 1] == '\'') {
                        out += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                out += p[j];
            }
            // An unclosed quote runs to the end of the pattern; j then equals the size, so i
            // passes it and the loop ends.
            i = j + 1;
            continue;
        }
        // Only ASCII letters form fields. Digits, punctuation and the bytes of multibyte
        // characters are copied one byte at a time.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            out += c;
            ++i;
            continue;
        }
        // A run counts repeats of the same letter; "yyyy" gives a count of 4 and "MMM" a count of
        // 3.
        std::size_t n = 1;
        while (i + n < p.size() && p[i + n] == c) ++n;
        const int count = static_cast<int>(n);
        i += n;
        const auto text = [](const QString& s) { return s.toStdString(); };
        switch (c) {
        case 'y':
            // yy keeps the last two digits of the year. Any other count pads the full year to that
            // width, so y and yyy print 2024 whole.
            out += count == 2 ? padded(day.year() % 100, 2) : padded(day.year(), count);
            break;
        case 'M':
        case 'L': {
            // Five or more letters give the narrow name, and that form uses the format-context
            // name even for L.
            if (count <= 2) out += padded(day.month(), count);
            else if (count == 3) out += text(c == 'L' ? locale.standaloneMonthName(day.month(), QLocale::ShortFormat)
                                                       : locale.monthName(day.month(), QLocale::ShortFormat));
            else if (count == 4) out += text(c == 'L' ? locale.standaloneMonthName(day.month(), QLocale::LongFormat)
                                                       : locale.monthName(day.month(), QLocale::LongFormat));
            else out += text(locale.monthName(day.month(), QLocale::NarrowFormat));
            break;
        }
        case 'd': out += padded(day.day(), count); break;
        case 'E':
            // Three or fewer letters give the short name, four the full name, five or more the
            // narrow name.
            if (count <= 3) out += text(locale.dayName(day.dayOfWeek(), QLocale::ShortFormat));
            else if (count == 4) out += text(locale.dayName(day.dayOfWeek(), QLocale::LongFormat));
            else out += text(locale.dayName(day.dayOfWeek(), QLocale::NarrowFormat));
            break;
        // h maps hours 0 and 12 to 12, K gives 0 to 11, and k maps midnight to 24.
        case 'h': out += padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count); break;
        case 'H': out += padded(time.hour(), count); break;
        case 'K': out += padded(time.hour() % 12, count); break;
        case 'k': out += padded(time.hour() == 0 ? 24 : time.hour(), count); break;
        case 'm': out += padded(time.minute(), count); break;
        case 's': out += padded(time.second(), count); break;
        case 'S': {
            std::string fraction = padded(time.msec(), 3);
            // Milliseconds are the finest precision. Fewer than three letters truncate and more
            // pad with zeros, so 45 ms as SS is "04" and as SSSS "0450".
            fraction.resize(static_cast<std::size_t>(count), '0');
            out += fraction;
            break;
        }
        case 'a': out += text(time.hour() < 12 ? locale.amText() : locale.pmText()); break;
        // With an invalid zone the time is already in UTC, so the name "UTC" matches it.
        case 'z': out += text(zone.isValid() ? zone.abbreviation(when) : QStringLiteral("UTC")); break;
        case 'Z': {
            const int offset = when.offsetFromUtc();
            // Only exactly five letters give the colon and Z-for-UTC form; any other count gives
            // +hhmm.
            out += count == 5 ? offsetText(offset, true, true) : offsetText(offset, false, false);
            break;
        }
        // A letter with no field keeps its whole run, so "QQ" stays "QQ".
        default: out.append(n, c); break;
        }
    }
    return out;
}

} // namespace Foundation
