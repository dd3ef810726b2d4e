#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "tests/platform/mimekit/MimeFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

using mimekit_test::allFixtures;
using mimekit_test::withCrLf;

namespace {

std::string render(const CkMime& m) {
    CkString s;
    m.GetMime(s);
    return std::string(s.view());
}

std::string header(const CkMime& m, const char* name) {
    CkString s;
    m.GetHeaderField(name, s);
    return std::string(s.view());
}

}  // namespace

TEST(CkMimeFidelity, UnchangedMessageRendersByteIdentical) {
    for (const auto& f : allFixtures()) {
        SCOPED_TRACE(f.name);
        CkMime m;
        m.put_Utf8(true);
        EXPECT_TRUE(m.LoadMimeBytes(f.bytes.data(), f.bytes.size()));
        EXPECT_EQ(render(m), f.bytes);
        CkByteData b;
        m.GetMimeBytes(b);
        EXPECT_EQ(std::string(b.view()), f.bytes);
    }
}

TEST(CkMimeFidelity, UnloadableInputComesBackUnchanged) {
    // An envelope line is no part of the message: only what follows it comes back.
    const struct {
        std::string input;
        std::string rendered;
    } cases[] = {
        {"", ""},
        {"no colon on the first line\nSubject: x\n\nbody\n", "no colon on the first line\nSubject: x\n\nbody\n"},
        {std::string("From \0x\n", 8), ""},
        {"From a@b Tue Mar  5 14:30:00 2002\nno colon\n", "no colon\n"}};
    for (const auto& c : cases) {
        CkMime m;
        EXPECT_FALSE(m.LoadMimeBytes(c.input.data(), c.input.size()));
        EXPECT_EQ(render(m), c.rendered);
        EXPECT_EQ(m.get_NumParts(), 0);
        EXPECT_FALSE(m.SetHeaderField("Subject", "x"));
        EXPECT_EQ(render(m), c.rendered);
    }
}

TEST(CkMimeFidelity, AFromFieldWithBlanksBeforeItsColonIsNoEnvelopeLine) {
    // The obsolete field syntax allows blanks before the colon: such a first
    // line is the sender's field and stays in the message.
    for (const std::string msg : {"From : ann@example.com\nSubject: obsolete\n\nbody\n",
                                  "From \t: ann@example.com\r\nSubject: obsolete\r\n\r\nbody\r\n"}) {
        CkMime m;
        m.put_Utf8(true);
        ASSERT_TRUE(m.LoadMimeBytes(msg.data(), msg.size()));
        EXPECT_EQ(render(m), msg);
        EXPECT_EQ(header(m, "Subject"), "obsolete");
    }
}

TEST(CkMimeFidelity, EveryLeadingEnvelopeLineGoes) {
    // Saved from mbox files twice: two envelope lines, neither part of the message.
    const std::string msg =
        "From a@b.example Tue Mar  5 13:30:00 2002\r\nFrom - Wed Mar  6 09:00:00 2002\r\n"
        "Subject: twice\r\n\r\nbody\r\n";
    CkMime m;
    m.put_Utf8(true);
    ASSERT_TRUE(m.LoadMimeBytes(msg.data(), msg.size()));
    EXPECT_EQ(render(m), "Subject: twice\r\n\r\nbody\r\n");
}

TEST(CkMimeFidelity, LengthTakingLoadKeepsBytesAfterNul) {
    const std::string msg("Subject: nul\r\n\r\nbefore\0after\r\n", 30);
    CkMime m;
    ASSERT_TRUE(m.LoadMimeBytes(msg.data(), msg.size()));
    EXPECT_EQ(render(m), msg);
    CkString body;
    m.GetEntireBody(body);
    EXPECT_EQ(std::string(body.view()), std::string("before\0after\r\n", 14));
    // The C-string load stops at the NUL, as a C string does.
    CkMime c;
    ASSERT_TRUE(c.LoadMime(msg.c_str()));
    EXPECT_EQ(render(c), "Subject: nul\r\n\r\nbefore");
}

