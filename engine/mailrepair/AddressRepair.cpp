#include "engine/mailrepair/AddressRepair.h"

#include "util/TextConversion.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "platform/mimekit/HeaderText.h"

#include <cctype>
#include <cwctype>
#include <algorithm>
#include <optional>
#include <string_view>

namespace QuorvelMIMEEngineCommon {

namespace {

// ---------------------------------------------------------------- text helpers

std::string trimmed(std::string_view s) {
    auto isTrim = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isTrim(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isTrim(s.back())) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

bool isAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- reading

bool isAtext(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
        return true;
    }
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool isFws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A byte no header text may hold: NUL, the other control characters but tab
// and the line ends, and DEL.
bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && !isFws(c)) || u == 0x7f;
}

// Printable ASCII: what may stand in quoted strings, comments and quoted pairs.
bool isVisible(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f;
}

// Reads an address list as RFC 5322 gives it, the obsolete forms included
// (comments and folding anywhere, quoted and dotted local parts, source
// routes, groups, empty list entries, phrases with dots) and local parts
// without a domain. Gives every address it finds as written, comments and
// blanks left out ("local@domain", quotes kept).
class StrictReader {
public:
    explicit StrictReader(std::string_view text) : m_s(text) {}

    bool addressList(std::vector<std::string>& addresses) {
        for (;;) {
            if (!skipCfws()) {
                return false;
            }
            if (!atEnd() && peek() != ',' && !address(addresses)) {
                return false;
            }
            if (!skipCfws()) {
                return false;
            }
            if (atEnd()) {
                return true;
            }
            if (peek() != ',') {
                return false;
            }
            ++m_i;
        }
    }

    // One mailbox and nothing after it but blanks and comments; on failure
    // the list is left as it was.
    bool singleMailbox(std::vector<std::string>& addresses) {
        const std::size_t count = addresses.size();
        if (mailbox(addresses) && skipCfws() && atEnd()) {
            return true;
        }
        addresses.resize(count);
        return false;
    }

    // "<", a route, an address and ">", nothing else around it but blanks
    // and comments; on failure the list is left as it was.
    bool singleAngleAddress(std::vector<std::string>& addresses) {
        const std::size_t count = addresses.size();
        if (angleAddr(addresses) && atEnd()) {
            return true;
        }
        addresses.resize(count);
        return false;
    }

    // Words, dots, blanks and comments only.
    bool singlePhrase() { return phrase() && atEnd(); }

private:
    bool atEnd() const { return m_i >= m_s.size(); }
    char peek() const { return m_s[m_i]; }

    bool skipCfws() {
        while (!atEnd()) {
            if (isFws(peek())) {
                ++m_i;
            } else if (peek() == '(') {
                if (!comment()) {
                    return false;
                }
            } else {
                break;
            }
        }
        return true;
    }

    bool comment() {
        int depth = 0;
        for (; !atEnd(); ++m_i) {
            const char c = peek();
            if (c == '\\') {
                if (++m_i >= m_s.size() || !(isVisible(peek()) || peek() == ' ' || peek() == '\t')) {
                    return false;
                }
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) {
                    ++m_i;
                    return true;
                }
            } else if (!isVisible(c) && !isFws(c)) {
                return false;
            }
        }
        return false;
    }

    // A word (atom or quoted string) with the blanks and comments around it;
    // its text without them goes to out.
    bool word(std::string& out) {
        const std::size_t start = m_i;
        if (!skipCfws()) {
            return false;
        }
        if (!atEnd() && peek() == '"') {
            const std::size_t open = m_i++;
            for (;; ++m_i) {
                if (atEnd()) {
                    return false;
                }
                const char c = peek();
                if (c == '"') {
                    break;
                }
                if (c == '\\') {
                    if (++m_i >= m_s.size() || !(isVisible(peek()) || peek() == ' ' || peek() == '\t')) {
                        return false;
                    }
                } else if (!isVisible(c) && !isFws(c)) {
                    return false;
                }
            }
            ++m_i;
            out.append(m_s.substr(open, m_i - open));
        } else {
            const std::size_t first = m_i;
            while (!atEnd() && isAtext(peek())) {
                ++m_i;
            }
            if (m_i == first) {
                m_i = start;
                return false;
            }
            out.append(m_s.substr(first, m_i - first));
        }
        return skipCfws();
    }

