// Whatever folder a user chooses, as the application loads it
// (loadMailSource) with every folder ticked: a library of the older or the
// V10 layout, a version directory (also renamed), an account, a grouping
// directory, a mailbox, a container mailbox, a mailbox's message directory or
// UUID-named directory, plain folders and folders of
// mailbox exports holding library mailboxes, libraries with mailboxes beside
// their accounts, an mbox-era library, a backup folder holding a library whose
// upgrade left an older version directory beside the one in use, or whose
// newest version directory holds no message, a home folder holding an older
// Mac's library beside the user's own, a folder of exports and a user's own
// folders named like version directories. Each mailbox is read as its shape needs
// and every message below the chosen folder is exported exactly once; the
// mailboxes of the tree are the mailbox directories below it. A library
// attachment saved under the name "mbox" is no mailbox. The output is read
// back with Python's email and mailbox modules.

#include "engine/applemail/AppleMailDBStoreV1.h"
#include "engine/applemail/AppleMailDBStoreV2.h"
#include "engine/model/UnreadablePathsInTree.h"
#include "engine/sources/MailSourceStore.h"
#include "util/Utf8.h"
#include "tests/engine/targets/EndToEnd.h"
#include "tests/engine/targets/TargetTestDoubles.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ChosenFolderFixtures.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/StoreTestHelpers.h"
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

std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

// The tree paths below the root ("Account/INBOX", names joined with "/") of
// every folder, or of the mail folders only, sorted.
std::vector<std::string> treePaths(const std::shared_ptr<IAssetFolder>& root, bool mailOnly) {
    std::vector<std::string> paths;
    std::function<void(const std::shared_ptr<IAssetFolder>&, const std::string&)> walk =
        [&](const std::shared_ptr<IAssetFolder>& folder, const std::string& prefix) {
            for (const auto& child : folder->children()) {
                const std::string path = prefix + wideToUtf8(child->name());
                if (!mailOnly || child->folderType() == FolderTypeMail) paths.push_back(path);
                walk(child, path + "/");
            }
        };
    walk(root, "");
    return sorted(paths);
}

// Each path that ends with one of the endings (the whole path, or after a
// "/") replaced by that ending, sorted; the longest ending wins.
std::vector<std::string> pathEndings(const std::vector<std::string>& paths, const std::vector<std::string>& endings) {
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        std::string match = path;
        std::size_t best = 0;
        for (const std::string& ending : endings) {
            const bool ends =
                path == ending ||
                (path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0 &&
                 path[path.size() - ending.size() - 1] == '/');
            if (ends && ending.size() > best) {
                best = ending.size();
                match = ending;
            }
        }
        out.push_back(match);
    }
    return sorted(out);
}

// "<path> (<reason>)" of each note, for a failure message.
std::string describe(const std::vector<UnreadablePath>& notes) {
    std::string text;
    for (const UnreadablePath& note : notes)
        text += note.path + " (" + note.reason + ")\n";
    return text;
}

struct ChosenFolderCase {
    std::string name;                            // the row's test name
    std::function<void(const fs::path&)> build;  // builds the fixture below the row's directory
    std::string chosen;                          // the folder the user chooses, below the row's directory
    std::vector<std::string> subjects;           // every message below it
    std::vector<std::string> mailboxes;          // tree paths of the mail folders
    bool mailboxEndingsOnly = false;             // mailboxes give only how each tree path ends
    bool mirroredEml = false;                    // also exported into mirrored .eml files
};

void PrintTo(const ChosenFolderCase& c, std::ostream* out) { *out << c.name; }

