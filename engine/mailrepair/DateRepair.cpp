#include "engine/mailrepair/DateRepair.h"

#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "platform/mimekit/MailDate.h"
#include "util/TextCompare.h"

#include <array>
#include <cctype>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace QuorvelMIMEEngineCommon {

namespace {

// ---------------------------------------------------------------- dates

int indexIn(const auto& table, std::string_view token) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (equalsIgnoreCaseAscii(token, table[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// "14:30", "9:30", "14:30:00", "9:30:00" with every field in range.
bool readTime(std::string_view t, int& hour, int& minute, int& second) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == ':') {
            parts.push_back(t.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() < 2 || parts.size() > 3) {
        return false;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!mimekit::allDigits(parts[i]) || parts[i].size() > 2 || (i > 0 && parts[i].size() != 2)) {
            return false;
        }
    }
    const int h = std::stoi(std::string(parts[0]));
    const int m = std::stoi(std::string(parts[1]));
    const int s = parts.size() == 3 ? std::stoi(std::string(parts[2])) : 0;
    if (h > 23 || m > 59 || s > 60) {
        return false;
    }
    hour = h;
    minute = m;
    second = s == 60 ? 59 : s;
    return true;
}

// '+' or '-' and four digits with a valid offset.
bool isNumericZone(std::string_view t) {
    if (t.size() != 5 || (t[0] != '+' && t[0] != '-') || !mimekit::allDigits(t.substr(1))) {
        return false;
    }
    return std::stoi(std::string(t.substr(1, 2))) <= 23 && std::stoi(std::string(t.substr(3, 2))) <= 59;
}

bool isZoneToken(std::string_view t) {
    if (isNumericZone(t)) {
        return true;
    }
    if (t.size() == 1 && std::isalpha(static_cast<unsigned char>(t[0]))) {
        return true;
    }
    return mimekit::isTableZoneName(t);
}

// Replaces a separator by a blank, except the sign of a numeric zone.
void replaceSeparator(std::string& d, char sep) {
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d[i] != sep) {
            continue;
        }
        const bool tokenStart = i == 0 || d[i - 1] == ' ' || d[i - 1] == ',';
        const bool tokenEnd = i + 5 >= d.size() || d[i + 5] == ' ' || d[i + 5] == ',' || d[i + 5] == '(';
        if ((sep == '+' || sep == '-') && tokenStart && tokenEnd && i + 5 <= d.size() &&
            isNumericZone(std::string_view(d).substr(i, 5))) {
            continue;
        }
        d[i] = ' ';
    }
}

struct DateReading {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, weekday = 0;
    bool dayFound = false, monthFound = false, yearFound = false;
    bool weekdayFound = false, timeFound = false, zoneFound = false;
    std::string zone;
    bool unreadBeforeZone = false;  // a token of the last pass that no test read, before the zone
};

// One pass over the tokens of d; the flags of day, month and year start
// cleared, the others carry over from earlier passes.
void readPass(const std::string& d, DateReading& r) {
    r.dayFound = r.monthFound = r.yearFound = false;
    r.unreadBeforeZone = false;
    bool zoneSeen = false;
    auto tokens = CkString(d).split(" ,", true, true, false);
    for (int i = 0; i < tokens->get_Count(); ++i) {
        const std::string_view t = tokens->getString(i);
        bool read = false;
        if (mimekit::allDigits(t)) {
            const int v = t.size() <= 4 ? std::stoi(std::string(t)) : -1;
            if (!r.dayFound && t.size() <= 2 && v >= 1 && v <= 31) {
                r.day = v;
                r.dayFound = read = true;
            } else if (!r.yearFound && (t.size() == 2 || t.size() == 4)) {
                r.year = t.size() == 4 ? v : (v <= 49 ? 2000 + v : 1900 + v);
                r.yearFound = read = true;
            }
        } else {
            int h = 0, m = 0, s = 0;
            if (indexIn(mimekit::kWeekdayNames, t) >= 0) {
                if (!r.weekdayFound) {
                    r.weekday = indexIn(mimekit::kWeekdayNames, t);
                    r.weekdayFound = true;
                }
                read = true;
            } else if (indexIn(mimekit::kMonthNames, t) >= 0) {
                if (!r.monthFound) {
                    r.month = indexIn(mimekit::kMonthNames, t);
                    r.monthFound = true;
                }
                read = true;
            } else if (readTime(t, h, m, s)) {
                if (!r.timeFound) {
                    r.hour = h;
                    r.minute = m;
                    r.second = s;
                    r.timeFound = true;
                }
                read = true;
            } else if (isZoneToken(t)) {
                if (!r.zoneFound) {
                    r.zone = std::string(t);
                    r.zoneFound = true;
                }
                read = true;
                zoneSeen = true;
            }
        }
        if (!read && !zoneSeen) {
            r.unreadBeforeZone = true;
        }
    }
}

}  // namespace

void repairDate(CkMime& entity) {
    CkString value;
    if (!entity.GetHeaderField("Date", value) || value.getSizeUtf8() == 0) {
        return;
    }
    value.trim();
    std::string d(value.view());
    std::size_t lead = 0;
    while (lead < d.size() && !std::isalnum(static_cast<unsigned char>(d[lead]))) {
        ++lead;
    }
    d.erase(0, lead);
    if (d.empty()) {
        return;
    }
    DateReading r;
    const char separators[] = {'-', '/', '+'};
    for (int pass = 0; pass < 4; ++pass) {
        readPass(d, r);
        if (r.dayFound && r.monthFound && r.yearFound) {
            break;
        }
        if (pass < 3) {
            replaceSeparator(d, separators[pass]);
        }
    }
    if (!(r.dayFound && r.monthFound && r.yearFound && r.timeFound) || r.unreadBeforeZone) {
        return;
    }
    if (r.year < 1900 ||
        static_cast<unsigned>(r.day) > mimekit::daysInMonth(r.year, static_cast<unsigned>(r.month) + 1)) {
        return;
    }
    struct tm fields {};
    fields.tm_year = r.year - 1900;
    fields.tm_mon = r.month;
    fields.tm_mday = r.day;
    fields.tm_hour = r.hour;
    fields.tm_min = r.minute;
    fields.tm_sec = r.second;
    fields.tm_wday = r.weekday;
    CkDateTime dt;
    CkString text;
    std::string repaired;
    if (r.zoneFound) {
        dt.SetFromTmStruct(false, fields);
        dt.GetAsRfc822(false, text);
        repaired = std::string(text.view());
        for (std::size_t p = repaired.find("GMT"); p != std::string::npos;
             p = repaired.find("GMT", p + r.zone.size())) {
            repaired.replace(p, 3, r.zone);
        }
    } else {
        dt.SetFromTmStruct(true, fields);
        dt.GetAsRfc822(true, text);
        repaired = std::string(text.view());
    }
    // A field with a zone that the date reader already reads keeps its
    // instant: a rewrite that would move the message in time (digits of a
    // comment or a charset name taken for the year) is not made. A date
    // without a zone takes the local zone, as it always has.
    const auto before = r.zoneFound ? mimekit::parseRfc5322Date(value.view()) : std::nullopt;
    if (before) {
        const auto after = mimekit::parseRfc5322Date(repaired);
        if (!after || after->unixTime != before->unixTime) {
            return;
        }
    }
    entity.SetHeaderField("Date", repaired.c_str());
}

}  // namespace QuorvelMIMEEngineCommon
