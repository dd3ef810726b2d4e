#include "platform/mimekit/detail/Text.h"

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace mimekit::detail {

namespace {

// windows-1252 code points for the bytes 0x80 to 0x9F; the five bytes that
// the code page leaves undefined map to the C1 control of the same value.
constexpr std::array<char32_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t cp1252(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) return kCp1252High[b - 0x80];
    return b;
}

// Length of the valid UTF-8 sequence at position i, 0 when the bytes there
// do not form one.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i, char32_t* cpOut) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        if (cpOut) *cpOut = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cpOut) *cpOut = cp;
    return len;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string normaliseCharset(std::string_view charset) {
    std::string c = toLowerAscii(trimWhite(charset));
    if (c.size() >= 2 && c.front() == '"' && c.back() == '"') c = c.substr(1, c.size() - 2);
    // RFC 2231 allows a language after '*' in an encoded word's charset.
    if (auto star = c.find('*'); star != std::string::npos) c.resize(star);
    return c;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

std::optional<std::string> icuToUtf8(std::string_view bytes, const std::string& charset) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(charset.c_str(), &status));
    if (U_FAILURE(status) || !conv) return std::nullopt;
    if (bytes.empty()) return std::string();
    std::vector<UChar> units(bytes.size() * 2 + 16);
    status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        units.resize(static_cast<std::size_t>(n) + 1);
        status = U_ZERO_ERROR;
        n = ucnv_toUChars(conv.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                          static_cast<int32_t>(bytes.size()), &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    out.reserve(static_cast<std::size_t>(n) + 8);
    for (int32_t i = 0; i < n; ++i) {
        char32_t cp = units[static_cast<std::size_t>(i)];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
            const char32_t lo = units[static_cast<std::size_t>(i) + 1];
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        appendUtf8(out, cp);
    }
    return out;
}

bool isWsp(char c) { return c == ' ' || c == '\t'; }

// One RFC 2047 encoded word at position i ("=?charset?X?text?="); on success
// gives its charset, encoding letter (B or Q), encoded text and the position
// after it.
bool parseEncodedWord(std::string_view s, std::size_t i, std::string& charset, char& encoding, std::string& text,
                      std::size_t& end) {
    if (s.substr(i, 2) != "=?") return false;
    const std::size_t q1 = s.find('?', i + 2);
    if (q1 == std::string_view::npos || q1 == i + 2) return false;
    if (q1 + 2 >= s.size() || s[q1 + 2] != '?') return false;
    const char enc = s[q1 + 1];
    if (enc != 'B' && enc != 'b' && enc != 'Q' && enc != 'q') return false;
    const std::size_t textStart = q1 + 3;
    const std::size_t close = s.find("?=", textStart);
    if (close == std::string_view::npos) return false;
    const std::string_view cs = s.substr(i + 2, q1 - (i + 2));
    for (char c : cs) {
        if (isWsp(c) || c == '\r' || c == '\n' || c == '"' || c == '(' || c == ')') return false;
    }
    charset = std::string(cs);
    encoding = (enc == 'B' || enc == 'b') ? 'B' : 'Q';
    text = std::string(s.substr(textStart, close - textStart));
    end = close + 2;
    return true;
}

}  // namespace

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8SequenceLength(bytes, i, nullptr);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lenientUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8SequenceLength(bytes, i, nullptr);
        if (n == 0) {
            appendUtf8(out, cp1252(static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        appendUtf8(out, cp1252(static_cast<unsigned char>(c)));
    return out;
}

std::string charsetToUtf8(std::string_view bytes, std::string_view charset) {
    const std::string cs = normaliseCharset(charset);
    if (cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii" || cs == "ascii" || cs == "ansi_x3.4-1968" ||
        cs == "unknown-8bit" || cs == "x-unknown" || cs == "default") {
        return lenientUtf8(bytes);
    }
    if (cs == "iso-8859-1" || cs == "iso8859-1" || cs == "latin1" || cs == "latin-1" || cs == "l1" ||
        cs == "windows-1252" || cs == "cp1252" || cs == "x-cp1252" || cs == "iso_8859-1") {
        return windows1252ToUtf8(bytes);
    }
    std::string name = cs;
    if (name == "x-mac-roman" || name == "x-mac-roman-latin1") name = "macintosh";
    if (auto converted = icuToUtf8(bytes, name)) return *converted;
    return lenientUtf8(bytes);
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        std::size_t n = utf8SequenceLength(utf8, i, &cp);
        if (n == 0) {
            cp = cp1252(static_cast<unsigned char>(utf8[i]));
            n = 1;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

std::string_view trimWhite(std::string_view text) {
    auto isTrim = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isTrim(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrim(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string unfold(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' || c == '\n') continue;
        out.push_back(c);
    }
    return out;
}

std::string decodeRfc2047(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Adjacent words of one charset are joined before conversion, so a
    // character split over two words survives; base64 text cut inside a
    // quantum is joined before it is decoded.
    std::string pendingCharset;
    std::string pendingBytes;
    std::string pendingBase64;
    bool havePending = false;
    auto settleBase64 = [&] {
        if (!pendingBase64.empty()) pendingBytes += decodeBase64(pendingBase64);
        pendingBase64.clear();
    };
    auto flush = [&] {
        settleBase64();
        if (havePending) out += charsetToUtf8(pendingBytes, pendingCharset);
        havePending = false;
        pendingBytes.clear();
    };
    std::size_t i = 0;
    std::size_t plainStart = 0;
    while (i < s.size()) {
        std::string charset, text;
        char encoding = 0;
        std::size_t end = 0;
        if (s[i] == '=' && parseEncodedWord(s, i, charset, encoding, text, end)) {
            // Text between the previous encoded word and this one: dropped when it
            // is only white space, else kept as plain text.
            std::string_view between = s.substr(plainStart, i - plainStart);
            const bool onlyWsp = std::all_of(between.begin(), between.end(), isWsp);
            if (!(havePending && onlyWsp)) {
                flush();
                out += lenientUtf8(between);
            }
            if (havePending && normaliseCharset(charset) != normaliseCharset(pendingCharset)) flush();
            if (!havePending) {
                pendingCharset = charset;
                havePending = true;
            }
            if (encoding == 'B') {
                if (!pendingBase64.empty() && pendingBase64.back() == '=') settleBase64();
                pendingBase64 += text;
                if (pendingBase64.size() % 4 == 0) settleBase64();
            } else {
                settleBase64();
                pendingBytes += decodeQuotedPrintable(text, true);
            }
            i = end;
            plainStart = end;
            continue;
        }
        ++i;
    }
    flush();
    out += lenientUtf8(s.substr(plainStart));
    return out;
}

std::string decodeHeaderValue(std::string_view raw) {
    const std::string unfolded = unfold(raw);
    const std::string decoded = decodeRfc2047(unfolded);
    return std::string(trimWhite(decoded));
}

bool isPlainAscii(std::string_view text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x7F || (b < 0x20 && b != '\t')) return false;
    }
    return true;
}

std::string encodeHeaderText(std::string_view utf8) {
    if (isPlainAscii(utf8)) return std::string(utf8);
    // Cut the text at character boundaries into chunks whose base64 form
    // keeps every encoded word within 75 characters.
    constexpr std::size_t kMaxChunk = 45;  // 60 base64 characters + 12 of framing
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t j = i;
        while (j < utf8.size()) {
            std::size_t n = utf8SequenceLength(utf8, j, nullptr);
            if (n == 0) n = 1;
            if (j + n - i > kMaxChunk && j > i) break;
            j += n;
        }
        if (!out.empty()) out += ' ';
        out += "=?UTF-8?B?";
        out += encodeBase64(utf8.substr(i, j - i));
        out += "?=";
        i = j;
    }
    return out;
}

std::string flattenLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inBreak = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!inBreak) out.push_back(' ');
            inBreak = true;
            continue;
        }
        if (inBreak && isWsp(c)) continue;  // the folding white space joins the blank
        inBreak = false;
        out.push_back(c);
    }
    return out;
}

