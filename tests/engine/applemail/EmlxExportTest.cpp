// Libraries whose .emlx files are hard to read, exported end to end and read
// back with Python's email package: partial parts inside attached messages,
// and byte-count lines that are too long to be one.
#include "engine/eml/EMLAssetStore.h"
#include "engine/export/ExportDriver.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/IAssetFolder.h"
#include "engine/sources/MailSourceStore.h"
#include "util/Utf8.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MailReadBack.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace QuorvelMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;
using namespace brindlemark::testsupport;

struct ExportRun {
    ExportSummary summary;
    std::wstring log;    // the detailed log
    std::wstring brief;  // the brief text
};

// Loads the library at root as the front end does and exports every mailbox
// into .eml files below out.
ExportRun exportLibrary(const fs::path& root, const fs::path& out) {
    MailSourceChoice source = makeMailSourceStore(root.string());
    EXPECT_EQ(source.store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    std::vector<std::shared_ptr<IAssetFolder>> stack{source.store->rootFolder()};
    while (!stack.empty()) {
        const auto folder = stack.back();
        stack.pop_back();
        for (const auto& child : folder->children()) {
            if (child->folderType() == FolderTypeMail) folders.push_back(child);
            stack.push_back(child);
        }
    }
    auto target = std::make_shared<EMLAssetStore>(out.string());
    EXPECT_EQ(target->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
    auto logger = std::make_shared<RecordingLogger>();
    const ExportSummary summary = exportSelectedFolders(std::make_shared<RecordingPresenter>(), folders, logger,
                                                        nullptr, ScriptedProvider::into(target, out.string()));
    return {summary, logger->detailed(), logger->brief()};
}

// The log entry of the item whose subject is given: from its "Subject : "
// line to the empty line that ends the entry.
std::wstring logEntryOf(const std::wstring& log, const std::string& subject) {
    const std::wstring marker = L"\r\nSubject : " + utf8ToWide(subject);
    const std::size_t at = log.find(marker);
    if (at == std::wstring::npos) return L"(no entry)";
    return log.substr(at, log.find(L"\r\n\r\n", at) - at);
}

// The entries of the detailed log: the texts that the empty lines ending
// each entry ("\r\n\r\n") cut it into.
std::vector<std::wstring> logEntries(const std::wstring& log) {
    std::vector<std::wstring> entries;
    std::size_t start = 0;
    for (std::size_t end = log.find(L"\r\n\r\n"); end != std::wstring::npos; end = log.find(L"\r\n\r\n", start)) {
        entries.push_back(log.substr(start, end - start));
        start = end + 4;
    }
    entries.push_back(log.substr(start));
    return entries;
}

const wchar_t kErrorLine[] = L"\r\nERROR : Error occurred while converting this item.";

// The library root/Mail with one mailbox holding the file 2.emlx of the
// given bytes between two whole messages, "Before" (1.emlx) and "After"
// (3.emlx). The path of 2.emlx.
fs::path writeBetweenTwoWholeMessages(const fs::path& root, const std::string& bytes) {
    const fs::path dir = root / "Mail" / "POP-jdoe" / "INBOX.mbox" / "Messages";
    writeEmlx(dir, "1", textMessage("Before", "First body."));
    const fs::path between = writeBytesFile(dir / "2.emlx", bytes);
    writeEmlx(dir, "3", textMessage("After", "Last body."));
    return between;
}

class EmlxExportTest : public TempDirTest {
protected:
    fs::path messages() const { return tmp.path() / "Mail" / "POP-jdoe" / "INBOX.mbox" / "Messages"; }
};

TEST_F(EmlxExportTest, PartialPartsOfAttachedMessagesAreCompletedOrWarned) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::string content = "%PDF-1.4 the whole attachment of the forwarded message 0123456789";
    const std::string b64 = base64Lines(content);
    const std::string multipartInner = mixedMessage("Inner", "Inner text.", "in.pdf", b64, true);
    const std::string singleInner = partialSinglePartMessage("Inner", "in.pdf");
    struct Case {
        std::string subject;
        const std::string& inner;
        std::map<std::string, std::string> emlxparts;    // part number -> body as encoded
        std::map<std::string, std::string> attachments;  // part number -> decoded in.pdf
        bool completed;
    };
    const Case cases[] = {
        {"multipart body from emlxpart 2.2", multipartInner, {{"2.2", b64}}, {}, true},
        {"multipart body from Attachments 2.2", multipartInner, {}, {{"2.2", content}}, true},
        {"single body from emlxpart 2.1", singleInner, {{"2.1", b64}}, {}, true},
        {"single body from Attachments 2.1", singleInner, {}, {{"2.1", content}}, true},
        {"single body from emlxpart 2", singleInner, {{"2", b64}}, {}, true},
        {"single body from Attachments 2", singleInner, {}, {{"2", content}}, true},
        {"multipart body without its file", multipartInner, {}, {}, false},
        {"single body without its file", singleInner, {}, {}, false},
    };
    int id = 0;
    std::map<std::string, const Case*> bySubject;
    for (const Case& c : cases) {
        const std::string base = std::to_string(++id);
        writePartialEmlx(messages(), base, forwardingMessage(c.subject, c.inner), c.emlxparts);
        for (const auto& [number, bytes] : c.attachments)
            writeAttachmentFile(messages(), base, number, "in.pdf", bytes);
        bySubject[c.subject] = &c;
    }

    const ExportRun run = exportLibrary(tmp.path() / "Mail", tmp.path() / "out");
    // A message whose part stays empty is still exported whole; the warning
    // says what it lacks.
    EXPECT_EQ(run.summary.status, ExportCompleted);
    EXPECT_EQ(run.summary.processedCount, static_cast<int64_t>(std::size(cases)));
    const std::vector<ReadMessage> read = readBackMessages(tmp.path() / "out");
    ASSERT_EQ(read.size(), std::size(cases));
    for (const ReadMessage& m : read) {
        SCOPED_TRACE(m.subject);
        ASSERT_EQ(bySubject.count(m.subject), 1u);
        const Case& c = *bySubject[m.subject];
        EXPECT_EQ(m.attachments, "in.pdf=" + (c.completed ? content : std::string()));
        const std::wstring entry = logEntryOf(run.log, c.subject);
        EXPECT_NE(entry, L"(no entry)");
        EXPECT_EQ(entry.find(L"(Warning: This email has one or more Attachments uncached)") != std::wstring::npos,
                  !c.completed)
            << wideToUtf8(entry);
    }
}

TEST_F(EmlxExportTest, CountLineTooLongIsLoggedAndCounted) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::string message = textMessage("Readable", "Body.");
    writeEmlx(messages(), "1", message);
    const fs::path padded =
        writeBytesFile(messages() / "2.emlx", std::string(100, ' ') + std::to_string(message.size()) + "\n" + message);
    const fs::path endless = writeBytesFile(messages() / "3.emlx", std::string(1 << 20, '4'));

    const ExportRun run = exportLibrary(tmp.path() / "Mail", tmp.path() / "out");
    EXPECT_EQ(run.summary.status, ExportCompletedWithErrors);
    EXPECT_EQ(run.summary.processedCount, 1);
    EXPECT_EQ(run.summary.skippedCount, 2);
    for (const fs::path& file : {padded, endless}) {
        const std::wstring entry = L"Skipped : EMLX file has no byte count (its first line is longer than 64 bytes): " +
                                   pathToWide(file) + L"\r\nERROR : Error occurred while converting this item.";
        EXPECT_NE(run.log.find(entry), std::wstring::npos) << wideToUtf8(run.log);
    }
    EXPECT_EQ(sortedSubjects(readBackMessages(tmp.path() / "out")), std::vector<std::string>{"Readable"});
}

