#include "engine/mailrepair/AddressRepair.h"

#include "util/TextConversion.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "platform/mimekit/HeaderText.h"

#include <cctype>
#include <cwctype>
#include <string_view>

namespace QuorvelMIMEEngineCommon {

namespace {

// ---------------------------------------------------------------- text helpers

std::string trimmed(std::string_view s)
{
    auto isTrim = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isTrim(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isTrim(s.back())) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// Collapses runs of white space to one blank and trims.
std::string collapsed(std::string_view s)
{
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = !out.empty();
            continue;
        }
        if (space) {
            out.push_back(' ');
        }
        space = false;
        out.push_back(c);
    }
    return out;
}

bool isAscii(std::string_view s)
{
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- addresses

bool isAtext(char c)
{
    if (std::isalnum(static_cast<unsigned char>(c))) {
        return true;
    }
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

std::string quotedString(std::string_view s)
{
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

// A display name as RFC 5322 words: atoms when it is made of them, a quoted
// string otherwise, RFC 2047 words when it is not ASCII.
std::string formatPhrase(const std::string& name)
{
    if (!isAscii(name)) {
        return mimekit::encodeHeaderWords(name);
    }
    bool atoms = !name.empty() && name.find("=?") == std::string::npos;
    for (char c : name) {
        if (c != ' ' && !isAtext(c)) {
            atoms = false;
        }
    }
    return atoms ? name : quotedString(name);
}

bool isDotAtom(std::string_view s)
{
    if (s.empty() || s.front() == '.' || s.back() == '.') {
        return false;
    }
    char prev = 0;
    for (char c : s) {
        if (c == '.' ? prev == '.' : !isAtext(c)) {
            return false;
        }
        prev = c;
    }
    return true;
}

// The address with its local part quoted when it is no dot-atom.
std::string formatAddrSpec(const std::string& address)
{
    const std::size_t at = address.rfind('@');
    const std::string local = at == std::string::npos ? address : address.substr(0, at);
    const std::string domain = at == std::string::npos ? std::string() : address.substr(at);
    if (isDotAtom(local) || (local.size() >= 2 && local.front() == '"' && local.back() == '"')) {
        return address;
    }
    return quotedString(local) + domain;
}

// The text of the first comment outside quotes and angle brackets.
std::wstring firstComment(const std::wstring& piece)
{
    bool quoted = false;
    bool angle = false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const wchar_t c = piece[i];
        if (c == L'\\') {
            ++i;
            continue;
        }
        if (quoted) {
            quoted = c != L'"';
            continue;
        }
        if (c == L'"') {
            quoted = true;
        } else if (c == L'<') {
            angle = true;
        } else if (c == L'>') {
            angle = false;
        } else if (c == L'(' && !angle) {
            std::wstring text;
            int depth = 1;
            for (++i; i < piece.size(); ++i) {
                if (piece[i] == L'\\' && i + 1 < piece.size()) {
                    text.push_back(piece[++i]);
                    continue;
                }
                if (piece[i] == L'(') {
                    ++depth;
                } else if (piece[i] == L')' && --depth == 0) {
                    break;
                }
                text.push_back(piece[i]);
            }
            return text;
        }
    }
    return std::wstring();
}

// Follows double quotes and comments while an address text is walked
// (escaped characters are passed over by the caller).
struct QuotesAndComments {
    bool quoted = false;
    int comment = 0;

    // Takes the next character; true when it stands outside quotes and
    // comments and opens neither.
    bool outside(wchar_t c)
    {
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

// Where an address in angle brackets starts after a bare address written as
// the display name ("a@x <b@x>"); npos when the piece has no such form.
std::size_t angleAfterBareAddress(const std::wstring& piece)
{
    QuotesAndComments state;
    bool sawAt = false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const wchar_t c = piece[i];
        if (c == L'\\') {
            ++i;
        } else if (!state.outside(c)) {
            continue;
        } else if (c == L'@') {
            sawAt = true;
        } else if (c == L'<') {
            return sawAt ? i : std::wstring::npos;
        }
    }
    return std::wstring::npos;
}

// The address without an obsolete source route ("@relay:a@x" gives "a@x").
std::string withoutSourceRoute(const std::string& address)
{
    const std::size_t colon = address.find(':');
    if (address.empty() || address.front() != '@' || colon == std::string::npos ||
        address.find('@', colon) == std::string::npos) {
        return address;
    }
    return address.substr(colon + 1);
}

// One list entry in its rebuilt form; empty when the piece holds nothing.
std::string formatMailbox(const std::wstring& piece)
{
    std::wstring nameW;
    std::wstring addressW;
    if (const std::size_t angle = angleAfterBareAddress(piece); angle != std::wstring::npos) {
        // The bare address before the brackets is the display name; the
        // address is the one in the brackets.
        std::wstring ignored;
        parseAddress(piece.substr(angle), ignored, addressW);
        nameW = piece.substr(0, angle);
    } else {
        parseAddress(piece, nameW, addressW);
    }
    std::string name = collapsed(mimekit::decodeHeaderText(detail::repairTextToUtf8(nameW)));
    if (name.empty()) {
        // "a@b (Real Name)": the comment carries the name.
        name = collapsed(mimekit::decodeHeaderText(detail::repairTextToUtf8(firstComment(piece))));
    }
    const std::string address = withoutSourceRoute(trimmed(detail::repairTextToUtf8(addressW)));
    if (address.empty()) {
        // An entry without address stays, as a group without members.
        return name.empty() ? std::string() : formatPhrase(name) + ":;";
    }
    if (name.empty()) {
        return formatAddrSpec(address);
    }
    return formatPhrase(name) + " <" + formatAddrSpec(address) + ">";
}

struct ListElement {
    bool group = false;
    std::wstring text;     // the mailbox text, or the group's display name
    std::wstring members;  // the group's member list
};

// Cuts an address list into mailboxes and groups ("name: a, b;").
std::vector<ListElement> splitElements(const std::wstring& text)
{
    std::vector<ListElement> out;
    ListElement current;
    QuotesAndComments state;
    bool angle = false;
    bool inGroup = false;
    auto emit = [&] {
        bool blank = true;
        for (wchar_t c : current.group ? current.text + current.members : current.text) {
            if (!std::iswspace(static_cast<wint_t>(c))) {
                blank = false;
            }
        }
        if (!blank) {
            out.push_back(current);
        }
        current = ListElement();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        std::wstring& target = inGroup ? current.members : current.text;
        if (c == L'\\' && i + 1 < text.size()) {
            target.push_back(c);
            target.push_back(text[++i]);
            continue;
        }
        if (!state.outside(c)) {
            target.push_back(c);
            continue;
        }
        if (c == L'<') {
            angle = true;
        } else if (c == L'>') {
            angle = false;
        } else if (!angle && c == L':' && !inGroup && current.text.find(L'@') == std::wstring::npos &&
                   current.text.find(L'<') == std::wstring::npos) {
            inGroup = true;
            current.group = true;
            continue;
        } else if (!angle && c == L';' && inGroup) {
            inGroup = false;
            emit();
            continue;
        } else if (!angle && (c == L',' || c == L';') && !inGroup) {
            // Outside a group a semicolon separates entries too, as some mail
            // programs write lists.
            emit();
            continue;
        }
        target.push_back(c);
    }
    emit();
    return out;
}

// Skips a comment starting at text[i] == '('; i ends on its closing ')'.
void skipComment(const std::wstring& text, std::size_t& i)
{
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

bool isSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

}  // namespace

namespace detail {

std::wstring repairTextToWide(std::string_view utf8)
{
    if (isAscii(utf8)) {
        return std::wstring(utf8.begin(), utf8.end());
    }
    const CkString s(utf8);
    return bytes_to_wstring(s.getUtf16(), s.getSizeUtf16());
}

std::string repairTextToUtf8(const std::wstring& text)
{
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

void repairAddressHeader(const char* name, CkMime& entity)
{
    if (!name) {
        return;
    }
    std::string joined;
    bool first = true;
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
        if (!first) {
            joined += ",";
        }
        joined += fieldValue.view();
        first = false;
    }
    if (trimmed(joined).empty()) {
        return;
    }
    std::vector<std::string> entries;
    for (const ListElement& element : splitElements(detail::repairTextToWide(joined))) {
        if (!element.group) {
            std::string entry = formatMailbox(element.text);
            if (!entry.empty()) {
                entries.push_back(std::move(entry));
            }
            continue;
        }
        std::string groupName = collapsed(mimekit::decodeHeaderText(detail::repairTextToUtf8(element.text)));
        std::string group = formatPhrase(groupName.empty() ? std::string("Group") : groupName) + ":";
        std::vector<std::wstring> members;
        splitOnComma(element.members.c_str(), members);
        bool firstMember = true;
        for (const std::wstring& member : members) {
            std::string entry = formatMailbox(member);
            if (entry.empty()) {
                continue;
            }
            group += firstMember ? " " : ", ";
            group += entry;
            firstMember = false;
        }
        entries.push_back(group + ";");
    }
    if (entries.empty()) {
        return;
    }
    std::string result;
    for (const std::string& entry : entries) {
        if (!result.empty()) {
            result += ", ";
        }
        result += entry;
    }
    // Names are encoded above; an address with non-ASCII characters cannot
    // be written as RFC 5322 text, so such a field stays as it was.
    if (!isAscii(result)) {
        return;
    }
    entity.SetHeaderField(name, result.c_str());
}

void splitOnComma(const wchar_t* text, std::vector<std::wstring>& out)
{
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

void parseAddress(const std::wstring& text, std::wstring& name, std::wstring& address)
{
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
