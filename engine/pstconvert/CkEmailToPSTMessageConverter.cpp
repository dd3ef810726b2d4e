#include "engine/pstconvert/CkEmailToPSTMessageConverter.h"

#include "engine/mailrepair/AddressRepair.h"
#include "engine/pstconvert/HtmlToRtf.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkString.h"
#include "platform/mimekit/HeaderText.h"
#include "pst/fixed_prop.h"
#include "pst/message.h"
#include "pst/name_id_map.h"
#include "pst/pst_file.h"
#include "pst/ltp/table.h"
#include "pst/ndb/exceptions.h"
#include "util/TextConversion.h"
#include "util/Utf8.h"

#include <cstdlib>
#include <limits>
#include <ctime>
#include <cwctype>
#include <mutex>
#include <optional>
#include <random>

namespace QuorvelMIMEEngineCommon {

namespace {

using pst::prop_tag;

// Message properties.
constexpr prop_tag kTransportMessageHeaders = 0x007D001F;
constexpr prop_tag kOriginalMessageId = 0x1046001F;
constexpr prop_tag kSubject = 0x0037001F;
constexpr prop_tag kInternetMessageId = 0x1035001F;
constexpr prop_tag kInReplyToId = 0x1042001F;
constexpr prop_tag kInternetReferences = 0x1039001F;
constexpr prop_tag kClientSubmitTime = 0x00390040;
constexpr prop_tag kLastModificationTime = 0x30080040;
constexpr prop_tag kMessageDeliveryTime = 0x0E060040;
constexpr prop_tag kCreationTime = 0x30070040;
constexpr prop_tag kPriority = 0x00260003;
constexpr prop_tag kImportance = 0x00170003;
constexpr prop_tag kReplyRecipientNames = 0x0050001F;
constexpr prop_tag kReplyRecipientAddresses = 0x3FFC001F;
constexpr prop_tag kReplyRecipientEntries = 0x004F0102;
constexpr prop_tag kDisplayTo = 0x0E04001F;
constexpr prop_tag kDisplayCc = 0x0E03001F;
constexpr prop_tag kDisplayBcc = 0x0E02001F;
constexpr prop_tag kBody = 0x1000001F;
constexpr prop_tag kBodyHtml = 0x1013001E;
constexpr prop_tag kInternetCodepage = 0x3FDE0003;
constexpr prop_tag kRtfCompressed = 0x10090102;
constexpr prop_tag kRtfInSync = 0x0E1F000B;
constexpr prop_tag kHasAttachments = 0x0E1B000B;
constexpr prop_tag kMessageClass = 0x001A001F;
constexpr prop_tag kSearchKey = 0x300B0102;

// The four properties of one address.
struct AddressTags {
    prop_tag entryId;
    prop_tag name;
    prop_tag addressType;
    prop_tag emailAddress;
};
constexpr AddressTags kSentRepresenting{0x00410102, 0x0042001F, 0x0064001F, 0x0065001F};
constexpr AddressTags kSender{0x0C190102, 0x0C1A001F, 0x0C1E001F, 0x0C1F001F};

// Recipient table columns.
constexpr prop_tag kDisplayName = 0x3001001F;
constexpr prop_tag kRecipientType = 0x0C150003;
constexpr prop_tag kSmtpAddress = 0x39FE001F;
constexpr prop_tag kEmailAddress = 0x3003001F;
constexpr prop_tag kAddressType = 0x3002001F;
constexpr prop_tag kEntryId = 0x0FFF0102;

// Attachment properties.
constexpr prop_tag kAttachFilename = 0x3704001F;
constexpr prop_tag kAttachContentLocation = 0x3713001F;
constexpr prop_tag kAttachContentId = 0x3712001F;
constexpr prop_tag kAttachLongFilename = 0x3707001F;
constexpr prop_tag kAttachMimeTag = 0x370E001F;
constexpr prop_tag kAttachExtension = 0x3703001F;
constexpr prop_tag kAttachMethod = 0x37050003;
constexpr prop_tag kRenderingPosition = 0x370B0003;
constexpr prop_tag kAttachDataBinary = 0x37010102;

constexpr std::uint32_t kAttachByValue = 1;
constexpr std::uint32_t kAttachEmbeddedMessage = 5;
constexpr std::uint32_t kMessageFlagHasAttachments = 0x10;
// Every attachment's PidTagAttachSize counts this much beyond its data and texts.
constexpr std::uint32_t kAttachSizeOverhead = 12;
constexpr std::int32_t kSideEffectsValue = 0x00004000;
constexpr std::uint32_t kSideEffectsId = 0x8510;

const wchar_t kSmtp[] = L"SMTP";

// The one-off provider UID (MAPI_ONE_OFF_UID).
constexpr std::uint8_t kOneOffProviderUid[16] = {0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                                                 0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02};
// The one-off flags word: the strings are Unicode.
constexpr std::uint16_t kOneOffUnicode = 0x8000;

// Kit text as wide text, through its UTF-16LE form.
std::wstring wideText(const CkString& text) { return bytes_to_wstring(text.getUtf16(), text.getSizeUtf16()); }

void appendLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::vector<std::uint8_t> bytesOf(const CkByteData& data) {
    return std::vector<std::uint8_t>(data.getData(), data.getData() + data.getSize());
}

// The seconds since 1970 of the first and the last instant a PST time
// (FILETIME: 100 ns ticks since 1601-01-01 UTC, a signed 64-bit count) holds.
constexpr std::int64_t kFirstFileTimeSecond = -11644473600;  // 1601-01-01 00:00:00 UTC
constexpr std::int64_t kLastFileTimeSecond =
    static_cast<std::int64_t>((std::numeric_limits<std::int64_t>::max() - pst::filetime_unix_epoch) / 10000000);

// The time of a date field, in seconds since 1970 (negative before 1970),
// taken from the whole date: a date before 1970 or after 2106 keeps its year.
// None when the field is absent, holds no date, or its date lies outside what
// a PST time holds (before 1601): the property is then left out.
std::optional<std::int64_t> fieldTime(CkEmail& email, const char* field, bool utf8) {
    CkString text;
    if (!email.GetHeaderField(field, text)) {
        return std::nullopt;
    }
    CkDateTime date;
    if (utf8) {
        date.put_Utf8(true);
    }
    if (!date.SetFromRfc822(text.getAnsi()) || !date.hasDate()) {
        return std::nullopt;
    }
    const std::int64_t seconds = date.GetAsUnixTime64(false);
    if (seconds < kFirstFileTimeSecond || seconds > kLastFileTimeSecond) {
        return std::nullopt;
    }
    return seconds;
}

// A display name taken from an undecoded field, with its encoded words decoded.
std::wstring decodedName(const std::wstring& raw) {
    if (raw.empty()) {
        return raw;
    }
    return utf8ToWide(mimekit::decodeHeaderText(wideToUtf8(raw)));
}

// The entries of an address field cut at its commas, each as (name, address),
// names decoded after the cut; none when the field is absent.
std::optional<std::vector<std::pair<std::wstring, std::wstring>>> addressField(CkEmail& email, const char* field) {
    CkString value;
    if (!email.GetHeaderFieldUndecoded(field, value)) {
        return std::nullopt;
    }
    std::vector<std::wstring> entries;
    const std::wstring text = wideText(value);
    splitOnComma(text.c_str(), entries);
    std::vector<std::pair<std::wstring, std::wstring>> addresses;
    for (const std::wstring& entry : entries) {
        std::wstring name;
        std::wstring address;
        parseAddress(entry, name, address);
        name = decodedName(name);
        CkEmailToPSTMessageConverter::normaliseNameAndAddress(name, address);
        addresses.emplace_back(std::move(name), std::move(address));
    }
    return addresses;
}

std::vector<std::uint8_t> oneOffEntryId(const std::wstring& name, const std::wstring& address) {
    OneOffAddress oneOff;
    oneOff.displayName = name;
    oneOff.emailAddress = address;
    oneOff.addressType = kSmtp;
    CkEmailToPSTMessageConverter::makeOneOffEntryId(oneOff);
    return std::move(oneOff.entryId);
}

void writeAddress(pst::message& msg, const AddressTags& tags, const std::wstring& name, const std::wstring& address,
                  const std::vector<std::uint8_t>& entryId) {
    msg.set_prop(tags.entryId, entryId);
    msg.set_prop(tags.name, name);
    msg.set_prop(tags.addressType, std::wstring(kSmtp));
    msg.set_prop(tags.emailAddress, address);
}

void setTextField(CkEmail& email, pst::message& msg, const char* field, prop_tag tag) {
    CkString value;
    if (email.GetHeaderField(field, value)) {
        msg.set_prop(tag, wideText(value));
    }
}

std::int32_t priorityOf(CkEmail& email) {
    CkString value;
    email.GetHeaderField("Priority", value);
    if (value.equalsIgnoreCase("urgent")) {
        return 1;
    }
    if (value.equalsIgnoreCase("non-urgent")) {
        return -1;
    }
    return 0;
}

std::int32_t importanceOf(CkEmail& email) {
    CkString value;
    email.GetHeaderField("Importance", value);
    if (value.equalsIgnoreCase("high")) {
        return 2;
    }
    if (value.equalsIgnoreCase("low")) {
        return 0;
    }
    return 1;
}

std::int32_t readFlagOf(CkEmail& email) {
    CkString value;
    if (!email.GetHeaderField("X-Mozilla-Status", value)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::strtol(value.getAnsi(), nullptr, 16) & 1);
}

// 16 bytes of the process's generator, made once per process from
// std::random_device: eight draws, each giving its lowest and then its
// second-lowest byte.
std::vector<std::uint8_t> newSearchKey() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    const std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::uint8_t> key;
    key.reserve(16);
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t draw = generator();
        key.push_back(static_cast<std::uint8_t>(draw & 0xFF));
        key.push_back(static_cast<std::uint8_t>((draw >> 8) & 0xFF));
    }
    return key;
}

