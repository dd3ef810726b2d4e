// Whole exports without a user interface: a folder of Apple Mail mailbox
// exports is loaded, every folder is selected, and the engine exports it into
// each target format. The output is read back with Python's email and mailbox
// modules.

#include "engine/export/ExportDriver.h"
#include "engine/export/QuorvelLogger.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/providers/OutputStoreProviders.h"
#include "engine/util/PathUtils.h"
#include "engine/util/Utf8.h"
#include "tests/engine/targets/TargetTestDoubles.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <map>
#include <sstream>

namespace fs = boost::filesystem;
using namespace targets_test;
namespace ts = brindlemark::testsupport;

namespace {

// Reads every message below an export root back, one line per message:
// "<eml|mbox>\t<decoded subject>\t<1 when the body holds the line
// 'From the start' unquoted>\t<1 when it holds it quoted once>".
const char* kReadBack = R"PY(
import email, mailbox, os, sys
from email import policy
from email.header import decode_header, make_header

def subject(msg):
    raw = msg.get('Subject')
    if raw is None:
        return ''
    return str(make_header(decode_header(str(raw)))).replace('\t', ' ')

def body_flags(msg):
    text = b''
    for part in msg.walk():
        if part.get_content_maintype() == 'text':
            text += part.get_payload(decode=True) or b''
    lines = text.replace(b'\r\n', b'\n').split(b'\n')
    return ('1' if b'From the start' in lines else '0', '1' if b'>From the start' in lines else '0')

out = []
for dirpath, dirs, files in os.walk(sys.argv[1]):
    for f in sorted(files):
        p = os.path.join(dirpath, f)
        if f.endswith('.eml'):
            with open(p, 'rb') as fh:
                msgs = [('eml', email.message_from_binary_file(fh, policy=policy.compat32))]
        elif f.endswith('.mbox') or f == 'mbox':
            msgs = [('mbox', m) for m in mailbox.mbox(p, create=False)]
        else:
            continue
        for kind, m in msgs:
            plain, quoted = body_flags(m)
            out.append('\t'.join([kind, subject(m), plain, quoted]))
sys.stdout.write('\n'.join(out) + ('\n' if out else ''))
)PY";

struct ReadMessage {
    std::string kind;
    std::string subject;
    bool plainFromLine = false;
    bool quotedFromLine = false;
};

std::vector<ReadMessage> readBack(const fs::path& root)
{
    const ts::CommandResult r = ts::runPython(kReadBack, {root.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<ReadMessage> messages;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cols;
        std::istringstream fields(line);
        for (std::string col; std::getline(fields, col, '\t');)
            cols.push_back(col);
        cols.resize(4);
        messages.push_back({cols[0], cols[1], cols[2] == "1", cols[3] == "1"});
    }
    return messages;
}

std::vector<std::string> sortedSubjects(const std::vector<ReadMessage>& messages)
{
    std::vector<std::string> s;
    for (const auto& m : messages)
        s.push_back(m.subject);
    std::sort(s.begin(), s.end());
    return s;
}

// Every folder of the tree below the root, as the front end ticks them.
void collectFolders(const std::shared_ptr<IAssetFolder>& folder, std::vector<std::shared_ptr<IAssetFolder>>& out)
{
    for (const auto& child : folder->children()) {
        out.push_back(child);
        collectFolders(child, out);
    }
}

struct ExportRun {
    ExportSummary summary;
    std::wstring brief;
    std::string detailed;
    fs::path root;
};

ExportRun runExport(int32_t format, const std::vector<std::shared_ptr<IAssetFolder>>& folders,
                    const fs::path& destination, const std::shared_ptr<ICancelable>& cancel = nullptr)
{
    ExportRun run;
    run.root = makeUniquePath(destination.string(), L"Brindlemark", L"");
    fs::create_directories(run.root);
    const fs::path logPath = run.root / "Detailed Log Report.txt";
    auto logger = std::make_shared<QuorvelLogger>(logPath.string());
    auto provider = makeOutputStoreProvider(format, run.root.string(), false, false);
    auto presenter = std::make_shared<ts::RecordingPresenter>();
    run.summary = exportSelectedFolders(presenter, folders, logger, cancel, provider);
    run.brief = logger->briefText();
    logger.reset();
    provider.reset();
    run.detailed = readFile(logPath);
    return run;
}

void expectCleanTotals(const ExportRun& run, size_t messages)
{
    EXPECT_EQ(run.summary.status, ExportCompleted);
    EXPECT_EQ(run.summary.processedCount, static_cast<int64_t>(messages));
    EXPECT_EQ(run.summary.skippedCount, 0);
    const std::wstring total = L"Total Number Of Items processed: " + std::to_wstring(messages);
    EXPECT_NE(run.brief.find(total), std::wstring::npos) << wideToUtf8(run.brief);
    EXPECT_NE(run.brief.find(L"\r\nOperation completed successfully."), std::wstring::npos);
    EXPECT_NE(run.detailed.find(wideToUtf8(total)), std::string::npos);
    EXPECT_NE(run.detailed.find("\r\nOutput Saved in: " + run.root.string()), std::string::npos);
    EXPECT_EQ(run.detailed.find("ERROR"), std::string::npos);
}


// A folder of mailbox exports: the test-support tree plus a mailbox of
// messages that trouble mbox writers and readers.
class MailboxExportsEndToEndTest : public TempDirTest {
protected:
    void SetUp() override
    {
        exports = tmp.path() / "Exports";
        ts::buildExportTree(exports.string());
        ts::makeMailboxExport(
            exports.string(), "Tricky.mbox",
            ts::mboxOf({ts::simpleMessage("Body with From line", "First line\nFrom the start\nlast\n"),
                        "From: Bob <bob@example.com>\nDate: Wed, 06 Mar 2002 10:00:00 +0000\n"
                        "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\nMIME-Version: 1.0\n"
                        "Content-Type: text/plain; charset=utf-8\n\nHallo\n"}));
        expected = {"2019 1", "Body with From line", "Grüße", "Inbox 1", "Inbox 2", "Projects 1", "Sent 1", "Work 1"};

        store = std::make_shared<AppleMailArchiveStore>(exports.string(), L"Apple Mail Database");
        ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
        collectFolders(store->rootFolder(), folders);
    }

    fs::path exports;
    std::vector<std::string> expected;
    std::shared_ptr<AppleMailArchiveStore> store;
    std::vector<std::shared_ptr<IAssetFolder>> folders;
};

} // namespace

