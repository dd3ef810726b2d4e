// Bodies, attachments and attached messages of the e-mail conversion, read
// back from saved messages and compared with what Python's email package
// reads from the same file.

#include "engine/pstconvert/CkEmailToPSTMessageConverter.h"
#include "engine/pstconvert/HtmlToRtf.h"
#include "tests/pst/pst_test_helpers.h"
#include "tests/pstconvert/HtmlRtfReader.h"
#include "tests/pstconvert/StoredMessage.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempDir.h"

#include "platform/mimekit/CkEmail.h"
#include "pst/fixed_prop.h"
#include "util/TextConversion.h"
#include "util/Utf8.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;
using namespace pstconverttest;
using namespace brindlemark::testsupport;

namespace {

constexpr pst::prop_tag kBody = 0x1000001F;
constexpr pst::prop_tag kBodyHtml = 0x1013001E;
constexpr pst::prop_tag kCodepage = 0x3FDE0003;
constexpr pst::prop_tag kRtf = 0x10090102;
constexpr pst::prop_tag kRtfInSync = 0x0E1F000B;
constexpr pst::prop_tag kHasAttachments = 0x0E1B000B;
constexpr pst::prop_tag kFlags = 0x0E070003;
constexpr pst::prop_tag kSubject = 0x0037001F;
constexpr pst::prop_tag kAttachFilename = 0x3704001F;
constexpr pst::prop_tag kAttachLongFilename = 0x3707001F;
constexpr pst::prop_tag kDisplayName = 0x3001001F;
constexpr pst::prop_tag kAttachContentId = 0x3712001F;
constexpr pst::prop_tag kAttachContentLocation = 0x3713001F;
constexpr pst::prop_tag kAttachMimeTag = 0x370E001F;
constexpr pst::prop_tag kAttachMethod = 0x37050003;
constexpr pst::prop_tag kRenderingPosition = 0x370B0003;
constexpr pst::prop_tag kAttachSize = 0x0E200003;
constexpr pst::prop_tag kAttachData = 0x37010102;
constexpr pst::prop_tag kMessageClass = 0x001A001F;
constexpr pst::prop_tag kSearchKey = 0x300B0102;

const std::string kUnparsable = "This is no message, just a line of text.";

bytes image() { return pst_test::pattern(100, 7); }
bytes heapSized() { return pst_test::pattern(3579, 1); }
bytes nodeSized() { return pst_test::pattern(3580, 2); }

std::string attachmentPart(const std::string& fileName, const bytes& data) {
    return crlfLines({"--mixed", "Content-Type: application/octet-stream; name=\"" + fileName + "\"",
                      "Content-Disposition: attachment; filename=\"" + fileName + "\"",
                      "Content-Transfer-Encoding: base64", ""}) +
           base64Lines(data);
}

// An attached message that has an attachment of its own, its closing
// boundary followed by an empty line as mail programs write it.
std::string innerMessage() {
    return crlfLines({"From: Inner <inner@example.com>", "To: Outer <outer@example.com>", "Subject: inner",
                      "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"inner\"", "", "--inner",
                      "Content-Type: text/plain; charset=utf-8", "", "Inner body", "--inner",
                      "Content-Type: text/plain; name=\"note.txt\"",
                      "Content-Disposition: attachment; filename=\"note.txt\"", "", "inner note", "--inner--", ""});
}

// Every kind of address field, the two bodies with a related image,
// attachments of 0, 3579 and 3580 bytes, an attached message with an
// attachment of its own, and one attached message that does not parse.
std::string fullMessage() {
    return crlfLines({"From: =?UTF-8?Q?J=C3=BCrgen_Fr=C3=B6hlich?= <juergen@example.com>",
                      "Sender: =?UTF-8?Q?M=C3=BCller=2C_Hans?= <hans@example.com>, second@example.com",
                      "Reply-To: plain@example.com, \"Doe, Jane\" <jane@example.com>,",
                      " =?UTF-8?Q?Gr=C3=BC=C3=9Fe=2C_Team?= <team@example.com>",
                      "To: Alice <alice@example.com>, \"Bob, Jr.\" <bob@example.com>",
                      "Cc: carol@example.com",
                      "Bcc: =?UTF-8?Q?D=C3=A9sir=C3=A9e?= <desiree@example.com>",
                      "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=",
                      "Date: Tue, 05 Mar 2002 14:30:00 +0100",
                      "Message-ID: <full@example.com>",
                      "MIME-Version: 1.0",
                      "Content-Type: multipart/mixed; boundary=\"mixed\"",
                      "",
                      "--mixed",
                      "Content-Type: multipart/alternative; boundary=\"alt\"",
                      "",
                      "--alt",
                      "Content-Type: text/plain; charset=utf-8",
                      "Content-Transfer-Encoding: 8bit",
                      "",
                      "Plain body, caf\xC3\xA9",
                      "--alt",
                      "Content-Type: multipart/related; boundary=\"rel\"",
                      "",
                      "--rel",
                      "Content-Type: text/html; charset=utf-8",
                      "Content-Transfer-Encoding: 8bit",
                      "",
                      "<html><body><p>Caf\xC3\xA9 <img src=\"cid:logo@example.com\"></p></body></html>",
                      "--rel",
                      "Content-Type: image/png",
                      "Content-ID: <logo@example.com>",
                      "Content-Location: logo.png",
                      "Content-Transfer-Encoding: base64",
                      ""}) +
           base64Lines(image()) + crlfLines({"--rel--", "--alt--"}) + attachmentPart("empty.bin", {}) +
           attachmentPart("heap.bin", heapSized()) + attachmentPart("node.bin", nodeSized()) +
           crlfLines({"--mixed", "Content-Type: message/rfc822", ""}) + innerMessage() +
           crlfLines({"--mixed", "Content-Type: message/rfc822", "", kUnparsable, "--mixed--"});
}

// What Python's email package reads from a file: "key\thex" lines, each
// value a text's UTF-8 bytes or a payload's bytes in hex.
const char* const kPythonReader = R"PY(
import email, sys
from email import policy
m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=policy.default)
def out(key, value):
    if isinstance(value, str):
        value = value.encode('utf-8')
    print(key + '\t' + value.hex())