std::vector<ChosenFolderCase> chosenFolderCases() {
    using ts::FixtureLayout;
    const std::string account = ts::chosenV10Account();
    const auto older = [](const fs::path& dir) { ts::buildChosenOlderLibrary(dir / "Mail"); };
    const auto v10 = [](const fs::path& dir) { ts::buildChosenV10Library(dir / "Mail"); };
    const auto restored = [](const fs::path& dir) { ts::buildChosenV10Library(dir / "Mail", "V10 restored"); };
    const std::vector<std::string> olderAccountSubjects = {"Older inbox 1", "Older inbox 2", "Older sent 1",
                                                           "Older drafts 1", "Older 2019 1"};
    std::vector<std::string> olderSubjects = olderAccountSubjects;
    olderSubjects.push_back("Older imap inbox 1");
    const std::vector<std::string> accountMailboxes = {"INBOX", "Sent", "Old/Drafts", "Archive", "Archive/2019"};
    std::vector<std::string> olderMailboxes;
    std::vector<std::string> v10Mailboxes;
    for (const std::string& m : accountMailboxes) {
        olderMailboxes.push_back("POP-user@host/" + m);
        v10Mailboxes.push_back(account + "/" + m);
    }
    olderMailboxes.push_back("IMAP-x/INBOX");
    const std::vector<std::string> v10Subjects = {"V10 inbox 1", "V10 inbox 2", "V10 sent 1", "V10 drafts 1",
                                                  "V10 2019 1"};
    const std::string v10Account = "Mail/V10/" + account;
    std::vector<std::string> libraryMailboxes;
    std::vector<std::string> homeMailboxes;
    for (const std::string& m : v10Mailboxes) {
        libraryMailboxes.push_back("Mail/" + m);
        homeMailboxes.push_back("Library/Mail/" + m);
    }

    const std::vector<std::string> homeSubjects = {"Home inbox 1", "Home inbox 2"};
    std::vector<std::string> homeWithOlderMacSubjects = homeSubjects;
    for (const char* older : {"Older Mac imap 1", "Older Mac imap 2", "Older Mac pop 1", "Older Mac pop 2",
                              "Older Mac feed 1", "Older Mac feed 2"})
        homeWithOlderMacSubjects.push_back(older);
    const auto homeWithOlderMacMailboxes = [&account](const std::string& olderName) {
        const std::string older = olderName + "/Library/Mail/";
        return std::vector<std::string>{"Library/Mail/" + account + "/INBOX", older + "IMAP-joe@imap.example.com/INBOX",
                                        older + "POP-joe@pop.example.com/INBOX", older + "RSS/Feed"};
    };
    const std::vector<std::string> copiedSubjects = {"Copied pop 1",  "Copied pop 2",  "Copied imap 1",
                                                     "Copied imap 2", "Copied feed 1", "Copied feed 2",
                                                     "Copied v2 1",   "Copied v2 2"};
    const auto homeWith = [&homeSubjects](std::vector<std::string> more) {
        more.insert(more.end(), homeSubjects.begin(), homeSubjects.end());
        return more;
    };
    const std::string homeInbox = "Library/Mail/" + account + "/INBOX";
    const std::vector<std::string> acmeSubjects = {"Acme V2 1", "Acme V2 2", "Acme V3 1", "Acme V3 2"};
    std::vector<std::string> homeWithAcmeSubjects = acmeSubjects;
    homeWithAcmeSubjects.insert(homeWithAcmeSubjects.end(), homeSubjects.begin(), homeSubjects.end());

    return {
        {"OlderLibrary", older, "Mail", olderSubjects, olderMailboxes},
        {"OlderAccount", older, "Mail/POP-user@host", olderAccountSubjects, accountMailboxes, false, true},
        {"OlderGroupingDirectory", older, "Mail/POP-user@host/Old", {"Older drafts 1"}, {"Drafts"}},
        {"OlderMailbox", older, "Mail/POP-user@host/INBOX.mbox", {"Older inbox 1", "Older inbox 2"}, {"INBOX"}},
        {"OlderContainerMailbox",
         older,
         "Mail/POP-user@host/Archive.mbox",
         {"Older 2019 1"},
         {"Archive", "Archive/2019"}},
        {"V10Library", v10, "Mail", v10Subjects, v10Mailboxes},
        {"V10VersionDirectory", v10, "Mail/V10", v10Subjects, v10Mailboxes},
        {"RenamedVersionDirectory", restored, "Mail/V10 restored", v10Subjects, v10Mailboxes},
        {"LibraryOfRenamedVersionDirectory", restored, "Mail", v10Subjects, v10Mailboxes, true},
        {"V10Account", v10, v10Account, v10Subjects, accountMailboxes},
        {"V10GroupingDirectory", v10, v10Account + "/Old", {"V10 drafts 1"}, {"Drafts"}},
        {"V10Mailbox", v10, v10Account + "/INBOX.mbox", {"V10 inbox 1", "V10 inbox 2"}, {"INBOX"}},
        {"V10ContainerMailbox", v10, v10Account + "/Archive.mbox", {"V10 2019 1"}, {"Archive", "Archive/2019"}},
        {"MboxFolderWithOlderChild",
         [](const fs::path& dir) { ts::buildMboxFolderWithChild(dir / "Stuff", FixtureLayout::Older); },
         "Stuff",
         {"Stuff 1", "Stuff child 1"},
         {"Stuff", "Stuff/Child"}},
        {"MboxFolderWithV10Child",
         [](const fs::path& dir) { ts::buildMboxFolderWithChild(dir / "Stuff", FixtureLayout::V2); },
         "Stuff",
         {"Stuff 1", "Stuff child 1"},
         {"Stuff", "Stuff/Child"}},
        {"ExportsHoldingOlderMailbox",
         [](const fs::path& dir) { ts::buildExportsWithLibraryMailbox(dir / "Exports", FixtureLayout::Older); },
         "Exports",
         {"Exports A 1", "Exports A 2", "Exports projects 1", "Exports old 1", "Exports sub 1"},
         {"A", "Projects", "Projects/Old", "Projects/Sub"},
         false,
         true},
        {"ExportsHoldingV10Mailbox",
         [](const fs::path& dir) { ts::buildExportsWithLibraryMailbox(dir / "Exports", FixtureLayout::V2); },
         "Exports",
         {"Exports A 1", "Exports A 2", "Exports projects 1", "Exports old 1", "Exports sub 1"},
         {"A", "Projects", "Projects/Old", "Projects/Sub"}},
        {"ExportsBesideLibraryMailbox",
         [](const fs::path& dir) { ts::buildMixedExportsAndMailboxes(dir / "Mixed"); },
         "Mixed",
         {"Mixed A 1", "Mixed A 2", "Mixed lib 1"},
         {"A", "Lib"}},
        {"OlderLibraryWithMailboxesBesideAccounts",
         [](const fs::path& dir) { ts::buildOlderLibraryWithTopMailboxes(dir / "Mail"); },
         "Mail",
         {"Beside inbox 1", "Beside inbox 2", "Beside top 1", "Beside exported 1"},
         {"POP-user@host/INBOX", "Top", "Exported"}},
        {"V10LibraryWithMailboxesBesideAccounts",
         [](const fs::path& dir) { ts::buildV10LibraryWithTopMailboxes(dir / "Mail"); },
         "Mail",
         {"V10 beside inbox 1", "V10 beside inbox 2", "V10 beside top 1", "V10 beside beside 1"},
         {account + "/INBOX", "Top", "Beside"}},
        // A folder of a mailbox chosen below it: the mailbox's messages there.
        {"OlderMessagesDirectory", older, "Mail/POP-user@host/INBOX.mbox/Messages", {"Older inbox 1", "Older inbox 2"},
         {"INBOX"}},
        {"V10UuidNamedDirectory", v10, "Mail/V10/" + account + "/INBOX.mbox/" + ts::uuidName(700),
         {"V10 inbox 1", "V10 inbox 2"}, {"INBOX"}},
        {"V10MessagesDirectory", v10, "Mail/V10/" + account + "/INBOX.mbox/" + ts::uuidName(700) + "/Data/Messages",
         {"V10 inbox 1", "V10 inbox 2"}, {"INBOX"}},
        {"MboxEraLibrary",
         [](const fs::path& dir) { ts::buildMboxEraLibrary(dir / "Mail"); },
         "Mail",
         {"Era parent 1", "Era child 1", "Era grand 1", "Era other 1"},
         // Read as a folder of exports, whose containers are mail folders
         // without messages.
         {"Mailboxes", "Mailboxes/Parent", "Mailboxes/Parent/Child", "Mailboxes/Parent/Child/Grand",
          "Mailboxes/Other"},
         false,
         true},
        // A library found below the chosen folder reads its highest version
        // directory only, as when it is chosen itself.
        {"BackupLibraryFolder",
         [](const fs::path& dir) { ts::buildBackupWithOlderVersionLeft(dir / "Backup"); },
         "Backup/Library",
         v10Subjects,
         libraryMailboxes,
         false,
         true},
        {"BackupHomeFolder",
         [](const fs::path& dir) { ts::buildBackupWithOlderVersionLeft(dir / "Backup"); },
         "Backup",
         v10Subjects,
         homeMailboxes},
        // A library whose newest version directory holds no message is read
        // from the newest one that does, wherever it lies.
        {"NewestVersionEmptyChosenLibrary",
         [](const fs::path& dir) { ts::buildBackupWithNewestVersionEmpty(dir / "Backup"); },
         "Backup/Library/Mail",
         v10Subjects,
         v10Mailboxes},
        {"NewestVersionEmptyBelowLibraryFolder",
         [](const fs::path& dir) { ts::buildBackupWithNewestVersionEmpty(dir / "Backup"); },
         "Backup/Library",
         v10Subjects,
         libraryMailboxes,
         false,
         true},
        {"NewestVersionEmptyBelowHomeFolder",
         [](const fs::path& dir) { ts::buildBackupWithNewestVersionEmpty(dir / "Backup"); },
         "Backup",
         v10Subjects,
         homeMailboxes},
        // An older Mac's library copied beside the user's own: its IMAP and
        // RSS mailboxes are mailboxes too, whichever library the first pass
        // meets first (the two names list in either order).
        {"HomeWithOlderMacLibraryFirstByName",
         [](const fs::path& dir) { ts::buildHomeWithOlderMacLibrary(dir / "Home", "0 Old Mac"); },
         "Home",
         homeWithOlderMacSubjects,
         homeWithOlderMacMailboxes("0 Old Mac")},
        {"HomeWithOlderMacLibraryLastByName",
         [](const fs::path& dir) { ts::buildHomeWithOlderMacLibrary(dir / "Home", "zz Old Mac"); },
         "Home",
         homeWithOlderMacSubjects,
         homeWithOlderMacMailboxes("zz Old Mac")},
        // A user's own folders named V2 and V3 are no library.
        {"UserFoldersNamedLikeVersionDirectories",
         [](const fs::path& dir) { ts::buildHomeWithFoldersNamedLikeVersions(dir / "Home"); },
         "Home/Documents/Clients/Acme",
         acmeSubjects,
         // Read as a folder of exports, whose containers are mail folders.
         {"V2", "V2/Correspondence", "V2/Correspondence/X", "V3", "V3/Correspondence", "V3/Correspondence/Y"},
         false,
         true},
        {"HomeWithUserFoldersNamedLikeVersionDirectories",
         [](const fs::path& dir) { ts::buildHomeWithFoldersNamedLikeVersions(dir / "Home"); },
         "Home",
         homeWithAcmeSubjects,
         {"Documents/Clients/Acme/V2/Correspondence/X", "Documents/Clients/Acme/V3/Correspondence/Y",
          "Library/Mail/" + account + "/INBOX"}},
        // A user's own folder named MailData holds mail: it is read, at any
        // depth, and makes no library of the folder holding it.
        {"HomeWithUserMailDataFolderInDocuments",
         [](const fs::path& dir) { ts::buildHomeWithUserMailData(dir / "Home", false); },
         "Home",
         homeWith({"User MailData archive 1", "User MailData archive 2"}),
         {"Documents/MailData/Archive 2019", homeInbox}},
        {"HomeWithUserMailDataFolderAtItsFirstLevel",
         [](const fs::path& dir) { ts::buildHomeWithUserMailData(dir / "Home", true); },
         "Home",
         homeWith({"User MailData old 1", "User MailData old 2"}),
         {"MailData/Old", homeInbox}},
        // An older-layout library holding one mailbox of the V2 layout: its
        // IMAP and RSS mailboxes are mailboxes whichever mailbox the first
        // pass meets first.
        {"OlderLibraryWithACopiedV2Mailbox",
         [](const fs::path& dir) { ts::buildOlderLibraryWithCopiedV2Mailbox(dir / "Mail"); },
         "Mail",
         copiedSubjects,
         {"POP-joe@pop.example.com/INBOX", "IMAP-joe@imap.example.com/INBOX", "RSS/News", "Copied/Copied"}},
        // Directories merely named like version directories are read as any.
        {"ExportsNamedLikeVersionDirectories",
         [](const fs::path& dir) { ts::buildExportsNamedLikeVersions(dir / "Exports"); },
         "Exports",
         {"Versions V2 1", "Versions V2 sub 1", "Versions V2 deep 1", "Versions V3 1", "Versions V3 sub 1"},
         {"V2", "V2/Sub", "V2/Sub/Deep", "V3", "V3/Sub"},
         false,
         true},
    };
}

