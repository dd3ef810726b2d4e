// Symbolic links that lead nowhere in a chosen source: a loop of two links
// pointing at each other (the system answers "Too many levels of symbolic
// links"), a link to a path that does not exist, and a link back up (to the
// directory that holds it or to one above it, which would read that
// directory again or leave the chosen folder upwards), in a folder of mailbox
// exports, in an older-layout library and in a V10 library, at every level a
// walk reads (the chosen folder, a grouping directory, an account, a mailbox
// directory, a message directory, a V10 data directory), with the whole
// source chosen or a part of it. Each is passed by without a word: the tree is
// the one the chosen folder gives without the links, nothing is noted at load,
// and the export completes with each message below the chosen folder once and
// nothing skipped. A link named like a message is no message: the mailbox
// counts only its real ones. Read back with Python's mailbox module.

#include "engine/model/UnreadablePathsInTree.h"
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
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;
using namespace targets_test;
namespace ts = brindlemark::testsupport;

namespace {

// The sources the links are put into.
enum class LinkSource {
    Exports,       // Exports/A.mbox/mbox (2), Exports/Group/G.mbox/mbox (1)
    OlderLibrary,  // buildTwoAccountLibrary, older layout
    V10Library,    // buildTwoAccountLibrary, V2 layout, its version directory named "V10"
};

struct LinkCase {
    std::string name;  // the row's test name
    LinkSource source;
    // Each link below the source's folder and what it points at (relative to
    // the link's directory, or absolute).
    std::vector<std::pair<std::string, std::string>> links;
    std::string chosen{};                 // below the source's folder; empty: the source's folder itself
    std::vector<std::string> subjects{};  // the messages below the chosen folder; empty: all of the source's
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

// A loop of two links, <dir>/a -> b and <dir>/b -> a.
std::vector<std::pair<std::string, std::string>> loopIn(const std::string& dir) {
    const std::string prefix = dir.empty() ? "" : dir + "/";
    return {{prefix + "a", "b"}, {prefix + "b", "a"}};
}

std::vector<LinkCase> linkCases() {
    const std::string v10Inbox = "V10/A/INBOX.mbox/" + ts::uuidName(400) + "/Data";
    return {
        {"LoopInFolderOfExports", LinkSource::Exports, loopIn("")},
        {"LoopInGroupingFolderOfExports", LinkSource::Exports, loopIn("Group")},
        {"LinkToNowhereInFolderOfExports", LinkSource::Exports, {{"gone.mbox", "/nonexistent/x"}}},
        {"LinkToNowhereInGroupingFolderOfExports", LinkSource::Exports, {{"Group/gone.mbox", "/nonexistent/x"}}},
        {"LoopInOlderAccount", LinkSource::OlderLibrary, loopIn("A")},
        {"LinkToNowhereInOlderAccount", LinkSource::OlderLibrary, {{"A/gone.mbox", "/nonexistent/x"}}},
        {"LoopInOlderMailboxDirectory", LinkSource::OlderLibrary, loopIn("A/Work.mbox")},
        {"LinkToNowhereInOlderMailboxDirectory",
         LinkSource::OlderLibrary,
         {{"A/Work.mbox/gone.mbox", "/nonexistent/x"}}},
        {"LinkToNowhereNamedLikeAMessageInOlderMessages",
         LinkSource::OlderLibrary,
         {{"A/Work.mbox/Messages/9.emlx", "/nonexistent/9.emlx"}}},
        {"LinkToNowhereNamedLikeAMessageInV10Messages",
         LinkSource::V10Library,
         {{v10Inbox + "/Messages/9.emlx", "/nonexistent/9.emlx"}}},
        {"LoopInV10MailboxData", LinkSource::V10Library, loopIn(v10Inbox)},
        // Links back up: to the directory holding the link or one above it.
        {"LinkUpNamedLikeAMessageInOlderMessages", LinkSource::OlderLibrary, {{"A/Work.mbox/Messages/9.emlx", ".."}}},
        {"LinkUpToTheAccountInV10MailboxData", LinkSource::V10Library, {{v10Inbox + "/up", "../../.."}}},
        {"LinkUpInChosenExport", LinkSource::Exports, {{"A.mbox/up.mbox", ".."}}, "A.mbox", {"Links A 1", "Links A 2"}},
        {"LinkUpInChosenGroupingFolderOfExports", LinkSource::Exports, {{"Group/up", ".."}}, "Group", {"Links G 1"}},
        {"LinkUpInChosenV10Mailbox",
         LinkSource::V10Library,
         {{"V10/A/INBOX.mbox/v.mbox", "../.."}},
         "V10/A/INBOX.mbox",
         {"A inbox one", "A inbox two"}},
        {"LinkUpInChosenOlderMessagesAndItsMailbox",
         LinkSource::OlderLibrary,
         {{"A/INBOX.mbox/Messages/up", ".."}, {"A/INBOX.mbox/up", ".."}},
         "A/INBOX.mbox/Messages",
         {"A inbox one", "A inbox two"}},
    };
}

// Builds the source at dir and returns the subjects of all its messages.
std::vector<std::string> buildSource(LinkSource source, const fs::path& dir) {
    switch (source) {
    case LinkSource::Exports:
        ts::writeBytesFile(dir / "A.mbox" / "mbox", ts::mboxOfSubjects({"Links A 1", "Links A 2"}));
        ts::writeBytesFile(dir / "Group" / "G.mbox" / "mbox", ts::mboxOfSubjects({"Links G 1"}));
        return {"Links A 1", "Links A 2", "Links G 1"};
    case LinkSource::OlderLibrary:
        return ts::buildTwoAccountLibrary(dir, ts::FixtureLayout::Older).subjects;
    case LinkSource::V10Library: {
        const std::vector<std::string> subjects = ts::buildTwoAccountLibrary(dir, ts::FixtureLayout::V2).subjects;
        fs::rename(dir / "V2", dir / "V10");
        return subjects;
    }
    }
    return {};
}

// One line "<tree path>\t<folder type>\t<item count>" for every folder below
// the root, in tree order.
std::string describeTree(const std::shared_ptr<IAssetFolder>& root) {
    std::string text;
    std::function<void(const std::shared_ptr<IAssetFolder>&, const std::string&)> walk =
        [&](const std::shared_ptr<IAssetFolder>& folder, const std::string& prefix) {
            for (const auto& child : folder->children()) {
                const std::string path = prefix + wideToUtf8(child->name());
                text += path + "\t" + std::to_string(child->folderType()) + "\t" + std::to_string(child->itemCount()) +
                        "\n";
                walk(child, path + "/");
            }
        };
    walk(root, "");
    return text;
}

std::string describe(const std::vector<UnreadablePath>& notes) {
    std::string text;
    for (const UnreadablePath& note : notes)
        text += note.path + " (" + note.reason + ")\n";
    return text;
}

class PassedByLinksEndToEndTest : public TempDirTest, public ::testing::WithParamInterface<LinkCase> {};

}  // namespace

TEST_P(PassedByLinksEndToEndTest, ALinkLeadingNowhereChangesNothing) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const LinkCase& c = GetParam();
    const fs::path source = tmp.path() / (c.source == LinkSource::Exports ? "Exports" : "Mail");
    std::vector<std::string> subjects = buildSource(c.source, source);
    if (!c.subjects.empty()) subjects = c.subjects;
    std::sort(subjects.begin(), subjects.end());
    const fs::path chosen = c.chosen.empty() ? source : source / c.chosen;

