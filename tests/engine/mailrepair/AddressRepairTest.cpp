#include "engine/mailrepair/AddressRepair.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;
using namespace std::string_literals;

namespace {

// What the repair made of one To field.
struct Repaired {
    std::string message;  // the message before the repair
    std::string value;    // the To field's value after it, unfolded
    bool unchanged = false;
};

// The To field's value in a rendered message, its folding undone.
std::string toValue(const std::string& rendered) {
    const std::size_t start = rendered.find("\nTo:");
    if (start == std::string::npos) {
        return "<absent>";
    }
    std::size_t end = start + 1;
    do {
        end = rendered.find('\n', end + 1);
    } while (end != std::string::npos && end + 1 < rendered.size() &&
             (rendered[end + 1] == ' ' || rendered[end + 1] == '\t'));
    std::string value = rendered.substr(start + 4, end - start - 4);
    std::string out;
    for (char c : value) {
        if (c != '\r' && c != '\n') {
            out.push_back(c);
        }
    }
    const std::size_t first = out.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : out.substr(first);
}

Repaired repairTo(const std::string& to) {
    Repaired r;
    r.message = "From: f@x.example\r\nTo: " + to + "\r\nSubject: s\r\n\r\nbody\r\n";
    CkMime m;
    m.put_Utf8(true);
    EXPECT_TRUE(m.LoadMimeBytes(r.message.data(), r.message.size()));
    repairAddressHeader("To", m);
    CkString s;
    m.GetMime(s);
    const std::string rendered(s.view());
    r.unchanged = rendered == r.message;
    r.value = toValue(rendered);
    return r;
}

// The lenient reading: Python's email.utils.getaddresses over the decoded
// field (ISO-2022-JP and other 8-bit text decoded, ESC designations, NUL and
// control characters dropped as the repair drops them, RFC 2047 words
// decoded), compared as sets of addresses. Prints one line per pair of
// files: "ok" or what differs.
const char* const kSameAddressesScript = R"PY(
import sys, re, email.header, email.utils

def getaddresses(text):
    try:
        return email.utils.getaddresses([text], strict=False)
    except TypeError:
        return email.utils.getaddresses([text])

WORD = re.compile(r'=\?[^?\s]+\?[bBqQ]\?[^?\s]*\?=')

def decoded(raw):
    text = None
    if b'\x1b' in raw:
        try:
            text = raw.decode('iso-2022-jp')
        except Exception:
            text = None
    if text is None:
        try:
            text = raw.decode('utf-8')
        except UnicodeDecodeError:
            text = raw.decode('cp1252', errors='replace')
    text = re.sub(r'\x1b[()][\x40-\x7e]|\x1b', '', text)
    text = re.sub(r'[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]', '', text)
    text = re.sub(r'(' + WORD.pattern + r')\s+(?=' + WORD.pattern + r')', r'\1', text)
    def one(m):
        try:
            data, charset = email.header.decode_header(m.group(0))[0]
            return data.decode(charset or 'ascii', errors='replace') if isinstance(data, bytes) else data
        except Exception:
            return m.group(0)
    return WORD.sub(one, text)

def addresses(raw):
    return {a for _, a in getaddresses(decoded(raw)) if a}

args = sys.argv[1:]
for i in range(0, len(args), 2):
    before = addresses(open(args[i], 'rb').read())
    after = addresses(open(args[i + 1], 'rb').read())
    print('ok' if before == after else 'differ: %r -> %r' % (sorted(before), sorted(after)))
)PY";

// Checks with Python, in one run, that every original field and its repaired
// form hold the same addresses.
void expectSameAddresses(const std::vector<std::string>& originals, const std::vector<std::string>& repaired) {
    brindlemark::testsupport::TempDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        paths.push_back(dir / ("before" + std::to_string(i)));
        std::ofstream(paths.back(), std::ios::binary) << originals[i];
        paths.push_back(dir / ("after" + std::to_string(i)));
        std::ofstream(paths.back(), std::ios::binary) << repaired[i];
    }
    const auto result = brindlemark::testsupport::runPython(kSameAddressesScript, paths);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream printed(result.out);
    for (std::size_t i = 0; i < originals.size(); ++i) {
        std::string line;
        std::getline(printed, line);
        EXPECT_EQ(line, "ok") << ::testing::PrintToString(originals[i]) << " became "
                              << ::testing::PrintToString(repaired[i]);
    }
}

constexpr const char* kSame = nullptr;  // the field stays byte-identical

}  // namespace