def addresses(key, header):
    for a in header.addresses:
        out(key, a.display_name)
        out(key, a.username + '@' + a.domain)
def leaves(msg):
    # The parts of the message itself, not those of its attached messages.
    if msg.is_multipart() and msg.get_content_type() != 'message/rfc822':
        for part in msg.get_payload():
            yield from leaves(part)
    else:
        yield msg
def describe(prefix, msg):
    out(prefix + 'subject', msg['subject'] or '')
    for kind in ('To', 'Cc', 'Bcc'):
        if msg[kind] is not None:
            addresses(prefix + kind, msg[kind])
    for part in leaves(msg):
        if part.get_filename():
            out(prefix + 'file', part.get_filename())
            out(prefix + 'data', part.get_payload(decode=True))
describe('', m)
a = m['Sender'].addresses[0]
out('Sender', a.display_name)
out('Sender', a.username + '@' + a.domain)
addresses('Reply-To', m['Reply-To'])
out('plain', m.get_body(('plain',)).get_content())
out('html', m.get_body(('html',)).get_content())
for part in leaves(m):
    if part['Content-ID']:
        out('related', part['Content-ID'].strip('<>'))
        out('related', part['Content-Location'])
        out('related', part.get_payload(decode=True))
    if part.get_content_type() == 'message/rfc822' and part.get_payload(0)['subject']:
        describe('inner.', part.get_payload(0))
)PY";

