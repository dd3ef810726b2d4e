// Sorting of a message's leaves into bodies, related items, attachments and
// attached messages: every leaf lands in exactly one place.
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Expected {
    bool plain;
    bool html;
    std::vector<std::string> related;      // file names or content types
    std::vector<std::string> attachments;  // content types
    int attachedMessages;
};

std::string leaf(const std::string& headers, const std::string& body) { return headers + "\n\n" + body + "\n"; }

std::string multipart(const std::string& type, const std::string& boundary, const std::vector<std::string>& parts,
                      const std::string& extra = "") {
    std::string out = "Content-Type: " + type + "; boundary=\"" + boundary + "\"" + extra + "\n\n";
    for (const auto& p : parts)
        out += "--" + boundary + "\n" + p;
    out += "--" + boundary + "--\n";
    return out;
}

}  // namespace

TEST(Parts, ClassificationTable) {
    const std::string plain = leaf("Content-Type: text/plain; charset=utf-8", "plain body");
    const std::string html = leaf("Content-Type: text/html", "<p>html</p>");
    const std::string image = leaf(
        "Content-Type: image/png; name=a.png\nContent-ID: <a@x>\nContent-Transfer-Encoding: base64", "iVBORw0KGgo=");
    const std::string pdf =
        leaf("Content-Type: application/pdf\nContent-Disposition: attachment; filename=b.pdf", "%PDF");
    const std::string textFile =
        leaf("Content-Type: text/plain\nContent-Disposition: attachment; filename=notes.txt", "n");
    const std::string inlineText = leaf("Content-Type: text/plain", "second text part");
    const std::string calendar = leaf("Content-Type: text/calendar; method=REQUEST", "BEGIN:VCALENDAR");
    const std::string message = leaf("Content-Type: message/rfc822", "Subject: inner\n\ninner");

    struct Case {
        const char* name;
        std::string body;  // everything after the From line
        Expected expected;
    };
    const std::vector<Case> cases = {
        {"plain only", "Content-Type: text/plain\n\nhi\n", {true, false, {}, {}, 0}},
        {"no content type", "\nhi\n", {true, false, {}, {}, 0}},
        {"single image",
         "Content-Type: image/jpeg\nContent-Transfer-Encoding: base64\n\n/9j/\n",
         {false, false, {}, {"image/jpeg"}, 0}},
        {"alternative", multipart("multipart/alternative", "a", {plain, html}), {true, true, {}, {}, 0}},
        {"alternative with calendar",
         multipart("multipart/alternative", "a", {plain, html, calendar}),
         {true, true, {}, {"text/calendar"}, 0}},
        {"mixed with second text and text file",
         multipart("multipart/mixed", "m", {plain, image, inlineText, textFile}),
         {true, false, {}, {"image/png", "text/plain", "text/plain"}, 0}},
        {"related with html root",
         multipart("multipart/alternative", "a", {plain, multipart("multipart/related", "r", {html, image, pdf})}),
         {true, true, {"image/png"}, {"application/pdf"}, 0}},
        {"related whose start names the second part",
         multipart("multipart/related", "r", {image, leaf("Content-Type: text/html\nContent-ID: <root@x>", "<p/>")},
                   "; start=\"<root@x>\""),
         {false, true, {"image/png"}, {}, 0}},
        {"attached messages",
         multipart("multipart/mixed", "m",
                   {plain, message,
                    leaf("Content-Type: message/rfc822\nContent-Transfer-Encoding: base64",
                         "U3ViamVjdDogZW5jb2RlZAoKYm9keQo=")}),
         {true, false, {}, {}, 2}},
        {"signed",
         multipart("multipart/signed", "s", {plain, leaf("Content-Type: application/pgp-signature", "sig")}),
         {true, false, {}, {"application/pgp-signature"}, 0}},
        {"plain marked attachment only",
         "Content-Type: text/plain\nContent-Disposition: attachment; filename=x.txt\n\nx\n",
         {false, false, {}, {"text/plain"}, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CkEmail e;
        const std::string msg = "From: a@b.c\n" + c.body;
        ASSERT_TRUE(e.SetFromMimeText(msg.c_str()));
        CkString s;
        EXPECT_EQ(e.GetPlainTextBody(s), c.expected.plain);
        EXPECT_EQ(e.GetHtmlBody(s), c.expected.html);
        ASSERT_EQ(e.get_NumRelatedItems(), static_cast<int>(c.expected.related.size()));
        for (int i = 0; i < e.get_NumRelatedItems(); ++i) {
            e.GetRelatedContentType(i, s);
            EXPECT_EQ(std::string(s.view()), c.expected.related[static_cast<std::size_t>(i)]);
        }
        ASSERT_EQ(e.get_NumAttachments(), static_cast<int>(c.expected.attachments.size()));
        for (int i = 0; i < e.get_NumAttachments(); ++i) {
            e.GetAttachmentContentType(i, s);
            EXPECT_EQ(std::string(s.view()), c.expected.attachments[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(e.get_NumAttachedMessages(), c.expected.attachedMessages);
        for (int i = 0; i < e.get_NumAttachedMessages(); ++i)
            EXPECT_TRUE(e.GetAttachedMessage(i));
    }
}

TEST(Parts, AttachmentDataAndIdentifiers) {
    CkEmail e;
    ASSERT_TRUE(e.SetFromMimeText(
        "From: a@b.c\nContent-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nbody\n--m\n"
        "Content-Type: application/octet-stream\nContent-ID: <id1@x>\nContent-Disposition: attachment; filename=z.bin\n"
        "Content-Transfer-Encoding: base64\n\nAAEC/w==\n--m\n"
        "Content-Type: application/octet-stream\nContent-Disposition: attachment\n\n\n--m--\n"));
    ASSERT_EQ(e.get_NumAttachments(), 2);
    CkByteData data;
    e.GetAttachmentData(0, data);
    EXPECT_EQ(std::string(data.view()), std::string("\x00\x01\x02\xff", 4));
    CkString s;
    EXPECT_TRUE(e.GetAttachmentContentID(0, s));
    EXPECT_EQ(std::string(s.view()), "id1@x");
    EXPECT_FALSE(e.GetAttachmentContentID(1, s));
    EXPECT_FALSE(e.GetAttachmentFilename(1, s));
    e.GetAttachmentData(1, data);
    EXPECT_EQ(data.getSize(), 0u);
    EXPECT_FALSE(e.GetAttachmentData(2, data));
}

TEST(Parts, UnparsableAttachedMessageGivesNull) {
    CkEmail e;
    ASSERT_TRUE(e.SetFromMimeText(
        "From: a@b.c\nContent-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: message/rfc822\n\n"
        "no header here\n--m--\n"));
    ASSERT_EQ(e.get_NumAttachedMessages(), 1);
    EXPECT_FALSE(e.GetAttachedMessage(0));
}