    // word *(word / "." / CFWS)
    bool phrase() {
        std::string ignored;
        if (!word(ignored)) {
            return false;
        }
        for (;;) {
            if (!atEnd() && peek() == '.') {
                ++m_i;
                continue;
            }
            const std::size_t at = m_i;
            if (!word(ignored)) {
                m_i = at;
                return skipCfws();
            }
        }
    }

    // word *("." word); one local part or one domain.
    bool dottedWords(std::string& out) {
        if (!word(out)) {
            return false;
        }
        while (!atEnd() && peek() == '.') {
            ++m_i;
            out.push_back('.');
            if (!word(out)) {
                return false;
            }
        }
        return true;
    }

    bool domain(std::string& out) {
        if (!skipCfws()) {
            return false;
        }
        if (!atEnd() && peek() == '[') {
            const std::size_t open = m_i;
            for (++m_i; !atEnd() && peek() != ']'; ++m_i) {
                const char c = peek();
                if (c == '[' || c == '\\' || (!isVisible(c) && !isFws(c))) {
                    return false;
                }
            }
            if (atEnd()) {
                return false;
            }
            ++m_i;
            for (char c : m_s.substr(open, m_i - open)) {
                if (!isFws(c)) {
                    out.push_back(c);
                }
            }
            return skipCfws();
        }
        return dottedWords(out);
    }

    // local-part ["@" domain]
    bool addrSpec(std::vector<std::string>& addresses) {
        std::string address;
        if (!dottedWords(address)) {
            return false;
        }
        if (!atEnd() && peek() == '@') {
            ++m_i;
            address.push_back('@');
            if (!domain(address)) {
                return false;
            }
        }
        addresses.push_back(address);
        return true;
    }

    // [CFWS] "<" [route ":"] addr-spec ">" [CFWS]
    bool angleAddr(std::vector<std::string>& addresses) {
        if (!skipCfws() || atEnd() || peek() != '<') {
            return false;
        }
        ++m_i;
        const std::size_t afterOpen = m_i;
        // An obsolete source route: "@a.example,@b.example:".
        if (skipCfws() && !atEnd() && (peek() == '@' || peek() == ',')) {
            std::string ignored;
            for (;;) {
                if (!skipCfws()) {
                    return false;
                }
                if (!atEnd() && peek() == ',') {
                    ++m_i;
                    continue;
                }
                if (atEnd() || peek() != '@') {
                    break;
                }
                ++m_i;
                if (!domain(ignored)) {
                    return false;
                }
            }
            if (atEnd() || peek() != ':') {
                return false;
            }
            ++m_i;
        } else {
            m_i = afterOpen;
        }
        if (!addrSpec(addresses) || atEnd() || peek() != '>') {
            return false;
        }
        ++m_i;
        return skipCfws();
    }

    bool mailbox(std::vector<std::string>& addresses) {
        const std::size_t start = m_i;
        const std::size_t count = addresses.size();
        if (angleAddr(addresses)) {
            return true;
        }
        m_i = start;
        addresses.resize(count);
        if (phrase() && angleAddr(addresses)) {
            return true;
        }
        m_i = start;
        addresses.resize(count);
        return addrSpec(addresses);
    }

    // A mailbox that the list reads on to its end: ',' or ';' or the end.
    bool listMailbox(std::vector<std::string>& addresses) {
        return mailbox(addresses) && skipCfws() && (atEnd() || peek() == ',' || peek() == ';');
    }

    bool address(std::vector<std::string>& addresses) {
        const std::size_t start = m_i;
        const std::size_t count = addresses.size();
        if (phrase() && !atEnd() && peek() == ':') {
            ++m_i;
            // The members: mailboxes, empty entries, blanks and comments.
            for (;;) {
                if (!skipCfws() || atEnd()) {
                    return false;
                }
                if (peek() == ';') {
                    ++m_i;
                    return skipCfws();
                }
                if (peek() == ',') {
                    ++m_i;
                    continue;
                }
                if (!listMailbox(addresses)) {
                    return false;
                }
            }
        }
        m_i = start;
        addresses.resize(count);
        return listMailbox(addresses) && (atEnd() || peek() == ',');
    }