TEST(CkMimeFidelity, TopLevelHeaderChangeKeepsEverythingElse) {
    for (const auto& f : allFixtures()) {
        SCOPED_TRACE(f.name);
        CkMime m;
        ASSERT_TRUE(m.LoadMimeBytes(f.bytes.data(), f.bytes.size()));
        ASSERT_TRUE(m.SetHeaderField("Subject", "changed"));
        const std::string out = render(m);
        const bool crlf = f.bytes.find("\r\n") != std::string::npos && f.name.find("mixed") == std::string::npos;
        // Exactly the Subject line differs.
        const std::size_t start = f.bytes.find("Subject:");
        ASSERT_NE(start, std::string::npos);
        std::size_t end = f.bytes.find('\n', start) + 1;
        while (end < f.bytes.size() && (f.bytes[end] == ' ' || f.bytes[end] == '\t'))
            end = f.bytes.find('\n', end) + 1;
        std::string expected =
            f.bytes.substr(0, start) + "Subject: changed" + (crlf ? "\r\n" : "\n") + f.bytes.substr(end);
        if (f.name == "mixed_eol") expected = "Subject: changed\r\nFrom: x@y\n\r\nline1\nline2\r\n";
        EXPECT_EQ(out, expected);
        EXPECT_EQ(header(m, "Subject"), "changed");
    }
}

namespace {

std::string without(std::string s, const std::string& piece) {
    const auto p = s.find(piece);
    if (p != std::string::npos) s.erase(p, piece.size());
    return s;
}

}  // namespace

TEST(CkMimeParts, ChangeThroughSubPartShowsInParentAndNothingElseMoves) {
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "crlf" : "lf");
        const std::string in = crlf ? withCrLf(mimekit_test::kAppleRelated) : mimekit_test::kAppleRelated;
        CkMime m;
        ASSERT_TRUE(m.LoadMimeBytes(in.data(), in.size()));
        ASSERT_EQ(m.get_NumParts(), 2);
        auto related = m.GetPart(1);
        ASSERT_TRUE(related);
        EXPECT_TRUE(related->IsMultipartRelated());
        auto image = related->GetPart(1);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->IsAttachment());
        EXPECT_TRUE(image->RemoveHeaderField("Content-Disposition", true));
        EXPECT_FALSE(image->RemoveHeaderField("Content-Disposition", true));
        const std::string removed = crlf ? withCrLf("Content-Disposition: inline;\n\tfilename=dot.png\n")
                                         : "Content-Disposition: inline;\n\tfilename=dot.png\n";
        EXPECT_EQ(render(m), without(in, removed));
    }
}

TEST(CkMimeParts, NulByteInASubPartHeaderKeepsThatPartWholeOnADeepChange) {
    // A NUL inside a header field of a part must not swallow the field's line
    // end: the part's body would turn into header lines.
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "crlf" : "lf");
        std::string lf = std::string(
            "From: a@example.com\n"
            "Content-Type: multipart/related; boundary=B\n"
            "\n"
            "--B\n"
            "Content-Type: text/html\n"
            "X-Odd: a\0b\n"
            "\n"
            "<b>x</b>\n"
            "--B\n"
            "Content-Type: image/png\n"
            "Content-Disposition: inline\n"
            "\n"
            "PNG\n"
            "--B--\n",
            181);
        const std::string in = crlf ? withCrLf(lf) : lf;
        CkMime m;
        ASSERT_TRUE(m.LoadMimeBytes(in.data(), in.size()));
        auto image = m.GetPart(1);
        ASSERT_TRUE(image);
        ASSERT_TRUE(image->RemoveHeaderField("Content-Disposition", true));
        const std::string out = render(m);
        const std::string eol = crlf ? "\r\n" : "\n";
        EXPECT_NE(out.find("X-Odd: ab" + eol + eol + "<b>x</b>" + eol), std::string::npos) << out;
        CkMime back;
        ASSERT_TRUE(back.LoadMimeBytes(out.data(), out.size()));
        auto html = back.GetPart(0);
        ASSERT_TRUE(html);
        CkString body;
        ASSERT_TRUE(html->GetEntireBody(body));
        EXPECT_EQ(std::string(body.view()), "<b>x</b>");
    }
}