// A message file that gives no message, between two good ones in one
// mailbox: its own entry names the file and why, followed by the error line;
// neither good message's entry reads as failed, and both arrive.
TEST_F(EmlxExportTest, AMessageFileWithoutAMessageIsNamedOnItsOwnEntry) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::string message = textMessage("Damaged", "Body.");
    const struct {
        const char* label;
        std::string file;
        std::wstring why;  // its entry: "Skipped : <why>: <path>" and the error line
    } cases[] = {
        {"one word", "garbage", L"EMLX file has no byte count (its first line holds no number)"},
        {"empty file", "", L"EMLX file is empty"},
        {"count of 0", "0\n" + message + emlxPropertyList(std::string("1")),
         L"EMLX file has no message (its byte count is 0)"},
        {"negative count", "-12\n" + message, L"EMLX file has no message (its byte count is -12)"},
        {"nothing after the count", emlxCountLine(message.size()),
         L"EMLX file has no message (it ends after its byte count of " + std::to_wstring(message.size()) + L")"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path root = tmp.path() / std::to_string(++n);
        const fs::path damaged = writeBetweenTwoWholeMessages(root, c.file);

        const ExportRun run = exportLibrary(root / "Mail", root / "out");
        EXPECT_EQ(run.summary.status, ExportCompletedWithErrors);
        EXPECT_EQ(run.summary.processedCount, 2);
        EXPECT_EQ(run.summary.skippedCount, 1);

        // The one entry with the error line is the damaged file's; the good
        // messages' entries hold their subjects and no error.
        std::vector<std::wstring> failed;
        std::vector<std::wstring> good;
        for (const std::wstring& entry : logEntries(run.log)) {
            if (entry.find(L"ERROR : ") != std::wstring::npos) failed.push_back(entry);
            if (entry.find(L"\r\nSubject : ") != std::wstring::npos) good.push_back(entry);
        }
        const std::wstring expected = L"Skipped : " + c.why + L": " + pathToWide(damaged) + kErrorLine;
        EXPECT_EQ(failed, std::vector<std::wstring>{expected}) << wideToUtf8(run.log);
        EXPECT_EQ(good.size(), 2u) << wideToUtf8(run.log);
        for (const std::wstring& entry : good)
            EXPECT_EQ(entry.find(L"ERROR"), std::wstring::npos) << wideToUtf8(entry);

        EXPECT_EQ(sortedSubjects(readBackMessages(root / "out")), (std::vector<std::string>{"After", "Before"}));
    }
}