// The message's attachment table: its sub-node 0x671, or, when it has none,
// a new one sharing the blocks of the store's template 0x671. A table that
// exists is used as it is, with or without rows.
pst::table& attachmentTableOf(pst::message& msg, pst::node_database& db) {
    try {
        return *msg.attachmentTable();
    } catch (const pst::key_not_found<unsigned int>& e) {
        if (e.get_key() != pst::nid_attachment_table) {
            throw;
        }
    }
    pst::node sub = msg.m_bag.get_node().create_subnode(pst::nid_attachment_table);
    sub->share_blocks_from(*db.lookup_node(pst::nid_attachment_table));
    auto attachments = std::make_shared<pst::table>(pst::open_table(sub));
    msg.set_attachment_table(attachments);
    return *attachments;
}

// PidTagHasAttachments, and the has-attachments bit ORed into the flags.
void markHasAttachments(pst::message& msg) {
    msg.set_prop(kHasAttachments, true);
    const std::uint32_t flags =
        msg.m_bag.prop_exists(pst::tag_message_flags) ? msg.m_bag.read_prop_4(pst::tag_message_flags) : 0;
    msg.set_prop(pst::tag_message_flags, static_cast<std::int32_t>(flags | kMessageFlagHasAttachments));
}

}  // namespace

