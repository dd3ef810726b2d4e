#include "platform/mimekit/CkString.h"

#include "platform/mimekit/CkStringArray.h"
#include "platform/mimekit/detail/Text.h"

#include <cstring>

CkString::CkString() = default;
CkString::CkString(std::string_view utf8) : m_utf8(utf8) {}
CkString::CkString(const CkString& other) : m_utf8(other.m_utf8) {}
CkString& CkString::operator=(const CkString& other) {
    if (this != &other) {
        m_utf8 = other.m_utf8;
        m_utf16Valid = false;
    }
    return *this;
}
CkString::~CkString() = default;

const char* CkString::getUtf8() const { return m_utf8.c_str(); }
const char* CkString::getAnsi() const { return m_utf8.c_str(); }
std::size_t CkString::getSizeUtf8() const { return m_utf8.size(); }

const char16_t* CkString::getUtf16() const {
    if (!m_utf16Valid) {
        m_utf16 = mimekit::detail::utf8ToUtf16(m_utf8);
        m_utf16Valid = true;
    }
    return m_utf16.c_str();
}

std::size_t CkString::getSizeUtf16() const {
    getUtf16();
    return m_utf16.size() * 2;
}

void CkString::clear() {
    m_utf8.clear();
    m_utf16Valid = false;
}

void CkString::append(const char* utf8) {
    if (utf8) m_utf8 += utf8;
    m_utf16Valid = false;
}

void CkString::appendUtf8(const char* utf8) { append(utf8); }

void CkString::appendN(const char* bytes, std::size_t size) {
    if (bytes && size) m_utf8.append(bytes, size);
    m_utf16Valid = false;
}

void CkString::setString(const char* utf8) {
    m_utf8 = utf8 ? utf8 : "";
    m_utf16Valid = false;
}

bool CkString::equalsIgnoreCase(const char* text) const {
    return mimekit::detail::equalsIgnoreCaseAscii(m_utf8, text ? text : "");
}

void CkString::trim() {
    m_utf8 = std::string(mimekit::detail::trimWhite(m_utf8));
    m_utf16Valid = false;
}

void CkString::trimSpacesAndTabs() {
    std::string_view v = m_utf8;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    m_utf8 = std::string(v);
    m_utf16Valid = false;
}

std::unique_ptr<CkStringArray> CkString::split(const char* delimiters, bool exceptDoubleQuoted, bool exceptEscaped,
                                               bool keepEmpty) const {
    auto out = std::make_unique<CkStringArray>();
    const std::string_view delims = delimiters ? delimiters : "";
    std::string piece;
    bool inQuote = false;
    auto emit = [&] {
        if (keepEmpty || !piece.empty()) out->AppendN(piece.data(), piece.size());
        piece.clear();
    };
    for (std::size_t i = 0; i < m_utf8.size(); ++i) {
        const char c = m_utf8[i];
        if (exceptEscaped && c == '\\' && i + 1 < m_utf8.size()) {
            piece.push_back(c);
            piece.push_back(m_utf8[++i]);
            continue;
        }
        if (exceptDoubleQuoted && c == '"') inQuote = !inQuote;
        if (!inQuote && delims.find(c) != std::string_view::npos) {
            emit();
            continue;
        }
        piece.push_back(c);
    }
    emit();
    return out;
}

std::string_view CkString::view() const { return m_utf8; }
