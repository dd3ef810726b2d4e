/*
 * Tests that the two mail-library stores turn directory trees built in a temporary folder into
 * folder trees with the expected mailboxes, grouping folders and message counts, and that every
 * mailbox enumerates exactly its messages. Each test builds a layout with the fixture helpers and
 * loads it through loadStore, which constructs the store and checks the result of populate.
 * shapeOf then reduces the folder tree to path-keyed maps and sets for comparison. findPath
 * resolves a slash-separated tree path back to a folder, and enumeratedNames resets a mailbox and
 * drains nextAsset. Cancelled loads, unlistable folders, symlink loops, stale "mbox" files and the
 * choice among version directories are covered alongside the normal layouts.
 */
#include "engine/applemail/AppleMailDBStoreV1.h"
#include "engine/applemail/AppleMailDBStoreV2.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/ExportSummary.h"
#include "util/Utf8.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace QuorvelMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;
using namespace brindlemark::testsupport;

// The tree below a store's root as tree paths: mailboxes (type 4) with their
// counts, other folders in a list.
struct TreeShape {
    // Keyed by the slash-joined tree path. The value is itemCount(), where -1 marks a mailbox read
    // without a count ahead, such as one that takes its mail from an "mbox" file.
    std::map<std::string, std::int64_t> mailboxes;
    std::set<std::string> groups;    // below account level
    std::set<std::string> accounts;  // children of the root
};

// Depth-first walk that sorts every descendant of folder. Mail-type folders go to mailboxes with
// their count, at any depth. Other folders go to accounts when prefix is empty, meaning they are
// direct children of the root, and to groups otherwise. The recursion also runs below mailboxes,
// so a mailbox inside a mailbox, such as "Work/Projects", is recorded.
void collectShape(const std::shared_ptr<IAssetFolder>& folder, const std::string& prefix, TreeShape& shape) {
    for (const auto& child : folder->children()) {
        // For a child "INBOX" below "Acct" this gives "Acct/INBOX". Names are converted to UTF-8
        // so they compare with the std::string paths in the tests.
        const std::string path = prefix.empty() ? wideToUtf8(child->name()) : prefix + "/" + wideToUtf8(child->name());
        // The folder type is checked before depth. A mailbox directly below the root, as when a
        // mailbox is chosen on its own, therefore lands in mailboxes and not in accounts.
        if (child->folderType() == FolderTypeMail) {
            shape.mailboxes[path] = child->itemCount();
        } else if (prefix.empty()) {
            shape.accounts.insert(path);
        } else {
            shape.groups.insert(path);
        }
        collectShape(child, path, shape);
    }
}

TreeShape shapeOf(const std::shared_ptr<IAssetStore>& store) {
    TreeShape shape;
    // A store whose load was cancelled has no root folder. Its shape is then simply empty.
    if (store->rootFolder()) collectShape(store->rootFolder(), "", shape);
    return shape;
}

// Names (subjects) of every item the mailbox enumerates.
std::vector<std::string> enumeratedNames(const std::shared_ptr<IAssetFolder>& mailbox) {
    std::vector<std::string> names;
    // Reset first: once enumeration has ended, it does not restart by itself.
    mailbox->resetEnumeration();
    // Runs until nextAsset returns an empty result. Each result is expected to carry exactly one
    // asset.
    while (auto result = mailbox->nextAsset()) {
        EXPECT_EQ(result->size(), 1);
        // If the asset is not an email, the cast yields null. The failure is recorded and an empty
        // name is still pushed, so the count of names stays equal to the count of results.
        auto item = std::dynamic_pointer_cast<IEmailAsset>(result->asset());
        EXPECT_TRUE(item);
        names.push_back(item ? wideToUtf8(item->name()) : std::string());
    }
    return names;
}

