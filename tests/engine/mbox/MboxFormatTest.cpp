#include "engine/mbox/MboxFormat.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;

namespace {

std::string quote(std::string_view bytes) {
    std::ostringstream out;
    quoteMboxFromLines(bytes, out);
    return out.str();
}

std::string unquote(std::string_view bytes) {
    std::ostringstream out;
    unquoteMboxFromLines(bytes, out);
    return out.str();
}

// Pins ICU's default locale and time zone for the duration of a test.
class IcuPin {
public:
    IcuPin(const char* locale, const char* zone)
        : m_locale(icu::Locale::getDefault()), m_zone(icu::TimeZone::createDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(zone, -1, US_INV)));
    }
    ~IcuPin() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_locale, status);
        icu::TimeZone::adoptDefault(m_zone.release());
    }

private:
    icu::Locale m_locale;
    std::unique_ptr<icu::TimeZone> m_zone;
};

}  // namespace

TEST(MboxReadLine, SeparatesAtFromLinesWhateverTheLineEnd) {
    for (LineEnd lineEnd : {LineEnd::LF, LineEnd::CRLF, LineEnd::CR}) {
        std::istringstream in(withLineEnds("a\nFrom x\nFrom: y\n>From z\nlast", lineEnd));
        std::vector<char> line;
        EXPECT_TRUE(readMboxLine(in, line));
        EXPECT_EQ(std::string(line.begin(), line.end()), "a");
        EXPECT_FALSE(readMboxLine(in, line)) << "a line beginning \"From \" is a separator";
        EXPECT_EQ(std::string(line.begin(), line.end()), "From x");
        EXPECT_TRUE(readMboxLine(in, line));
        EXPECT_EQ(std::string(line.begin(), line.end()), "From: y");
        EXPECT_TRUE(readMboxLine(in, line));
        EXPECT_EQ(std::string(line.begin(), line.end()), ">From z");
        EXPECT_TRUE(readMboxLine(in, line)) << "a last line without line end is still a line";
        EXPECT_EQ(std::string(line.begin(), line.end()), "last");
        EXPECT_FALSE(readMboxLine(in, line));
        EXPECT_TRUE(line.empty());
    }
}

TEST(MboxQuoting, QuoteTable) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\r\nFrom me\r\n>From you\r\n", "a\n>From me\n>>From you\n"},
        {"From a\r\n>From b\r\nx\r\n", ">From a\n>>From b\nx\n"},
        {"a\nFrom b", "a\n>From b\n"},  // a last line without line end gets one
        {"a\nb\n", "a\nb\n"},           // every line ends with LF
        {"a\rb\r", "a\nb\n"},           // CR line ends
        {"a\n\n", "a\n\n"},             // a final empty line is kept
        {"", ""},
        {"From: x\n From x\n>F>rom x\n> From x\n>>From \n", "From: x\n From x\n>F>rom x\n> From x\n>>>From \n"},
        {"From\nFrom x", "From\n>From x\n"},  // "From" without the blank is not From-like
        // A lone CR ends a line only where lines end with CR alone.
        {"a\rFrom b\n", "a\rFrom b\n"},
        {"a\rb\r\nFrom c\rd\r\n", "a\rb\n>From c\rd\n"},
        {"From \nx\n", ">From \nx\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quote(c.in), c.out) << "input: " << c.in;
    }
}

TEST(MboxQuoting, UnquoteTable) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {">From me\n>>From you\nx", "From me\r\n>From you\r\nx\r\n"},
        {">From a\n>>From b\nx\n", "From a\r\n>From b\r\nx\r\n"},
        {">From \n", "From \r\n"},  // nothing after the blank: a body line "From " round-trips
        {">>>\n", ">>>\r\n"},
        {"From x\n", "From x\r\n"},    // not quoted: unchanged
        {"a\r\nb\n", "a\r\r\nb\r\n"},  // a CR stays part of its line
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unquote(c.in), c.out) << "input: " << c.in;
    }
}

