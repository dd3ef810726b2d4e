#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkString.h"
#include "platform/mimekit/MailDate.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// 2002-03-05 14:30:00 UTC
constexpr std::int64_t kBase = 1015338600;

}  // namespace

TEST(Dates, Rfc5322FormsAndZonesTable) {
    struct Case {
        const char* text;
        std::int64_t expected;  // -1: not a date
    };
    const Case cases[] = {
        {"Tue, 5 Mar 2002 14:30:00 +0000", kBase},
        {"Tue, 05 Mar 2002 14:30:00 GMT", kBase},
        {"5 Mar 2002 14:30:00 UT", kBase},
        {"Tue, 5 Mar 2002 14:30 Z", kBase},
        {"Tue, 5 Mar 2002 14:30:00 UTC", kBase},
        {"Tue, 5 Mar 02 14:30:00 +0000", kBase},
        {"Tue,  5 Mar 2002 14:30:00 +0100 (CET)", kBase - 3600},
        {"Tue, 5 Mar 2002 14:30:00 -0500", kBase + 5 * 3600},
        {"Tue, 5 Mar 2002 14:30:00 +05:30", kBase - 330 * 60},
        {"Tue, 5 Mar 2002 14:30:00 GMT+0100", kBase - 3600},
        {"Tue, 5 March 2002 14:30:00 +0000", kBase},
        {"Tue Mar  5 14:30:00 2002", kBase},
        {"Tuesday, 5-Mar-2002 14:30:00 +0000", kBase},
        {"5-Mar-02 14:30:00 GMT", kBase},
        {"(comment) Tue, 5 (more) Mar 2002 14:30:00 +0000", kBase},
        {"Tue, 5 Mar 102 14:30:00 +0000", kBase},
        {"Tue, 5 Mar 2002 14:30:60 +0000", kBase + 59},
        // US zones and named zones of the table.
        {"Tue, 5 Mar 2002 14:30:00 EST", kBase + 5 * 3600},
        {"Tue, 5 Mar 2002 14:30:00 EDT", kBase + 4 * 3600},
        {"Tue, 5 Mar 2002 14:30:00 CST", kBase + 6 * 3600},
        {"Tue, 5 Mar 2002 14:30:00 MDT", kBase + 6 * 3600},
        {"Tue, 5 Mar 2002 14:30:00 PST", kBase + 8 * 3600},
        {"Tue, 5 Mar 2002 14:30:00 pdt", kBase + 7 * 3600},
        {"Tue, 5 Mar 2002 14:30:00 CET", kBase - 3600},
        {"Tue, 5 Mar 2002 14:30:00 CEDT", kBase - 7200},
        {"Tue, 5 Mar 2002 14:30:00 NST", kBase + 210 * 60},
        {"Tue, 5 Mar 2002 14:30:00 ZE5B", kBase - 330 * 60},
        {"Tue, 5 Mar 2002 14:30:00 ZE12C", kBase - 765 * 60},
        {"Tue, 5 Mar 2002 14:30:00 ZW9B", kBase + 570 * 60},
        // Military letters and unknown names read as UTC.
        {"Tue, 5 Mar 2002 14:30:00 A", kBase},
        {"Tue, 5 Mar 2002 14:30:00 CEST", kBase},
        {"Tue, 5 Mar 2002 14:30:00 IST", kBase},
        // Two-digit years.
        {"1 Jan 49 00:00:00 +0000", 2493072000},
        {"1 Jan 50 00:00:00 +0000", -631152000},
        {"1 Jan 99 00:00:00 +0000", 915148800},
        // Not dates.
        {"", -1},
        {"yesterday", -1},
        {"03/05/2002", -1},
        {"Tue, 31 Feb 2002 14:30:00 +0000", -1},
        {"Tue, 5 Mar 2002 25:30:00 +0000", -1},
        {"Tue, 5 2002 14:30:00 +0000", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = mimekit::parseRfc5322Date(c.text);
        if (c.expected == -1) {
            EXPECT_FALSE(parsed);
            CkDateTime dt;
            EXPECT_FALSE(dt.SetFromRfc822(c.text));
            EXPECT_EQ(dt.GetAsUnixTime(false), 0u);
        } else {
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->unixTime, c.expected);
        }
    }
}