    std::string_view m_s;
    std::size_t m_i = 0;
};

// The addresses of a valid address list; nothing when it is not one.
std::optional<std::vector<std::string>> strictAddresses(std::string_view text) {
    std::vector<std::string> addresses;
    if (!isAscii(text) || !StrictReader(text).addressList(addresses)) {
        return std::nullopt;
    }
    for (char c : text) {
        if (isControl(c)) {
            return std::nullopt;
        }
    }
    return addresses;
}

// ---------------------------------------------------------------- mending

std::string quotedString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A display name as RFC 5322 words: atoms when it is made of them (and of
// dots), a quoted string otherwise, RFC 2047 words when it is not ASCII. A
// name whose text holds list punctuation gets its words in double quotes as
// well, so that a reader that decodes the words before it reads the list
// (as many do) still finds one name there and not two entries.
std::string formatPhrase(const std::string& name) {
    const bool specials = name.find_first_of("()<>[]:;@\\,\"") != std::string::npos;
    if (!isAscii(name)) {
        const std::string words = mimekit::encodeHeaderWords(name);
        return specials ? "\"" + words + "\"" : words;
    }
    bool atoms = !name.empty() && name.find("=?") == std::string::npos && name.front() != '.';
    for (char c : name) {
        if (c != ' ' && c != '.' && !isAtext(c)) {
            atoms = false;
        }
    }
    return atoms ? name : quotedString(name);
}

// Tracks double quotes, comments and angle brackets along a field.
struct Nesting {
    bool quoted = false;
    int comment = 0;
    bool angle = false;
    bool escaped = false;

    // Takes the next byte; true when it stands at the top level (outside
    // quotes, comments and brackets) and is no bracket, quote or comment
    // mark itself.
    bool top(char c) {
        if (escaped) {
            escaped = false;
            return false;
        }
        if (c == '\\' && (quoted || comment > 0)) {
            escaped = true;
            return false;
        }
        if (quoted) {
            quoted = c != '"';
            return false;
        }
        if (comment > 0) {
            comment += c == '(' ? 1 : c == ')' ? -1 : 0;
            return false;
        }
        if (angle) {
            angle = c != '>';
            return false;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            comment = 1;
        } else if (c == '<') {
            angle = true;
        } else {
            return true;
        }
        return false;
    }

    bool closed() const { return !quoted && comment == 0 && !angle && !escaped; }
};

struct Entry {
    bool group = false;
    std::string text;                  // a mailbox, or the group's name
    std::vector<std::string> members;  // the group's mailboxes
};

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Cuts a field into entries at the commas of the top level, at semicolons
// outside groups (some mail programs separate entries with them) and after a
// ">" that more text follows without a comma. Nothing when a quote, comment
// or bracket stays open.
std::optional<std::vector<Entry>> cutEntries(std::string_view text) {
    std::vector<Entry> entries;
    Entry current;
    bool inGroup = false;
    std::string piece;
    Nesting nesting;
    bool afterAngle = false;
    auto endPiece = [&] {
        if (inGroup) {
            if (!blank(piece)) {
                current.members.push_back(piece);
            }
        } else if (!blank(piece)) {
            current.text = piece;
            entries.push_back(current);
            current = Entry();
        }
        piece.clear();
        afterAngle = false;
    };
    for (char c : text) {
        if (afterAngle && nesting.closed() && !isFws(c) && c != '(' && c != ',' && c != ';') {
            // "A <a@x> B <b@x>": the next mailbox starts without a comma.
            endPiece();
        }
        const bool wasAngle = nesting.angle;
        if (!nesting.top(c)) {
            piece.push_back(c);
            if (wasAngle && !nesting.angle) {
                afterAngle = true;
            }
            continue;
        }
        if (c == ',' || (c == ';' && !inGroup)) {
            endPiece();
            continue;
        }
        if (c == ';') {
            endPiece();
            entries.push_back(current);
            current = Entry();
            inGroup = false;
            continue;
        }
        if (c == ':' && !inGroup && piece.find('@') == std::string::npos && piece.find('<') == std::string::npos) {
            current.group = true;
            current.text = piece;
            inGroup = true;
            piece.clear();
            continue;
        }
        piece.push_back(c);
    }
    if (!nesting.closed() || inGroup) {
        return std::nullopt;
    }
    endPiece();
    return entries;
}

// The display name of a mailbox or group in its mended form: its words (the
// quoted ones without their quotes), its blanks made single, its comments
// kept after it as they were. Nothing when the name holds what no name may
// hold (an at sign, brackets, a colon, a stray parenthesis: text that readers
// take as an address, a group or a comment) or a comment that is not ASCII.
std::optional<std::string> mendedName(std::string_view raw) {
    std::string words;
    std::string comments;
    bool space = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (isFws(c)) {
            space = !words.empty();
            continue;
        }
        if (c == '(') {
            const std::size_t start = i;
            int depth = 0;
            for (; i < raw.size(); ++i) {
                if (raw[i] == '\\') {
                    ++i;
                } else if (raw[i] == '(') {
                    ++depth;
                } else if (raw[i] == ')' && --depth == 0) {
                    break;
                }
            }
            const std::string_view comment = raw.substr(start, i + 1 - start);
            if (!isAscii(comment)) {
                return std::nullopt;
            }
            comments += " ";
            comments += comment;
            continue;
        }
        if (space) {
            words.push_back(' ');
            space = false;
        }
        if (c == '"') {
            for (++i; i < raw.size() && raw[i] != '"'; ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size()) {
                    ++i;
                }
                words.push_back(raw[i]);
            }
            continue;
        }
        if (std::string_view("<>[]:;@\\,)").find(c) != std::string_view::npos) {
            return std::nullopt;
        }
        words.push_back(c);
    }
    const std::string text = trimmed(mimekit::decodeHeaderText(words));
    // Decoding takes no at sign out of a name: where it does, an "=?" and a
    // "?=" far apart were read as one word, and the text between them (an
    // address written in the name among it) would be lost.
    if (std::count(text.begin(), text.end(), '@') < std::count(words.begin(), words.end(), '@')) {
        return std::nullopt;
    }
    if (text.empty()) {
        return comments.empty() ? std::optional<std::string>() : std::optional<std::string>(comments.substr(1));
    }
    return formatPhrase(text) + comments;
}

