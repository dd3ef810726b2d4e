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
