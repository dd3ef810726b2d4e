// Header text helpers of the MIME kit layer for callers that build or read
// header values themselves (the mail repair).
#pragma once

#include <string>
#include <string_view>

namespace mimekit {

// Unfolds a raw header text, decodes RFC 2047 words (also the loose forms:
// inside quotes, next to other text) and reads other 8-bit bytes as UTF-8
// where valid, else windows-1252. The result is UTF-8, trimmed.
std::string decodeHeaderText(std::string_view raw);

// UTF-8 text as RFC 2047 words ("=?UTF-8?B?...?=", blank-separated), usable
// as a display name; ASCII text without control characters is returned as it is.
std::string encodeHeaderWords(std::string_view utf8);

}  // namespace mimekit
