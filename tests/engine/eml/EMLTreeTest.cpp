#include "engine/eml/EMLAssetFolder.h"
#include "engine/eml/EMLAssetStore.h"
#include "engine/eml/EMLEmailAsset.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/mbox/MBOXAssetStore.h"
#include "util/Utf8.h"
#include "tests/support/StoreTestHelpers.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;
using namespace storetest;
namespace fs = boost::filesystem;

namespace {

// An e-mail item whose behaviour the test chooses.
struct FakeEmail : EmailAssetBase {
    FakeEmail(std::wstring itemName, std::string bytes, bool writes = true)
        : m_bytes(std::move(bytes)), m_writes(writes) {
        setName(std::move(itemName));
    }
    bool hasContent() const override { return !m_bytes.empty(); }
    bool writeMboxEntry(std::ostream&) override { return false; }
    bool writeMime(std::ostream& out) override {
        out << m_bytes.substr(0, m_bytes.size() / 2);
        return m_writes;
    }
    bool convertToPstMessage(pst::pst_file*, std::shared_ptr<pst::message>) override { return false; }
    std::string m_bytes;
    bool m_writes;
};

class EmlTreeTest : public TempDirTest {
protected:
    std::shared_ptr<EMLAssetStore> store(const std::string& path, bool createRoot, bool recurse) {
        auto s = std::make_shared<EMLAssetStore>(path);
        EXPECT_EQ(s->populate(nullptr, nullptr, nullptr, createRoot, recurse), PopulateOk);
        return s;
    }

    std::set<std::string> filesIn(const std::string& directory) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(directory)) {
            if (!fs::is_directory(e.path())) {
                names.insert(e.path().filename().string());
            }
        }
        return names;
    }
};

}  // namespace

TEST_F(EmlTreeTest, ItemFilesAreNumberedAndNeverReplaced) {
    auto s = store(tmp / "Mails", true, false);
    std::wstring name = L"Inbox";
    auto inbox = s->mutableRootFolder()->getOrCreateChildFolder(name, FolderTypeMail);
    ASSERT_TRUE(inbox);
    writeFile(tmp / "Mails/Inbox/Hello_2.eml", "already there");

    const std::string message = simpleMessage("Hello", "body\n");
    auto hello = std::make_shared<EMLEmailAsset>(std::vector<char>(message.begin(), message.end()));
    hello->setName(L"Hello");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inbox->writeAssetFile(hello, nullptr, nullptr, nullptr), WriteOk);
    }
    auto unnamed = std::make_shared<EMLEmailAsset>(std::vector<char>(message.begin(), message.end()));
    EXPECT_EQ(inbox->writeAssetFile(unnamed, nullptr, nullptr, nullptr), WriteOk);

    EXPECT_EQ(filesIn(tmp / "Mails/Inbox"),
              (std::set<std::string>{"Hello_1.eml", "Hello_2.eml", "Hello_3.eml", "Hello_4.eml", "_5.eml"}));
    EXPECT_EQ(readFile(tmp / "Mails/Inbox/Hello_2.eml"), "already there");
    EXPECT_EQ(readFile(tmp / "Mails/Inbox/Hello_3.eml"), message);
}

TEST_F(EmlTreeTest, ItemsThatCannotBeWrittenAreFailures) {
    auto s = store(tmp / "Mails", true, false);
    auto root = s->mutableRootFolder();
    EXPECT_EQ(root->writeAssetFile(nullptr, nullptr, nullptr, nullptr), WriteFailed);
    EXPECT_EQ(root->writeAssetFile(std::make_shared<FakeEmail>(L"Empty", ""), nullptr, nullptr, nullptr), WriteFailed)
        << "an item without content";
    EXPECT_TRUE(filesIn(tmp / "Mails").empty());

    // A failed write leaves no cut-off file behind; the numbering moves on.
    EXPECT_EQ(
        root->writeAssetFile(std::make_shared<FakeEmail>(L"Broken", "0123456789", false), nullptr, nullptr, nullptr),
        WriteFailed);
    EXPECT_TRUE(filesIn(tmp / "Mails").empty());
    EXPECT_EQ(root->writeAssetFile(std::make_shared<FakeEmail>(L"Good", "0123456789"), nullptr, nullptr, nullptr),
              WriteOk);
    EXPECT_EQ(filesIn(tmp / "Mails"), (std::set<std::string>{"Good_2.eml"}));

    // A directory that is gone: the item file does not open.
    fs::remove_all(tmp / "Mails");
    EXPECT_EQ(root->writeAssetFile(std::make_shared<FakeEmail>(L"Lost", "0123456789"), nullptr, nullptr, nullptr),
              WriteCouldNotOpen);
}