int CkEmailToPSTMessageConverter::convertEmail(CkEmail* email, std::shared_ptr<pst::message> msg) {
    return convertAtDepth(email, msg, 0);
}

int CkEmailToPSTMessageConverter::convertAtDepth(CkEmail* email, const std::shared_ptr<pst::message>& msg, int depth) {
    if (!email || !msg) {
        return -1;
    }
    setHeaderProperties(email, msg);
    setBodies(*email, *msg);
    addRelatedItemsAndAttachments(*email, msg);
    addAttachedMessages(*email, msg, depth);
    return 0;
}

void CkEmailToPSTMessageConverter::setHeaderProperties(CkEmail* email, const std::shared_ptr<pst::message>& msg) {
    CkString text;
    email->get_Header(text);
    msg->set_prop(kTransportMessageHeaders, wideText(text));
    setTextField(*email, *msg, "Return-Path", kOriginalMessageId);
    email->get_Subject(text);
    msg->set_prop(kSubject, wideText(text));
    setTextField(*email, *msg, "Message-ID", kInternetMessageId);
    setTextField(*email, *msg, "In-Reply-To", kInReplyToId);
    setTextField(*email, *msg, "References", kInternetReferences);

    if (const auto sent = fieldTime(*email, "Date", false)) {
        msg->set_prop(kClientSubmitTime, *sent);
        msg->set_prop(kLastModificationTime, *sent);
        msg->set_prop(kMessageDeliveryTime, *sent);
    }
    if (const auto delivered = fieldTime(*email, "Delivery-Date", true)) {
        msg->set_prop(kMessageDeliveryTime, *delivered);
    }
    msg->set_prop(kPriority, priorityOf(*email));
    msg->set_prop(kImportance, importanceOf(*email));
    msg->set_prop(pst::tag_message_flags, readFlagOf(*email));

    // From.
    std::optional<std::pair<std::wstring, std::wstring>> from;
    std::vector<std::uint8_t> fromEntryId;
    {
        CkString name;
        CkString address;
        email->get_FromName(name);
        email->get_FromAddress(address);
        name.trimSpacesAndTabs();
        address.trimSpacesAndTabs();
        if (name.getSizeUtf8() != 0 || address.getSizeUtf8() != 0) {
            from.emplace(wideText(name), wideText(address));
            normaliseNameAndAddress(from->first, from->second);
            fromEntryId = oneOffEntryId(from->first, from->second);
            writeAddress(*msg, kSentRepresenting, from->first, from->second, fromEntryId);
        }
    }

    // Sender: its first address, else the From values.
    const auto sender = addressField(*email, "Sender");
    if (sender && !sender->empty()) {
        const auto& [name, address] = sender->front();
        writeAddress(*msg, kSender, name, address, oneOffEntryId(name, address));
    } else if (from) {
        writeAddress(*msg, kSender, from->first, from->second, fromEntryId);
    }

    // Reply-To.
    if (const auto replyTo = addressField(*email, "Reply-To")) {
        std::wstring names;
        std::wstring addresses;
        std::vector<std::uint8_t> entries;
        for (std::size_t i = 0; i < replyTo->size(); ++i) {
            const auto& [name, address] = (*replyTo)[i];
            if (i != 0) {
                names += L';';
                addresses += L';';
            }
            names += name;
            addresses += address;
            const std::vector<std::uint8_t> entryId = oneOffEntryId(name, address);
            appendLittleEndian32(entries, static_cast<std::uint32_t>(entryId.size()));
            entries.insert(entries.end(), entryId.begin(), entryId.end());
            entries.resize((entries.size() + 3) / 4 * 4, 0);
        }
        std::vector<std::uint8_t> list;
        appendLittleEndian32(list, static_cast<std::uint32_t>(replyTo->size()));
        appendLittleEndian32(list, static_cast<std::uint32_t>(entries.size()));
        list.insert(list.end(), entries.begin(), entries.end());
        msg->set_prop(kReplyRecipientNames, names);
        msg->set_prop(kReplyRecipientAddresses, addresses);
        msg->set_prop(kReplyRecipientEntries, list);
    }

    // Recipients.
    struct RecipientKind {
        std::int32_t type;
        int (CkEmail::*count)() const;
        bool (CkEmail::*name)(int, CkString&) const;
        bool (CkEmail::*address)(int, CkString&) const;
        prop_tag display;
    };
    const RecipientKind kinds[] = {
        {1, &CkEmail::get_NumTo, &CkEmail::GetToName, &CkEmail::GetToAddress, kDisplayTo},
        {2, &CkEmail::get_NumCC, &CkEmail::GetCCName, &CkEmail::GetCCAddress, kDisplayCc},
        {3, &CkEmail::get_NumBcc, &CkEmail::GetBccName, &CkEmail::GetBccAddress, kDisplayBcc},
    };
    std::wstring displays[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const RecipientKind& kind = kinds[k];
        const int count = (email->*kind.count)();
        for (int i = 0; i < count; ++i) {
            CkString nameText;
            CkString addressText;
            (email->*kind.name)(i, nameText);
            (email->*kind.address)(i, addressText);
            std::wstring name = wideText(nameText);
            std::wstring address = wideText(addressText);
            normaliseNameAndAddress(name, address);
            addRecipient(msg, name, kind.type, address, kSmtp);
            displays[k] += name;
            displays[k] += L';';
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
        msg->set_prop(kinds[k].display, displays[k]);
    }

    setSideEffects(*msg);
}

void CkEmailToPSTMessageConverter::setSideEffects(pst::message& msg) {
    const std::shared_ptr<pst::name_id_map> map = pst::get_name_id_map(*m_file);
    const pst::named_prop sideEffects(pst::psetid_common, kSideEffectsId);
    pst::prop_id id = 0;
    try {
        id = map->lookup(sideEffects);
    } catch (const std::exception&) {
        map->add(sideEffects);
        id = map->lookup(sideEffects);
    }
    msg.set_prop(pst::make_prop_tag(id, 0x0003), kSideEffectsValue);
}

void CkEmailToPSTMessageConverter::makeOneOffEntryId(OneOffAddress& address) {
    std::vector<std::uint8_t>& out = address.entryId;
    appendLittleEndian32(out, 0);
    out.insert(out.end(), std::begin(kOneOffProviderUid), std::end(kOneOffProviderUid));
    out.push_back(0);  // version
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(kOneOffUnicode & 0xFF));
    out.push_back(static_cast<std::uint8_t>(kOneOffUnicode >> 8));
    for (const std::wstring* text : {&address.displayName, &address.addressType, &address.emailAddress}) {
        const std::vector<std::uint8_t> units = wstring_to_bytes(*text);
        out.insert(out.end(), units.begin(), units.end());
        out.push_back(0);
        out.push_back(0);
    }
}

