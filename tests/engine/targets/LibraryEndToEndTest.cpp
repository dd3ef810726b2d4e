// Whole exports without a user interface: an Apple Mail library, in the older
// layout and in the V2 layout, is loaded, every folder is selected, and the
// engine exports it into each target format. The output is read back with
// Python's email and mailbox modules.

#include "engine/applemail/AppleMailDBStoreV1.h"
#include "engine/applemail/AppleMailDBStoreV2.h"
#include "engine/sources/MailSourceStore.h"
#include "util/Utf8.h"
#include "tests/engine/targets/EndToEnd.h"
#include "tests/engine/targets/TargetTestDoubles.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <functional>
#include <map>

namespace fs = boost::filesystem;
using namespace targets_test;
namespace ts = brindlemark::testsupport;

namespace {

const char* const kAccount = "POP-jdoe@pop.example.com";

// Messages that trouble mbox writers and readers, in a mailbox of their own.
std::vector<std::string> addTrickyMailbox(const fs::path& account) {
    const fs::path messages = ts::makeV1Mailbox(account / "Tricky.mbox");
    ts::writeEmlx(messages, "101",
                  ts::textMessage("Body with From line", "First line\r\nFrom the start\r\n>From quoted\r\nlast\r\n"));
    ts::writeEmlx(messages, "102",
                  "From: Bob <bob@example.com>\r\nDate: Wed, 06 Mar 2002 10:00:00 +0000\r\n"
                  "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo\r\n");
    ts::writeEmlx(messages, "103", ts::textMessage("Lines ending in LF only", "a\nb\n"));
    return {"Body with From line", "Grüße", "Lines ending in LF only"};
}

class LibraryEndToEndTest : public TempDirTest {
protected:
    void SetUp() override {
        library = tmp.path() / "Library" / "Mail";
        expectation = ts::buildOlderLibrary(library);
        for (auto& s : addTrickyMailbox(library / kAccount))
            expectation.subjects.push_back(s);
        std::sort(expectation.subjects.begin(), expectation.subjects.end());

        store = std::make_shared<AppleMailDBStoreV1>(library.string(), L"");
        ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
        collectFolders(store->rootFolder(), folders);
        ASSERT_FALSE(folders.empty());
    }

    fs::path library;
    ts::LibraryExpectation expectation;
    std::shared_ptr<AppleMailDBStoreV1> store;
    std::vector<std::shared_ptr<IAssetFolder>> folders;
};

}  // namespace

TEST_F(LibraryEndToEndTest, EveryFormatHoldsEveryMessageExactlyOnce) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::string acc = kAccount;
    const struct {
        int32_t format;
        const char* kind;      // how the messages are stored
        std::string projects;  // the mbox file or .eml directory of Work/Projects, below the export root
    } formats[] = {
        {TargetFormatEntourageArchive, "mbox", "Outlook Mac Export.rge/Mail/" + acc + "/Work/Projects/Projects.mbox"},
        {TargetFormatEmlGathered, "eml", "Mails/" + acc + "/Work/Projects"},
        {TargetFormatMbox, "mbox", "Mails/" + acc + "/Work/Projects/Projects.mbox"},
        {TargetFormatEmlMirrored, "eml", "Mails/" + acc + "/Work/Projects"},
        {TargetFormatAppleMailMailbox, "mbox", "Mails/" + acc + "/Work/Projects.mbox/mbox"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        const ExportRun run = runExport(f.format, folders, tmp.path() / ("out" + std::to_string(f.format)));
        expectCleanTotals(run, expectation.subjects.size());

        const auto messages = readBack(run.root);
        EXPECT_EQ(sortedSubjects(messages), expectation.subjects);
        for (const auto& m : messages) {
            EXPECT_EQ(m.kind, f.kind) << m.subject;
            if (m.subject == "Body with From line") {
                // An mbox keeps the line quoted; an .eml file holds it as written.
                EXPECT_EQ(m.plainFromLine, m.kind == "eml");
                EXPECT_EQ(m.quotedFromLine, m.kind == "mbox");
            }
        }
        // The two messages of Work/Projects lie in that mailbox's own target.
        const fs::path projects = run.root / f.projects;
        if (std::string(f.kind) == "eml") {
            int files = 0;
            for (fs::directory_iterator it(projects), end; it != end; ++it)
                files += it->path().extension() == ".eml" ? 1 : 0;
            EXPECT_EQ(files, 2) << projects;
        } else {
            EXPECT_EQ(readBack(projects.parent_path()).size(), 2u) << projects;
            EXPECT_TRUE(fs::is_regular_file(projects)) << projects;
        }
    }
}

TEST_F(LibraryEndToEndTest, EntouragePackageOfALibrary) {
    const ExportRun run = runExport(TargetFormatEntourageArchive, folders, tmp.path() / "out");
    const fs::path package = run.root / "Outlook Mac Export.rge";
    for (const char* entry : {"Archive.xml", "Contents/Info.plist", "Contents/PkgInfo"})
        EXPECT_TRUE(fs::is_regular_file(package / entry)) << entry;
    EXPECT_TRUE(fs::is_empty(package / "Contacts"));
    EXPECT_TRUE(fs::is_empty(package / "Calendar"));
    const fs::path account = package / "Mail" / kAccount;
    EXPECT_TRUE(fs::is_regular_file(account / "INBOX" / "INBOX.mbox"));
    EXPECT_TRUE(fs::is_regular_file(account / "Old" / "Sent" / "Sent.mbox"));
    EXPECT_EQ(fs::file_size(account / "Drafts" / "Drafts.mbox"), 0u) << "a mailbox without messages: an empty file";
    EXPECT_FALSE(fs::exists(account / (std::string(kAccount) + ".mbox"))) << "the account is a container";
}

