#include "engine/pstconvert/HtmlToRtf.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace QuorvelMIMEEngineCommon {

static_assert(sizeof(wchar_t) == 4, "wide text holds one code point per character");

namespace {

// Context codes of the scan.
constexpr std::int32_t kInBody = 0;
constexpr std::int32_t kInHead = 1;
constexpr std::int32_t kInHtml = 2;
constexpr std::int32_t kOutsideHtml = 3;
constexpr std::int32_t kInParagraph = 4;

constexpr std::int32_t kClosingFlag = 8;
constexpr std::int32_t kTextGroupClass = 240;

// Tag numbers whose tag text is copied raw.
constexpr int kStyleNumber = 22;
constexpr int kMetaNumber = 23;
constexpr int kImgNumber = 36;
constexpr int kUnknownNumber = 39;

struct TagClass {
    std::int32_t tagClass;
    int number;
};

enum TagEndKind { EndsAfterComment = 0, EndsAtOwnGreater = 1, EndsAtEndTag = 2 };

const std::unordered_map<std::wstring, TagClass>& tagClassTable() {
    static const std::unordered_map<std::wstring, TagClass> table{
        {L"HTML", {16, 0}},    {L"BODY", {48, 2}},    {L"HEAD", {32, 1}},    {L"P", {64, 3}},
        {L"LI", {64, 37}},     {L"SPAN", {80, 5}},    {L"UL", {96, 6}},      {L"OL", {96, 7}},
        {L"TABLE", {96, 8}},   {L"THEAD", {96, 9}},   {L"TBODY", {96, 10}},  {L"TH", {64, 13}},
        {L"TR", {64, 12}},     {L"TD", {144, 11}},    {L"A", {80, 35}},      {L"B", {80, 25}},
        {L"I", {80, 26}},      {L"U", {80, 27}},      {L"CENTER", {80, 28}}, {L"SMALL", {80, 29}},
        {L"STRONG", {80, 30}}, {L"EM", {80, 31}},     {L"SUB", {80, 32}},    {L"SUP", {80, 33}},
        {L"STRIKE", {80, 34}}, {L"H1", {64, 21}},     {L"H2", {64, 21}},     {L"H3", {64, 21}},
        {L"H4", {64, 21}},     {L"H5", {64, 21}},     {L"H6", {64, 21}},     {L"DIV", {96, 15}},
        {L"BR", {112, 16}},    {L"PRE", {128, 17}},   {L"FONT", {144, 18}},  {L"TITLE", {176, 19}},
        {L"PLAIN", {192, 20}}, {L"STYLE", {240, 22}}, {L"META", {160, 23}},  {L"IMG", {80, 36}},
        {L"S", {240, 38}},
    };
    return table;
}

TagClass lookupTagClass(const std::wstring& upperName) {
    const auto& table = tagClassTable();
    const auto found = table.find(upperName);
    return found == table.end() ? TagClass{240, kUnknownNumber} : found->second;
}

TagEndKind lookupTagEndKind(const std::wstring& upperName) {
    static const std::unordered_map<std::wstring, TagEndKind> table{
        {L"!--", EndsAfterComment},      {L"!", EndsAtOwnGreater},      {L"AREA", EndsAtOwnGreater},
        {L"BASE", EndsAtOwnGreater},     {L"BR", EndsAtOwnGreater},     {L"COL", EndsAtOwnGreater},
        {L"EMBED", EndsAtOwnGreater},    {L"HR", EndsAtOwnGreater},     {L"IMG", EndsAtOwnGreater},
        {L"INPUT", EndsAtOwnGreater},    {L"KEYGEN", EndsAtOwnGreater}, {L"LINK", EndsAtOwnGreater},
        {L"MENUITEM", EndsAtOwnGreater}, {L"META", EndsAtOwnGreater},   {L"PARAM", EndsAtOwnGreater},
        {L"SOURCE", EndsAtOwnGreater},   {L"TRACK", EndsAtOwnGreater},  {L"WBR", EndsAtOwnGreater},
    };
    const auto found = table.find(upperName);
    return found == table.end() ? EndsAtEndTag : found->second;
}

// Tag names compare without regard to ASCII case; other letters stay as they are.
std::wstring upperAscii(std::wstring_view name) {
    std::wstring upper(name);
    for (wchar_t& c : upper) {
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        }
    }
    return upper;
}

