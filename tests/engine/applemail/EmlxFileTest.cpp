#include "engine/applemail/EmlxFile.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>

namespace QuorvelMIMEEngineCommon {
namespace {

TEST(EmlxByteCount, FirstLineTable) {
    const struct {
        std::string line;
        long expected;
    } cases[] = {
        {" 1234 ", 1234},
        {"5", 5},
        {"1234      ", 1234},
        {"\t42\v\f", 42},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"+7", 7},
        {"-15", -15},
        {"104857600", 104857600},
        {"104857601", 104857601},
        {"99999999999999999999999", LONG_MAX},
        {"-99999999999999999999999", LONG_MIN},
        {std::string("3\0 9", 4), 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseEmlxByteCount(c.line.data(), c.line.size()), c.expected) << '"' << c.line << '"';
    }
}

TEST(EmlxByteCount, CountLineReadFromDiskUpToItsBound) {
    // The count line is read up to kEmlxCountLineMax bytes, its line end not
    // counted; a longer line holds no count and nothing else of the file is read.
    brindlemark::testsupport::TempDir tmp;
    const std::string message = "0123456789ab";  // 12 bytes
    const std::string plist = brindlemark::testsupport::emlxPropertyList(std::string("1"));
    const std::string atBound = std::string(kEmlxCountLineMax - 2, ' ') + "12";
    const struct {
        const char* label;
        std::string file;
        bool tooLong;
        long count;
        std::string message;
        bool read;
    } cases[] = {
        {"padded as Apple Mail writes it", "12        \n" + message + plist, false, 12, message, true},
        {"blanks at both ends, CR LF", "  12  \r\n" + message + plist, false, 12, message, true},
        {"tab and CR alone", "\t12\r" + message + plist, false, 12, message, true},
        {"exactly the bound, LF", atBound + "\n" + message + plist, false, 12, message, true},
        {"exactly the bound, CR LF", atBound + "\r\n" + message + plist, false, 12, message, true},
        {"one byte over the bound", " " + atBound + "\n" + message + plist, true, 0, "", false},
        {"very long line of digits", std::string(100000, '7') + "\n" + message + plist, true, 0, "", false},
        {"no line end, short", "12", false, 12, "", false},
        {"no line end, exactly the bound", atBound, false, 12, "", false},
        {"no line end, long", std::string(1 << 20, '1'), true, 0, "", false},
        {"NUL bytes, no line end", std::string(4096, '\0'), true, 0, "", false},
        {"empty file", "", false, 0, "", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto file =
            brindlemark::testsupport::writeBytesFile(tmp.path() / (std::to_string(++n) + ".emlx"), c.file);
        const EmlxFileContents contents = readEmlxFile(file.string());
        EXPECT_TRUE(contents.opened);
        EXPECT_EQ(contents.countLineTooLong, c.tooLong);
        EXPECT_FALSE(contents.tooLarge);
        EXPECT_EQ(contents.byteCount, c.count);
        EXPECT_EQ(contents.message, c.message);
        EXPECT_EQ(contents.isRead, c.read);  // the property list after the message is still found
    }
}

bool readFlag(const std::string& plist) {
    std::map<std::string, std::string> values;
    if (!parseEmlxPropertyList(plist.data(), plist.size(), values)) return false;
    const auto it = values.find("flags");
    return it != values.end() && emlxFlagsMarkRead(it->second);
}

TEST(EmlxPropertyList, ReadFlagTable) {
    using brindlemark::testsupport::emlxPropertyList;
    const struct {
        std::optional<std::string> flags;
        const char* element;
        bool read;
    } cases[] = {
        {"0", "integer", false},
        {"1", "integer", true},
        {"33", "integer", true},
        {"8590195713", "integer", true},
        {"8590195712", "integer", false},
        {"2", "integer", false},
        {"0", "string", false},
        {"1", "string", true},
        {"33", "string", true},
        {"8590195713", "string", true},
        {std::nullopt, "integer", false},
        {"", "integer", false},
        {"18446744073709551615", "integer", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readFlag(emlxPropertyList(c.flags, c.element)), c.read)
            << (c.flags ? *c.flags : "(missing)") << " in <" << c.element << ">";
    }
}

TEST(EmlxPropertyList, KeysValuesAndOddShapes) {
    std::map<std::string, std::string> values;
    const std::string lastKey =
        "<plist><dict><key>a</key><string>x</string><key>a</key><true/><key>flags</key></dict></plist>";
    ASSERT_TRUE(parseEmlxPropertyList(lastKey.data(), lastKey.size(), values));
    EXPECT_EQ(values["a"], "");  // a later equal key replaces the earlier one; <true/> has no text
    EXPECT_EQ(values.count("flags"), 1u);
    EXPECT_EQ(values["flags"], "");  // the last child of dict records the empty value

    // Only the first dict of plist is read.
    values.clear();
    const std::string twoDicts =
        "<plist><dict><key>flags</key><integer>0</integer></dict>"
        "<dict><key>flags</key><integer>1</integer></dict></plist>";
    ASSERT_TRUE(parseEmlxPropertyList(twoDicts.data(), twoDicts.size(), values));
    EXPECT_EQ(values["flags"], "0");

    // No plist, no dict, or no XML at all: nothing is read.
    for (const std::string& text : {std::string("<dict><key>flags</key><integer>1</integer></dict>"),
                                    std::string("<plist><array/></plist>"), std::string("")}) {
        values.clear();
        parseEmlxPropertyList(text.data(), text.size(), values);
        EXPECT_EQ(values.count("flags"), 0u) << text;
    }
    values.clear();
    EXPECT_FALSE(parseEmlxPropertyList("<plist><dict>", 13, values) && values.count("flags"));
}

TEST(EmlxPropertyList, Utf16WithByteOrderMark) {
    const std::string utf8 = brindlemark::testsupport::emlxPropertyList("33");
    std::string utf16 = "\xFF\xFE";
    for (char c : utf8) {
        utf16 += c;
        utf16 += '\0';
    }
    // The declaration inside says UTF-8; the byte-order mark decides.
    EXPECT_TRUE(readFlag(utf16));
}

}  // namespace
}  // namespace QuorvelMIMEEngineCommon
