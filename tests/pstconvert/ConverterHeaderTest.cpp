// Header fields, addresses and the named property of the e-mail conversion,
// read back from saved messages.

#include "engine/pstconvert/CkEmailToPSTMessageConverter.h"
#include "tests/pst/byte_helpers.h"
#include "tests/pstconvert/StoredMessage.h"

#include "platform/mimekit/CkEmail.h"
#include "pst/name_id_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace QuorvelMIMEEngineCommon;
using namespace pstconverttest;
using pst_test::le;
using pst_test::u16le;

namespace {

// A time given in seconds since 1970.
struct Seconds {
    std::int64_t value;
};
using Expected = std::variant<std::monostate, std::uint32_t, std::wstring, Seconds>;

struct PropertyCase {
    pst::prop_tag tag;
    Expected value;  // monostate: the property is absent
};

constexpr pst::prop_tag kReturnPath = 0x1046001F;
constexpr pst::prop_tag kSubject = 0x0037001F;
constexpr pst::prop_tag kMessageId = 0x1035001F;
constexpr pst::prop_tag kInReplyTo = 0x1042001F;
constexpr pst::prop_tag kReferences = 0x1039001F;
constexpr pst::prop_tag kSubmitTime = 0x00390040;
constexpr pst::prop_tag kModificationTime = 0x30080040;
constexpr pst::prop_tag kDeliveryTime = 0x0E060040;
constexpr pst::prop_tag kPriority = 0x00260003;
constexpr pst::prop_tag kImportance = 0x00170003;
constexpr pst::prop_tag kFlags = 0x0E070003;
constexpr pst::prop_tag kSentRepresentingEntryId = 0x00410102;
constexpr pst::prop_tag kSentRepresentingName = 0x0042001F;
constexpr pst::prop_tag kSentRepresentingType = 0x0064001F;
constexpr pst::prop_tag kSentRepresentingAddress = 0x0065001F;
constexpr pst::prop_tag kSenderEntryId = 0x0C190102;
constexpr pst::prop_tag kSenderName = 0x0C1A001F;
constexpr pst::prop_tag kSenderType = 0x0C1E001F;
constexpr pst::prop_tag kSenderAddress = 0x0C1F001F;
constexpr pst::prop_tag kReplyNames = 0x0050001F;
constexpr pst::prop_tag kReplyAddresses = 0x3FFC001F;
constexpr pst::prop_tag kReplyEntries = 0x004F0102;
constexpr pst::prop_tag kDisplayTo = 0x0E04001F;
constexpr pst::prop_tag kDisplayCc = 0x0E03001F;
constexpr pst::prop_tag kDisplayBcc = 0x0E02001F;

constexpr std::int64_t kMarch5 = 1015335000;  // Tue, 05 Mar 2002 13:30:00 UTC
constexpr std::int64_t kMarch6 = 1015401600;  // Wed, 06 Mar 2002 08:00:00 UTC

std::string messageWith(const std::string& headerLines) { return headerLines + "\r\nbody\r\n"; }

// The one-off entry identifier as MS-OXCDATA lays it out, for ASCII texts.
bytes oneOff(const std::string& name, const std::string& type, const std::string& address) {
    bytes id = {0,    0,    0,    0,    0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02, 0x00, 0x00, 0x00, 0x80};
    for (const std::string* text : {&name, &type, &address}) {
        const bytes units = u16le(*text);
        id.insert(id.end(), units.begin(), units.end());
        id.push_back(0);
        id.push_back(0);
    }
    return id;
}

// A FlatEntryList of the given entry identifiers.
bytes flatEntryList(const std::vector<bytes>& ids) {
    bytes entries;
    for (const bytes& id : ids) {
        const bytes size = le(id.size(), 4);
        entries.insert(entries.end(), size.begin(), size.end());
        entries.insert(entries.end(), id.begin(), id.end());
        while (entries.size() % 4 != 0) {
            entries.push_back(0);
        }
    }
    bytes list = le(ids.size(), 4);
    const bytes size = le(entries.size(), 4);
    list.insert(list.end(), size.begin(), size.end());
    list.insert(list.end(), entries.begin(), entries.end());
    return list;
}

void expectProperties(const StoredMessage& msg, const std::vector<PropertyCase>& expected) {
    for (const PropertyCase& c : expected) {
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << c.tag);
        if (std::holds_alternative<std::monostate>(c.value)) {
            EXPECT_FALSE(msg.has(c.tag));
            continue;
        }
        ASSERT_TRUE(msg.has(c.tag));
        if (const auto* number = std::get_if<std::uint32_t>(&c.value)) {
            EXPECT_EQ(msg.u32(c.tag), *number);
        } else if (const auto* text = std::get_if<std::wstring>(&c.value)) {
            EXPECT_EQ(msg.text(c.tag), *text);
        } else if (const auto* seconds = std::get_if<Seconds>(&c.value)) {
            EXPECT_EQ(msg.raw(c.tag), le(pst::filetime_from_unix(seconds->value), 8));
        }
    }
}

}  // namespace

