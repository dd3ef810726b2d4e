// A parsed e-mail: header fields, sender and recipients, date, bodies,
// related items, attachments and attached messages.
//
// Every leaf of the message is one of: the plain body, the HTML body, a
// related item (a non-root part of a multipart/related), an attachment, or an
// attached message (message/rfc822). A text part that is not the chosen body
// counts as an attachment, so no content is lost. Texts are UTF-8. One object
// is used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>

class CkByteData;
class CkDateTime;
class CkMime;
class CkString;

class CkEmail {
public:
    CkEmail();
    ~CkEmail();
    CkEmail(const CkEmail&) = delete;
    CkEmail& operator=(const CkEmail&) = delete;

    void put_Utf8(bool utf8);
    bool get_Utf8() const;

    // Parses a message. The C-string form reads up to the first NUL byte; the
    // others take every byte. A leading mbox envelope line is no part of the
    // message and is dropped (Envelope.h). False when the bytes are no MIME
    // message; the bytes still render unchanged through GetMimeBinary.
    bool SetFromMimeText(const char* mimeText);
    bool SetFromMimeText(const CkString& mimeText);
    bool SetFromMimeText(const char* mimeText, std::size_t size);
    bool SetFromMimeBytes(const CkByteData& bytes);
    // The e-mail of a whole message loaded (and perhaps repaired) in entity:
    // exactly what SetFromMimeText of entity's rendering gives, in every
    // reader and in GetMimeBinary. The e-mail takes over the parsed message
    // where that is sure to read the same (nothing changed since the load,
    // or only top-level address and date fields), and otherwise parses the
    // rendering. A sub-part, or a message that other handles still share, is
    // rendered and parsed. The entity is left empty, as newly made.
    bool SetFromMimeObject(CkMime&& entity);

    // The message as MIME bytes: exactly the bytes it was made from (without
    // an envelope line).
    bool GetMimeBinary(CkByteData& out) const;

    // The whole top-level header block as text (without the empty line).
    void get_Header(CkString& out) const;
    // The first field of that name, unfolded and decoded; false when absent.
    bool GetHeaderField(const char* name, CkString& out) const;

    void get_Subject(CkString& out) const;
    // "\"Name\" <address>", or the bare address when there is no name.
    void get_From(CkString& out) const;
    void get_FromName(CkString& out) const;
    void get_FromAddress(CkString& out) const;
    // The Date field in RFC 822 form in UTC ("Tue, 05 Mar 2002 13:30:00 GMT");
    // empty when the message has no usable date.
    void get_EmailDateStr(CkString& out) const;
    // The message's date; never null. Without a usable date its
    // GetAsUnixTime gives 0.
    std::unique_ptr<CkDateTime> GetDt() const;

    int get_NumTo() const;
    int get_NumCC() const;
    int get_NumBcc() const;
    bool GetToName(int index, CkString& out) const;
    bool GetToAddress(int index, CkString& out) const;
    bool GetCCName(int index, CkString& out) const;
    bool GetCCAddress(int index, CkString& out) const;
    bool GetBccName(int index, CkString& out) const;
    bool GetBccAddress(int index, CkString& out) const;

    bool GetPlainTextBody(CkString& out) const;
    bool GetHtmlBody(CkString& out) const;

    int get_NumRelatedItems() const;
    bool GetRelatedContentID(int index, CkString& out) const;
    bool GetRelatedContentLocation(int index, CkString& out) const;
    bool GetRelatedContentType(int index, CkString& out) const;
    bool GetRelatedFilename(int index, CkString& out) const;
    bool GetRelatedData(int index, CkByteData& out) const;

    int get_NumAttachments() const;
    bool GetAttachmentContentID(int index, CkString& out) const;
    bool GetAttachmentFilename(int index, CkString& out) const;
    bool GetAttachmentContentType(int index, CkString& out) const;
    bool GetAttachmentData(int index, CkByteData& out) const;

    int get_NumAttachedMessages() const;
    // A new e-mail of attached message index (decoded from its transfer
    // encoding first); null when out of range or when it cannot be parsed.
    std::unique_ptr<CkEmail> GetAttachedMessage(int index) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;

    // Calls of the PST converter.
public:
    // The first field of that name unfolded but not decoded: encoded words stay
    // as they are (other bytes read as UTF-8 where valid, else windows-1252), so
    // an address list can be cut at its commas before its names are decoded.
    // False when absent.
    bool GetHeaderFieldUndecoded(const char* name, CkString& out) const;
    // The bytes of attached message index, decoded from their transfer
    // encoding, also when they do not parse as a message; false when out of range.
    bool GetAttachedMessageBytes(int index, CkByteData& out) const;
};
