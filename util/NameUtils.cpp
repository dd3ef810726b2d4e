#include "util/NameUtils.h"

namespace QuorvelMIMEEngineCommon {

std::wstring sanitizeItemName(std::wstring name) {
    constexpr std::size_t kMaxLength = 32;
    if (name.size() > kMaxLength) {
        name.resize(kMaxLength);
        name += L"...";
    }
    if (!name.empty() && name.front() == L'.') {
        name.insert(name.begin(), L'_');
    }
    for (wchar_t& c : name) {
        if (c == L':') {
            c = L'_';
        } else if (c == L'/') {
            c = L'\u2215';
        } else if ((c >= 0 && c < 0x20) || c == 0x7F) {
            // Names come from outside (subjects) and end up in file names.
            c = L'_';
        }
    }
    return name;
}

}  // namespace QuorvelMIMEEngineCommon
