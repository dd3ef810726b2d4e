// Sources whose load notes something on the store's root, the permission
// really refused (tests/support/Unprivileged.h: when the suite runs as root,
// the load and the export run as an unprivileged user). A folder of mailbox
// exports whose top-level export is a link into a directory that cannot be
// searched: the load notes it on the root; an export of the tree's folders
// as the front end ticks them (the root's children and all below) names it
// with the system's reason in the brief text and the detailed log, ends
// completed with errors, and every other message arrives. A chosen folder
// that cannot be listed, of either kind of source, does not fail the load: it
// is noted on the root of a store that holds nothing else (the front end's
// alert names it).

#include "engine/sources/MailSourceStore.h"
#include "util/Utf8.h"
#include "tests/engine/targets/EndToEnd.h"
#include "tests/engine/targets/TargetTestDoubles.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TestDefaults.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = boost::filesystem;
using namespace targets_test;
namespace ts = brindlemark::testsupport;

namespace {

// One line "<tree path>\t<path>\t<reason>" for each note of folder and every
// folder below it; the root's tree path is "/".
void writeNotes(const std::shared_ptr<IAssetFolder>& folder, const std::string& path, std::ostream& out) {
    for (const UnreadablePath& noted : folder->unreadablePaths())
        out << path << '\t' << noted.path << '\t' << noted.reason << '\n';
    for (const auto& child : folder->children())
        writeNotes(child, (path == "/" ? "" : path + "/") + wideToUtf8(child->name()), out);
}

// The step: each case's folder below dir (<case>/chosen) loaded and exported
// as the application does it (into mbox files); what came of it written
// below <case>/out.
void loadAndExport(const fs::path& dir) {
    for (fs::directory_iterator it(dir), end; it != end; ++it) {
        const fs::path out = it->path() / "out";
        const MailSourceLoad load = loadMailSource((it->path() / "chosen").string(), nullptr, nullptr);
        ts::writeBytesFile(out / "load", std::to_string(load.result) + " " + std::to_string(load.storeKind));
        if (!load.store) continue;
        std::ostringstream notes;
        writeNotes(load.store->rootFolder(), "/", notes);
        ts::writeBytesFile(out / "notes", notes.str());

        std::vector<std::shared_ptr<IAssetFolder>> folders;
        collectFolders(load.store->rootFolder(), folders);
        const ExportRun run = runExport(TargetFormatMbox, folders, out / "export");
        ts::writeBytesFile(out / "status", std::to_string(run.summary.status));
        ts::writeBytesFile(out / "brief", wideToUtf8(run.brief));
        ts::writeBytesFile(out / "root", run.root.string());
    }
}

// What a case builds below its directory: the chosen folder "chosen" and
// whatever it refuses.
using Build = std::function<void(const fs::path& caseDir)>;

struct RootCase {
    const char* label;
    Build build;
    int32_t load;                      // PopulateResult
    std::string notedOnRoot;           // below the case's directory; empty: the load makes no store
    std::vector<std::string> subjects;  // what the export takes; empty: the tree holds no folder to export
};

std::vector<RootCase> rootCases() {
    const std::vector<std::string> exportTree = {"2019 1", "Inbox 1", "Inbox 2", "Projects 1", "Sent 1", "Work 1"};
    const auto refusedChosen = [](const fs::path& caseDir) { fs::permissions(caseDir / "chosen", fs::no_perms); };
    return {
        {"a top-level export that is a link into a directory that cannot be searched",
         [](const fs::path& caseDir) {
             ts::buildExportTree((caseDir / "chosen").string());
             ts::makeMailboxExport((caseDir / "Hidden").string(), "L.mbox", ts::mboxOfSubjects({"Lost 1"}));
             fs::create_symlink(caseDir / "Hidden" / "L.mbox", caseDir / "chosen" / "L.mbox");
             fs::permissions(caseDir / "Hidden", fs::no_perms);
         },
         PopulateOk, "chosen/L.mbox", exportTree},
        // The chosen folder itself refused, whatever it holds: noted on the
        // root, and nothing else is found.
        {"a folder of exports that cannot be listed",
         [refusedChosen](const fs::path& caseDir) {
             ts::buildExportTree((caseDir / "chosen").string());
             refusedChosen(caseDir);
         },
         PopulateOk, "chosen", {}},
        {"an older library that cannot be listed",
         [refusedChosen](const fs::path& caseDir) {
             ts::buildTwoAccountLibrary(caseDir / "chosen", ts::FixtureLayout::Older);
             refusedChosen(caseDir);
         },
         PopulateOk, "chosen", {}},
        {"a V2 library that cannot be listed",
         [refusedChosen](const fs::path& caseDir) {
             ts::buildTwoAccountLibrary(caseDir / "chosen", ts::FixtureLayout::V2);
             refusedChosen(caseDir);
         },
         PopulateOk, "chosen", {}},
    };
}

class UnreadableRootEndToEndTest : public TempDirTest {};

}  // namespace

