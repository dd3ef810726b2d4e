#include "engine/mailboxexport/AppleMailArchiveAssetFolder.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/mbox/MBOXAssetStore.h"
#include "util/Utf8.h"
#include "tests/support/StoreTestHelpers.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;
using namespace storetest;
namespace fs = boost::filesystem;

namespace {

class MailboxExportTest : public TempDirTest {
protected:
    std::shared_ptr<AppleMailArchiveStore> load(const std::string& path) {
        auto s = std::make_shared<AppleMailArchiveStore>(path, L"Apple Mail Database");
        EXPECT_EQ(s->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
        return s;
    }

    static std::size_t count(const std::shared_ptr<IAssetFolder>& folder) {
        return folder ? mimeOfItems(folder).size() : 0;
    }
};

}  // namespace

TEST_F(MailboxExportTest, ReadsTheExportTree) {
    buildExportTree(tmp / "Exports");
    auto s = load(tmp / "Exports");
    const auto root = s->rootFolder();
    EXPECT_EQ(s->storeKind(), StoreKindAppleMailMailbox);
    EXPECT_EQ(root->name(), L"Exports");
    // Sent.MBOX is read like Sent.mbox; Work's sub-mailboxes are listed once;
    // Archive is a container; noise and hidden entries are ignored.
    EXPECT_EQ(shape(root), "Exports(Archive(2019()),Empty(),Inbox(),Sent(),Work(Projects()))");
    EXPECT_EQ(count(root), 0u);
    EXPECT_EQ(count(child(root, "Inbox")), 2u);
    EXPECT_EQ(count(child(root, "Sent")), 1u);
    EXPECT_EQ(count(child(root, "Work")), 1u);
    EXPECT_EQ(count(child(child(root, "Work"), "Projects")), 1u);
    EXPECT_EQ(count(child(root, "Archive")), 0u);
    EXPECT_EQ(count(child(child(root, "Archive"), "2019")), 1u);
    EXPECT_EQ(count(child(root, "Empty")), 0u);
    EXPECT_EQ(child(root, "Empty")->progressTotal(), 0);
    EXPECT_EQ(child(root, "Sent")->progressTotal(),
              static_cast<int64_t>(fs::file_size(tmp / "Exports/Sent.MBOX/mbox")));
    for (const auto& folder : root->children()) {
        EXPECT_EQ(folder->folderType(), FolderTypeMail);
    }

    const auto inbox = mimeOfItems(child(root, "Inbox"));
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_NE(inbox[0].find("\r\nfirst\r\nFrom the start\r\n"), std::string::npos)
        << "MIME output loses one '>' of a quoted line";
}

TEST_F(MailboxExportTest, PlainFileNamedLikeAMailboxHidesNothing) {
    writeFile(tmp / "Exports/Work.mbox", "a file, not an export\n");
    makeMailboxExport(tmp / "Exports/Work", "Projects.mbox", mboxOf({simpleMessage("p", "p\n")}));
    auto s = load(tmp / "Exports");
    EXPECT_EQ(shape(s->rootFolder()), "Exports(Work(Projects()))");
    EXPECT_EQ(count(child(child(s->rootFolder(), "Work"), "Projects")), 1u);
}

TEST_F(MailboxExportTest, SubMailboxDirectoryServesOneMailboxOnly) {
    // On a case-sensitive file system two exports may differ only in case.
    const std::string one = mboxOf({simpleMessage("m", "m\n")});
    makeMailboxExport(tmp / "Exports", "Work.mbox", one);
    makeMailboxExport(tmp / "Exports", "Work.MBOX", one);
    makeMailboxExport(tmp / "Exports/Work", "Projects.mbox", one);
    makeMailboxExport(tmp / "Exports/work", "Other.mbox", one);
    auto s = load(tmp / "Exports");
    std::vector<std::shared_ptr<IAssetFolder>> all;
    collect(s->rootFolder(), all);
    int projects = 0;
    int other = 0;
    for (const auto& f : all) {
        projects += f->name() == L"Projects";
        other += f->name() == L"Other";
    }
    EXPECT_EQ(projects, 1);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(all.size(), 5u) << shape(s->rootFolder());
}

TEST_F(MailboxExportTest, ChosenFolderThatIsOneExport) {
    makeMailboxExport(tmp / "Exports", "Inbox.mbox", mboxOf({simpleMessage("a", "a\n"), simpleMessage("b", "b\n")}));
    makeMailboxExport(tmp / "Exports/Inbox", "Sub.mbox", mboxOf({simpleMessage("c", "c\n")}));
    auto s = load(tmp / "Exports/Inbox.mbox");
    EXPECT_EQ(shape(s->rootFolder()), "Inbox.mbox(Inbox(Sub()))");
    EXPECT_EQ(count(child(s->rootFolder(), "Inbox")), 2u);
    EXPECT_EQ(count(child(child(s->rootFolder(), "Inbox"), "Sub")), 1u);
}

TEST_F(MailboxExportTest, WalkSurvivesLinksThatLoopOrDangle) {
    buildExportTree(tmp / "Exports");
    fs::create_symlink(tmp.path() / "Exports", tmp / "Exports/Archive/Loop");
    fs::create_symlink("Self", tmp / "Exports/Self");
    fs::create_symlink(tmp / "nowhere", tmp / "Exports/Dangling.mbox");
    auto s = load(tmp / "Exports");
    EXPECT_EQ(shape(s->rootFolder()), "Exports(Archive(2019()),Empty(),Inbox(),Sent(),Work(Projects()))");
}

TEST_F(MailboxExportTest, LinkedMailboxExportIsReadOnce) {
    buildExportTree(tmp / "Exports");
    fs::create_directory_symlink(tmp / "Exports/Inbox.mbox", tmp / "Exports/Alias.mbox");
    auto s = load(tmp / "Exports");
    std::function<std::size_t(const std::shared_ptr<IAssetFolder>&)> total =
        [&](const std::shared_ptr<IAssetFolder>& folder) {
            std::size_t n = count(folder);
            for (const auto& c : folder->children()) {
                n += total(c);
            }
            return n;
        };
    EXPECT_EQ(total(s->rootFolder()), 6u)
        << "the two messages of Inbox once, not once per name: " << shape(s->rootFolder());
}

TEST_F(MailboxExportTest, CancelAndStoreBasics) {
    buildExportTree(tmp / "Exports");
    auto s = std::make_shared<AppleMailArchiveStore>(tmp / "Exports", L"");
    EXPECT_EQ(s->name(), L"Apple Mail Mailbox");
    EXPECT_EQ(s->populate(nullptr, std::make_shared<CancelAfter>(2), nullptr, false, true), PopulateCancelled);
    EXPECT_FALSE(s->isLoaded());
    EXPECT_FALSE(s->rootFolder());
    for (int32_t type : {1, 2, 4, 7}) {
        EXPECT_FALSE(s->supportsItemType(type));
    }
    try {
        s->getOrCreateRootFolder(FolderTypeMail, true);
        ADD_FAILURE() << "expected Not implemented.";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Not implemented.");
    }
}

TEST_F(MailboxExportTest, TargetLayoutReadsBack) {
    buildExportTree(tmp / "Exports");
    auto source = load(tmp / "Exports");
    auto target = std::make_shared<AppleMailArchiveStore>(tmp / "out/Mails", L"Mails");
    ASSERT_EQ(target->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);

    std::vector<std::shared_ptr<IAssetFolder>> folders;
    collect(source->rootFolder(), folders);
    for (const auto& folder : folders) {
        if (folder != source->rootFolder()) {
            EXPECT_NE(copyInto(target, folder).status, ExportFailed) << wideToUtf8(folder->name());
        }
    }
    EXPECT_TRUE(fs::is_regular_file(tmp / "out/Mails/Inbox.mbox/mbox"));
    EXPECT_TRUE(fs::is_regular_file(tmp / "out/Mails/Work/Projects.mbox/mbox"));
    EXPECT_TRUE(fs::is_regular_file(tmp / "out/Mails/Empty.mbox/mbox")) << "an empty mailbox is still an export";

    auto readBack = load(tmp / "out/Mails");
    EXPECT_EQ(shape(readBack->rootFolder()), "Mails(Archive(2019()),Empty(),Inbox(),Sent(),Work(Projects()))");
    std::vector<std::shared_ptr<IAssetFolder>> back;
    collect(readBack->rootFolder(), back);
    for (const auto& folder : folders) {
        const auto same = std::find_if(back.begin(), back.end(),
                                       [&](const auto& b) { return relativeName(b) == relativeName(folder); });
        if (folder == source->rootFolder()) {
            continue;
        }
        ASSERT_NE(same, back.end()) << wideToUtf8(folder->displayPath());
        EXPECT_EQ(mimeOfItems(*same), mimeOfItems(folder)) << wideToUtf8(folder->name());
    }
}

TEST_F(MailboxExportTest, TargetChildKeepsTheNameItWasMadeWith) {
    auto target = std::make_shared<AppleMailArchiveStore>(tmp / "Mails", L"");
    ASSERT_EQ(target->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
    std::wstring name = L"Work.2019";
    auto work = target->mutableRootFolder()->getOrCreateChildFolder(name, FolderTypeMail);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->name(), L"Work.2019");
    EXPECT_TRUE(fs::is_regular_file(tmp / "Mails/Work.2019.mbox/mbox"));
    std::wstring again = L"Work.2019";
    EXPECT_EQ(target->mutableRootFolder()->getOrCreateChildFolder(again, FolderTypeMail), work);
    std::wstring sub = L"Q1";
    ASSERT_TRUE(work->getOrCreateChildFolder(sub, FolderTypeMail));
    EXPECT_TRUE(fs::is_regular_file(tmp / "Mails/Work.2019/Q1.mbox/mbox"));

    auto readBack = load(tmp / "Mails");
    EXPECT_EQ(shape(readBack->rootFolder()), "Mails(Work.2019(Q1()))");
}
