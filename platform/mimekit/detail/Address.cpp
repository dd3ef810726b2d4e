#include "platform/mimekit/detail/Address.h"

#include "platform/mimekit/detail/Text.h"

namespace mimekit::detail {

namespace {

bool isWsp(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Collapses runs of white space to one blank and trims.
std::string collapse(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (isWsp(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

// One list element (no top-level comma in it) -> mailbox.
Mailbox parseMailbox(std::string_view piece) {
    std::string phrase;   // display name text, quotes removed
    std::string address;  // inside angle brackets
    std::string bare;     // text outside brackets, for a bare address
    std::string comment;  // last comment, used as name for "a@b (Name)"
    bool sawAngle = false;
    bool sawAt = false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '"') {
            std::string q;
            ++i;
            while (i < piece.size() && piece[i] != '"') {
                if (piece[i] == '\\' && i + 1 < piece.size()) ++i;
                q.push_back(piece[i]);
                ++i;
            }
            if (!sawAngle) {
                phrase += q;
                bare += '"' + q + '"';
            }
            continue;
        }
        if (c == '(') {
            int depth = 1;
            std::string text;
            ++i;
            while (i < piece.size() && depth > 0) {
                if (piece[i] == '\\' && i + 1 < piece.size()) {
                    text.push_back(piece[++i]);
                } else if (piece[i] == '(') {
                    ++depth;
                    text.push_back('(');
                } else if (piece[i] == ')') {
                    if (--depth > 0) text.push_back(')');
                } else {
                    text.push_back(piece[i]);
                }
                if (depth > 0) ++i;
            }
            comment = text;
            continue;
        }
        if (c == '<' && !sawAngle) {
            sawAngle = true;
            ++i;
            while (i < piece.size() && piece[i] != '>') {
                if (piece[i] == '(') {
                    int depth = 1;
                    ++i;
                    while (i < piece.size() && depth > 0) {
                        if (piece[i] == '(') ++depth;
                        if (piece[i] == ')') --depth;
                        if (depth > 0) ++i;
                    }
                } else if (!isWsp(piece[i])) {
                    address.push_back(piece[i]);
                }
                ++i;
            }
            continue;
        }
        if (sawAngle) continue;  // text after the address is ignored
        if (c == '@') sawAt = true;
        phrase.push_back(c);
        bare.push_back(c);
    }
    Mailbox m;
    if (sawAngle) {
        // A source route ("@a,@b:user@c") is dropped.
        if (!address.empty() && address[0] == '@') {
            if (auto colon = address.find(':'); colon != std::string::npos) address = address.substr(colon + 1);
        }
        m.address = address;
        m.name = collapse(decodeRfc2047(phrase));
    } else {
        const std::string b = collapse(bare);
        const bool oneWord = b.find(' ') == std::string::npos;
        if (sawAt || (oneWord && !b.empty())) {
            m.address = sawAt ? std::string(trimWhite(b)) : b;
            // "user @ host" written with blanks
            std::string compact;
            bool quoted = false;
            for (char ch : m.address) {
                if (ch == '"') quoted = !quoted;
                if (quoted || !isWsp(ch)) compact.push_back(ch);
            }
            m.address = compact;
            m.name = collapse(decodeRfc2047(comment));
        } else {
            m.name = collapse(decodeRfc2047(phrase));
        }
    }
    m.name = lenientUtf8(m.name);
    m.address = lenientUtf8(m.address);
    return m;
}

}  // namespace

std::vector<Mailbox> parseAddressList(std::string_view rawValue) {
    const std::string text = unfold(rawValue);
    std::vector<Mailbox> out;
    std::string piece;
    bool inQuote = false;
    int comment = 0;
    bool inAngle = false;
    bool inGroup = false;
    auto emit = [&] {
        if (!trimWhite(piece).empty()) {
            Mailbox m = parseMailbox(piece);
            if (!m.address.empty() || !m.name.empty()) out.push_back(std::move(m));
        }
        piece.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && (inQuote || comment > 0) && i + 1 < text.size()) {
            piece.push_back(c);
            piece.push_back(text[++i]);
            continue;
        }
        if (inQuote) {
            if (c == '"') inQuote = false;
            piece.push_back(c);
            continue;
        }
        if (comment > 0) {
            if (c == '(') ++comment;
            if (c == ')') --comment;
            piece.push_back(c);
            continue;
        }
        if (c == '"') {
            inQuote = true;
        } else if (c == '(') {
            comment = 1;
        } else if (c == '<') {
            inAngle = true;
        } else if (c == '>') {
            inAngle = false;
        } else if (!inAngle && c == ':' && !inGroup && piece.find('@') == std::string::npos) {
            // A group: its display name is not an address; the members follow.
            inGroup = true;
            piece.clear();
            continue;
        } else if (!inAngle && c == ';' && inGroup) {
            emit();
            inGroup = false;
            continue;
        } else if (!inAngle && c == ',') {
            emit();
            continue;
        }
        piece.push_back(c);
    }
    emit();
    return out;
}

}  // namespace mimekit::detail
