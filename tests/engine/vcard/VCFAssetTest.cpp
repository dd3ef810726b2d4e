#include "engine/vcard/VCFAssetFolder.h"
#include "engine/vcard/VCFAssetStore.h"
#include "engine/vcard/VCFContactAsset.h"

#include "tests/engine/targets/TargetTestDoubles.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;
using namespace targets_test;

namespace {

class VCFTest : public TempDirTest {
protected:
    std::shared_ptr<VCFAssetFolder> contactsFolder(bool merge, int32_t option = 0) {
        store = std::make_shared<VCFAssetStore>(tmp / "Contacts", tmp / "Contacts", L"", option, merge);
        EXPECT_EQ(store->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
        return std::dynamic_pointer_cast<VCFAssetFolder>(store->getOrCreateRootFolder(FolderTypeContacts, true));
    }
    std::shared_ptr<ScriptedFolder> contactsSource(std::vector<std::shared_ptr<IAsset>> items) {
        source = ScriptedStore::create();
        auto folder = source->root()->addChild(L"People", FolderTypeContacts);
        for (auto& i : items)
            folder->addItem(i);
        return folder;
    }
    std::shared_ptr<VCFAssetStore> store;
    std::shared_ptr<ScriptedStore> source;
};

}  // namespace

TEST_F(VCFTest, PerContactFilesAreNumberedAfterTheContactsAlreadyThere) {
    for (const char* f : {"a.vcf", "b.vcf", "c.VCF"})
        writeFile(tmp.path() / "Contacts" / f, "old");
    auto folder = contactsFolder(false, 0);
    ASSERT_EQ(folder->itemCount(), 3);
    ASSERT_EQ(folder->folderType(), FolderTypeContacts);

    auto ann = std::make_shared<FakeContact>("BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n", L"Ann");
    folder->exportAssetsFrom(contactsSource({ann}), nullptr, nullptr, nullptr, ExportSummary{});

    EXPECT_EQ(readFile(tmp.path() / "Contacts" / "Ann_4.vcf"), "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n");
    EXPECT_EQ(folder->itemCount(), 4);
    EXPECT_EQ(ann->lastOption, 0);
}

TEST_F(VCFTest, PerContactFilesNeverOverwriteOneAnother) {
    auto folder = contactsFolder(false);
    writeFile(tmp.path() / "Contacts" / "_1.vcf", "KEEP");  // appeared after counting
    folder->exportAssetsFrom(
        contactsSource({std::make_shared<FakeContact>("ONE"), std::make_shared<FakeContact>("TWO")}), nullptr, nullptr,
        nullptr, ExportSummary{});
    EXPECT_EQ(readFile(tmp.path() / "Contacts" / "_1.vcf"), "KEEP");
    EXPECT_EQ(readFile(tmp.path() / "Contacts" / "_1 (1).vcf"), "ONE");
    EXPECT_EQ(readFile(tmp.path() / "Contacts" / "_2.vcf"), "TWO");
}

TEST_F(VCFTest, MergedModeAppendsEveryContactToTheFolderFile) {
    auto folder = contactsFolder(true, 1);
    writeFile(tmp.path() / "Contacts" / "Contacts.vcf", "OLD;");
    auto c = std::make_shared<FakeContact>("A;", L"a");
    folder->exportAssetsFrom(contactsSource({c, std::make_shared<FakeContact>("B;")}), nullptr, nullptr, nullptr,
                             ExportSummary{});
    EXPECT_EQ(readFile(tmp.path() / "Contacts" / "Contacts.vcf"), "OLD;A;B;");
    EXPECT_EQ(c->lastOption, 1);
}

TEST_F(VCFTest, ContactThatCannotBeWrittenIsSkippedWithTheErrorLine) {
    auto folder = contactsFolder(false);
    auto logger = std::make_shared<RecordingLogger>();
    const ExportSummary s = folder->exportAssetsFrom(contactsSource({std::make_shared<FakeContact>("X", L"bad", false),
                                                                     std::make_shared<FakeContact>("Y", L"good")}),
                                                     nullptr, logger, nullptr, ExportSummary{});
    EXPECT_EQ(s, (ExportSummary{ExportCompletedWithErrors, 1, 1, WriteOk}));
    EXPECT_NE(logger->detailed().find(L"\r\nERROR : Error occurred while converting this item."), std::wstring::npos);
    EXPECT_TRUE(fs::exists(tmp.path() / "Contacts" / "good_2.vcf")) << "the failed contact still took its number";
}

TEST_F(VCFTest, CountsAndEnumeratesVcfFilesOnly) {
    const fs::path dir = tmp.path() / "C";
    for (const char* f : {"a.vcf", "B.VCF", ".hidden.vcf", "notes.txt"})
        writeFile(dir / f, "x");
    store = std::make_shared<VCFAssetStore>(dir.string(), dir.string(), L"", 0, false);
    auto folder = std::make_shared<VCFAssetFolder>(dir.string(), store, nullptr, 0, false, false);
    folder->countItems();
    EXPECT_EQ(folder->itemCount(), 2);
    EXPECT_EQ(folder->folderType(), FolderTypeContacts);
    EXPECT_TRUE(folder->nextAsset());
    EXPECT_TRUE(folder->nextAsset());
    EXPECT_FALSE(folder->nextAsset());
}

TEST_F(VCFTest, StoreNamesTypesAndContactsFolder) {
    EXPECT_EQ(VCFAssetStore(tmp / "x", tmp / "x", L"", 0, false).name(), L"VCF Store");
    EXPECT_EQ(VCFAssetStore(tmp / "x", tmp / "x", L"People", 0, false).name(), L"People");

    auto s = std::make_shared<VCFAssetStore>(tmp / "x", tmp / "x/Contacts", L"", 0, false);
    EXPECT_EQ(s->storeKind(), StoreKindVcf);
    EXPECT_TRUE(s->supportsItemType(FolderTypeContacts));
    EXPECT_FALSE(s->supportsItemType(FolderTypeCalendar));
    ASSERT_EQ(s->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
    EXPECT_FALSE(s->getOrCreateRootFolder(FolderTypeCalendar, true));
    EXPECT_FALSE(s->getOrCreateRootFolder(FolderTypeContacts, false));
    auto contacts = s->getOrCreateRootFolder(FolderTypeContacts, true);
    ASSERT_TRUE(contacts);
    EXPECT_TRUE(fs::is_directory(tmp.path() / "x" / "Contacts"));
    EXPECT_EQ(s->getOrCreateRootFolder(FolderTypeCalendar, false), contacts);
    EXPECT_EQ(contacts->parent(), s->rootFolder());
}

TEST_F(VCFTest, PopulateWalksTheTreeEvenWithoutRecurse) {
    writeFile(tmp.path() / "s" / "Friends" / "a.vcf", "x");
    writeFile(tmp.path() / "s" / "Nothing" / "a.txt", "x");
    auto s = std::make_shared<VCFAssetStore>(tmp / "s", tmp / "s", L"", 0, false);
    ASSERT_EQ(s->populate(nullptr, nullptr, nullptr, false, false), PopulateOk);
    ASSERT_EQ(s->rootFolder()->childCount(), 1);
    EXPECT_EQ(s->rootFolder()->children()[0]->name(), L"Friends");

    auto cancel = std::make_shared<RecordingCancel>();
    cancel->cancel();
    EXPECT_EQ(s->populate(nullptr, cancel, nullptr, false, false), PopulateCancelled);
    EXPECT_FALSE(s->isLoaded());
    EXPECT_FALSE(s->rootFolder()) << "a cancelled vCard store drops its tree";
}

TEST_F(VCFTest, ChildFoldersAreSanitisedAndKeepTheFolderOptions) {
    auto root = contactsFolder(true, 1);
    std::wstring name = L".hidden:x";
    auto child = std::dynamic_pointer_cast<VCFAssetFolder>(root->getOrCreateChildFolder(name, FolderTypeContacts));
    ASSERT_TRUE(child);
    EXPECT_EQ(name, L"_.hidden_x");
    EXPECT_TRUE(fs::is_directory(tmp.path() / "Contacts" / "_.hidden_x"));
    EXPECT_TRUE(child->mergeIntoOneFile());
    EXPECT_EQ(child->contactOption(), 1);
    EXPECT_FALSE(child->appendMode());
}

TEST(VCFContactAssetTest, CarriesNoContent) {
    VCFContactAsset contact;
    std::ostringstream out;
    EXPECT_TRUE(contact.hasContent());
    EXPECT_THROW(contact.writeVCard(out, 0), std::runtime_error);
    EXPECT_THROW(contact.reservedOperation(), std::runtime_error);
}

TEST_F(VCFTest, ContactNamesNeverLeadOutOfTheFolder) {
    // Item names come from the source: a name is never a path. (The folder
    // lies deep enough that an escape would still land inside tmp.)
    const fs::path dir = tmp.path() / "Export" / "Contacts";
    store = std::make_shared<VCFAssetStore>(dir.string(), dir.string(), L"", 0, false);
    ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
    auto folder = store->getOrCreateRootFolder(FolderTypeContacts, true);
    const std::vector<std::wstring> names = {L"../../outside", L"a/b", L".hidden", L"tab\tname"};
    std::vector<std::shared_ptr<IAsset>> items;
    for (const auto& n : names)
        items.push_back(std::make_shared<FakeContact>("CARD", n));
    const ExportSummary s = folder->exportAssetsFrom(contactsSource(items), nullptr, nullptr, nullptr, ExportSummary{});
    EXPECT_EQ(s, (ExportSummary{ExportCompleted, 4, 0, WriteOk}));

    int files = 0;
    for (fs::recursive_directory_iterator it(tmp.path()), end; it != end; ++it) {
        if (!fs::is_regular_file(it->path())) continue;
        ++files;
        EXPECT_EQ(it->path().parent_path(), dir) << it->path();
        EXPECT_NE(it->path().filename().string()[0], '.') << "a hidden file is not counted as a contact again";
        EXPECT_EQ(readFile(it->path()), "CARD");
    }
    EXPECT_EQ(files, 4);
}