// The character as an unsigned value (wchar_t is signed here).
char32_t codePointAt(std::wstring_view html, std::size_t index) {
    return static_cast<char32_t>(static_cast<std::uint32_t>(html[index]));
}

// A value that is no Unicode scalar value (a surrogate, or above U+10FFFF)
// cannot be written in any of the escapes: it stands as U+FFFD.
char32_t scalarValue(char32_t c) { return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? U'\uFFFD' : c; }

void appendNumber(std::string& out, long long value) { out += std::to_string(value); }

void appendGroupStart(std::string& out, std::int32_t code) {
    out += "\r\n{\\*\\htmltag";
    appendNumber(out, code);
}

// "\uN ?" for each UTF-16 code unit: N signed 16-bit, the fallback "?" that
// \uc1 makes every reader skip.
void appendUnicodeEscape(std::string& out, char32_t c) {
    const auto appendUnit = [&out](std::uint32_t unit) {
        out += "\\u";
        appendNumber(out, static_cast<std::int16_t>(static_cast<std::uint16_t>(unit)));
        out += " ?";
    };
    c = scalarValue(c);
    if (c > 0xFFFF) {
        const std::uint32_t v = c - 0x10000;
        appendUnit(0xD800 + (v >> 10));
        appendUnit(0xDC00 + (v & 0x3FF));
    } else {
        appendUnit(c);
    }
}

void appendCharacterReference(std::string& out, char32_t c) {
    out += "&#";
    appendNumber(out, scalarValue(c));
    out += ';';
}

bool isRtfReserved(char32_t c) { return c == U'\\' || c == U'{' || c == U'}'; }

// Copies html[from, to) of a raw tag: backslash and braces escaped, tab and line
// breaks as control words, ASCII as itself, the rest as "&#N;" or, in a
// STYLE element, as a CSS escape.
void appendRawText(std::wstring_view html, std::string& out, std::size_t from, std::size_t to, bool css) {
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = codePointAt(html, i);
        if (isRtfReserved(c)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\t') {
            out += "\\tab ";
        } else if (c == U'\n') {
            out += "\\par ";
        } else if (c == U'\r') {
            out += "\\par ";
            if (i + 1 < to && html[i + 1] == L'\n') {
                ++i;
            }
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (css) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(scalarValue(c)));
            out += "\\\\";
            out += hex;
            out += ' ';
        } else {
            appendCharacterReference(out, c);
        }
    }
}

// Where the raw copy of an opening tag ends.
struct RawEnd {
    std::size_t end;   // one past the last character of the group's text
    bool endTagFound;  // `end` is on the '<' of the element's end tag
};

// The end tags that the scans for the ends of raw elements meet.
//
// A scan moves from one position to the next by one character, over a
// comment ("<!--" to its "-->"), or over an end tag's "</" and name, which
// ends the scan when the name is the element's. Where it moves from a
// position does not depend on the element, so two scans that reach one
// position go on alike from there. The positions scanned are therefore
// recorded once per text, as paths: a path runs from the start that first
// needed it up to the first position that an earlier path holds (or to the
// end of the text), with the end tags met on it by upper-case name. A search
// follows the recorded paths instead of scanning again, so the elements that
// never meet their end tag cost one scan of the text in all, not one each.
class EndTagPaths {
public:
    explicit EndTagPaths(std::wstring_view html) : m_html(html) {}

    // The position of the '<' of the first end tag named upperName that a
    // scan from `from` meets, or npos when it meets none.
    std::size_t find(std::size_t from, const std::wstring& upperName) {
        const std::size_t length = m_html.size();
        if (from >= length) {
            return std::wstring_view::npos;
        }
        if (length >= std::numeric_limits<std::uint32_t>::max()) {
            return scan(from, upperName);  // too long to number its paths
        }
        if (m_pathAt.empty()) {
            m_pathAt.assign(length, 0);
        }
        if (m_pathAt[from] == 0) {
            record(from);
        }
        const auto named = m_endTags.find(upperName);
        std::size_t position = from;
        while (position < length) {
            const std::uint32_t path = m_pathAt[position];
            if (named != m_endTags.end()) {
                const auto& stops = named->second;
                const auto next = std::lower_bound(stops.begin(), stops.end(), Stop{path, position});
                if (next != stops.end() && next->path == path) {
                    return next->position;
                }
            }
            position = m_pathExit[path - 1];
        }
        return std::wstring_view::npos;
    }

private:
    struct Stop {
        std::uint32_t path;
        std::size_t position;
        bool operator<(const Stop& other) const {
            return path != other.path ? path < other.path : position < other.position;
        }
    };

