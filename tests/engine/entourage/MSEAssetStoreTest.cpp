#include "engine/entourage/MSEAssetStore.h"

#include "util/Utf8.h"
#include "platform/filetype/HfsCodes.h"
#include "tests/engine/targets/TargetTestDoubles.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <sys/xattr.h>

namespace fs = boost::filesystem;
using namespace targets_test;

namespace {

bool xattrsSupported(const fs::path& dir) {
    const fs::path probe = dir / ".xattr-probe";
    writeFile(probe, "x");
    const bool ok = ::setxattr(probe.c_str(), "user.brindlemark.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return ok;
}

std::string finderInfoCodes(const fs::path& file) {
    char info[32] = {};
    if (::getxattr(file.c_str(), brindlemark::platform::kFinderInfoAttribute, info, sizeof info) != 32) return {};
    return std::string(info, 8);
}

class MSEStoreTest : public TempDirTest {
protected:
    void SetUp() override {
        package = tmp.path() / "Outlook Mac Export.rge";
        store = std::make_shared<MSEAssetStore>(package.string(), L"Outlook Mac Export.rge");
        ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
    }
    fs::path package;
    std::shared_ptr<MSEAssetStore> store;
};

}  // namespace

TEST_F(MSEStoreTest, NewPackageHoldsItsSkeleton) {
    for (const char* dir : {"Mail", "Contacts", "Calendar", "Contents"})
        EXPECT_TRUE(fs::is_directory(package / dir)) << dir;
    for (const char* file : {"Archive.xml", "Contents/Info.plist", "Contents/PkgInfo"})
        EXPECT_TRUE(fs::is_regular_file(package / file)) << file;
    EXPECT_EQ(readFile(package / "Contents" / "PkgInfo").size(), 8u);
    if (xattrsSupported(tmp.path())) {
        EXPECT_EQ(finderInfoCodes(package / "Archive.xml"), "TEXTOPIM");
    }

    // Nothing else: no mbox file yet.
    int files = 0;
    for (fs::recursive_directory_iterator it(package), end; it != end; ++it)
        files += fs::is_regular_file(it->path()) ? 1 : 0;
    EXPECT_EQ(files, 3);

    EXPECT_TRUE(store->isLoaded());
    EXPECT_EQ(store->storeKind(), StoreKindEntourageArchive);
    auto root = store->rootFolder();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(store->getOrCreateRootFolder(FolderTypeMail, false)->name(), L"Mail");
    EXPECT_EQ(store->getOrCreateRootFolder(FolderTypeContacts, false)->name(), L"Contacts");
    EXPECT_EQ(store->getOrCreateRootFolder(FolderTypeCalendar, false)->name(), L"Calendar");
    EXPECT_FALSE(store->getOrCreateRootFolder(FolderTypeGeneric, true));

    EXPECT_TRUE(store->supportsItemType(FolderTypeCalendar));
    EXPECT_TRUE(store->supportsItemType(FolderTypeContacts));
    EXPECT_FALSE(store->supportsItemType(FolderTypeMail));
    EXPECT_EQ(MSEAssetStore((tmp.path() / "x").string(), L"").name(), L"Entourage Archive");
}

TEST_F(MSEStoreTest, RootFolderLookupsKeepThePackageFiles) {
    writeFile(package / "Contents" / "Info.plist", "CHANGED");
    fs::remove(package / "Contents" / "PkgInfo");

    auto contacts = store->getOrCreateRootFolder(FolderTypeContacts, true);
    EXPECT_EQ(contacts, store->getOrCreateRootFolder(FolderTypeContacts, true));
    EXPECT_EQ(readFile(package / "Contents" / "Info.plist"), "CHANGED");
    EXPECT_EQ(readFile(package / "Contents" / "PkgInfo").size(), 8u) << "a missing package file is written again";
}

TEST_F(MSEStoreTest, MailFoldersMirrorTheSourceAsMarkedMboxFiles) {
    auto source = ScriptedStore::create();
    auto work = source->root()->addChild(L"Work", FolderTypeMail);
    auto inbox = work->addChild(L"Inbox", FolderTypeMail);
    inbox->addItem(std::make_shared<ScriptedEmail>(L"d1", L"One", "Subject: one\n\nbody one"));
    inbox->addItem(std::make_shared<ScriptedEmail>(L"d2", L"Two", "Subject: two\n\nFrom here"));

    auto target = store->folderForSource(inbox);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->name(), L"Inbox");
    const ExportSummary s = target->exportAssetsFrom(inbox, nullptr, nullptr, nullptr, ExportSummary{});
    EXPECT_EQ(s, (ExportSummary{ExportCompleted, 2, 0, WriteOk}));