void CkEmailToPSTMessageConverter::addRecipient(const std::shared_ptr<pst::message>& msg, const std::wstring& name,
                                                std::int32_t recipientType, const std::wstring& address,
                                                const std::wstring& addressType) {
    pst::table_impl& recipients = **msg->recipientTable();
    const std::uint32_t row = recipients.add_row(static_cast<std::uint32_t>(recipients.size() + 1));
    recipients.write_cell(row, kDisplayName, wstring_to_bytes(name));
    recipients.set_cell_value(row, kRecipientType, static_cast<std::uint32_t>(recipientType));
    if (!recipients.column_exists(kSmtpAddress)) {
        recipients.add_column(kSmtpAddress);
    }
    recipients.write_cell(row, kSmtpAddress, wstring_to_bytes(address));
    recipients.write_cell(row, kEmailAddress, wstring_to_bytes(address));
    recipients.write_cell(row, kAddressType, wstring_to_bytes(addressType));
    OneOffAddress oneOff;
    oneOff.displayName = name;
    oneOff.emailAddress = address;
    oneOff.addressType = addressType;
    makeOneOffEntryId(oneOff);
    recipients.write_cell(row, kEntryId, oneOff.entryId);
}

void CkEmailToPSTMessageConverter::normaliseNameAndAddress(std::wstring& name, std::wstring& address) {
    trimWhitespace(name);
    trimWhitespace(address);
    if (name.empty() && !address.empty()) {
        name = address;
    }
    if (address.empty()) {
        if (name.empty()) {
            name = L"-";
        }
        address = L"-@-";
    }
}

