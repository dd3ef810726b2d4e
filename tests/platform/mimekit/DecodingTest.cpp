// Decoding tables: header values, file names and body texts as a mail reader
// shows them.
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* raw;       // the field value as it stands in the message
    const char* expected;  // UTF-8
};

std::string subjectOf(const std::string& raw) {
    CkEmail e;
    const std::string msg = "From: a@b.c\nSubject:" + raw + "\n\nbody\n";
    EXPECT_TRUE(e.SetFromMimeText(msg.c_str()));
    CkString s;
    e.get_Subject(s);
    return std::string(s.view());
}

}  // namespace

TEST(Decoding, SubjectsTable) {
    const Case cases[] = {
        {" plain text", "plain text"},
        {" =?utf-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=",
         "Gr\xc3\xbc\xc3\x9f"
         "e aus K\xc3\xb6ln"},
        {" =?UTF-8?B?R3LDvMOfZQ==?=",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        // White space between adjacent encoded words goes, also across a fold.
        {" =?iso-8859-1?q?caf=E9?=\n =?iso-8859-1?q?_cr=E8me?=", "caf\xc3\xa9 cr\xc3\xa8me"},
        // Plain text around encoded words keeps its blanks.
        {" Re: =?utf-8?q?caf=C3=A9?= ok", "Re: caf\xc3\xa9 ok"},
        // Loose forms: inside quotes, directly next to text.
        {" \"=?utf-8?q?caf=C3=A9?=\" x", "\"caf\xc3\xa9\" x"},
        {" abc=?utf-8?q?caf=C3=A9?=def",
         "abccaf\xc3\xa9"
         "def"},
        // A UTF-8 character split over two words.
        {" =?utf-8?B?w6k=?= =?utf-8?B?4oKs?=", "\xc3\xa9\xe2\x82\xac"},
        {" =?utf-8?B?w6?= =?utf-8?B?k=?=", "\xc3\xa9"},
        // Other charsets through ICU.
        {" =?koi8-r?B?8NLJ18XU?=", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {" =?windows-1252?Q?=80_and_=93quotes=94?=", "\xe2\x82\xac and \xe2\x80\x9cquotes\xe2\x80\x9d"},
        {" =?iso-2022-jp?B?GyRCJEskWyRzGyhC?=", "\xe3\x81\xab\xe3\x81\xbb\xe3\x82\x93"},
        // Unknown charset: UTF-8 when valid, else windows-1252.
        {" =?x-unknown-cs?Q?caf=C3=A9?=", "caf\xc3\xa9"},
        {" =?x-unknown-cs?Q?caf=E9?=", "caf\xc3\xa9"},
        // Broken words stay as they are.
        {" =?utf-8?X?abc?=", "=?utf-8?X?abc?="},
        {" =?utf-8?Q?unterminated", "=?utf-8?Q?unterminated"},
        // Raw 8-bit bytes: UTF-8 when valid, windows-1252 otherwise.
        {" Caf\xc3\xa9", "Caf\xc3\xa9"},
        {" Caf\xe9 \x80", "Caf\xc3\xa9 \xe2\x82\xac"},
        {" mixed \xc3\xa9 and \xe9", "mixed \xc3\xa9 and \xc3\xa9"},
        // Folded lines unfold.
        {" one\n two\n\tthree", "one two\tthree"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subjectOf(c.raw), c.expected) << "raw: " << c.raw;
    }
}

TEST(Decoding, AddressFieldsTable) {
    struct AddressCase {
        const char* raw;
        std::vector<std::pair<std::string, std::string>> expected;  // name, address
    };
    const AddressCase cases[] = {
        {"a@example.com", {{"", "a@example.com"}}},
        {"<a@example.com>", {{"", "a@example.com"}}},
        {"Anna Smith <a@example.com>", {{"Anna Smith", "a@example.com"}}},
        {"\"Doe, John\" <j@example.com>, b@example.com", {{"Doe, John", "j@example.com"}, {"", "b@example.com"}}},
        {"\"Say \\\"hi\\\"\" <q@example.com>", {{"Say \"hi\"", "q@example.com"}}},
        {"=?utf-8?q?Doe=2C_J=C3=BCrgen?= <j@example.com>, x@example.com",
         {{"Doe, J\xc3\xbcrgen", "j@example.com"}, {"", "x@example.com"}}},
        {"\"=?utf-8?q?J=C3=BCrgen?=\" <j@example.com>", {{"J\xc3\xbcrgen", "j@example.com"}}},
        {"j@example.com (John Doe)", {{"John Doe", "j@example.com"}}},
        {"John (comma, inside) <j@example.com>", {{"John", "j@example.com"}}},
        {"Team: a@example.com, B <b@example.com>;, c@example.com",
         {{"", "a@example.com"}, {"B", "b@example.com"}, {"", "c@example.com"}}},
        {"undisclosed-recipients:;", {}},
        {"Ren\xe9 <r@example.fr>", {{"Ren\xc3\xa9", "r@example.fr"}}},
        {"\"last, first\"@example.com", {{"", "\"last, first\"@example.com"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        CkEmail e;
        const std::string msg = std::string("From: f@x.y\nTo: ") + c.raw + "\n\nbody\n";
        ASSERT_TRUE(e.SetFromMimeText(msg.c_str()));
        ASSERT_EQ(e.get_NumTo(), static_cast<int>(c.expected.size()));
        for (int i = 0; i < e.get_NumTo(); ++i) {
            CkString name, address;
            e.GetToName(i, name);
            e.GetToAddress(i, address);
            EXPECT_EQ(std::string(name.view()), c.expected[static_cast<std::size_t>(i)].first);
            EXPECT_EQ(std::string(address.view()), c.expected[static_cast<std::size_t>(i)].second);
        }
    }
}

TEST(Decoding, FileNamesTable) {
    const Case cases[] = {
        {"Content-Disposition: attachment; filename=\"report.pdf\"", "report.pdf"},
        {"Content-Disposition: attachment; filename=report.pdf", "report.pdf"},
        {"Content-Disposition: attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf", "r\xc3\xa9sum\xc3\xa9.pdf"},
        {"Content-Disposition: attachment; filename*=iso-8859-1'fr'r%E9sum%E9.pdf", "r\xc3\xa9sum\xc3\xa9.pdf"},
        {"Content-Disposition: attachment;\n filename*0*=UTF-8''a%C3%A9;\n filename*1=\" b.txt\"", "a\xc3\xa9 b.txt"},
        {"Content-Disposition: attachment; filename*1=\"two.txt\"; filename*0=\"one-\"", "one-two.txt"},
        {"Content-Disposition: attachment; filename=\"=?utf-8?B?w6nDqS5kb2M=?=\"", "\xc3\xa9\xc3\xa9.doc"},
        {"Content-Disposition: attachment; filename=\"Caf\xe9.txt\"", "Caf\xc3\xa9.txt"},
        {"Content-Disposition: attachment; filename=\"with \\\"quote\\\".txt\"", "with \"quote\".txt"},
        {"Content-Disposition: attachment", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        CkEmail e;
        const std::string msg = std::string(
                                    "From: f@x.y\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\nbody\n--b\n"
                                    "Content-Type: application/octet-stream\n") +
                                c.raw + "\n\ndata\n--b--\n";
        ASSERT_TRUE(e.SetFromMimeText(msg.c_str()));
        ASSERT_EQ(e.get_NumAttachments(), 1);
        CkString name;
        e.GetAttachmentFilename(0, name);
        EXPECT_EQ(std::string(name.view()), c.expected);
    }
    // The Content-Type name stands in when the disposition has none.
    CkEmail e;
    ASSERT_TRUE(
        e.SetFromMimeText("From: f@x.y\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\nbody\n--b\n"
                          "Content-Type: image/jpeg; name=\"=?iso-8859-1?q?f=F6to.jpg?=\"\n\ndata\n--b--\n"));
    CkString name;
    e.GetAttachmentFilename(0, name);
    EXPECT_EQ(std::string(name.view()), "f\xc3\xb6to.jpg");
}

TEST(Decoding, BodyTextsTable) {
    struct BodyCase {
        const char* contentType;
        const char* encoding;
        std::string body;
        const char* expected;
    };
    const BodyCase cases[] = {
        {"text/plain; charset=utf-8", "8bit",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        {"text/plain; charset=iso-8859-1", "8bit", "caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac"},
        {"text/plain; charset=\"windows-1252\"", "quoted-printable", "=93hi=94 =\nthere",
         "\xe2\x80\x9chi\xe2\x80\x9d there"},
        {"text/plain; charset=koi8-r", "base64", "8NLJ18XU", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {"text/plain; charset=x-no-such-charset", "8bit", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"text/plain; charset=x-no-such-charset", "8bit", "caf\xe9", "caf\xc3\xa9"},
        {"text/plain", "8bit", "caf\xe9", "caf\xc3\xa9"},
        {"text/plain; charset=us-ascii", "8bit", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"text/plain; charset=x-mac-roman", "8bit", "caf\x8e", "caf\xc3\xa9"},
        {"text/plain; charset=utf-8", "base64", "SGVsbG8sIHdvcmxk", "Hello, world"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType + std::string(" / ") + c.encoding + " / " + c.body);
        CkEmail e;
        const std::string msg = std::string("From: f@x.y\nContent-Type: ") + c.contentType +
                                "\nContent-Transfer-Encoding: " + c.encoding + "\n\n" + c.body;
        ASSERT_TRUE(e.SetFromMimeText(msg.c_str()));
        CkString text;
        ASSERT_TRUE(e.GetPlainTextBody(text));
        EXPECT_EQ(std::string(text.view()), c.expected);
        EXPECT_FALSE(e.GetHtmlBody(text));
    }
}

TEST(Decoding, KitStringsReadAsUtf16) {
    CkString s("A\xc3\xa9\xf0\x9f\x98\x80");
    ASSERT_EQ(s.getSizeUtf16(), 8u);
    const char16_t* u = s.getUtf16();
    EXPECT_EQ(u[0], u'A');
    EXPECT_EQ(u[1], u'\u00e9');
    EXPECT_EQ(u[2], 0xD83D);
    EXPECT_EQ(u[3], 0xDE00);
    EXPECT_EQ(u[4], 0);
    EXPECT_STREQ(s.getAnsi(), s.getUtf8());
    s.appendN("\0z", 2);
    EXPECT_EQ(s.getSizeUtf8(), 9u);
    CkString t("  \t x y \r\n");
    t.trimSpacesAndTabs();
    EXPECT_EQ(std::string(t.view()), "x y \r\n");
    t.trim();
    EXPECT_EQ(std::string(t.view()), "x y");
    EXPECT_TRUE(t.equalsIgnoreCase("X Y"));
    auto parts = CkString(",Tue, 5 \"a b\" x\\ y,,").split(" ,", true, true, false);
    ASSERT_EQ(parts->get_Count(), 4);
    EXPECT_STREQ(parts->getString(0), "Tue");
    EXPECT_STREQ(parts->getString(1), "5");
    EXPECT_STREQ(parts->getString(2), "\"a b\"");
    EXPECT_STREQ(parts->getString(3), "x\\ y");
    EXPECT_EQ(parts->getString(4), nullptr);
}