std::string formatHeaderField(std::string_view name, std::string_view value, std::string_view eol) {
    constexpr std::size_t kLine = 78;
    std::string out(name);
    out += ':';
    std::size_t lineLen = out.size();
    // Words: split at blanks outside double quotes; each word keeps its blank.
    std::vector<std::string_view> words;
    {
        bool inQuote = false;
        std::size_t start = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (c == '\\' && inQuote) {
                ++i;
                continue;
            }
            if (c == '"') inQuote = !inQuote;
            if (c == ' ' && !inQuote && i > start) {
                words.push_back(value.substr(start, i - start));
                start = i;
            }
        }
        if (start < value.size()) words.push_back(value.substr(start));
    }
    bool first = true;
    for (std::string_view w : words) {
        if (first) {
            out += ' ';
            ++lineLen;
            out += w;
            lineLen += w.size();
            first = false;
            continue;
        }
        // w starts with its blank, which becomes the folding white space.
        if (lineLen + w.size() > kLine && lineLen > name.size() + 2) {
            out += eol;
            lineLen = 0;
        }
        out += w;
        lineLen += w.size();
    }
    out += eol;
    return out;
}

std::string headerMainValue(std::string_view rawValue) {
    const std::string unfolded = unfold(rawValue);
    std::string_view v = unfolded;
    if (auto semi = v.find(';'); semi != std::string_view::npos) v = v.substr(0, semi);
    return toLowerAscii(trimWhite(v));
}

