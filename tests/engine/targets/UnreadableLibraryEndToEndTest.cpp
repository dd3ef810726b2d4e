// Libraries with one directory that exists but cannot be read, the
// permission really refused (tests/support/Unprivileged.h: when the suite
// runs as root, the load and the export run as an unprivileged user). Whatever
// the directory (an account, a grouping directory, a mailbox, its message
// directory, a V2 directory on the way to one), the load goes on and notes it
// on the folder it belongs to, which is in the tree; the export names it with
// the system's reason in the brief text and the detailed log, ends completed
// with errors, and every other message arrives. So too when the directory is
// refused only after the load, while the export reads it.

#include "engine/sources/MailSourceStore.h"
#include "util/Utf8.h"
#include "tests/engine/targets/EndToEnd.h"
#include "tests/engine/targets/TargetTestDoubles.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TestDefaults.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace fs = boost::filesystem;
using namespace targets_test;
namespace ts = brindlemark::testsupport;

namespace {

struct UnreadableCase {
    const char* label;
    ts::FixtureLayout layout;
    std::string refused;  // below the chosen library folder
    const char* notedOn;  // tree path of the folder that names it at load; nullptr: refused after the load
    bool mailbox;         // that folder is a mailbox
    const char* lost;     // the subject of the message behind it
    // Read but not searched: the entries are listed, their kind cannot be
    // read, and the entry named here (below the library folder) is named.
    std::string listedEntry = {};
    // The library's newest version directory, V3, holds the refused account
    // C (the only one with mail) beside the account D with an empty INBOX;
    // V2 beside it holds an upgrade's older copy, never read.
    bool newestVersion = false;
};

std::vector<UnreadableCase> unreadableCases() {
    using ts::FixtureLayout;
    const std::string work = "V2/A/Work.mbox/" + ts::uuidName(401) + "/Data";
    return {
        {"older account", FixtureLayout::Older, "B", "B", false, "B inbox"},
        {"older grouping directory", FixtureLayout::Older, "A/Group", "A/Group", false, "A sent"},
        {"older mailbox directory", FixtureLayout::Older, "A/Work.mbox", "A/Work", true, "A work"},
        {"older Messages directory", FixtureLayout::Older, "A/Work.mbox/Messages", "A/Work", true, "A work"},
        {"V2 account", FixtureLayout::V2, "V2/B", "B", false, "B inbox"},
        {"V2 grouping directory", FixtureLayout::V2, "V2/A/Group", "A/Group", false, "A sent"},
        {"V2 mailbox directory", FixtureLayout::V2, "V2/A/Work.mbox", "A/Work", true, "A work"},
        {"V2 message directory", FixtureLayout::V2, work + "/1/Messages", "A/Work", true, "A work"},
        {"V2 directory on the way to one", FixtureLayout::V2, work, "A/Work", true, "A work"},
        {"older entry whose kind cannot be read", FixtureLayout::Older, "A/Group", "A/Group", false, "A sent",
         "A/Group/Sent.mbox"},
        {"older mailbox whose Messages cannot be told", FixtureLayout::Older, "A/Work.mbox", "A/Work", true, "A work",
         "A/Work.mbox/Messages"},
        {"V2 entry whose kind cannot be read", FixtureLayout::V2, work, "A/Work", true, "A work", work + "/1"},
        {"older Messages directory after the load", FixtureLayout::Older, "A/Work.mbox/Messages", nullptr, true,
         "A work"},
        {"V2 message directory after the load", FixtureLayout::V2, work + "/1/Messages", nullptr, true, "A work"},
        // The search for the newest version directory that holds a message
        // meets an account it cannot list: that directory may hold the
        // mail, and is read.
        {"account of the newest version directory", FixtureLayout::V2, "V3/C", "C", false, "C inbox", {}, true},
    };
}

// One line "<tree path>\t<mailbox|group>\t<path>\t<reason>" for each note of
// every folder below folder.
void writeNotes(const std::shared_ptr<IAssetFolder>& folder, const std::string& prefix, std::ostream& out) {
    for (const auto& child : folder->children()) {
        const std::string path = prefix + wideToUtf8(child->name());
        for (const UnreadablePath& noted : child->unreadablePaths()) {
            out << path << '\t' << (child->folderType() == FolderTypeMail ? "mailbox" : "group") << '\t' << noted.path
                << '\t' << noted.reason << '\n';
        }
        writeNotes(child, path + "/", out);
    }
}

// The step: each case below dir loaded and exported as the application does
// it (into mbox files), the directory refused before the load or between
// the load and the export; what came of it written below <case>/out.
void loadAndExport(const fs::path& dir) {
    const std::vector<UnreadableCase> cases = unreadableCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path caseDir = dir / std::to_string(i);
        const fs::path out = caseDir / "out";
        const MailSourceLoad load = loadMailSource((caseDir / "Mail").string(), nullptr, nullptr);
        ts::writeBytesFile(out / "load", std::to_string(load.result));
        if (!load.store) continue;
        std::ostringstream notes;
        writeNotes(load.store->rootFolder(), "", notes);
        ts::writeBytesFile(out / "notes", notes.str());
        if (!cases[i].notedOn) fs::permissions(caseDir / "Mail" / cases[i].refused, fs::no_perms);

        std::vector<std::shared_ptr<IAssetFolder>> folders;
        collectFolders(load.store->rootFolder(), folders);
        const ExportRun run = runExport(TargetFormatMbox, folders, out / "export");
        ts::writeBytesFile(out / "status", std::to_string(run.summary.status));
        ts::writeBytesFile(out / "brief", wideToUtf8(run.brief));
        ts::writeBytesFile(out / "root", run.root.string());
    }
}