class ChosenFolderEndToEndTest : public TempDirTest, public ::testing::WithParamInterface<ChosenFolderCase> {};

}  // namespace

// The chosen folder loads; its tree holds the mailboxes below it and notes
// nothing; the export completes with each message below it once.
TEST_P(ChosenFolderEndToEndTest, EveryMessageBelowTheChosenFolderIsExportedOnce) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const ChosenFolderCase& c = GetParam();
    c.build(tmp.path());
    const fs::path chosen = tmp.path() / c.chosen;
    const MailSourceLoad load = loadMailSource(chosen.string(), nullptr, nullptr);
    ASSERT_EQ(load.result, PopulateOk);
    ASSERT_TRUE(load.store);
    const std::shared_ptr<IAssetFolder> root = load.store->rootFolder();

    const std::vector<std::string> mailboxes = treePaths(root, true);
    if (c.mailboxEndingsOnly) {
        EXPECT_EQ(pathEndings(mailboxes, c.mailboxes), sorted(c.mailboxes));
    } else {
        EXPECT_EQ(mailboxes, sorted(c.mailboxes));
    }
    const std::vector<UnreadablePath> notes = unreadablePathsInTree(root);
    EXPECT_TRUE(notes.empty()) << describe(notes);

    std::vector<std::shared_ptr<IAssetFolder>> folders;
    collectFolders(root, folders);
    std::vector<int32_t> formats = {TargetFormatMbox};
    if (c.mirroredEml) formats.push_back(TargetFormatEmlMirrored);
    for (const int32_t format : formats) {
        SCOPED_TRACE(format);
        const ExportRun run = runExport(format, folders, tmp.path() / "out" / std::to_string(format));
        expectCleanTotals(run, c.subjects.size());
        EXPECT_EQ(sortedSubjects(readBack(run.root)), sorted(c.subjects));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ChosenFolderEndToEndTest, ::testing::ValuesIn(chosenFolderCases()),
                         [](const ::testing::TestParamInfo<ChosenFolderCase>& info) { return info.param.name; });

