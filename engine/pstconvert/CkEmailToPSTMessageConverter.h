#pragma once

// The conversion of one parsed e-mail (a CkEmail of the MIME layer) into the
// contents of an in-memory PST message: its properties, recipient rows,
// attachments and attached messages. The caller supplies the PST file and a
// message of it (with its recipient table sub-node 0x692) and saves the
// message afterwards; the converter saves every attachment and embedded
// message it makes.
//
// Header fields to properties (tags as MS-OXPROPS names them), in this order:
//   header block         PidTagTransportMessageHeaders   0x007D001F
//   Return-Path          PidTagOriginalMessageId         0x1046001F
//   subject              PidTagSubject                   0x0037001F
//   Message-ID           PidTagInternetMessageId         0x1035001F
//   In-Reply-To          PidTagInReplyToId               0x1042001F
//   References           PidTagInternetReferences        0x1039001F
//   Date                 PidTagClientSubmitTime 0x00390040, PidTagLastModificationTime
//                        0x30080040, PidTagMessageDeliveryTime 0x0E060040
//   Delivery-Date        PidTagMessageDeliveryTime (replaces Date's)
//   Priority             PidTagPriority 0x00260003: "urgent" 1, "non-urgent" -1, else 0
//   Importance           PidTagImportance 0x00170003: "high" 2, "low" 0, else 1
//   X-Mozilla-Status     PidTagMessageFlags 0x0E070003: bit 0 of the hexadecimal value, else 0
//   From                 PidTagSentRepresenting EntryId/Name/AddressType/EmailAddress
//                        (0x00410102, 0x0042001F, 0x0064001F, 0x0065001F)
//   Sender, else From    PidTagSender EntryId/Name/AddressType/EmailAddress
//                        (0x0C190102, 0x0C1A001F, 0x0C1E001F, 0x0C1F001F); first address only
//   Reply-To             PidTagReplyRecipientNames 0x0050001F and the addresses 0x3FFC001F
//                        (each joined by ";"), PidTagReplyRecipientEntries 0x004F0102
//   To, Cc, Bcc          recipient rows (types 1, 2, 3) and PidTagDisplayTo/Cc/Bcc
//                        (0x0E04001F, 0x0E03001F, 0x0E02001F): every name followed by ";"
//   always               PidLidSideEffects (PSETID_Common, id 0x8510) = 0x4000
// Texts are stored as the MIME layer hands them (decoded, not re-folded). A
// time is the field's whole date as a FILETIME, any year from 1601 on (before
// 1970 and after 2106 too); a date that does not parse, or lies before 1601,
// writes no time property. Sender and Reply-To are
// cut at their commas before their names are decoded, so an encoded name
// holding a comma stays one name. Addresses are all of type "SMTP"; a name
// or address left empty becomes the address, "-" or "-@-".
//
// Bodies: the plain body as PidTagBody 0x1000001F; the HTML body as
// PidTagBodyHtml 0x1013001E (all its UTF-8 bytes), PidTagInternetCodepage
// 0x3FDE0003 = 65001, its RTF encapsulation (HtmlToRtf.h) as
// PidTagRtfCompressed 0x10090102 and PidTagRtfInSync 0x0E1F000B = true.
// An empty text or byte value leaves its property absent.
//
// Attachments: the related items (with data) and then the attachments, each
// an attachment node (node id type 5) of method 1 with a row of the
// message's attachment table (sub-node 0x671, made from the store's template
// node 0x671 when the message has none); data above 3579 bytes lies in a
// sub-node of the attachment. Each attached message becomes an attachment of
// method 5 holding an embedded message (node id type 4, class "IPM.Note",
// its own recipient table from template 0x692, a 16-byte search key),
// converted the same way. An attached message the MIME layer cannot parse,
// or one nested more than kMaxEmbeddedDepth levels deep, becomes an ordinary
// attachment ("message/rfc822") of its bytes. Every attachment ORs 0x10
// (has attachments) into PidTagMessageFlags and sets PidTagHasAttachments.
//
// One-off entry identifier (MS-OXCDATA), little-endian: 4 zero bytes, the
// one-off provider UID 81 2B 1F A4 BE A3 10 19 9D 6E 00 DD 01 0F 54 02,
// version 0 (2 bytes), flags 0x8000 (Unicode strings; bytes 00 80), then the
// display name, the address type and the e-mail address, each UTF-16LE with
// a 2-byte terminator. FlatEntryList: u32 count, u32 size of the entries,
// then per entry u32 size cb, the cb bytes, zero bytes up to a multiple of 4.
//
// Failures of the PST layers are exceptions that leave convertEmail (what
// was written stays); the MIME layer's calls never stop a conversion. One
// PST file takes one conversion at a time (the named-property map is cached
// in it without a lock).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CkEmail;

namespace pst {
class pst_file;
class message;
}  // namespace pst

namespace QuorvelMIMEEngineCommon {

// One address as the converter passes it to makeOneOffEntryId.
struct OneOffAddress {
    std::vector<std::uint8_t> entryId;
    std::wstring displayName;
    std::wstring emailAddress;
    std::wstring addressType;
};

class CkEmailToPSTMessageConverter {
public:
    // Attached messages deeper than this many levels below the converted
    // e-mail are kept as ordinary attachments of their bytes.
    static constexpr int kMaxEmbeddedDepth = 32;

    explicit CkEmailToPSTMessageConverter(pst::pst_file* file) : m_file(file) {}

    // Fills the message from the e-mail: 0 when done, -1 for a null e-mail
    // or message (nothing written). The e-mail stays the caller's.
    virtual int convertEmail(CkEmail* email, std::shared_ptr<pst::message> msg);

    // The header properties, the recipients and the named property.
    void setHeaderProperties(CkEmail* email, const std::shared_ptr<pst::message>& msg);
    // Appends the one-off entry identifier of the address to its entryId.
    static void makeOneOffEntryId(OneOffAddress& address);
    // Adds one recipient row (type 1 To, 2 Cc, 3 Bcc) with its entry identifier.
    void addRecipient(const std::shared_ptr<pst::message>& msg, const std::wstring& name, std::int32_t recipientType,
                      const std::wstring& address, const std::wstring& addressType);
    // Trims both; an empty name takes the address; an empty address becomes
    // "-@-" and then an empty name "-".
    static void normaliseNameAndAddress(std::wstring& name, std::wstring& address);
    // Removes leading and trailing white space (iswspace).
    static void trimWhitespace(std::wstring& text);
    // Adds one attachment of method 1 with its row.
    void addAttachment(const std::shared_ptr<pst::message>& msg, const std::wstring& attachmentFilename,
                       const std::wstring& contentLocation, const std::wstring& contentId,
                       const std::wstring& longFilename, const std::wstring& attachmentDisplayName,
                       const std::wstring& mimeTag, const std::vector<std::uint8_t>& data,
                       const std::wstring& attachmentExtension);

private:
    int convertAtDepth(CkEmail* email, const std::shared_ptr<pst::message>& msg, int depth);
    void setBodies(CkEmail& email, pst::message& msg);
    void addRelatedItemsAndAttachments(CkEmail& email, const std::shared_ptr<pst::message>& msg);
    void addAttachedMessages(CkEmail& email, const std::shared_ptr<pst::message>& msg, int depth);
    void addEmbeddedMessage(CkEmail& attached, const std::shared_ptr<pst::message>& msg, int depth);
    void setSideEffects(pst::message& msg);

    pst::pst_file* m_file;
};

}  // namespace QuorvelMIMEEngineCommon
