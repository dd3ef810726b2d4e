#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkString.h"
#include "tests/platform/mimekit/MimeFixtures.h"

#include <gtest/gtest.h>

#include <string>

using mimekit_test::withCrLf;

namespace {

std::string text(const CkString& s) { return std::string(s.view()); }

template <typename Getter>
std::string get(const CkEmail& e, Getter g) {
    CkString s;
    (e.*g)(s);
    return text(s);
}

template <typename Getter>
std::string getAt(const CkEmail& e, Getter g, int i) {
    CkString s;
    (e.*g)(i, s);
    return text(s);
}

}  // namespace

TEST(CkEmail, HeaderFieldsSenderAndRecipientsOfAnAppleMessage) {
    for (const std::string& bytes : {mimekit_test::kAppleRelated, withCrLf(mimekit_test::kAppleRelated)}) {
        CkEmail e;
        e.put_Utf8(true);
        ASSERT_TRUE(e.SetFromMimeText(bytes.c_str()));
        EXPECT_EQ(get(e, &CkEmail::get_Subject),
                  "Gr\xc3\xbc\xc3\x9f"
                  "e aus Berlin");
        EXPECT_EQ(get(e, &CkEmail::get_FromName), "J\xc3\xbcrgen M\xc3\xbcller");
        EXPECT_EQ(get(e, &CkEmail::get_FromAddress), "juergen@example.de");
        EXPECT_EQ(get(e, &CkEmail::get_From), "\"J\xc3\xbcrgen M\xc3\xbcller\" <juergen@example.de>");
        EXPECT_EQ(get(e, &CkEmail::get_EmailDateStr), "Tue, 05 Mar 2002 13:30:00 GMT");
        ASSERT_EQ(e.get_NumTo(), 2);
        EXPECT_EQ(getAt(e, &CkEmail::GetToName, 0), "Anna");
        EXPECT_EQ(getAt(e, &CkEmail::GetToAddress, 0), "anna@example.com");
        EXPECT_EQ(getAt(e, &CkEmail::GetToName, 1), "Doe, John");
        EXPECT_EQ(getAt(e, &CkEmail::GetToAddress, 1), "john@example.com");
        EXPECT_EQ(e.get_NumCC(), 0);
        EXPECT_EQ(e.GetDt()->GetAsUnixTime(false), 1015335000u);
        EXPECT_EQ(e.GetDt()->GetAsUnixTime(true), 1015335000u);
        CkByteData b;
        e.GetMimeBinary(b);
        EXPECT_EQ(std::string(b.view()), bytes);
    }
}

