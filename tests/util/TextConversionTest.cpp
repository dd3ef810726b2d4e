#include "util/TextConversion.h"

#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;

namespace {

template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(BytesToWstring, ReadsWholeUtf16UnitsAndIgnoresAnOddLastByte) {
    const std::vector<uint8_t> five{'H', 0, 'i', 0, 'X'};
    EXPECT_EQ(bytes_to_wstring(five.data(), five.size()), L"Hi");
    EXPECT_EQ(bytes_to_wstring(five.begin(), five.end()), L"Hi");
    EXPECT_EQ(bytes_to_wstring(five.data(), 0), L"");
    EXPECT_EQ(bytes_to_wstring(nullptr, 0), L"");
}

TEST(BytesToWstring, SurrogatePairBecomesOneCharacterAndBack) {
    // U+1F600 as UTF-16LE: D83D DE00.
    const std::vector<uint8_t> pair{0x3D, 0xD8, 0x00, 0xDE};
    const std::wstring text = bytes_to_wstring(pair.begin(), pair.end());
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(text[0]), 0x1F600u);
    EXPECT_EQ(wstring_to_bytes(text), pair);
}

TEST(BytesToWstring, MalformedInputIsSubstitutedNotAnError) {
    // A lone high surrogate followed by 'A'.
    const std::vector<uint8_t> lone{0x3D, 0xD8, 'A', 0};
    const std::wstring text = bytes_to_wstring(lone.begin(), lone.end());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), L'A');
    EXPECT_EQ(text.find(L'\xD83D'), std::wstring::npos);
}

TEST(WstringToBytes, GivesUtf16LittleEndian) {
    EXPECT_TRUE(wstring_to_bytes(L"").empty());
    EXPECT_EQ(wstring_to_bytes(L"A\u00E4\u20AC"), (std::vector<uint8_t>{'A', 0, 0xE4, 0, 0xAC, 0x20}));
}

TEST(WStringToMultiBytes, GivesUtf8) {
    EXPECT_EQ(WStringToMultiBytes(L""), "");
    EXPECT_EQ(WStringToMultiBytes(L"\u00E4"), "\xC3\xA4");
    EXPECT_EQ(WStringToMultiBytes(L"From : a\r\n\U0001F600"), "From : a\r\n\xF0\x9F\x98\x80");
}

TEST(TextConversionErrors, FixedTextsNameTheFunctionAndTheStep) {
    const std::vector<uint8_t> lone{0x3D, 0xD8};
    const std::wstring badScalar(1, static_cast<wchar_t>(0xD800));
    struct Case {
        const char* what;
        std::string actual;
        const char* expected;
    } cases[] = {
        {"bytes_to_wstring open", errorOf([] { detail::bytes_to_wstring_using("no-such-converter", false, "a\0", 2); }),
         "bytes_to_wstring: Invalid target converter."},
        {"bytes_to_wstring convert",
         errorOf([&] { detail::bytes_to_wstring_using("UTF-32LE", true, lone.data(), lone.size()); }),
         "bytes_to_wstring :  ucnv_fromUChars failed."},
        {"wstring_to_bytes open", errorOf([] { detail::wstring_to_bytes_using("no-such-converter", false, L"a"); }),
         "wstring_to_bytes: Invalid unicode converter."},
        {"wstring_to_bytes convert", errorOf([&] { detail::wstring_to_bytes_using("UTF-32LE", true, badScalar); }),
         "wstring_to_bytes: ucnv_toUnicode failed."},
        {"WStringToMultiBytes open",
         errorOf([] { detail::WStringToMultiBytes_using("UTF-32LE", "no-such-converter", false, L"a"); }),
         "WStringToMultiBytes: Invalid target converter."},
        {"WStringToMultiBytes convert",
         // US-ASCII cannot take U+00E4; with the stop callback that is a failure.
         errorOf([] { detail::WStringToMultiBytes_using("UTF-32LE", "US-ASCII", true, L"\u00E4"); }),
         "WStringToMultiBytes :  ucnv_fromUChars failed."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
}