    // The position after `position` on every scan that reaches it; `endTag`
    // gets the upper-case name when an end tag is there.
    std::size_t step(std::size_t position, std::optional<std::wstring>& endTag) const {
        const std::size_t length = m_html.size();
        endTag.reset();
        if (m_html[position] == L'<' && position + 3 < length && m_html[position + 1] == L'!' &&
            m_html[position + 2] == L'-' && m_html[position + 3] == L'-') {
            skipHtmlComment(m_html, position, length);
            return position;
        }
        if (m_html[position] == L'<' && position + 1 < length && m_html[position + 1] == L'/') {
            std::size_t after = position + 2;
            std::wstring name;
            readTagName(m_html, name, after, length);
            endTag = upperAscii(name);
            return after;
        }
        return position + 1;
    }

    // Scans from `from` until an earlier path or the end of the text.
    void record(std::size_t from) {
        const std::size_t length = m_html.size();
        const auto path = static_cast<std::uint32_t>(m_pathExit.size() + 1);
        std::optional<std::wstring> endTag;
        std::size_t position = from;
        while (position < length && m_pathAt[position] == 0) {
            m_pathAt[position] = path;
            const std::size_t next = step(position, endTag);
            if (endTag) {
                m_endTags[*endTag].push_back(Stop{path, position});
            }
            position = next;
        }
        m_pathExit.push_back(position);
    }

    std::size_t scan(std::size_t position, const std::wstring& upperName) const {
        std::optional<std::wstring> endTag;
        while (position < m_html.size()) {
            const std::size_t next = step(position, endTag);
            if (endTag && *endTag == upperName) {
                return position;
            }
            position = next;
        }
        return std::wstring_view::npos;
    }

    std::wstring_view m_html;
    std::vector<std::uint32_t> m_pathAt;  // per position: 1 + the index of the path holding it; 0 for none yet
    std::vector<std::size_t> m_pathExit;  // per path: the position after its last one
    std::unordered_map<std::wstring, std::vector<Stop>> m_endTags;  // by name; in path order, then position order
};

// Scans from `index` (just after the tag name) for the end of a raw element
// of the given kind.
RawEnd findRawEnd(std::wstring_view html, std::size_t index, TagEndKind kind, const std::wstring& upperName,
                  EndTagPaths& endTags) {
    const std::size_t length = html.size();
    std::size_t j = index;
    if (kind == EndsAfterComment) {
        skipHtmlComment(html, j, length);
        return {j, false};
    }
    while (j < length) {
        const wchar_t c = html[j];
        if (c == L'>') {
            ++j;
            if (kind == EndsAtOwnGreater || html[j - 2] == L'/') {
                return {j, false};  // a void element, or a self-closed one
            }
            // The first '>': the element ends here unless its end tag follows.
            const std::size_t endTag = endTags.find(j, upperName);
            return endTag == std::wstring_view::npos ? RawEnd{j, false} : RawEnd{endTag, true};
        }
        if (c == L'<' && j + 3 < length && html[j + 1] == L'!' && html[j + 2] == L'-' && html[j + 3] == L'-') {
            skipHtmlComment(html, j, length);
            continue;
        }
        if (c == L'<' && kind == EndsAtEndTag && j + 1 < length && html[j + 1] == L'/') {
            std::size_t k = j + 2;
            std::wstring endName;
            readTagName(html, endName, k, length);
            if (upperAscii(endName) == upperName) {
                return {j, true};
            }
            j = k;
            continue;
        }
        ++j;
    }
    // Neither a '>' nor the end tag: the element ends with the text.
    return {length, false};
}