TEST(CkMimeParts, SubPartStaysValidAfterItsParentIsGone) {
    std::unique_ptr<CkMime> part;
    {
        CkMime m;
        ASSERT_TRUE(m.LoadMime(mimekit_test::forwardedMessages().c_str()));
        part = m.GetPart(0);
    }
    ASSERT_TRUE(part);
    EXPECT_EQ(header(*part, "Content-Type"), "text/plain; charset=iso-8859-1");
    EXPECT_TRUE(part->SetHeaderField("X-Note", "kept"));
    EXPECT_NE(render(*part).find("X-Note: kept\n"), std::string::npos);
}

TEST(CkMimeParts, AttachedMessageIsALeafDecodedAndReEncodedInItsOwnEncoding) {
    const std::string in = withCrLf(mimekit_test::forwardedMessages());
    CkMime m;
    ASSERT_TRUE(m.LoadMimeBytes(in.data(), in.size()));
    ASSERT_EQ(m.get_NumParts(), 3);
    auto plain = m.GetPart(1);
    auto encoded = m.GetPart(2);
    EXPECT_EQ(plain->get_NumParts(), 0);
    CkString ct, enc, body;
    encoded->get_ContentType(ct);
    encoded->get_Encoding(enc);
    EXPECT_EQ(std::string(ct.view()), "message/rfc822");
    EXPECT_EQ(std::string(enc.view()), "base64");
    EXPECT_TRUE(encoded->IsAttachment());
    EXPECT_TRUE(plain->IsAttachment());
    ASSERT_TRUE(encoded->GetEntireBody(body));
    EXPECT_EQ(std::string(body.view()), "From: Dave <dave@example.org>\r\nSubject: inner two\r\n\r\nbody two\r\n");
    ASSERT_TRUE(plain->GetEntireBody(body));
    EXPECT_EQ(std::string(body.view()),
              "From: Carol <carol@example.org>\r\nSubject: inner one\r\nDate: 5-Mar-02 14:30\r\n\r\ninner body one");

    // A new body for the encoded part goes back as base64; the rest stays.
    const std::string newInner = "From: Dave <dave@example.org>\r\nSubject: changed\r\n\r\nbody two\r\n";
    ASSERT_TRUE(encoded->SetBody(CkString(newInner)));
    const std::string out = render(m);
    EXPECT_NE(out.find("Content-Transfer-Encoding: base64\r\n"), std::string::npos);
    EXPECT_EQ(out.find("Subject: changed"), std::string::npos);  // encoded, not in clear
    EXPECT_EQ(out.substr(0, out.find("--outer\r\nContent-Type: message/rfc822; name")),
              in.substr(0, in.find("--outer\r\nContent-Type: message/rfc822; name")));
    // Every LF of the output has its CR, like the input.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n') {
            ASSERT_TRUE(i > 0 && out[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    CkMime again;
    ASSERT_TRUE(again.LoadMimeBytes(out.data(), out.size()));
    auto part = again.GetPart(2);
    ASSERT_TRUE(part->GetEntireBody(body));
    EXPECT_EQ(std::string(body.view()), newInner);
}

TEST(CkMimeParts, EncodedBodyIsTakenAsItIs) {
    const std::string in = "Subject: x\nContent-Type: application/pdf\nContent-Transfer-Encoding: base64\n\nAAAA\n";
    CkMime m;
    ASSERT_TRUE(m.LoadMime(in.c_str()));
    ASSERT_TRUE(m.SetBodyFromEncoded("base64", "SGVsbG8=\n"));
    CkString body;
    m.GetEntireBody(body);
    EXPECT_EQ(std::string(body.view()), "Hello");
    EXPECT_NE(render(m).find("\n\nSGVsbG8=\n"), std::string::npos);
}

TEST(CkMimeHeaders, SetHeaderFieldReplacesFirstRemovesLaterAndAddsMissing) {
    const std::string in = "Received: one\nSubject: old\nX-Dup: a\nTo: t@x\nX-Dup: b\n folded\nX-Dup: c\n\nbody\n";
    CkMime m;
    ASSERT_TRUE(m.LoadMime(in.c_str()));
    ASSERT_TRUE(m.SetHeaderField("x-dup", "new"));
    ASSERT_TRUE(m.SetHeaderField("X-Added", "at the end"));
    EXPECT_EQ(render(m), "Received: one\nSubject: old\nx-dup: new\nTo: t@x\nX-Added: at the end\n\nbody\n");
    EXPECT_EQ(m.get_NumHeaderFields(), 5);
    // Removing: first only, then all.
    ASSERT_TRUE(m.SetHeaderField("Subject", "same"));
    EXPECT_TRUE(m.RemoveHeaderField("received", false));
    EXPECT_EQ(render(m), "Subject: same\nx-dup: new\nTo: t@x\nX-Added: at the end\n\nbody\n");
}

TEST(CkMimeHeaders, ValuesCanNeverInjectHeaderLines) {
    const std::string in = "Subject: s\r\n\r\nbody\r\n";
    const char* values[] = {"x\r\nBcc: evil@example.com", "x\nBcc: evil@example.com", "x\rBcc: evil@example.com",
                            "x\r\n\r\nbody injected"};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        CkMime m;
        ASSERT_TRUE(m.LoadMime(in.c_str()));
        ASSERT_TRUE(m.SetHeaderField("Subject", v));
        const std::string out = render(m);
        EXPECT_EQ(out.find("\r\nBcc:"), std::string::npos);
        EXPECT_EQ(out.find("\r\nbody injected"), std::string::npos);
        EXPECT_EQ(out.substr(out.size() - 10), "\r\n\r\nbody\r\n");
        CkMime back;
        ASSERT_TRUE(back.LoadMime(out.c_str()));
        EXPECT_EQ(back.get_NumHeaderFields(), 1);
    }
    CkMime m;
    ASSERT_TRUE(m.LoadMime(in.c_str()));
    for (const char* badName : {"", "Bad Name", "Bad:Name", "X\r\nBcc"}) {
        EXPECT_FALSE(m.SetHeaderField(badName, "v")) << badName;
    }
    EXPECT_EQ(render(m), in);
}

TEST(CkMimeHeaders, NonAsciiAndLongValuesAreEncodedAndFolded) {
    CkMime m;
    ASSERT_TRUE(m.LoadMime("Subject: s\n\nbody\n"));
    ASSERT_TRUE(m.SetHeaderField("Subject",
                                 "Gr\xc3\xbc\xc3\x9f"
                                 "e"));
    EXPECT_EQ(header(m, "Subject"),
              "Gr\xc3\xbc\xc3\x9f"
              "e");
    EXPECT_EQ(render(m), "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\n\nbody\n");
    std::string longValue;
    for (int i = 0; i < 30; ++i)
        longValue += "word" + std::to_string(i) + " ";
    longValue.pop_back();
    ASSERT_TRUE(m.SetHeaderField("Subject", longValue.c_str()));
    const std::string out = render(m);
    std::size_t lineStart = 0;
    while (lineStart < out.size()) {
        const std::size_t nl = out.find('\n', lineStart);
        EXPECT_LE(nl - lineStart, 78u);
        lineStart = nl + 1;
    }
    EXPECT_EQ(header(m, "Subject"), longValue);
}

namespace {

// The bodies of every leaf, in order, as the MIME layer reads them back.
void leafBodies(CkMime& m, std::vector<std::string>& out) {
    if (m.get_NumParts() == 0) {
        CkString body;
        m.GetEntireBody(body);
        out.emplace_back(body.view());
        return;
    }
    for (int i = 0; i < m.get_NumParts(); ++i) {
        auto part = m.GetPart(i);
        leafBodies(*part, out);
    }
}

}  // namespace

TEST(CkMimeParts, NulBytesInHeaderBlocksKeepFieldsBoundariesAndParts) {
    // Each message ends with an image part whose Content-Disposition is removed
    // (a deep change). Every other part comes out as it came, without the NUL
    // bytes of its header block; the top-level fields stay byte for byte.
    const std::string image = "--B\nContent-Type: image/png\nContent-Disposition: inline\n\nPNG\n--B--\n";
    const std::string imageOut = "--B\nContent-Type: image/png\n\nPNG\n--B--\n";
    const std::string nested =
        "--C\nContent-Type: text/plain\n\none\n--C\nContent-Type: text/html\n\n<b>two</b>\n--C--\n";
    const std::string top = "From: a@x\nContent-Type: multipart/mixed; boundary=B\n\n";
    const struct {
        const char* name;
        std::string in;
        std::string out;
        std::vector<std::string> bodies;
    } cases[] = {
        {"after a line that is no field",
         top + "--B\nContent-Type: text/plain\nno field here\nX-Odd: a\0b\nContent-Disposition: attachment\n\nbody\n"s +
             image,
         top + "--B\nContent-Type: text/plain\nno field here\nX-Odd: ab\nContent-Disposition: attachment\n\nbody\n" +
             imageOut,
         {"body", "PNG"}},
        {"in a field name",
         top + "--B\nX-O\0dd: v\nContent-Type: text/html\n\n<p>\n"s + image,
         top + "--B\nX-Odd: v\nContent-Type: text/html\n\n<p>\n" + imageOut,
         {"<p>", "PNG"}},
        {"before the boundary of a nested multipart",
         top + "--B\nContent-Type: multipart/alternative;\0 boundary=C\n\n"s + nested + image,
         // GMime writes the nested multipart's end with an empty line after it.
         top + "--B\nContent-Type: multipart/alternative; boundary=C\n\n" + nested + "\n" + imageOut,
         {"one", "<b>two</b>", "PNG"}},
        {"in the second of two Content-Type fields (the last one counts)",
         top + "--B\nContent-Type: multipart/alternative; boundary=C\nContent-Type: text/plain;\0 charset=x\n\n"s +
             nested + image,
         top + "--B\nContent-Type: multipart/alternative; boundary=C\nContent-Type: text/plain; charset=x\n\n" +
             nested + imageOut,
         {nested.substr(0, nested.size() - 1), "PNG"}},
        {"in the top-level Content-Type",
         "From: a@x\nContent-Type: multipart/mixed;\0 boundary=B\n\n--B\nContent-Type: text/plain\n\nbody\n"s + image,
         "From: a@x\nContent-Type: multipart/mixed;\0 boundary=B\n\n--B\nContent-Type: text/plain\n\nbody\n"s +
             imageOut,
         {"body", "PNG"}},
    };
    for (bool crlf : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (crlf ? " crlf" : " lf"));
            const std::string in = crlf ? withCrLf(c.in) : c.in;
            CkMime m;
            ASSERT_TRUE(m.LoadMimeBytes(in.data(), in.size()));
            std::vector<std::string> bodies;
            leafBodies(m, bodies);
            std::vector<std::string> expectedBodies = c.bodies;
            if (crlf) {
                for (auto& b : expectedBodies)
                    b = withCrLf(b);
            }
            EXPECT_EQ(bodies, expectedBodies);
            auto last = m.GetPart(m.get_NumParts() - 1);
            ASSERT_TRUE(last->RemoveHeaderField("Content-Disposition", true));
            const std::string out = render(m);
            EXPECT_EQ(out, crlf ? withCrLf(c.out) : c.out);
            CkMime back;
            ASSERT_TRUE(back.LoadMimeBytes(out.data(), out.size()));
            std::vector<std::string> again;
            leafBodies(back, again);
            EXPECT_EQ(again, expectedBodies);
        }
    }
}