// One mailbox in its mended form, its address kept as written; the
// addresses go to the list. Nothing when it cannot be mended.
std::optional<std::string> mendedMailbox(const std::string& raw, std::vector<std::string>& addresses) {
    const std::string text = trimmed(raw);
    if (StrictReader(text).singleMailbox(addresses)) {
        return text;
    }
    // The name before the brackets is mended; the brackets must hold a
    // valid address.
    Nesting nesting;
    std::size_t open = std::string::npos;
    for (std::size_t i = 0; i < text.size() && open == std::string::npos; ++i) {
        if (!nesting.top(text[i]) && nesting.angle) {
            open = i;
        }
    }
    if (open == std::string::npos) {
        return std::nullopt;
    }
    const std::string angle = text.substr(open);
    if (!StrictReader(angle).singleAngleAddress(addresses)) {
        return std::nullopt;
    }
    const std::string_view name = std::string_view(text).substr(0, open);
    if (blank(name)) {
        return angle;
    }
    const std::optional<std::string> mended = mendedName(name);
    if (!mended) {
        return std::nullopt;
    }
    return *mended + " " + angle;
}

// The field rebuilt with the same addresses, as written; nothing when that
// cannot be done.
std::optional<std::string> mendedField(std::string_view text) {
    const std::optional<std::vector<Entry>> entries = cutEntries(text);
    if (!entries) {
        return std::nullopt;
    }
    std::vector<std::string> addresses;
    std::string out;
    for (const Entry& entry : *entries) {
        std::string item;
        if (entry.group) {
            std::optional<std::string> name = mendedName(entry.text);
            if (!name || !StrictReader(*name).singlePhrase()) {
                return std::nullopt;
            }
            item = *name + ":";
            bool first = true;
            for (const std::string& member : entry.members) {
                const std::optional<std::string> mailbox = mendedMailbox(member, addresses);
                if (!mailbox) {
                    return std::nullopt;
                }
                item += first ? " " : ", ";
                item += *mailbox;
                first = false;
            }
            item += ";";
        } else {
            const std::optional<std::string> mailbox = mendedMailbox(entry.text, addresses);
            if (!mailbox) {
                return std::nullopt;
            }
            item = *mailbox;
        }
        if (!out.empty()) {
            out += ", ";
        }
        out += item;
    }
    // What was rebuilt must read as a valid list holding the same addresses.
    std::optional<std::vector<std::string>> check = strictAddresses(out);
    if (out.empty() || !check) {
        return std::nullopt;
    }
    std::sort(check->begin(), check->end());
    std::sort(addresses.begin(), addresses.end());
    if (*check != addresses) {
        return std::nullopt;
    }
    return out;
}

