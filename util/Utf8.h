#pragma once

#include <boost/filesystem/path.hpp>

#include <string>
#include <string_view>

namespace QuorvelMIMEEngineCommon {

// The one way between wide text and file-system paths. Paths are narrow
// UTF-8 bytes; these helpers never throw (beyond allocation failure) and
// never depend on the process locale.
//
// Never build a boost::filesystem::path from a std::wstring directly: that
// goes through the locale's conversion facet, which depends on LANG/LC_ALL.

// Wide text as UTF-8. A value that is no Unicode scalar value (a surrogate,
// or above U+10FFFF) becomes U+FFFD.
std::string wideToUtf8(const std::wstring& text);

// UTF-8 bytes as wide text. Every ill-formed sequence becomes U+FFFD, so a
// file name with invalid bytes still has a display name; file access keeps
// using the original bytes.
std::wstring utf8ToWide(std::string_view bytes);

// Appends the UTF-8 form of one code point (the caller passes a scalar value).
void appendUtf8(std::string& out, char32_t c);

// A path's bytes as wide text (display use).
std::wstring pathToWide(const boost::filesystem::path& path);

// Wide text as a path (its UTF-8 bytes).
boost::filesystem::path wideToPath(const std::wstring& text);

}  // namespace QuorvelMIMEEngineCommon
