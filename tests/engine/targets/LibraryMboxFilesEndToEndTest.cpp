// Whole exports of sources whose mailbox directories hold an "mbox" file,
// chosen as a user chooses them (loadMailSource, every folder ticked) and
// exported into mbox files and mirrored .eml files. The output is read back
// with Python's email and mailbox modules.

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
#include <string>
#include <vector>

namespace fs = boost::filesystem;
using namespace targets_test;
namespace ts = brindlemark::testsupport;

namespace {

class LibraryMboxFilesEndToEndTest : public TempDirTest {};

std::vector<std::string> sorted(std::vector<std::string> subjects) {
    std::sort(subjects.begin(), subjects.end());
    return subjects;
}

// buildMboxFileLibrary of one layout at <dir>/<older|v2>/Library/Mail.
struct MboxFileLibrary {
    bool v2;
    fs::path library;
    ts::LibraryExpectation expected;
    fs::path mailboxes;  // the account's directory, holding Archive.mbox and Saved.mbox
    std::string prefix;  // of its subjects: "Older " or "V2 "
};

MboxFileLibrary makeMboxFileLibrary(const fs::path& dir, ts::FixtureLayout layout) {
    MboxFileLibrary made;
    made.v2 = layout == ts::FixtureLayout::V2;
    made.library = dir / (made.v2 ? "v2" : "older") / "Library" / "Mail";
    made.expected = ts::buildMboxFileLibrary(made.library, layout);
    std::string account = made.expected.mailboxCounts.begin()->first;
    account.resize(account.find('/'));
    made.mailboxes = (made.v2 ? made.library / "V2" : made.library) / account;
    made.prefix = made.v2 ? "V2 " : "Older ";
    return made;
}

std::vector<std::shared_ptr<IAssetFolder>> everyFolder(const MailSourceLoad& load) {
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    if (load.store) collectFolders(load.store->rootFolder(), folders);
    return folders;
}

}  // namespace

// A mailbox export whose folder beside "mbox" only looks like a UUID
// directory is no library mailbox: chosen alone or through the folder that
// holds it, its three messages are exported.
TEST_F(LibraryMboxFilesEndToEndTest, AFolderNamedLikeAUuidLeavesAMailboxExportWhole) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const fs::path parent = tmp.path() / "Saved mail";
    const std::vector<std::string> subjects = sorted(ts::buildLookAlikeMailbox(parent));
    for (const fs::path& chosen : {parent / "Work.mbox", parent}) {
        SCOPED_TRACE(chosen.string());
        const MailSourceLoad load = loadMailSource(chosen.string(), nullptr, nullptr);
        ASSERT_EQ(load.result, PopulateOk);
        EXPECT_EQ(load.layout, MailSourceMailboxExport);
        for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored}) {
            SCOPED_TRACE(format);
            const ExportRun run =
                runExport(format, everyFolder(load), tmp.path() / "out" / chosen.filename() / std::to_string(format));
            expectCleanTotals(run, subjects.size());
            EXPECT_EQ(sortedSubjects(readBack(run.root)), subjects);
        }
    }
}

// Libraries whose mailboxes hold "mbox" files, in both layouts: the
// container an upgrade left (an empty "mbox", the child mailbox 2019), a
// mailbox whose only mail is its "mbox", and a stale "mbox" beside messages.
// Chosen as a whole, every message is exported, none of the stale ones;
// chosen on its own, the container exports its child's messages through the
// library store, and the mailbox of one "mbox" file its own through the
// mailbox-export store.
TEST_F(LibraryMboxFilesEndToEndTest, EveryMessageOfMailboxesHoldingMboxFiles) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    for (const ts::FixtureLayout layout : {ts::FixtureLayout::Older, ts::FixtureLayout::V2}) {
        const auto [v2, library, expected, mailboxes, prefix] = makeMboxFileLibrary(tmp.path(), layout);
        SCOPED_TRACE(v2 ? "V2 layout" : "older layout");

        const struct {
            fs::path chosen;
            int32_t layout;
            std::vector<std::string> subjects;
        } choices[] = {
            {library, v2 ? MailSourceLibraryV2 : MailSourceLibraryV1Mailbox, expected.subjects},
            {mailboxes / "Archive.mbox",
             v2 ? MailSourceLibraryV2Mailbox : MailSourceLibraryV1Mailbox,
             {prefix + "2019 one", prefix + "2019 two"}},
            {mailboxes / "Saved.mbox", MailSourceMailboxExport, {prefix + "saved one", prefix + "saved two"}},
        };
        for (const auto& choice : choices) {
            SCOPED_TRACE(choice.chosen.string());
            const MailSourceLoad load = loadMailSource(choice.chosen.string(), nullptr, nullptr);
            ASSERT_EQ(load.result, PopulateOk);
            EXPECT_EQ(load.layout, choice.layout);
            const std::vector<std::string> subjects = sorted(choice.subjects);
            for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored}) {
                SCOPED_TRACE(format);
                const ExportRun run = runExport(
                    format, everyFolder(load),
                    tmp.path() / "out" / (v2 ? "v2" : "older") / choice.chosen.filename() / std::to_string(format));
                expectCleanTotals(run, subjects.size());
                EXPECT_EQ(sortedSubjects(readBack(run.root)), subjects);
            }
        }
    }
}

// A library mailbox whose only mail is its "mbox", found at load and gone at
// export (a file moved, a disk unplugged): named with its file and the
// system's reason, the export ends completed with errors, and every other
// message arrives. Gone, it is no empty mailbox.
TEST_F(LibraryMboxFilesEndToEndTest, AnMboxFileTheLoadFoundAndTheExportDoesNotIsNamed) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    for (const ts::FixtureLayout layout : {ts::FixtureLayout::Older, ts::FixtureLayout::V2}) {
        const auto [v2, library, expected, mailboxes, prefix] = makeMboxFileLibrary(tmp.path(), layout);
        SCOPED_TRACE(v2 ? "V2 layout" : "older layout");
        const MailSourceLoad load = loadMailSource(library.string(), nullptr, nullptr);
        ASSERT_EQ(load.result, PopulateOk);
        const fs::path gone = mailboxes / "Saved.mbox" / "mbox";
        ASSERT_TRUE(fs::remove(gone));

        const ExportRun run = runExport(TargetFormatMbox, everyFolder(load), tmp.path() / "out" / (v2 ? "v2" : "older"));
        EXPECT_EQ(run.summary.status, ExportCompletedWithErrors);
        const std::string line = "\r\nError while reading file: " + gone.string() + " (No such file or directory)";
        EXPECT_NE(wideToUtf8(run.brief).find(line), std::string::npos) << wideToUtf8(run.brief);
        EXPECT_NE(run.detailed.find(line), std::string::npos) << run.detailed;
        std::vector<std::string> subjects = expected.subjects;
        subjects.erase(std::remove_if(subjects.begin(), subjects.end(),
                                      [&](const std::string& s) { return s.rfind(prefix + "saved", 0) == 0; }),
                       subjects.end());
        EXPECT_EQ(sortedSubjects(readBack(run.root)), sorted(subjects));
    }
}