// Descends from the root one component at a time through findChild. The result is null as soon as
// a component is missing. Trace for "Acct/INBOX": start 0 finds the slash at 4, so part is "Acct";
// start 5 finds no slash, so part is "INBOX" and the loop breaks.
std::shared_ptr<IAssetFolder> findPath(const std::shared_ptr<IAssetStore>& store, const std::string& treePath) {
    std::shared_ptr<IAssetFolder> folder = store->rootFolder();
    std::size_t start = 0;
    // The folder check stops the walk at the first missing component. Using <= (not <) lets a
    // trailing slash look up one last, empty name.
    while (folder && start <= treePath.size()) {
        const std::size_t slash = treePath.find('/', start);
        // With no further slash, the rest of the string is the part. Otherwise the part is the
        // slash - start characters before the slash.
        const std::string part = treePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        folder = folder->findChild(utf8ToWide(part));
        // The break is needed here: with slash equal to npos, slash + 1 would wrap to 0 and the
        // walk would restart from the first component.
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return folder;
}

// Constructs Store over path with an empty name and runs populate with the given presenter and
// cancel. A failure is recorded unless populate returns expected. The store is returned either
// way, so callers can check isLoaded and rootFolder after a cancel. The final true is the
// recursive walk: a load with false there gives a root with no children.
template <class Store>
std::shared_ptr<Store> loadStore(const fs::path& path, int32_t expected = PopulateOk,
                                 const std::shared_ptr<IProgressPresenter>& presenter = nullptr,
                                 const std::shared_ptr<ICancelable>& cancel = nullptr) {
    // Per the V1 tests, an empty name leaves the store its default name, while a given name is
    // kept.
    auto store = std::make_shared<Store>(path.string(), L"");
    EXPECT_EQ(store->populate(presenter, cancel, nullptr, false, true), expected);
    return store;
}

// Compares the loaded tree with a fixture's expectation. It checks the counted mailboxes, the
// mailboxes read from mbox files, the grouping folders and exactly one account. It then enumerates
// every expected mailbox and checks that the subjects gathered from all of them equal the
// library's subjects.
void expectLibrary(const std::shared_ptr<IAssetStore>& store, const LibraryExpectation& expected) {
    const TreeShape shape = shapeOf(store);
    // Starts from the counted mailboxes and adds the mbox-read ones.
    std::map<std::string, std::int64_t> shown = expected.mailboxCounts;
    for (const auto& [path, messages] : expected.mboxMailboxes)
        shown[path] = -1;
    EXPECT_EQ(shape.mailboxes, shown);
    EXPECT_EQ(shape.groups, std::set<std::string>(expected.groupingFolders.begin(), expected.groupingFolders.end()));
    // ASSERT returns from this helper, so a wrong account set skips the enumeration checks rather
    // than cascading into them.
    ASSERT_EQ(shape.accounts.size(), 1u) << ::testing::PrintToString(shape.accounts);
    // Every mailbox enumerates exactly its count of messages; together they
    // are the library's messages, none a companion, part or attachment file.
    std::multiset<std::string> all;
    // findPath uses the same tree paths that shapeOf produced, so every expected key should
    // resolve to a folder.
    for (const auto& [path, count] : expected.mailboxCounts) {
        const auto mailbox = findPath(store, path);
        ASSERT_TRUE(mailbox) << path;
        const auto names = enumeratedNames(mailbox);
        EXPECT_EQ(static_cast<std::int64_t>(names.size()), count) << path;
        all.insert(names.begin(), names.end());
    }
    for (const auto& [path, messages] : expected.mboxMailboxes) {
        const auto mailbox = findPath(store, path);
        ASSERT_TRUE(mailbox) << path;
        const auto names = enumeratedNames(mailbox);
        EXPECT_EQ(static_cast<std::int64_t>(names.size()), messages) << path;
        // Progress in messages, as the library's other mailboxes count it.
        EXPECT_EQ(mailbox->progressTotal(), messages) << path;
        all.insert(names.begin(), names.end());
    }
    // A multiset keeps duplicates. Each expected subject must be enumerated exactly as many times
    // as it appears, with nothing extra.
    EXPECT_EQ(all, std::multiset<std::string>(expected.subjects.begin(), expected.subjects.end()));
}

// Fixture giving each test its own temporary directory, tmp.
class AppleMailStoreV1Test : public TempDirTest {};

TEST_F(AppleMailStoreV1Test, OlderLibraryTreeShapeCountsAndEnumeration) {
    const auto expected = buildOlderLibrary(tmp.path() / "Mail");
    auto presenter = std::make_shared<RecordingPresenter>();
    auto store = loadStore<AppleMailDBStoreV1>(tmp.path() / "Mail", PopulateOk, presenter);
    EXPECT_TRUE(store->isLoaded());
    EXPECT_EQ(store->storeKind(), StoreKindAppleMailLibrary);
    EXPECT_EQ(store->name(), L"Apple Mail Database");
    EXPECT_EQ(store->rootFolder()->name(), L"Store Root");
    // The root is no mailbox and carries no count of its own, hence -1.
    EXPECT_EQ(store->rootFolder()->itemCount(), -1);
    expectLibrary(store, expected);

    const auto inbox = findPath(store, "POP-jdoe@pop.example.com/INBOX");
    // The display path joins the store name, the root name and each tree name with backslashes.
    EXPECT_EQ(inbox->displayPath(), L"Apple Mail Database\\Store Root\\POP-jdoe@pop.example.com\\INBOX");
    // The progress total of a counted mailbox equals its message count, here the inbox's two
    // messages.
    EXPECT_EQ(inbox->progressTotal(), 2);
    // The walk reports the library path first, then each directory it reads.
    ASSERT_FALSE(presenter->calls.empty());
    // rfind with position 0 only matches at the start, so this is a prefix test on the first
    // recorded call.
    EXPECT_EQ(presenter->calls.front().rfind(L"setFilePath", 0), 0u) << presenter->calls.front();
}

TEST_F(AppleMailStoreV1Test, MailboxShapesOfTheOlderLayout) {
    const fs::path acct = tmp.path() / "Mail" / "Acct";
    // Messages and Messages.mbox both inside: a grouping folder, named with its extension.
    fs::create_directories(acct / "Odd.mbox" / "Messages");
    // This mailbox sits inside Odd.mbox as Messages.mbox. It is expected as
    // "Acct/Odd.mbox/Messages": the mailbox loses its extension, while the grouping folder keeps
    // its own.
    writeEmlx(makeV1Mailbox(acct / "Odd.mbox" / "Messages.mbox"), "1", textMessage("odd", "x"));
    // A plain file named like a mailbox is no folder; a file "x.emlx" counts
    // only inside Messages.
    writeBytesFile(acct / "File.mbox", "x");
    // This file lies directly in Sent.mbox rather than in a Messages directory. Sent is therefore
    // expected as a mailbox with count 0, and Loose as a group. File.mbox appears in neither map.
    writeBytesFile(acct / "Loose" / "Sent.mbox" / "1.emlx", "x");
    auto store = loadStore<AppleMailDBStoreV1>(tmp.path() / "Mail");
    const TreeShape shape = shapeOf(store);
    EXPECT_EQ(shape.mailboxes,
              (std::map<std::string, std::int64_t>{{"Acct/Odd.mbox/Messages", 1}, {"Acct/Loose/Sent", 0}}));
    EXPECT_EQ(shape.groups, (std::set<std::string>{"Acct/Odd.mbox", "Acct/Loose"}));
}

TEST_F(AppleMailStoreV1Test, UpgradedLibraryReadsMessagesNotTheStaleMboxFiles) {
    const auto expected = buildUpgradedOlderLibrary(tmp.path() / "Mail");
    // Passes only if the stale mbox files add neither mailboxes nor subjects beyond the
    // expectation.
    expectLibrary(loadStore<AppleMailDBStoreV1>(tmp.path() / "Mail"), expected);

    // Chosen on its own, such a mailbox is one mailbox of the store.
    const fs::path inbox = tmp.path() / "Mail" / "POP-jdoe@pop.example.com" / "INBOX.mbox";
    // Loading the mailbox directory itself makes INBOX the root's only child. It still counts the
    // 3 messages from its Messages directory.
    auto chosen = loadStore<AppleMailDBStoreV1>(inbox);
    EXPECT_EQ(shapeOf(chosen).mailboxes, (std::map<std::string, std::int64_t>{{"INBOX", 3}}));
    const auto chosenInbox = findPath(chosen, "INBOX");
    ASSERT_TRUE(chosenInbox);
    EXPECT_EQ(enumeratedNames(chosenInbox).size(), 3u);
}

TEST_F(AppleMailStoreV1Test, WhatAnEntryMboxMakesOfADirectory) {
    const fs::path acct = tmp.path() / "Mail" / "Acct";
    // One mbox message with subject "no". This lets enumeration tell mail read from mbox apart
    // from the emlx messages, whose subject is their directory name.
    const std::string mbox = "From - Mon Jan 03 10:00:00 2005\nSubject: no\n\nno\n";
    const struct {
        const char* directory;   // below the account, holding "mbox" and what is made below
        const char* messagesAt;  // a "Messages" directory with one message, or nothing
        const char* fileNamed;   // a plain file, or nothing
    } cases[] = {
        {"Stale.mbox", "Stale.mbox/Messages", nullptr},
        {"StaleImap.imapmbox", "StaleImap.imapmbox/Messages", nullptr},
        {"Export.mbox", nullptr, nullptr},
        {"FileNamedMessages.mbox", nullptr, "FileNamedMessages.mbox/Messages"},
        {"UuidOnly.mbox", "UuidOnly.mbox/00000001-0000-4000-8000-000000001EEF/Messages", nullptr},
        {"BothDirs.mbox", "BothDirs.mbox/Messages.mbox/Messages", nullptr},
        {"Plain", "Plain/Inner.mbox/Messages", nullptr},
    };
    for (const auto& c : cases) {
        // Every case gets an "mbox" file in its directory. Some also get a Messages directory with
        // one emlx message, or a plain file, below it.
        writeBytesFile(acct / c.directory / "mbox", mbox);
        if (c.messagesAt) writeEmlx(acct / c.messagesAt, "1", textMessage(c.directory, "x"));
        if (c.fileNamed) writeBytesFile(acct / c.fileNamed, "x");
    }
    // BothDirs.mbox gets an empty Messages directory beside its Messages.mbox. This makes it a
    // grouping folder holding the inner mailbox.
    fs::create_directories(acct / "BothDirs.mbox" / "Messages");
    // No directory is left out for its "mbox": beside "Messages" (or a
    // UUID-named directory: a mailbox is read as its own shape needs) it is
    // stale; without them it holds the mailbox's mail, read without a count
    // ahead (-1), also for a directory named like no mailbox; what lies below
    // is read as anywhere else.
    auto store = loadStore<AppleMailDBStoreV1>(tmp.path() / "Mail");
    const TreeShape shape = shapeOf(store);
    EXPECT_EQ(shape.mailboxes, (std::map<std::string, std::int64_t>{{"Acct/Stale", 1},
                                                                    {"Acct/StaleImap", 1},
                                                                    {"Acct/Export", -1},
                                                                    {"Acct/FileNamedMessages", -1},
                                                                    {"Acct/UuidOnly", 1},
                                                                    {"Acct/BothDirs.mbox/Messages", 1},
                                                                    {"Acct/Plain", -1},
                                                                    {"Acct/Plain/Inner", 1}}));
    // BothDirs.mbox is the only grouping folder expected. Plain is a mailbox in its own right
    // because of its mbox file, with Inner below it.
    EXPECT_EQ(shape.groups, (std::set<std::string>{"Acct/BothDirs.mbox"}));
    for (const auto& [path, count] : shape.mailboxes) {
        SCOPED_TRACE(path);
        const auto names = enumeratedNames(findPath(store, path));
        ASSERT_EQ(names.size(), 1u);
        // A mailbox counted -1 must give the mbox message "no"; a counted one must give its emlx
        // subject. Examples: Acct/Export (-1) gives "no", and Acct/Stale (1) gives "Stale.mbox".
        EXPECT_EQ(names.front() == "no", count < 0) << names.front();
    }
}

TEST_F(AppleMailStoreV1Test, FailingEntriesAndSymlinkLoopsHideNothing) {
    const fs::path acct = tmp.path() / "Mail" / "Acct";
    fs::create_directories(acct);
    fs::create_symlink(acct / "b", acct / "a");  // a <-> b: status fails with a loop
    fs::create_symlink(acct / "a", acct / "b");
    // A dangling link named like a mailbox.
    fs::create_symlink(tmp.path() / "gone", acct / "dangling.mbox");
    writeEmlx(makeV1Mailbox(acct / "Group" / "Inbox.mbox"), "1", textMessage("one", "x"));
    // Links pointing back to the account and to the library root invite an endless walk.
    fs::create_symlink(acct, acct / "Group" / "Inbox.mbox" / "up");  // back to the account
    fs::create_symlink(tmp.path() / "Mail", acct / "Group" / "root");
    writeEmlx(makeV1Mailbox(acct / "Z.mbox"), "2", textMessage("two", "x"));
    auto store = loadStore<AppleMailDBStoreV1>(tmp.path() / "Mail");
    const TreeShape shape = shapeOf(store);
    // Only the two real mailboxes appear: the loop, the dangling link and the links back up add no
    // mailbox, and the load still finishes.
    EXPECT_EQ(shape.mailboxes, (std::map<std::string, std::int64_t>{{"Acct/Group/Inbox", 1}, {"Acct/Z", 1}}));
}

TEST_F(AppleMailStoreV1Test, ChosenMailboxLoadsAsOneMailbox) {
    const fs::path box = tmp.path() / "Work.imapmbox";
    writeEmlx(makeV1Mailbox(box), "1", textMessage("w1", "x"));
    writeEmlx(makeV1Mailbox(box), "2", textMessage("w2", "x"));
    // A mailbox nested inside the chosen one.
    writeEmlx(makeV1Mailbox(box / "Projects.mbox"), "3", textMessage("p", "x"));
    auto store = loadStore<AppleMailDBStoreV1>(box);
    const TreeShape shape = shapeOf(store);
    // The chosen mailbox is named without its extension, holds its own 2 messages and has its
    // child below it.
    EXPECT_EQ(shape.mailboxes, (std::map<std::string, std::int64_t>{{"Work", 2}, {"Work/Projects", 1}}));
    EXPECT_EQ(enumeratedNames(findPath(store, "Work")).size(), 2u);
}

TEST_F(AppleMailStoreV1Test, CancelRecurseFalseAndMissingLibrary) {
    buildOlderLibrary(tmp.path() / "Mail");
    auto cancel = std::make_shared<RecordingCancel>();
    // Cancels at the second poll, early in the walk.
    cancel->cancelAtPoll(2);
    auto cancelled = loadStore<AppleMailDBStoreV1>(tmp.path() / "Mail", PopulateCancelled, nullptr, cancel);
    EXPECT_FALSE(cancelled->isLoaded());
    // A cancelled load leaves the store unloaded and without a root.
    EXPECT_FALSE(cancelled->rootFolder());

    // A given name ("Mine") and the non-recursive populate.
    auto flat = std::make_shared<AppleMailDBStoreV1>((tmp.path() / "Mail").string(), L"Mine");
    EXPECT_EQ(flat->populate(nullptr, nullptr, nullptr, false, false), PopulateOk);
    EXPECT_TRUE(flat->isLoaded());
    EXPECT_EQ(flat->name(), L"Mine");
    // Without the recursive walk, the root has no children.
    EXPECT_EQ(flat->rootFolder()->childCount(), 0);

    // The library folder itself unreadable: the load says so on the root,
    // with the system's reason, and does not fail.
    const std::string nothing = (tmp.path() / "nothing").string();
    auto missing = std::make_shared<AppleMailDBStoreV1>(nothing, L"");
    // A missing library folder still loads as PopulateOk.
    EXPECT_EQ(missing->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    EXPECT_EQ(missing->rootFolder()->childCount(), 0);
    // The reason paired with the path is the system's error text for a missing file.
    EXPECT_EQ(missing->rootFolder()->unreadablePaths(),
              (std::vector<UnreadablePath>{{nothing, "No such file or directory"}}));
}

TEST_F(AppleMailStoreV1Test, EnumerationEndsAndRestartsOnlyAfterReset) {
    const fs::path messages = makeV1Mailbox(tmp.path() / "Mail" / "Acct" / "INBOX.mbox");
    writeEmlx(messages, "1", textMessage("one", "x"));
    auto store = loadStore<AppleMailDBStoreV1>(tmp.path() / "Mail");
    const auto inbox = findPath(store, "Acct/INBOX");
    ASSERT_TRUE(inbox);
    inbox->resetEnumeration();
    // After one message, nextAsset stays empty on repeated calls until a reset.
    EXPECT_TRUE(inbox->nextAsset());
    EXPECT_FALSE(inbox->nextAsset());
    EXPECT_FALSE(inbox->nextAsset());
    inbox->resetEnumeration();
    EXPECT_TRUE(inbox->nextAsset());

    auto mutableInbox = std::dynamic_pointer_cast<IAssetFolderMutable>(inbox);
    ASSERT_TRUE(mutableInbox);
    // itemFileName rejects a null argument by throwing std::runtime_error.
    EXPECT_THROW(mutableInbox->itemFileName(nullptr), std::runtime_error);
    // The suffix test ignores case and takes ".PARTIAL.EMLX". It turns down a "._" companion file
    // and a ".emlxpart" body file.
    EXPECT_TRUE(mutableInbox->isItemFile("/x/Messages/12.PARTIAL.EMLX"));
    EXPECT_FALSE(mutableInbox->isItemFile("/x/Messages/._12.emlx"));
    EXPECT_FALSE(mutableInbox->isItemFile("/x/Messages/12.emlxpart"));
}

// A message file deleted since the load: each enumeration gives the messages
// there are, then names their directory with both counts, once; a reset
// counts afresh.
TEST_F(AppleMailStoreV1Test, AMessageGoneSinceTheLoadIsNamedByEveryEnumeration) {
    const fs::path messages = makeV1Mailbox(tmp.path() / "Mail" / "Acct" / "INBOX.mbox");
    for (const std::string id : {"1", "2", "3"})
        writeEmlx(messages, id, textMessage("m" + id, "x"));
    auto store = loadStore<AppleMailDBStoreV1>(tmp.path() / "Mail");
    const auto inbox = findPath(store, "Acct/INBOX");
    ASSERT_TRUE(inbox);
    // The file is deleted after the load, so the count fixed at load time (3) exceeds what is
    // there (2).
    ASSERT_TRUE(fs::remove(messages / "2.emlx"));
    const std::wstring named = unreadableFolderLogText(
        {messages.string(), "holds 2 messages, fewer than the 3 counted when the mailbox was loaded"});
    // Two passes show that a second enumeration after a reset reports the shortfall again.
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        inbox->resetEnumeration();
        std::multiset<std::string> names;
        std::wstring error;
        try {
            // The error is thrown after the remaining messages have been given, so names holds m1
            // and m3 when the catch runs.
            while (const auto result = inbox->nextAsset())
                names.insert(wideToUtf8(result->asset()->name()));
        } catch (const SourceReadError& e) {
            error = e.logText();
        }
        EXPECT_EQ(names, (std::multiset<std::string>{"m1", "m3"}));
        EXPECT_EQ(error, named);
        // After the error, the enumeration has ended.
        EXPECT_FALSE(inbox->nextAsset());
    }
}

// Mailbox directories holding "mbox", in both layouts: no directory is left
// out for it. A container an upgrade left (the empty "mbox", a child mailbox)
// is an empty mailbox with its child, also chosen on its own; a mailbox whose
// only mail is its "mbox" gives that file's messages; an "mbox" beside the
// messages stays unread.
TEST_F(AppleMailStoreV1Test, MailboxesHoldingMboxFilesInBothLayouts) {
    // The same checks run for both layouts, each in its own subdirectory of tmp.
    for (const FixtureLayout layout : {FixtureLayout::Older, FixtureLayout::V2}) {
        const bool v2 = layout == FixtureLayout::V2;
        SCOPED_TRACE(v2 ? "V2 layout" : "older layout");
        const fs::path lib = tmp.path() / (v2 ? "v2" : "older");
        const LibraryExpectation expected = buildMboxFileLibrary(lib, layout);
        // Returns the common interface so either store type passes through the same checks.
        const auto load = [v2](const fs::path& path) -> std::shared_ptr<IAssetStore> {
            if (v2) return loadStore<AppleMailDBStoreV2>(path);
            return loadStore<AppleMailDBStoreV1>(path);
        };
        expectLibrary(load(lib), expected);

        // The account is the first component of any expected mailbox path.
        const std::string account =
            expected.mailboxCounts.begin()->first.substr(0, expected.mailboxCounts.begin()->first.find('/'));
        // In the V2 layout, the accounts lie below the version directory "V2".
        const auto chosen = load((v2 ? lib / "V2" : lib) / account / "Archive.mbox");
        EXPECT_EQ(shapeOf(chosen).mailboxes,
                  (std::map<std::string, std::int64_t>{{"Archive", 0}, {"Archive/2019", 2}}));
    }
}

class AppleMailStoreV2Test : public TempDirTest {};

TEST_F(AppleMailStoreV2Test, V2AndV10LibrariesTreeShapeCountsAndEnumeration) {
    // Each version builds its own library under tmp, so the two loads do not see each other.
    for (const std::string version : {"V2", "V10"}) {
        const fs::path lib = tmp.path() / ("Mail-" + version);
        const auto expected = buildV2Library(lib, version);
        auto store = loadStore<AppleMailDBStoreV2>(lib);
        EXPECT_TRUE(store->isLoaded()) << version;
        SCOPED_TRACE(version);
        expectLibrary(store, expected);
    }
}

TEST_F(AppleMailStoreV2Test, HighestVersionWinsAndVersionDirectoryChosenItself) {
    const fs::path lib = tmp.path() / "Mail";
    buildV2Library(lib, "V2");
    const auto v10 = buildV2Library(lib, "V10");
    // A mailbox present only in V10.
    writeEmlx(makeV2Mailbox(lib / "V10" / uuidName(100) / "Extra.mbox", uuidName(77)), "1", textMessage("x", "y"));
    auto store = loadStore<AppleMailDBStoreV2>(lib);
    auto shape = shapeOf(store);
    // Its presence shows that V10 was read rather than V2.
    EXPECT_EQ(shape.mailboxes.count(uuidName(100) + "/Extra"), 1u);

    auto chosen = loadStore<AppleMailDBStoreV2>(lib / "V10");
    // Choosing V10 directly gives the same mailboxes as choosing the library folder.
    EXPECT_EQ(shapeOf(chosen).mailboxes, shape.mailboxes);
}

// A library folder found at any depth below the chosen folder, by the walk of
// either store, is read as one chosen itself: its highest version directory
// and the mailboxes beside it, not the version directory an upgrade left (the
// same mailboxes again), nor an empty directory merely named like one.
TEST_F(AppleMailStoreV2Test, ALibraryFolderBelowTheChosenFolderIsReadAsOneChosenItself) {
    const fs::path mail = tmp.path() / "Backup" / "Library" / "Mail";
    buildV2Library(mail, "V10");
    writeEmlx(makeV1Mailbox(mail / "Top.mbox"), "1", textMessage("top", "x"));
    // Baseline shape of the library, before any other version directories are added.
    const std::map<std::string, std::int64_t> library = shapeOf(loadStore<AppleMailDBStoreV2>(mail)).mailboxes;
    ASSERT_EQ(library.count("Top"), 1u);
    // Adds an older version directory, V8, and an empty V11. The shape must stay the baseline: the
    // empty higher-named directory does not win, and V8 is not read.
    buildV2Library(mail, "V8");
    fs::create_directories(mail / "V11");
    EXPECT_EQ(shapeOf(loadStore<AppleMailDBStoreV2>(mail)).mailboxes, library);

    for (const std::string above : {"Backup/Library", "Backup"}) {
        std::map<std::string, std::int64_t> expected;
        // Mailbox paths gain the names of the folders between the chosen folder and the library
        // folder.
        const std::string prefix = above == "Backup" ? "Library/Mail/" : "Mail/";
        for (const auto& [path, count] : library)
            expected[prefix + path] = count;
        SCOPED_TRACE(above);
        EXPECT_EQ(shapeOf(loadStore<AppleMailDBStoreV2>(tmp.path() / above)).mailboxes, expected);
        // The V1 store, walking from above, reaches the same library and reads it the same way.
        EXPECT_EQ(shapeOf(loadStore<AppleMailDBStoreV1>(tmp.path() / above)).mailboxes, expected);
    }
    EXPECT_EQ(shapeOf(loadStore<AppleMailDBStoreV1>(mail)).mailboxes, library);
}

TEST_F(AppleMailStoreV2Test, MessagesBelowEveryUuidChildAndNoAttachments) {
    const fs::path box = makeLibraryVersionDirectory(tmp.path() / "Mail" / "V2") / "Acct" / "INBOX.mbox";
    // makeV2Mailbox gives the Messages directory below uuid 1 at Data/1/2.
    const fs::path a = makeV2Mailbox(box, uuidName(1), "Data/1/2");
    writeEmlx(a, "1", textMessage("a1", "x"));
    writeEmlx(a, "2", textMessage("a2", "x"));
    // A second Messages directory under the same UUID, directly at Data.
    writeEmlx(makeV2Mailbox(box, uuidName(1), "Data"), "3", textMessage("a3", "x"));
    // An Attachments directory beside a Messages directory. Its emlx file must not count.
    writeEmlx(a.parent_path() / "Attachments" / "1" / "2", "9", textMessage("no", "x"));
    writeEmlx(makeV2Mailbox(box, uuidName(2), "Data/7"), "4", textMessage("b4", "x"));
    // A directory that is not UUID-named. Its messages must not count.
    writeEmlx(box / "NotUuid" / "Messages", "5", textMessage("no", "x"));
    auto store = loadStore<AppleMailDBStoreV2>(tmp.path() / "Mail");
    const auto inbox = std::dynamic_pointer_cast<AppleMailAssetFolderV2>(findPath(store, "Acct/INBOX"));
    ASSERT_TRUE(inbox);
    // 4 = a1, a2 and a3 under uuid 1 plus b4 under uuid 2, across three Messages directories.
    EXPECT_EQ(inbox->itemCount(), 4);
    EXPECT_EQ(inbox->messagesDirs().size(), 3u);
    EXPECT_EQ(enumeratedNames(inbox).size(), 4u);
}

TEST_F(AppleMailStoreV2Test, OwnMessagesDirectoriesAndStaleMboxFiles) {
    const auto expected = buildFirstV2Library(tmp.path() / "Mail");
    auto store = loadStore<AppleMailDBStoreV2>(tmp.path() / "Mail");
    expectLibrary(store, expected);
    const auto mixed = std::dynamic_pointer_cast<AppleMailAssetFolderV2>(findPath(store, uuidName(200) + "/Mixed"));
    ASSERT_TRUE(mixed);
    // Mixed takes messages from two Messages directories.
    EXPECT_EQ(mixed->messagesDirs().size(), 2u);
}

TEST_F(AppleMailStoreV2Test, AMessagesDirectoryReachedTwiceCountsOnce) {
    const fs::path box = makeLibraryVersionDirectory(tmp.path() / "Mail" / "V2") / "Acct" / "INBOX.mbox";
    writeEmlx(makeV1Mailbox(box), "1", textMessage("own", "x"));
    fs::create_directories(box / uuidName(1) / "Data");
    // The mailbox's own Messages directory is linked in again below the UUID directory.
    fs::create_symlink(box / "Messages", box / uuidName(1) / "Data" / "Messages");
    writeEmlx(makeV2Mailbox(box, uuidName(1), "Data/2"), "2", textMessage("below", "x"));
    auto store = loadStore<AppleMailDBStoreV2>(tmp.path() / "Mail");
    const auto inbox = std::dynamic_pointer_cast<AppleMailAssetFolderV2>(findPath(store, "Acct/INBOX"));
    ASSERT_TRUE(inbox);
    // The linked directory is read once: 2 messages, not 3.
    EXPECT_EQ(inbox->itemCount(), 2);
    auto names = enumeratedNames(inbox);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"below", "own"}));
}