TEST(CkEmail, PartsOfAnAppleMessage) {
    CkEmail e;
    ASSERT_TRUE(e.SetFromMimeText(mimekit_test::kAppleRelated.c_str()));
    CkString s;
    ASSERT_TRUE(e.GetPlainTextBody(s));
    EXPECT_EQ(text(s),
              "Gr\xc3\xbc\xc3\x9f"
              "e\n");
    ASSERT_TRUE(e.GetHtmlBody(s));
    EXPECT_EQ(text(s), "<html><body>Hi <img src=\"cid:img1@example.de\"></body></html>");
    ASSERT_EQ(e.get_NumRelatedItems(), 1);
    EXPECT_EQ(getAt(e, &CkEmail::GetRelatedContentID, 0), "img1@example.de");
    EXPECT_EQ(getAt(e, &CkEmail::GetRelatedFilename, 0), "dot.png");
    EXPECT_EQ(getAt(e, &CkEmail::GetRelatedContentType, 0), "image/png");
    CkByteData data;
    ASSERT_TRUE(e.GetRelatedData(0, data));
    EXPECT_EQ(std::string(data.view()), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(e.get_NumAttachments(), 0);
    EXPECT_EQ(e.get_NumAttachedMessages(), 0);
}

TEST(CkEmail, AttachedMessagesPlainAndEncoded) {
    CkEmail e;
    const std::string msg = mimekit_test::forwardedMessages();
    ASSERT_TRUE(e.SetFromMimeText(msg.c_str()));
    CkString s;
    ASSERT_TRUE(e.GetPlainTextBody(s));
    EXPECT_EQ(text(s), "See below \xc3\xa9t\xc3\xa9.");
    ASSERT_EQ(e.get_NumAttachedMessages(), 2);
    EXPECT_EQ(e.get_NumAttachments(), 0);
    auto one = e.GetAttachedMessage(0);
    ASSERT_TRUE(one);
    EXPECT_EQ(get(*one, &CkEmail::get_Subject), "inner one");
    auto two = e.GetAttachedMessage(1);
    ASSERT_TRUE(two);
    EXPECT_EQ(get(*two, &CkEmail::get_Subject), "inner two");
    EXPECT_EQ(get(*two, &CkEmail::get_FromAddress), "dave@example.org");
    ASSERT_TRUE(two->GetPlainTextBody(s));
    EXPECT_EQ(text(s), "body two\r\n");
    EXPECT_FALSE(e.GetAttachedMessage(2));
}

TEST(CkEmail, UnparsableMessageKeepsItsBytes) {
    CkEmail e;
    const std::string junk = "not a header line\nSubject: x\n\nbody";
    EXPECT_FALSE(e.SetFromMimeText(junk.c_str()));
    CkByteData b;
    e.GetMimeBinary(b);
    EXPECT_EQ(std::string(b.view()), junk);
    EXPECT_EQ(get(e, &CkEmail::get_Subject), "");
    EXPECT_EQ(e.GetDt()->GetAsUnixTime(true), 0u);
}

// The mbox reader parses header blocks whose lines end in CR CR LF (its own
// line-end conversion of CR LF input) and that have no body.
TEST(CkEmail, HeaderBlockWithCrCrLfLineEnds) {
    const std::string block =
        "From: \"Doe, John\" <j@x.org>\r\r\nSubject: =?utf-8?q?caf=C3=A9?=\r\r\n folded\r\r\n"
        "Date: Tue, 5 Mar 2002 14:30:00 +0100\r\r\n";
    CkByteData bytes;
    bytes.append2(block.data(), block.size());
    CkEmail e;
    ASSERT_TRUE(e.SetFromMimeBytes(bytes));
    EXPECT_EQ(get(e, &CkEmail::get_From), "\"Doe, John\" <j@x.org>");
    EXPECT_EQ(get(e, &CkEmail::get_Subject), "caf\xc3\xa9 folded");
    EXPECT_EQ(get(e, &CkEmail::get_EmailDateStr), "Tue, 05 Mar 2002 13:30:00 GMT");
    EXPECT_EQ(e.GetDt()->GetAsUnixTime(true), 1015335000u);
}

TEST(CkEmail, BrokenMessageStillGivesItsParts) {
    for (const std::string& bytes : {mimekit_test::kBroken, withCrLf(mimekit_test::kBroken)}) {
        CkEmail e;
        ASSERT_TRUE(e.SetFromMimeText(bytes.c_str()));
        EXPECT_EQ(get(e, &CkEmail::get_Subject), "Caf\xc3\xa9 cr\xc3\xa8me");
        EXPECT_EQ(get(e, &CkEmail::get_FromName), "Ren\xc3\xa9");
        CkString s;
        ASSERT_TRUE(e.GetPlainTextBody(s));
        ASSERT_EQ(e.get_NumAttachments(), 1);
        EXPECT_EQ(getAt(e, &CkEmail::GetAttachmentFilename, 0), "r\xc3\xa9sum\xc3\xa9.pdf");
        CkByteData data;
        e.GetAttachmentData(0, data);
        EXPECT_EQ(std::string(data.view()).substr(0, 10), "binary-ish");
    }
}

TEST(CkEmail, AttachedMessageInsideAnAttachedMessage) {
    const std::string inner = mimekit_test::forwardedMessages();
    const std::string outer =
        "From: x@y.z\nSubject: outer\nContent-Type: multipart/mixed; boundary=top\n\n--top\n"
        "Content-Type: message/rfc822\n\n" +
        inner + "--top--\n";
    CkEmail e;
    ASSERT_TRUE(e.SetFromMimeText(outer.c_str()));
    ASSERT_EQ(e.get_NumAttachedMessages(), 1);
    auto level1 = e.GetAttachedMessage(0);
    ASSERT_TRUE(level1);
    EXPECT_EQ(get(*level1, &CkEmail::get_Subject), "Fwd: two");
    ASSERT_EQ(level1->get_NumAttachedMessages(), 2);
    auto level2 = level1->GetAttachedMessage(1);
    ASSERT_TRUE(level2);
    EXPECT_EQ(get(*level2, &CkEmail::get_Subject), "inner two");
}