// Follows double quotes and comments while an address text is walked
// (escaped characters are passed over by the caller).
struct QuotesAndComments {
    bool quoted = false;
    int comment = 0;

    // Takes the next character; true when it stands outside quotes and
    // comments and opens neither.
    bool outside(wchar_t c) {
        if (quoted) {
            quoted = c != L'"';
            return false;
        }
        if (comment > 0) {
            comment += c == L'(' ? 1 : c == L')' ? -1 : 0;
            return false;
        }
        if (c == L'"') {
            quoted = true;
            return false;
        }
        if (c == L'(') {
            comment = 1;
            return false;
        }
        return true;
    }
};

// Skips a comment starting at text[i] == '('; i ends on its closing ')'.
void skipComment(const std::wstring& text, std::size_t& i) {
    int depth = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == L'\\') {
            ++i;
            continue;
        }
        if (text[i] == L'(') {
            ++depth;
        } else if (text[i] == L')' && --depth == 0) {
            return;
        }
    }
}

bool isSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r'; }

}  // namespace

namespace detail {

std::wstring repairTextToWide(std::string_view utf8) {
    if (isAscii(utf8)) {
        return std::wstring(utf8.begin(), utf8.end());
    }
    const CkString s(utf8);
    return bytes_to_wstring(s.getUtf16(), s.getSizeUtf16());
}

std::string repairTextToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c < 0 || c >= 0x80) {
            return WStringToMultiBytes(text);
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

}  // namespace detail

void repairAddressHeader(const char* name, CkMime& entity) {
    if (!name) {
        return;
    }
    std::string joined;
    int fields = 0;
    CkString fieldName;
    CkString fieldValue;
    // Reading the fields changes none, so they are counted once.
    const int fieldCount = entity.get_NumHeaderFields();
    for (int i = 0; i < fieldCount; ++i) {
        entity.GetHeaderFieldName(i, fieldName);
        if (!fieldName.equalsIgnoreCase(name)) {
            continue;
        }
        entity.GetHeaderFieldValue(i, fieldValue);
        if (blank(fieldValue.view())) {
            continue;
        }
        if (fields++ > 0) {
            joined += ", ";
        }
        joined += fieldValue.view();
    }
    if (fields == 0) {
        return;
    }
    // A single valid field stays exactly as it is.
    if (fields == 1 && strictAddresses(joined)) {
        return;
    }
    // Raw ISO-2022 text shifted into a double-byte set: its bytes are not
    // what they look like, and a reader that decodes them may read them into
    // the address beside them. Such a field stays as it was.
    if (joined.find("\x1b$") != std::string::npos) {
        return;
    }
    // NUL and the other control characters are no text: they go first (a
    // designation such as ESC "(B" whole), and what is left is mended only
    // where it is not valid.
    std::string text;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] == '\x1b') {
            // ESC, with the set it designates when it is one: "(B", ")J".
            if (i + 2 < joined.size() && (joined[i + 1] == '(' || joined[i + 1] == ')') && joined[i + 2] >= 0x40 &&
                joined[i + 2] <= 0x7e) {
                i += 2;
            }
        } else if (!isControl(joined[i])) {
            text.push_back(joined[i]);
        }
    }
    text = trimmed(text);
    std::optional<std::string> result;
    if (strictAddresses(text)) {
        result = text;
    } else {
        result = mendedField(text);
    }
    // A field that cannot be rebuilt with every address it holds stays as it
    // was: a field kept is better than an address lost.
    if (!result || (fields == 1 && *result == joined)) {
        return;
    }
    entity.SetHeaderField(name, result->c_str());
}

