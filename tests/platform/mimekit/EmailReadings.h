// Everything the engine reads from an e-mail, written out as one text: the
// rendering byte for byte, the header fields, sender, recipients and date,
// the bodies, related items, attachments and attached messages (and what
// they read in turn). Two e-mails that give the same text read the same
// through every reader. Also the messages on which an e-mail that takes over
// an entity is compared with one parsed from the entity's rendering.
#pragma once

#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkString.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace mimekit_test {

// Bytes with every byte outside printable ASCII as \xNN, so that a
// difference shows in a test's output.
inline std::string visibleBytes(std::string_view bytes) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// readDate false leaves the date readers out (a fuzz target does so for
// dates it does not range-check).
inline std::string emailReadings(const CkEmail& email, bool readDate = true, int depth = 0) {
    std::string out;
    CkString s;
    CkByteData data;
    const auto line = [&out](const std::string& label, std::string_view value) {
        out += label;
        out += ": ";
        out += visibleBytes(value);
        out += '\n';
    };
    email.GetMimeBinary(data);
    line("rendering", data.view());
    email.get_Header(s);
    line("header", s.view());
    for (const char* name : {"From", "To", "Cc", "Bcc", "Sender", "Reply-To", "Date", "Subject", "Message-ID",
                             "MIME-Version", "Content-Type", "Content-Transfer-Encoding", "X-Apple-Content-Length"}) {
        const bool present = email.GetHeaderField(name, s);
        line(std::string("field ") + name, present ? s.view() : "(absent)");
        const bool undecoded = email.GetHeaderFieldUndecoded(name, s);
        line(std::string("undecoded ") + name, undecoded ? s.view() : "(absent)");
    }
    email.get_Subject(s);
    line("subject", s.view());
    email.get_From(s);
    line("from", s.view());
    email.get_FromName(s);
    line("from name", s.view());
    email.get_FromAddress(s);
    line("from address", s.view());
    if (readDate) {
        email.get_EmailDateStr(s);
        line("date", s.view());
        line("date unix", std::to_string(email.GetDt()->GetAsUnixTime(false)));
    }
    const auto list = [&](const char* label, int count, bool (CkEmail::*name)(int, CkString&) const,
                          bool (CkEmail::*address)(int, CkString&) const) {
        line(std::string(label) + " count", std::to_string(count));
        for (int i = 0; i < count; ++i) {
            (email.*name)(i, s);
            line(std::string(label) + " name", s.view());
            (email.*address)(i, s);
            line(std::string(label) + " address", s.view());
        }
    };
    list("to", email.get_NumTo(), &CkEmail::GetToName, &CkEmail::GetToAddress);
    list("cc", email.get_NumCC(), &CkEmail::GetCCName, &CkEmail::GetCCAddress);
    list("bcc", email.get_NumBcc(), &CkEmail::GetBccName, &CkEmail::GetBccAddress);
    line("plain", email.GetPlainTextBody(s) ? s.view() : "(none)");
    line("html", email.GetHtmlBody(s) ? s.view() : "(none)");
    using TextAt = bool (CkEmail::*)(int, CkString&) const;
    using DataAt = bool (CkEmail::*)(int, CkByteData&) const;
    const auto items = [&](const std::string& label, int count,
                           std::initializer_list<std::pair<const char*, TextAt>> texts, DataAt dataAt) {
        line(label + " count", std::to_string(count));
        for (int i = 0; i < count; ++i) {
            for (const auto& [what, textAt] : texts) {
                (email.*textAt)(i, s);
                line(label + " " + what, s.view());
            }
            (email.*dataAt)(i, data);
            line(label + " data", data.view());
        }
    };
    items("related", email.get_NumRelatedItems(),
          {{"id", &CkEmail::GetRelatedContentID},
           {"location", &CkEmail::GetRelatedContentLocation},
           {"type", &CkEmail::GetRelatedContentType},
           {"name", &CkEmail::GetRelatedFilename}},
          &CkEmail::GetRelatedData);
    items("attachment", email.get_NumAttachments(),
          {{"id", &CkEmail::GetAttachmentContentID},
           {"name", &CkEmail::GetAttachmentFilename},
           {"type", &CkEmail::GetAttachmentContentType}},
          &CkEmail::GetAttachmentData);
    line("attached message count", std::to_string(email.get_NumAttachedMessages()));
    for (int i = 0; i < email.get_NumAttachedMessages(); ++i) {
        email.GetAttachedMessageBytes(i, data);
        line("attached message bytes", data.view());
        if (depth >= 3) continue;
        if (const std::unique_ptr<CkEmail> inner = email.GetAttachedMessage(i)) {
            out += "{\n" + emailReadings(*inner, readDate, depth + 1) + "}\n";
        } else {
            out += "(attached message does not parse)\n";
        }
    }
    return out;
}

struct Message {
    const char* name;
    std::string bytes;
};

