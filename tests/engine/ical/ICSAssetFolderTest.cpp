#include "engine/ical/ICSAssetFolder.h"
#include "engine/ical/ICSAssetStore.h"
#include "engine/ical/ICSCalendarEventAsset.h"

#include "tests/engine/targets/TargetTestDoubles.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;
using namespace targets_test;

namespace {

const std::string kHeader = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPROD-ID:-//com.quorvel.converter//EN";
const std::string kTrailer = "\r\nEND:VCALENDAR\r\n";

std::string framed(const std::string& body) { return kHeader + body + kTrailer; }

class ICSFolderTest : public TempDirTest {
protected:
    // A calendar store at tmp/<dir> and its calendar folder (getOrCreateRootFolder 1).
    std::shared_ptr<ICSAssetFolder> calendarFolder(bool single, const std::string& dir = "Calendar") {
        store = std::make_shared<ICSAssetStore>(tmp / dir, tmp / dir, L"", single);
        EXPECT_EQ(store->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
        return std::dynamic_pointer_cast<ICSAssetFolder>(store->getOrCreateRootFolder(FolderTypeCalendar, true));
    }

    std::shared_ptr<ScriptedFolder> calendarSource(std::vector<std::shared_ptr<IAsset>> items) {
        source = ScriptedStore::create();
        auto folder = source->root()->addChild(L"Events", FolderTypeCalendar);
        for (auto& i : items)
            folder->addItem(i);
        return folder;
    }

    std::shared_ptr<ICSAssetStore> store;
    std::shared_ptr<ScriptedStore> source;
};

}  // namespace

TEST(CalendarFrame, IsExactlyTheFixedBytes) {
    EXPECT_EQ(std::string(kCalendarHeader), kHeader);
    EXPECT_EQ(kCalendarHeader.size(), 66u);
    EXPECT_EQ(std::string(kCalendarTrailer), kTrailer);
    EXPECT_EQ(kCalendarTrailer.size(), 17u);
}

TEST_F(ICSFolderTest, PerEventModeWritesOneFramedFilePerEvent) {
    auto folder = calendarFolder(false);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->itemCount(), 0);
    EXPECT_EQ(folder->folderType(), FolderTypeGeneric);

    auto src = calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"\r\nEV1", "\r\nEV2"})});
    const ExportSummary s = folder->exportAssetsFrom(src, nullptr, nullptr, nullptr, ExportSummary{});

    EXPECT_EQ(s, (ExportSummary{ExportCompleted, 1, 0, WriteOk}));
    EXPECT_EQ(readFile(tmp.path() / "Calendar" / "_1.ics"), framed("\r\nEV1"));
    EXPECT_EQ(readFile(tmp.path() / "Calendar" / "_2.ics"), framed("\r\nEV2"));
    EXPECT_EQ(folder->itemCount(), 2);
    EXPECT_EQ(folder->folderType(), FolderTypeCalendar);
}

TEST_F(ICSFolderTest, PerEventModeNeverWritesIntoAnExistingFile) {
    auto folder = calendarFolder(false);
    // A file of the name the first event would get, not counted by this folder
    // (it appeared after the folder counted its items).
    writeFile(tmp.path() / "Calendar" / "Meet_1.ics", "KEEP");

    auto src = calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"E"}, L"Meet")});
    folder->exportAssetsFrom(src, nullptr, nullptr, nullptr, ExportSummary{});

    EXPECT_EQ(readFile(tmp.path() / "Calendar" / "Meet_1.ics"), "KEEP");
    EXPECT_EQ(readFile(tmp.path() / "Calendar" / "Meet_1 (1).ics"), framed("E"));
}

TEST_F(ICSFolderTest, SingleFileModeFramesEveryEventOnce) {
    auto folder = calendarFolder(true);
    ASSERT_EQ(folder->name(), L"Calendar");
    auto src = calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"\r\nA1", "\r\nA2"}),
                               std::make_shared<FakeEvent>(std::vector<std::string>{"\r\nB1"})});

    const ExportSummary s = folder->exportAssetsFrom(src, nullptr, nullptr, nullptr, ExportSummary{});

    EXPECT_EQ(s.processedCount, 2);
    EXPECT_EQ(readFile(tmp.path() / "Calendar" / "Calendar.ics"), framed("\r\nA1\r\nA2\r\nB1"));
    EXPECT_EQ(folder->itemCount(), 3);
}

TEST_F(ICSFolderTest, SingleFileModeReopensItsCalendarInAppendMode) {
    auto folder = calendarFolder(true);  // the store's calendar folder appends
    ASSERT_TRUE(folder->appendMode());
    folder->exportAssetsFrom(calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"\r\nOLD"})}),
                             nullptr, nullptr, nullptr, ExportSummary{});
    folder->exportAssetsFrom(calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"\r\nNEW"})}),
                             nullptr, nullptr, nullptr, ExportSummary{});

    EXPECT_EQ(readFile(tmp.path() / "Calendar" / "Calendar.ics"), framed("\r\nOLD\r\nNEW"));
}