void CkEmailToPSTMessageConverter::trimWhitespace(std::wstring& text) {
    const auto isSpace = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    std::size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1])) {
        --end;
    }
    std::size_t begin = 0;
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    text = text.substr(begin, end - begin);
}

void CkEmailToPSTMessageConverter::setBodies(CkEmail& email, pst::message& msg) {
    CkString plain;
    if (email.GetPlainTextBody(plain)) {
        msg.set_prop(kBody, wideText(plain));
    }
    CkString html;
    if (email.GetHtmlBody(html)) {
        msg.set_prop(kBodyHtml, std::string(html.getUtf8(), html.getSizeUtf8()));
        msg.set_prop(kInternetCodepage, std::int32_t{65001});
        msg.set_prop(kRtfCompressed, makeUncompressedRtf(encapsulateHtmlInRtf(wideText(html))));
        msg.set_prop(kRtfInSync, true);
    }
}

void CkEmailToPSTMessageConverter::addRelatedItemsAndAttachments(CkEmail& email,
                                                                 const std::shared_ptr<pst::message>& msg) {
    // A kit text when its getter gives true and it is not empty.
    const auto textOf = [&email](bool (CkEmail::*getter)(int, CkString&) const, int index) {
        CkString text;
        if (!(email.*getter)(index, text) || text.getSizeUtf8() == 0) {
            return std::wstring();
        }
        return wideText(text);
    };

    const int related = email.get_NumRelatedItems();
    for (int i = 0; i < related; ++i) {
        const std::wstring contentId = textOf(&CkEmail::GetRelatedContentID, i);
        const std::wstring contentLocation = textOf(&CkEmail::GetRelatedContentLocation, i);
        const std::wstring contentType = textOf(&CkEmail::GetRelatedContentType, i);
        const std::wstring fileName = textOf(&CkEmail::GetRelatedFilename, i);
        CkByteData data;
        if (!email.GetRelatedData(i, data) || data.getSize() == 0) {
            continue;
        }
        addAttachment(msg, fileName, contentLocation, contentId, fileName, fileName, contentType, bytesOf(data),
                      std::wstring());
    }

    const int attachments = email.get_NumAttachments();
    for (int i = 0; i < attachments; ++i) {
        const std::wstring contentId = textOf(&CkEmail::GetAttachmentContentID, i);
        const std::wstring fileName = textOf(&CkEmail::GetAttachmentFilename, i);
        const std::wstring contentType = textOf(&CkEmail::GetAttachmentContentType, i);
        CkByteData data;
        email.GetAttachmentData(i, data);
        addAttachment(msg, fileName, std::wstring(), contentId, fileName, fileName, contentType, bytesOf(data),
                      std::wstring());
    }
}

