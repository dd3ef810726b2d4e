#include "util/Utf8.h"

#include <cstdint>

namespace QuorvelMIMEEngineCommon {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isScalarValue(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string wideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const auto c = static_cast<uint32_t>(wc);
        appendUtf8(out, isScalarValue(c) ? static_cast<char32_t>(c) : kReplacement);
    }
    return out;
}

std::wstring utf8ToWide(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<uint8_t>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<wchar_t>(b0));
            ++i;
            continue;
        }
        std::size_t length = 0;
        uint32_t c = 0;
        uint32_t lower = 0x80;  // allowed range of the second byte
        uint32_t upper = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            c = b0 & 0x0F;
            if (b0 == 0xE0) lower = 0xA0;  // no overlong forms
            if (b0 == 0xED) upper = 0x9F;  // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            c = b0 & 0x07;
            if (b0 == 0xF0) lower = 0x90;  // no overlong forms
            if (b0 == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
        } else {
            out.push_back(static_cast<wchar_t>(kReplacement));
            ++i;
            continue;
        }
        // Consume the longest valid prefix; an incomplete sequence is one U+FFFD.
        std::size_t k = 1;
        for (; k < length && i + k < n; ++k) {
            const auto b = static_cast<uint8_t>(bytes[i + k]);
            const uint32_t lo = (k == 1) ? lower : 0x80;
            const uint32_t hi = (k == 1) ? upper : 0xBF;
            if (b < lo || b > hi) {
                break;
            }
            c = (c << 6) | (b & 0x3F);
        }
        if (k == length) {
            out.push_back(static_cast<wchar_t>(c));
        } else {
            out.push_back(static_cast<wchar_t>(kReplacement));
        }
        i += k;
    }
    return out;
}

std::wstring pathToWide(const boost::filesystem::path& path) { return utf8ToWide(path.string()); }

boost::filesystem::path wideToPath(const std::wstring& text) { return boost::filesystem::path(wideToUtf8(text)); }

}  // namespace QuorvelMIMEEngineCommon