TEST_F(MailboxExportsEndToEndTest, EveryFormatHoldsEveryMessageExactlyOnce)
{
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const struct {
        int32_t format;
        const char* kind;       // how the messages are stored
        const char* workFile;   // where the messages of Work/Projects go, below the export root
    } formats[] = {
        {TargetFormatEntourageArchive, "mbox", "Outlook Mac Export.rge/Mail/Work/Projects/Projects.mbox"},
        {TargetFormatEmlGathered, "eml", "Mails/Work/Projects/Projects 1_1.eml"},
        {TargetFormatMbox, "mbox", "Mails/Work/Projects/Projects.mbox"},
        {TargetFormatEmlMirrored, "eml", "Mails/Work/Projects/Projects 1_1.eml"},
        {TargetFormatAppleMailMailbox, "mbox", "Mails/Work/Projects.mbox/mbox"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        const ExportRun run = runExport(f.format, folders, tmp.path() / ("out" + std::to_string(f.format)));
        expectCleanTotals(run, expected.size());
        EXPECT_TRUE(fs::is_regular_file(run.root / f.workFile)) << f.workFile;
        EXPECT_TRUE(fs::is_regular_file(run.root / "Detailed Log Report.txt"));

        const auto messages = readBack(run.root);
        EXPECT_EQ(sortedSubjects(messages), expected);
        for (const auto& m : messages) {
            EXPECT_EQ(m.kind, f.kind) << m.subject;
            if (m.subject == "Body with From line") {
                // An mbox keeps the line quoted; an .eml file holds it as written.
                EXPECT_EQ(m.plainFromLine, m.kind == "eml");
                EXPECT_EQ(m.quotedFromLine, m.kind == "mbox");
            }
        }
    }
}

TEST_F(MailboxExportsEndToEndTest, EntouragePackageLayoutAfterAnExport)
{
    const ExportRun run = runExport(TargetFormatEntourageArchive, folders, tmp.path() / "out");
    const fs::path package = run.root / "Outlook Mac Export.rge";
    for (const char* entry : {"Archive.xml", "Contents/Info.plist", "Contents/PkgInfo"})
        EXPECT_TRUE(fs::is_regular_file(package / entry)) << entry;
    for (const char* entry : {"Contacts", "Calendar"}) {
        EXPECT_TRUE(fs::is_directory(package / entry));
        EXPECT_TRUE(fs::is_empty(package / entry)) << "no source yields " << entry;
    }
    EXPECT_TRUE(fs::is_regular_file(package / "Mail" / "Inbox" / "Inbox.mbox"));
    EXPECT_TRUE(fs::is_regular_file(package / "Mail" / "Archive" / "2019" / "2019.mbox"));
    EXPECT_EQ(fs::file_size(package / "Mail" / "Empty" / "Empty.mbox"), 0u) << "an empty mailbox is an empty file";
    EXPECT_NE(run.detailed.find("Saved As: Outlook Mac Export.rge\\Outlook Mac Export.rge\\Mail\\Work\\Projects"),
              std::string::npos);

    // A second export into the same destination makes a second root.
    const ExportRun again = runExport(TargetFormatEntourageArchive, folders, tmp.path() / "out");
    EXPECT_EQ(again.root.filename().string(), "Brindlemark (1)");
}

TEST_F(MailboxExportsEndToEndTest, CancelLeavesAConsistentPartialExport)
{
    BRINDLEMARK_REQUIRE_TOOL("python3");
    for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored, TargetFormatEntourageArchive}) {
        SCOPED_TRACE(format);
        auto cancel = std::make_shared<ts::RecordingCancel>();
        cancel->cancelAtPoll(3);  // asked after each item: the third item is the last
        const ExportRun run = runExport(format, folders, tmp.path() / "cancel", cancel);

        EXPECT_EQ(run.summary.status, ExportCancelled);
        EXPECT_EQ(run.summary.processedCount, 3);
        EXPECT_NE(run.brief.find(L"\r\nOperation aborted."), std::wstring::npos);
        EXPECT_NE(run.detailed.find("Total Number Of Items processed: 3"), std::string::npos);
        EXPECT_NE(run.detailed.find("\r\nOperation aborted."), std::string::npos);

        // Exactly the written messages are there, each whole.
        const auto messages = readBack(run.root);
        EXPECT_EQ(messages.size(), 3u);
        for (const auto& m : messages)
            EXPECT_NE(std::find(expected.begin(), expected.end(), m.subject), expected.end()) << m.subject;
    }
}
