#include "engine/model/AssetFolderBase.h"
#include "engine/model/AssetStoreBase.h"

#include "tests/support/EngineDoubles.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;

namespace {

std::vector<std::wstring> namesOf(const std::vector<std::shared_ptr<IAssetFolder>>& folders) {
    std::vector<std::wstring> names;
    for (const auto& f : folders) {
        names.push_back(f->name());
    }
    return names;
}

}  // namespace

TEST(FolderBase, NamesAndDisplayPaths) {
    auto store = ScriptedStore::create(L"Store");
    // A folder made with an empty name takes the last element of its path.
    auto mails =
        std::make_shared<RecordingTargetFolder>(L"", "/x/Mails", FolderTypeGeneric, store->selfLink(), nullptr);
    EXPECT_EQ(mails->name(), L"Mails");
    EXPECT_EQ(mails->displayPath(), L"Store\\Mails");
    EXPECT_EQ(mails->folderType(), FolderTypeGeneric);
    EXPECT_FALSE(mails->touched());

    auto inbox = store->root()->addChild(L"Inbox");
    auto work = inbox->addChild(L"Work");
    EXPECT_EQ(work->displayPath(), L"Store\\Root\\Inbox\\Work");
    EXPECT_EQ(work->parent(), inbox);
    EXPECT_EQ(work->store(), store);
    EXPECT_EQ(work->mutableStore(), store);
    EXPECT_EQ(store->root()->parent(), nullptr);

    // The display path keeps every character of a name as it was given, even
    // one that is no valid character (a lone surrogate, a value past U+10FFFF).
    const std::wstring odds = std::wstring(L"Odd \u00E4 \U0001F600 ") + static_cast<wchar_t>(0xD800) +
                              static_cast<wchar_t>(0x110000) + static_cast<wchar_t>(-1);
    EXPECT_EQ(inbox->addChild(odds)->displayPath(), L"Store\\Root\\Inbox\\" + odds);

    // Invalid UTF-8 in a path shows as U+FFFD; the path keeps its bytes.
    auto odd =
        std::make_shared<RecordingTargetFolder>(L"", "/x/bad\xFF", FolderTypeGeneric, store->selfLink(), nullptr);
    EXPECT_EQ(odd->name(), L"bad\uFFFD");
    EXPECT_EQ(odd->path(), "/x/bad\xFF");
}

TEST(FolderBase, ChildLookupAndRemoval) {
    auto store = ScriptedStore::create();
    auto root = store->root();
    root->addChild(L"Inbox");
    root->addChild(L"Sent");
    root->addChild(L"Drafts");

    EXPECT_EQ(root->findChildFolder(L"INBOX")->name(), L"Inbox");
    EXPECT_TRUE(root->touched());
    EXPECT_EQ(root->findChildFolder(L"Inbox "), nullptr);
    EXPECT_EQ(root->findChild(L"sent")->name(), L"Sent");
    EXPECT_EQ(root->childCount(), 3);

    EXPECT_TRUE(root->removeChildFolder(L"SENT"));
    EXPECT_FALSE(root->removeChildFolder(L"Sent"));
    EXPECT_EQ(namesOf(root->children()), (std::vector<std::wstring>{L"Inbox", L"Drafts"}));
    EXPECT_EQ(root->mutableChildren().size(), 2u);

    // The base makes no children and writes nothing.
    std::wstring name = L"New";
    EXPECT_EQ(root->AssetFolderBase::getOrCreateChildFolder(name, FolderTypeMail), nullptr);
    EXPECT_EQ(root->AssetFolderBase::writeAssetFile(nullptr, nullptr, nullptr, nullptr), WriteFailed);
}

TEST(FolderBase, AddChildFolderNeedsTheSameStoreAndAnOwnedParent) {
    auto store = ScriptedStore::create();
    auto other = ScriptedStore::create(L"Other");
    auto stranger = std::make_shared<ScriptedFolder>(L"Stranger", FolderTypeMail, other->selfLink(), nullptr);
    store->root()->addChildFolder(stranger);
    EXPECT_EQ(store->root()->childCount(), 0);
    EXPECT_EQ(stranger->parent(), nullptr);

    auto child = std::make_shared<ScriptedFolder>(L"Child", FolderTypeMail, store->selfLink(), nullptr);
    store->root()->addChildFolder(child);
    store->root()->addChildFolder(child);  // at most once
    EXPECT_EQ(store->root()->childCount(), 1);
    EXPECT_EQ(child->parent(), store->root());

    ScriptedFolder unowned(L"Unowned", FolderTypeMail, store->selfLink(), nullptr);
    auto orphan = std::make_shared<ScriptedFolder>(L"Orphan", FolderTypeMail, store->selfLink(), nullptr);
    EXPECT_THROW(unowned.addChildFolder(orphan), std::bad_weak_ptr);
}

TEST(FolderBase, WeakLinksReadEmptyOnceTheirObjectIsGone) {
    std::weak_ptr<IAssetFolder> watchedChild;
    std::shared_ptr<ScriptedFolder> kept;
    {
        auto store = ScriptedStore::create();
        auto inbox = store->root()->addChild(L"Inbox");
        kept = inbox->addChild(L"Work");
        watchedChild = inbox;
        inbox.reset();
        store->closeStore(nullptr, nullptr);
        EXPECT_TRUE(watchedChild.expired());  // a closed store's tree is freed
        EXPECT_EQ(kept->parent(), nullptr);
        EXPECT_EQ(kept->store(), store);
    }
    EXPECT_EQ(kept->store(), nullptr);
    EXPECT_EQ(kept->mutableStore(), nullptr);
    EXPECT_EQ(kept->displayPath(), L"Source\\Root\\Inbox\\Work");

    // A folder without parent cannot be made once its store is gone.
    std::weak_ptr<IAssetStoreMutable> gone;
    {
        auto store = ScriptedStore::create();
        gone = store->selfLink();
    }
    EXPECT_THROW(ScriptedFolder(L"Late", FolderTypeMail, gone, nullptr), std::runtime_error);
}

