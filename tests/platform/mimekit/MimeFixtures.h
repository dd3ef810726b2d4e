// Real-world-shaped messages for the MIME kit layer tests, written with LF
// line ends; withCrLf gives the CR LF form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mimekit_test {

inline std::string withCrLf(std::string_view lf) {
    std::string out;
    out.reserve(lf.size() + lf.size() / 16);
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct Fixture {
    std::string name;
    std::string bytes;
};

// An Apple Mail message: plain and HTML alternatives, the HTML with an inline
// image in multipart/related whose part carries a Content-Disposition.
inline const std::string kAppleRelated =
    "From: =?utf-8?Q?J=C3=BCrgen_M=C3=BCller?= <juergen@example.de>\n"
    "Content-Type: multipart/alternative;\n"
    "\tboundary=\"Apple-Mail=_A1\"\n"
    "Subject: =?utf-8?B?R3LDvMOfZSBhdXMgQmVybGlu?=\n"
    "Date: Tue, 5 Mar 2002 14:30:00 +0100\n"
    "To: Anna <anna@example.com>, \"Doe, John\" <john@example.com>\n"
    "Message-Id: <A1@example.de>\n"
    "Mime-Version: 1.0 (Apple Message framework v1283)\n"
    "\n"
    "\n"
    "--Apple-Mail=_A1\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "Content-Type: text/plain;\n"
    "\tcharset=utf-8\n"
    "\n"
    "Gr=C3=BC=C3=9Fe\n"
    "\n"
    "--Apple-Mail=_A1\n"
    "Content-Type: multipart/related;\n"
    "\ttype=\"text/html\";\n"
    "\tboundary=\"Apple-Mail=_B2\"\n"
    "\n"
    "\n"
    "--Apple-Mail=_B2\n"
    "Content-Transfer-Encoding: 7bit\n"
    "Content-Type: text/html;\n"
    "\tcharset=us-ascii\n"
    "\n"
    "<html><body>Hi <img src=\"cid:img1@example.de\"></body></html>\n"
    "--Apple-Mail=_B2\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: inline;\n"
    "\tfilename=dot.png\n"
    "Content-Type: image/png;\n"
    "\tname=\"dot.png\"\n"
    "Content-Id: <img1@example.de>\n"
    "\n"
    "iVBORw0KGgo=\n"
    "\n"
    "--Apple-Mail=_B2--\n"
    "\n"
    "--Apple-Mail=_A1--\n";

// A forward with two attached messages: one as it is, one base64-encoded.
inline std::string forwardedMessages() {
    return "From: Bob <bob@example.org>\n"
           "To: alice@example.org\n"
           "Subject: Fwd: two\n"
           "Date: Wed, 06 Mar 2002 09:30:00 -0500\n"
           "MIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\n"
           "\n"
           "This is a multi-part message in MIME format.\n"
           "--outer\n"
           "Content-Type: text/plain; charset=iso-8859-1\n"
           "Content-Transfer-Encoding: 8bit\n"
           "\n"
           "See below \xe9t\xe9.\n"
           "--outer\n"
           "Content-Type: message/rfc822\n"
           "Content-Disposition: inline\n"
           "\n"
           "From: Carol <carol@example.org>\n"
           "Subject: inner one\n"
           "Date: 5-Mar-02 14:30\n"
           "\n"
           "inner body one\n"
           "--outer\n"
           "Content-Type: message/rfc822; name=\"inner two.eml\"\n"
           "Content-Transfer-Encoding: base64\n"
           "Content-Disposition: attachment; filename=\"inner two.eml\"\n"
           "\n"
           // "From: Dave <dave@example.org>\r\nSubject: inner two\r\n\r\nbody two\r\n"
           "RnJvbTogRGF2ZSA8ZGF2ZUBleGFtcGxlLm9yZz4NClN1YmplY3Q6IGlubmVyIHR3bw0KDQpib2R5\n"
           "IHR3bw0K\n"
           "--outer--\n"
           "epilogue text\n";
}

// Broken: a header line without colon, a missing end boundary, bare 8-bit
// header bytes (windows-1252 in Subject, UTF-8 in From).
inline const std::string kBroken =
    "Subject: Caf\xe9 cr\xe8me\n"
    "From: Ren\xc3\xa9 <rene@example.fr>\n"
    "this line has no colon\n"
    "Content-Type: multipart/mixed; boundary=ZZ\n"
    "\n"
    "--ZZ\n"
    "Content-Type: text/plain\n"
    "\n"
    "part one\n"
    "--ZZ\n"
    "Content-Type: application/octet-stream\n"
    "Content-Disposition: attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf\n"
    "\n"
    "binary-ish\n";

inline const std::string kSimple =
    "From: a@example.com\n"
    "To: b@example.com\n"
    "Subject: hello\n"
    "Date: Thu, 01 Jan 1970 00:00:10 +0000\n"
    "\n"
    "Body line 1\n"
    "Body line 2\n";

inline std::vector<Fixture> allFixtures() {
    std::vector<Fixture> out = {
        {"apple_related_lf", kAppleRelated},
        {"forwarded_lf", forwardedMessages()},
        {"broken_lf", kBroken},
        {"simple_lf", kSimple},
    };
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::string name = out[i].name;
        name.replace(name.size() - 2, 2, "crlf");
        out.push_back({name, withCrLf(out[i].bytes)});
    }
    // Mixed line ends, a body with a NUL byte, a message without body.
    out.push_back({"mixed_eol", "Subject: mixed\r\nFrom: x@y\n\r\nline1\nline2\r\n"});
    out.push_back({"nul_in_body", std::string("Subject: nul\n\nbefore\0after\n", 27)});
    out.push_back({"header_only", "Subject: only a header\n"});
    return out;
}

}  // namespace mimekit_test
