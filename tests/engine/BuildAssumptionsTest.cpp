#include <gtest/gtest.h>

#include <climits>
#include <string>

// Wide strings carry UTF-32 code points; everything that turns text into
// bytes relies on that.
TEST(BuildAssumptions, WideCharactersAreThirtyTwoBits) {
    EXPECT_EQ(sizeof(wchar_t) * CHAR_BIT, 32u);
    std::wstring s = L"\U0001F600";
    EXPECT_EQ(s.size(), 1u);
}
