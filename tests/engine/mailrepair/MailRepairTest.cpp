/*
 * Tests the header repair of whole messages and its helpers: line reading, CR LF conversion of a
 * header block, address parsing and splitting, Date rewriting, address field rebuilding and text
 * widening. Most tests load a message into CkMime, run repairMimeHeaders or repairAddressHeader on
 * it, and compare the rendered text, or one field, with an expected string. Several also check
 * that a second repair changes nothing, or pass the output to python3 through runPython so that an
 * independent reader confirms the addresses, dates and attached messages. ScopedTz swaps the TZ
 * environment variable for one block so that a zoneless date meets a known local zone.
 */
#include "engine/mailrepair/MailRepair.h"
#include "platform/mimekit/MailDate.h"
#include "util/TextConversion.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;

namespace {

// Gives the message text as CkMime writes it back, so tests can compare it byte for byte with the
// input or with an expected string.
std::string render(const CkMime& m) {
    CkString s;
    m.GetMime(s);
    return std::string(s.view());
}

// Returns "<absent>" when GetHeaderField fails, so a missing field and an empty one compare
// differently in EXPECT_EQ.
std::string field(const CkMime& m, const char* name) {
    CkString s;
    if (!m.GetHeaderField(name, s)) {
        return "<absent>";
    }
    return std::string(s.view());
}

// Splits text with readLine. The ReadLine test shows that LF, CR and CR LF each end a line, a last
// line without a line end still counts, and NUL bytes stay inside the line.
std::vector<std::string> lines(const std::string& bytes) {
    std::istringstream in(bytes);
    std::vector<std::string> out;
    std::vector<char> line;
    while (readLine(in, line)) {
        out.emplace_back(line.begin(), line.end());
    }
    return out;
}

// Runs the repair over a message and gives the repaired MIME text.
std::string repaired(const std::string& message) {
    CkMime m;
    m.put_Utf8(true);
    // Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions can only return
    // from void functions; a failed load is reported and the repair still runs.
    EXPECT_TRUE(m.LoadMimeBytes(message.data(), message.size()));
    repairMimeHeaders(m);
    return render(m);
}

// Sets TZ for its lifetime. On destruction it restores the earlier value, or unsets TZ when there
// was none; tzset after each change makes the C library's local-time functions see the new zone at
// once.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old) {
            m_old = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // m_had tells an unset TZ apart from one set to an empty string, which m_old alone could not
    // do.
    bool m_had = false;
    std::string m_old;
};

}  // namespace

