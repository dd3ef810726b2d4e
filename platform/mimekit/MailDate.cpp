#include "platform/mimekit/MailDate.h"

#include "util/TextCompare.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

namespace mimekit {

using QuorvelMIMEEngineCommon::equalsIgnoreCaseAscii;

namespace {

struct ZoneEntry {
    const char* name;
    int minutes;
};

// The zone names that mail programs write in Date fields, with their offsets
// from UTC in minutes. The US and universal names are those of RFC 822; the
// others follow their common meaning. The "ZE"/"ZW" names (zone east/west)
// and "YW" names carry no agreed offset and are read as their letters
// suggest: the number is the hour, and a suffix B adds half an hour and C
// three quarters (ZE5B is +0530, ZE5C +0545, ZW9B -0930). Every name of the
// repair's zone table is here; UTC is read as well.
constexpr std::array<ZoneEntry, 51> kZones = {{
    {"ADT", -180},  {"AST", -240},  {"BDT", 120},  {"BST", 60},    {"CDT", -300}, {"CEDT", 120},  {"CET", 60},
    {"CST", -360},  {"EDT", -240},  {"EST", -300}, {"GDT", 60},    {"GMT", 0},    {"HDT", -540},  {"HST", -600},
    {"MDT", -360},  {"MST", -420},  {"NDT", -150}, {"NST", -210},  {"PDT", -420}, {"PST", -480},  {"UT", 0},
    {"YDT", -480},  {"YST", -540},  {"YW1", -60},  {"YW2", -120},  {"YW3", -180}, {"ZE10", 600},  {"ZE10B", 630},
    {"ZE11", 660},  {"ZE11B", 690}, {"ZE12", 720}, {"ZE12C", 765}, {"ZE2", 120},  {"ZE3", 180},   {"ZE3B", 210},
    {"ZE4", 240},   {"ZE4B", 270},  {"ZE5", 300},  {"ZE5B", 330},  {"ZE5C", 345}, {"ZE6", 360},   {"ZE6B", 390},
    {"ZE7", 420},   {"ZE8", 480},   {"ZE9", 540},  {"ZE9B", 570},  {"ZW1", -60},  {"ZW12", -720}, {"ZW3", -180},
    {"ZW9B", -570}, {"UTC", 0},
}};

int monthIndex(std::string_view token) {
    if (token.size() < 3) return -1;
    static constexpr std::array<const char*, 12> kFull = {"january",   "february", "march",    "april",
                                                          "may",       "june",     "july",     "august",
                                                          "september", "october",  "november", "december"};
    for (int m = 0; m < 12; ++m) {
        if (equalsIgnoreCaseAscii(token, kMonthNames[static_cast<std::size_t>(m)])) return m;
        std::string_view full = kFull[static_cast<std::size_t>(m)];
        if (token.size() <= full.size() && equalsIgnoreCaseAscii(token, full.substr(0, token.size())) &&
            token.size() >= 3)
            return m;
    }
    return -1;
}

bool isWeekday(std::string_view token) {
    static constexpr std::array<const char*, 7> kFull = {"sunday",   "monday", "tuesday", "wednesday",
                                                         "thursday", "friday", "saturday"};
    if (token.size() < 3) return false;
    for (std::size_t d = 0; d < 7; ++d) {
        std::string_view full = kFull[d];
        if (token.size() <= full.size() && equalsIgnoreCaseAscii(token, full.substr(0, token.size()))) return true;
    }
    return false;
}

bool allLetters(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The value of a run of at most four digits (callers check the length).
int toInt(std::string_view s) {
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// "14:30", "14:30:15", "9:05" -> seconds of the day; -1 when not a time.
int parseTime(std::string_view token) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= token.size(); ++i) {
        if (i == token.size() || token[i] == ':') {
            fields.push_back(token.substr(start, i - start));
            start = i + 1;
        }
    }
    if (fields.size() < 2 || fields.size() > 3) return -1;
    for (auto f : fields) {
        if (!allDigits(f) || f.size() > 2) return -1;
    }
    if (fields[1].size() != 2 || (fields.size() == 3 && fields[2].size() != 2)) return -1;
    const int h = toInt(fields[0]);
    const int m = toInt(fields[1]);
    int s = fields.size() == 3 ? toInt(fields[2]) : 0;
    if (h > 23 || m > 59 || s > 60) return -1;
    if (s == 60) s = 59;  // a leap second stays in its minute
    return h * 3600 + m * 60 + s;
}

// "+0100", "-0530", "+01:00" -> minutes; nothing when not a numeric zone.
std::optional<int> parseNumericZone(std::string_view token) {
    if (token.size() < 2 || (token[0] != '+' && token[0] != '-')) return std::nullopt;
    std::string digits;
    for (std::size_t i = 1; i < token.size(); ++i) {
        if (token[i] == ':' && i == 3) continue;
        if (token[i] < '0' || token[i] > '9') return std::nullopt;
        digits.push_back(token[i]);
    }
    if (digits.size() != 4) return std::nullopt;
    const int hh = toInt(std::string_view(digits).substr(0, 2));
    const int mm = toInt(std::string_view(digits).substr(2, 2));
    if (hh > 23 || mm > 59) return std::nullopt;
    const int minutes = hh * 60 + mm;
    return token[0] == '-' ? -minutes : minutes;
}

}  // namespace

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr std::array<unsigned, 12> kLen = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return kLen[month - 1];
}

std::optional<int> zoneOffsetMinutes(std::string_view name) {
    for (const auto& z : kZones) {
        if (equalsIgnoreCaseAscii(name, z.name)) return z.minutes;
    }
    // Military letters (RFC 822): their signs were given the wrong way round in
    // that RFC, so RFC 5322 reads them as carrying no zone information (UTC).
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != 'j' && name[0] != 'J') {
        return 0;
    }
    return std::nullopt;
}