TEST(AddressRepair, NoFieldLosesOrChangesAnAddress) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    struct Case {
        std::string to;
        const char* rebuilt;  // kSame, or the field's value after the repair
    };
    const Case cases[] = {
        // The address examples of RFC 5322 Appendix A (A.1.1 to A.1.3, A.4,
        // A.5, A.6.3): valid, so byte-identical.
        {"Mary Smith <mary@example.net>", kSame},
        {"\"Joe Q. Public\" <john.q.public@example.com>", kSame},
        {"Mary Smith <mary@x.test>, jdoe@example.org, Who? <one@y.test>", kSame},
        {"<boss@nil.test>, \"Giant; \\\"Big\\\" Box\" <sysservices@example.net>", kSame},
        {"A Group:Ed Jones <c@a.test>,joe@where.test,John <jdoe@one.test>;", kSame},
        {"Undisclosed recipients:;", kSame},
        {"John Doe <jdoe@machine.example>", kSame},
        {"Pete(A nice \\) chap) <pete(his account)@silly.test(his host)>", kSame},
        {"A Group(Some people)\r\n     :Chris Jones <c@(Chris's host.)public.example>,\r\n         "
         "joe@example.org,\r\n  John <jdoe@one.test> (my dear friend); (the end of the group)",
         kSame},
        {"(Empty list)(start)Hidden recipients  :(nobody(that I know))  ;", kSame},
        {"Joe Q. Public <john.q.public@example.com>", kSame},
        {"Mary Smith <@node.test:mary@example.net>, , jdoe@test  . example", kSame},
        {"John \"Jack\" Doe <jdoe@machine.example>", kSame},
        // Other valid and obsolete forms.
        {"<\"System Administrator\"@example.com>", kSame},
        {"foo", kSame},
        {"\"j doe\"@x.example", kSame},
        {"<a@x.example>", kSame},
        {"J. Smith <js@x.example>", kSame},
        {"Doe, John <j@x.example>", kSame},  // "Doe" reads as a local part
        {"=?utf-8?q?Doe=2C_J=C3=BCrgen?= <j@x.example>", kSame},
        {"j@x.example (John Doe)", kSame},
        {"R <@relay.x.example:r@x.example>", kSame},
        {"a@[192.0.2.1], b@x.example", kSame},
        // Mailboxes without commas between them.
        {"A <a@x.example> B <b@y.example>", "A <a@x.example>, B <b@y.example>"},
        {"<a@x.example> <b@x.example>", "<a@x.example>, <b@x.example>"},
        {"\"Doe, J\" <j@x.example> \"Roe, M\" <m@x.example>", "\"Doe, J\" <j@x.example>, \"Roe, M\" <m@x.example>"},
        // An open comment or quote: no rebuild can keep what readers find.
        {"John (Sales <john@x.example>, mary@x.example", kSame},
        {"\"John <john@x.example>, mary@x.example", kSame},
        // Control bytes and NUL go; no field becomes one encoded word. Raw
        // ISO-2022-JP text, whose bytes a reader decodes into the address
        // text around them, stays as it is.
        {"\x1b$B%F%9%H\x1b(B <t@x.example>, u@x.example", kSame},  // raw ISO-2022-JP text
        {"Bell\x1b <b@x.example>, c@x.example", "Bell <b@x.example>, c@x.example"},
        {"Ann\0e <a@x.example>, b@x.example, \"C\0\" <c@x.example>"s,
         "Anne <a@x.example>, b@x.example, \"C\" <c@x.example>"},
        {"a@x.example,\0 b@y.example"s, "a@x.example, b@y.example"},
        {"Bell\x07 <b@x.example>", "Bell <b@x.example>"},
        // Raw 8-bit names, with and without list punctuation.
        {"Ren\xc3\xa9 <r@x.example>", "=?UTF-8?B?UmVuw6k=?= <r@x.example>"},
        {"\"M\xc3\xbcller, Hans\" <h@x.example>", "\"=?UTF-8?B?TcO8bGxlciwgSGFucw==?=\" <h@x.example>"},
        {"Ren\xe9 Roe <r@x.example>, s@x.example", "=?UTF-8?B?UmVuw6kgUm9l?= <r@x.example>, s@x.example"},
        {"M\xc3\xbcller, Hans <h@x.example>", kSame},  // "M\xc3\xbcller" reads as an address
        // An "=?" and a "?=" far apart in a quoted name: decoding them as one
        // word would take the address text between them out of the name.
        {"\"R\xc3\xa9 =?UTF-8?B?w6k A <a@x.example> B ?=\" <b@x.example>", kSame},
        // Semicolons between entries, as some mail programs write them.
        {"a@x.example; B <b@x.example>", "a@x.example, B <b@x.example>"},
        // Loose forms that readers take apart differently: left as they are.
        {"a@x.example b@y.example", kSame},
        {"a@x.example <b@x.example>", kSame},
        {"John Doe", kSame},
        {"John [Sales] <j@x.example>", kSame},
    };
    std::vector<std::string> originals;
    std::vector<std::string> results;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.to));
        const Repaired r = repairTo(c.to);
        if (c.rebuilt == kSame) {
            EXPECT_TRUE(r.unchanged) << r.value;
        } else {
            EXPECT_EQ(r.value, c.rebuilt);
            EXPECT_EQ(r.message.find(r.value), std::string::npos) << "a rebuilt field differs";
        }
        originals.push_back(c.to);
        results.push_back(r.value);
    }
    expectSameAddresses(originals, results);
}

