// RFC 5322 date reading and writing shared by the MIME kit layer and the
// mail repair: one table of zone names, one parser, one formatter.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mimekit {

// The month names "Jan" to "Dec" and weekday names "Sun" to "Sat" of RFC 5322
// dates, as written; the project's one table of each.
inline constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr std::array<const char*, 7> kWeekdayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Offset from UTC in minutes of a zone name ("EST", "ZE5B", "UT", a military
// letter), compared without regard to case; nothing for an unknown name.
std::optional<int> zoneOffsetMinutes(std::string_view name);

// True for the zone names of the repair's zone table (the 50 names that old
// mail programs write), whatever their offsets.
bool isTableZoneName(std::string_view name);

struct ParsedDate {
    std::int64_t unixTime = 0;  // the instant, seconds since 1970-01-01 UTC
    int zoneMinutes = 0;        // the zone the text was written in
    bool zoneKnown = true;      // false when an unknown zone name was read as UTC
};

// Reads an RFC 5322 date-time, including the obsolete forms: optional
// weekday, comments, two- and three-digit years, missing seconds, numeric
// zones, UT/GMT/Z, the named zones of the table and military letters. An
// unknown zone name counts as UTC. Nothing when day, month or year is missing
// or a field is out of range.
std::optional<ParsedDate> parseRfc5322Date(std::string_view text);

// True for a non-empty run of the ASCII digits 0-9 only.
bool allDigits(std::string_view s);

// The number of days of a month (1 to 12) of a proleptic Gregorian year.
unsigned daysInMonth(std::int64_t year, unsigned month);

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);

// "Tue, 05 Mar 2002 13:30:00 " followed by the zone text: the instant shown
// at the given offset from UTC.
std::string formatRfc822(std::int64_t unixTime, int offsetMinutes, std::string_view zoneText);

// "+0100" for 60 minutes, "-0530" for -330.
std::string numericZone(int offsetMinutes);

}  // namespace mimekit