TEST(CkMimeParts, DeepChangeKeepsHeaderLinesOfUntouchedPartsThatAreNoField) {
    // A header line whose name holds a control byte is no field to GMime; the
    // part it heads is untouched when the image part loses its
    // Content-Disposition, and comes out byte for byte, that line included.
    const struct {
        const char* name;
        std::string part;
    } cases[] = {
        {"the only header line", "Content-Ty\x1e\x1e" "pe: text/plain\n\nsee attachment\n"},
        {"before a field", "X-B\x1e" "ad: 1\nContent-Type: text/plain\n\nsee attachment\n"},
        {"after a field", "Content-Type: text/plain\nX-B\x1e" "ad: 1\n\nsee attachment\n"},
        {"no header line at all", "\nsee attachment\n"},
    };
    for (bool crlf : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (crlf ? ", crlf" : ", lf"));
            const std::string head = "From: a@x\nContent-Type: multipart/mixed; boundary=B\n\n--B\n" + c.part + "--B\n";
            std::string in = head + "Content-Type: image/png\nContent-Disposition: inline\n\nPNG\n--B--\n";
            std::string out = head + "Content-Type: image/png\n\nPNG\n--B--\n";
            if (crlf) {
                in = withCrLf(in);
                out = withCrLf(out);
            }
            CkMime m;
            ASSERT_TRUE(m.LoadMimeBytes(in.data(), in.size()));
            auto last = m.GetPart(m.get_NumParts() - 1);
            ASSERT_TRUE(last->RemoveHeaderField("Content-Disposition", true));
            EXPECT_EQ(render(m), out);
        }
    }
}