    const fs::path mbox = package / "Mail" / "Work" / "Inbox" / "Inbox.mbox";
    const std::string bytes = readFile(mbox);
    EXPECT_NE(bytes.find("Subject: one"), std::string::npos);
    EXPECT_NE(bytes.find("Subject: two"), std::string::npos);
    EXPECT_FALSE(fs::exists(package / "Mail" / "Work" / "Work.mbox")) << "Work itself was not copied";
    if (xattrsSupported(tmp.path())) {
        EXPECT_EQ(finderInfoCodes(mbox), "MBOXOPIM");
    }

    // Work copied with no message: an empty, marked mbox file.
    auto workTarget = store->folderForSource(work);
    ASSERT_TRUE(workTarget);
    workTarget->exportAssetsFrom(work, nullptr, nullptr, nullptr, ExportSummary{});
    EXPECT_TRUE(fs::exists(package / "Mail" / "Work" / "Work.mbox"));
    EXPECT_EQ(fs::file_size(package / "Mail" / "Work" / "Work.mbox"), 0u);
    if (xattrsSupported(tmp.path())) {
        EXPECT_EQ(finderInfoCodes(package / "Mail" / "Work" / "Work.mbox"), "MBOXOPIM");
    }
}

TEST_F(MSEStoreTest, FolderForSourceByType) {
    auto source = ScriptedStore::create();
    auto generic = source->root()->addChild(L"Account", FolderTypeGeneric);
    auto contacts = source->root()->addChild(L"People", FolderTypeContacts);
    auto calendar = source->root()->addChild(L"Dates", FolderTypeCalendar);

    EXPECT_FALSE(store->folderForSource(generic));
    EXPECT_EQ(store->folderForSource(contacts), store->getOrCreateRootFolder(FolderTypeContacts, false));
    EXPECT_EQ(store->folderForSource(calendar), store->getOrCreateRootFolder(FolderTypeCalendar, false));

    // A mail folder whose name needs sanitising.
    auto odd = source->root()->addChild(L"Re: a/b", FolderTypeMail);
    auto target = store->folderForSource(odd);
    ASSERT_TRUE(target);
    EXPECT_TRUE(fs::is_directory(package / "Mail" /
                                 "Re_ a\xE2\x88\x95"
                                 "b"));
}

TEST_F(MSEStoreTest, ContactsAndEventsGetLetterCodedFiles) {
    auto source = ScriptedStore::create();
    auto people = source->root()->addChild(L"People", FolderTypeContacts);
    people->addItem(std::make_shared<FakeContact>("CARD-A", L"Ann"));
    people->addItem(std::make_shared<FakeContact>("CARD-B", L"Bob"));
    auto contacts = std::dynamic_pointer_cast<VCFAssetFolder>(store->getOrCreateRootFolder(FolderTypeContacts, true));
    ASSERT_TRUE(contacts);
    EXPECT_EQ(contacts->contactOption(), 2);
    contacts->exportAssetsFrom(people, nullptr, nullptr, nullptr, ExportSummary{});
    EXPECT_EQ(readFile(package / "Contacts" / "OUTLOOKEXPORTEDADR0000000A"), "CARD-A");
    EXPECT_EQ(readFile(package / "Contacts" / "OUTLOOKEXPORTEDADR0000000B"), "CARD-B");

    auto dates = source->root()->addChild(L"Dates", FolderTypeCalendar);
    dates->addItem(std::make_shared<FakeEvent>(std::vector<std::string>{"\r\nE1", "\r\nE2"}));
    auto calendar = store->getOrCreateRootFolder(FolderTypeCalendar, true);
    calendar->exportAssetsFrom(dates, nullptr, nullptr, nullptr, ExportSummary{});
    EXPECT_EQ(readFile(package / "Calendar" / "OUTLOOKEXPORTEDCAL0000000A"),
              std::string(kCalendarHeader) + "\r\nE1" + std::string(kCalendarTrailer));
    EXPECT_TRUE(fs::exists(package / "Calendar" / "OUTLOOKEXPORTEDCAL0000000B"));

    // A later store over the same package counts every file and numbers on.
    auto again = std::make_shared<MSEAssetStore>(package.string(), L"");
    ASSERT_EQ(again->populate(nullptr, nullptr, nullptr, false, false), PopulateOk);
    EXPECT_EQ(again->getOrCreateRootFolder(FolderTypeContacts, false)->itemCount(), 2);
    EXPECT_EQ(again->getOrCreateRootFolder(FolderTypeCalendar, false)->itemCount(), 2);
}

