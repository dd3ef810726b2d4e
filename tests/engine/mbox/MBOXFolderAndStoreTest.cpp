#include "engine/mbox/MBOXAssetFolder.h"
#include "engine/mbox/MBOXAssetStore.h"
#include "engine/mbox/MBOXEmailAsset.h"
#include "engine/model/ExportSummary.h"
#include "util/Utf8.h"
#include "tests/support/StoreTestHelpers.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;
using namespace storetest;
namespace fs = boost::filesystem;

namespace {

class MboxStoreTest : public TempDirTest {
protected:
    // A store over `directory` whose root reads <directory>/<last element>.mbox.
    std::shared_ptr<MBOXAssetStore> store(const std::string& directory, bool recurse = false, bool createRoot = true) {
        auto s = std::make_shared<MBOXAssetStore>(directory, L"");
        EXPECT_EQ(s->populate(nullptr, nullptr, nullptr, createRoot, recurse), PopulateOk);
        return s;
    }

    std::vector<std::string> messageBytesOf(const std::shared_ptr<IAssetFolder>& folder) {
        std::vector<std::string> out;
        folder->resetEnumeration();
        while (auto r = folder->nextAsset()) {
            auto m = std::dynamic_pointer_cast<MBOXEmailAsset>(r->asset());
            EXPECT_TRUE(m);
            EXPECT_EQ(r->size(), static_cast<int64_t>(m->messageBytes().size()));
            out.emplace_back(m->messageBytes().begin(), m->messageBytes().end());
        }
        return out;
    }
};

}  // namespace

TEST_F(MboxStoreTest, FolderReadsItsFileMessageByMessage) {
    writeFile(tmp / "Inbox/Inbox.mbox", withLineEnds(twoMessageMbox(), LineEnd::CRLF));
    auto s = store(tmp / "Inbox");
    auto root = s->rootFolder();
    EXPECT_EQ(root->name(), L"Inbox");
    EXPECT_EQ(root->folderType(), FolderTypeMail);
    EXPECT_EQ(root->itemCount(), -1);
    EXPECT_EQ(root->progressTotal(), static_cast<int64_t>(fs::file_size(tmp / "Inbox/Inbox.mbox")));

    const auto first = messageBytesOf(root);
    EXPECT_EQ(first, (std::vector<std::string>{std::string(kTwoMessageFirst), std::string(kTwoMessageSecond)}));
    EXPECT_FALSE(root->nextAsset()) << "the end stays the end until a reset";
    EXPECT_EQ(messageBytesOf(root), first) << "a reset starts again at the first message";

    root->resetEnumeration();
    auto r = root->nextAsset();
    ASSERT_TRUE(r);
    auto item = std::dynamic_pointer_cast<IEmailAsset>(r->asset());
    EXPECT_TRUE(item->hasContent());
    EXPECT_FALSE(item->isRead());
    std::ostringstream mime;
    EXPECT_TRUE(item->writeMime(mime));
    EXPECT_EQ(mime.str(), "Subject: x\r\n\r\nhello\r\n");
}

TEST_F(MboxStoreTest, ProgressTotalNeverThrows) {
    auto s = store(tmp / "Box");
    auto root = s->rootFolder();
    EXPECT_EQ(root->progressTotal(), 0) << "missing file";
    EXPECT_FALSE(root->nextAsset());
    fs::create_directories(tmp / "Box/Box.mbox");  // a directory where the file should be
    EXPECT_EQ(root->progressTotal(), 0);
    EXPECT_FALSE(root->nextAsset());
}

TEST_F(MboxStoreTest, TargetFolderAppendsEntriesThatReadBackUnchanged) {
    writeFile(tmp / "src/src.mbox",
              mboxOf({simpleMessage("One", "From here\n>From there\n"), simpleMessage("Two", "last")}));
    auto sourceStore = store(tmp / "src");
    auto source = sourceStore->rootFolder();
    auto targetStore = store(tmp / "out/Mails");
    std::wstring name = L"Inbox";
    auto target = targetStore->mutableRootFolder()->getOrCreateChildFolder(name, FolderTypeMail);
    ASSERT_TRUE(target);

    for (int pass = 0; pass < 2; ++pass) {
        source->resetEnumeration();
        const ExportSummary summary = target->exportAssetsFrom(source, nullptr, nullptr, nullptr, ExportSummary{});
        EXPECT_EQ(summary, (ExportSummary{ExportCompleted, 2, 0, WriteOk}));
    }
    const std::string written = readFile(tmp / "out/Mails/Inbox/Inbox.mbox");
    EXPECT_EQ(written.rfind("From - ", 0), 0u);

    auto readBackStore = store(tmp / "out/Mails/Inbox");
    auto readBack = readBackStore->rootFolder();
    const auto original = messageBytesOf(source);
    auto expected = original;
    expected.insert(expected.end(), original.begin(), original.end());
    EXPECT_EQ(messageBytesOf(readBack), expected) << "appended twice, every message intact";
}

