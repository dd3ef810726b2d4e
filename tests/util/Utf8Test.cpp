#include "util/TextCompare.h"
#include "util/Utf8.h"

#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;

TEST(Utf8Helpers, RoundTripOfValidText) {
    const std::wstring text = L"Inbox \u00E4\u00F6 \u2215 \U0001F600";
    EXPECT_EQ(utf8ToWide(wideToUtf8(text)), text);
    EXPECT_EQ(wideToUtf8(L"\u00E4"), "\xC3\xA4");
}

TEST(Utf8Helpers, InvalidBytesBecomeReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::wstring expected;
    } cases[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},                                      // byte that never starts a sequence
        {"a\xC3", L"a\uFFFD"},                              // cut-off sequence at the end
        {"\xC3(", L"\uFFFD("},                              // lead byte without continuation
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong form of '/'
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"Mails\xE2\x88\x95x", L"Mails\u2215x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToWide(c.bytes), c.expected) << c.bytes;
    }
}

TEST(Utf8Helpers, NonScalarWideValuesBecomeReplacementCharacters) {
    const std::wstring bad{L'a', static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0x110000), L'b'};
    EXPECT_EQ(wideToUtf8(bad),
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
}

TEST(Utf8Helpers, PathsKeepTheirBytesAndWorkWithoutALocale) {
    std::setlocale(LC_ALL, "C");
    const boost::filesystem::path p("/tmp/bad\xFFname");
    EXPECT_EQ(pathToWide(p), L"/tmp/bad\uFFFDname");
    EXPECT_EQ(wideToPath(L"/tmp/\u00E4").string(), "/tmp/\xC3\xA4");
}

TEST(EqualsIgnoreCase, ComparesWithoutRegardToCaseIndependentOfLocale) {
    struct Case {
        std::wstring a, b;
        bool equal;
    } cases[] = {
        {L"INBOX", L"Inbox", true},
        {L"Inbox ", L"Inbox", false},
        {L"", L"", true},
        {L"", L"a", false},
        {L".EML", L".eml", true},
        {L"\u00C4rger", L"\u00E4RGER", true},
        {L"Stra\u00DFe", L"STRASSE", false},  // one-to-one mapping only: lengths differ
        {L"i", L"I", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equalsIgnoreCase(c.a, c.b), c.equal) << wideToUtf8(c.a) << " / " << wideToUtf8(c.b);
    }
    EXPECT_TRUE(equalsIgnoreCase(std::string_view(".MBOX"), std::string_view(".mbox")));
    EXPECT_TRUE(equalsIgnoreCase(std::string_view("\xC3\x84"), std::string_view("\xC3\xA4")));
}

TEST(EqualsIgnoreCase, UpperInvariantIsTheKeyItCompares) {
    // Names are indexed by this key: two names must get one key exactly when
    // equalsIgnoreCase holds, for every pair.
    const std::vector<std::wstring> names{
        L"Inbox", L"INBOX", L"inbox", L"Inbox ", L"", L"\u00C4rger", L"\u00E4RGER",
        L"Stra\u00DFe", L"STRASSE", L"STRA\u1E9EE", L"stra\u1E9Ee",
        L"imap", L"IMAP", L"\u0131map", L"\u0130MAP",                       // dotless i, dotted capital I
        L"\u039F\u0394\u039F\u03A3", L"\u03BF\u03B4\u03BF\u03C2", L"\u03BF\u03B4\u03BF\u03C3",  // final sigma
        L"\u01C4", L"\u01C5", L"\u01C6",                                 // DZ with caron: three cases
        L"\U00010428", L"\U00010400",                                      // Deseret, above U+FFFF
        std::wstring(1, static_cast<wchar_t>(0x110000)), std::wstring(1, static_cast<wchar_t>(-1)),
    };
    for (const auto& a : names) {
        for (const auto& b : names) {
            EXPECT_EQ(equalsIgnoreCase(a, b), upperInvariant(a) == upperInvariant(b))
                << wideToUtf8(a) << " / " << wideToUtf8(b);
        }
    }
    EXPECT_EQ(upperInvariant(L"\u0131map \u03C2"), L"IMAP \u03A3");
}