namespace {

class AttachmentNamedMboxEndToEndTest : public TempDirTest {};

// What an attachment file named "mbox" holds: bytes that look like an mbox.
const std::string kMboxLikeAttachment = "From - Tue Mar  5 14:30:00 2002\nSubject: Not mail\n\nbody\n";

}  // namespace

// A partial message whose attachment Apple Mail keeps decoded as
// Attachments/<id>/2/mbox, in either layout: the file is the attachment, not a
// mailbox. The tree holds only the mailbox INBOX of account A, the export the
// library's two messages, and the partial one carries its attachment.
TEST_F(AttachmentNamedMboxEndToEndTest, AnAttachmentFileNamedMboxIsNotMail) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    for (const ts::FixtureLayout layout : {ts::FixtureLayout::Older, ts::FixtureLayout::V2}) {
        const bool v10 = layout == ts::FixtureLayout::V2;
        SCOPED_TRACE(v10 ? "V10 layout" : "older layout");
        const fs::path library = tmp.path() / (v10 ? "v10" : "older") / "Mail";
        const fs::path inbox = (v10 ? ts::makeLibraryVersionDirectory(library / "V10") : library) / "A" / "INBOX.mbox";
        const fs::path messages = v10 ? ts::makeV2Mailbox(inbox, ts::uuidName(800)) : ts::makeV1Mailbox(inbox);
        ts::writeEmlx(messages, "1", ts::textMessage("Attachment inbox 1", "Body of Attachment inbox 1"));
        ts::writePartialEmlx(messages, "2",
                             ts::mixedMessage("Attachment inbox 2", "See the attachment.", "mbox",
                                              ts::base64Lines(kMboxLikeAttachment), true));
        ts::writeAttachmentFile(messages, "2", "2", "mbox", kMboxLikeAttachment);

        const MailSourceLoad load = loadMailSource(library.string(), nullptr, nullptr);
        ASSERT_EQ(load.result, PopulateOk);
        ASSERT_TRUE(load.store);
        const std::shared_ptr<IAssetFolder> root = load.store->rootFolder();
        EXPECT_EQ(treePaths(root, false), (std::vector<std::string>{"A", "A/INBOX"}));
        EXPECT_EQ(treePaths(root, true), std::vector<std::string>{"A/INBOX"});
        const std::vector<UnreadablePath> notes = unreadablePathsInTree(root);
        EXPECT_TRUE(notes.empty()) << describe(notes);

        std::vector<std::shared_ptr<IAssetFolder>> folders;
        collectFolders(root, folders);
        const ExportRun run = runExport(TargetFormatMbox, folders, library.parent_path() / "out");
        expectCleanTotals(run, 2);
        const std::vector<ReadMessage> read = readBack(run.root);
        EXPECT_EQ(sortedSubjects(read), (std::vector<std::string>{"Attachment inbox 1", "Attachment inbox 2"}));
        const auto partial = std::find_if(read.begin(), read.end(),
                                          [](const ReadMessage& m) { return m.subject == "Attachment inbox 2"; });
        ASSERT_NE(partial, read.end());
        EXPECT_EQ(partial->attachments.rfind("mbox=From - Tue Mar  5 14:30:00 2002\\nSubject: Not mail\\n", 0), 0u)
            << partial->attachments;

        // Chosen on their own, the attachment directories hold no mailbox.
        const fs::path attachments = messages.parent_path() / "Attachments";
        for (const fs::path& chosen : {attachments, attachments / "2", attachments / "2" / "2"}) {
            SCOPED_TRACE(chosen.string());
            const MailSourceLoad alone = loadMailSource(chosen.string(), nullptr, nullptr);
            ASSERT_EQ(alone.result, PopulateOk);
            ASSERT_TRUE(alone.store);
            EXPECT_EQ(treePaths(alone.store->rootFolder(), false), std::vector<std::string>{});
        }
    }
}

