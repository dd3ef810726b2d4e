// The e-mail items' conversion into PST messages through the conversion
// this library installs in the engine.

#include "engine/applemail/EMLXEmailAsset.h"
#include "engine/eml/EMLEmailAsset.h"
#include "engine/mbox/MBOXEmailAsset.h"
#include "engine/pstconvert/CkEmailToPSTMessageConverter.h"
#include "engine/pstconvert/EmailToPstConversion.h"
#include "tests/pstconvert/StoredMessage.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;
using namespace pstconverttest;
using namespace brindlemark::testsupport;

namespace {

constexpr pst::prop_tag kSubject = 0x0037001F;
constexpr pst::prop_tag kBody = 0x1000001F;
constexpr pst::prop_tag kFlags = 0x0E070003;
constexpr pst::prop_tag kAttachMethod = 0x37050003;
constexpr pst::prop_tag kAttachData = 0x37010102;

std::vector<char> chars(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

class EmailItemConversion : public ::testing::Test {
protected:
    void SetUp() override { installEmailToPstConversion(); }
    void TearDown() override { installEmailToPstConversion(); }

    // Converts through the item into a new message, saved when converted.
    bool convert(IEmailAsset& item) {
        m_msg = m_store.newMessage();
        m_before = m_msg->m_bag.get_prop_list();
        const bool converted = item.convertToPstMessage(&m_store.file, m_msg);
        if (converted) {
            m_msg->save();
        }
        return converted;
    }
    StoredMessage stored() const { return StoredMessage(m_store.db, m_msg->m_bag.get_node().get_id()); }
    bool untouched() const { return m_msg->m_bag.get_prop_list() == m_before; }

    ConversionStore m_store;
    std::shared_ptr<pst::message> m_msg;
    std::vector<pst::prop_tag> m_before;
};

}  // namespace

TEST_F(EmailItemConversion, WithNoConversionInstalledNoItemConverts) {
    setPstMessageConversion(nullptr);
    TempDir tmp;
    const std::string mime = textMessage("Hi", "body");
    EMLEmailAsset eml(chars(mime));
    auto mbox = MBOXEmailAsset::fromMessage(chars(mime));
    auto emlx = makeEmlxEmailAsset(writeEmlx(tmp.path(), "1", mime).string());
    for (IEmailAsset* item : std::vector<IEmailAsset*>{&eml, mbox.get(), emlx.get()}) {
        EXPECT_FALSE(convert(*item));
        EXPECT_TRUE(untouched());
    }
    EXPECT_EQ(eml.description(), L"");
}

TEST_F(EmailItemConversion, AnEmlItemConvertsAndSetsItsDescriptionOnce) {
    EMLEmailAsset item(chars(textMessage("Hello there", "body text")));
    ASSERT_TRUE(convert(item));
    EXPECT_EQ(stored().text(kSubject), L"Hello there");
    EXPECT_EQ(stored().text(kBody), L"body text\r\n");
    const std::wstring description =
        L"From : \"Alice Example\" <alice@example.com>\r\nDate : Tue, 05 Mar 2002 13:30:00 GMT\r\nSubject : Hello "
        L"there";
    EXPECT_EQ(item.description(), description);
    EXPECT_EQ(item.name(), L"Hello there");
    ASSERT_TRUE(convert(item));
    EXPECT_EQ(item.description(), description);
}

TEST_F(EmailItemConversion, AnEmlItemThatDoesNotParseConvertsNothing) {
    EMLEmailAsset item(chars("this is not a message at all\nnot even a header\n"));
    EXPECT_FALSE(convert(item));
    EXPECT_TRUE(untouched());
    EXPECT_EQ(item.description(), L"");
    EXPECT_FALSE(m_store.file.get_name_id_map());
}

TEST_F(EmailItemConversion, AnEmlxItemMarksTheMessageReadWhenItWasRead) {
    TempDir tmp;
    const struct {
        const char* flags;
        std::string statusLine;  // the message's own X-Mozilla-Status line, if any
        std::uint32_t messageFlags;
    } cases[] = {
        {"8590195713", "", 0x01},  // bit 0 set
        {"8590195712", "", 0x00},
        // The item's read state wins over the message's own unread state.
        {"1", "X-Mozilla-Status: 0000\r\n", 0x01},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string mime = c.statusLine + textMessage("Read?", "body");
        auto item =
            makeEmlxEmailAsset(writeEmlx(tmp.path(), std::to_string(++id), mime, std::string(c.flags)).string());
        ASSERT_TRUE(convert(*item));
        EXPECT_EQ(stored().u32(kFlags), c.messageFlags);
        EXPECT_EQ(stored().text(kSubject), L"Read?");
    }
    auto read = makeEmlxEmailAsset(writeEmlx(tmp.path(), "no-message", textMessage("s", "b")).string());
    EXPECT_FALSE(read->convertToPstMessage(&m_store.file, nullptr));
    auto missing = makeEmlxEmailAsset((tmp.path() / "absent.emlx").string());
    EXPECT_FALSE(convert(*missing));
    EXPECT_TRUE(untouched());
}

TEST_F(EmailItemConversion, AnMboxItemTakesOneQuoteOffFromLines) {
    auto item =
        MBOXEmailAsset::fromMessage(chars("From: a@example.com\nSubject: quoted\n\nfirst\n>From here\n>>From there\n"));
    ASSERT_TRUE(convert(*item));
    EXPECT_EQ(stored().text(kSubject), L"quoted");
    EXPECT_EQ(stored().text(kBody), L"first\r\nFrom here\r\n>From there\r\n");

    auto unparsable = MBOXEmailAsset::fromMessage(chars("no header line\n"));
    EXPECT_FALSE(convert(*unparsable));
    EXPECT_TRUE(untouched());
}

// 2,000 messages, each attached to the one above: the conversion stops
// embedding at its depth bound and keeps the rest as bytes.
TEST_F(EmailItemConversion, ADeeplyNestedMessageConvertsWithinTheDepthBound) {
    const int levels = 2000;
    const int bound = CkEmailToPSTMessageConverter::kMaxEmbeddedDepth;
    std::string message = "Subject: level " + std::to_string(levels) + "\r\n\r\nbottom\r\n";
    std::string belowBound;  // the message one level below the bound
    for (int level = levels - 1; level >= 0; --level) {
        if (level == bound) {
            belowBound = message;
        }
        message = "Subject: level " + std::to_string(level) +
                  "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(level) +
                  "\"\r\n\r\n--b" + std::to_string(level) + "\r\nContent-Type: message/rfc822\r\n\r\n" + message +
                  "\r\n--b" + std::to_string(level) + "--\r\n";
    }
    EMLEmailAsset item(chars(message));
    ASSERT_TRUE(convert(item));
    StoredMessage msg = stored();
    for (int level = 1; level < bound; ++level) {
        ASSERT_EQ(msg.attachments()->size(), 1u);
        ASSERT_EQ(msg.attachments()->get_cell_value(0, kAttachMethod), 5u) << level;
        msg = msg.embedded(0);
    }
    EXPECT_EQ(msg.text(kSubject), L"level " + std::to_wstring(bound - 1));
    ASSERT_EQ(msg.attachments()->size(), 1u);
    msg = msg.embedded(0);
    EXPECT_EQ(msg.text(kSubject), L"level " + std::to_wstring(bound));
    ASSERT_EQ(msg.attachments()->size(), 1u);
    const pst::property_bag rest(msg.attachment(0));
    EXPECT_EQ(rest.read_prop_4(kAttachMethod), 1u);
    const bytes data = rest.read_prop_bytes(kAttachData);
    EXPECT_EQ(std::string(data.begin(), data.end()), belowBound);
}