TEST(MboxQuoting, UnquoteUndoesQuoteForMimeOutput) {
    const std::string message = "Subject: s\r\n\r\nFrom here\r\n>From there\r\n>>From elsewhere\r\nend\r\n";
    EXPECT_EQ(unquote(quote(message)), message);
}

TEST(MboxDate, EnglishNamesInTheLocalZoneWhateverTheLocale) {
    {
        IcuPin pin("de_DE", "UTC");
        EXPECT_EQ(mboxSeparatorLine(0), "From - Thu Jan 01 00:00:00 1970");
        char buffer[kMboxDateBufferSize] = {};
        formatMboxDate(1014914400, buffer);  // 2002-02-28 16:40:00 UTC
        EXPECT_STREQ(buffer, "Thu Feb 28 16:40:00 2002");
    }
    {
        IcuPin pin("fr_FR", "America/New_York");
        EXPECT_EQ(mboxSeparatorLine(0), "From - Wed Dec 31 19:00:00 1969");
    }
    {
        IcuPin pin("ja_JP", "Asia/Tokyo");
        EXPECT_EQ(mboxSeparatorLine(1700000000), "From - Wed Nov 15 07:13:20 2023");
    }
}

namespace {

class MboxFiles : public TempDirTest {
protected:
    std::string file(const std::string& name, std::string_view bytes) {
        const std::string path = tmp / name;
        writeFile(path, bytes);
        return path;
    }

    static std::vector<std::string> readAll(const std::string& path) {
        MboxReader reader;
        std::vector<std::string> out;
        if (!reader.open(path)) {
            return out;
        }
        std::vector<char> message;
        while (reader.nextMessage(message)) {
            out.emplace_back(message.begin(), message.end());
        }
        EXPECT_FALSE(reader.nextMessage(message)) << "the end stays the end";
        return out;
    }
};

using Messages = std::vector<std::string>;

}  // namespace

TEST_F(MboxFiles, TwoMessagesInEveryLineEndForm) {
    for (LineEnd lineEnd : {LineEnd::LF, LineEnd::CRLF, LineEnd::CR}) {
        const Messages messages = readAll(file("two.mbox", withLineEnds(twoMessageMbox(), lineEnd)));
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], kTwoMessageFirst);
        EXPECT_EQ(messages[1], kTwoMessageSecond);
        EXPECT_EQ(messages[0].size(), 18u);
        EXPECT_EQ(messages[1].size(), 24u);
    }
}