TEST_F(EmlTreeTest, CopyCountsUnwrittenItemsAsSkippedWithTheErrorLine) {
    writeFile(tmp / "src/a.eml", simpleMessage("A", "a\n"));
    writeFile(tmp / "src/b.eml", "");
    auto source = store(tmp / "src", false, false);
    auto target = store(tmp / "Mails", true, false);
    auto logger = std::make_shared<RecordingLogger>();
    const ExportSummary summary = copyInto(target, source->rootFolder(), logger);
    EXPECT_EQ(summary.status, ExportCompletedWithErrors);
    EXPECT_EQ(summary.processedCount, 1);
    EXPECT_EQ(summary.skippedCount, 1);
    EXPECT_NE(logger->detailed.find(L"\r\nERROR : Error occurred while converting this item."), std::wstring::npos);
}

TEST_F(EmlTreeTest, SourceCountsAndEnumeratesItemFiles) {
    const std::string a = simpleMessage("A", "a\n");
    const std::string b = simpleMessage("B", "b\n");
    writeFile(tmp / "src/a.eml", a);
    writeFile(tmp / "src/b.EML", b);
    writeFile(tmp / "src/.c.eml", "hidden");
    writeFile(tmp / "src/notes.txt", "x");
    fs::create_symlink(tmp / "nowhere", tmp / "src/dangling.eml");
    fs::create_directories(tmp / "src/dir.eml");
    auto s = store(tmp / "src", false, false);
    auto root = s->rootFolder();
    // The count is what the enumeration yields: a.eml and b.EML.
    EXPECT_EQ(root->itemCount(), 2);
    EXPECT_EQ(root->progressTotal(), root->itemCount());

    auto items = mimeOfItems(root);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{a, b})) << "the dangling link and the directory are skipped";
    EXPECT_EQ(mimeOfItems(root).size(), 2u) << "a second enumeration after a reset";
}

TEST_F(EmlTreeTest, ChildFolders) {
    auto s = store(tmp / "Mails", true, false);
    auto root = s->mutableRootFolder();
    std::wstring inbox = L"Inbox";
    auto first = root->getOrCreateChildFolder(inbox, FolderTypeMail);
    std::wstring inboxAgain = L"Inbox";
    EXPECT_EQ(root->getOrCreateChildFolder(inboxAgain, FolderTypeMail), first);
    std::wstring asContacts = L"Inbox";
    EXPECT_FALSE(root->getOrCreateChildFolder(asContacts, FolderTypeContacts));
    for (int32_t type : {FolderTypeGeneric, FolderTypeStore}) {
        std::wstring n = L"Inbox";
        EXPECT_EQ(root->getOrCreateChildFolder(n, type), first);
    }

    std::wstring reply = L"Re: a/b";
    ASSERT_TRUE(root->getOrCreateChildFolder(reply, FolderTypeMail));
    EXPECT_TRUE(fs::is_directory(tmp / "Mails/Re_ a\u2215b"));

    // A name cut to 32 characters and "..." (or holding a ".") is found again
    // under the name it was made with: one folder object per directory.
    for (const std::wstring& asked :
         {std::wstring(L"Customer Correspondence 2019 - Quarter 1"), std::wstring(L"v1.2")}) {
        std::wstring n1 = asked;
        auto made = root->getOrCreateChildFolder(n1, FolderTypeMail);
        std::wstring n2 = asked;
        EXPECT_EQ(root->getOrCreateChildFolder(n2, FolderTypeMail), made) << wideToUtf8(asked);
        EXPECT_EQ(made->name(), n1);
    }
    EXPECT_EQ(root->childCount(), 4);
}