// The raw form of a tag whose "<" is already written; `index` is just after
// the name.
void convertRawTag(std::wstring_view html, std::string& out, std::size_t& index, const std::wstring& name, bool closing,
                   std::int32_t code, bool css, EndTagPaths& endTags) {
    const std::size_t length = html.size();
    const std::wstring upperName = upperAscii(name);
    if (closing) {
        // A closing tag keeps its "/" and ends at its own '>'.
        out += '/';
        appendRawText(name, out, 0, name.size(), css);
        std::size_t j = index;
        while (j < length && html[j] != L'>') {
            ++j;
        }
        if (j < length) {
            ++j;
        }
        appendRawText(html, out, index, j, css);
        out += '}';
        index = j;
        return;
    }
    appendRawText(name, out, 0, name.size(), css);
    const RawEnd rawEnd = findRawEnd(html, index, lookupTagEndKind(upperName), upperName, endTags);
    appendRawText(html, out, index, rawEnd.end, css);
    index = rawEnd.end;
    out += '}';
    if (!rawEnd.endTagFound) {
        return;
    }
    appendGroupStart(out, code | kClosingFlag);
    out += " </";
    appendRawText(name, out, 0, name.size(), css);
    out += ">}";
    while (index < length && html[index] != L'>') {
        ++index;
    }
    if (index < length) {
        ++index;
    }
}

std::string rtfHeader() {
    return "{\\rtf1\\ansi\\ansicpg0\\fromhtml1\\deff0{\\fonttbl\r\n"
           "{\\f0\\fswiss\\fcharset0 Arial;}\r\n"
           "{\\f1\\fmodern\\fcharset0 Courier New;}\r\n"
           "{\\f2\\fnil\\fcharset0 Symbol;}\r\n"
           "{\\f3\\fmodern\\fcharset0 Courier New;}}\r\n"
           "\\uc1\\pard\\plain\\deftab360 \\f0\\fs24";
}

void appendLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

void readTagName(std::wstring_view html, std::wstring& name, std::size_t& index, std::size_t length) {
    if (index < length && html[index] == L'!') {
        ++index;
        name += L'!';
        if (length - index >= 3 && html[index] == L'-' && html[index + 1] == L'-') {
            index += 2;
            name += L"--";
        }
        return;
    }
    while (index < length) {
        const wchar_t c = html[index];
        if (std::iswspace(static_cast<std::wint_t>(c)) || c == L'<' || c == L'>') {
            break;
        }
        name += c;
        ++index;
    }
}

void skipHtmlComment(std::wstring_view html, std::size_t& index, std::size_t length) {
    while (index < length) {
        const bool end = html[index] == L'>' && index >= 2 && html[index - 1] == L'-' && html[index - 2] == L'-';
        ++index;
        if (end) {
            return;
        }
    }
}

void appendRtfWhitespace(std::wstring_view html, std::string& out, std::size_t& index, bool newlines) {
    const std::size_t length = html.size();
    while (index < length) {
        const wchar_t c = html[index];
        if (c == L'\t') {
            out += "\\tab ";
        } else if (c == L' ') {
            out += ' ';
        } else if (newlines && c == L'\n') {
            out += "\\par ";
        } else if (newlines && c == L'\r') {
            out += "\\par ";
            if (index + 1 < length && html[index + 1] == L'\n') {
                ++index;
            }
        } else {
            return;
        }
        ++index;
    }
}

