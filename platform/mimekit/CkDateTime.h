// A point in time, read from and written as RFC 5322 dates.
#pragma once

#include <cstdint>
#include <ctime>

class CkString;

class CkDateTime {
public:
    // A new object holds no date: GetAsUnixTime gives 0.
    CkDateTime();
    ~CkDateTime();

    void put_Utf8(bool utf8);
    bool get_Utf8() const;

    // Reads an RFC 5322 date (obsolete forms and named zones included, an
    // unknown zone name read as UTC). False, and the value unchanged, when the
    // text is no date.
    bool SetFromRfc822(const char* text);
    // Sets the date from the broken-down fields (year - 1900, month 0 to 11,
    // day, hour, minute, second), read as local time when bLocal, else as UTC.
    bool SetFromTmStruct(bool bLocal, const struct tm& fields);
    bool SetFromUnixTime(bool bLocal, std::int64_t seconds);

    // "Tue, 05 Mar 2002 13:30:00 GMT" (UTC, with the literal GMT) when bLocal
    // is false; "Tue, 05 Mar 2002 14:30:00 +0100" in the process's local zone
    // when true. False, and an empty text, when no date is held.
    bool GetAsRfc822(bool bLocal, CkString& out) const;

    // Seconds since 1970-01-01 UTC of the instant held, whatever bLocal says
    // (the instant does not depend on a zone); 0 when no date is held or the
    // instant lies outside the unsigned 32-bit range.
    std::uint32_t GetAsUnixTime(bool bLocal) const;
    // Seconds since 1970-01-01 UTC of the instant held, whatever bLocal says,
    // over the whole range of dates the object holds (negative before 1970,
    // past 2106 beyond the 32-bit count); 0 when no date is held, so a caller
    // that has to tell 1970 from no date asks hasDate().
    std::int64_t GetAsUnixTime64(bool bLocal) const;

    bool hasDate() const;

private:
    std::int64_t m_seconds = 0;
    bool m_valid = false;
    bool m_utf8 = false;
};