TEST_F(ICSFolderTest, ExistingFileIsNeverCutUnlessItEndsWithTheTrailer) {
    auto folder = calendarFolder(true);
    // A calendar whose trailer is missing (an interrupted earlier copy).
    writeFile(tmp.path() / "Calendar" / "Calendar.ics", kHeader + "\r\nEVENT-WITHOUT-TRAILER");
    folder->exportAssetsFrom(calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"\r\nNEW"})}),
                             nullptr, nullptr, nullptr, ExportSummary{});
    EXPECT_EQ(readFile(tmp.path() / "Calendar" / "Calendar.ics"), framed("\r\nEVENT-WITHOUT-TRAILER\r\nNEW"));

    // Shorter than the trailer: kept whole, the events follow.
    writeFile(tmp.path() / "Calendar" / "Calendar.ics", "x");
    EXPECT_NO_THROW(
        folder->exportAssetsFrom(calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"E"})}), nullptr,
                                 nullptr, nullptr, ExportSummary{}));
    EXPECT_EQ(readFile(tmp.path() / "Calendar" / "Calendar.ics"), "xE" + kTrailer);
}

TEST_F(ICSFolderTest, WithoutAppendModeAnExistingCalendarIsFollowedByASecondOne) {
    auto folder = calendarFolder(true);
    folder->setAppendMode(false);
    writeFile(tmp.path() / "Calendar" / "Calendar.ics", framed("\r\nOLD"));

    folder->exportAssetsFrom(calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"\r\nNEW"})}),
                             nullptr, nullptr, nullptr, ExportSummary{});

    EXPECT_EQ(readFile(tmp.path() / "Calendar" / "Calendar.ics"), framed("\r\nOLD") + framed("\r\nNEW"));
}

TEST_F(ICSFolderTest, SingleFileModeClosesTheCalendarWhenTheCopyBreaks) {
    auto folder = calendarFolder(true);
    auto src = calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"\r\nA"}),
                               std::make_shared<ICSCalendarEventAsset>()});  // cannot produce events

    EXPECT_THROW(folder->exportAssetsFrom(src, nullptr, nullptr, nullptr, ExportSummary{}), std::runtime_error);
    EXPECT_EQ(readFile(tmp.path() / "Calendar" / "Calendar.ics"), framed("\r\nA"));
}

TEST_F(ICSFolderTest, ItemsThatCannotBeWrittenAreSkippedWithTheErrorLine) {
    auto folder = calendarFolder(false);
    auto logger = std::make_shared<RecordingLogger>();
    auto src = calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"E"}, L"", false),
                               std::make_shared<FakeEvent>(std::vector<std::string>{"E"}, L"ok")});

    ExportSummary s = folder->exportAssetsFrom(src, nullptr, logger, nullptr, ExportSummary{});
    EXPECT_EQ(s, (ExportSummary{ExportCompletedWithErrors, 1, 1, WriteOk}));
    EXPECT_NE(logger->detailed().find(L"\r\nERROR : Error occurred while converting this item."), std::wstring::npos);
    EXPECT_TRUE(fs::exists(tmp.path() / "Calendar" / "ok_1.ics"));

    // The folder's directory disappears: the file does not open, the item is skipped.
    fs::remove_all(tmp.path() / "Calendar");
    logger->entries.clear();
    s = folder->exportAssetsFrom(calendarSource({std::make_shared<FakeEvent>(std::vector<std::string>{"E"}, L"ok")}),
                                 nullptr, logger, nullptr, ExportSummary{});
    EXPECT_EQ(s.skippedCount, 1);
    EXPECT_EQ(s.processedCount, 0);
    EXPECT_NE(logger->detailed().find(L"ERROR : "), std::wstring::npos);
}

TEST_F(ICSFolderTest, EventNamesNeverLeadOutOfTheFolder) {
    // Item names come from the source: a name is never a path. (The folder
    // lies deep enough that an escape would still land inside tmp.)
    auto folder = calendarFolder(false, "Export/Calendar");
    std::vector<std::shared_ptr<IAsset>> items;
    for (const wchar_t* n : {L"../../outside", L"a/b", L".hidden", L"tab\tname"})
        items.push_back(std::make_shared<FakeEvent>(std::vector<std::string>{"E"}, n));
    const ExportSummary s = folder->exportAssetsFrom(calendarSource(items), nullptr, nullptr, nullptr, ExportSummary{});
    EXPECT_EQ(s, (ExportSummary{ExportCompleted, 4, 0, WriteOk}));

    int files = 0;
    for (fs::recursive_directory_iterator it(tmp.path()), end; it != end; ++it) {
        if (!fs::is_regular_file(it->path())) continue;
        ++files;
        EXPECT_EQ(it->path().parent_path(), tmp.path() / "Export" / "Calendar") << it->path();
        EXPECT_NE(it->path().filename().string()[0], '.') << "a hidden file is not counted as an event again";
        EXPECT_EQ(readFile(it->path()), framed("E"));
    }
    EXPECT_EQ(files, 4);
}