void CkEmailToPSTMessageConverter::addAttachment(const std::shared_ptr<pst::message>& msg,
                                                 const std::wstring& attachmentFilename,
                                                 const std::wstring& contentLocation, const std::wstring& contentId,
                                                 const std::wstring& longFilename,
                                                 const std::wstring& attachmentDisplayName, const std::wstring& mimeTag,
                                                 const std::vector<std::uint8_t>& data,
                                                 const std::wstring& attachmentExtension) {
    pst::table_impl& attachments = *attachmentTableOf(*msg, *m_file->get_db());
    pst::node_impl& messageNode = msg->m_bag.get_node();
    const pst::node_id nid = m_file->get_db()->alloc_nid(pst::nid_type_attachment);
    pst::property_bag attachment(messageNode.create_subnode(nid));
    const std::uint32_t row = attachments.add_row(nid);

    std::uint64_t size = data.size();
    const std::pair<prop_tag, const std::wstring*> texts[] = {
        {kAttachFilename, &attachmentFilename},     {kAttachContentId, &contentId},
        {kAttachContentLocation, &contentLocation}, {kAttachLongFilename, &longFilename},
        {kDisplayName, &attachmentDisplayName},     {kAttachMimeTag, &mimeTag},
        {kAttachExtension, &attachmentExtension},
    };
    for (const auto& [tag, text] : texts) {
        if (text->empty()) {
            continue;
        }
        const std::vector<std::uint8_t> units = wstring_to_bytes(*text);
        attachment.write_prop_string(tag, *text);
        if (attachments.column_exists(tag)) {
            attachments.write_cell(row, tag, units);
        }
        size += units.size();
    }

    const auto writeFixed = [&](prop_tag tag, std::uint32_t value) {
        pst::write_fixed_prop(attachment, tag, value);
        if (attachments.column_exists(tag)) {
            attachments.set_cell_value(row, tag, value);
        }
    };
    writeFixed(kAttachMethod, kAttachByValue);
    writeFixed(kRenderingPosition, messageNode.ensure_subnode_tree()->num_values());
    writeFixed(pst::tag_attach_size, static_cast<std::uint32_t>(size + kAttachSizeOverhead));

    // Data above 3579 bytes goes into a sub-node of the attachment (node id
    // type 0x1F) that the entry names.
    if (!data.empty()) {
        attachment.write_prop_bytes(kAttachDataBinary, data);
    }
    messageNode.save_subnode(attachment.get_node().shared_from_this());
    markHasAttachments(*msg);
}

