#pragma once

#include <string>
#include <string_view>

namespace QuorvelMIMEEngineCommon {

// Case-insensitive equality of names and extensions: same number of
// characters, equal one by one after the simple Unicode upper-case mapping.
// Independent of the process locale.
bool equalsIgnoreCase(const std::wstring& a, const std::wstring& b);

// The same over UTF-8 bytes (compared as decoded characters).
bool equalsIgnoreCase(std::string_view utf8a, std::string_view utf8b);

// Equality of ASCII names (header field names, parameter names): only A-Z
// and a-z are folded; every other byte compares as it is.
bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b);

// The simple Unicode upper-case mapping of one character.
wchar_t toUpperInvariant(wchar_t c);

// Every character of text mapped by toUpperInvariant: the key under which
// names compare, so equalsIgnoreCase(a, b) holds exactly when
// upperInvariant(a) == upperInvariant(b) (for indexes keyed on names).
std::wstring upperInvariant(const std::wstring& text);

}  // namespace QuorvelMIMEEngineCommon