class UnreadableLibraryEndToEndTest : public TempDirTest {};

}  // namespace

TEST_F(UnreadableLibraryEndToEndTest, ARefusedDirectoryIsNamedAndEveryOtherMessageExported) {
    if (ts::ranAsUnprivilegedStep(loadAndExport)) return;
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::vector<UnreadableCase> cases = unreadableCases();
    std::vector<ts::LibraryExpectation> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path caseDir = tmp.path() / std::to_string(i);
        expected.push_back(ts::buildTwoAccountLibrary(caseDir / "Mail", cases[i].layout));
        if (cases[i].newestVersion) {
            const fs::path v3 = ts::makeLibraryVersionDirectory(caseDir / "Mail" / "V3");
            ts::writeEmlx(ts::makeV2Mailbox(v3 / "C" / "INBOX.mbox", ts::uuidName(500)), "1",
                          ts::textMessage("C inbox", "x"));
            ts::makeV2Mailbox(v3 / "D" / "INBOX.mbox", ts::uuidName(501));
            expected.back().subjects = {"C inbox"};
        }
        fs::create_directories(caseDir / "out");
        ts::handToUnprivilegedUser(caseDir / "out");
        const fs::path refused = caseDir / "Mail" / cases[i].refused;
        if (!cases[i].listedEntry.empty()) {
            fs::permissions(refused, fs::owner_read | fs::group_read | fs::others_read);
        } else if (cases[i].notedOn) {
            fs::permissions(refused, fs::no_perms);
        } else {
            ts::handToUnprivilegedUser(refused);  // the step takes the permission away after the load
        }
    }
    const ts::UnprivilegedRun run = ts::runUnprivileged(tmp.path(), loadAndExport);
    if (run == ts::UnprivilegedRun::Impossible) GTEST_SKIP() << "root without setpriv: no permission can be refused";

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const UnreadableCase& c = cases[i];
        SCOPED_TRACE(c.label);
        const fs::path out = tmp.path() / std::to_string(i) / "out";
        const std::string refused =
            (tmp.path() / std::to_string(i) / "Mail" / (c.listedEntry.empty() ? c.refused : c.listedEntry)).string();
        EXPECT_EQ(ts::readBytesFile(out / "load"), std::to_string(PopulateOk));

        // At load: the folder it belongs to is in the tree and names it.
        const std::string notes = ts::readBytesFile(out / "notes");
        if (c.notedOn) {
            EXPECT_EQ(notes, std::string(c.notedOn) + (c.mailbox ? "\tmailbox\t" : "\tgroup\t") + refused +
                                 "\tPermission denied\n");
        } else {
            EXPECT_EQ(notes, "");
        }

        // At export: named once in both logs with the reason (what the load
        // noted is not read again), completed with errors.
        EXPECT_EQ(ts::readBytesFile(out / "status"), std::to_string(ExportCompletedWithErrors));
        const std::string line = wideToUtf8(unreadableFolderLogText({refused, "Permission denied"}));
        const std::string brief = ts::readBytesFile(out / "brief");
        ASSERT_NE(brief.find(line), std::string::npos) << brief;
        EXPECT_EQ(brief.find(line, brief.find(line) + 1), std::string::npos) << brief;
        EXPECT_EQ(brief.find("Unknown error"), std::string::npos) << brief;
        const fs::path root = ts::readBytesFile(out / "root");
        ASSERT_FALSE(root.empty());
        const std::string detailed = ts::readBytesFile(root / "Detailed Log Report.txt");
        EXPECT_NE(detailed.find(line), std::string::npos) << detailed;

        // Every other message arrives.
        std::vector<std::string> subjects = expected[i].subjects;
        subjects.erase(std::remove(subjects.begin(), subjects.end(), std::string(c.lost)), subjects.end());
        std::sort(subjects.begin(), subjects.end());
        EXPECT_EQ(sortedSubjects(readBack(root)), subjects);
    }
}

