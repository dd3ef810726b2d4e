// A folder of mailbox exports of which one directory cannot be read, loaded
// and exported as a user without privileges meets it (the permission really
// refused, also when the suite runs as root): every other mailbox arrives,
// read back with Python's mailbox module; the brief text and the detailed log
// name what could not be read once, with the system's reason; the export ends
// completed with errors.

#include "engine/export/ExportRun.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/model/UnreadablePathsInTree.h"
#include "engine/sources/MailSourceStore.h"
#include "util/Utf8.h"
#include "tests/engine/targets/EndToEnd.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/StoreTestHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;
namespace fs = boost::filesystem;
namespace ts = brindlemark::testsupport;

namespace {

// What the export says of a part it could not read: a directory noted at load,
// or the file of a mailbox.
enum class Named { Folder, File };

struct Unreadable {
    Named as;
    const char* path;  // below the exports
};

struct Case {
    const char* what;
    const char* locked;  // the directory whose permissions are taken, below the exports
    fs::perms mode;
    std::vector<Unreadable> named;
    std::vector<std::string> arrive;  // the subjects exported, sorted
};

const Case kCases[] = {
    {"a container directory",
     "Archive",
     fs::no_perms,
     {{Named::Folder, "Archive"}},
     {"Inbox 1", "Inbox 2", "Projects 1", "Sent 1", "Work 1"}},
    {"a directory of sub-mailboxes",
     "Work",
     fs::no_perms,
     {{Named::Folder, "Work"}},
     {"2019 1", "2020 1", "Inbox 1", "Inbox 2", "Sent 1", "Work 1"}},
    {"an export directory",
     "Inbox.mbox",
     fs::no_perms,
     {{Named::File, "Inbox.mbox/mbox"}},
     {"2019 1", "2020 1", "Projects 1", "Sent 1", "Work 1"}},
    // Listed, but the kind of no entry can be read.
    {"entries whose kind cannot be read",
     "Archive",
     fs::owner_read | fs::group_read | fs::others_read,
     {{Named::Folder, "Archive/2019.mbox"}, {Named::Folder, "Archive/2020.mbox"}},
     {"Inbox 1", "Inbox 2", "Projects 1", "Sent 1", "Work 1"}},
};

fs::path caseDirectory(const fs::path& dir, std::size_t index) { return dir / ("case" + std::to_string(index)); }

std::string lineOf(const Unreadable& unreadable, const fs::path& exports) {
    const std::string path = (exports / unreadable.path).string();
    return std::string(unreadable.as == Named::Folder ? "\r\nError while reading folder: "
                                                      : "\r\nError while reading file: ") +
           path + " (Permission denied)";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path.string(), std::ios::binary) << text;
}

// The front end's load and export of every folder, the root's too, as its
// tree ticks them at first; what the checks need is left in "out".
void loadAndExport(const fs::path& caseDir) {
    const MailSourceLoad load = loadMailSource((caseDir / "Exports").string(), nullptr, nullptr);
    ASSERT_EQ(load.result, PopulateOk);
    ASSERT_EQ(load.storeKind, StoreKindAppleMailMailbox);
    std::vector<std::shared_ptr<IAssetFolder>> folders{load.store->rootFolder()};
    targets_test::collectFolders(load.store->rootFolder(), folders);
    ExportRunSettings settings;
    settings.destination = (caseDir / "out").string();
    settings.targetFormat = TargetFormatMbox;
    const ExportRunResult run = runExport(settings, folders, nullptr, nullptr);
    EXPECT_TRUE(run.logOpened) << wideToUtf8(run.briefText);
    writeText(caseDir / "out" / "brief.txt", wideToUtf8(run.briefText));
    writeText(caseDir / "out" / "root.txt", run.root);
    writeText(caseDir / "out" / "summary.txt",
              std::to_string(run.summary.status) + " " + std::to_string(run.summary.processedCount));
}

}  // namespace

