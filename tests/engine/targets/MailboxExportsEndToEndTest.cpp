// Whole exports without a user interface: a folder of Apple Mail mailbox
// exports is loaded, every folder is selected, and the engine exports it into
// each target format. The output is read back with Python's email and mailbox
// modules.

#include "engine/export/ExportDriver.h"
#include "engine/export/QuorvelLogger.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/providers/OutputStoreProviders.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"
#include "tests/engine/targets/EndToEnd.h"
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

// A folder of mailbox exports: the test-support tree plus a mailbox of
// messages that trouble mbox writers and readers.
class MailboxExportsEndToEndTest : public TempDirTest {
protected:
    void SetUp() override {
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

}  // namespace

TEST_F(MailboxExportsEndToEndTest, EveryFormatHoldsEveryMessageExactlyOnce) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const struct {
        int32_t format;
        const char* kind;      // how the messages are stored
        const char* workFile;  // where the messages of Work/Projects go, below the export root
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

TEST_F(MailboxExportsEndToEndTest, EntouragePackageLayoutAfterAnExport) {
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

TEST_F(MailboxExportsEndToEndTest, CancelLeavesAConsistentPartialExport) {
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