TEST_F(EmlTreeTest, StoreBasics) {
    auto missing = std::make_shared<EMLAssetStore>(tmp / "missing");
    EXPECT_EQ(missing->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    EXPECT_EQ(missing->rootFolder()->itemCount(), 0);
    EXPECT_EQ(missing->rootFolder()->childCount(), 0);
    EXPECT_EQ(missing->name(), L"missing");
    EXPECT_EQ(missing->storeKind(), StoreKindEml);
    EXPECT_EQ(std::make_shared<EMLAssetStore>("")->name(), L"EML Store");
    EXPECT_FALSE(missing->getOrCreateRootFolder(FolderTypeContacts, true));
    EXPECT_EQ(missing->getOrCreateRootFolder(FolderTypeMail, false), missing->mutableRootFolder());
    EXPECT_TRUE(missing->supportsItemType(FolderTypeMail));
    EXPECT_FALSE(missing->supportsItemType(FolderTypeContacts));

    writeFile(tmp / "src/A/a.eml", "x");
    auto cancelled = std::make_shared<EMLAssetStore>(tmp / "src");
    EXPECT_EQ(cancelled->populate(nullptr, std::make_shared<CancelAfter>(0), nullptr, false, true), PopulateCancelled);
    EXPECT_FALSE(cancelled->rootFolder());
    EXPECT_FALSE(cancelled->isLoaded());
}

TEST_F(EmlTreeTest, TreeWalkListsFoldersWithItemsOnceAndSurvivesLinks) {
    writeFile(tmp / "src/a.eml", "x");
    writeFile(tmp / "src/Inbox.mbox/m.eml", "x");  // named after the stem: Inbox
    writeFile(tmp / "src/Deep/Deeper/m.eml", "x");
    writeFile(tmp / "src/Upper/M.EML", "x");  // messages named in upper case are messages too
    fs::create_directories(tmp / "src/Empty");
    fs::create_symlink("..", tmp / "src/Deep/Deeper/up");
    fs::create_symlink(tmp / "nowhere", tmp / "src/Dangling");
    auto s = store(tmp / "src", false, true);
    EXPECT_EQ(shape(s->rootFolder()), "src(Deep(Deeper()),Inbox(),Upper())");
    EXPECT_EQ(child(s->rootFolder(), "Upper")->itemCount(), 1);
    EXPECT_EQ(s->rootFolder()->itemCount(), 1);
}

TEST_F(EmlTreeTest, LongSiblingMailboxesStayApartInEmlAndMbox) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::string q1 = "Customer Correspondence 2019 - Quarter 1";
    const std::string q2 = "Customer Correspondence 2019 - Quarter 2";
    makeMailboxExport(tmp / "Exports", q1 + ".mbox",
                      mboxOf({simpleMessage("q1 a", "one\n"), simpleMessage("q1 b", "From two\n")}));
    makeMailboxExport(tmp / "Exports", q2 + ".mbox", mboxOf({simpleMessage("q2 a", "three\n")}));
    auto source = std::make_shared<AppleMailArchiveStore>(tmp / "Exports", L"");
    ASSERT_EQ(source->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    ASSERT_EQ(source->rootFolder()->childCount(), 2);

    auto eml = std::make_shared<EMLAssetStore>(tmp / "out/eml/Mails");
    ASSERT_EQ(eml->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
    auto mbox = std::make_shared<MBOXAssetStore>(tmp / "out/mbox/Mails", L"");
    ASSERT_EQ(mbox->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
    for (const auto& folder : source->rootFolder()->children()) {
        EXPECT_EQ(copyInto(eml, folder).status, ExportCompleted);
        EXPECT_EQ(copyInto(mbox, folder).status, ExportCompleted);
    }
    EXPECT_EQ(eml->rootFolder()->childCount(), 2);
    EXPECT_EQ(mbox->rootFolder()->childCount(), 2);

    // Every message once, read back by Python: the .eml files and the mbox files.
    const CommandResult r = runPython(
        "import email, mailbox, os, sys\n"
        "subjects = []\n"
        "for d, _, files in os.walk(sys.argv[1]):\n"
        "    for f in files:\n"
        "        with open(os.path.join(d, f), 'rb') as h:\n"
        "            subjects.append(('eml', os.path.basename(d), email.message_from_binary_file(h)['subject']))\n"
        "for d, _, files in os.walk(sys.argv[2]):\n"
        "    for f in files:\n"
        "        for m in mailbox.mbox(os.path.join(d, f)):\n"
        "            subjects.append(('mbox', os.path.basename(d), m['subject']))\n"
        "dirs = {}\n"
        "for kind, d, s in subjects:\n"
        "    dirs.setdefault((kind, d), []).append(s)\n"
        "for key in sorted(dirs):\n"
        "    print(key[0], len(sorted(dirs[key])), ' '.join(sorted(dirs[key])))\n",
        {tmp / "out/eml/Mails", tmp / "out/mbox/Mails"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "eml 2 q1 a q1 b\n"
              "eml 1 q2 a\n"
              "mbox 2 q1 a q1 b\n"
              "mbox 1 q2 a\n");
}
