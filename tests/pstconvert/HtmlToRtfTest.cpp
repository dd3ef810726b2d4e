#include "engine/pstconvert/HtmlToRtf.h"
#include "tests/pstconvert/HtmlRtfReader.h"
#include "tests/support/ExternalTools.h"
#include "util/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;
using pstconverttest::deencapsulateHtml;

namespace {

const std::string kHeader =
    "{\\rtf1\\ansi\\ansicpg0\\fromhtml1\\deff0{\\fonttbl\r\n"
    "{\\f0\\fswiss\\fcharset0 Arial;}\r\n"
    "{\\f1\\fmodern\\fcharset0 Courier New;}\r\n"
    "{\\f2\\fnil\\fcharset0 Symbol;}\r\n"
    "{\\f3\\fmodern\\fcharset0 Courier New;}}\r\n"
    "\\uc1\\pard\\plain\\deftab360 \\f0\\fs24";

// The RTF text between the header and the final "}".
std::string bodyOf(const std::wstring& html) {
    const std::string rtf = encapsulateHtmlInRtf(html);
    EXPECT_EQ(rtf.substr(0, kHeader.size()), kHeader);
    EXPECT_EQ(rtf.back(), '}');
    if (rtf.size() <= kHeader.size()) {
        return {};
    }
    return rtf.substr(kHeader.size(), rtf.size() - kHeader.size() - 1);
}

// Every line break (CR LF, CR, LF) as CR LF: the form a reader gives back.
std::wstring withCrLf(const std::wstring& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            out += L"\r\n";
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

bool allAscii(const std::string& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

const std::string kBody = "\r\n{\\*\\htmltag51 <body>}{\\*\\htmltag64}";  // <body> before any <html>

}  // namespace

TEST(HtmlToRtf, TheWorkedExampleGivesTheHeaderAndOneLinePerTag) {
    EXPECT_EQ(encapsulateHtmlInRtf(L"<html><body><p>Hi</p></body></html>"),
              kHeader +
                  "\r\n{\\*\\htmltag19 <html>}{\\*\\htmltag64}"
                  "\r\n{\\*\\htmltag50 <body>}{\\*\\htmltag64}"
                  "\r\n{\\*\\htmltag64 <p>}{\\*\\htmltag64}Hi{\\*\\htmltag64}"
                  "\r\n{\\*\\htmltag72 </p>}{\\*\\htmltag64}"
                  "\r\n{\\*\\htmltag58 </body>}{\\*\\htmltag64}"
                  "\r\n{\\*\\htmltag27 </html>}{\\*\\htmltag64}}");
    EXPECT_EQ(encapsulateHtmlInRtf(L""), kHeader + "}");
}

TEST(HtmlToRtf, FurtherTagsTakeTheCodesOfTheirContext) {
    const std::wstring html =
        L"<html><head><title>T</title><style>p{}</style></head>"
        L"<body><!-- c --><p>a  b<br></p></body></html>";
    EXPECT_EQ(bodyOf(html),
              "\r\n{\\*\\htmltag19 <html>}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag34 <head>}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag177 <title>}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag241 T}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag185 </title>}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag241 <style>p\\{\\}}"
              "\r\n{\\*\\htmltag249 </style>}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag41 </head>}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag50 <body>}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag240 <!-- c -->}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag64 <p>}{\\*\\htmltag64}a"
              "\r\n{\\*\\htmltag84   }b{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag116 <br>}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag72 </p>}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag58 </body>}{\\*\\htmltag64}"
              "\r\n{\\*\\htmltag27 </html>}{\\*\\htmltag64}");
}

TEST(HtmlToRtf, ContextsTagsAndEscapesConvertByteForByte) {
    struct Case {
        const wchar_t* what;
        std::wstring html;
        std::string body;
    };
    const std::vector<Case> cases{
        {L"text before any tag", L"x", "\r\n{\\*\\htmltag243 x}{\\*\\htmltag64}"},
        {L"text inside HTML outside BODY", L"<html>x",
         "\r\n{\\*\\htmltag19 <html>}{\\*\\htmltag64}\r\n{\\*\\htmltag242 x}{\\*\\htmltag64}"},
        {L"text inside HEAD", L"<head>x",
         "\r\n{\\*\\htmltag35 <head>}{\\*\\htmltag64}\r\n{\\*\\htmltag241 x}{\\*\\htmltag64}"},
        {L"upper-case P", L"<P>x</P>",
         "\r\n{\\*\\htmltag67 <P>}{\\*\\htmltag64}x{\\*\\htmltag64}\r\n{\\*\\htmltag75 </P>}{\\*\\htmltag64}"},
        {L"closing HEAD inside BODY", L"<body></head>", kBody + "\r\n{\\*\\htmltag-1 </head>}{\\*\\htmltag64}"},
        {L"line breaks of each kind", L"<body>a\r\nb\nc\rd",
         kBody + "a{\\*\\htmltag64}\r\n{\\*\\htmltag0 \\par }b{\\*\\htmltag64}\r\n{\\*\\htmltag0 \\par }c"
                 "{\\*\\htmltag64}\r\n{\\*\\htmltag0 \\par }d{\\*\\htmltag64}"},
        {L"a tab", L"<body>a\tb", kBody + "a\r\n{\\*\\htmltag240 \\tab }b{\\*\\htmltag64}"},
        {L"backslash and braces in text", L"<body>a\\b{c}d", kBody + "a\\\\b\\{c\\}d{\\*\\htmltag64}"},
        {L"'>' in an attribute ends the tag", L"<body><p title=\"a>b\">",
         kBody + "\r\n{\\*\\htmltag64 <p title=\"a>}{\\*\\htmltag64}b\">{\\*\\htmltag64}"},
        {L"a lone CR inside a tag", L"<body><p\rclass=x>",
         kBody + "\r\n{\\*\\htmltag64 <p\\par class=x>}{\\*\\htmltag64}"},
        {L"non-ASCII in an attribute", L"<body><p title=\u00e9\U0001F600>",
         kBody + "\r\n{\\*\\htmltag64 <p title=&#233;&#128512;>}{\\*\\htmltag64}"},

        // \uN: always the fallback "?", N signed 16-bit, a surrogate pair above U+FFFF.
        {L"café", L"<body>caf\u00e9", kBody + "caf\\u233 ?{\\*\\htmltag64}"},
        {L"é followed by a space", L"<body>\u00e9 b", kBody + "\\u233 ? b{\\*\\htmltag64}"},
        {L"é followed by a letter", L"<body>\u00e9a", kBody + "\\u233 ?a{\\*\\htmltag64}"},
        {L"U+0080", L"<body>\u0080", kBody + "\\u128 ?{\\*\\htmltag64}"},
        {L"U+8000 and U+FFFF", L"<body>\u8000\uffff", kBody + "\\u-32768 ?\\u-1 ?{\\*\\htmltag64}"},
        {L"above U+FFFF", L"<body>\U0001F600", kBody + "\\u-10179 ?\\u-8704 ?{\\*\\htmltag64}"},
        {L"a lone surrogate and a value above U+10FFFF",
         std::wstring(L"<body>") + static_cast<wchar_t>(0xD800) + static_cast<wchar_t>(0x110000),
         kBody + "\\u-3 ?\\u-3 ?{\\*\\htmltag64}"},
        {L"non-ASCII text inside HEAD", L"<head>\u00df",
         "\r\n{\\*\\htmltag35 <head>}{\\*\\htmltag64}\r\n{\\*\\htmltag241 \\u223 ?}{\\*\\htmltag64}"},

        // Raw elements.
        {L"an unlisted element with its end tag in another case", L"<body><x-y>a<b>c</X-Y>d",
         kBody + "\r\n{\\*\\htmltag240 <x-y>a<b>c}\r\n{\\*\\htmltag248 </x-y>}{\\*\\htmltag64}d{\\*\\htmltag64}"},
        {L"an unlisted self-closed tag", L"<body><o:p/>d",
         kBody + "\r\n{\\*\\htmltag240 <o:p/>}{\\*\\htmltag64}d{\\*\\htmltag64}"},
        {L"STYLE with non-ASCII", L"<head><style>\u00e9\U0001F600</style>",
         "\r\n{\\*\\htmltag35 <head>}{\\*\\htmltag64}\r\n{\\*\\htmltag241 <style>\\\\e9 \\\\1f600 }"
         "\r\n{\\*\\htmltag249 </style>}{\\*\\htmltag64}"},
        {L"META with non-ASCII", L"<head><meta content=\"\u00e9\">",
         "\r\n{\\*\\htmltag35 <head>}{\\*\\htmltag64}\r\n{\\*\\htmltag161 <meta content=\"&#233;\">}{\\*\\htmltag64}"},
        {L"an unlisted element with non-ASCII", L"<body><x>\u00e9</x>",
         kBody + "\r\n{\\*\\htmltag240 <x>&#233;}\r\n{\\*\\htmltag248 </x>}{\\*\\htmltag64}"},
        {L"IMG with braces", L"<body><img src=\"a{b}.png\">",
         kBody + "\r\n{\\*\\htmltag80 <img src=\"a\\{b\\}.png\">}{\\*\\htmltag64}"},
        {L"a comment holding '>'", L"<body><!-- a > b -->x",
         kBody + "\r\n{\\*\\htmltag240 <!-- a > b -->}{\\*\\htmltag64}x{\\*\\htmltag64}"},
        {L"a comment inside a raw element hides its end tag", L"<body><x><!-- </x> --></x>",
         kBody + "\r\n{\\*\\htmltag240 <x><!-- </x> -->}\r\n{\\*\\htmltag248 </x>}{\\*\\htmltag64}"},

        // Raw tag names and made-up end tags are escaped like the tag's text.
        {L"a brace in a raw tag name", L"<body><x{y>a</x{y>",
         kBody + "\r\n{\\*\\htmltag240 <x\\{y>a}\r\n{\\*\\htmltag248 </x\\{y>}{\\*\\htmltag64}"},
        {L"a name character whose low byte is '{'", L"<body><\u017b>a</\u017b>",
         kBody + "\r\n{\\*\\htmltag240 <&#379;>a}\r\n{\\*\\htmltag248 </&#379;>}{\\*\\htmltag64}"},
        {L"a name character whose low byte is '\\'", L"<body><\u015c>",
         kBody + "\r\n{\\*\\htmltag240 <&#348;>}{\\*\\htmltag64}"},

        // A raw closing tag keeps its "/" and ends at its own '>'.
        {L"nested blockquotes", L"<body><blockquote><blockquote>x</blockquote></blockquote>y",
         kBody + "\r\n{\\*\\htmltag240 <blockquote><blockquote>x}\r\n{\\*\\htmltag248 </blockquote>}{\\*\\htmltag64}"
                 "\r\n{\\*\\htmltag248 </blockquote>}{\\*\\htmltag64}y{\\*\\htmltag64}"},

        // A raw element whose end tag never comes ends after its first '>', else at the end.
        {L"a stray '<'", L"<body>a < b", kBody + "a {\\*\\htmltag64}\r\n{\\*\\htmltag240 < b}{\\*\\htmltag64}"},
        {L"a stray '<' before a tag", L"<body>1 < 2 <b>x",
         kBody + "1 {\\*\\htmltag64}\r\n{\\*\\htmltag240 < 2 <b>}{\\*\\htmltag64}x{\\*\\htmltag64}"},
        {L"a '<' at the end", L"<body>x<", kBody + "x{\\*\\htmltag64}\r\n{\\*\\htmltag240 <}{\\*\\htmltag64}"},
        {L"an XML prolog", L"<?xml version=\"1.0\"?><html><body>x",
         "\r\n{\\*\\htmltag243 <?xml version=\"1.0\"?>}{\\*\\htmltag64}\r\n{\\*\\htmltag19 <html>}{\\*\\htmltag64}"
         "\r\n{\\*\\htmltag50 <body>}{\\*\\htmltag64}x{\\*\\htmltag64}"},

        // A '<' that stops a normal tag starts the next tag.
        {L"<p<b>", L"<body><p<b>x",
         kBody + "\r\n{\\*\\htmltag64 <p}{\\*\\htmltag64}\r\n{\\*\\htmltag84 <b>}{\\*\\htmltag64}x{\\*\\htmltag64}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bodyOf(c.html), c.body) << wideToUtf8(c.what);
    }
}

TEST(HtmlToRtf, UnclosedUnlistedElementsEachEndAfterTheirFirstGreater) {
    struct Case {
        const wchar_t* what;
        std::wstring html;
        std::string body;
    };
    const std::vector<Case> cases{
        {L"an end tag of another name, and one hidden in a comment, close no <dd>",
         L"<body><dd>a<o:p>b<dd>c</o:p><dd>d<!-- </dd> -->e",
         kBody + "\r\n{\\*\\htmltag240 <dd>}{\\*\\htmltag64}a{\\*\\htmltag64}"
                 "\r\n{\\*\\htmltag240 <o:p>b<dd>c}\r\n{\\*\\htmltag248 </o:p>}{\\*\\htmltag64}"
                 "\r\n{\\*\\htmltag240 <dd>}{\\*\\htmltag64}d{\\*\\htmltag64}"
                 "\r\n{\\*\\htmltag240 <!-- </dd> -->}{\\*\\htmltag64}e{\\*\\htmltag64}"},
        // The first <dd> reads "<!-- ><dd>2</dd>-->" as a comment and meets no
        // end tag; the second, which starts inside that comment, meets one.
        {L"an element that starts where an earlier one saw a comment", L"<body><dd>1</x <!-- ><dd>2</dd>--><dd>3",
         kBody + "\r\n{\\*\\htmltag240 <dd>}{\\*\\htmltag64}1{\\*\\htmltag64}"
                 "\r\n{\\*\\htmltag248 </x <!-- >}{\\*\\htmltag64}"
                 "\r\n{\\*\\htmltag240 <dd>2}\r\n{\\*\\htmltag248 </dd>}{\\*\\htmltag64}-->{\\*\\htmltag64}"
                 "\r\n{\\*\\htmltag240 <dd>}{\\*\\htmltag64}3{\\*\\htmltag64}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bodyOf(c.html), c.body) << wideToUtf8(c.what);
    }

    // Twenty thousand of them (a definition list, Word's <o:p>, a form's
    // options, none closed), then an element that is.
    const std::wstring unit = L"<dd>a <o:p>b <option value=1>c\r\n";
    const std::string unitBody =
        "\r\n{\\*\\htmltag240 <dd>}{\\*\\htmltag64}a {\\*\\htmltag64}"
        "\r\n{\\*\\htmltag240 <o:p>}{\\*\\htmltag64}b {\\*\\htmltag64}"
        "\r\n{\\*\\htmltag240 <option value=1>}{\\*\\htmltag64}c{\\*\\htmltag64}"
        "\r\n{\\*\\htmltag0 \\par }";
    std::wstring html = L"<body>";
    std::string body = kBody;
    for (int i = 0; i < 20000; ++i) {
        html += unit;
        body += unitBody;
    }
    html += L"<x-y>z</x-y>";
    body += "\r\n{\\*\\htmltag240 <x-y>z}\r\n{\\*\\htmltag248 </x-y>}{\\*\\htmltag64}";
    const std::string rtf = encapsulateHtmlInRtf(html);
    EXPECT_TRUE(rtf == kHeader + body + "}") << "the RTF of " << html.size() << " characters differs";
    EXPECT_TRUE(deencapsulateHtml(rtf) == withCrLf(html));
}

TEST(HtmlToRtf, AReaderOfTheEncapsulationGetsTheHtmlBackFromAsciiRtf) {
    struct Case {
        std::wstring html;
        std::optional<std::wstring> back = std::nullopt;  // when non-ASCII in a tag or STYLE takes another form
    };
    const std::vector<Case> cases{
        {L""},
        {L"<html><body><p>Hi</p></body></html>"},
        {L"<html><head><title>T</title><style>p{}</style></head><body><!-- c --><p>a  b<br></p></body></html>"},
        {L"<!DOCTYPE html>\r\n<HTML><head>\r\n<style>\r\n<!--\r\n  p.MsoNormal {font-family:Arial;}\r\n-->\r\n"
         L"</style>\r\n\t<!-- a comment\r\n over two lines -->\r\n</head>\r\n<body>\r\n<p\r\n class=\"MsoNormal\">"
         L"Line break inside a tag. "
         L"<b>bold</b> </p>\n<p>&nbsp; &lt; {}\\<br>\n</p>\n<ol>\n  <li>item\n</ol>\n</body>\n</HTML>\n"},
        {L"<body><blockquote><blockquote>x</blockquote></blockquote>after</body>"},
        {L"<body><x{y>a</x{y>b<x{y>c</body>"},
        {L"<body><p<b>x</b></p>"},
        {L"<body>a < b</body>after"},
        {L"<body>1 < 2 > 1 <"},
        {L"<body>x<"},
        {L"<?xml version=\"1.0\"?>\n<html><body>after</body></html>"},
        {L"<head><style>body { font: \u00e9; }</style></head>", L"<head><style>body { font: \\e9 ; }</style></head>"},
        {L"<head><meta charset=\"utf-8\"><meta name=\"\u00e9\"></head>",
         L"<head><meta charset=\"utf-8\"><meta name=\"&#233;\"></head>"},
        {L"<body><img src=\"cid:a{1}\" alt=\"\u00df\">x</body>",
         L"<body><img src=\"cid:a{1}\" alt=\"&#223;\">x</body>"},
        {L"<body><!-- one --><!--two--><!---->x<!-- a > b --></body>"},
        {L"<body><o:p/><o:p></o:p><br/><x-y>\n\t</x-y></body>"},
        {L"<body><\u017b>a</\u017b></body>", L"<body><&#379;>a</&#379;></body>"},
        {L"<body><p title=\"\u00e9\">\u00e9a \u00dfx \u8000 \U0001F600 a\\b{c}d</p></body>",
         L"<body><p title=\"&#233;\">\u00e9a \u00dfx \u8000 \U0001F600 a\\b{c}d</p></body>"},
        {L"<html>\u00e9<head>\u00e9</head>\u00e9</html>\u00e9"},
        {L"\u0080\u00a0\uffff\U0010FFFF"},
        {L"<body>a  b\t\tc \t d</body>"},
        {L"<body></head></html></body>tail"},
        {L"<p>a\r\nb\rc\nd</p><p\nclass=x>\r</p>"},
    };
    for (const Case& c : cases) {
        const std::string rtf = encapsulateHtmlInRtf(c.html);
        EXPECT_TRUE(allAscii(rtf)) << wideToUtf8(c.html);
        std::wstring back;
        try {
            back = deencapsulateHtml(rtf);
        } catch (const std::exception& e) {
            ADD_FAILURE() << wideToUtf8(c.html) << ": " << e.what() << "\n" << rtf;
            continue;
        }
        EXPECT_EQ(wideToUtf8(back), wideToUtf8(withCrLf(c.back.value_or(c.html)))) << rtf;
    }
}

TEST(HtmlToRtf, PandocReadsTheTextOfBodyParagraphs) {
    BRINDLEMARK_REQUIRE_TOOL("pandoc");
    for (const std::wstring text : {L"\u00e9a", L"\u00dfx", L"\u8000", L"a\\b{c}d", L"\u00e9 b"}) {
        const std::string rtf = encapsulateHtmlInRtf(L"<html><body><p>" + text + L"</p></body></html>");
        const CommandResult r = runCommand({"pandoc", "-f", "rtf", "-t", "plain", "--wrap=none"}, rtf);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, wideToUtf8(text) + "\n") << rtf;
    }
}

TEST(HtmlToRtf, TheContainerHoldsTheSizesMelaAndNoCrcBeforeTheText) {
    std::string text(1000, 'r');
    text.front() = '{';
    text.back() = '}';
    const std::vector<std::uint8_t> container = makeUncompressedRtf(text);
    ASSERT_EQ(container.size(), 1016u);
    EXPECT_EQ(std::vector<std::uint8_t>(container.begin(), container.begin() + 16),
              (std::vector<std::uint8_t>{0xF4, 0x03, 0, 0, 0xE8, 0x03, 0, 0, 'M', 'E', 'L', 'A', 0, 0, 0, 0}));
    EXPECT_EQ(std::string(container.begin() + 16, container.end()), text);

    EXPECT_EQ(makeUncompressedRtf(""),
              (std::vector<std::uint8_t>{0x0C, 0, 0, 0, 0, 0, 0, 0, 'M', 'E', 'L', 'A', 0, 0, 0, 0}));
}
