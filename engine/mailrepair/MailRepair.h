// Reading lines, normalising line ends, and repairing a parsed MIME entity
// before an e-mail is built from it; the address parser that the PST
// converter uses as well.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

class CkMime;

namespace QuorvelMIMEEngineCommon {

// Reads one line into the buffer (emptied first). A line ends at LF, at CR,
// or at CR LF; the line end is consumed, not stored. False at the end of the
// input when no byte was read.
bool readLine(std::istream& in, std::vector<char>& line);

// Appends the bytes up to the first empty line to out, each line followed by
// CR LF. CR bytes are copied as they are (CR LF comes out as CR CR LF); a
// last line without LF gets CR LF too. Callers read header fields only.
void toCrLf(const char* first, const char* last, std::vector<char>& out);

// repairMimeParts, then the address fields From, To, Cc, Bcc, Sender,
// Reply-To, then the Date field.
void repairMimeHeaders(CkMime& entity);

// Removes Content-Disposition from the direct sub-parts of a
// multipart/related entity, repairs attached messages (message/rfc822 parts)
// with repairMimeHeaders, and does both for every sub-part at any depth.
void repairMimeParts(CkMime& entity);

// Rebuilds the named address field of the entity as a valid RFC 5322
// address list; every entry (address-less ones and groups included) stays.
void repairAddressHeader(const char* name, CkMime& entity);

// Cuts an address list at the commas that stand outside double quotes,
// angle brackets and comments; empty pieces are dropped.
void splitOnComma(const wchar_t* text, std::vector<std::wstring>& out);

// Splits one address text into display name and address (both appended to).
void parseAddress(const std::wstring& text, std::wstring& name, std::wstring& address);

namespace detail {
// The address repair's text conversions: header bytes (UTF-8, read leniently)
// to wide text and back. ASCII text, the usual case, is widened or narrowed
// as it is; other text goes through the UTF-16 form and the converters. Both
// ways give the same result for ASCII.
std::wstring repairTextToWide(std::string_view utf8);
std::string repairTextToUtf8(const std::wstring& text);
}  // namespace detail

}  // namespace QuorvelMIMEEngineCommon