void appendRtfCharEscape(std::wstring_view html, std::string& out, std::size_t& index, bool inTag) {
    const std::size_t length = html.size();
    while (index < length) {
        const char32_t c = codePointAt(html, index);
        if (c == U'\t' || c == U'\n' || c == U'\r' || c == U'<') {
            return;
        }
        if (c == U' ') {
            if (index + 1 < length && (html[index + 1] == L' ' || html[index + 1] == L'\t')) {
                return;  // the white-space run is converted on its own
            }
            out += ' ';
        } else if (c == U'>') {
            if (inTag) {
                return;
            }
            out += '>';
        } else if (isRtfReserved(c)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (inTag) {
            appendCharacterReference(out, c);
        } else {
            appendUnicodeEscape(out, c);
        }
        ++index;
    }
}

namespace {

void convertTag(std::wstring_view html, std::string& out, std::size_t& index, std::vector<std::int32_t>& contextStack,
                EndTagPaths& endTags) {
    const std::size_t length = html.size();
    const std::size_t start = index;
    const bool closing = start + 1 < length && html[start + 1] == L'/';
    index = start + (closing ? 2 : 1);

    std::wstring name;
    readTagName(html, name, index, length);
    const TagClass tag = lookupTagClass(upperAscii(name));

    // The context stack follows HTML, HEAD, BODY and paragraph-class tags.
    const std::int32_t before = contextStack.back();
    std::int32_t context = -1;
    switch (tag.tagClass) {
    case 16:
        context = kInHtml;
        break;
    case 32:
        context = kInHead;
        break;
    case 48:
        context = kInBody;
        break;
    case 64:
        context = kInParagraph;
        break;
    default:
        break;
    }
    if (context >= 0) {
        if (!closing) {
            contextStack.push_back(context);
        } else if (contextStack.back() == context) {
            contextStack.pop_back();
        }
    }
    const std::int32_t value = closing ? contextStack.back() - (tag.tagClass == 32 ? 1 : 0) : before;
    const std::int32_t code = tag.tagClass | (closing ? kClosingFlag : 0) | value;

    appendGroupStart(out, code);
    out += " <";
    if (tag.number == kStyleNumber || tag.number == kMetaNumber || tag.number == kImgNumber ||
        tag.number == kUnknownNumber) {
        convertRawTag(html, out, index, name, closing, code, tag.number == kStyleNumber, endTags);
        return;
    }

    // Normal form: the tag's whole text, its "/" and name included, up to its
    // '>' or up to a '<', which is left for the next tag.
    index = start + 1;
    while (index < length && html[index] != L'<' && html[index] != L'>') {
        appendRtfWhitespace(html, out, index, true);
        appendRtfCharEscape(html, out, index, true);
    }
    if (index < length && html[index] == L'>') {
        out += '>';
        ++index;
    }
    out += '}';
}

}  // namespace

void convertHtmlTag(std::wstring_view html, std::string& out, std::size_t& index,
                    std::vector<std::int32_t>& contextStack) {
    EndTagPaths endTags(html);
    convertTag(html, out, index, contextStack, endTags);
}

std::string encapsulateHtmlInRtf(std::wstring_view html) {
    const std::size_t length = html.size();
    std::string rtf = rtfHeader();
    rtf.reserve(rtf.size() + 2 * length + 1);
    std::string& body = rtf;
    std::vector<std::int32_t> contextStack{kOutsideHtml};
    EndTagPaths endTags(html);
    std::size_t index = 0;
    while (index < length) {
        const wchar_t c = html[index];
        if (c == L'\n' || c == L'\r') {
            ++index;
            if (c == L'\r' && index < length && html[index] == L'\n') {
                ++index;
            }
            appendGroupStart(body, contextStack.back());
            body += " \\par }";
            continue;
        }
        if (c == L'<') {
            convertTag(html, body, index, contextStack, endTags);
        } else if (c != L'\t' && c != L' ') {
            const std::int32_t context = contextStack.back();
            if (context == kInBody || context == kInParagraph) {
                appendRtfCharEscape(html, body, index, false);
            } else {
                std::string text;
                appendRtfCharEscape(html, text, index, false);
                appendGroupStart(body, context | kTextGroupClass);
                body += ' ';
                body += text;
                body += '}';
            }
        }
        std::string whitespace;
        appendRtfWhitespace(html, whitespace, index, false);
        if (whitespace.empty()) {
            body += "{\\*\\htmltag64}";
        } else {
            appendGroupStart(body, contextStack.back() == kInParagraph ? 84 : kTextGroupClass);
            body += ' ';
            body += whitespace;
            body += '}';
        }
    }
    rtf += '}';
    return rtf;
}

std::vector<std::uint8_t> makeUncompressedRtf(std::string_view rtf) {
    if (rtf.size() > std::numeric_limits<std::uint32_t>::max() - 12) {
        throw std::length_error("makeUncompressedRtf: the RTF text does not fit the container's 32-bit sizes");
    }
    const auto rawSize = static_cast<std::uint32_t>(rtf.size());
    std::vector<std::uint8_t> out;
    out.reserve(16 + rtf.size());
    appendLittleEndian32(out, rawSize + 12);
    appendLittleEndian32(out, rawSize);
    out.insert(out.end(), {'M', 'E', 'L', 'A'});
    appendLittleEndian32(out, 0);
    out.insert(out.end(), rtf.begin(), rtf.end());
    return out;
}

}  // namespace QuorvelMIMEEngineCommon