TEST(MailboxExportsUnreadable, EachUnreadableDirectoryIsNamedOnceAndEveryOtherMailboxArrives) {
    const auto step = [](const fs::path& dir) {
        for (std::size_t i = 0; i < std::size(kCases); ++i) {
            SCOPED_TRACE(kCases[i].what);
            loadAndExport(caseDirectory(dir, i));
        }
    };
    if (ts::ranAsUnprivilegedStep(step)) return;
    BRINDLEMARK_REQUIRE_TOOL("python3");

    ts::TempDir tmp;
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const fs::path exports = caseDirectory(tmp.path(), i) / "Exports";
        ts::buildExportTree(exports.string());
        ts::makeMailboxExport((exports / "Archive").string(), "2020.mbox",
                              ts::mboxOf({ts::simpleMessage("2020 1", "t\n")}));
        fs::create_directories(caseDirectory(tmp.path(), i) / "out");
        ts::handToUnprivilegedUser(caseDirectory(tmp.path(), i) / "out");
        fs::permissions(exports / kCases[i].locked, kCases[i].mode);
    }
    const ts::UnprivilegedRun run = ts::runUnprivileged(tmp.path(), step);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        fs::permissions(caseDirectory(tmp.path(), i) / "Exports" / kCases[i].locked, fs::owner_all);
    }
    if (run == ts::UnprivilegedRun::Impossible) GTEST_SKIP() << "root without setpriv: no permission can be refused";

    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.what);
        const fs::path caseDir = caseDirectory(tmp.path(), i);
        const fs::path root = ts::readFile((caseDir / "out" / "root.txt").string());
        const std::string brief = ts::readFile((caseDir / "out" / "brief.txt").string());
        ASSERT_FALSE(root.empty()) << brief;
        const std::string detailed = ts::readFile((root / "Detailed Log Report.txt").string());

        EXPECT_EQ(ts::readFile((caseDir / "out" / "summary.txt").string()),
                  std::to_string(ExportCompletedWithErrors) + " " + std::to_string(c.arrive.size()));
        EXPECT_EQ(ts::sortedSubjects(ts::readBackMessages(root)), c.arrive);
        for (const Unreadable& unreadable : c.named) {
            const std::string line = lineOf(unreadable, caseDir / "Exports");
            EXPECT_EQ(occurrences(brief, line), 1u) << line << "\n" << brief;
            EXPECT_EQ(occurrences(detailed, line), 1u) << line;
        }
        // Nothing else is said to be unreadable.
        EXPECT_EQ(occurrences(brief, "Error while reading"), c.named.size()) << brief;
        EXPECT_EQ(occurrences(detailed, "Error while reading"), c.named.size());
        EXPECT_EQ(occurrences(brief, "\r\nOperation completed with acceptable errors."), 1u);
    }
}

// Where the walk starts matters too: the chosen directory itself, and the
// directory of sub-mailboxes beside an export chosen alone. A link that leads
// to itself and a link to nowhere hold nothing: both are passed by without a
// word. The store's tree and its notes, as loaded.
TEST(MailboxExportsUnreadable, WhatTheWalkCannotReadIsNotedOnItsFolderWhereverItStarts) {
    const struct {
        const char* what;
        const char* chosen;  // below the case's directory
        std::function<void(const fs::path& exports)> make;
        const char* locked;  // taken all permissions, below the case's directory; empty: none
        std::string loaded;  // the tree's shape, then each note, a line each ("<path below the case> (<reason>)")
    } cases[] = {
        {"the directory of sub-mailboxes of an export chosen alone", "Exports/Inbox.mbox",
         [](const fs::path& e) { ts::makeMailboxExport((e / "Inbox").string(), "Sub.mbox", ts::twoMessageMbox()); },
         "Exports/Inbox", "Inbox.mbox(Inbox())\nExports/Inbox (Permission denied)\n"},
        {"the chosen directory", "Exports", [](const fs::path&) {}, "Exports",
         "Exports()\nExports (Permission denied)\n"},
        {"links that lead to themselves and to nowhere", "Exports",
         [](const fs::path& e) {
             fs::create_symlink("Self", e / "Self");
             fs::create_symlink(e / "gone", e / "Gone.mbox");
         },
         "",
         "Exports(Archive(2019()),Empty(),Inbox(),Sent(),Work(Projects()))\n"},
    };
    const auto step = [&cases](const fs::path& dir) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const fs::path caseDir = caseDirectory(dir, i);
            const auto store = std::make_shared<AppleMailArchiveStore>((caseDir / cases[i].chosen).string(), L"");
            ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk) << cases[i].what;
            std::string loaded = storetest::shape(store->rootFolder()) + "\n";
            for (const UnreadablePath& note : unreadablePathsInTree(store->rootFolder())) {
                loaded += fs::path(note.path).lexically_relative(caseDir).string() + " (" + note.reason + ")\n";
            }
            writeText(caseDir / "out" / "loaded.txt", loaded);
        }
    };
    if (ts::ranAsUnprivilegedStep(step)) return;

    ts::TempDir tmp;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const fs::path caseDir = caseDirectory(tmp.path(), i);
        ts::buildExportTree((caseDir / "Exports").string());
        cases[i].make(caseDir / "Exports");
        fs::create_directories(caseDir / "out");
        ts::handToUnprivilegedUser(caseDir / "out");
        if (*cases[i].locked) fs::permissions(caseDir / cases[i].locked, fs::no_perms);
    }
    const ts::UnprivilegedRun run = ts::runUnprivileged(tmp.path(), step);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (*cases[i].locked) fs::permissions(caseDirectory(tmp.path(), i) / cases[i].locked, fs::owner_all);
    }
    if (run == ts::UnprivilegedRun::Impossible) GTEST_SKIP() << "root without setpriv: no permission can be refused";

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(ts::readFile((caseDirectory(tmp.path(), i) / "out" / "loaded.txt").string()), cases[i].loaded);
    }
}