    // The tree the source gives without the links.
    std::string withoutLinks;
    {
        const MailSourceLoad load = loadMailSource(chosen.string(), nullptr, nullptr);
        ASSERT_EQ(load.result, PopulateOk);
        ASSERT_TRUE(load.store);
        withoutLinks = describeTree(load.store->rootFolder());
    }
    for (const auto& [link, target] : c.links)
        fs::create_symlink(target, source / link);

    const MailSourceLoad load = loadMailSource(chosen.string(), nullptr, nullptr);
    ASSERT_EQ(load.result, PopulateOk);
    ASSERT_TRUE(load.store);
    const std::shared_ptr<IAssetFolder> root = load.store->rootFolder();
    EXPECT_EQ(describeTree(root), withoutLinks);
    const std::vector<UnreadablePath> notes = unreadablePathsInTree(root);
    EXPECT_TRUE(notes.empty()) << describe(notes);

    std::vector<std::shared_ptr<IAssetFolder>> folders;
    collectFolders(root, folders);
    const ExportRun run = runExport(TargetFormatMbox, folders, tmp.path() / "out");
    expectCleanTotals(run, subjects.size());
    EXPECT_EQ(sortedSubjects(readBack(run.root)), subjects);
}

INSTANTIATE_TEST_SUITE_P(Rows, PassedByLinksEndToEndTest, ::testing::ValuesIn(linkCases()),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

namespace {

class LinkOutOfTheChosenFolderEndToEndTest : public TempDirTest {};

}  // namespace

// A link back up is judged on the real path of the chosen folder, however its
// path is spelled (with "..", with ".", through a link): a link to mail
// outside it that is no folder above it leads to other mail and is read.
// lib/Mail holds the mailbox A/INBOX, a link to the export Ext.mbox beside
// lib, and a link to the folder u, which holds the export Other.mbox and the
// link alias -> lib: a spelling through u/alias passes through u without u
// holding the chosen folder.
TEST_F(LinkOutOfTheChosenFolderEndToEndTest, ALinkToMailOutsideIsReadHoweverTheChosenFolderIsSpelled) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const fs::path t = tmp.path();
    const fs::path mail = t / "lib" / "Mail";
    const fs::path inbox = ts::makeV1Mailbox(mail / "A" / "INBOX.mbox");
    ts::writeEmlx(inbox, "1", ts::textMessage("Spelled inbox 1", "Body."));
    ts::writeEmlx(inbox, "2", ts::textMessage("Spelled inbox 2", "Body."));
    ts::writeBytesFile(t / "Ext.mbox" / "mbox", ts::mboxOfSubjects({"Spelled ext 1", "Spelled ext 2"}));
    ts::writeBytesFile(t / "u" / "Other.mbox" / "mbox", ts::mboxOfSubjects({"Spelled other 1"}));
    fs::create_symlink(t / "lib", t / "u" / "alias");
    fs::create_symlink(t / "Ext.mbox", mail / "Ext.mbox");
    fs::create_symlink(t / "u", mail / "u");
    const std::vector<std::string> subjects = {"Spelled ext 1",   "Spelled ext 2", "Spelled inbox 1",
                                               "Spelled inbox 2", "Spelled other 1"};

    const std::vector<std::string> spellings = {"lib/Mail",  "Ext.mbox/../lib/Mail", "lib/./Mail",
                                                "lib/Mail/", "lib/Mail/A/..",        "u/alias/Mail"};
    std::string plainTree;
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        const std::string& spelling = spellings[i];
        SCOPED_TRACE(spelling);
        const MailSourceLoad load = loadMailSource((t / spelling).string(), nullptr, nullptr);
        ASSERT_EQ(load.result, PopulateOk);
        ASSERT_TRUE(load.store);
        const std::shared_ptr<IAssetFolder> root = load.store->rootFolder();
        const std::string tree = describeTree(root);
        if (plainTree.empty()) plainTree = tree;
        EXPECT_EQ(tree, plainTree);
        const std::vector<UnreadablePath> notes = unreadablePathsInTree(root);
        EXPECT_TRUE(notes.empty()) << describe(notes);

        std::vector<std::shared_ptr<IAssetFolder>> folders;
        collectFolders(root, folders);
        const ExportRun run = runExport(TargetFormatMbox, folders, t / "out" / std::to_string(i));
        expectCleanTotals(run, subjects.size());
        EXPECT_EQ(sortedSubjects(readBack(run.root)), subjects);
    }
}