namespace {

// A library restored from two Macs, Mail/{V10, V8}: V10 from a Mac where Mail
// was opened once (Mail's own data, an account with an empty INBOX; with
// v10Mail, a message in it), V8 holding the mail of the Mac that was left.
struct RestoredCase {
    const char* label;
    bool atHome;           // chosen: the home folder holding Library/Mail; else Mail
    bool v10Mail;          // V10 holds a message of its own
    bool v8;               // V8 lies beside V10
    const char* refused;   // below Mail
    unsigned refusedMode;  // the mode the refused directory is given
    std::vector<std::string> subjects;  // every message exported, each once
    const char* named;                  // below Mail: named in both logs (status 3); nullptr: nothing named (status 0)
};

const std::vector<std::string> kV8Subjects = {"V8 inbox 1", "V8 inbox 2", "V8 sent 1", "V8 sent 2"};

std::vector<RestoredCase> restoredCases() {
    return {
        // Mail's own data that cannot be read says nothing of the mail.
        {"signatures refused, at Mail", false, false, true, "V10/MailData/Signatures", 0, kV8Subjects, nullptr},
        {"signatures refused, at home", true, false, true, "V10/MailData/Signatures", 0, kV8Subjects, nullptr},
        {"MailData refused, at Mail", false, false, true, "V10/MailData", 0, kV8Subjects, nullptr},
        {"MailData refused, at home", true, false, true, "V10/MailData", 0, kV8Subjects, nullptr},
        // A V10 that holds mail is read, its MailData read as now (it could not
        // be searched whole); V8's older copies are not exported.
        {"V10 with mail, signatures refused", false, true, true, "V10/MailData/Signatures", 0, {"V10 inbox"},
         "V10/MailData/Signatures"},
        // A V10 that can be entered but not listed may hold the mail: it is
        // read, and named; an older V8 is not read in its place.
        {"V10 not listable, alone", false, false, false, "V10", 0311, {}, "V10"},
        {"V10 not listable, beside V8", false, false, true, "V10", 0311, {}, "V10"},
    };
}

fs::path restoredMail(const fs::path& caseDir, const RestoredCase& c) {
    return c.atHome ? caseDir / "chosen" / "Library" / "Mail" : caseDir / "chosen";
}

void buildRestoredLibrary(const fs::path& mail, const RestoredCase& c) {
    const fs::path v10 = ts::makeLibraryVersionDirectory(mail / "V10");
    const fs::path v10Inbox = ts::makeV2Mailbox(v10 / ts::uuidName(610) / "INBOX.mbox", ts::uuidName(611));
    if (c.v10Mail) ts::writeEmlx(v10Inbox, "1", ts::textMessage("V10 inbox", "x"));
    if (!c.v8) return;
    const fs::path v8 = ts::makeLibraryVersionDirectory(mail / "V8");
    const fs::path account = v8 / ts::uuidName(620);
    const fs::path inbox = ts::makeV2Mailbox(account / "INBOX.mbox", ts::uuidName(621));
    const fs::path sent = ts::makeV2Mailbox(account / "Sent Messages.mbox", ts::uuidName(622));
    ts::writeEmlx(inbox, "1", ts::textMessage("V8 inbox 1", "x"));
    ts::writeEmlx(inbox, "2", ts::textMessage("V8 inbox 2", "x"));
    ts::writeEmlx(sent, "3", ts::textMessage("V8 sent 1", "x"));
    ts::writeEmlx(sent, "4", ts::textMessage("V8 sent 2", "x"));
}

// The step: each case's chosen folder (<case>/chosen) loaded and exported as
// the application does it (into mbox files), every folder of the tree ticked:
// the root (the tree's top row) and all below it; what came of it below
// <case>/out.
void loadAndExportRestored(const fs::path& dir) {
    for (fs::directory_iterator it(dir), end; it != end; ++it) {
        const fs::path out = it->path() / "out";
        const MailSourceLoad load = loadMailSource((it->path() / "chosen").string(), nullptr, nullptr);
        ts::writeBytesFile(out / "load", std::to_string(load.result));
        if (!load.store) continue;
        std::vector<std::shared_ptr<IAssetFolder>> folders{load.store->rootFolder()};
        collectFolders(load.store->rootFolder(), folders);
        const ExportRun run = runExport(TargetFormatMbox, folders, out / "export");
        ts::writeBytesFile(out / "status", std::to_string(run.summary.status));
        ts::writeBytesFile(out / "brief", wideToUtf8(run.brief));
        ts::writeBytesFile(out / "root", run.root.string());
    }
}

}  // namespace