TEST(CkMimeParts, DeepChangeKeepsTheLineEndsAndCrBytesOfUntouchedParts) {
    // The image part loses its Content-Disposition; the parts before it are
    // untouched and come out byte for byte, whatever their line ends.
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"CR LF octet-stream part in a message of mixed line ends",
         "From: a@x\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\nContent-Type: application/octet-stream\r\n"
         "\r\nab\r\ncd\r\n\r\n--B\nContent-Type: text/plain\n\nline\r\nother\n--B\nContent-Type: image/png\n"
         "Content-Disposition: inline\n\nPNG\n--B--\n",
         "From: a@x\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\nContent-Type: application/octet-stream\r\n"
         "\r\nab\r\ncd\r\n\r\n--B\nContent-Type: text/plain\n\nline\r\nother\n--B\nContent-Type: "
         "image/png\n\nPNG\n--B--\n"},
        {"lone CR inside a line of an LF message",
         "From: a@x\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\na\rb\n--B\n"
         "Content-Type: image/png\nContent-Disposition: inline\n\nPNG\n--B--\n",
         "From: a@x\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\na\rb\n--B\n"
         "Content-Type: image/png\n\nPNG\n--B--\n"},
        {"lone CR inside a line of a CR LF message",
         withCrLf("From: a@x\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\na\rb\n--B\n"
                  "Content-Type: image/png\nContent-Disposition: inline\n\nPNG\n--B--\n"),
         withCrLf("From: a@x\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\na\rb\n--B\n"
                  "Content-Type: image/png\n\nPNG\n--B--\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CkMime m;
        ASSERT_TRUE(m.LoadMimeBytes(c.in.data(), c.in.size()));
        auto last = m.GetPart(m.get_NumParts() - 1);
        ASSERT_TRUE(last->RemoveHeaderField("Content-Disposition", true));
        EXPECT_EQ(render(m), c.out);
        CkString data;
        ASSERT_TRUE(m.GetPart(0)->GetEntireBody(data));
        CkMime back;
        const std::string out = render(m);
        ASSERT_TRUE(back.LoadMimeBytes(out.data(), out.size()));
        CkString again;
        ASSERT_TRUE(back.GetPart(0)->GetEntireBody(again));
        EXPECT_EQ(std::string(again.view()), std::string(data.view()));
    }
}