std::map<std::string, std::vector<std::string>> readWithPython(const std::string& path) {
    const CommandResult r = runPython(kPythonReader, {path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::vector<std::string>> values;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        std::string value;
        for (std::size_t i = tab + 1; i + 1 < line.size(); i += 2) {
            value.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
        }
        values[line.substr(0, tab)].push_back(value);
    }
    return values;
}

std::string utf8(const std::wstring& text) { return wideToUtf8(text); }
std::string asString(const bytes& data) { return std::string(data.begin(), data.end()); }
std::string withoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Names and addresses of a message's recipient rows of one type, in row
// order, as (name, address) pairs flattened; a row whose name is its address
// stands for an address without a name.
std::vector<std::string> recipientPairs(const StoredMessage& msg, std::uint32_t type) {
    std::vector<std::string> out;
    const auto table = msg.recipients();
    for (std::uint32_t id = 1; id <= table->size(); ++id) {
        const std::uint32_t row = table->lookup_row(id);
        if (table->get_cell_value(row, 0x0C150003) != type) {
            continue;
        }
        const std::string name = utf8(cellText(*table, row, 0x3001001F));
        const std::string address = utf8(cellText(*table, row, 0x39FE001F));
        out.push_back(name == address ? std::string() : name);
        out.push_back(address);
    }
    return out;
}

// Each (name, address) pair of a ";"-joined names text and addresses text.
std::vector<std::string> joinedPairs(const std::wstring& names, const std::wstring& addresses) {
    std::vector<std::string> out;
    std::wistringstream n(names);
    std::wistringstream a(addresses);
    std::wstring name;
    std::wstring address;
    while (std::getline(n, name, L';') && std::getline(a, address, L';')) {
        out.push_back(name == address ? std::string() : utf8(name));
        out.push_back(utf8(address));
    }
    return out;
}

// The file name and data of every attachment row with a file name.
std::vector<std::string> namedAttachments(const StoredMessage& msg) {
    std::vector<std::string> out;
    const auto table = msg.attachments();
    for (std::uint32_t row = 0; row < table->size(); ++row) {
        const pst::property_bag props(msg.attachment(row));
        if (!props.prop_exists(kAttachFilename)) {
            continue;
        }
        const bytes name = props.read_prop_bytes(kAttachFilename);
        out.push_back(utf8(bytes_to_wstring(name.data(), name.size())));
        out.push_back(props.prop_exists(kAttachData) ? asString(props.read_prop_bytes(kAttachData)) : std::string());
    }
    return out;
}

}  // namespace