TEST(EmailToPstHeaders, FieldsMapToTheirPropertiesAndAbsentOrUnusableFieldsWriteNone) {
    const Expected absent;
    const struct {
        const char* name;
        std::string headers;
        std::vector<PropertyCase> expected;
    } cases[] = {
        {"no optional field",
         crlfLines({"Subject: s"}),
         {{kSubject, std::wstring(L"s")},
          {kPriority, 0u},
          {kImportance, 1u},
          {kFlags, 0u},
          {kReturnPath, absent},
          {kMessageId, absent},
          {kSubmitTime, absent},
          {kModificationTime, absent},
          {kDeliveryTime, absent},
          {kSentRepresentingName, absent},
          {kSentRepresentingEntryId, absent},
          {kSenderName, absent},
          {kSenderEntryId, absent},
          {kReplyEntries, absent},
          {kDisplayTo, absent},
          {kDisplayCc, absent},
          {kDisplayBcc, absent}}},
        {"capitals",
         crlfLines({"Priority: URGENT", "Importance: HIGH", "X-Mozilla-Status: 0001"}),
         {{kPriority, 1u}, {kImportance, 2u}, {kFlags, 1u}}},
        {"non-urgent, Low, unread",
         crlfLines({"Priority: non-urgent", "Importance: Low", "X-Mozilla-Status: 8000"}),
         {{kPriority, 0xFFFFFFFFu}, {kImportance, 0u}, {kFlags, 0u}}},
        {"other values",
         crlfLines({"Priority: normal", "Importance: medium", "X-Mozilla-Status: zz"}),
         {{kPriority, 0u}, {kImportance, 1u}, {kFlags, 0u}}},
        // Present but empty: nothing to store.
        {"empty texts", crlfLines({"Return-Path:", "Subject:"}), {{kReturnPath, absent}, {kSubject, absent}}},
        {"identifiers",
         crlfLines({"Return-Path: <bounce@example.com>", "Message-ID: <m1@example.com>",
                    "In-Reply-To: <m0@example.com>", "References: <a@example.com>", " <m0@example.com>"}),
         {{kReturnPath, std::wstring(L"<bounce@example.com>")},
          {kMessageId, std::wstring(L"<m1@example.com>")},
          {kInReplyTo, std::wstring(L"<m0@example.com>")},
          {kReferences, std::wstring(L"<a@example.com> <m0@example.com>")}}},
        {"Date and Delivery-Date",
         crlfLines({"Date: Tue, 05 Mar 2002 14:30:00 +0100", "Delivery-Date: Wed, 06 Mar 2002 09:00:00 +0100"}),
         {{kSubmitTime, Seconds{kMarch5}}, {kModificationTime, Seconds{kMarch5}}, {kDeliveryTime, Seconds{kMarch6}}}},
        {"unparsable Date",
         crlfLines({"Date: someday soon"}),
         {{kSubmitTime, absent}, {kModificationTime, absent}, {kDeliveryTime, absent}}},
        {"unparsable Delivery-Date keeps Date's",
         crlfLines({"Date: Tue, 05 Mar 2002 14:30:00 +0100", "Delivery-Date: yesterday"}),
         {{kSubmitTime, Seconds{kMarch5}}, {kDeliveryTime, Seconds{kMarch5}}}},
        {"Delivery-Date alone",
         crlfLines({"Delivery-Date: Wed, 06 Mar 2002 09:00:00 +0100"}),
         {{kSubmitTime, absent}, {kModificationTime, absent}, {kDeliveryTime, Seconds{kMarch6}}}},
        {"From with an address only, no Sender",
         crlfLines({"From: ann@example.com"}),
         {{kSentRepresentingName, std::wstring(L"ann@example.com")},
          {kSentRepresentingType, std::wstring(L"SMTP")},
          {kSentRepresentingAddress, std::wstring(L"ann@example.com")},
          {kSenderName, std::wstring(L"ann@example.com")},
          {kSenderType, std::wstring(L"SMTP")},
          {kSenderAddress, std::wstring(L"ann@example.com")}}},
        {"From with a name only",
         crlfLines({"From: \"Only Name\" <>"}),
         {{kSentRepresentingName, std::wstring(L"Only Name")},
          {kSentRepresentingAddress, std::wstring(L"-@-")},
          {kSenderName, std::wstring(L"Only Name")},
          {kSenderAddress, std::wstring(L"-@-")}}},
        {"Sender present but empty",
         crlfLines({"From: Ann <ann@example.com>", "Sender:"}),
         {{kSenderName, std::wstring(L"Ann")}, {kSenderAddress, std::wstring(L"ann@example.com")}}},
        {"Sender with two addresses",
         crlfLines({"From: Ann <ann@example.com>", "Sender: Sam <sam@example.com>, Tom <tom@example.com>"}),
         {{kSentRepresentingName, std::wstring(L"Ann")},
          {kSenderName, std::wstring(L"Sam")},
          {kSenderAddress, std::wstring(L"sam@example.com")}}},
        // Cut at commas before the names are decoded: one sender.
        {"Sender with an encoded comma",
         crlfLines({"Sender: =?UTF-8?Q?M=C3=BCller=2C_Hans?= <hans@example.com>"}),
         {{kSentRepresentingName, absent},
          {kSenderName, std::wstring(L"M\u00FCller, Hans")},
          {kSenderAddress, std::wstring(L"hans@example.com")}}},
        {"Sender folded, quoted",
         crlfLines({"Sender: \"Doe, Jane\"", " <jane@example.com>"}),
         {{kSenderName, std::wstring(L"Doe, Jane")}, {kSenderAddress, std::wstring(L"jane@example.com")}}},
        {"To and Cc display strings",
         crlfLines({"To: A <a@example.com>, B <b@example.com>", "Cc: c@example.com"}),
         {{kDisplayTo, std::wstring(L"A;B;")}, {kDisplayCc, std::wstring(L"c@example.com;")}, {kDisplayBcc, absent}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionStore store;
        const pst::node_id nid = store.convert(messageWith(c.headers));
        expectProperties(StoredMessage(store.db, nid), c.expected);
    }
}

// A time holds the whole date: years before 1970 and past the 32-bit counts
// (2038, 2106) keep their year, and a date that no PST time holds (before
// 1601) or that cannot be read leaves the property out, never 1970. The
// FILETIME values (100 ns ticks since 1601-01-01 UTC) were computed apart
// from the code under test, with Python's datetime:
//   (datetime(y, m, d, H, M, S, tzinfo=utc) - datetime(1601, 1, 1, tzinfo=utc)) // timedelta(microseconds=1) * 10
TEST(EmailToPstHeaders, TimesAreFileTimesOfTheWholeDateOrLeftOut) {
    const struct {
        const char* date;                       // the Date field's value; nullptr: no field
        std::optional<std::uint64_t> fileTime;  // none: no time property
    } cases[] = {
        {"Mon, 01 Jan 1900 00:00:00 +0000", 0x014F373BFDE04000},
        {"Thu, 01 Mar 1900 12:00:00 -0500", 0x014F6627424A6800},  // 17:00 UTC
        {"Wed, 31 Dec 1969 23:59:59 +0000", 0x019DB1DED4A5E980},
        {"Thu, 01 Jan 1970 00:00:00 +0000", 0x019DB1DED53E8000},  // a real 1970 date stays
        {"Tue, 19 Jan 2038 03:14:08 +0000", 0x01E9FD1ED53E8000},  // past the signed 32-bit count
        {"Sun, 07 Feb 2106 06:28:16 +0000", 0x0236485ED53E8000},  // past the unsigned 32-bit count
        {"Sat, 05 Mar 2107 13:30:00 +0000", 0x02377BD9871EBC00},
        {"Fri, 31 Dec 9999 23:59:59 +0000", 0x24C85A5ED127A980},
        {"Mon, 01 Jan 1601 00:00:00 +0000", 0x0000000000000000},
        {"Sun, 31 Dec 1600 23:59:59 +0000", std::nullopt},  // before any FILETIME
        {"Mon, 01 Jan 1601 00:30:00 +0100", std::nullopt},  // 1600 in UTC
        {"someday soon", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date ? c.date : "no Date field");
        // The same date as Delivery-Date, after a Date of its own, must give
        // the delivery time the same way.
        const std::string dateLine = c.date ? std::string("Date: ") + c.date : std::string("X-No-Date: 1");
        const std::string deliveryLine =
            c.date ? std::string("Delivery-Date: ") + c.date : std::string("X-No-Delivery-Date: 1");
        for (const bool delivery : {false, true}) {
            SCOPED_TRACE(delivery ? "as Delivery-Date" : "as Date");
            ConversionStore store;
            const std::string headers =
                delivery ? crlfLines({"Date: Tue, 05 Mar 2002 14:30:00 +0100", deliveryLine}) : crlfLines({dateLine});
            const StoredMessage msg(store.db, store.convert(messageWith(headers)));
            const std::vector<pst::prop_tag> tags =
                delivery ? std::vector<pst::prop_tag>{kDeliveryTime}
                         : std::vector<pst::prop_tag>{kSubmitTime, kModificationTime, kDeliveryTime};
            for (const pst::prop_tag tag : tags) {
                SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << tag);
                if (c.fileTime) {
                    ASSERT_TRUE(msg.has(tag));
                    EXPECT_EQ(msg.raw(tag), le(*c.fileTime, 8));
                } else if (delivery) {
                    // The Date's time stays: 2002-03-05 13:30:00 UTC.
                    EXPECT_EQ(msg.raw(tag), le(0x01C1C449D9463C00, 8));
                } else {
                    EXPECT_FALSE(msg.has(tag));
                }
            }
        }
    }
}

TEST(EmailToPstHeaders, SenderEntryIdsAreOneOffIdentifiersOfTheStoredNameAndAddress) {
    ConversionStore store;
    const pst::node_id nid =
        store.convert(messageWith(crlfLines({"From: Ann <ann@example.com>", "Sender: sam@example.com"})));
    const StoredMessage msg(store.db, nid);
    EXPECT_EQ(msg.raw(kSentRepresentingEntryId), oneOff("Ann", "SMTP", "ann@example.com"));
    EXPECT_EQ(msg.raw(kSenderEntryId), oneOff("sam@example.com", "SMTP", "sam@example.com"));
}

TEST(EmailToPstHeaders, OneOffEntryIdsFollowTheOneOffLayout) {
    const struct {
        std::wstring name;
        std::wstring address;
        bytes expected;
    } cases[] = {
        // 24-byte head, then 6 + 2, 8 + 2 and 14 + 2 bytes: 58.
        {L"Ann", L"a@b.com", oneOff("Ann", "SMTP", "a@b.com")},
        {L"", L"", oneOff("", "SMTP", "")},
        // Characters above U+00FF keep their whole unit; above U+FFFF two units.
        {L"\u0141\U0001F600", L"x@y",
         [] {
             bytes id = oneOff("", "SMTP", "x@y");
             const bytes name = {0x41, 0x01, 0x3D, 0xD8, 0x00, 0xDE};
             id.insert(id.begin() + 24, name.begin(), name.end());
             return id;
         }()},
    };
    for (const auto& c : cases) {
        OneOffAddress address;
        address.displayName = c.name;
        address.emailAddress = c.address;
        address.addressType = L"SMTP";
        CkEmailToPSTMessageConverter::makeOneOffEntryId(address);
        EXPECT_EQ(address.entryId, c.expected);
    }
    EXPECT_EQ(oneOff("Ann", "SMTP", "a@b.com").size(), 58u);
}

TEST(EmailToPstHeaders, ReplyToGivesNamesAddressesAndAFlatEntryList) {
    const struct {
        std::string field;
        Expected names;
        Expected addresses;
        bytes entries;
    } cases[] = {
        // Entries of 4 + 106 and 4 + 58 bytes, padded to 112 and 64.
        {"Reply-To: plain@example.com, Ann <a@b.com>", std::wstring(L"plain@example.com;Ann"),
         std::wstring(L"plain@example.com;a@b.com"),
         flatEntryList({oneOff("plain@example.com", "SMTP", "plain@example.com"), oneOff("Ann", "SMTP", "a@b.com")})},
        // An empty field keeps the list of no entries; its texts stay absent.
        {"Reply-To:", Expected(), Expected(), bytes{0, 0, 0, 0, 0, 0, 0, 0}},
        {"Reply-To: \"Doe, Jane\" <j@x.org>", std::wstring(L"Doe, Jane"), std::wstring(L"j@x.org"),
         flatEntryList({oneOff("Doe, Jane", "SMTP", "j@x.org")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ConversionStore store;
        const StoredMessage msg(store.db, store.convert(messageWith(crlfLines({c.field}))));
        expectProperties(msg, {{kReplyNames, c.names}, {kReplyAddresses, c.addresses}});
        EXPECT_EQ(msg.raw(kReplyEntries), c.entries);
    }
    EXPECT_EQ(
        flatEntryList({oneOff("plain@example.com", "SMTP", "plain@example.com"), oneOff("Ann", "SMTP", "a@b.com")})
            .size(),
        8u + 112u + 64u);
}

TEST(EmailToPstHeaders, RecipientRowsCarryTypeAddressesAndEntryIds) {
    ConversionStore store;
    const StoredMessage msg(
        store.db, store.convert(messageWith(crlfLines(
                      {"To: A <a@example.com>, b@example.com", "Cc: C <c@example.com>", "Bcc: D <d@x.org>"}))));
    const auto recipients = msg.recipients();
    ASSERT_EQ(recipients->size(), 4u);
    const struct {
        std::uint32_t type;
        std::wstring name;
        std::wstring address;
    } rows[] = {{1, L"A", L"a@example.com"},
                {1, L"b@example.com", L"b@example.com"},
                {2, L"C", L"c@example.com"},
                {3, L"D", L"d@x.org"}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::uint32_t row = recipients->lookup_row(i + 1);
        EXPECT_EQ(recipients->get_cell_value(row, 0x0C150003), rows[i].type);
        EXPECT_EQ(cellText(*recipients, row, 0x3001001F), rows[i].name);
        EXPECT_EQ(cellText(*recipients, row, 0x39FE001F), rows[i].address);
        EXPECT_EQ(cellText(*recipients, row, 0x3003001F), rows[i].address);
        EXPECT_EQ(cellText(*recipients, row, 0x3002001F), L"SMTP");
        OneOffAddress id{{}, rows[i].name, rows[i].address, L"SMTP"};
        CkEmailToPSTMessageConverter::makeOneOffEntryId(id);
        EXPECT_EQ(recipients->read_cell(row, 0x0FFF0102), id.entryId);
    }
    EXPECT_EQ(msg.text(kDisplayTo), L"A;b@example.com;");
    EXPECT_EQ(msg.text(kDisplayCc), L"C;");
    EXPECT_EQ(msg.text(kDisplayBcc), L"D;");
}

TEST(EmailToPstHeaders, NamesAndAddressesAreTrimmedAndFilled) {
    const struct {
        std::wstring name, address, wantName, wantAddress;
    } cases[] = {
        {L" a ", L"", L"a", L"-@-"},  {L"", L" x@y ", L"x@y", L"x@y"},           {L"   ", L"\t", L"-", L"-@-"},
        {L"N", L"n@x", L"N", L"n@x"}, {L"a   ", L"\t\r\n b@c \n", L"a", L"b@c"},
    };
    for (const auto& c : cases) {
        std::wstring name = c.name;
        std::wstring address = c.address;
        CkEmailToPSTMessageConverter::normaliseNameAndAddress(name, address);
        EXPECT_EQ(name, c.wantName);
        EXPECT_EQ(address, c.wantAddress);
    }
    std::wstring single = L"x";
    CkEmailToPSTMessageConverter::trimWhitespace(single);
    EXPECT_EQ(single, L"x");
}

TEST(EmailToPstHeaders, TwoConversionsIntoOneFileAddTheSideEffectsNameOnce) {
    ConversionStore store;
    const pst::node_id first = store.convert(messageWith(crlfLines({"Subject: one"})));
    const pst::node_id second = store.convert(messageWith(crlfLines({"Subject: two"})));

    // A map opened afresh over node 0x61 holds the name once, as id 0x8000.
    const pst::name_id_map map(store.db->lookup_node(pst::nid_name_id_map));
    EXPECT_EQ(map.lookup(pst::named_prop(pst::psetid_common, 0x8510)), 0x8000);
    EXPECT_EQ(map.get_bag().read_prop_bytes(pst::tag_nameid_stream_entry).size(), 8u);
    for (const pst::node_id nid : {first, second}) {
        EXPECT_EQ(StoredMessage(store.db, nid).u32(0x80000003), 0x4000u);
    }
}

TEST(EmailToPstHeaders, ANullEmailOrMessageWritesNothing) {
    ConversionStore store;
    auto msg = store.newMessage();
    const auto before = msg->m_bag.get_prop_list();
    CkEmailToPSTMessageConverter converter(&store.file);
    EXPECT_EQ(converter.convertEmail(nullptr, msg), -1);
    EXPECT_EQ(msg->m_bag.get_prop_list(), before);
    CkEmail email;
    ASSERT_TRUE(email.SetFromMimeText(messageWith(crlfLines({"Subject: s"})).c_str()));
    EXPECT_EQ(converter.convertEmail(&email, nullptr), -1);
    EXPECT_FALSE(store.file.get_name_id_map());
}