TEST_F(UnreadableRootEndToEndTest, WhatTheLoadNotedOnTheRootIsNamedAtExportAndEveryOtherMessageExported) {
    if (ts::ranAsUnprivilegedStep(loadAndExport)) return;
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::vector<RootCase> cases = rootCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path caseDir = tmp.path() / std::to_string(i);
        fs::create_directories(caseDir / "out");
        ts::handToUnprivilegedUser(caseDir / "out");
        cases[i].build(caseDir);
    }
    const ts::UnprivilegedRun run = ts::runUnprivileged(tmp.path(), loadAndExport);
    if (run == ts::UnprivilegedRun::Impossible) GTEST_SKIP() << "root without setpriv: no permission can be refused";

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RootCase& c = cases[i];
        SCOPED_TRACE(c.label);
        const fs::path caseDir = tmp.path() / std::to_string(i);
        const fs::path out = caseDir / "out";
        const std::string load = ts::readBytesFile(out / "load");
        EXPECT_EQ(load.substr(0, load.find(' ')), std::to_string(c.load));
        if (c.notedOnRoot.empty()) {
            EXPECT_FALSE(fs::exists(out / "notes")) << "no store is handed out";
            continue;
        }

        // At load: on the root, and nowhere else.
        const std::string noted = (caseDir / c.notedOnRoot).string();
        EXPECT_EQ(ts::readBytesFile(out / "notes"), "/\t" + noted + "\tPermission denied\n");
        if (c.subjects.empty()) continue;  // nothing to export: the front end refuses an empty selection

        // At export of the root's children and all below: named once in
        // both logs, right after the store's head, completed with errors.
        EXPECT_EQ(ts::readBytesFile(out / "status"), std::to_string(ExportCompletedWithErrors));
        const std::string ruler(70, '#');
        const std::string line = wideToUtf8(unreadableFolderLogText({noted, "Permission denied"}));
        const std::string head = ruler + "\r\nProcessing content from : " + (caseDir / "chosen").string() + "\r\n" +
                                 ruler + "\r\n" + line + "\r\n\r\n";
        const std::string brief = ts::readBytesFile(out / "brief");
        EXPECT_EQ(brief.substr(0, head.size()), head);
        EXPECT_EQ(brief.find(line, head.size()), std::string::npos) << brief;
        EXPECT_NE(brief.find("\r\nOperation completed with acceptable errors."), std::string::npos) << brief;
        const fs::path root = ts::readBytesFile(out / "root");
        ASSERT_FALSE(root.empty());
        const std::string detailed = ts::readBytesFile(root / "Detailed Log Report.txt");
        EXPECT_EQ(detailed.substr(0, head.size()), head);
        EXPECT_EQ(detailed.find(line, head.size()), std::string::npos);

        // Every other message arrives.
        EXPECT_EQ(sortedSubjects(readBack(root)), c.subjects);
    }
}