TEST(EmailToPstContent, AFullMessageReadsBackAsPythonReadsTheSameFile) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    TempDir tmp;
    const std::string mime = fullMessage();
    const std::string path = tmp / "full.eml";
    writeBytesFile(path, mime);
    auto python = readWithPython(path);

    ConversionStore store;
    const StoredMessage msg(store.db, store.convert(mime));

    EXPECT_EQ(utf8(msg.text(kSubject)), python["subject"].at(0));
    EXPECT_EQ(recipientPairs(msg, 1), python["To"]);
    EXPECT_EQ(recipientPairs(msg, 2), python["Cc"]);
    EXPECT_EQ(recipientPairs(msg, 3), python["Bcc"]);
    EXPECT_EQ(joinedPairs(msg.text(0x0C1A001F), msg.text(0x0C1F001F)), python["Sender"]);
    EXPECT_EQ(utf8(msg.text(0x0C1A001F)), "M\xC3\xBCller, Hans");
    EXPECT_EQ(joinedPairs(msg.text(0x0050001F), msg.text(0x3FFC001F)), python["Reply-To"]);
    EXPECT_EQ(python["Reply-To"].size(), 6u);

    // Bodies: the plain text, the HTML as UTF-8 and as RTF.
    EXPECT_EQ(withoutCr(utf8(msg.text(kBody))), withoutCr(python["plain"].at(0)));
    EXPECT_EQ(withoutCr(asString(msg.raw(kBodyHtml))), withoutCr(python["html"].at(0)));
    EXPECT_EQ(msg.u32(kCodepage), 65001u);
    EXPECT_EQ(msg.u32(kRtfInSync), 1u);
    const bytes rtf = msg.raw(kRtf);
    ASSERT_GT(rtf.size(), 16u);
    EXPECT_EQ(withoutCr(utf8(pstconverttest::deencapsulateHtml(std::string(rtf.begin() + 16, rtf.end())))),
              withoutCr(python["html"].at(0)));

    // Rows: the related image, three files, the attached message, the
    // unparsable one; each row id is its attachment's node id.
    const auto table = msg.attachments();
    ASSERT_EQ(table->size(), 6u);
    std::set<std::uint32_t> ids;
    for (std::uint32_t row = 0; row < table->size(); ++row) {
        const std::uint32_t id = table->get_row_id(row);
        EXPECT_EQ(id & 0x1F, 0x05u);
        EXPECT_EQ(msg.attachment(row).get_id(), id);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 6u);
    std::vector<std::string> pythonFiles;
    for (std::size_t i = 0; i < python["file"].size(); ++i) {
        pythonFiles.push_back(python["file"][i]);
        pythonFiles.push_back(python["data"].at(i));
    }
    EXPECT_EQ(namedAttachments(msg), pythonFiles);
    EXPECT_EQ(python["file"], (std::vector<std::string>{"empty.bin", "heap.bin", "node.bin"}));

    // The related image: content id, location and bytes as Python reads them.
    {
        const pst::property_bag related(msg.attachment(0));
        const auto text = [&](pst::prop_tag tag) {
            const bytes value = related.read_prop_bytes(tag);
            return utf8(bytes_to_wstring(value.data(), value.size()));
        };
        EXPECT_EQ((std::vector<std::string>{text(kAttachContentId), text(kAttachContentLocation),
                                            asString(related.read_prop_bytes(kAttachData))}),
                  python["related"]);
        EXPECT_EQ(text(kAttachMimeTag), "image/png");
        EXPECT_FALSE(related.prop_exists(kAttachFilename));
        EXPECT_EQ(related.read_prop_4(kAttachMethod), 1u);
        EXPECT_EQ(related.read_prop_4(kAttachSize),
                  100u +
                      2 * (std::string("logo@example.com").size() + std::string("logo.png").size() +
                           std::string("image/png").size()) +
                      12u);
    }
    // 0 bytes: no data property; the size counts the name three times and
    // the type "application/octet-stream" once. 3579 bytes lie in the
    // attachment's heap, 3580 in a sub-node of type 0x1F.
    {
        const pst::property_bag empty(msg.attachment(1));
        EXPECT_FALSE(empty.prop_exists(kAttachData));
        EXPECT_EQ(empty.read_prop_4(kAttachSize), 12u + 6u * 9u + 2u * 24u);
        const bytes name = empty.read_prop_bytes(kAttachLongFilename);
        EXPECT_EQ(name, empty.read_prop_bytes(kDisplayName));
        EXPECT_EQ(table->read_cell(1, kAttachFilename), name);
        EXPECT_EQ(table->get_cell_value(1, kAttachMethod), 1u);
        EXPECT_EQ(table->get_cell_value(1, kAttachSize), 12u + 6u * 9u + 2u * 24u);

        const pst::property_bag heap(msg.attachment(2));
        EXPECT_FALSE(pst::is_subnode_id(heap.get_root()->lookup(0x3701).dwValueHnid));
        EXPECT_EQ(heap.read_prop_bytes(kAttachData), heapSized());
        const pst::property_bag sub(msg.attachment(3));
        const pst::heapnode_id hnid = sub.get_root()->lookup(0x3701).dwValueHnid;
        EXPECT_EQ(hnid & 0x1F, 0x1Fu);
        EXPECT_EQ(sub.read_prop_bytes(kAttachData), nodeSized());
        EXPECT_EQ(sub.read_prop_4(kAttachSize), 3580u + 6u * 8u + 2u * 24u + 12u);
    }
    // The attached message: method 5, an embedded "IPM.Note" converted in
    // full, with an attachment table and attachment of its own.
    {
        EXPECT_EQ(table->get_cell_value(4, kAttachMethod), 5u);
        EXPECT_EQ(table->get_cell_value(4, kRenderingPosition), 0xFFFFFFFFu);
        const StoredMessage inner = msg.embedded(4);
        EXPECT_EQ((inner.node().get_id() & 0x1F), 0x04u);
        EXPECT_EQ(inner.text(kMessageClass), L"IPM.Note");
        EXPECT_EQ(utf8(inner.text(kSubject)), python["inner.subject"].at(0));
        EXPECT_EQ(recipientPairs(inner, 1), python["inner.To"]);
        EXPECT_EQ(inner.raw(kSearchKey).size(), 16u);
        EXPECT_EQ(inner.u32(kFlags), 0x10u);
        EXPECT_EQ(inner.u32(kHasAttachments), 1u);
        EXPECT_EQ(namedAttachments(inner),
                  (std::vector<std::string>{python["inner.file"].at(0), python["inner.data"].at(0)}));
        // The holder's PidTagAttachSize: its properties plus the embedded node.
        const pst::property_bag holder(msg.attachment(4));
        EXPECT_EQ(table->get_cell_value(4, kAttachSize), holder.read_prop_4(kAttachSize));
    }
    // The attached message that does not parse: its bytes as they are.
    {
        const pst::property_bag raw(msg.attachment(5));
        EXPECT_EQ(raw.read_prop_4(kAttachMethod), 1u);
        const bytes tag = raw.read_prop_bytes(kAttachMimeTag);
        EXPECT_EQ(bytes_to_wstring(tag.data(), tag.size()), L"message/rfc822");
        EXPECT_EQ(raw.get_prop_type(kAttachData), 0x0102);
        EXPECT_EQ(asString(raw.read_prop_bytes(kAttachData)), kUnparsable);
        EXPECT_FALSE(raw.prop_exists(kAttachFilename));
    }
    EXPECT_EQ(msg.u32(kHasAttachments), 1u);
    EXPECT_EQ(msg.u32(kFlags), 0x10u);
}