namespace {

class LibraryStoreChoiceEndToEndTest : public TempDirTest {};

}  // namespace

// The first pass names a library store by the first library mailbox it meets,
// and which one that is depends on the order in which the file system lists
// entries. A chosen folder gives one tree and one export whichever library
// store reads it: each library, chosen itself or found below the chosen
// folder, is read by its own layout's rules (an older library's IMAP and RSS
// mailboxes are mailboxes, its MailData is passed by), and the folders
// between them the same way. The folders: a home folder holding the user's
// V10 library and an older Mac's library copied beside it; an older-layout
// library chosen itself that holds one mailbox of the V2 layout.
TEST_F(LibraryStoreChoiceEndToEndTest, AChosenFolderGivesOneTreeWhicheverLibraryStoreReadsIt) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const struct {
        const char* label;
        void (*build)(const fs::path& chosen);
        std::vector<std::string> subjects;
    } cases[] = {
        {"home folder with an older Mac's library",
         [](const fs::path& chosen) { ts::buildHomeWithOlderMacLibrary(chosen, "Old Mac"); },
         {"Home inbox 1", "Home inbox 2", "Older Mac imap 1", "Older Mac imap 2", "Older Mac pop 1", "Older Mac pop 2",
          "Older Mac feed 1", "Older Mac feed 2"}},
        {"older library holding a V2 mailbox", ts::buildOlderLibraryWithCopiedV2Mailbox,
         {"Copied pop 1", "Copied pop 2", "Copied imap 1", "Copied imap 2", "Copied feed 1", "Copied feed 2",
          "Copied v2 1", "Copied v2 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path chosen = tmp.path() / c.label / "Chosen";
        c.build(chosen);
        const std::vector<std::pair<std::string, std::shared_ptr<IAssetStoreMutable>>> stores = {
            {"older-layout store", std::make_shared<AppleMailDBStoreV1>(chosen.string(), L"")},
            {"V2 store", std::make_shared<AppleMailDBStoreV2>(chosen.string(), L"")},
        };
        std::vector<std::string> trees;
        for (const auto& [label, store] : stores) {
            SCOPED_TRACE(label);
            ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
            const std::shared_ptr<IAssetFolder> root = store->rootFolder();
            trees.push_back(storetest::shape(root));
            const std::vector<UnreadablePath> notes = unreadablePathsInTree(root);
            EXPECT_TRUE(notes.empty()) << describe(notes);

            std::vector<std::shared_ptr<IAssetFolder>> folders;
            collectFolders(root, folders);
            const ExportRun run = runExport(TargetFormatMbox, folders, tmp.path() / c.label / "out" / label);
            expectCleanTotals(run, c.subjects.size());
            EXPECT_EQ(sortedSubjects(readBack(run.root)), sorted(c.subjects));
        }
        EXPECT_EQ(trees[0], trees[1]);
    }
}