TEST(Dates, RenderingCarriesTheLiteralGmtAndTheLocalZone) {
    CkDateTime dt;
    CkString s;
    EXPECT_FALSE(dt.GetAsRfc822(false, s));
    EXPECT_EQ(dt.GetAsUnixTime(true), 0u);
    ASSERT_TRUE(dt.SetFromRfc822("Tue, 5 Mar 2002 14:30:00 +0100"));
    ASSERT_TRUE(dt.GetAsRfc822(false, s));
    EXPECT_EQ(std::string(s.view()), "Tue, 05 Mar 2002 13:30:00 GMT");
    // The instant does not depend on the flag.
    EXPECT_EQ(dt.GetAsUnixTime(false), kBase - 3600);
    EXPECT_EQ(dt.GetAsUnixTime(true), kBase - 3600);

    const char* savedTz = std::getenv("TZ");
    const std::string saved = savedTz ? savedTz : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    ASSERT_TRUE(dt.GetAsRfc822(true, s));
    EXPECT_EQ(std::string(s.view()), "Tue, 05 Mar 2002 08:30:00 -0500");
    EXPECT_EQ(dt.GetAsUnixTime(true), kBase - 3600);
    struct tm fields {};
    fields.tm_year = 102;
    fields.tm_mon = 2;
    fields.tm_mday = 5;
    fields.tm_hour = 14;
    fields.tm_min = 30;
    ASSERT_TRUE(dt.SetFromTmStruct(true, fields));
    EXPECT_EQ(dt.GetAsUnixTime(false), kBase + 5 * 3600);
    ASSERT_TRUE(dt.SetFromTmStruct(false, fields));
    EXPECT_EQ(dt.GetAsUnixTime(false), kBase);
    if (savedTz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    // Before 1970 there is no unsigned count: 0, like no date.
    ASSERT_TRUE(dt.SetFromRfc822("1 Jan 1960 00:00:00 +0000"));
    EXPECT_EQ(dt.GetAsUnixTime(false), 0u);
}

// The 64-bit count gives every date its own instant (the unsigned 32-bit
// count gives 0 outside 1970 to 2106, as before); only hasDate() tells a date
// of 1970-01-01 00:00:00 from no date.
TEST(Dates, TheSixtyFourBitCountCoversEveryYear) {
    const struct {
        const char* text;  // nullptr: no date set
        bool hasDate;
        std::int64_t seconds;
        std::uint32_t unsignedSeconds;
    } cases[] = {
        {"1 Jan 1900 00:00:00 +0000", true, -2208988800, 0},
        {"31 Dec 1969 23:59:59 +0000", true, -1, 0},
        {"1 Jan 1970 00:00:00 +0000", true, 0, 0},
        {"7 Feb 2106 06:28:15 +0000", true, 4294967295, 4294967295u},
        {"7 Feb 2106 06:28:16 +0000", true, 4294967296, 0},
        {"31 Dec 9999 23:59:59 +0000", true, 253402300799, 0},
        {nullptr, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no date");
        CkDateTime dt;
        if (c.text) {
            ASSERT_TRUE(dt.SetFromRfc822(c.text));
        }
        EXPECT_EQ(dt.hasDate(), c.hasDate);
        EXPECT_EQ(dt.GetAsUnixTime64(false), c.seconds);
        EXPECT_EQ(dt.GetAsUnixTime64(true), c.seconds);
        EXPECT_EQ(dt.GetAsUnixTime(false), c.unsignedSeconds);
    }
}

TEST(Dates, EmailDateMissingOrBroken) {
    struct Case {
        const char* header;
        const char* dateStr;
        std::uint32_t unix;
    };
    const Case cases[] = {
        {"Date: Tue, 5 Mar 2002 14:30:00 -0000\n", "Tue, 05 Mar 2002 14:30:00 GMT", 1015338600u},
        {"Date: \n", "", 0u},
        {"Date: not a date\n", "", 0u},
        {"", "", 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        CkEmail e;
        const std::string msg = std::string("From: a@b.c\n") + c.header + "Subject: s\n\nbody\n";
        ASSERT_TRUE(e.SetFromMimeText(msg.c_str()));
        CkString s;
        e.get_EmailDateStr(s);
        EXPECT_EQ(std::string(s.view()), c.dateStr);
        auto dt = e.GetDt();
        ASSERT_TRUE(dt);
        EXPECT_EQ(dt->GetAsUnixTime(true), c.unix);
    }
}

TEST(Dates, LongDigitRunsAreRefusedWithoutOverflow) {
    // Every all-digit token longer than a year is no date; under UBSan a
    // conversion before the length check shows as signed overflow.
    for (const char* text : {"5 Mar 2002 14:30:00 +0000 12345", "Tue, 05 Mar 99999999999 14:30:00 +0000",
                             "4294967296 Mar 2002", "Tue, 5 Mar 2002 99999999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(mimekit::parseRfc5322Date(text));
        CkEmail e;
        const std::string msg = std::string("From: a@b.c\nDate: ") + text + "\nSubject: s\n\nbody\n";
        ASSERT_TRUE(e.SetFromMimeText(msg.c_str()));
        EXPECT_EQ(e.GetDt()->GetAsUnixTime(true), 0u);
    }
}

TEST(Dates, ZoneTableHoldsTheRepairNames) {
    const char* names[] = {"ADT",  "AST",   "BDT", "BST", "CDT",  "CEDT", "CET",  "CST",   "EDT",  "EST",
                           "GDT",  "GMT",   "HDT", "HST", "MDT",  "MST",  "NDT",  "NST",   "PDT",  "PST",
                           "UT",   "YDT",   "YST", "YW1", "YW2",  "YW3",  "ZE10", "ZE10B", "ZE11", "ZE11B",
                           "ZE12", "ZE12C", "ZE2", "ZE3", "ZE3B", "ZE4",  "ZE4B", "ZE5",   "ZE5B", "ZE5C",
                           "ZE6",  "ZE6B",  "ZE7", "ZE8", "ZE9",  "ZE9B", "ZW1",  "ZW12",  "ZW3",  "ZW9B"};
    for (const char* n : names) {
        EXPECT_TRUE(mimekit::isTableZoneName(n)) << n;
        EXPECT_TRUE(mimekit::zoneOffsetMinutes(n)) << n;
    }
    EXPECT_FALSE(mimekit::isTableZoneName("UTC"));
    EXPECT_FALSE(mimekit::isTableZoneName("CEST"));
    EXPECT_EQ(mimekit::zoneOffsetMinutes("ZE5B"), 330);
}