TEST_F(MboxStoreTest, FullDeviceGivesFailedItemsNotSuccess) {
    writeFile(tmp / "src/src.mbox", mboxOf({simpleMessage("One", "a\n"), simpleMessage("Two", "b\n")}));
    auto sourceStore = store(tmp / "src");
    auto source = sourceStore->rootFolder();
    auto targetStore = store(tmp / "Mails");
    std::wstring name = L"Inbox";
    auto target = targetStore->mutableRootFolder()->getOrCreateChildFolder(name, FolderTypeMail);
    fs::create_symlink("/dev/full", tmp / "Mails/Inbox/Inbox.mbox");

    auto logger = std::make_shared<storetest::RecordingLogger>();
    source->resetEnumeration();
    const ExportSummary summary = target->exportAssetsFrom(source, nullptr, logger, nullptr, ExportSummary{});
    EXPECT_EQ(summary, (ExportSummary{ExportCompletedWithErrors, 0, 2, WriteFailed}));
    const std::wstring error = L"\r\nERROR : Error occurred while converting this item.";
    EXPECT_EQ(logger->detailed.find(error) != std::wstring::npos, true);
    EXPECT_NE(logger->detailed.find(error, logger->detailed.find(error) + 1), std::wstring::npos)
        << "both items reported";
}

TEST_F(MboxStoreTest, CopyIntoAFolderWhoseFileCannotBeOpened) {
    auto targetStore = store(tmp / "Mails");
    auto folder = std::make_shared<MBOXAssetFolder>(
        tmp / "Mails/Missing", L"", targetStore->selfLink(),
        std::dynamic_pointer_cast<AssetFolderBase>(targetStore->mutableRootFolder()), false);
    writeFile(tmp / "src/src.mbox", mboxOf({simpleMessage("One", "a\n")}));
    auto sourceStore = store(tmp / "src");
    auto source = sourceStore->rootFolder();
    auto logger = std::make_shared<storetest::RecordingLogger>();
    const ExportSummary summary = folder->exportAssetsFrom(source, nullptr, logger, nullptr, ExportSummary{});
    EXPECT_EQ(summary, (ExportSummary{ExportFailed, 0, 0, WriteOk}));
    const std::wstring expected = L"\r\nError while opening file: " + utf8ToWide(tmp / "Mails/Missing/Missing.mbox");
    EXPECT_EQ(logger->brief, expected);
    EXPECT_EQ(logger->detailed, expected);
}

TEST_F(MboxStoreTest, ChildFoldersAreSanitisedFoundAgainAndTypeChecked) {
    auto s = store(tmp / "Mails");
    auto root = s->mutableRootFolder();
    std::wstring name = L"a/b:c";
    auto child = root->getOrCreateChildFolder(name, FolderTypeMail);
    ASSERT_TRUE(child);
    EXPECT_EQ(name, L"a\u2215b_c") << "the name actually used is handed back";
    EXPECT_EQ(child->name(), L"a\u2215b_c");
    EXPECT_TRUE(fs::is_directory(tmp / "Mails/a\u2215b_c"));
    auto mbox = std::dynamic_pointer_cast<MBOXAssetFolder>(child);
    EXPECT_EQ(mbox->mboxFilePath(), tmp / "Mails/a\u2215b_c/a\u2215b_c.mbox");

    std::wstring again = L"a/b:c";
    EXPECT_EQ(root->getOrCreateChildFolder(again, FolderTypeMail), child);
    std::wstring contacts = L"a/b:c";
    EXPECT_FALSE(root->getOrCreateChildFolder(contacts, FolderTypeContacts));
    std::wstring generic = L"a/b:c";
    EXPECT_EQ(root->getOrCreateChildFolder(generic, FolderTypeGeneric), child);
}