void splitOnComma(const wchar_t* text, std::vector<std::wstring>& out) {
    if (!text) {
        return;
    }
    std::wstring piece;
    QuotesAndComments state;
    bool angle = false;
    for (const wchar_t* p = text; *p; ++p) {
        const wchar_t c = *p;
        if (c == L'\\' && p[1]) {
            piece.push_back(c);
            piece.push_back(*++p);
            continue;
        }
        if (!state.outside(c)) {
            // inside quotes or a comment: part of the piece
        } else if (c == L'<') {
            angle = true;
        } else if (c == L'>') {
            angle = false;
        } else if (c == L',' && !angle) {
            if (!piece.empty()) {
                out.push_back(piece);
            }
            piece.clear();
            continue;
        }
        piece.push_back(c);
    }
    if (!piece.empty()) {
        out.push_back(piece);
    }
}

void parseAddress(const std::wstring& text, std::wstring& name, std::wstring& address) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && isSpace(text[i])) {
        ++i;
    }
    if (i >= n) {
        return;
    }

    enum class Step { Address, Bare };
    Step next;
    if (text[i] == L'<') {
        next = Step::Address;
    } else if (text[i] == L'"') {
        // Quoted display name.
        for (++i; i < n && text[i] != L'"'; ++i) {
            if (text[i] == L'\\' && i + 1 < n) {
                ++i;
            }
            name.push_back(text[i]);
        }
        if (i < n) {
            ++i;  // the closing quote
        }
        if (i >= n) {
            return;
        }
        if (text[i] == L'@') {
            next = Step::Bare;  // the quoted text was the local part
        } else {
            while (i < n && isSpace(text[i])) {
                ++i;
            }
            next = Step::Address;
        }
    } else {
        // Unquoted display name, or the local part of a bare address.
        for (;;) {
            if (i >= n) {
                return;  // all of it is the display name
            }
            const wchar_t c = text[i];
            if (c == L'\\' && i + 1 < n) {
                name.push_back(text[i + 1]);
                i += 2;
                continue;
            }
            if (c == L'(') {
                skipComment(text, i);
                ++i;
                continue;
            }
            if (c == L'@') {
                next = Step::Bare;
                break;
            }
            if (c == L'<') {
                while (!name.empty() && isSpace(name.back())) {
                    name.pop_back();
                }
                next = Step::Address;
                break;
            }
            name.push_back(c);
            ++i;
        }
    }

    if (next == Step::Address) {
        if (i < n && text[i] == L'<') {
            ++i;
        }
        for (; i < n; ++i) {
            const wchar_t c = text[i];
            if (c == L'\\' && i + 1 < n) {
                address.push_back(text[++i]);
            } else if (c == L'>') {
                return;
            } else if (c == L'<') {
                name += address;
                address.clear();
            } else if (c == L'(') {
                skipComment(text, i);
            } else if (!isSpace(c)) {
                address.push_back(c);
            }
        }
        return;
    }

    // Bare address: what was read as name is its local part.
    address = name;
    name.clear();
    for (; i < n; ++i) {
        const wchar_t c = text[i];
        if (c == L'\\' && i + 1 < n) {
            address.push_back(text[++i]);
        } else if (isSpace(c)) {
            return;
        } else if (c == L'(') {
            skipComment(text, i);
        } else {
            address.push_back(c);
        }
    }
}

}  // namespace QuorvelMIMEEngineCommon