void CkEmailToPSTMessageConverter::addAttachedMessages(CkEmail& email, const std::shared_ptr<pst::message>& msg,
                                                       int depth) {
    const int count = email.get_NumAttachedMessages();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CkEmail> attached;
        if (depth < kMaxEmbeddedDepth) {
            attached = email.GetAttachedMessage(i);
        }
        if (attached) {
            addEmbeddedMessage(*attached, msg, depth);
            continue;
        }
        // Unparsable, or too deep to embed: the message's bytes as they are.
        CkByteData bytes;
        email.GetAttachedMessageBytes(i, bytes);
        addAttachment(msg, std::wstring(), std::wstring(), std::wstring(), std::wstring(), std::wstring(),
                      L"message/rfc822", bytesOf(bytes), std::wstring());
    }
}

void CkEmailToPSTMessageConverter::addEmbeddedMessage(CkEmail& attached, const std::shared_ptr<pst::message>& msg,
                                                      int depth) {
    pst::node_database& db = *m_file->get_db();
    pst::table_impl& attachments = *attachmentTableOf(*msg, db);
    pst::node_impl& messageNode = msg->m_bag.get_node();
    const pst::node_id attachmentId = db.alloc_nid(pst::nid_type_attachment);
    pst::property_bag attachment(messageNode.create_subnode(attachmentId));
    pst::node_impl& attachmentNode = attachment.get_node();
    const std::uint32_t row = attachments.add_row(attachmentId);
    pst::write_fixed_prop(attachment, kAttachMethod, kAttachEmbeddedMessage);
    attachments.set_cell_value(row, kAttachMethod, kAttachEmbeddedMessage);
    pst::write_fixed_prop(attachment, kRenderingPosition, 0xFFFFFFFF);
    attachments.set_cell_value(row, kRenderingPosition, 0xFFFFFFFF);

    // The embedded message node with its recipient table from the template.
    pst::node embeddedNode = attachmentNode.create_subnode(db.alloc_nid(pst::nid_type_normal_message));
    pst::node recipients = embeddedNode->create_subnode(pst::nid_recipient_table);
    recipients->share_blocks_from(*db.lookup_node(pst::nid_recipient_table));
    embeddedNode->save_subnode(recipients.get_impl());
    auto embedded = std::make_shared<pst::message>(embeddedNode, nullptr);
    msg->m_pending_embedded.push_back({attachmentId, embedded});

    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    embedded->set_prop(kMessageClass, std::wstring(L"IPM.Note"));
    embedded->set_prop(kLastModificationTime, now);
    embedded->set_prop(kCreationTime, now);
    embedded->set_prop(pst::tag_message_flags, std::int32_t{0});
    embedded->set_prop(kSearchKey, newSearchKey());
    embedded->set_prop(pst::tag_message_size, std::int32_t{0});

    pst::node_impl& embeddedBagNode = embedded->m_bag.get_node();
    const std::uint64_t embeddedSize = embeddedBagNode.total_size();
    std::vector<std::uint8_t> object;
    appendLittleEndian32(object, embeddedBagNode.get_id());
    appendLittleEndian32(object, static_cast<std::uint32_t>(embeddedSize));
    attachment.write_prop_bytes(pst::tag_attach_data_object, object);
    attachmentNode.save_subnode(embeddedBagNode.shared_from_this());
    markHasAttachments(*msg);

    pst::write_fixed_prop(attachment, pst::tag_attach_size, 0);
    const auto size = static_cast<std::uint32_t>(attachment.total_prop_size() + embeddedSize);
    pst::write_fixed_prop(attachment, pst::tag_attach_size, size);
    attachments.set_cell_value(row, pst::tag_attach_size, size);

    embedded->save();
    attachmentNode.save();
    convertAtDepth(&attached, embedded, depth + 1);
    embedded->save();
}

}  // namespace QuorvelMIMEEngineCommon