// The two-LF case gives one empty line per line end, and empty input yields no lines at all.
TEST(ReadLine, LineEndsOfEveryKind) {
    EXPECT_EQ(lines("a\r\nb\rc\n"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(lines("x"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(lines("\n\n"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(lines(""), (std::vector<std::string>{}));
    // The length argument keeps the NUL inside the literal; the NUL stays in the returned line
    // instead of ending it.
    EXPECT_EQ(lines(std::string("a\0b\n", 4)), (std::vector<std::string>{std::string("a\0b", 3)}));
}

TEST(ToCrLf, HeaderBlockOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Only the header block is converted: the first case stops at the blank line, a leading blank
    // line gives an empty result, and text without a final line end gains one. In the CR LF case a
    // CR before LF stays as text, so the "\r" line is not a blank line; the body is converted too,
    // and each line gains a second CR.
    const Case cases[] = {
        {"A: 1\nB: 2\n\nbody\n", "A: 1\r\nB: 2\r\n"},
        {"\nA: 1\n", ""},
        {"A: 1", "A: 1\r\n"},
        {"A: 1\r\nB: 2\r\n\r\nbody", "A: 1\r\r\nB: 2\r\r\n\r\r\nbody\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The '>' already in out shows that toCrLf appends to the vector instead of replacing its
        // contents.
        std::vector<char> out = {'>'};
        toCrLf(c.in.data(), c.in.data() + c.in.size(), out);
        EXPECT_EQ(std::string(out.begin(), out.end()), ">" + c.out) << c.in;
    }
}

TEST(ParseAddress, FormsTable) {
    struct Case {
        std::wstring text;
        std::wstring name;
        std::wstring address;
    };
    // A comment is dropped from the name but the spaces around it stay, giving "John  Doe" with
    // two spaces. Quotes and backslash escapes are removed, and spaces inside angle brackets go.
    // With two bracketed addresses the first one wins. With an unclosed first bracket, its text
    // joins the name and the second address wins. A group keeps its whole text as the name and has
    // no address.
    const Case cases[] = {
        {L"John Doe <j@x.org>", L"John Doe", L"j@x.org"},
        {L"  \"Doe, John\" <j@x.org>", L"Doe, John", L"j@x.org"},
        {L"<j@x.org>", L"", L"j@x.org"},
        {L"j@x.org", L"", L"j@x.org"},
        {L"j@x.org (John Doe)", L"", L"j@x.org"},
        {L"\"j doe\"@x.org", L"", L"j doe@x.org"},
        {L"undisclosed-recipients:;", L"undisclosed-recipients:;", L""},
        {L"John (the boss) Doe <j@x.org>", L"John  Doe", L"j@x.org"},
        {L"\"Say \\\"hi\\\"\" <q@x.org>", L"Say \"hi\"", L"q@x.org"},
        {L"Name < j @ x.org >", L"Name", L"j@x.org"},
        {L"Name <old@x.org> <new@x.org>", L"Name", L"old@x.org"},
        {L"Name <old@x.org <new@x.org>", L"Nameold@x.org", L"new@x.org"},
        {L"   ", L"", L""},
    };
    for (const auto& c : cases) {
        std::wstring name;
        std::wstring address;
        parseAddress(c.text, name, address);
        EXPECT_EQ(name, c.name) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(address, c.address) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(SplitOnComma, CommasInsideQuotesBracketsAndCommentsDoNotCut) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> pieces;
    };
    // Pieces keep their leading space, and empty pieces between doubled commas are dropped. A
    // backslash-escaped quote does not end a quoted string.
    const Case cases[] = {
        {L"a@x, b@y", {L"a@x", L" b@y"}},
        {L"\"Doe, John\" <j@x>, b@y", {L"\"Doe, John\" <j@x>", L" b@y"}},
        {L"<@r1,@r2:j@x>, b@y", {L"<@r1,@r2:j@x>", L" b@y"}},
        {L"j@x (Doe, John), b@y", {L"j@x (Doe, John)", L" b@y"}},
        {L"\"a\\\", b\" <a@x>", {L"\"a\\\", b\" <a@x>"}},
        {L",,a@x,,", {L"a@x"}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        // The "kept" entry shows that splitOnComma appends to out and leaves what was already
        // there.
        std::vector<std::wstring> out = {L"kept"};
        splitOnComma(c.text.c_str(), out);
        std::vector<std::wstring> expected = {L"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, expected) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(DateRepair, RewritesOnlyWhatItReadWhole) {
    struct Case {
        const char* date;
        const char* expected;  // nullptr: the field stays as it was
    };
    // A date that is read whole is written as weekday, two-digit day, month, four-digit year, time
    // with seconds, and zone. A wrong weekday is recomputed (Mon becomes Tue for 5 Mar 2002),
    // leading commas and a trailing comment go, and missing seconds become :00. Two-digit years 49
    // and below land in 20xx, while 50 and above land in 19xx. Zone names that are read, here EST,
    // Z and ZE5B, are kept as written.
    const Case cases[] = {
        {"Tue, 5 Mar 2002 14:30:00 +0100", "Tue, 05 Mar 2002 14:30:00 +0100"},
        {",  Tue, 5 Mar 2002 14:30:00 +0100", "Tue, 05 Mar 2002 14:30:00 +0100"},
        {"Tue, 5 Mar 2002 14:30:00 +0100 (CET)", "Tue, 05 Mar 2002 14:30:00 +0100"},
        {"5-Mar-02 14:30", "Tue, 05 Mar 2002 14:30:00 +0000"},
        {"5-Mar-02 14:30:15 -0500", "Tue, 05 Mar 2002 14:30:15 -0500"},
        {"Tue, 5 Mar 2002 9:30:00 +0100", "Tue, 05 Mar 2002 09:30:00 +0100"},
        {"Tue, 5 Mar 2002 14:30:00 EST", "Tue, 05 Mar 2002 14:30:00 EST"},
        {"Tue, 5 Mar 2002 14:30:00 ZE5B", "Tue, 05 Mar 2002 14:30:00 ZE5B"},
        {"Mon, 5 Mar 2002 14:30:00 Z", "Tue, 05 Mar 2002 14:30:00 Z"},
        {"1 Jan 49 10:00:00 +0000", "Fri, 01 Jan 2049 10:00:00 +0000"},
        {"1 Jan 50 10:00:00 +0000", "Sun, 01 Jan 1950 10:00:00 +0000"},
        {"1 Jan 99 10:00:00 +0000", "Fri, 01 Jan 1999 10:00:00 +0000"},
        {"2002/Mar/05 14:30:00 +0100", "Tue, 05 Mar 2002 14:30:00 +0100"},
        // Unknown zone names: never read as the machine's local time.
        {"Tue, 5 Mar 2002 14:30:00 CEST", nullptr},
        {"Tue, 5 Mar 2002 14:30:00 IST", nullptr},
        {"Tue, 5 Mar 2002 14:30:00 UTC", nullptr},
        {"Tue, 5 Mar 2002 14:30:00 GMT+0100", nullptr},
        {"Tue, 5 Mar 2002 14:30:00+0100", nullptr},
        // Not all of day, month, year and time: left alone.
        {"03/05/2002", nullptr},
        {"03/05/2002 09:30:00", nullptr},
        {"Tue, 5 Mar 2002", nullptr},
        {"Tue, 31 Feb 2002 10:00:00 +0000", nullptr},
        {"Tue, 5 Mar 2002 25:30:00 +0000", nullptr},
        {"Tuesday, 5 Mar 2002 14:30:00 +0100", nullptr},
        {"garbage", nullptr},
        {"2002-03-05T14:30:00Z", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // Uses LF line ends; when nothing is rewritten, the rendered message must equal this text
        // exactly.
        const std::string message = std::string("From: a@x.org\nDate: ") + c.date + "\nSubject: s\n\nbody\n";
        CkMime m;
        ASSERT_TRUE(m.LoadMime(message.c_str()));
        repairMimeHeaders(m);
        // A null expectation compares the whole rendering, so any change to the message fails the
        // case, not only a change to Date.
        if (c.expected) {
            EXPECT_EQ(field(m, "Date"), c.expected);
        } else {
            EXPECT_EQ(render(m), message);
        }
    }
}

TEST(DateRepair, ZonelessDateTakesTheLocalZoneAndMissingDateStaysMissing) {
    {
        // Berlin is at +0100 on 5 March, before its summer time starts, so the local zone written
        // for this date is +0100. The block ends the ScopedTz before the loop below runs.
        ScopedTz tz("Europe/Berlin");
        CkMime m;
        ASSERT_TRUE(m.LoadMime("Date: 5 Mar 2002 14:30:00\n\nbody\n"));
        repairMimeHeaders(m);
        EXPECT_EQ(field(m, "Date"), "Tue, 05 Mar 2002 14:30:00 +0100");
    }
    // Neither a missing Date field nor an empty one is filled in; both messages come back
    // byte-identical.
    for (const char* message : {"Subject: no date\n\nbody\n", "Date: \nSubject: empty\n\nbody\n"}) {
        CkMime m;
        ASSERT_TRUE(m.LoadMime(message));
        repairMimeHeaders(m);
        EXPECT_EQ(render(m), message);
    }
}

TEST(DateRepair, ADateThatReadsIsNeverMovedInTime) {
    // Broken text around a readable date: the repair's own token reading
    // would take digits of a charset name or a comment for the year.
    for (const std::string& date : {std::string("T Thu,13 Feb ,0 (N-13:3iso-8859-10:00-03&30"),
                                    std::string("T, u, 13 Feb ,0 (NewCen3 Feb 1969 23:32:54 -4330 (=?Utn=?U"),
                                    std::string("13 h,Feb 196(C=] -94$-2:30 3-30 N 0 (=?ISOwe-88e59)")}) {
        SCOPED_TRACE(date);
        // parseRfc5322Date serves as the reference reader. The text must parse before the repair,
        // and the repaired field must give the same unixTime, so a rewrite may reformat a date but
        // never shift the instant it stands for.
        const auto before = mimekit::parseRfc5322Date(date);
        ASSERT_TRUE(before.has_value());
        CkMime m;
        const std::string message = "Date: " + date + "\r\nSubject: x\r\n\r\nbody\r\n";
        ASSERT_TRUE(m.LoadMimeBytes(message.data(), message.size()));
        repairMimeHeaders(m);
        const auto after = mimekit::parseRfc5322Date(field(m, "Date"));
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->unixTime, before->unixTime);
    }
}

TEST(MailRepair, ValidMessageComesThroughByteIdentical) {
    // One CR LF message has a quoted comma in a display name, and one LF multipart has an attached
    // message/rfc822 part. Valid headers at both levels must produce no change at all.
    const std::string messages[] = {
        "From: Anna <anna@x.org>\r\nTo: b@x.org, \"Doe, John\" <j@x.org>\r\nDate: Tue, 05 Mar 2002 14:30:00 +0100\r\n"
        "Subject: s\r\n\r\nbody\r\n",
        "Date: Tue, 05 Mar 2002 14:30:00 +0100\nFrom: a@x.org\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\n"
        "one\n--b\nContent-Type: message/rfc822\n\nFrom: c@x.org\nDate: Tue, 05 Mar 2002 14:30:00 +0100\n\ninner\n"
        "--b--\n",
    };
    for (const auto& message : messages) {
        EXPECT_EQ(repaired(message), message);
    }
}

TEST(MailRepair, RelatedPartsLoseTheirDispositionMixedPartsKeepIt) {
    // The inline image sits inside multipart/related with a Content-ID, while the attachment sits
    // directly in multipart/mixed.
    const std::string message =
        "From: a@x.org\nContent-Type: multipart/mixed; boundary=m\n\n--m\n"
        "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n<img src=cid:i>\n--r\n"
        "Content-Type: image/png\nContent-ID: <i>\nContent-Disposition: inline; filename=i.png\n\nPNG\n--r--\n\n--m\n"
        "Content-Type: image/png\nContent-Disposition: attachment; filename=j.png\n\nPNG\n--m--\n";
    const std::string out = repaired(message);
    // The expectation is the input with the inline disposition line removed and name=i.png added
    // to the image's type; the attachment in multipart/mixed keeps its disposition.
    std::string expected = message;
    expected.erase(expected.find("Content-Disposition: inline; filename=i.png\n"),
                   std::string("Content-Disposition: inline; filename=i.png\n").size());
    // The file name given only there moves to the type.
    expected.replace(expected.find("Content-Type: image/png\nContent-ID"),
                     std::string("Content-Type: image/png\n").size(), "Content-Type: image/png; name=i.png\n");
    EXPECT_EQ(out, expected);
}

TEST(MailRepair, AttachedMessagesAreRepairedInTheirOwnEncoding) {
    // Inner message with a '-' date, once as it is and once base64-encoded.
    const std::string inner = "From: c@x.org\r\nDate: 5-Mar-02 14:30 -0500\r\nSubject: inner\r\n\r\nhello\r\n";
    const std::string innerB64 =
        "RnJvbTogY0B4Lm9yZw0KRGF0ZTogNS1NYXItMDIgMTQ6MzAgLTA1MDANClN1YmplY3Q6IGlubmVy\r\nDQoNCmhlbGxvDQo=\r\n";
    // Part 0 is text, and parts 1 and 2 hold the same message, first plain and then
    // base64-encoded.
    const std::string message =
        "From: a@x.org\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\nContent-Type: text/plain\r\n\r\n"
        "see attached\r\n--m\r\nContent-Type: message/rfc822\r\n\r\n" +
        inner + "--m\r\nContent-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n\r\n" + innerB64 +
        "--m--\r\n";
    const std::string out = repaired(message);

    CkMime m;
    ASSERT_TRUE(m.LoadMimeBytes(out.data(), out.size()));
    // There are three parts, the text and the two attached messages, so indexes 1 and 2 below are
    // the attached ones.
    ASSERT_EQ(m.get_NumParts(), 3);
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        auto part = m.GetPart(i);
        CkString body;
        ASSERT_TRUE(part->GetEntireBody(body));
        CkMime innerMime;
        // The part's body is parsed as a message of its own so that its repaired Date and its
        // Subject can be read.
        ASSERT_TRUE(innerMime.LoadMime(body));
        EXPECT_EQ(field(innerMime, "Date"), "Tue, 05 Mar 2002 14:30:00 -0500");
        EXPECT_EQ(field(innerMime, "Subject"), "inner");
        CkString encoding;
        part->get_Encoding(encoding);
        // The plain part must gain no transfer encoding and the base64 part must keep base64, so
        // each one is repaired in its own encoding.
        EXPECT_EQ(std::string(encoding.view()), i == 2 ? "base64" : "");
    }
    // No copy of the old date survives anywhere in the output, and everything before the first
    // attached part is byte-identical to the input.
    EXPECT_EQ(out.find("Date: 5-Mar-02"), std::string::npos);
    EXPECT_EQ(out.substr(0, out.find("--m\r\nContent-Type: message/rfc822")),
              message.substr(0, message.find("--m\r\nContent-Type: message/rfc822")));

    // An independent reader finds both attached messages with the new date.
    BRINDLEMARK_REQUIRE_TOOL("python3");
    brindlemark::testsupport::TempDir dir;
    const std::string path = dir / "out.eml";
    std::ofstream(path, std::ios::binary) << out;
    const std::string script =
        "import sys, email, base64\n"
        "msg = email.message_from_bytes(open(sys.argv[1], 'rb').read())\n"
        "for part in msg.walk():\n"
        "    if part.get_content_type() != 'message/rfc822':\n"
        "        continue\n"
        "    if part.get('Content-Transfer-Encoding', '').lower() == 'base64':\n"
        "        # Python parses the base64 text itself as a header-less message.\n"
        "        text = part.get_payload(0).get_payload()\n"
        "        inner = email.message_from_bytes(base64.b64decode(text))\n"
        "    else:\n"
        "        inner = part.get_payload(0)\n"
        "    print(inner['Date'], '|', inner['Subject'], '|', inner.get_payload().strip())\n";
    // Both attached messages must print the same repaired date, subject and body, one line each in
    // walk order.
    const auto result = brindlemark::testsupport::runPython(script, {path});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "Tue, 05 Mar 2002 14:30:00 -0500 | inner | hello\n"
              "Tue, 05 Mar 2002 14:30:00 -0500 | inner | hello\n");
}

TEST(MailRepair, NestedAttachedMessagesAreRepairedAtEveryDepth) {
    const std::string innermost = "From: d@x.org\nDate: 6-Mar-02 10:00 +0000\nSubject: deepest\n\nbottom\n";
    std::string innermostB64;
    {
        // The library produces the base64 part: the entity is declared base64 with a placeholder
        // body, and SetBody replaces that body with the innermost message so that rendering writes
        // it encoded.
        CkMime tmp;
        ASSERT_TRUE(tmp.LoadMime(("Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\nAA==\n")));
        ASSERT_TRUE(tmp.SetBody(innermost.c_str()));
        innermostB64 = render(tmp);
    }
    // There are three levels: the outer message holds middle as message/rfc822, and middle's
    // second part holds innermost in base64.
    const std::string middle =
        "From: c@x.org\nDate: 5-Mar-02 14:30 +0000\nSubject: middle\n"
        "Content-Type: multipart/mixed; boundary=in\n\n--in\n\ntext\n--in\n" +
        innermostB64 + "--in--\n";
    const std::string message =
        "From: a@x.org\nContent-Type: multipart/mixed; boundary=out\n\n--out\n"
        "Content-Type: message/rfc822\n\n" +
        middle + "--out--\n";
    const std::string out = repaired(message);
    CkMime m;
    ASSERT_TRUE(m.LoadMimeBytes(out.data(), out.size()));
    auto part = m.GetPart(0);
    CkString body;
    ASSERT_TRUE(part->GetEntireBody(body));
    CkMime mid;
    ASSERT_TRUE(mid.LoadMime(body));
    // Middle's date is repaired even though middle is reached only as the body of a part.
    EXPECT_EQ(field(mid, "Date"), "Tue, 05 Mar 2002 14:30:00 +0000");
    auto deep = mid.GetPart(1);
    ASSERT_TRUE(deep);
    CkString encoding;
    deep->get_Encoding(encoding);
    // The deepest part keeps its base64 encoding, and its own date is repaired too, to Wed, 06 Mar
    // 2002.
    EXPECT_EQ(std::string(encoding.view()), "base64");
    ASSERT_TRUE(deep->GetEntireBody(body));
    CkMime bottom;
    ASSERT_TRUE(bottom.LoadMime(body));
    EXPECT_EQ(field(bottom, "Date"), "Wed, 06 Mar 2002 10:00:00 +0000");
    EXPECT_EQ(field(bottom, "Subject"), "deepest");
}

TEST(MailRepair, AnAttachedMessageEndingInALineThatIsNoFieldIsRepairedInTheFirstPass) {
    // GMime reads a header block whose last line is no field only when that
    // line has a line end. Once another part is repaired, the writer gives
    // the last part of a multipart without closing boundary that line end:
    // the first repair must already mend the message there, or the second
    // one finds more to do.
    struct Case {
        const char* name;
        std::string message;
        std::string expected;
    };
    const std::string top = "From: a@x.example\nContent-Type: multipart/mixed; boundary=m\n\n";
    const std::string attached = "--m\nContent-Type: message/rfc822\n\n";
    // first carries two To fields, so every case has another part that the repair mends before the
    // part under test.
    const std::string first = attached + "To: e@x.example\nTo: f@x.example\n\nfirst\n";
    const std::string firstMended = attached + "To: e@x.example, f@x.example\n\nfirst\n";
    const std::string forwarded = "Subject: fwd\nContent-Type: message/rfc822\n\n";
    // inner ends in "Note", a line that is no field, with no line end after it.
    const std::string inner = "To: c@x.example\nTo: d@x.example\nNote";
    const std::string mended = "To: c@x.example, d@x.example\nNote";
    const std::string text = "\n--m\nContent-Type: text/plain\n\nhi\n--m--\n";
    // Inserts a CR before each LF; stepping p by 2 passes the inserted CR and the LF, so each LF
    // is handled once.
    auto crlf = [](std::string s) {
        for (std::size_t p = 0; (p = s.find('\n', p)) != std::string::npos; p += 2) {
            s.insert(p, 1, '\r');
        }
        return s;
    };
    // For a last part, the mended text gains a final "\n". Before a boundary the line end comes
    // from text, which starts with "\n--m", so nothing is added.
    const Case cases[] = {
        {"last part, no closing boundary", top + first + attached + inner,
         top + firstMended + attached + mended + "\n"},
        {"the same with CR LF", crlf(top + first + attached + inner),
         crlf(top + firstMended + attached + mended + "\n")},
        {"attached inside an attached message", top + first + attached + forwarded + inner,
         top + firstMended + attached + forwarded + mended + "\n"},
        // Before a boundary the text has no line end either: mended the same.
        {"a part before the next boundary", top + first + attached + inner + text,
         top + firstMended + attached + mended + text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string once = repaired(c.message);
        EXPECT_EQ(once, c.expected);
        // Repairing the output a second time must change nothing.
        EXPECT_EQ(repaired(once), once);
    }
}

TEST(MailRepair, AnAttachedMessageThatWouldNotReadBackAsItsBodyIsLeftAsItWas) {
    // The header block ends in a line of a CR and NUL bytes, not in an empty
    // line; it is written as it was read. Set again behind it, the mended
    // message (its From field needs a comma) would not read back as the
    // entity's body: a NUL byte and the CR LF line ends would go.
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes in the string; without it, the literal would stop at the
    // first NUL.
    const std::string message =
        "Content-Type: message/rfc822\r\n\r\0\0\0\0\nFrom: carol@example.net\r; b=\nTo: ann@example.com\r\n"
        "\r\nhi\r\n"s;
    const std::string once = repaired(message);
    EXPECT_EQ(once, message);
    EXPECT_EQ(repaired(once), once);
}

TEST(AddressRepair, NoAddressIsLostAndOthersReadTheSame) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    struct Case {
        const char* to;       // raw To value(s); '|' separates two To fields
        const char* rebuilt;  // the repaired field value
        const char* python;   // what Python's email package reads back
    };
    // Each row gives the raw To text, the value after repair with its folding undone, and the JSON
    // that Python prints. Mailboxes outside a group appear as groups with a null display name,
    // because the script prints h.groups.
    const Case cases[] = {
        {"\"Doe, John\" <j@x.org>, b@x.org", "\"Doe, John\" <j@x.org>, b@x.org",
         "[[null, [[\"Doe, John\", \"j@x.org\"]]], [null, [[\"\", \"b@x.org\"]]]]"},
        {"<a@x.org>", "<a@x.org>", "[[null, [[\"\", \"a@x.org\"]]]]"},
        {"Anna <a@x.org>", "Anna <a@x.org>", "[[null, [[\"Anna\", \"a@x.org\"]]]]"},
        {"=?utf-8?q?Doe=2C_J=C3=BCrgen?= <j@x.org>", "=?utf-8?q?Doe=2C_J=C3=BCrgen?= <j@x.org>",
         "[[null, [[\"Doe, J\\u00fcrgen\", \"j@x.org\"]]]]"},
        {"\"=?utf-8?q?J=C3=BCrgen?=\" <j@x.org>", "\"=?utf-8?q?J=C3=BCrgen?=\" <j@x.org>",
         "[[null, [[\"J\\u00fcrgen\", \"j@x.org\"]]]]"},
        {"Ren\xc3\xa9 <r@x.fr>", "=?UTF-8?B?UmVuw6k=?= <r@x.fr>", "[[null, [[\"Ren\\u00e9\", \"r@x.fr\"]]]]"},
        {"Say \"hi\" <q@x.org>", "Say \"hi\" <q@x.org>", "[[null, [[\"Say hi\", \"q@x.org\"]]]]"},
        {"J. Smith <js@x.org>", "J. Smith <js@x.org>", "[[null, [[\"J. Smith\", \"js@x.org\"]]]]"},
        {"j@x.org (John Doe)", "j@x.org (John Doe)", "[[null, [[\"\", \"j@x.org\"]]]]"},
        {"undisclosed-recipients:;", "undisclosed-recipients:;", "[[\"undisclosed-recipients\", []]]"},
        {"Team: a@x.org, B <b@x.org>;, c@x.org", "Team: a@x.org, B <b@x.org>;, c@x.org",
         "[[\"Team\", [[\"\", \"a@x.org\"], [\"B\", \"b@x.org\"]]], [null, [[\"\", \"c@x.org\"]]]]"},
        // No address and no group: left as it is, never made a group.
        {"John Doe", "John Doe", "[[null, [[\"\", \"\\\"John Doe\\\"\"]]]]"},
        {"\"j doe\"@x.org", "\"j doe\"@x.org", "[[null, [[\"\", \"\\\"j doe\\\"@x.org\"]]]]"},
        {"a@x.org|b@x.org", "a@x.org, b@x.org", "[[null, [[\"\", \"a@x.org\"]]], [null, [[\"\", \"b@x.org\"]]]]"},
        // Lists cut with semicolons, as some mail programs write them.
        {"a@x.org; B <b@x.org>", "a@x.org, B <b@x.org>",
         "[[null, [[\"\", \"a@x.org\"]]], [null, [[\"B\", \"b@x.org\"]]]]"},
        // An address written as the display name, unquoted: readers take it
        // as two addresses, so it stays as it is.
        {"a@x.org <b@x.org>", "a@x.org <b@x.org>", "[[null, [[\"\", \"a@x.org\"]]]]"},
        // An obsolete source route is valid and stays.
        {"R <@relay.x.org:r@x.org>", "R <@relay.x.org:r@x.org>", "[[null, [[\"R\", \"r@x.org\"]]]]"},
    };
    // Prints one JSON line per file in the order the paths are given, so line i belongs to case i.
    const std::string script =
        "import sys, json, email, email.policy\n"
        "for path in sys.argv[1:]:\n"
        "    msg = email.message_from_bytes(open(path, 'rb').read(), policy=email.policy.default)\n"
        "    h = msg['To']\n"
        "    print(json.dumps([[g.display_name, [[a.display_name, a.addr_spec] for a in g.addresses]]\n"
        "                      for g in h.groups]))\n";
    brindlemark::testsupport::TempDir dir;
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        std::string to = c.to;
        std::string toFields;
        // Splits the value on '|' into one To field per piece; a value without '|' gives a single
        // field.
        for (std::size_t start = 0;;) {
            const std::size_t bar = to.find('|', start);
            toFields += "To: " + to.substr(start, bar == std::string::npos ? std::string::npos : bar - start) + "\n";
            if (bar == std::string::npos) {
                break;
            }
            start = bar + 1;
        }
        const std::string message = "From: f@x.org\n" + toFields + "Subject: s\n\nbody\n";
        CkMime m;
        ASSERT_TRUE(m.LoadMime(message.c_str()));
        repairAddressHeader("To", m);
        const std::string out = render(m);
        // The repaired value runs from the To field up to Subject, and replacing "\n " with a
        // space undoes the folding of these LF messages.
        const std::size_t start = out.find("\nTo: ") + 5;
        std::string value = out.substr(start, out.find("\nSubject:") - start);
        for (std::size_t p; (p = value.find("\n ")) != std::string::npos;) {
            value.replace(p, 2, " ");
        }
        EXPECT_EQ(value, c.rebuilt);
        // File names count up from m0.eml using paths.size(), which keeps them in case order.
        paths.push_back(dir / ("m" + std::to_string(paths.size()) + ".eml"));
        std::ofstream(paths.back(), std::ios::binary) << out;
    }
    const auto result = brindlemark::testsupport::runPython(script, paths);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream printed(result.out);
    for (const auto& c : cases) {
        std::string line;
        std::getline(printed, line);
        EXPECT_EQ(line, c.python) << c.to;
    }
}

TEST(AddressRepair, TextConversionsGiveWhatTheConvertersGive) {
    // The repair widens and narrows ASCII text directly; the result must be
    // what the route through UTF-16 and the converters gives, for every ASCII
    // byte (NUL and controls included) and for text that takes that route.
    std::vector<std::string> cases = {"", "John Doe <j@x.org>", "\"Doe, J\" (c) <a@b>, x@y;"};
    // Each ASCII byte is tested alone, NUL and controls included, and then all 128 together.
    std::string allAscii;
    for (int c = 0; c < 0x80; ++c) {
        cases.emplace_back(1, static_cast<char>(c));
        allAscii.push_back(static_cast<char>(c));
    }
    cases.push_back(allAscii);
    cases.push_back("Ren\xc3\xa9 <r@x.fr>");  // UTF-8
    cases.push_back("Ren\xe9 <r@x.fr>");      // a byte that is no UTF-8
    cases.push_back(
        "a\xf0\x9f\x93\xa7"
        "b\x7f");  // outside the BMP, then DEL
    for (const std::string& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        // The reference route: CkString takes the bytes and gives UTF-16, which bytes_to_wstring
        // widens. repairTextToWide must match that, and repairTextToUtf8 must match
        // WStringToMultiBytes on the result.
        const CkString kit(text);
        const std::wstring viaConverters = bytes_to_wstring(kit.getUtf16(), kit.getSizeUtf16());
        const std::wstring wide = detail::repairTextToWide(text);
        EXPECT_EQ(wide, viaConverters);
        EXPECT_EQ(detail::repairTextToUtf8(wide), WStringToMultiBytes(viaConverters));
    }
    // Wide text beyond ASCII, namely 0x80, U+0100 after DEL, and wchar_t(-1), must narrow exactly
    // as WStringToMultiBytes narrows it.
    for (const std::wstring& wide :
         {std::wstring(L"a\x80"), std::wstring(L"\x7f\x100"), std::wstring(1, wchar_t(-1))}) {
        EXPECT_EQ(detail::repairTextToUtf8(wide), WStringToMultiBytes(wide));
    }
}