TEST(AddressRepair, TwoFieldsOfOneNameBecomeOneWithEveryAddress) {
    CkMime m;
    const std::string message = "To: a@x.example\nTo: B <b@x.example>, c\nSubject: s\n\nbody\n";
    ASSERT_TRUE(m.LoadMime(message.c_str()));
    repairAddressHeader("To", m);
    CkString s;
    m.GetMime(s);
    EXPECT_EQ(std::string(s.view()), "To: a@x.example, B <b@x.example>, c\nSubject: s\n\nbody\n");
}

TEST(AddressRepair, GeneratedFieldsKeepEveryAddress) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    // Fields put together from the pieces mail programs write, with the
    // faults real mail has: names with quotes, comments, commas, dots and
    // 8-bit text, brackets missing or doubled, control bytes and NUL.
    const std::vector<std::string> names = {
        "John Doe",
        "\"Doe, John\"",
        "Doe, John",
        "J. R. Smith",
        "(Sales) Ann",
        "Ren\xc3\xa9",
        "\"M\xc3\xbcller\"",
        "M\xfcller",
        "\x1b$B%F%9%H\x1b(B",
        "=?utf-8?q?J=C3=BCrgen?=",
        "\"Say \\\"hi\\\"\"",
        "Team:",
        "x;",
        "\"open",
        "(open",
        "a@b.example",
        "Who?",
        "",
        "",
    };
    const std::vector<std::string> addresses = {
        "a@x.example",   "b.c@y.example", "\"d e\"@z.example",      "f",
        "g@[192.0.2.7]", "h@i",           "@r.example:j@k.example", "l@m.example (comment)",
    };
    const std::vector<std::string> noise = {
        std::string(1, '\0'),
        "\x1b",
        "\x07",
        "\t",
        " ",
        "\xe9",
        "\xc3\xa9",
        ",",
        ";",
        "<",
        ">",
        "\"",
        "(",
        ")",
        ".",
        "\\",
    };
    std::mt19937 random(20261212);  // fixed, so every run checks the same fields
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::vector<std::string> originals;
    std::vector<std::string> results;
    int rebuilt = 0;
    for (int n = 0; n < 600; ++n) {
        std::string to;
        const int entries = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < entries; ++e) {
            std::string entry;
            const std::string name = pick(names);
            const std::string address = pick(addresses);
            switch (random() % 4) {
            case 0:
                entry = address;
                break;
            case 1:
                entry = name + " <" + address + ">";
                break;
            case 2:
                entry = name + (name.empty() ? "" : " ") + "<" + address + ">";
                break;
            default:
                entry = name + " " + address;
                break;
            }
            // Noise at one or two places.
            for (int k = static_cast<int>(random() % 3); k > 0; --k) {
                entry.insert(random() % (entry.size() + 1), pick(noise));
            }
            if (e > 0) {
                to += random() % 5 == 0 ? " " : ", ";
            }
            to += entry;
        }
        if (to.find_first_not_of(" \t") == std::string::npos || to.find_first_of("\r\n") != std::string::npos) {
            continue;
        }
        SCOPED_TRACE(::testing::PrintToString(to));
        const Repaired r = repairTo(to);
        if (!r.unchanged) {
            ++rebuilt;
            // A rebuilt field is plain ASCII text: no NUL, no control byte.
            for (char c : r.value) {
                const auto u = static_cast<unsigned char>(c);
                EXPECT_TRUE((u >= 0x20 && u < 0x7f) || c == '\t') << ::testing::PrintToString(r.value);
            }
        }
        originals.push_back(to);
        results.push_back(r.unchanged ? to : r.value);
    }
    EXPECT_GT(rebuilt, 30);  // the generator reaches the rebuilding path
    expectSameAddresses(originals, results);
}