TEST_F(ICSFolderTest, CountsAndEnumeratesIcsFilesOnly) {
    const fs::path dir = tmp.path() / "Cal";
    writeFile(dir / "a.ics", "x");
    writeFile(dir / "B.ICS", "x");
    writeFile(dir / ".hidden.ics", "x");
    writeFile(dir / "notes.txt", "x");
    fs::create_symlink(dir / "missing.ics", dir / "dangling.ics");
    writeFile(dir / "z.ics", "x");

    store = std::make_shared<ICSAssetStore>(tmp / "Cal", tmp / "Cal", L"", false);
    auto folder = std::make_shared<ICSAssetFolder>(dir.string(), store, nullptr, false, false);
    folder->countItems();
    EXPECT_EQ(folder->itemCount(), 4);  // a.ics, B.ICS, z.ics and the link's name
    EXPECT_EQ(folder->folderType(), FolderTypeCalendar);

    // The dangling link is no item, and the items after it still come.
    int found = 0;
    while (auto r = folder->nextAsset()) {
        ++found;
        EXPECT_EQ(r->size(), 1);
        EXPECT_EQ(r->asset()->name(), L"");
        EXPECT_EQ(r->asset()->description(), L"");
    }
    EXPECT_EQ(found, 3);
    EXPECT_TRUE(folder->nextAsset()) << "after the end the enumeration starts again";

    auto empty = std::make_shared<ICSAssetFolder>((tmp / "nothing").c_str(), store, nullptr, false, false);
    empty->countItems();
    EXPECT_EQ(empty->folderType(), FolderTypeGeneric);
    EXPECT_THROW(empty->nextAsset(), fs::filesystem_error);
}

TEST_F(ICSFolderTest, ChildFoldersAreSanitisedAndNamedAfterTheirDirectory) {
    auto root = std::dynamic_pointer_cast<ICSAssetFolder>(calendarFolder(false));
    std::wstring name = L"Work.2019";
    auto work = root->getOrCreateChildFolder(name, FolderTypeCalendar);
    ASSERT_TRUE(work);
    EXPECT_TRUE(fs::is_directory(tmp.path() / "Calendar" / "Work.2019"));
    EXPECT_EQ(work->name(), L"Work");

    name = L"Re: a/b";
    auto odd = root->getOrCreateChildFolder(name, FolderTypeCalendar);
    ASSERT_TRUE(odd);
    EXPECT_EQ(name, L"Re_ a\u2215b");
    EXPECT_TRUE(fs::is_directory(tmp.path() / "Calendar" /
                                 "Re_ a\xE2\x88\x95"
                                 "b"));

    // Asked again: the same folder, no second directory.
    name = L"Re: a/b";
    EXPECT_EQ(root->getOrCreateChildFolder(name, FolderTypeCalendar), odd);

    // Per-event mode is handed on to the child.
    EXPECT_FALSE(std::dynamic_pointer_cast<ICSAssetFolder>(odd)->singleCalendarFile());
}

TEST_F(ICSFolderTest, ChildOfAnotherTypeIsNotReused) {
    auto root = calendarFolder(false);
    std::wstring name = L"Mixed";
    auto child = std::dynamic_pointer_cast<ICSAssetFolder>(root->getOrCreateChildFolder(name, FolderTypeCalendar));
    ASSERT_TRUE(child);
    writeFile(tmp.path() / "Calendar" / "Mixed" / "x.ics", "x");
    child->countItems();  // now of type 1
    ASSERT_EQ(child->folderType(), FolderTypeCalendar);

    name = L"Mixed";
    EXPECT_FALSE(root->getOrCreateChildFolder(name, FolderTypeContacts));
    name = L"Mixed";
    EXPECT_EQ(root->getOrCreateChildFolder(name, FolderTypeGeneric), child);
    name = L"Mixed";
    EXPECT_EQ(root->getOrCreateChildFolder(name, FolderTypeStore), child);
}

TEST(ICSCalendarEventAssetTest, CarriesNoContent) {
    ICSCalendarEventAsset event;
    std::vector<std::shared_ptr<std::stringstream>> events;
    EXPECT_TRUE(event.hasContent());
    EXPECT_THROW(event.writeEvents(events, false), std::runtime_error);
    try {
        event.reservedOperation();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Not implemented.");
    }
}
