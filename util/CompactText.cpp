#include "util/CompactText.h"

namespace QuorvelMIMEEngineCommon::compacttext {

void appendUnit(std::string& bytes, wchar_t unit) {
    auto value = static_cast<CodeUnit>(unit);
    while (value >= 0x80) {
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(0x80 | (value & 0x7F))));
        value = static_cast<CodeUnit>(value >> 7);
    }
    bytes.push_back(static_cast<char>(static_cast<unsigned char>(value)));
}

void append(std::string& bytes, std::wstring_view text) {
    for (const wchar_t unit : text) {
        appendUnit(bytes, unit);
    }
}

std::string fromWide(std::wstring_view text) {
    std::string bytes;
    std::size_t size = 0;
    for (auto value : text) {
        auto unit = static_cast<CodeUnit>(value);
        for (++size; unit >= 0x80; unit = static_cast<CodeUnit>(unit >> 7)) {
            ++size;
        }
    }
    bytes.reserve(size);
    append(bytes, text);
    return bytes;
}

void Reader::read(std::string_view bytes, std::wstring& out) {
    for (const char byte : bytes) {
        const auto bits = static_cast<unsigned char>(byte);
        m_value = static_cast<CodeUnit>(m_value | (static_cast<CodeUnit>(bits & 0x7F) << m_shift));
        if ((bits & 0x80) != 0) {
            m_shift += 7;
        } else {
            out.push_back(static_cast<wchar_t>(m_value));
            m_value = 0;
            m_shift = 0;
        }
    }
}

std::size_t unitCount(std::string_view bytes) {
    std::size_t units = 0;
    for (const char byte : bytes) {
        units += (static_cast<unsigned char>(byte) & 0x80) == 0 ? 1 : 0;
    }
    return units;
}

std::wstring toWide(std::string_view bytes) {
    std::wstring text;
    text.reserve(unitCount(bytes));
    Reader reader;
    reader.read(bytes, text);
    return text;
}

}  // namespace QuorvelMIMEEngineCommon::compacttext
