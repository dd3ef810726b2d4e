// Address repair: an address field (From, To, Cc, ...) that is no valid
// RFC 5322 address list (obsolete forms and local parts without a domain
// count as valid) mended into one that holds the same addresses, written as
// they were; and the address parser that the PST converter uses as well.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CkMime;

namespace QuorvelMIMEEngineCommon {

// Mends the named address field of the entity. A single valid field stays
// byte-identical; several fields of the name become one. NUL and control
// characters are dropped, 8-bit names become RFC 2047 words, a comma goes
// between mailboxes written without one; addresses, groups and comments stay
// as written. A field that cannot be mended with every address it holds (an
// open quote or comment, raw ISO-2022 text, loose text readers take apart
// differently) stays as it was.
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