// A message file that ends before its message does, as a copy that stopped
// leaves it, between two whole ones in one mailbox: the message is exported
// with what the file holds, its own entry names the file with the bytes it
// holds and the count its first line gives, and the export ends completed
// with errors; neither whole message's entry reads as failed.
TEST_F(EmlxExportTest, AMessageFileCutShortIsExportedAndNamedOnItsOwnEntry) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::string message = textMessage("Cut short", "First line of the body.\r\nSecond line");
    const std::size_t bodyStart = message.find("\r\n\r\n") + 4;
    const struct {
        const char* label;
        std::size_t holds;    // the bytes of the message the file holds
        std::string subject;  // of the exported message, as Python reads it
    } cases[] = {
        {"cut inside the body", bodyStart + 30, "Cut short"},
        {"cut inside the header, after \"From: Alice Exa\"", 15, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path root = tmp.path() / std::to_string(++n);
        const std::string held = message.substr(0, c.holds);
        const fs::path cut = writeBetweenTwoWholeMessages(root, emlxCountLine(message.size()) + held);

        const ExportRun run = exportLibrary(root / "Mail", root / "out");
        EXPECT_EQ(run.summary.status, ExportCompletedWithErrors);
        EXPECT_EQ(run.summary.processedCount, 3);
        EXPECT_EQ(run.summary.skippedCount, 0);

        // The cut file is named on one entry, its own: below its message's
        // description, without the error line of a message not converted.
        const std::wstring named = L"\r\nError while reading file: " + pathToWide(cut) + L" (EMLX file holds " +
                                   std::to_wstring(c.holds) + L" bytes of its message, fewer than the " +
                                   std::to_wstring(message.size()) + L" its byte count says)";
        std::vector<std::wstring> naming;
        for (const std::wstring& entry : logEntries(run.log)) {
            EXPECT_EQ(entry.find(L"ERROR : "), std::wstring::npos) << wideToUtf8(entry);
            if (entry.find(L"Error while reading") != std::wstring::npos) naming.push_back(entry);
        }
        ASSERT_EQ(naming.size(), 1u) << wideToUtf8(run.log);
        EXPECT_TRUE(naming[0].ends_with(named)) << wideToUtf8(naming[0]);
        EXPECT_TRUE(naming[0].starts_with(L"From : ")) << wideToUtf8(naming[0]);
        if (!c.subject.empty()) {
            EXPECT_EQ(logEntryOf(naming[0], c.subject), L"\r\nSubject : Cut short" + named);
        }
        EXPECT_EQ(logEntryOf(run.log, "Before"), L"\r\nSubject : Before");
        EXPECT_EQ(logEntryOf(run.log, "After"), L"\r\nSubject : After");
        EXPECT_NE(run.brief.find(named), std::wstring::npos) << wideToUtf8(run.brief);

        // All three arrive; the cut one with every byte its file holds.
        std::vector<std::string> subjects{c.subject, "After", "Before"};
        std::sort(subjects.begin(), subjects.end());
        EXPECT_EQ(sortedSubjects(readBackMessages(root / "out")), subjects);
        std::string exported;
        for (fs::recursive_directory_iterator it(root / "out"), end; it != end; ++it) {
            if (!fs::is_regular_file(it->path()) || it->path().extension() != ".eml") continue;
            const std::string bytes = readBytesFile(it->path());
            if (bytes.find("Subject: Before") == std::string::npos && bytes.find("Subject: After") == std::string::npos)
                exported = bytes;
        }
        EXPECT_EQ(exported, held);
    }
}

