/*
 * Tests how one EMLX message file becomes an email asset. The file holds a byte-count first line,
 * the message after it and a trailing property list that supplies the read flag. The tests cover
 * the bounds on size and on the count line, and the completion of partial messages from .emlxpart
 * files or an Attachments directory. Each test writes files with the fixture helpers under a
 * per-test Messages directory and builds an item with makeEmlxEmailAsset. It then checks
 * hasContent, description, name, unreadablePaths, the decoded attachments, or the bytes that
 * writeMime and writeMboxEntry produce. mimeOf and attachmentBytes reduce an item to strings for
 * these comparisons.
 */
#include "engine/applemail/EMLXEmailAsset.h"
#include "util/Utf8.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkString.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace QuorvelMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;
using namespace brindlemark::testsupport;

// Records a failure if writeMime returns false, but still returns whatever was written.
std::string mimeOf(EMLXEmailAsset& item) {
    std::ostringstream out;
    EXPECT_TRUE(item.writeMime(out));
    return out.str();
}

// The decoded bytes of attachment index of the item's e-mail.
std::string attachmentBytes(const EMLXEmailAsset& item, int index = 0) {
    // "(none)" tells "no email or no attachment at that index" apart from an empty attachment.
    // Several test cases compare against it.
    CkByteData data;
    if (!item.email() || !item.email()->GetAttachmentData(index, data)) return "(none)";
    return std::string(data.view());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces sanitizers through the __SANITIZE_* macros, and Clang through __has_feature. The
// Clang test sits in a nested #if so that __has_feature is used only where it is defined.
#define BRINDLEMARK_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BRINDLEMARK_SANITIZER_BUILD 1
#endif
#endif

// The explicit length keeps the embedded NUL and high bytes, which the C-string constructor would
// stop at or keep partly. Binary bytes show that an attachment's decoded data comes back byte for
// byte.
const std::string kPdf = std::string("%PDF-1.4\n\x00\x01\x02\xff\xfe tail of a binary attachment\n", 42);

class EMLXEmailAssetTest : public TempDirTest {
protected:
    // The Messages directory of one mailbox in one account, below this test's temporary directory.
    fs::path messages() const { return tmp.path() / "Acct" / "INBOX.mbox" / "Messages"; }
};

TEST_F(EMLXEmailAssetTest, WholeMessageDescriptionNameReadFlagAndMime) {
    const std::string message = textMessage("Quarterly: figures/plan", "Hello Bob,\r\nthe figures.");
    // The extra argument is the flags value written into the property list. This one reads as
    // read, while "0" below reads as unread.
    const fs::path file = writeEmlx(messages(), "1", message, std::string("8590195713"));
    auto item = makeEmlxEmailAsset(file.string());
    ASSERT_TRUE(item->hasContent());
    EXPECT_TRUE(item->isRead());
    EXPECT_FALSE(item->attachmentsUncached());
    const std::wstring description = item->description();
    // The description opens with the sender line, then the date and subject lines, each after CR
    // LF.
    EXPECT_EQ(description.rfind(L"From : ", 0), 0u) << wideToUtf8(description);
    EXPECT_NE(description.find(L"alice@example.com"), std::wstring::npos);
    EXPECT_NE(description.find(L"\r\nDate : "), std::wstring::npos);
    EXPECT_NE(description.find(L"2002"), std::wstring::npos);
    EXPECT_NE(description.find(L"\r\nSubject : Quarterly: figures/plan"), std::wstring::npos);
    // The name is the subject with ':' turned into '_' and '/' into U+2215. The name thus holds no
    // path separator.
    EXPECT_EQ(item->name(), L"Quarterly_ figures\u2215plan");
    const std::string mime = mimeOf(*item);
    EXPECT_NE(mime.find("Subject: Quarterly: figures/plan\r\n"), std::string::npos);
    EXPECT_NE(mime.find("\r\n\r\nHello Bob,\r\nthe figures.\r\n"), std::string::npos);
    // Not a byte of the property list reaches the message.
    EXPECT_EQ(mime.find("plist"), std::string::npos);

    auto unread = makeEmlxEmailAsset(writeEmlx(messages(), "2", message, std::string("0")).string());
    EXPECT_FALSE(unread->isRead());
}

TEST_F(EMLXEmailAssetTest, ByteCountLineTable) {
    const std::string message = textMessage("Counted", "Body line.");
    const std::string plist = emlxPropertyList(std::string("1"));
    // n is the message's length. The cases build their count lines from it, so a test of a short
    // or long count is off by a known amount.
    const std::size_t n = message.size();
    const struct {
        const char* label;
        std::string file;
        bool content;
        std::string mimeIs;  // expected written bytes, when content
        // Without content, the description: "Skipped : <why>: <path>". With
        // content, why the file is named among the item's unreadable paths
        // (none when empty): a file that ends before its message does.
        std::wstring why;
    } cases[] = {
        {"padded count, LF", emlxCountLine(n) + message + plist, true, message, L""},
        {"count between blanks, CR LF", " " + std::to_string(n) + " \r\n" + message + plist, true, message, L""},
        {"count ended by CR alone", std::to_string(n) + "\r" + message + plist, true, message, L""},
        {"count shorter than the message", std::to_string(n - 12) + "\n" + message + plist, true,
         message.substr(0, n - 12), L""},
        {"file shorter than its count", std::to_string(n + 5000) + "\n" + message, true, message,
         L"EMLX file holds " + std::to_wstring(n) + L" bytes of its message, fewer than the " +
             std::to_wstring(n + 5000) + L" its byte count says"},
        {"file cut inside the body", emlxCountLine(n) + message.substr(0, n - 7), true, message.substr(0, n - 7),
         L"EMLX file holds " + std::to_wstring(n - 7) + L" bytes of its message, fewer than the " + std::to_wstring(n) +
             L" its byte count says"},
        {"negative count", "-40\n" + message + plist, false, "", L"EMLX file has no message (its byte count is -40)"},
        {"count of 0", "  +0\n" + message + plist, false, "", L"EMLX file has no message (its byte count is 0)"},
        {"no digits", "abc\n" + message + plist, false, "",
         L"EMLX file has no byte count (its first line holds no number)"},
        {"a sign and no digit", "- 40\n" + message + plist, false, "",
         L"EMLX file has no byte count (its first line holds no number)"},
        {"one word, no line end", "garbage", false, "",
         L"EMLX file has no byte count (its first line holds no number)"},
        {"empty first line", "\n" + message + plist, false, "",
         L"EMLX file has no byte count (its first line holds no number)"},
        {"nothing after the count", std::to_string(n) + "\n", false, "",
         L"EMLX file has no message (it ends after its byte count of " + std::to_wstring(n) + L")"},
        {"empty file", "", false, "", L"EMLX file is empty"},
    };
    // Numbers the files 1.emlx, 2.emlx and so on, so every case reads its own file.
    int i = 0;
    for (const auto& c : cases) {
        const fs::path file = writeBytesFile(messages() / (std::to_string(++i) + ".emlx"), c.file);
        auto item = makeEmlxEmailAsset(file.string());
        EXPECT_EQ(item->hasContent(), c.content) << c.label;
        // A skipped item describes itself as "Skipped : <why>: <path>" and names no unreadable
        // path.
        if (!c.content) {
            EXPECT_EQ(item->description(), L"Skipped : " + c.why + L": " + pathToWide(file)) << c.label;
            EXPECT_EQ(item->unreadablePaths(), std::vector<UnreadableItemPath>()) << c.label;
        }
        if (item->hasContent()) {
            // A file that ends before its count does still has content, but it is named among the
            // unreadable paths with the reason and false. Example: a count of n + 5000 over n
            // bytes gives "holds n bytes ... fewer than the n+5000".
            const std::vector<UnreadableItemPath> named =
                c.why.empty() ? std::vector<UnreadableItemPath>()
                              : std::vector<UnreadableItemPath>{{{file.string(), wideToUtf8(c.why)}, false}};
            EXPECT_EQ(item->unreadablePaths(), named) << c.label;
            const std::string mime = mimeOf(*item);
            // The message is the bytes read, up to the count: exactly these
            // bytes, whatever the repair may have rewritten in the header.
            const std::string wantedBody = c.mimeIs.substr(c.mimeIs.find("\r\n\r\n"));
            EXPECT_EQ(mime.substr(mime.find("\r\n\r\n")), wantedBody) << c.label;
        }
    }
}

TEST_F(EMLXEmailAssetTest, SizeLimitAndUnopenableFile) {
    const std::string message = textMessage("Big", "x");
    // A count equal to the limit is read normally; one more byte is skipped as too large.
    const fs::path atLimit = writeBytesFile(messages() / "1.emlx", "104857600\n" + message);
    auto read = makeEmlxEmailAsset(atLimit.string());
    EXPECT_TRUE(read->hasContent());  // read normally: the bytes that are there

    const fs::path above = writeBytesFile(messages() / "2.emlx", "104857601\n" + message);
    auto skipped = makeEmlxEmailAsset(above.string());
    EXPECT_FALSE(skipped->hasContent());
    EXPECT_EQ(skipped->description(), L"Skipped : EMLX file size is exceptionally large: " + pathToWide(above));
    // A skipped item has an empty name.
    EXPECT_EQ(skipped->name(), L"");

    // Never written, so the file is missing.
    const fs::path gone = messages() / "3.emlx";
    auto missing = makeEmlxEmailAsset(gone.string());
    EXPECT_FALSE(missing->hasContent());
    EXPECT_EQ(missing->description(), L"Skipped : EMLX file is no longer there: " + pathToWide(gone));
    EXPECT_EQ(missing->unreadablePaths(), std::vector<UnreadableItemPath>());
    EXPECT_FALSE(missing->isRead());
    std::ostringstream out;
    // With no content, every writer returns false; conversion also returns false with null
    // arguments.
    EXPECT_FALSE(missing->writeMime(out));
    EXPECT_FALSE(missing->convertToPstMessage(nullptr, nullptr));

    // A link to nowhere, and a path through a plain file, hold nothing either.
    const fs::path dangling = messages() / "4.emlx";
    fs::create_symlink(messages() / "nowhere.emlx", dangling);
    // 2.emlx is a plain file, so no path through it can exist.
    const fs::path throughFile = messages() / "2.emlx" / "5.emlx";
    for (const fs::path& file : {dangling, throughFile}) {
        auto nothing = makeEmlxEmailAsset(file.string());
        EXPECT_FALSE(nothing->hasContent());
        EXPECT_EQ(nothing->description(), L"Skipped : EMLX file is no longer there: " + pathToWide(file));
        EXPECT_EQ(nothing->unreadablePaths(), std::vector<UnreadableItemPath>());
    }
}

TEST_F(EMLXEmailAssetTest, CountLineLongerThanItsBoundIsSkippedAndSaysWhy) {
    const std::string message = textMessage("Counted", "Body line.");
    const struct {
        const char* label;
        std::string file;
    } cases[] = {
        {"count after many blanks",
         std::string(kEmlxCountLineMax, ' ') + std::to_string(message.size()) + "\n" + message},
        {"first line that never ends", std::string(300000, '9')},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = writeBytesFile(messages() / (std::to_string(++n) + ".emlx"), c.file);
        auto item = makeEmlxEmailAsset(file.string());
        EXPECT_FALSE(item->hasContent());
        EXPECT_EQ(
            item->description(),
            L"Skipped : EMLX file has no byte count (its first line is longer than 64 bytes): " + pathToWide(file));
        EXPECT_EQ(item->name(), L"");
    }
}

#if !defined(BRINDLEMARK_SANITIZER_BUILD)
// Lowers the process's address-space limit to what it maps now plus room
// bytes. A sanitizer maps terabytes of shadow memory, so the test that uses
// it is left out of sanitizer builds.
void limitAddressSpaceToCurrentPlus(std::size_t room) {
    // The first field of /proc/self/statm is the process's total mapped size in pages.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const std::size_t mapped = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    rlimit limit{};
    // Sets the soft and hard limits alike. Lowering the hard limit cannot be undone in this
    // process, which is why the caller runs it in a child.
    limit.rlim_cur = limit.rlim_max = mapped + room;
    // _Exit ends the child at once with a code of its own, so a failure to set the limit is not
    // mistaken for a pass.
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
}

TEST_F(EMLXEmailAssetTest, FirstLineThatNeverEndsIsNotReadIntoMemory) {
    // 200 MB whose first line never ends (a sparse file of NUL bytes), read in
    // a child process whose address space leaves room for 64 MB more than it
    // holds: the item is skipped without taking that room.
    const fs::path file = messages() / "1.emlx";
    fs::create_directories(messages());
    writeBytesFile(file, "");
    // Resizing an empty file gives 200 MB of NUL bytes with no line end, more than the 64 MB of
    // room.
    fs::resize_file(file, 200u * 1024 * 1024);
    // EXPECT_EXIT runs the block in a child process. Exit code 0 means the item was skipped
    // without reading the line into memory; 3 means it was not skipped. An allocation of the whole
    // line would fail in the capped child.
    EXPECT_EXIT(
        {
            limitAddressSpaceToCurrentPlus(64u * 1024 * 1024);
            auto item = makeEmlxEmailAsset(file.string());
            const bool skipped = !item->hasContent() && item->description().rfind(L"Skipped : ", 0) == 0;
            std::_Exit(skipped ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(EMLXEmailAssetTest, NulByteDoesNotCutTheMessage) {
    // The explicit length keeps the NUL byte inside the body.
    std::string body = std::string("before\0after the NUL byte", 25);
    const std::string message = textMessage("With NUL", body);
    auto item = makeEmlxEmailAsset(writeEmlx(messages(), "1", message).string());
    ASSERT_TRUE(item->hasContent());
    const std::string mime = mimeOf(*item);
    // The whole body, past the NUL, reaches the MIME output.
    EXPECT_NE(mime.find(body + "\r\n"), std::string::npos);
    EXPECT_TRUE(item->isRead());  // the property list after it is still found
}

TEST_F(EMLXEmailAssetTest, UnloadableMessageIsWrittenRaw) {
    const std::string raw = "this first line is no header field\r\nand neither is this\r\n\r\nbody\r\n";
    auto item = makeEmlxEmailAsset(writeEmlx(messages(), "1", raw).string());
    ASSERT_TRUE(item->hasContent());
    // A message the MIME layer cannot load is written back byte for byte.
    EXPECT_EQ(mimeOf(*item), raw);
    std::ostringstream mbox;
    EXPECT_TRUE(item->writeMboxEntry(mbox));
    // In the mbox entry, the raw message's CR LF line ends become LF.
    EXPECT_NE(mbox.str().find("this first line is no header field\n"), std::string::npos);
}

TEST_F(EMLXEmailAssetTest, MboxEntryLayoutAndDateFallback) {
    const std::string message = textMessage("Entry", "From here on\r\n>From there\r\nplain");
    auto item = makeEmlxEmailAsset(writeEmlx(messages(), "1", message).string());
    std::ostringstream out;
    ASSERT_TRUE(item->writeMboxEntry(out));
    const std::string entry = out.str();
    // The instant of the Date header (14:30 +0100), in the pinned zone UTC.
    EXPECT_EQ(entry.rfind("From - Tue Mar 05 13:30:00 2002\n", 0), 0u) << entry.substr(0, 60);
    // Body lines beginning "From " or ">From" gain one more '>', so they cannot be read as
    // separators.
    EXPECT_NE(entry.find("\n>From here on\n>>From there\nplain\n"), std::string::npos);
    // The mbox entry uses LF only.
    EXPECT_EQ(entry.find('\r'), std::string::npos);
    // The entry ends with a blank line before the next separator.
    EXPECT_EQ(entry.substr(entry.size() - 2), "\n\n");

    const std::string undated = "From: a@example.com\r\nSubject: undated\r\n\r\nbody\r\n";
    auto noDate = makeEmlxEmailAsset(writeEmlx(messages(), "2", undated).string());
    const std::time_t before = std::time(nullptr);
    std::ostringstream out2;
    ASSERT_TRUE(noDate->writeMboxEntry(out2));
    // The separator is the first line of the entry.
    const std::string line = out2.str().substr(0, out2.str().find('\n'));
    // The current year stands in the separator, not 1970.
    char year[8];
    std::strftime(year, sizeof year, "%Y", std::gmtime(&before));
    // The separator's last four characters are the year.
    EXPECT_EQ(line.substr(line.size() - 4), year) << line;
}

// ---- partial messages ---------------------------------------------------------

TEST_F(EMLXEmailAssetTest, PartialMessageCompletedFromEmlxpart) {
    const std::string b64 = base64Lines(kPdf);
    // The part numbered "2" has its encoded body in an .emlxpart file, which completes the
    // message.
    const fs::path file =
        writePartialEmlx(messages(), "1234", mixedMessage("Partial", "See it.", "r.pdf", b64, true), {{"2", b64}});
    auto item = makeEmlxEmailAsset(file.string());
    EXPECT_FALSE(item->attachmentsUncached());
    // A completed message carries no warning in its description.
    EXPECT_EQ(item->description().find(L"Warning"), std::wstring::npos);
    EXPECT_EQ(attachmentBytes(*item), kPdf);
    EXPECT_NE(mimeOf(*item).find(b64), std::string::npos);
}

TEST_F(EMLXEmailAssetTest, PartialMessageCompletedFromAttachmentsDirectory) {
    const std::string b64 = base64Lines(kPdf);
    const fs::path file =
        writePartialEmlx(messages(), "1234", mixedMessage("Partial", "See it.", "report.pdf", b64, true));
    // Three files lie in the part's directory: the one named as in the header, a "._" companion
    // and an unrelated file. Only the first must be taken.
    writeAttachmentFile(messages(), "1234", "2", "report.pdf", kPdf);
    writeAttachmentFile(messages(), "1234", "2", "._report.pdf", "AppleDouble");
    writeAttachmentFile(messages(), "1234", "2", "other.bin", "not this one");
    auto item = makeEmlxEmailAsset(file.string());
    EXPECT_FALSE(item->attachmentsUncached());
    EXPECT_EQ(attachmentBytes(*item), kPdf);
    // Encoded again in the part's own transfer encoding.
    EXPECT_NE(mimeOf(*item).find("Content-Transfer-Encoding: base64"), std::string::npos);
}

TEST_F(EMLXEmailAssetTest, AttachmentFileTakenWhenItIsTheOnlyOne) {
    const std::string b64 = base64Lines(kPdf);
    const fs::path file =
        writePartialEmlx(messages(), "77", mixedMessage("Partial", "See it.", "named-in-header.pdf", b64, true));
    // A lone file is taken even though its name differs from the header's.
    writeAttachmentFile(messages(), "77", "2", "stored-under-another-name.pdf", kPdf);
    auto item = makeEmlxEmailAsset(file.string());
    EXPECT_FALSE(item->attachmentsUncached());
    EXPECT_EQ(attachmentBytes(*item), kPdf);
}

TEST_F(EMLXEmailAssetTest, PartialMessageWithoutItsPartWarns) {
    const std::string b64 = base64Lines(kPdf);
    const std::string message = mixedMessage("Partial", "See it.", "report.pdf", b64, true);
    const fs::path file = writePartialEmlx(messages(), "1234", message);
    // Two files and neither named as the part names its file: none is taken.
    writeAttachmentFile(messages(), "1234", "2", "a.bin", "a");
    // With two candidates and no name match, none is taken.
    writeAttachmentFile(messages(), "1234", "2", "b.bin", "b");
    auto item = makeEmlxEmailAsset(file.string());
    EXPECT_TRUE(item->attachmentsUncached());
    const std::wstring d = item->description();
    // The warning suffix: CR LF, the text, then U+FEFF.
    const std::wstring warning = L"\r\n(Warning: This email has one or more Attachments uncached)\uFEFF";
    ASSERT_GE(d.size(), warning.size());
    // Checks that the description ends with the warning.
    EXPECT_EQ(d.substr(d.size() - warning.size()), warning);
    EXPECT_EQ(d.rfind(L"From : ", 0), 0u);
    // The part keeps the body the .emlx file gave it; nothing else is lost.
    EXPECT_NE(mimeOf(*item).find("See it."), std::string::npos);
}

TEST_F(EMLXEmailAssetTest, PartialMessageThatCannotBeParsedStillWarns) {
    // Parts of a message the MIME layer cannot take cannot be completed: the
    // field that marks a part without its body is enough for the warning.
    const struct {
        std::string message;
        bool uncached;
    } cases[] = {
        {"no field on the first line\r\nX-Apple-Content-Length: 12\r\n\r\nstub\r\n", true},
        {"no field on the first line\r\nx-apple-content-length : 12\r\n\r\nstub\r\n", true},
        {"no field on the first line\rX-Apple-Content-Length: 12\r\rstub\r", true},
        {"no field on the first line\r\nX-Apple-Content-Length-Not: 12\r\n\r\nstub\r\n", false},
        {"no field on the first line\r\n\r\nX-Apple-Content-Length is named in the text\r\n", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The empty part number makes the body file <base>.emlxpart. It cannot be applied to a
        // message the MIME layer cannot parse.
        const fs::path file = writePartialEmlx(messages(), std::to_string(++n), c.message, {{"", "body"}});
        auto item = makeEmlxEmailAsset(file.string());
        EXPECT_EQ(item->attachmentsUncached(), c.uncached);
        EXPECT_EQ(item->description().find(L"Attachments uncached") != std::wstring::npos, c.uncached);
        // Unparseable messages are written exactly as read, whether or not they warn.
        EXPECT_EQ(mimeOf(*item), c.message) << "the message is written as it came";
    }
}

TEST_F(EMLXEmailAssetTest, AttachmentFileFoundByItsDecodedAndNormalizedName) {
    // Two files lie in the part's directory, so only the name can choose. The
    // header gives the name encoded; the file system keeps it decoded, and macOS
    // keeps it decomposed (NFD) where headers mostly carry it composed (NFC).
    const std::string resumeNfc = "R\xC3\xA9sum\xC3\xA9 M\xC3\xA4rz.pdf";
    // The same names in decomposed form: base letters followed by combining marks.
    const std::string resumeNfd = "Re\xCC\x81sume\xCC\x81 Ma\xCC\x88rz.pdf";
    const std::string gruesseNfc =
        "Gr\xC3\xBC\xC3\x9F"
        "e.pdf";
    const std::string gruesseNfd =
        "Gru\xCC\x88\xC3\x9F"
        "e.pdf";
    struct Case {
        const char* what;
        std::string typeParams;
        std::string dispositionParams;
        std::string storedName;
    };
    // Each case gives the file name through different header parameters, with the name expected on
    // disk. Matching must decode the encoded forms and compare NFC and NFD as equal.
    const Case cases[] = {
        {"RFC 2047 B-word", "", "filename=\"=?utf-8?B?UsOpc3Vtw6kgTcOkcnoucGRm?=\"", resumeNfc},
        // Decoded only once the parameter is split out: the name holds ';' and '"'.
        {"RFC 2047 B-word holding a semicolon and quotes", "", "filename=\"=?utf-8?B?QnVkZ2V0OyAiZmluYWwiLnBkZg==?=\"",
         "Budget; \"final\".pdf"},
        {"RFC 2047 Q-word in ISO-8859-1, stored NFD", "", "filename=\"=?iso-8859-1?Q?Gr=FC=DFe.pdf?=\"", gruesseNfd},
        {"RFC 2047 Q-word in the Content-Type name only", "name==?iso-8859-1?Q?Gr=FC=DFe.pdf?=", "", gruesseNfc},
        {"RFC 2231 extended value with continuation", "", "filename*0*=utf-8''Pr%C3%BCfbericht%20; filename*1=2024.pdf",
         "Pr\xC3\xBC"
         "fbericht 2024.pdf"},
        {"RFC 2231 extended value in ISO-8859-1, stored NFD", "", "filename*=iso-8859-1''Gr%FC%DFe.pdf", gruesseNfd},
        {"UTF-8 NFC in the header, NFD on disk", "", "filename=\"" + resumeNfc + "\"", resumeNfd},
        {"NFD in the header (B-word), NFC on disk", "", "filename=\"=?utf-8?B?UmXMgXN1bWXMgSBNYcyIcnoucGRm?=\"",
         resumeNfc},
    };
    const std::string b64 = base64Lines(kPdf);
    // File bases start at 101, apart from other tests' numbers.
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = std::to_string(++id);
        const fs::path file = writePartialEmlx(
            messages(), base,
            mixedMessageWithFileParams("Named", "See it.", c.typeParams, c.dispositionParams, b64, true));
        // A decoy file, so the name alone must pick the attachment.
        writeAttachmentFile(messages(), base, "2", "other.bin", "not this one");
        writeAttachmentFile(messages(), base, "2", c.storedName, kPdf);
        auto item = makeEmlxEmailAsset(file.string());
        EXPECT_FALSE(item->attachmentsUncached());
        EXPECT_EQ(item->description().find(L"Warning"), std::wstring::npos);
        EXPECT_EQ(attachmentBytes(*item), kPdf);
        EXPECT_NE(mimeOf(*item).find(b64), std::string::npos);
    }
}

TEST_F(EMLXEmailAssetTest, AttachmentNameFromTheMessageIsNeverAPath) {
    writeBytesFile(tmp.path() / "secret.txt", "must not be read");
    // The header names a file several directories up, outside the Attachments directory.
    const std::string message = mixedMessage("Partial", "x", "../../../../secret.txt", base64Lines("z"), true);
    const fs::path file = writePartialEmlx(messages(), "5", message);
    // The part's directory exists but is empty. Only a name used as a path could reach secret.txt.
    fs::create_directories(messages().parent_path() / "Attachments" / "5" / "2");
    auto item = makeEmlxEmailAsset(file.string());
    // Nothing is taken, so the part stays uncached.
    EXPECT_TRUE(item->attachmentsUncached());
    // The outside file's encoded bytes do not appear in the output.
    EXPECT_EQ(mimeOf(*item).find(base64Lines("must not be read")), std::string::npos);
}

TEST_F(EMLXEmailAssetTest, NestedAndSinglePartPartialMessages) {
    // Third part's second sub-part: 9.3.2.emlxpart.
    const std::string nested =
        "From: a@example.com\r\nSubject: nested\r\nDate: Tue, 05 Mar 2002 14:30:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"o\"\r\n\r\n"
        "--o\r\nContent-Type: text/plain\r\n\r\none\r\n"
        "--o\r\nContent-Type: text/plain\r\n\r\ntwo\r\n"
        "--o\r\nContent-Type: multipart/alternative; boundary=\"i\"\r\n\r\n"
        "--i\r\nContent-Type: text/plain\r\n\r\nthree-one\r\n"
        "--i\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n"
        "X-Apple-Content-Length: 40\r\n\r\n\r\n"
        "--i--\r\n--o--\r\n";
    // Quoted-printable body: "=3D" decodes to "=".
    const std::string html = "<p>the whole =3D body</p>\r\n";
    // The part number "3.2" is the third part's second sub-part.
    auto item = makeEmlxEmailAsset(writePartialEmlx(messages(), "9", nested, {{"3.2", html}}).string());
    EXPECT_FALSE(item->attachmentsUncached());
    CkString body;
    ASSERT_TRUE(item->email()->GetHtmlBody(body));
    // The HTML body is read decoded, with "=3D" as "=".
    EXPECT_NE(std::string(body.view()).find("<p>the whole = body</p>"), std::string::npos);

    // A single-part message's body lies in <base>.emlxpart.
    const std::string single =
        "From: a@example.com\r\nSubject: single\r\nDate: Tue, 05 Mar 2002 14:30:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain\r\nX-Apple-Content-Length: 12\r\n\r\n";
    // For a single-part message, the empty part number gives the body file <base>.emlxpart.
    auto one = makeEmlxEmailAsset(writePartialEmlx(messages(), "10", single, {{"", "whole body\r\n"}}).string());
    EXPECT_FALSE(one->attachmentsUncached());
    EXPECT_NE(mimeOf(*one).find("\r\n\r\nwhole body\r\n"), std::string::npos);
}

// The decoded bytes of the first attachment of the message attached depth
// levels down (the first attached message at each level).
std::string attachedMessageAttachment(const EMLXEmailAsset& item, int depth) {
    // Depth 1 is the email's first attached message; every further level takes the first attached
    // message of the level above.
    if (!item.email()) return "(none)";
    std::unique_ptr<CkEmail> level = item.email()->GetAttachedMessage(0);
    for (int i = 1; level && i < depth; ++i)
        level = level->GetAttachedMessage(0);
    CkByteData data;
    // "(none)" when a level or its first attachment is missing.
    if (!level || !level->GetAttachmentData(0, data)) return "(none)";
    return std::string(data.view());
}

TEST_F(EMLXEmailAssetTest, PartialPartsInsideAttachedMessages) {
    // Files named by IMAP part numbers: the parts of the attached message 2
    // are 2.1, 2.2, ...; a non-multipart body of it is 2.1 (and 2 under the
    // numbering the completion has always used).
    const std::string b64 = base64Lines(kPdf);
    const std::string multipartInner = mixedMessage("Inner", "Inner text.", "in.pdf", b64, true);
    const std::string singleInner = partialSinglePartMessage("Inner", "in.pdf");
    std::string middle = forwardingMessage("G", multipartInner);  // with a boundary of its own
    // Rewrites the inner forward's boundary marker, so the nested forward does not share the outer
    // one's boundary.
    for (std::size_t at; (at = middle.find("=-fwd-7")) != std::string::npos;)
        middle.replace(at, 7, "=-mid-8");
    struct Case {
        const char* what;
        std::string message;
        std::map<std::string, std::string> emlxparts;    // part number -> encoded body
        std::map<std::string, std::string> attachments;  // part number -> decoded bytes (named in.pdf)
        int depth;
        bool uncached;
        std::string content;
    };
    // Each case pairs a message with its .emlxpart bodies or Attachments files, keyed by part
    // number. It gives the depth to look at, whether the warning is expected, and the bytes
    // expected there.
    const Case cases[] = {
        {"multipart body, .emlxpart", forwardingMessage("F", multipartInner), {{"2.2", b64}}, {}, 1, false, kPdf},
        {"multipart body, Attachments/", forwardingMessage("F", multipartInner), {}, {{"2.2", kPdf}}, 1, false, kPdf},
        {"single body, .emlxpart under its IMAP number",
         forwardingMessage("F", singleInner),
         {{"2.1", b64}},
         {},
         1,
         false,
         kPdf},
        {"single body, Attachments/ under its IMAP number",
         forwardingMessage("F", singleInner),
         {},
         {{"2.1", kPdf}},
         1,
         false,
         kPdf},
        {"single body, .emlxpart under the older number",
         forwardingMessage("F", singleInner),
         {{"2", b64}},
         {},
         1,
         false,
         kPdf},
        {"single body, Attachments/ under the older number",
         forwardingMessage("F", singleInner),
         {},
         {{"2", kPdf}},
         1,
         false,
         kPdf},
        {"both numbers: the IMAP number first",
         forwardingMessage("F", singleInner),
         {{"2.1", b64}, {"2", base64Lines("not this one")}},
         {},
         1,
         false,
         kPdf},
        {"attached message inside an attached message",
         forwardingMessage("F", middle),
         {{"2.2.2", b64}},
         {},
         2,
         false,
         kPdf},
        {"attached message as the single body of one",
         forwardingMessage("F",
                           "MIME-Version: 1.0\r\n"
                           "Content-Type: message/rfc822\r\n\r\n" +
                               multipartInner),
         {{"2.1.2", b64}},
         {},
         2,
         false,
         kPdf},
        {"multipart body, no file", forwardingMessage("F", multipartInner), {}, {}, 1, true, ""},
        {"single body, no file", forwardingMessage("F", singleInner), {}, {}, 1, true, ""},
        {"file under a number of another part",
         forwardingMessage("F", multipartInner),
         {{"2", b64}, {"2.1", b64}},
         {},
         1,
         true,
         ""},
        {"attached message the MIME layer cannot read",
         forwardingMessage("F", "no field on the first line\r\nX-Apple-Content-Length: 12\r\n\r\n"),
         {},
         {},
         1,
         true,
         "(none)"},
    };
    // File bases start at 201.
    int id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = std::to_string(++id);
        const fs::path file = writePartialEmlx(messages(), base, c.message, c.emlxparts);
        // Every attachment file is named in.pdf under its part number's directory.
        for (const auto& [number, bytes] : c.attachments)
            writeAttachmentFile(messages(), base, number, "in.pdf", bytes);
        auto item = makeEmlxEmailAsset(file.string());
        EXPECT_EQ(item->attachmentsUncached(), c.uncached);
        EXPECT_EQ(item->description().find(L"Attachments uncached") != std::wstring::npos, c.uncached);
        EXPECT_EQ(attachedMessageAttachment(*item, c.depth), c.content);
        // The outer message loses nothing.
        EXPECT_NE(mimeOf(*item).find("Forwarded below."), std::string::npos);
    }
}

TEST_F(EMLXEmailAssetTest, CompletedMessagesReadBackByPythonEmail) {
    // Skips the test when python3 is not available.
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::string b64 = base64Lines(kPdf);
    const fs::path a =
        writePartialEmlx(messages(), "1", mixedMessage("From part", "t1", "a.pdf", b64, true), {{"2", b64}});
    const fs::path b = writePartialEmlx(messages(), "2", mixedMessage("From dir", "t2", "b.pdf", b64, true));
    writeAttachmentFile(messages(), "2", "2", "b.pdf", kPdf);
    writeBytesFile(tmp.path() / "expected.bin", kPdf);
    int n = 0;
    for (const fs::path& file : {a, b}) {
        auto item = makeEmlxEmailAsset(file.string());
        writeBytesFile(tmp.path() / ("out" + std::to_string(++n) + ".eml"), mimeOf(*item));
    }
    // The script parses each output file with Python's email package and requires exactly one
    // attachment equal to expected.bin. It prints the subject and file name, and a failed assert
    // gives a non-zero exit.
    const auto result = runPython(R"(
import email, email.policy, sys
expected = open(sys.argv[1], 'rb').read()
for path in sys.argv[2:]:
    msg = email.message_from_binary_file(open(path, 'rb'), policy=email.policy.default)
    atts = [p for p in msg.iter_attachments()]
    assert len(atts) == 1, (path, len(atts))
    assert atts[0].get_content() == expected, path
    print(msg['subject'], atts[0].get_filename())
)",
                                  {(tmp.path() / "expected.bin").string(), (tmp.path() / "out1.eml").string(),
                                   (tmp.path() / "out2.eml").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Both messages, one completed from an .emlxpart and one from Attachments/, read back with
    // their own subject and file name.
    EXPECT_EQ(result.out, "From part a.pdf\nFrom dir b.pdf\n");
}

TEST_F(EMLXEmailAssetTest, MboxSeparatorCarriesTheMessagesYearOutsideTheThirtyTwoBitCount) {
    // The pinned zone is UTC; none of these dates becomes the time of the export.
    int n = 0;
    // A fixture table of Date values with the separator expected for each.
    for (const SeparatorDateCase& c : kSeparatorDatesOutsideThe32BitCount) {
        const std::string message = textMessage("Dated", "body", "Alice Example <alice@example.com>", c.date);
        auto item = makeEmlxEmailAsset(writeEmlx(messages(), std::to_string(++n), message).string());
        std::ostringstream out;
        ASSERT_TRUE(item->writeMboxEntry(out));
        // The first line of the entry is the separator, which must carry the message's own date.
        EXPECT_EQ(out.str().substr(0, out.str().find('\n')), c.separator) << c.date;
    }
}

}  // namespace
}  // namespace QuorvelMIMEEngineCommon
