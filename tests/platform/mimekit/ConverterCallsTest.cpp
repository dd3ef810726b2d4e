// The two calls the PST converter needs beyond the kit's own: a header field
// before its encoded words are decoded, and the bytes of an attached message
// whether or not they parse.
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkString.h"

#include <gtest/gtest.h>

#include <string>

TEST(ConverterCalls, AFieldIsGivenUnfoldedWithItsEncodedWordsAsTheyStand) {
    const std::string mime =
        "Sender: =?UTF-8?Q?M=C3=BCller=2C_Hans?=\r\n"
        "\t<hans@example.com>\r\n"
        "Reply-To: \"Fran\xE7ois\" <f@example.com>  \r\n"
        "Subject: s\r\n"
        "\r\n"
        "body\r\n";
    CkEmail email;
    ASSERT_TRUE(email.SetFromMimeText(mime.data(), mime.size()));
    const struct {
        const char* field;
        bool present;
        std::string value;
    } cases[] = {
        {"Sender", true, "=?UTF-8?Q?M=C3=BCller=2C_Hans?=\t<hans@example.com>"},
        {"sender", true, "=?UTF-8?Q?M=C3=BCller=2C_Hans?=\t<hans@example.com>"},
        // A byte that is no UTF-8 is read as windows-1252; trailing blanks go.
        {"Reply-To", true, "\"Fran\xC3\xA7ois\" <f@example.com>"},
        {"Cc", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        CkString out("left over");
        EXPECT_EQ(email.GetHeaderFieldUndecoded(c.field, out), c.present);
        EXPECT_EQ(std::string(out.view()), c.value);
    }
    // The decoded form, for comparison, loses the structure.
    CkString decoded;
    ASSERT_TRUE(email.GetHeaderField("Sender", decoded));
    EXPECT_EQ(std::string(decoded.view()), "M\xC3\xBCller, Hans\t<hans@example.com>");

    CkEmail empty;
    CkString out;
    EXPECT_FALSE(empty.GetHeaderFieldUndecoded("Sender", out));
    EXPECT_FALSE(email.GetHeaderFieldUndecoded(nullptr, out));
}

TEST(ConverterCalls, AnAttachedMessageHandsOverItsDecodedBytesAlsoWhenItDoesNotParse) {
    const std::string inner = "Subject: inner\r\n\r\nhello\r\n";
    const std::string mime =
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
        "\r\n"
        "--b\r\n"
        "Content-Type: message/rfc822\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "U3ViamVjdDogaW5uZXINCg0KaGVsbG8NCg==\r\n"
        "--b\r\n"
        "Content-Type: message/rfc822\r\n"
        "\r\n"
        "no header here\r\n"
        "--b--\r\n";
    CkEmail email;
    ASSERT_TRUE(email.SetFromMimeText(mime.data(), mime.size()));
    ASSERT_EQ(email.get_NumAttachedMessages(), 2);

    CkByteData bytes;
    ASSERT_TRUE(email.GetAttachedMessageBytes(0, bytes));
    EXPECT_EQ(std::string(bytes.view()), inner);
    EXPECT_NE(email.GetAttachedMessage(0), nullptr);

    ASSERT_TRUE(email.GetAttachedMessageBytes(1, bytes));
    // The line end before the boundary belongs to the boundary.
    EXPECT_EQ(std::string(bytes.view()), "no header here");
    EXPECT_EQ(email.GetAttachedMessage(1), nullptr);

    EXPECT_FALSE(email.GetAttachedMessageBytes(2, bytes));
    EXPECT_TRUE(bytes.view().empty());
    EXPECT_FALSE(email.GetAttachedMessageBytes(-1, bytes));
}