TEST_F(MSEStoreTest, PopulateReadsAnExistingMailTree) {
    fs::create_directories(package / "Mail" / "A" / "B");
    auto again = std::make_shared<MSEAssetStore>(package.string(), L"");
    ASSERT_EQ(again->populate(nullptr, nullptr, nullptr, false, false), PopulateOk);
    auto mail = again->getOrCreateRootFolder(FolderTypeMail, false);
    ASSERT_EQ(mail->childCount(), 1);
    auto a = mail->children()[0];
    EXPECT_EQ(a->name(), L"A");
    ASSERT_EQ(a->childCount(), 1);
    EXPECT_EQ(a->children()[0]->name(), L"B");

    auto cancel = std::make_shared<RecordingCancel>();
    cancel->cancel();
    EXPECT_EQ(again->populate(nullptr, cancel, nullptr, false, false), PopulateCancelled);
    EXPECT_FALSE(again->isLoaded());
    EXPECT_FALSE(again->rootFolder());
}

TEST_F(MSEStoreTest, ChildNamedLikeItsParentsMboxFileGetsADirectoryOfItsOwn) {
    // Apple Mail lets a mailbox "Work.mbox" live below "Work"; its directory
    // must not be the file Mail/Work/Work.mbox that holds Work's own messages
    // (nor differ from it in case only: the package goes to Mac file systems).
    for (const std::string childName : {"Work.mbox", "WORK.mbox"}) {
        for (const bool parentFirst : {true, false}) {
            SCOPED_TRACE(childName + (parentFirst ? " parent first" : " child first"));
            fs::remove_all(package);
            store = std::make_shared<MSEAssetStore>(package.string(), L"");
            ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);

            auto source = ScriptedStore::create();
            auto work = source->root()->addChild(L"Work", FolderTypeMail);
            work->addItem(std::make_shared<ScriptedEmail>(L"d1", L"Parent", "Subject: parent\n\nbody"));
            auto child = work->addChild(utf8ToWide(childName), FolderTypeMail);
            child->addItem(std::make_shared<ScriptedEmail>(L"d2", L"Child", "Subject: child\n\nbody"));

            const std::vector<std::shared_ptr<ScriptedFolder>> order =
                parentFirst ? std::vector{work, child} : std::vector{child, work};
            for (const auto& folder : order) {
                auto target = store->folderForSource(folder);
                ASSERT_TRUE(target);
                EXPECT_EQ(target->exportAssetsFrom(folder, nullptr, nullptr, nullptr, ExportSummary{}),
                          (ExportSummary{ExportCompleted, 1, 0, WriteOk}));
            }
            const std::string parentFile = readFile(package / "Mail" / "Work" / "Work.mbox");
            EXPECT_NE(parentFile.find("Subject: parent"), std::string::npos);
            EXPECT_EQ(parentFile.find("Subject: child"), std::string::npos);
            const std::string dir = childName + " (1)";
            const std::string childFile = readFile(package / "Mail" / "Work" / dir / (dir + ".mbox"));
            EXPECT_NE(childFile.find("Subject: child"), std::string::npos);
        }
    }
}