TEST_F(LibraryEndToEndTest, V2LibraryIntoMboxAndEntourage) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const fs::path lib = tmp.path() / "V2Lib";
    auto e = ts::buildV2Library(lib);
    std::sort(e.subjects.begin(), e.subjects.end());
    auto v2 = std::make_shared<AppleMailDBStoreV2>((lib / "V2").string(), L"");
    ASSERT_EQ(v2->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    std::vector<std::shared_ptr<IAssetFolder>> selected;
    collectFolders(v2->rootFolder(), selected);

    for (int32_t format : {TargetFormatMbox, TargetFormatEntourageArchive, TargetFormatEmlGathered}) {
        SCOPED_TRACE(format);
        const ExportRun run = runExport(format, selected, tmp.path() / "v2out");
        expectCleanTotals(run, e.subjects.size());
        EXPECT_EQ(sortedSubjects(readBack(run.root)), e.subjects);
    }
}

TEST_F(LibraryEndToEndTest, CancelInTheMiddleLeavesWhatWasWritten) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    auto cancel = std::make_shared<ts::RecordingCancel>();
    cancel->cancelAtPoll(2);
    const ExportRun run = runExport(TargetFormatEntourageArchive, folders, tmp.path() / "cancel", cancel);
    EXPECT_EQ(run.summary.status, ExportCancelled);
    EXPECT_EQ(run.summary.processedCount, 2);
    EXPECT_NE(run.brief.find(L"\r\nOperation aborted."), std::wstring::npos);
    EXPECT_EQ(readBack(run.root).size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(run.root / "Outlook Mac Export.rge" / "Contents" / "PkgInfo"));
}

namespace {

class UpgradedLibraryEndToEndTest : public TempDirTest {};

// Every mailbox of a store's tree by its tree path, with its item count.
std::map<std::string, std::int64_t> mailboxCounts(const std::shared_ptr<IAssetFolder>& root) {
    std::map<std::string, std::int64_t> counts;
    std::function<void(const std::shared_ptr<IAssetFolder>&, const std::string&)> walk =
        [&](const std::shared_ptr<IAssetFolder>& folder, const std::string& prefix) {
            for (const auto& child : folder->children()) {
                const std::string path = prefix + wideToUtf8(child->name());
                if (child->folderType() == FolderTypeMail) counts[path] = child->itemCount();
                walk(child, path + "/");
            }
        };
    walk(root, "");
    return counts;
}

}  // namespace

// Libraries as Mail versions left them on users' disks: an older-layout
// library upgraded from one mbox file per mailbox keeps that stale file in
// every mailbox beside its Messages directory, and the first V2 libraries keep
// a mailbox's .emlx files in its own Messages directory (one mailbox holds
// both forms). Chosen as a user chooses them, the tree shows every mailbox
// with its count, and every .emlx message is exported, partial ones completed,
// none of the stale mbox files' messages.
TEST_F(UpgradedLibraryEndToEndTest, EveryEmlxMessageIsExportedAndNoStaleOne) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const struct {
        const char* label;
        ts::LibraryExpectation (*build)(const fs::path&);
        int32_t layout;
        std::vector<std::string> partials;  // subjects of the partial messages, each with report.pdf
    } libraries[] = {
        {"upgraded older layout",
         [](const fs::path& p) { return ts::buildUpgradedOlderLibrary(p); },
         MailSourceLibraryV1Mailbox,
         {"Upgraded inbox partial"}},
        {"first V2 layout",
         [](const fs::path& p) { return ts::buildFirstV2Library(p); },
         MailSourceLibraryV2,
         {"First V2 inbox partial", "First V2 sent partial"}},
    };
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.label);
        const fs::path chosen = tmp.path() / library.label / "Library" / "Mail";
        ts::LibraryExpectation expected = library.build(chosen);
        std::sort(expected.subjects.begin(), expected.subjects.end());
        const MailSourceLoad load = loadMailSource(chosen.string(), nullptr, nullptr);
        ASSERT_EQ(load.result, PopulateOk);
        EXPECT_EQ(load.layout, library.layout);
        EXPECT_EQ(mailboxCounts(load.store->rootFolder()), expected.mailboxCounts);

        std::vector<std::shared_ptr<IAssetFolder>> selected;
        collectFolders(load.store->rootFolder(), selected);
        for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored}) {
            SCOPED_TRACE(format);
            const ExportRun run =
                runExport(format, selected, tmp.path() / library.label / ("out" + std::to_string(format)));
            expectCleanTotals(run, expected.subjects.size());
            const auto messages = readBack(run.root);
            EXPECT_EQ(sortedSubjects(messages), expected.subjects);
            for (const std::string& subject : library.partials) {
                const auto partial = std::find_if(messages.begin(), messages.end(),
                                                  [&](const ReadMessage& m) { return m.subject == subject; });
                ASSERT_NE(partial, messages.end()) << subject;
                EXPECT_EQ(partial->attachments.rfind("report.pdf=%PDF-1.4 fixture\\n", 0), 0u)
                    << subject << ": " << partial->attachments;
            }
            EXPECT_EQ(run.detailed.find("uncached"), std::string::npos);
        }
    }
}
