// The source front door: which store a chosen folder gets, and the load that
// populates it with the caller's presenter and cancel source and hands out
// only a store that loaded.

#include "engine/sources/MailSourceStore.h"

#include "engine/applemail/AppleMailDBStoreV1.h"
#include "engine/applemail/AppleMailDBStoreV2.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/AssetStoreBase.h"
#include "engine/model/IAssetFolder.h"
#include "util/Utf8.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace QuorvelMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;
using namespace brindlemark::testsupport;

// ---- the store chosen for a folder --------------------------------------------

constexpr std::size_t kAny = SIZE_MAX;

TEST(MailSourceStoreChoice, LayoutAndStoreTable) {
    TempDir tmp;
    const fs::path root = tmp.path();
    buildOlderLibrary(root / "Older");
    buildV2Library(root / "Lib2", "V2");
    buildV2Library(root / "Lib10", "V10");
    buildExportTree((root / "Exports").string());
    writeEmlx(makeV1Mailbox(root / "One.mbox"), "1", textMessage("one", "x"));
    writeEmlx(makeV2Mailbox(root / "Two.mbox", uuidName(4)), "1", textMessage("two", "x"));
    fs::create_directories(root / "Nothing" / "here");
    // Exports first in name order, the library mailbox deep below: the library wins.
    buildExportTree((root / "Mixed" / "A-exports").string());
    writeEmlx(makeV1Mailbox(root / "Mixed" / "Z" / "Acct" / "INBOX.mbox"), "1", textMessage("lib", "x"));
    writeBytesFile(root / "FileV3" / "V3", "a plain file named V3");
    writeBytesFile(root / "FileV3" / "E.mbox" / "mbox", "");
    // Libraries whose mailboxes hold a stale "mbox" beside their messages.
    buildUpgradedOlderLibrary(root / "Upgraded");
    buildFirstV2Library(root / "FirstV2");
    writeEmlx(makeV1Mailbox(root / "StaleOne.mbox"), "1", textMessage("one", "x"));
    writeBytesFile(root / "StaleOne.mbox" / "mbox", "");
    writeEmlx(makeV2Mailbox(root / "StaleTwo.mbox", uuidName(5)), "1", textMessage("two", "x"));
    writeBytesFile(root / "StaleTwo.mbox" / "mbox", "");

    const struct {
        const char* chosen;
        int32_t layout;
        int32_t storeKind;
        const char* storeClass;  // "V1", "V2", "export"
        std::size_t mailboxes;   // mail folders after populate (kAny: the export store's own business)
    } cases[] = {
        {"Older", MailSourceLibraryV1Mailbox, StoreKindAppleMailLibrary, "V1", 8},
        {"Lib2", MailSourceLibraryV2, StoreKindAppleMailLibrary, "V2", 6},
        {"Lib10", MailSourceLibraryV2, StoreKindAppleMailLibrary, "V2", 6},
        {"Lib10/V10", MailSourceLibraryV2, StoreKindAppleMailLibrary, "V2", 6},
        {"Exports", MailSourceMailboxExport, StoreKindAppleMailMailbox, "export", kAny},
        {"One.mbox", MailSourceLibraryV1Mailbox, StoreKindAppleMailLibrary, "V1", 1},
        {"Two.mbox", MailSourceLibraryV2Mailbox, StoreKindAppleMailLibrary, "V2", 1},
        {"Nothing", MailSourceUnknown, StoreKindAppleMailLibrary, "V1", 0},
        // The library mailbox, and every mailbox of the exports, read from its
        // "mbox" (".Trash.mbox" too; "Empty.mbox", without one, is empty).
        {"Mixed", MailSourceLibraryV1Mailbox, StoreKindAppleMailLibrary, "V1", 8},
        {"FileV3", MailSourceMailboxExport, StoreKindAppleMailMailbox, "export", kAny},
        {"Upgraded", MailSourceLibraryV1Mailbox, StoreKindAppleMailLibrary, "V1", 7},
        {"FirstV2", MailSourceLibraryV2, StoreKindAppleMailLibrary, "V2", 6},
        {"StaleOne.mbox", MailSourceLibraryV1Mailbox, StoreKindAppleMailLibrary, "V1", 1},
        {"StaleTwo.mbox", MailSourceLibraryV2Mailbox, StoreKindAppleMailLibrary, "V2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        MailSourceChoice choice = makeMailSourceStore((root / c.chosen).string());
        EXPECT_EQ(choice.layout, c.layout);
        ASSERT_TRUE(choice.store);
        EXPECT_EQ(choice.store->storeKind(), c.storeKind);
        EXPECT_EQ(choice.store->name(), L"Apple Mail Database");
        EXPECT_EQ(choice.store->path(), (root / c.chosen).string());
        const std::string cls = std::dynamic_pointer_cast<AppleMailDBStoreV2>(choice.store)   ? "V2"
                                : std::dynamic_pointer_cast<AppleMailDBStoreV1>(choice.store) ? "V1"
                                                                                              : "export";
        EXPECT_EQ(cls, c.storeClass);
        ASSERT_EQ(choice.store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
        std::size_t mailboxes = 0;
        std::vector<std::shared_ptr<IAssetFolder>> stack{choice.store->rootFolder()};
        while (!stack.empty()) {
            auto f = stack.back();
            stack.pop_back();
            for (const auto& child : f->children()) {
                if (child->folderType() == FolderTypeMail) ++mailboxes;
                stack.push_back(child);
            }
        }
        if (c.mailboxes != kAny) {
            EXPECT_EQ(mailboxes, c.mailboxes);
        }
    }
}

// ---- the load --------------------------------------------------------------------

// Names of every mail folder of a store's tree.
std::vector<std::wstring> mailboxNames(const std::shared_ptr<IAssetStore>& store) {
    std::vector<std::wstring> names;
    std::vector<std::shared_ptr<IAssetFolder>> stack{store->rootFolder()};
    while (!stack.empty()) {
        auto f = stack.back();
        stack.pop_back();
        for (const auto& child : f->children()) {
            if (child->folderType() == FolderTypeMail) names.push_back(child->name());
            stack.push_back(child);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MailSourceLoad, EachSourceKindLoadsWithTheCallersPresenter) {
    TempDir tmp;
    const fs::path root = tmp.path();
    buildOlderLibrary(root / "Older");
    buildV2Library(root / "Lib2", "V2");
    buildExportTree((root / "Exports").string());
    writeEmlx(makeV1Mailbox(root / "One.mbox"), "1", textMessage("one", "x"));
    writeEmlx(makeV2Mailbox(root / "Two.mbox", uuidName(4)), "1", textMessage("two", "x"));

    const struct {
        const char* chosen;
        int32_t layout;
        int32_t storeKind;
        const wchar_t* mailbox;  // one mailbox the tree must hold
    } cases[] = {
        {"Older", MailSourceLibraryV1Mailbox, StoreKindAppleMailLibrary, L"INBOX"},
        {"Lib2", MailSourceLibraryV2, StoreKindAppleMailLibrary, L"Projects"},
        {"Exports", MailSourceMailboxExport, StoreKindAppleMailMailbox, L"Inbox"},
        {"One.mbox", MailSourceLibraryV1Mailbox, StoreKindAppleMailLibrary, L"One"},
        {"Two.mbox", MailSourceLibraryV2Mailbox, StoreKindAppleMailLibrary, L"Two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        const std::string path = (root / c.chosen).string();
        auto presenter = std::make_shared<RecordingPresenter>();
        const MailSourceLoad load = loadMailSource(path, presenter, std::make_shared<RecordingCancel>());
        EXPECT_EQ(load.result, PopulateOk);
        EXPECT_EQ(load.layout, c.layout);
        EXPECT_EQ(load.storeKind, c.storeKind);
        ASSERT_TRUE(load.store);
        EXPECT_TRUE(load.store->isLoaded());
        EXPECT_EQ(load.store->storeKind(), c.storeKind);
        const auto names = mailboxNames(load.store);
        EXPECT_NE(std::find(names.begin(), names.end(), c.mailbox), names.end());
        ASSERT_FALSE(presenter->calls.empty());
        EXPECT_EQ(presenter->calls.front(), L"setFilePath(" + utf8ToWide(path) + L")");
    }

    // Cancelled before the first directory is read: the layout is not known,
    // and no store is handed out.
    auto cancel = std::make_shared<RecordingCancel>();
    cancel->cancel();
    const MailSourceLoad cancelled = loadMailSource((root / "Older").string(), nullptr, cancel);
    EXPECT_EQ(cancelled.result, PopulateCancelled);
    EXPECT_EQ(cancelled.layout, MailSourceUnknown);
    EXPECT_FALSE(cancelled.store);
}

// A cancel at every directory the load names, and at every poll of its first
// pass: cancelled while the store is chosen, the load reads no directory
// after the cancel, makes and populates no store, and the layout is not
// known; cancelled later, the store made is populated no further and
// dropped.
TEST(MailSourceLoad, ACancelDuringEveryPassEndsTheLoadWithNoStore) {
    TempDir tmp;
    const fs::path root = tmp.path();
    // Exports among plain folders: the classifier reads the whole tree.
    for (const char* dir : {"a/a1", "b/b1/b2", ".hidden/h1"})
        fs::create_directories(root / "Walk" / dir);
    buildExportTree((root / "Walk" / "c").string());
    // A library: its version directory decides.
    buildV2Library(root / "Lib", "V2");

    for (const char* chosen : {"Walk", "Lib"}) {
        SCOPED_TRACE(chosen);
        const std::string path = (root / chosen).string();
        CancelProbe full(CancelProbe::AtPoll, 0);
        const MailSourceLoad loaded = loadMailSource(path, full.presenter, full.cancel);
        ASSERT_EQ(loaded.result, PopulateOk);
        // The first pass: the reports up to the store's own file path.
        const Journal& journal = *full.journal;
        ASSERT_EQ(full.count(L"setFilePath("), 2u);
        ASSERT_EQ(journal.front(), L"setFilePath(" + utf8ToWide(path) + L")");
        const auto populateStart =
            std::find(journal.begin() + 1, journal.end(), L"setFilePath(" + utf8ToWide(path) + L")");
        ASSERT_NE(populateStart, journal.end());
        const auto firstPassLabels =
            static_cast<int>(std::count_if(journal.begin(), populateStart,
                                           [](const std::wstring& e) { return e.rfind(L"setCurrentLabel(", 0) == 0; }));
        const auto firstPassPolls = static_cast<int>(std::count_if(
            journal.begin(), populateStart, [](const std::wstring& e) { return e.rfind(L"isCancelled(", 0) == 0; }));
        EXPECT_GE(firstPassLabels, std::string(chosen) == "Walk" ? 10 : 1);
        const int labels = static_cast<int>(full.labels().size());
        ASSERT_GT(labels, firstPassLabels);

        for (const auto trigger : {CancelProbe::AtLabel, CancelProbe::AtPoll}) {
            const int last = trigger == CancelProbe::AtLabel ? labels : firstPassPolls;
            for (int n = 1; n <= last; ++n) {
                SCOPED_TRACE((trigger == CancelProbe::AtLabel ? "at label " : "at poll ") + std::to_string(n));
                const bool inFirstPass = trigger == CancelProbe::AtPoll || n <= firstPassLabels;
                CancelProbe probe(trigger, n);
                const MailSourceLoad load = loadMailSource(path, probe.presenter, probe.cancel);
                EXPECT_EQ(load.result, PopulateCancelled);
                EXPECT_FALSE(load.store);
                ASSERT_TRUE(probe.cancelTookHold());
                if (inFirstPass) {
                    EXPECT_EQ(probe.labelsAfterCancel(), 0u);
                    EXPECT_EQ(probe.count(L"setFilePath("), 1u) << "no store was populated";
                    EXPECT_EQ(load.layout, MailSourceUnknown);
                } else {
                    EXPECT_EQ(load.layout, loaded.layout);
                    EXPECT_EQ(load.storeKind, loaded.storeKind);
                }
            }
        }
    }
}

// A store whose populate returns a given result or throws, and that records
// how it was populated and closed.
class ScriptedLoadStore : public AssetStoreBase {
public:
    ScriptedLoadStore(int32_t result, bool throws)
        : AssetStoreBase("/chosen", L"Apple Mail Database", StoreKindAppleMailMailbox),
          m_result(result),
          m_throws(throws) {}

    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override {
        populateArgs = {presenter.get(), cancel.get(), reserved.get(), createRoot, recurse};
        if (m_throws) throw std::runtime_error("unreadable");
        return m_result;
    }
    void closeStore(const std::shared_ptr<IProgressPresenter>& presenter,
                    const std::shared_ptr<void>& reserved) override {
        ++closeCalls;
        AssetStoreBase::closeStore(presenter, reserved);
    }
    bool supportsItemType(int32_t) override { return true; }

    struct Args {
        const void* presenter = nullptr;
        const void* cancel = nullptr;
        const void* reserved = nullptr;
        bool createRoot = true;
        bool recurse = false;
    } populateArgs;
    int closeCalls = 0;

private:
    int32_t m_result;
    bool m_throws;
};

TEST(MailSourceLoad, OnlyALoadedStoreIsHandedOutAndEveryOtherIsClosed) {
    enum Maker { Gives, GivesNone, Throws };
    const struct {
        const char* label;
        Maker maker;
        int32_t populateResult;
        bool populateThrows;
        int32_t result;
        int closeCalls;
    } cases[] = {
        {"loaded", Gives, PopulateOk, false, PopulateOk, 0},
        {"cancelled", Gives, PopulateCancelled, false, PopulateCancelled, 1},
        {"failed", Gives, PopulateFailed, false, PopulateFailed, 1},
        {"populate throws", Gives, PopulateOk, true, PopulateFailed, 1},
        {"maker gives no store", GivesNone, PopulateOk, false, PopulateFailed, 0},
        {"maker throws", Throws, PopulateOk, false, PopulateFailed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto store = std::make_shared<ScriptedLoadStore>(c.populateResult, c.populateThrows);
        auto presenter = std::make_shared<RecordingPresenter>();
        auto cancel = std::make_shared<RecordingCancel>();
        std::string askedFor;
        const MailSourceLoad load = loadMailSource("/chosen", presenter, cancel, [&](const std::string& path) {
            askedFor = path;
            if (c.maker == Throws) throw std::runtime_error("classification failed");
            MailSourceChoice choice;
            choice.layout = MailSourceMailboxExport;
            if (c.maker == Gives) choice.store = store;
            return choice;
        });
        EXPECT_EQ(askedFor, "/chosen");
        EXPECT_EQ(load.result, c.result);
        EXPECT_EQ(load.layout, c.maker == Throws ? MailSourceUnknown : MailSourceMailboxExport);
        EXPECT_EQ(load.storeKind, c.maker == Gives ? StoreKindAppleMailMailbox : StoreKindAppleMailLibrary);
        EXPECT_EQ(store->closeCalls, c.closeCalls);
        if (c.result == PopulateOk) {
            EXPECT_EQ(load.store, store);
        } else {
            EXPECT_FALSE(load.store);
            EXPECT_EQ(store.use_count(), 1) << "nothing but the test holds a store that did not load";
        }
        if (c.maker == Gives) {
            EXPECT_EQ(store->populateArgs.presenter, presenter.get());
            EXPECT_EQ(store->populateArgs.cancel, cancel.get());
            EXPECT_EQ(store->populateArgs.reserved, nullptr);
            EXPECT_FALSE(store->populateArgs.createRoot);
            EXPECT_TRUE(store->populateArgs.recurse);
        }
    }
}

}  // namespace
}  // namespace QuorvelMIMEEngineCommon