bool isTableZoneName(std::string_view name) {
    for (const auto& z : kZones) {
        if (equalsIgnoreCaseAscii(name, z.name)) return !equalsIgnoreCaseAscii(name, "UTC");
    }
    return false;
}

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<ParsedDate> parseRfc5322Date(std::string_view text) {
    // Comments go; commas and white space separate tokens.
    std::string cleaned;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && depth > 0) {
            ++i;
            continue;
        }
        if (c == '(') {
            ++depth;
            cleaned.push_back(' ');
            continue;
        }
        if (c == ')' && depth > 0) {
            --depth;
            continue;
        }
        if (depth > 0) continue;
        cleaned.push_back(c == ',' || c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
    }
    std::vector<std::string_view> tokens;
    {
        std::string_view s = cleaned;
        std::size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && s[i] == ' ')
                ++i;
            const std::size_t start = i;
            while (i < s.size() && s[i] != ' ')
                ++i;
            if (i > start) {
                std::string_view t = s.substr(start, i - start);
                // "5-Mar-2002" (the RFC 850 form) gives three tokens.
                const std::size_t d1 = t.find('-');
                const std::size_t d2 = d1 == std::string_view::npos ? d1 : t.find('-', d1 + 1);
                if (d1 != std::string_view::npos && d1 > 0 && d2 != std::string_view::npos &&
                    monthIndex(t.substr(d1 + 1, d2 - d1 - 1)) >= 0) {
                    tokens.push_back(t.substr(0, d1));
                    tokens.push_back(t.substr(d1 + 1, d2 - d1 - 1));
                    tokens.push_back(t.substr(d2 + 1));
                } else {
                    tokens.push_back(t);
                }
            }
        }
    }

    int day = -1, month = -1, seconds = -1;
    std::int64_t year = -1;
    std::optional<int> zone;
    bool zoneKnown = true;
    for (std::string_view t : tokens) {
        if (allDigits(t)) {
            // Only tokens of up to four digits are numbers of a date; a longer one
            // is refused before it is converted, so no value can overflow.
            if (t.size() > 4) return std::nullopt;
            const int v = toInt(t);
            if (t.size() == 4 || t.size() == 3) {
                if (year >= 0) return std::nullopt;
                year = t.size() == 3 ? 1900 + v : v;
            } else if (t.size() <= 2) {
                if (day < 0 && v >= 1 && v <= 31) {
                    day = v;
                } else if (year < 0) {
                    year = v < 50 ? 2000 + v : 1900 + v;
                } else {
                    return std::nullopt;
                }
            }
            continue;
        }
        if (t.find(':') != std::string_view::npos && t[0] != '+' && t[0] != '-') {
            if (seconds >= 0) return std::nullopt;
            seconds = parseTime(t);
            if (seconds < 0) return std::nullopt;
            continue;
        }
        if (auto z = parseNumericZone(t)) {
            if (zone) return std::nullopt;
            zone = *z;
            continue;
        }
        if (allLetters(t)) {
            if (month < 0) {
                const int m = monthIndex(t);
                if (m >= 0) {
                    month = m;
                    continue;
                }
            }
            if (isWeekday(t)) continue;
            if (!zone) {
                if (auto z = zoneOffsetMinutes(t)) {
                    zone = *z;
                } else {
                    zone = 0;
                    zoneKnown = false;
                }
                continue;
            }
            continue;  // words after the zone ("GMT+0100" forms are split below)
        }
        if (!zone) {
            if (auto z = zoneOffsetMinutes(t)) {  // "ZE5B"
                zone = *z;
                continue;
            }
            // "GMT+0100", "UTC-05:00"
            const std::size_t sign = t.find_first_of("+-");
            if (sign != std::string_view::npos && sign > 0 && allLetters(t.substr(0, sign)) &&
                zoneOffsetMinutes(t.substr(0, sign)).value_or(1) == 0) {
                if (auto z = parseNumericZone(t.substr(sign))) {
                    zone = *z;
                    continue;
                }
            }
        }
        return std::nullopt;
    }
    if (day < 0 || month < 0 || year < 0) return std::nullopt;
    if (static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month + 1))) return std::nullopt;
    if (seconds < 0) seconds = 0;
    ParsedDate out;
    out.zoneMinutes = zone.value_or(0);
    out.zoneKnown = zoneKnown;
    out.unixTime = daysFromCivil(year, static_cast<unsigned>(month + 1), static_cast<unsigned>(day)) * 86400 + seconds -
                   static_cast<std::int64_t>(out.zoneMinutes) * 60;
    return out;
}

std::string numericZone(int offsetMinutes) {
    const char sign = offsetMinutes < 0 ? '-' : '+';
    const int a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%c%02d%02d", sign, (a / 60) % 100, a % 60);
    return buf;
}

std::string formatRfc822(std::int64_t unixTime, int offsetMinutes, std::string_view zoneText) {
    const std::int64_t local = unixTime + static_cast<std::int64_t>(offsetMinutes) * 60;
    std::int64_t days = local / 86400;
    std::int64_t secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        days -= 1;
    }
    // civil from days
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    const std::int64_t wd = ((days % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02u %s %04lld %02d:%02d:%02d ", kWeekdayNames[static_cast<std::size_t>(wd)], d,
                  kMonthNames[m - 1], static_cast<long long>(y), static_cast<int>(secs / 3600),
                  static_cast<int>((secs / 60) % 60), static_cast<int>(secs % 60));
    std::string out = buf;
    out += zoneText;
    return out;
}

}  // namespace mimekit
