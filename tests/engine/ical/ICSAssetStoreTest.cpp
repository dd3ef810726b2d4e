#include "engine/ical/ICSAssetStore.h"

#include "tests/engine/targets/TargetTestDoubles.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;
using namespace targets_test;

using ICSStoreTest = TempDirTest;

TEST_F(ICSStoreTest, NameKindAndTypes) {
    ICSAssetStore unnamed(tmp / "a", tmp / "a", L"", false);
    EXPECT_EQ(unnamed.name(), L"EML Store");
    EXPECT_EQ(unnamed.storeKind(), StoreKindIcs);
    EXPECT_TRUE(unnamed.supportsItemType(FolderTypeCalendar));
    EXPECT_FALSE(unnamed.supportsItemType(FolderTypeContacts));
    EXPECT_EQ(ICSAssetStore(tmp / "a", tmp / "a", L"Cal", false).name(), L"Cal");
}

TEST_F(ICSStoreTest, TargetStoreMakesItsCalendarFolderOnce) {
    auto store = std::make_shared<ICSAssetStore>(tmp / "out/Calendar", tmp / "out/Calendar", L"", true);
    ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
    EXPECT_TRUE(store->isLoaded());
    EXPECT_TRUE(fs::is_directory(tmp.path() / "out" / "Calendar"));
    ASSERT_TRUE(store->rootFolder());
    EXPECT_EQ(store->rootFolder()->childCount(), 0);

    EXPECT_FALSE(store->getOrCreateRootFolder(FolderTypeMail, true));
    auto calendar = store->getOrCreateRootFolder(FolderTypeCalendar, true);
    ASSERT_TRUE(calendar);
    EXPECT_EQ(store->getOrCreateRootFolder(FolderTypeMail, false), calendar);
    EXPECT_EQ(store->getOrCreateRootFolder(FolderTypeCalendar, true), calendar);
    EXPECT_EQ(store->rootFolder()->childCount(), 1);
    EXPECT_EQ(calendar->parent(), store->rootFolder());
    EXPECT_EQ(calendar->displayPath(), L"EML Store\\Calendar");
}

TEST_F(ICSStoreTest, CalendarFolderIsNotMadeWithoutCreate) {
    auto store = std::make_shared<ICSAssetStore>(tmp / "s", tmp / "s/Cal", L"", false);
    store->populate(nullptr, nullptr, nullptr, true, false);
    EXPECT_FALSE(store->getOrCreateRootFolder(FolderTypeCalendar, false));
    EXPECT_FALSE(fs::exists(tmp.path() / "s" / "Cal"));
    EXPECT_FALSE(store->folderForType(FolderTypeCalendar));
}

TEST_F(ICSStoreTest, PopulateWithRecurseAttachesFoldersThatHoldCalendars) {
    writeFile(tmp.path() / "s" / "Work" / "a.ics", "x");
    writeFile(tmp.path() / "s" / "Work" / "Old" / "b.ics", "x");
    writeFile(tmp.path() / "s" / "Empty" / "notes.txt", "x");
    writeFile(tmp.path() / "s" / "file.ics", "x");

    auto store = std::make_shared<ICSAssetStore>(tmp / "s", tmp / "s", L"", false);
    ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    auto root = store->rootFolder();
    EXPECT_EQ(root->itemCount(), 1);
    ASSERT_EQ(root->childCount(), 1);
    auto work = root->children()[0];
    EXPECT_EQ(work->name(), L"Work");
    EXPECT_EQ(work->itemCount(), 1);
    EXPECT_EQ(work->folderType(), FolderTypeCalendar);
    ASSERT_EQ(work->childCount(), 1);
    EXPECT_EQ(work->children()[0]->name(), L"Old");

    // Without recurse the tree is not read.
    ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, false, false), PopulateOk);
    EXPECT_EQ(store->rootFolder()->childCount(), 0);
}

TEST_F(ICSStoreTest, CancelledPopulateKeepsTheTreeButIsNotLoaded) {
    auto store = std::make_shared<ICSAssetStore>(tmp / "s", tmp / "s", L"", false);
    auto cancel = std::make_shared<RecordingCancel>();
    cancel->cancel();
    EXPECT_EQ(store->populate(nullptr, cancel, nullptr, true, true), PopulateCancelled);
    EXPECT_FALSE(store->isLoaded());
    EXPECT_TRUE(store->rootFolder()) << "closing an iCalendar store keeps its tree";
}