TEST_F(MboxStoreTest, ItemFilesAndRootFolders) {
    auto s = store(tmp / "Mails");
    auto root = s->mutableRootFolder();
    EXPECT_TRUE(root->isItemFile("x.mbox"));
    EXPECT_TRUE(root->isItemFile("/a/X.MBOX"));
    EXPECT_FALSE(root->isItemFile("x.mbox.txt"));
    EXPECT_FALSE(root->isItemFile("/a/mbox"));
    EXPECT_THROW(root->itemFileName(nullptr), std::runtime_error);

    EXPECT_EQ(s->getOrCreateRootFolder(FolderTypeMail, false), root);
    EXPECT_EQ(s->getOrCreateRootFolder(FolderTypeGeneric, true), root);
    EXPECT_FALSE(s->getOrCreateRootFolder(FolderTypeContacts, true));
    EXPECT_FALSE(s->getOrCreateRootFolder(FolderTypeCalendar, true));
    for (int32_t type : {1, 2, 4, 7}) {
        EXPECT_FALSE(s->supportsItemType(type));
    }
    EXPECT_EQ(s->storeKind(), StoreKindMbox);
    EXPECT_EQ(std::make_shared<MBOXAssetStore>("", L"")->name(), L"MBOX Store");
}

TEST_F(MboxStoreTest, NewTargetStoreMakesItsDirectoryOnly) {
    auto s = store(tmp / "a/b/Mails");
    EXPECT_TRUE(s->isLoaded());
    EXPECT_TRUE(fs::is_directory(tmp / "a/b/Mails"));
    EXPECT_EQ(s->rootFolder()->name(), L"Mails");
    EXPECT_EQ(s->rootFolder()->childCount(), 0);
    EXPECT_TRUE(fs::is_empty(tmp / "a/b/Mails"));
}

TEST_F(MboxStoreTest, WalkFindsMboxFilesAndFolderDirectories) {
    const std::string one = mboxOf({simpleMessage("m", "b\n")});
    writeFile(tmp / "Tree/x.MBOX", one);              // taken: begins with "From "
    writeFile(tmp / "Tree/y.mbox", "garbage\n");      // not an mbox file
    writeFile(tmp / "Tree/.hidden.mbox", one);        // hidden
    writeFile(tmp / "Tree/.Trash/.Trash.mbox", one);  // hidden directory
    writeFile(tmp / "Tree/A/A.mbox", one);            // a folder directory with its own file
    writeFile(tmp / "Tree/A/B/B.mbox", one);          // and one below it
    writeFile(tmp / "Tree/Plain/readme.txt", "x\n");  // nothing inside: not linked
    writeFile(tmp / "Tree/Tree.mbox", one);           // the root's own file
    fs::create_symlink("..", tmp / "Tree/A/up");      // a loop back up the tree
    fs::create_symlink(tmp / "nowhere", tmp / "Tree/dangling.mbox");

    auto s = store(tmp / "Tree", true, false);
    const auto root = s->rootFolder();
    EXPECT_EQ(shape(root), "Tree(A(B()),x())") << "every mailbox once, the root's own file not again";
    EXPECT_EQ(messageBytesOf(root).size(), 1u) << "the root reads Tree/Tree.mbox";
    EXPECT_EQ(messageBytesOf(child(root, "x")).size(), 1u) << "x.MBOX is read under any case";
    EXPECT_EQ(messageBytesOf(child(root, "A")).size(), 1u);
}

// A file the walk found and the reading does not find (the tree moved or its
// disk unplugged between the load and the export) is an error that names it,
// an empty file too; a folder whose own file was not there at load (a
// directory that only groups folders) stays a folder without messages.
TEST_F(MboxStoreTest, AFileTheWalkFoundIsAnErrorWhenItIsGone) {
    const std::string one = mboxOf({simpleMessage("m", "b\n")});
    writeFile(tmp / "Tree/Tree.mbox", one);            // the root's own file
    writeFile(tmp / "Tree/x.mbox", one);               // a file of the root's directory
    writeFile(tmp / "Tree/e.mbox", "");                // an empty one
    writeFile(tmp / "Tree/A/A.mbox", one);             // a folder directory with its own file
    writeFile(tmp / "Tree/Group/Sub/Sub.mbox", one);  // Group has no file of its own
    auto s = store(tmp / "Tree", true, false);
    const auto root = s->rootFolder();
    ASSERT_EQ(shape(root), "Tree(A(),Group(Sub()),e(),x())");
    const auto group = child(root, "Group");
    const struct {
        std::shared_ptr<IAssetFolder> folder;
        const char* file;  // below the tree, named in the error; empty: no error
    } cases[] = {
        {root, "Tree/Tree.mbox"}, {child(root, "x"), "Tree/x.mbox"}, {child(root, "e"), "Tree/e.mbox"},
        {child(root, "A"), "Tree/A/A.mbox"}, {child(group, "Sub"), "Tree/Group/Sub/Sub.mbox"}, {group, ""},
    };
    fs::remove_all(tmp / "Tree");
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.folder->name()));
        c.folder->resetEnumeration();
        if (*c.file == '\0') {
            EXPECT_FALSE(c.folder->nextAsset());
            continue;
        }
        try {
            c.folder->nextAsset();
            ADD_FAILURE() << "no error";
        } catch (const SourceReadError& error) {
            EXPECT_EQ(error.logText(), L"\r\nError while reading file: " + utf8ToWide(tmp / c.file) +
                                           L" (No such file or directory)");
        }
        EXPECT_FALSE(c.folder->nextAsset()) << "said once";
    }
}

