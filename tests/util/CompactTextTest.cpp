#include "util/CompactText.h"

#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <string>

using namespace QuorvelMIMEEngineCommon;

// Every wchar_t value comes back as stored, valid character or not; ASCII
// text takes one byte a character.
TEST(CompactText, EveryValueReadsBackAsStored) {
    const struct {
        const char* what;
        std::wstring text;
        std::size_t bytes;  // the size of the compact form
    } cases[] = {
        {"empty", L"", 0},
        {"ASCII, one byte each, NUL included", std::wstring(L"Inbox\\Work \x7F", 12) + L'\0', 13},
        {"two-byte values", L"\u0080\u00E4\u3FFF", 6},
        {"three-byte values", L"\u4000\u8000\uFFFF", 9},
        {"past the basic plane", L"\U0001F600\U0010FFFF", 6},
        {"lone surrogates", std::wstring{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF)}, 6},
        {"values past U+10FFFF",
         std::wstring{static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0x7FFFFFFF), static_cast<wchar_t>(-1)},
         3 + 2 * compacttext::kMaxUnitBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = compacttext::fromWide(c.text);
        EXPECT_EQ(bytes.size(), c.bytes);
        EXPECT_EQ(compacttext::unitCount(bytes), c.text.size());
        EXPECT_TRUE(compacttext::toWide(bytes) == c.text);

        // Read in pieces of every size, a unit split between two pieces.
        for (std::size_t piece = 1; piece <= 3; ++piece) {
            compacttext::Reader reader;
            std::wstring read;
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                reader.read(std::string_view(bytes).substr(at, piece), read);
            }
            EXPECT_TRUE(read == c.text) << "pieces of " << piece;
        }
    }
}