// Plain, multipart, nested and broken messages, and messages the repair
// changes at the top (address and date fields), below it (parts of
// multipart/related, attached messages) or not at all; odd line ends, NUL
// bytes and envelope lines.
inline std::vector<Message> takeOverMessages() {
    const std::string nul(1, '\0');
    return {
        {"plain",
         "From: Ann <ann@example.com>\nTo: bob@example.com\nSubject: plain\n"
         "Date: Tue, 05 Mar 2002 14:30:00 +0100\n\nHello.\n"},
        {"plain, CR LF",
         "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: plain\r\n"
         "Date: Tue, 05 Mar 2002 14:30:00 +0100\r\n\r\nHello.\r\n"},
        {"multipart with attachment",
         "From: ann@example.com\r\nSubject: report\r\nDate: Wed, 06 Mar 2002 09:30:00 -0500\r\n"
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\npreamble\r\n--b1\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n\r\nSee attached.\r\n--b1\r\n"
         "Content-Type: application/pdf; name=\"r.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"r.pdf\"\r\n\r\nJVBERi0xLjQKAAEC/w==\r\n--b1--\r\nepilogue\r\n"},
        {"bad From, multipart body",
         "From: Ann Example ann@example.com\nTo: Bob <bob@example.com>, carol@example.com\n"
         "Subject: fix me\nContent-Type: multipart/alternative; boundary=x\n\n--x\n"
         "Content-Type: text/plain\n\nplain text\n--x\nContent-Type: text/html\n\n<p>html</p>\n--x--\n"},
        {"bad Date", "From: ann@example.com\nSubject: when\nDate: 5 Mar 2002 14:30\n\nbody\n"},
        {"8-bit header fields",
         "From: Ren\xc3\xa9 Dupont <rene@example.fr>\nTo: J\xfcrgen <j@example.de>\n"
         "Subject: Caf\xe9 cr\xe8me\nDate: Tue, 05 Mar 2002 14:30:00 +0100\n\nbody \xe9\n"},
        {"envelope line",
         "From ann@example.com Tue Mar  5 14:30:00 2002\nFrom: ann@example.com\n"
         "Subject: from mbox\n\nbody\n"},
        {"two envelope lines",
         "From a@b Tue Mar  5 14:30:00 2002\r\nFrom a@b Tue Mar  5 14:30:00 2002\r\n"
         "From: Ann ann@example.com\r\nSubject: twice\r\n\r\nbody\r\n"},
        {"obsolete From field first", "From : ann@example.com\nSubject: obsolete\n\nbody\n"},
        {"missing boundary end",
         "From: ann@example.com\nSubject: cut\nContent-Type: multipart/mixed; boundary=ZZ\n\n--ZZ\n"
         "Content-Type: text/plain\n\npart one\n--ZZ\nContent-Type: application/octet-stream\n"
         "Content-Disposition: attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf\n\nbinary-ish\n"},
        {"multipart without boundary", "From: ann@example.com\nContent-Type: multipart/mixed\n\nno parts here\n"},
        {"line without colon in the header",
         "Subject: odd\nFrom: Ann ann@example.com\nthis line has no colon\n"
         "Date: 5 Mar 2002\n\nbody\n"},
        {"header ended without empty line",
         "From: Ann ann@example.com\nDate: 5 Mar 2002\n body?\nnot a field\n"
         "more body\n"},
        {"header only", "From: Ann ann@example.com\nSubject: only a header"},
        {"CR-only line ends", "From: Ann ann@example.com\rSubject: cr\rDate: 5 Mar 2002 14:30\r\rbody\rline\r"},
        {"mixed line ends",
         "Subject: mixed\r\nFrom: Ann ann@example.com\nDate: 5 Mar 2002 14:30\r\n\r\n"
         "line1\nline2\r\n"},
        {"CR CR LF line ends", "From: Ann ann@example.com\r\r\nSubject: crcr\r\r\n\r\r\nbody\r\r\n"},
        {"NUL in the top header", "From: Ann" + nul + " <ann@example.com>\nSubject: a" + nul + "b\n\nbody\n"},
        {"NUL in a part header and a body",
         "From: ann@example.com\nContent-Type: multipart/mixed; boundary=q\n\n--q\nContent-Type: text/plain\n"
         "Content-Disposition: attachment; file" +
             nul + "name=\"n.txt\"\n\nbefore" + nul + "after\n--q--\n"},
        {"Apple Mail related parts",
         "From: =?utf-8?Q?J=C3=BCrgen?= <j@example.de>\nSubject: pic\nDate: Tue, 5 Mar 2002 14:30:00 +0100\n"
         "Content-Type: multipart/related; type=\"text/html\"; boundary=\"R\"\n\n--R\n"
         "Content-Type: text/html; charset=us-ascii\n\n<img src=\"cid:i1\">\n--R\n"
         "Content-Transfer-Encoding: base64\nContent-Disposition: inline; filename=\"i.png\"\n"
         "Content-Type: image/png; name=\"i.png\"\nContent-Id: <i1>\n\niVBORw0KGgo=\n--R--\n"},
        {"nested attached messages",
         "From: Bob <bob@example.org>\nSubject: Fwd\nContent-Type: multipart/mixed; boundary=\"o\"\n\n--o\n"
         "Content-Type: text/plain\n\nsee below\n--o\nContent-Type: message/rfc822\n\n"
         "From: Carol carol@example.org\nSubject: inner\nDate: 5-Mar-02 14:30\n"
         "Content-Type: multipart/mixed; boundary=i\n\n--i\nContent-Type: message/rfc822\n\n"
         "From: dave@example.org\nSubject: innermost\n\ndeep\n--i--\n--o\n"
         "Content-Type: message/rfc822; name=\"two.eml\"\nContent-Transfer-Encoding: base64\n\n"
         "RnJvbTogRGF2ZSA8ZGF2ZUBleGFtcGxlLm9yZz4NClN1YmplY3Q6IGlubmVyIHR3bw0KDQpib2R5\nIHR3bw0K\n--o--\n"},
        {"partial part",
         "From: ann@example.com\nSubject: partial\nContent-Type: multipart/mixed; boundary=p\n\n"
         "--p\nContent-Type: text/plain\n\ntext\n--p\nContent-Type: application/zip; name=a.zip\n"
         "Content-Transfer-Encoding: base64\nX-Apple-Content-Length: 12\n\n\n--p--\n"},
        {"no message", "this is no header line\n\nbody\n"},
        {"empty", ""},
    };
}

}  // namespace mimekit_test