TEST(StoreBase, DefaultsAndClosing) {
    auto store = std::make_shared<ScriptedStore>("/lib", L"Library", StoreKindAppleMailLibrary);
    EXPECT_EQ(store->name(), L"Library");
    EXPECT_EQ(store->path(), "/lib");
    EXPECT_EQ(store->storeKind(), StoreKindAppleMailLibrary);
    EXPECT_FALSE(store->isLoaded());
    EXPECT_EQ(store->rootFolder(), nullptr);

    store->populate(nullptr, nullptr, nullptr, false, true);
    EXPECT_TRUE(store->isLoaded());
    EXPECT_EQ(store->rootFolder(), store->mutableRootFolder());
    try {
        store->folderForType(FolderTypeMail);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Not implemented.");
    }
    store->closeStore(nullptr, nullptr);
    store->closeStore(nullptr, nullptr);
    EXPECT_FALSE(store->isLoaded());
    EXPECT_EQ(store->rootFolder(), nullptr);

    ScriptedStore unowned("/lib", L"Library", StoreKindAppleMailLibrary);
    EXPECT_THROW(unowned.selfLink(), std::bad_weak_ptr);
}

TEST(FolderBase, LookupsFollowEveryAddAndRemoval) {
    // A source tree may hold siblings whose names differ only in case (a
    // case-sensitive disk): the first in child order answers, and after its
    // removal the next one.
    auto store = ScriptedStore::create();
    auto root = store->root();
    auto first = root->addChild(L"Inbox");
    root->addChild(L"Sent");
    auto second = root->addChild(L"INBOX");
    EXPECT_EQ(root->findChildFolder(L"inbox"), first);
    EXPECT_TRUE(root->removeChildFolder(L"iNbOx"));
    EXPECT_EQ(root->findChildFolder(L"inbox"), second);
    root->addChildFolder(first);  // back, now after the others
    EXPECT_EQ(namesOf(root->children()), (std::vector<std::wstring>{L"Sent", L"INBOX", L"Inbox"}));
    EXPECT_EQ(root->findChildFolder(L"Inbox"), second);
    EXPECT_TRUE(root->removeChildFolder(L"INBOX"));
    EXPECT_TRUE(root->removeChildFolder(L"INBOX"));
    EXPECT_FALSE(root->removeChildFolder(L"INBOX"));
    EXPECT_EQ(root->findChildFolder(L"Inbox"), nullptr);
    EXPECT_EQ(namesOf(root->children()), (std::vector<std::wstring>{L"Sent"}));

    // One folder attached below two parents of its store is found in both;
    // removed from one, it stays in the other.
    auto a = root->addChild(L"A", FolderTypeGeneric);
    auto b = root->addChild(L"B", FolderTypeGeneric);
    auto shared = a->addChild(L"Shared");
    b->addChildFolder(shared);
    b->addChildFolder(shared);
    EXPECT_EQ(b->childCount(), 1);
    EXPECT_TRUE(b->removeChildFolder(L"shared"));
    EXPECT_EQ(b->findChildFolder(L"Shared"), nullptr);
    EXPECT_EQ(a->findChildFolder(L"SHARED"), shared);
}

TEST(FolderBase, ANameComesFreeWhenItsTargetFolderIsRemovedOrUnmapped) {
    auto source = ScriptedStore::create();
    std::vector<std::shared_ptr<ScriptedFolder>> inboxes;
    for (const wchar_t* name : {L"Inbox", L"inbox", L"INBOX", L"InBox", L"iNBOX", L"inBOX"}) {
        inboxes.push_back(source->root()->addChild(name));
    }
    auto target = RecordingTargetStore::create();
    const auto nameFor = [&](std::size_t i) {
        const auto folder = target->folderForSource(inboxes[i]);
        return folder ? folder->name() : L"(none)";
    };
    EXPECT_EQ(nameFor(0), L"Inbox");
    EXPECT_EQ(nameFor(1), L"inbox (1)");
    EXPECT_EQ(nameFor(2), L"INBOX (2)");
    EXPECT_EQ(nameFor(3), L"InBox (3)");

    // Removed, its name and its number serve the next source folder.
    EXPECT_TRUE(target->root()->removeChildFolder(L"INBOX (1)"));
    EXPECT_EQ(nameFor(4), L"iNBOX (1)");
    EXPECT_TRUE(target->root()->removeChildFolder(L"inbox"));
    EXPECT_EQ(nameFor(5), L"inBOX");
    // Mapping again finds each one's own folder.
    EXPECT_EQ(nameFor(2), L"INBOX (2)");
    EXPECT_EQ(nameFor(4), L"iNBOX (1)");

    // A folder that no longer holds a source is taken by the next one.
    target->root()->findChildFolder(L"INBOX (2)")->setMappedSource(nullptr);
    auto late = source->root()->addChild(L"INBOX");
    const auto lateTarget = target->folderForSource(late);
    ASSERT_NE(lateTarget, nullptr);
    EXPECT_EQ(lateTarget->name(), L"INBOX (2)");
    EXPECT_EQ(target->root()->childCount(), 4);
}
