#include "util/TextCompare.h"

#include "util/Utf8.h"

#include <unicode/uchar.h>

#include <cstdint>

namespace QuorvelMIMEEngineCommon {

wchar_t toUpperInvariant(wchar_t c) {
    const auto v = static_cast<uint32_t>(c);
    if (v > 0x10FFFF) {
        return c;
    }
    return static_cast<wchar_t>(u_toupper(static_cast<UChar32>(v)));
}

std::wstring upperInvariant(const std::wstring& text) {
    std::wstring upper(text);
    for (wchar_t& c : upper) {
        c = toUpperInvariant(c);
    }
    return upper;
}

bool equalsIgnoreCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && toUpperInvariant(a[i]) != toUpperInvariant(b[i])) {
            return false;
        }
    }
    return true;
}

bool equalsIgnoreCase(std::string_view utf8a, std::string_view utf8b) {
    return equalsIgnoreCase(utf8ToWide(utf8a), utf8ToWide(utf8b));
}

bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace QuorvelMIMEEngineCommon