TEST(EmailToPstContent, BodiesWriteTheirPropertiesOnlyWhenTheyHaveText) {
    const std::string htmlWithNul("<p>a\0b</p>", 10);
    const struct {
        const char* name;
        std::string mime;
        std::optional<std::wstring> plain;
        std::optional<std::string> html;  // set: the HTML properties exist, PidTagBodyHtml when not empty
    } cases[] = {
        {"plain only", crlfLines({"Content-Type: text/plain", "", "Hello"}), std::wstring(L"Hello\r\n"), std::nullopt},
        {"empty plain body", crlfLines({"Content-Type: text/plain", ""}), std::nullopt, std::nullopt},
        {"empty HTML body", crlfLines({"Content-Type: text/html", ""}), std::nullopt, std::string()},
        {"HTML holding a NUL",
         crlfLines({"Content-Type: text/html", "Content-Transfer-Encoding: base64", ""}) +
             base64Lines(bytes(htmlWithNul.begin(), htmlWithNul.end())),
         std::nullopt, htmlWithNul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionStore store;
        const StoredMessage msg(store.db, store.convert(c.mime));
        ASSERT_EQ(msg.has(kBody), c.plain.has_value());
        if (c.plain) {
            EXPECT_EQ(msg.text(kBody), *c.plain);
        }
        EXPECT_EQ(msg.has(kCodepage), c.html.has_value());
        EXPECT_EQ(msg.has(kRtf), c.html.has_value());
        EXPECT_EQ(msg.has(kRtfInSync), c.html.has_value());
        if (!c.html) {
            EXPECT_FALSE(msg.has(kBodyHtml));
            continue;
        }
        ASSERT_EQ(msg.has(kBodyHtml), !c.html->empty());
        if (!c.html->empty()) {
            EXPECT_EQ(asString(msg.raw(kBodyHtml)), *c.html);
        }
        const bytes rtf = msg.raw(kRtf);
        EXPECT_EQ(pstconverttest::deencapsulateHtml(std::string(rtf.begin() + 16, rtf.end())), utf8ToWide(*c.html));
    }
}

TEST(EmailToPstContent, AnAttachmentTableWithoutRowsIsUsedAsItIs) {
    ConversionStore store;
    auto msg = store.newMessage();
    {
        // The message gets an empty attachment table of its own first.
        pst::node_impl& n = msg->m_bag.get_node();
        pst::node sub = n.create_subnode(pst::nid_attachment_table);
        sub->share_blocks_from(*store.db->lookup_node(pst::nid_attachment_table));
        n.save_subnode(sub.get_impl());
        n.save();
    }
    CkEmail email;
    const std::string mime =
        crlfLines({"X-Mozilla-Status: 0001", "Content-Type: multipart/mixed; boundary=\"mixed\"", ""}) +
        attachmentPart("a.bin", {1, 2, 3}) + attachmentPart("b.bin", {4}) + crlfLines({"--mixed--"});
    ASSERT_TRUE(email.SetFromMimeText(mime.data(), mime.size()));
    CkEmailToPSTMessageConverter converter(&store.file);
    ASSERT_EQ(converter.convertEmail(&email, msg), 0);
    msg->save();

    const StoredMessage stored(store.db, msg->m_bag.get_node().get_id());
    EXPECT_EQ(stored.attachments()->size(), 2u);
    // The has-attachments bit joins the read bit.
    EXPECT_EQ(stored.u32(kFlags), 0x11u);
}

TEST(EmailToPstContent, AttachedMessagesNestDeeperThanTheBoundBecomeAttachmentsOfTheirBytes) {
    const int levels = CkEmailToPSTMessageConverter::kMaxEmbeddedDepth + 8;
    std::vector<std::string> bodies(levels + 1);
    bodies[levels] = crlfLines({"Subject: level " + std::to_string(levels), "", "bottom"});
    for (int level = levels - 1; level >= 0; --level) {
        bodies[level] = crlfLines({"Subject: level " + std::to_string(level), "Content-Type: message/rfc822", ""}) +
                        bodies[level + 1];
    }
    ConversionStore store;
    StoredMessage msg(store.db, store.convert(bodies[0]));
    for (int level = 1; level <= CkEmailToPSTMessageConverter::kMaxEmbeddedDepth; ++level) {
        SCOPED_TRACE(level);
        ASSERT_EQ(msg.attachments()->size(), 1u);
        ASSERT_EQ(msg.attachments()->get_cell_value(0, kAttachMethod), 5u);
        msg = msg.embedded(0);
        EXPECT_EQ(msg.text(kSubject), L"level " + std::to_wstring(level));
    }
    ASSERT_EQ(msg.attachments()->size(), 1u);
    const pst::property_bag rest(msg.attachment(0));
    EXPECT_EQ(rest.read_prop_4(kAttachMethod), 1u);
    EXPECT_EQ(asString(rest.read_prop_bytes(kAttachData)), bodies[CkEmailToPSTMessageConverter::kMaxEmbeddedDepth + 1]);
}

TEST(EmailToPstContent, EmbeddedMessagesGetSearchKeysOfTheirOwn) {
    const std::string mime = crlfLines({"Content-Type: multipart/mixed; boundary=\"mixed\"", "", "--mixed",
                                        "Content-Type: message/rfc822", "", "Subject: one", "", "1", "--mixed",
                                        "Content-Type: message/rfc822", "", "Subject: two", "", "2", "--mixed--"});
    ConversionStore store;
    const StoredMessage msg(store.db, store.convert(mime));
    ASSERT_EQ(msg.attachments()->size(), 2u);
    const bytes first = msg.embedded(0).raw(kSearchKey);
    const bytes second = msg.embedded(1).raw(kSearchKey);
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(second.size(), 16u);
    EXPECT_NE(first, second);
    EXPECT_EQ(msg.embedded(1).text(kSubject), L"two");
}