TEST_F(MboxStoreTest, TreeWrittenByTheTargetReadsBackWithoutDuplicates) {
    // Source: Inbox (2 messages) with the child Work (1), and Sent (1).
    writeFile(tmp / "src/Inbox/Inbox.mbox", mboxOf({simpleMessage("i1", "one\n"), simpleMessage("i2", "From two\n")}));
    writeFile(tmp / "src/Inbox/Work/Work.mbox", mboxOf({simpleMessage("w1", "work\n")}));
    writeFile(tmp / "src/Sent/Sent.mbox", mboxOf({simpleMessage("s1", "sent\n")}));
    auto source = store(tmp / "src", true, false);
    ASSERT_EQ(shape(source->rootFolder()), "src(Inbox(Work()),Sent())");

    auto target = store(tmp / "out/Mails");
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    collect(source->rootFolder(), folders);
    for (const auto& folder : folders) {
        if (folder != source->rootFolder()) {
            EXPECT_EQ(copyInto(target, folder).status, ExportCompleted);
        }
    }
    EXPECT_TRUE(fs::exists(tmp / "out/Mails/Inbox/Inbox.mbox"));
    EXPECT_TRUE(fs::exists(tmp / "out/Mails/Inbox/Work/Work.mbox"));

    auto readBack = store(tmp / "out/Mails", true, false);
    EXPECT_EQ(shape(readBack->rootFolder()), "Mails(Inbox(Work()),Sent())");
    std::vector<std::shared_ptr<IAssetFolder>> back;
    collect(readBack->rootFolder(), back);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(messageBytesOf(back[i]), messageBytesOf(folders[i])) << wideToUtf8(back[i]->name());
    }
}

TEST_F(MboxStoreTest, CancelledWalkLeavesTheStoreClosed) {
    writeFile(tmp / "Tree/A/A.mbox", mboxOf({simpleMessage("m", "b\n")}));
    auto s = std::make_shared<MBOXAssetStore>(tmp / "Tree", L"");
    EXPECT_EQ(s->populate(nullptr, std::make_shared<CancelAfter>(0), nullptr, false, true), PopulateCancelled);
    EXPECT_FALSE(s->isLoaded());
    EXPECT_FALSE(s->rootFolder());
}

TEST_F(MboxStoreTest, ChildNamedLikeItsParentsMboxFileGetsADirectoryOfItsOwn) {
    // A mailbox "Work.mbox" below "Work" (Apple Mail allows it): its directory
    // must not be the file Work/Work.mbox that holds Work's own messages,
    // whichever of the two is copied first.
    for (const std::string childName : {"Work.mbox", "WORK.mbox"}) {
        for (const bool parentFirst : {true, false}) {
            SCOPED_TRACE(childName + (parentFirst ? " parent first" : " child first"));
            fs::remove_all(tmp.path() / "out");
            auto source = ScriptedStore::create();
            auto work = source->root()->addChild(L"Work", FolderTypeMail);
            work->addItem(std::make_shared<ScriptedEmail>(L"d1", L"Parent", "Subject: parent\n\nbody\n"));
            auto child = work->addChild(utf8ToWide(childName), FolderTypeMail);
            child->addItem(std::make_shared<ScriptedEmail>(L"d2", L"Child", "Subject: child\n\nbody\n"));

            auto target = store(tmp / "out/Mails");
            const std::vector<std::shared_ptr<IAssetFolder>> order =
                parentFirst ? std::vector<std::shared_ptr<IAssetFolder>>{work, child}
                            : std::vector<std::shared_ptr<IAssetFolder>>{child, work};
            for (const auto& folder : order) {
                const ExportSummary result = copyInto(target, folder);
                EXPECT_EQ(result.status, ExportCompleted);
                EXPECT_EQ(result.processedCount, 1);
            }
            const fs::path dir = tmp.path() / "out/Mails/Work";
            const std::string parentFile = readFile((dir / "Work.mbox").string());
            EXPECT_NE(parentFile.find("Subject: parent"), std::string::npos);
            EXPECT_EQ(parentFile.find("Subject: child"), std::string::npos);
            const std::string childDir = childName + " (1)";
            EXPECT_NE(readFile((dir / childDir / (childDir + ".mbox")).string()).find("Subject: child"),
                      std::string::npos);
        }
    }
}