std::map<std::string, std::string> parseHeaderParameters(std::string_view rawValue) {
    const std::string text = unfold(rawValue);
    struct Segment {
        bool encoded;
        std::string value;
    };
    std::map<std::string, std::map<int, Segment>> continued;  // RFC 2231 forms
    std::map<std::string, std::string> plain;

    std::size_t i = 0;
    // Skip the main value (quoted strings in it do not end it early).
    {
        bool inQuote = false;
        while (i < text.size()) {
            if (text[i] == '"') inQuote = !inQuote;
            if (text[i] == ';' && !inQuote) break;
            ++i;
        }
    }
    while (i < text.size()) {
        // at ';'
        ++i;
        while (i < text.size() && (isWsp(text[i]) || text[i] == ';'))
            ++i;
        const std::size_t nameStart = i;
        while (i < text.size() && text[i] != '=' && text[i] != ';')
            ++i;
        std::string name = toLowerAscii(trimWhite(std::string_view(text).substr(nameStart, i - nameStart)));
        if (i >= text.size() || text[i] == ';') continue;  // a parameter without value
        ++i;                                               // '='
        while (i < text.size() && isWsp(text[i]))
            ++i;
        std::string value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value.push_back(text[i]);
                ++i;
            }
            if (i < text.size()) ++i;  // closing quote
            while (i < text.size() && text[i] != ';')
                ++i;
        } else {
            const std::size_t vStart = i;
            while (i < text.size() && text[i] != ';')
                ++i;
            value = std::string(trimWhite(std::string_view(text).substr(vStart, i - vStart)));
        }
        if (name.empty()) continue;
        // RFC 2231: name*, name*N, name*N*
        const std::size_t star = name.find('*');
        if (star == std::string::npos) {
            if (!plain.count(name)) plain[name] = value;
            continue;
        }
        const std::string base = name.substr(0, star);
        std::string rest = name.substr(star + 1);
        bool encoded = false;
        int index = 0;
        if (rest.empty()) {
            encoded = true;
        } else {
            if (rest.back() == '*') {
                encoded = true;
                rest.pop_back();
            }
            if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                continue;
            }
            index = std::stoi(rest.substr(0, 6));
        }
        continued[base].emplace(index, Segment{encoded, value});
    }

    std::map<std::string, std::string> result;
    for (auto& [base, segments] : continued) {
        std::string charset;
        std::string bytes;
        bool firstSeg = true;
        for (auto& [index, seg] : segments) {
            std::string_view v = seg.value;
            if (seg.encoded) {
                if (firstSeg) {
                    // charset'language'text
                    const std::size_t q1 = v.find('\'');
                    const std::size_t q2 = q1 == std::string_view::npos ? q1 : v.find('\'', q1 + 1);
                    if (q2 != std::string_view::npos) {
                        charset = std::string(v.substr(0, q1));
                        v = v.substr(q2 + 1);
                    }
                }
                for (std::size_t k = 0; k < v.size(); ++k) {
                    if (v[k] == '%' && k + 2 < v.size() && hexValue(v[k + 1]) >= 0 && hexValue(v[k + 2]) >= 0) {
                        bytes.push_back(static_cast<char>(hexValue(v[k + 1]) * 16 + hexValue(v[k + 2])));
                        k += 2;
                    } else {
                        bytes.push_back(v[k]);
                    }
                }
            } else {
                bytes += std::string(v);
            }
            firstSeg = false;
        }
        result[base] = charsetToUtf8(bytes, charset);
    }
    for (auto& [name, value] : plain) {
        if (!result.count(name)) result[name] = std::string(trimWhite(decodeRfc2047(value)));
    }
    return result;
}

std::string decodeBase64(std::string_view text) {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int k = 0; k < 64; ++k)
            t[static_cast<unsigned char>(alphabet[k])] = k;
        // URL-safe letters seen in some broken mailers.
        t[static_cast<unsigned char>('-')] = 62;
        t[static_cast<unsigned char>('_')] = 63;
        return t;
    }();
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        const int v = table[static_cast<unsigned char>(c)];
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

std::string decodeQuotedPrintable(std::string_view text, bool headerForm) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_' && headerForm) {
            out.push_back(' ');
        } else if (c == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else if (c == '=' && !headerForm && i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) {
            // soft line break
            if (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n') ++i;
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string encodeBase64(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    if (i < bytes.size()) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace mimekit::detail
