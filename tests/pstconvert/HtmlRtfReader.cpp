#include "tests/pstconvert/HtmlRtfReader.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace pstconverttest {

namespace {

struct GroupState {
    bool skipped = false;   // inside a destination whose text is not HTML
    bool htmlTag = false;   // inside an \htmltag destination
    bool htmlRtf = false;   // \htmlrtf is on
    int fallbackCount = 1;  // \ucN
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    throw std::runtime_error("bad \\' escape");
}

class Reader {
public:
    explicit Reader(std::string_view rtf) : m_rtf(rtf) {}

    std::wstring read() {
        if (m_rtf.substr(0, 6) != "{\\rtf1") {
            throw std::runtime_error("not an RTF document");
        }
        while (m_pos < m_rtf.size()) {
            if (m_closed) {
                throw std::runtime_error("text after the document's last '}'");
            }
            const char c = m_rtf[m_pos++];
            if (c == '{') {
                m_stack.push_back(m_state);
                m_fallbackLeft = 0;
            } else if (c == '}') {
                if (m_stack.empty()) {
                    throw std::runtime_error("'}' without an open group");
                }
                m_state = m_stack.back();
                m_stack.pop_back();
                m_fallbackLeft = 0;
                m_closed = m_stack.empty();
            } else if (c == '\\') {
                controlToken();
            } else if (c != '\r' && c != '\n') {
                text(static_cast<unsigned char>(c));
            }
        }
        if (!m_closed) {
            throw std::runtime_error("a group is left open");
        }
        return joinSurrogates();
    }

private:
    void controlToken() {
        if (m_pos >= m_rtf.size()) {
            throw std::runtime_error("backslash at the end");
        }
        const char c = m_rtf[m_pos];
        if (!isLetter(c)) {
            ++m_pos;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                text(static_cast<unsigned char>(c));
                break;
            case '\'':
                if (m_pos + 2 > m_rtf.size()) {
                    throw std::runtime_error("short \\' escape");
                }
                text(static_cast<char16_t>(hexValue(m_rtf[m_pos]) * 16 + hexValue(m_rtf[m_pos + 1])));
                m_pos += 2;
                break;
            case '*':
                m_ignorable = true;
                break;
            case '\r':
            case '\n':
                emit(u"\r\n");
                break;
            default:
                break;
            }
            return;
        }
        std::string word;
        while (m_pos < m_rtf.size() && isLetter(m_rtf[m_pos])) {
            word += m_rtf[m_pos++];
        }
        bool hasParameter = false;
        long parameter = 0;
        bool negative = false;
        if (m_pos < m_rtf.size() && m_rtf[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        while (m_pos < m_rtf.size() && std::isdigit(static_cast<unsigned char>(m_rtf[m_pos]))) {
            hasParameter = true;
            parameter = parameter * 10 + (m_rtf[m_pos++] - '0');
        }
        if (negative) {
            parameter = -parameter;
        }
        if (m_pos < m_rtf.size() && m_rtf[m_pos] == ' ') {
            ++m_pos;  // the delimiter
        }
        controlWord(word, hasParameter, parameter);
    }

    void controlWord(const std::string& word, bool hasParameter, long parameter) {
        const bool ignorable = m_ignorable;
        m_ignorable = false;
        if (word == "htmltag") {
            m_state.htmlTag = true;
            return;
        }
        if (ignorable || word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info") {
            m_state.skipped = true;
            return;
        }
        if (word == "fromhtml" && parameter == 1) {
            m_fromHtml = true;
        } else if (word == "htmlrtf") {
            m_state.htmlRtf = !hasParameter || parameter != 0;
        } else if (word == "uc") {
            m_state.fallbackCount = static_cast<int>(parameter);
        } else if (word == "par" || word == "line") {
            emit(u"\r\n");
        } else if (word == "tab") {
            emit(u"\t");
        } else if (word == "u") {
            if (copying()) {
                m_out += static_cast<char16_t>(parameter < 0 ? parameter + 65536 : parameter);
            }
            m_fallbackLeft = m_state.fallbackCount;
            return;
        }
        m_fallbackLeft = 0;
    }

    bool copying() const { return !m_state.skipped && (m_state.htmlTag || !m_state.htmlRtf); }

    void emit(const std::u16string& s) {
        m_fallbackLeft = 0;
        if (copying()) {
            m_out += s;
        }
    }

    void text(char16_t c) {
        if (m_fallbackLeft > 0) {
            --m_fallbackLeft;
            return;
        }
        if (!copying()) {
            return;
        }
        if (!m_fromHtml) {
            throw std::runtime_error("text before \\fromhtml1");
        }
        m_out += c;
    }

    std::wstring joinSurrogates() const {
        std::wstring html;
        for (std::size_t i = 0; i < m_out.size(); ++i) {
            const char16_t c = m_out[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < m_out.size() && m_out[i + 1] >= 0xDC00 &&
                m_out[i + 1] <= 0xDFFF) {
                html += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (m_out[i + 1] - 0xDC00));
                ++i;
            } else {
                html += static_cast<wchar_t>(c);
            }
        }
        return html;
    }

    std::string_view m_rtf;
    std::size_t m_pos = 0;
    GroupState m_state;
    std::vector<GroupState> m_stack;
    bool m_ignorable = false;
    bool m_fromHtml = false;
    bool m_closed = false;
    int m_fallbackLeft = 0;
    std::u16string m_out;
};

}  // namespace

std::wstring deencapsulateHtml(std::string_view rtf) { return Reader(rtf).read(); }

}  // namespace pstconverttest