TEST_F(UnreadableLibraryEndToEndTest, TheVersionDirectoryReadIsTheNewestWithMailAndWhatItCannotReadIsNamed) {
    if (ts::ranAsUnprivilegedStep(loadAndExportRestored)) return;
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::vector<RestoredCase> cases = restoredCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path caseDir = tmp.path() / std::to_string(i);
        buildRestoredLibrary(restoredMail(caseDir, cases[i]), cases[i]);
        fs::create_directories(caseDir / "out");
        ts::handToUnprivilegedUser(caseDir / "out");
    }
    // The modes last: a directory of mode 311 cannot be filled.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path mail = restoredMail(tmp.path() / std::to_string(i), cases[i]);
        fs::permissions(mail / cases[i].refused, static_cast<fs::perms>(cases[i].refusedMode));
    }
    const ts::UnprivilegedRun run = ts::runUnprivileged(tmp.path(), loadAndExportRestored);
    if (run == ts::UnprivilegedRun::Impossible) GTEST_SKIP() << "root without setpriv: no permission can be refused";

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RestoredCase& c = cases[i];
        SCOPED_TRACE(c.label);
        const fs::path caseDir = tmp.path() / std::to_string(i);
        const fs::path out = caseDir / "out";
        EXPECT_EQ(ts::readBytesFile(out / "load"), std::to_string(PopulateOk));
        const fs::path root = ts::readBytesFile(out / "root");
        ASSERT_FALSE(root.empty());
        const std::string brief = ts::readBytesFile(out / "brief");
        const std::string detailed = ts::readBytesFile(root / "Detailed Log Report.txt");
        if (c.named) {
            EXPECT_EQ(ts::readBytesFile(out / "status"), std::to_string(ExportCompletedWithErrors));
            const std::string line = wideToUtf8(
                unreadableFolderLogText({(restoredMail(caseDir, c) / c.named).string(), "Permission denied"}));
            const std::size_t at = brief.find(line);
            EXPECT_NE(at, std::string::npos) << brief;
            if (at != std::string::npos) {
                EXPECT_EQ(brief.find(line, at + 1), std::string::npos) << brief;
            }
            EXPECT_NE(detailed.find(line), std::string::npos) << detailed;
        } else {
            EXPECT_EQ(ts::readBytesFile(out / "status"), std::to_string(ExportCompleted));
            EXPECT_EQ(detailed.find("Error"), std::string::npos) << detailed;
        }
        std::vector<std::string> subjects = c.subjects;
        std::sort(subjects.begin(), subjects.end());
        EXPECT_EQ(sortedSubjects(readBack(root)), subjects);
    }
}