TEST_F(MboxFiles, ReadingTable) {
    struct Case {
        const char* what;
        std::string bytes;
        Messages expected;
    } cases[] = {
        {"empty file", "", {}},
        {"no separator: the first line is kept", "Subject: a\n\nbody\n", {"Subject: a\n\nbody\n"}},
        {"leading blank line is an empty message, skipped", "\nFrom x\nSubject: a\n\nb\n", {"Subject: a\n\nb\n"}},
        {"two separators in a row",
         "From x\nFrom y\nSubject: a\n\nb\n\nFrom z\n\nFrom w\nSubject: c\n",
         {"Subject: a\n\nb\n", "Subject: c\n"}},
        {"the blank line before a separator belongs to it",
         "From x\nA: 1\n\nb\n\nFrom y\nA: 2\n\nc\n\n",
         {"A: 1\n\nb\n", "A: 2\n\nc\n"}},
        {"only one blank line is taken", "From x\nA: 1\n\nb\n\n\nFrom y\nA: 2\n", {"A: 1\n\nb\n\n", "A: 2\n"}},
        {"body From line splits, >From and From: do not",
         "From x\nA: 1\n\n>From a\nFrom: b\nFrom c\nd\n",
         {"A: 1\n\n>From a\nFrom: b\n", "d\n"}},
        {"last line without line end", "From x\nA: 1\n\nend", {"A: 1\n\nend\n"}},
        {"separator only", "From x\n", {}},
        {"lowercase from is no separator", "From x\nA: 1\n\nfrom y\n", {"A: 1\n\nfrom y\n"}},
        {"a lone CR in an LF file stays in its line", "From x\nA: 1\n\na\rFrom b\n", {"A: 1\n\na\rFrom b\n"}},
        {"a lone CR in a CR LF file stays in its line", "From x\r\nA: 1\r\n\r\na\rb\r\n", {"A: 1\n\na\rb\n"}},
        {"lone CRs end the lines of a CR file", "From x\rA: 1\r\rb\rFrom y\rA: 2\r", {"A: 1\n\nb\n", "A: 2\n"}},
        {"a CR that ends an LF file ends its line as CR LF would", "From x\nA: 1\n\nend\r", {"A: 1\n\nend\n"}},
        {"CRs before a CR LF belong to the line end", "From x\nA: 1\n\na\r\r\r\nb\n", {"A: 1\n\na\nb\n"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(file("case.mbox", c.bytes)), c.expected) << c.what;
    }
}

TEST_F(MboxFiles, MissingFileOrDirectoryYieldsNothing) {
    MboxReader reader;
    EXPECT_FALSE(reader.open(tmp / "missing.mbox"));
    EXPECT_EQ(reader.failure(), "");
    EXPECT_EQ(reader.nothingThere(), "No such file or directory");
    EXPECT_FALSE(reader.open(file("plain", "x") + "/below.mbox"));
    EXPECT_EQ(reader.failure(), "");
    EXPECT_EQ(reader.nothingThere(), "Not a directory");
    EXPECT_FALSE(reader.open(tmp.str()));
    EXPECT_EQ(reader.failure(), "Is a directory");
    EXPECT_EQ(reader.nothingThere(), "") << "something is there";
    std::vector<char> message;
    EXPECT_FALSE(reader.nextMessage(message));
}

TEST_F(MboxFiles, ReadWriteReadIsByteStable) {
    const std::string original = withLineEnds(
        mboxOf({simpleMessage("One", "From here\n>From there\n\n"), simpleMessage("Two", "no final line end"),
                simpleMessage("Three", "\n\nends with blank lines\n\n")}),
        LineEnd::LF);
    const Messages first = readAll(file("first.mbox", original));
    ASSERT_EQ(first.size(), 3u);

    std::ostringstream written;
    for (const std::string& m : first) {
        ASSERT_TRUE(writeMboxEntryRaw(written, "From - Tue Mar 05 14:30:00 2002", m));
    }
    const Messages second = readAll(file("second.mbox", written.str()));
    EXPECT_EQ(second, first);

    std::ostringstream writtenAgain;
    for (const std::string& m : second) {
        ASSERT_TRUE(writeMboxEntryRaw(writtenAgain, "From - Tue Mar 05 14:30:00 2002", m));
    }
    EXPECT_EQ(writtenAgain.str(), written.str()) << "a message does not grow when read and written again";
}

TEST_F(MboxFiles, HeaderOnlyMessageGetsTheEmptyLineThatEndsItsHeader) {
    // Written as MIME (the .emlx and .eml items) and as read lines (the mbox
    // item); messages with a body are written as before.
    const std::string separator = mboxSeparatorLine(1014914400) + "\n";
    const struct {
        std::string message;
        std::string entry;  // after the separator line
    } cases[] = {
        {"A: 1\n", "A: 1\n\n\n"},
        {"A: 1\r\nB: 2\r\n", "A: 1\nB: 2\n\n\n"},
        {"A: 1\rB: 2\r", "A: 1\nB: 2\n\n\n"},
        {"A: 1", "A: 1\n\n\n"},
        {"A: 1\n\nbody\n", "A: 1\n\nbody\n\n"},
        {"A: 1\r\n\r\nbody", "A: 1\n\nbody\n\n"},
        {"A: 1\n\n", "A: 1\n\n\n"},
        {"\nbody\n", "\nbody\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::ostringstream mime;
        ASSERT_TRUE(writeMboxEntryForMime(mime, 1014914400, c.message));
        EXPECT_EQ(mime.str(), separator + c.entry);
        if (c.message.find('\r') == std::string::npos) {
            std::ostringstream raw;
            ASSERT_TRUE(writeMboxEntryRaw(raw, mboxSeparatorLine(1014914400), c.message));
            EXPECT_EQ(raw.str(), separator + c.entry);
        }
        // Read back and written again, the entry stays the same.
        const Messages read = readAll(file("h.mbox", mime.str()));
        ASSERT_EQ(read.size(), 1u);
        std::ostringstream again;
        ASSERT_TRUE(writeMboxEntryRaw(again, mboxSeparatorLine(1014914400), read[0]));
        EXPECT_EQ(again.str(), mime.str());
    }
}

TEST_F(MboxFiles, IsMboxFileTable) {
    EXPECT_TRUE(isMboxFile(file("empty", "")));
    EXPECT_TRUE(isMboxFile(file("from", "From x\n")));
    EXPECT_FALSE(isMboxFile(file("lower", "from x\n")));
    EXPECT_FALSE(isMboxFile(file("header", "From: x\n")));
    EXPECT_FALSE(isMboxFile(file("short", "From")));
    EXPECT_FALSE(isMboxFile(tmp / "missing"));
    EXPECT_FALSE(isMboxFile(tmp.str())) << "a directory is no mbox file";
}

TEST_F(MboxFiles, WritingToAFullDeviceIsReportedAsFailure) {
    if (!boost::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    std::ofstream out("/dev/full", std::ios::out | std::ios::binary | std::ios::app);
    ASSERT_TRUE(out.is_open());
    EXPECT_FALSE(writeMboxEntryForMime(out, 0, simpleMessage("s", "b")));
    std::ofstream out2("/dev/full", std::ios::out | std::ios::binary | std::ios::app);
    EXPECT_FALSE(writeMboxEntryRaw(out2, "From - x", "A: 1\n\nb\n"));
}

TEST_F(MboxFiles, IndependentReadersCountAndReadEveryWrittenEntry) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    BRINDLEMARK_REQUIRE_TOOL("messages");
    BRINDLEMARK_REQUIRE_TOOL("frm");
    BRINDLEMARK_REQUIRE_TOOL("readmsg");
    // Messages in the forms that make a naive writer swallow the next entry:
    // CR LF line ends, no final line end, body lines that look like separators.
    std::string noFinalLineEnd = simpleMessage("no final line end", "last line");
    noFinalLineEnd.pop_back();
    const std::vector<std::string> messages = {
        withLineEnds(simpleMessage("crlf", "From the top\nline\n"), LineEnd::CRLF),
        noFinalLineEnd,
        simpleMessage("quoted", ">From a\n>>From b\nFrom c\n"),
        withLineEnds(simpleMessage("cr only", "x\n"), LineEnd::CR),
    };
    const std::string path = tmp / "written.mbox";
    {
        std::ofstream out(path, std::ios::out | std::ios::binary);
        for (const std::string& m : messages) {
            ASSERT_TRUE(writeMboxEntryForMime(out, 1014914400, m));
        }
    }
    EXPECT_EQ(readAll(path).size(), messages.size());

    {
        const CommandResult r = runPython(
            "import mailbox,sys\n"
            "for m in mailbox.mbox(sys.argv[1]):\n"
            "    print(m['subject'] + '|' + repr(m.get_payload()))\n",
            {path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Python's mbox keeps the "From " quoting in the body, as the file holds it.
        EXPECT_EQ(r.out,
                  "crlf|'>From the top\\nline\\n'\n"
                  "no final line end|'last line\\n'\n"
                  "quoted|'>>From a\\n>>>From b\\n>From c\\n'\n"
                  "cr only|'x\\n'\n");
    }
    {
        const CommandResult count = runCommand({"messages", "-q", path});
        EXPECT_EQ(count.exitCode, 0) << count.err;
        EXPECT_EQ(count.out, "4\n");
        const CommandResult subjects = runCommand({"frm", "-f", "subject", path});
        EXPECT_EQ(subjects.out, "crlf\nno final line end\nquoted\ncr only\n");
        // readmsg takes one '>' off quoted lines.
        const CommandResult body = runCommand({"readmsg", "-n", "-f", path, "3"});
        EXPECT_EQ(body.out.rfind(">From a\n>>From b\nFrom c\n", 0), 0u) << body.out;
    }
}
