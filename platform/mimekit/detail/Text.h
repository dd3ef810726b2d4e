// Byte and text helpers of the MIME kit layer: UTF-8 checks, the
// windows-1252 fallback, charset conversion through ICU, RFC 2047 and
// RFC 2231 decoding, and header value formatting.
#pragma once

#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mimekit::detail {

using QuorvelMIMEEngineCommon::appendUtf8;

bool isValidUtf8(std::string_view bytes);

// Reads bytes as UTF-8 where they form valid UTF-8 sequences and every other
// byte as windows-1252, so no byte is ever dropped.
std::string lenientUtf8(std::string_view bytes);

// windows-1252 (also used for ISO-8859-1, as mail readers do) to UTF-8.
std::string windows1252ToUtf8(std::string_view bytes);

// Converts text in the named charset to UTF-8. A missing or unknown charset
// falls back to UTF-8 when valid, else windows-1252.
std::string charsetToUtf8(std::string_view bytes, std::string_view charset);

// UTF-8 to UTF-16 code units; invalid bytes read as windows-1252.
std::u16string utf8ToUtf16(std::string_view utf8);

// Removes the line ends of folded header lines (CR LF or LF followed by white
// space keep the white space) and any trailing line end.
std::string unfold(std::string_view raw);

// Trims blanks, tabs, CR and LF at both ends.
std::string_view trimWhite(std::string_view text);

// Decodes RFC 2047 encoded words anywhere in the text (also inside quotes and
// directly next to other text); white space between two encoded words goes.
// Bytes outside encoded words are read with lenientUtf8.
std::string decodeRfc2047(std::string_view raw);

// Unfolds, decodes and trims a raw header value.
std::string decodeHeaderValue(std::string_view raw);

// Encodes UTF-8 text as RFC 2047 encoded words ("=?UTF-8?B?...?="), each at
// most 75 characters, separated by blanks. ASCII text without control
// characters comes back unchanged.
std::string encodeHeaderText(std::string_view utf8);

// True when the text holds only printable ASCII, blanks and tabs.
bool isPlainAscii(std::string_view text);

// Replaces every run of CR and LF characters by one blank, so the text can
// never start a new header line.
std::string flattenLineBreaks(std::string_view text);

// "Name: value" with the value folded at blanks outside double quotes so
// that lines stay near 78 characters, every line ended by eol.
std::string formatHeaderField(std::string_view name, std::string_view value, std::string_view eol);

// Parameters of a structured header value (Content-Type, Content-Disposition):
// names in lower case, values decoded (RFC 2231 with charset and
// continuations, else RFC 2047, else lenient UTF-8).
std::map<std::string, std::string> parseHeaderParameters(std::string_view rawValue);

// The part of a structured header value before its first ';', trimmed and in
// lower case ("text/plain", "attachment").
std::string headerMainValue(std::string_view rawValue);

std::string toLowerAscii(std::string_view text);
using QuorvelMIMEEngineCommon::equalsIgnoreCaseAscii;

// Transfer decoding helpers (lenient).
std::string decodeBase64(std::string_view text);
std::string decodeQuotedPrintable(std::string_view text, bool headerForm);
std::string encodeBase64(std::string_view bytes);

}  // namespace mimekit::detail
