#include "platform/mimekit/CkDateTime.h"

#include "platform/mimekit/CkString.h"
#include "platform/mimekit/MailDate.h"

#include <limits>

CkDateTime::CkDateTime() = default;
CkDateTime::~CkDateTime() = default;

void CkDateTime::put_Utf8(bool utf8) { m_utf8 = utf8; }
bool CkDateTime::get_Utf8() const { return m_utf8; }

bool CkDateTime::SetFromRfc822(const char* text) {
    if (!text) return false;
    const auto parsed = mimekit::parseRfc5322Date(text);
    if (!parsed) return false;
    m_seconds = parsed->unixTime;
    m_valid = true;
    return true;
}

bool CkDateTime::SetFromTmStruct(bool bLocal, const struct tm& fields) {
    struct tm t = fields;
    if (bLocal) {
        t.tm_isdst = -1;
        const std::time_t v = std::mktime(&t);
        m_seconds = static_cast<std::int64_t>(v);
    } else {
        // Normalise month overflow the way mktime would, then count days.
        std::int64_t year = static_cast<std::int64_t>(t.tm_year) + 1900;
        std::int64_t month = t.tm_mon;
        year += month / 12;
        month %= 12;
        if (month < 0) {
            month += 12;
            year -= 1;
        }
        const std::int64_t days = mimekit::daysFromCivil(year, static_cast<unsigned>(month + 1), 1) + t.tm_mday - 1;
        m_seconds = days * 86400 + static_cast<std::int64_t>(t.tm_hour) * 3600 +
                    static_cast<std::int64_t>(t.tm_min) * 60 + t.tm_sec;
    }
    m_valid = true;
    return true;
}

bool CkDateTime::SetFromUnixTime(bool, std::int64_t seconds) {
    m_seconds = seconds;
    m_valid = true;
    return true;
}

bool CkDateTime::GetAsRfc822(bool bLocal, CkString& out) const {
    out.clear();
    if (!m_valid) return false;
    if (!bLocal) {
        const std::string s = mimekit::formatRfc822(m_seconds, 0, "GMT");
        out.appendN(s.data(), s.size());
        return true;
    }
    const auto t = static_cast<std::time_t>(m_seconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) return false;
    const int offset = static_cast<int>(local.tm_gmtoff / 60);
    const std::string s = mimekit::formatRfc822(m_seconds, offset, mimekit::numericZone(offset));
    out.appendN(s.data(), s.size());
    return true;
}

std::uint32_t CkDateTime::GetAsUnixTime(bool) const {
    if (!m_valid || m_seconds < 0 || m_seconds > std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::uint32_t>(m_seconds);
}

std::int64_t CkDateTime::GetAsUnixTime64(bool) const { return m_valid ? m_seconds : 0; }

bool CkDateTime::hasDate() const { return m_valid; }
