#pragma once

// The RTF body of a message with an HTML body: the HTML encapsulated in RTF,
// stored in the uncompressed form of the compressed-RTF container.
//
// The RTF text is ASCII: a fixed header ("{\rtf1\ansi\ansicpg0\fromhtml1\deff0",
// a font table of four fonts with \fcharset0, "\uc1\pard\plain\deftab360
// \f0\fs24"), the body, and a final "}". The body is made in one forward scan
// of the HTML with a stack of contexts (3 outside any html element, 2 inside
// HTML, 1 inside HEAD, 0 inside BODY, 4 inside a paragraph-class element); it
// builds no document tree and decodes no character entity.
// - Markup goes into ignorable groups "{\*\htmltagN <...>}" that a
//   de-encapsulating reader copies back; N combines the tag's class (high
//   bits), 8 for a closing tag and the context. Line breaks become
//   "{\*\htmltagN \par }", runs of white space "{\*\htmltag84 ...}" or
//   "{\*\htmltag240 ...}", and "{\*\htmltag64}" marks the place where no white
//   space follows.
// - Text inside BODY or a paragraph is plain RTF text that every RTF reader
//   shows; text elsewhere goes into "{\*\htmltagN ...}" groups with N = 240 OR
//   the context.
// - Escapes: '\', '{' and '}' get a backslash everywhere. In text, a
//   character from U+0080 on is "\uN ?" (N the UTF-16 code unit as a signed
//   16-bit number, two of them for a character above U+FFFF; "?" is the one
//   fallback character that \uc1 announces). Inside a tag it is "&#N;" (N
//   decimal), inside a STYLE element the CSS escape "\\hex " (an RTF-escaped
//   backslash). A value that is no Unicode scalar value is written as U+FFFD.
//   No byte of the RTF text is 0x80 or more.
// - STYLE, META, IMG, comments, "<!...>" markup and every tag name the scan
//   does not know are copied whole ("raw"): a comment to its "-->", a void
//   element (META, IMG, BR, ...) and a closing tag to their own '>', any other
//   element with its content up to its end tag, followed by a made-up end tag
//   group. An element whose end tag never comes ends after its first '>' (or
//   at the end of the text) without a made-up end tag. The search for end
//   tags scans each part of the text once per conversion, however many
//   elements lack theirs: the time grows with the text's length.
// - A known tag is scanned to its '>', or up to a '<', which then starts the
//   next tag.
//
// The container (value of PidTagRtfCompressed), little-endian: COMPSIZE
// (RAWSIZE + 12), RAWSIZE (the RTF text's size), COMPTYPE "MELA" (0x414C454D,
// uncompressed), CRC 0, then the RTF text without a terminator: 16 + RAWSIZE
// bytes in all.
//
// The encapsulation never fails: every wide text gives an RTF text; only a
// text too long for the container's 32-bit sizes is refused (length_error).
// The tables are built once, on first use, and only read afterwards, so every
// function may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// The RTF text that encapsulates `html` (code points, one per wide character).
std::string encapsulateHtmlInRtf(std::wstring_view html);

// The uncompressed container of `rtf`: the 16-byte header and the RTF bytes.
// Throws std::length_error when RAWSIZE + 12 would not fit in 32 bits.
std::vector<std::uint8_t> makeUncompressedRtf(std::string_view rtf);

// The scanning steps of encapsulateHtmlInRtf. Each takes the index of the
// first character to look at and leaves it on the first character it did not
// consume (html.size() when it consumed everything); each appends to `out`.

// Converts one tag, comment or raw element starting at the '<' at `index`
// into its groups. `contextStack` holds at least its first entry, 3, which is
// never removed.
void convertHtmlTag(std::wstring_view html, std::string& out, std::size_t& index,
                    std::vector<std::int32_t>& contextStack);

// Reads a tag name into `name`: "!" or "!--" at a '!', otherwise the
// characters up to white space, '<', '>' or `length`.
void readTagName(std::wstring_view html, std::wstring& name, std::size_t& index, std::size_t length);

// Moves `index` one past the next '>' whose two preceding characters are both
// '-', or to `length`.
void skipHtmlComment(std::wstring_view html, std::size_t& index, std::size_t length);

// Converts a run of spaces and tabs (with `newlines`, line breaks too: CR,
// LF or CR LF each give "\par ").
void appendRtfWhitespace(std::wstring_view html, std::string& out, std::size_t& index, bool newlines);

// Converts a run of text, stopping before a tab, a line break, a '<', a space
// that another space or a tab follows, and in a tag (`inTag`) before a '>'.
void appendRtfCharEscape(std::wstring_view html, std::string& out, std::size_t& index, bool inTag);

}  // namespace QuorvelMIMEEngineCommon
