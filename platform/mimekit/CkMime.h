// A MIME entity: a whole message, or one part of one handed out by GetPart.
//
// A message that nothing changed renders byte for byte as it was loaded.
// Sub-parts are live views: a change made through one shows in the message
// it belongs to, and a sub-part stays valid after the handle it came from is
// gone. Text passes as UTF-8. One object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>

class CkByteData;
class CkString;

class CkMime {
public:
    CkMime();
    ~CkMime();
    CkMime(const CkMime&) = delete;
    CkMime& operator=(const CkMime&) = delete;

    void put_Utf8(bool utf8);
    bool get_Utf8() const;

    // Loads a message. The C-string form reads up to the first NUL byte; the
    // other forms take every byte. A leading mbox envelope line ("From sender
    // date") is no part of the message and is dropped (Envelope.h). False when
    // the bytes are no MIME message (an empty input, a first line that is no
    // header field); GetMime then gives the bytes after the envelope line back
    // unchanged.
    bool LoadMime(const char* mimeText);
    bool LoadMime(const CkString& mimeText);
    bool LoadMimeBytes(const CkByteData& bytes);
    bool LoadMimeBytes(const void* data, std::size_t size);

    // The entity as MIME text (bytes with their length in the string).
    bool GetMime(CkString& out) const;
    bool GetMimeBytes(CkByteData& out) const;

    // Direct sub-parts of a multipart entity; an attached message
    // (message/rfc822) is a leaf here.
    int get_NumParts() const;
    // A new handle on sub-part index (from 0); null when out of range.
    std::unique_ptr<CkMime> GetPart(int index);

    // The first field of that name (any case), unfolded and decoded.
    bool GetHeaderField(const char* name, CkString& out) const;
    int get_NumHeaderFields() const;
    bool GetHeaderFieldName(int index, CkString& out) const;
    // The field's value unfolded but not decoded: encoded words stay as they
    // are, so the structure of an address list is never changed by decoding.
    bool GetHeaderFieldValue(int index, CkString& out) const;
    // Replaces the first field of that name in place, removes the later ones,
    // or adds the field at the end. CR and LF in the value become blanks.
    bool SetHeaderField(const char* name, const char* value);
    bool RemoveHeaderField(const char* name, bool allOccurrences);

    // "base64", "quoted-printable", "7bit"... in lower case; empty when the
    // entity has no Content-Transfer-Encoding.
    void get_Encoding(CkString& out) const;
    // "type/subtype" in lower case.
    void get_ContentType(CkString& out) const;
    // The file name the entity gives its content: Content-Disposition
    // "filename", else Content-Type "name", as UTF-8 (RFC 2231 values with their
    // charset and continuations, RFC 2047 words decoded); empty when neither is there.
    void get_Filename(CkString& out) const;
    bool IsMultipartRelated() const;
    // A part that a mail reader shows as an attachment: disposition
    // "attachment", a file name, or an attached message.
    bool IsAttachment() const;

    // A leaf's body decoded from its transfer encoding (an attached message
    // gives the message); a multipart's body as MIME text.
    bool GetEntireBody(CkString& out) const;
    // Sets a leaf's body from decoded text; it is written in the part's own
    // transfer encoding.
    bool SetBody(const char* text);
    bool SetBody(const CkString& text);
    // Sets a leaf's body from text already in the named transfer encoding.
    bool SetBodyFromEncoded(const char* encoding, const char* encodedBody);
    bool SetBodyFromEncoded(const char* encoding, const CkString& encodedBody);

    struct Impl;

private:
    friend class CkEmail;  // CkEmail::SetFromMimeObject takes over the message
    std::unique_ptr<Impl> m_impl;
};