TEST_F(AppleMailStoreV2Test, ChosenMailboxWithAStaleMboxLoadsAsOneMailbox) {
    const struct {
        const char* label;
        const char* messagesBelow;  // below the mailbox
        std::int64_t count;
    } cases[] = {
        {"own Messages", "Messages", 1},
        {"UUID child", "00000001-0000-4000-8000-000000001EEF/Data/Messages", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path box = tmp.path() / c.label / "INBOX.mbox";
        writeEmlx(box / c.messagesBelow, "1", textMessage("i1", "x"));
        // An mbox beside messages is stale. The count stays at the emlx message, 1.
        writeBytesFile(box / "mbox", "From - Mon Jan 03 10:00:00 2005\nSubject: no\n\nno\n");
        auto store = loadStore<AppleMailDBStoreV2>(box);
        EXPECT_EQ(shapeOf(store).mailboxes, (std::map<std::string, std::int64_t>{{"INBOX", c.count}}));
    }
    // A mailbox directory holding only "mbox", chosen on its own, is one
    // mailbox read from that file.
    writeBytesFile(tmp.path() / "Export.mbox" / "mbox", "From - Mon Jan 03 10:00:00 2005\nSubject: no\n\nno\n");
    auto exported = loadStore<AppleMailDBStoreV2>(tmp.path() / "Export.mbox");
    // A chosen mailbox whose only mail is its mbox is read without a count ahead.
    EXPECT_EQ(shapeOf(exported).mailboxes, (std::map<std::string, std::int64_t>{{"Export", -1}}));
    EXPECT_EQ(enumeratedNames(findPath(exported, "Export")), (std::vector<std::string>{"no"}));
}

TEST_F(AppleMailStoreV2Test, ChosenV2MailboxLoadsAsOneMailbox) {
    const fs::path box = tmp.path() / "INBOX.mbox";
    writeEmlx(makeV2Mailbox(box, uuidName(1), "Data/3"), "1", textMessage("i1", "x"));
    writeEmlx(makeV2Mailbox(box / "Sub.mbox", uuidName(2)), "2", textMessage("s1", "x"));
    auto store = loadStore<AppleMailDBStoreV2>(box);
    EXPECT_EQ(shapeOf(store).mailboxes, (std::map<std::string, std::int64_t>{{"INBOX", 1}, {"INBOX/Sub", 1}}));
}

TEST_F(AppleMailStoreV2Test, AFolderWithoutVersionDirectoryIsReadAsAccounts) {
    // A folder of the library below its version directory: its directories
    // are accounts (shown when something lies below them), a mailbox among
    // them a mailbox.
    fs::create_directories(tmp.path() / "Plain" / "Acct");
    writeEmlx(makeV2Mailbox(tmp.path() / "Plain" / "Other" / "INBOX.mbox", uuidName(1)), "1", textMessage("i", "x"));
    writeEmlx(makeV2Mailbox(tmp.path() / "Plain" / "Top.mbox", uuidName(2)), "2", textMessage("t", "x"));
    auto store = loadStore<AppleMailDBStoreV2>(tmp.path() / "Plain");
    EXPECT_TRUE(store->isLoaded());
    // Only mailboxes are compared, so the empty Acct does not show here.
    EXPECT_EQ(shapeOf(store).mailboxes, (std::map<std::string, std::int64_t>{{"Other/INBOX", 1}, {"Top", 1}}));

    // A folder that cannot be listed is said on the root; the load does not fail.
    const std::string nothing = (tmp.path() / "nothing").string();
    auto missing = loadStore<AppleMailDBStoreV2>(nothing);
    EXPECT_TRUE(missing->isLoaded());
    EXPECT_EQ(missing->rootFolder()->unreadablePaths(),
              (std::vector<UnreadablePath>{{nothing, "No such file or directory"}}));

    auto flat = std::make_shared<AppleMailDBStoreV2>((tmp.path() / "Plain").string(), L"");
    // The non-recursive load also succeeds on a folder without a version directory.
    EXPECT_EQ(flat->populate(nullptr, nullptr, nullptr, false, false), PopulateOk);
    EXPECT_TRUE(flat->isLoaded());
}

TEST_F(AppleMailStoreV2Test, CancelClosesTheStore) {
    buildV2Library(tmp.path() / "Mail", "V10");
    auto cancel = std::make_shared<RecordingCancel>();
    // Cancels at the third poll.
    cancel->cancelAtPoll(3);
    auto store = loadStore<AppleMailDBStoreV2>(tmp.path() / "Mail", PopulateCancelled, nullptr, cancel);
    EXPECT_FALSE(store->isLoaded());
    EXPECT_FALSE(store->rootFolder());
}

TEST_F(AppleMailStoreV2Test, SymlinkLoopsAndFailingEntriesHideNothing) {
    const fs::path acct = makeLibraryVersionDirectory(tmp.path() / "Mail" / "V3") / "Acct";
    writeEmlx(makeV2Mailbox(acct / "A.mbox", uuidName(1)), "1", textMessage("a", "x"));
    // A link named like a mailbox that points back up to the account.
    fs::create_symlink(acct, acct / "A.mbox" / "Loop.mbox");  // a mailbox link back up
    fs::create_symlink(acct / "x", acct / "y");               // y <-> x
    fs::create_symlink(acct / "y", acct / "x");
    // A second UUID directory linking to the first. It shows the same messages twice, yet A still
    // counts 1.
    fs::create_symlink(acct / "A.mbox" / uuidName(1), acct / "A.mbox" / uuidName(2));  // same messages twice
    writeEmlx(makeV2Mailbox(acct / "Z.mbox", uuidName(3)), "2", textMessage("z", "x"));
    auto store = loadStore<AppleMailDBStoreV2>(tmp.path() / "Mail");
    const auto shape = shapeOf(store);
    EXPECT_EQ(shape.mailboxes.at("Acct/A"), 1);
    EXPECT_EQ(shape.mailboxes.at("Acct/Z"), 1);
    // The link back up may show once as a mailbox, but never leads into a loop.
    EXPECT_LE(shape.mailboxes.size(), 3u);
}

}  // namespace
}  // namespace QuorvelMIMEEngineCommon