// What the detailed log holds of a message whose header cannot be read: the
// message is exported as it is and counted with its folder, and its entry
// names no sender, date or subject.
TEST_F(EmlxExportTest, AMessageWhoseHeaderCannotBeReadIsExportedAndCountedWithABlankEntry) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    writeEmlx(messages(), "1", textMessage("Readable", "Body."));
    const std::string unreadable = "no field on the first line\r\nSubject: Hidden\r\n\r\nThe body.\r\n";
    writeEmlx(messages(), "2", unreadable);

    const ExportRun run = exportLibrary(tmp.path() / "Mail", tmp.path() / "out");
    EXPECT_EQ(run.summary.status, ExportCompleted);
    EXPECT_EQ(run.summary.processedCount, 2);
    EXPECT_EQ(run.summary.skippedCount, 0);
    EXPECT_NE(run.log.find(L"Started processing Folder: INBOX[2]"), std::wstring::npos) << wideToUtf8(run.log);
    EXPECT_NE(run.log.find(L"Processed Item Count: 2"), std::wstring::npos) << wideToUtf8(run.log);
    // One entry names its message; the other's is empty.
    EXPECT_EQ(logEntryOf(run.log, "Readable"), L"\r\nSubject : Readable");
    std::size_t entries = 0;
    for (std::size_t at = run.log.find(L"From : "); at != std::wstring::npos; at = run.log.find(L"From : ", at + 1))
        ++entries;
    EXPECT_EQ(entries, 1u) << wideToUtf8(run.log);
    EXPECT_EQ(run.log.find(L"Hidden"), std::wstring::npos) << wideToUtf8(run.log);

    // The message itself is in the export, its bytes as they were.
    std::string exported;
    for (fs::recursive_directory_iterator it(tmp.path() / "out"), end; it != end; ++it) {
        if (!fs::is_regular_file(it->path()) || it->path().extension() != ".eml") continue;
        std::ifstream in(it->path().string(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find("no field on the first line") != std::string::npos) exported = bytes;
    }
    EXPECT_EQ(exported, unreadable);
    EXPECT_EQ(readBackMessages(tmp.path() / "out").size(), 2u);
}

}  // namespace
}  // namespace QuorvelMIMEEngineCommon
