#include "engine/model/AssetStoreBase.h"

#include "tests/support/EngineDoubles.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;

namespace {

struct Mapping {
    std::shared_ptr<ScriptedStore> source = ScriptedStore::create();
    std::shared_ptr<RecordingTargetStore> target = RecordingTargetStore::create(L"Mails");

    std::shared_ptr<IAssetFolderMutable> map(const std::shared_ptr<IAssetFolder>& folder) {
        return target->folderForSource(folder);
    }
};

std::vector<std::wstring> childNames(const std::shared_ptr<IAssetFolder>& folder) {
    std::vector<std::wstring> names;
    for (const auto& c : folder->children()) {
        names.push_back(c->name());
    }
    return names;
}

}  // namespace

TEST(MirrorFolderPath, RebuildsTheSourcePathBelowTheTargetRoot) {
    Mapping m;
    auto account = m.source->root()->addChild(L"Account", FolderTypeGeneric);
    auto inbox = account->addChild(L"Inbox");
    auto work = inbox->addChild(L"Work");
    auto sent = account->addChild(L"Sent");

    auto workTarget = m.map(work);
    ASSERT_NE(workTarget, nullptr);
    EXPECT_EQ(workTarget->displayPath(), L"Mails\\target\\Account\\Inbox\\Work");
    EXPECT_EQ(workTarget->path(), "/target/Account/Inbox/Work");
    EXPECT_EQ(workTarget->folderType(), FolderTypeMail);

    // The same source folder maps to the same target folder object again.
    EXPECT_EQ(m.map(work), workTarget);
    // Two folders of one account share the account's target folder.
    auto sentTarget = m.map(sent);
    EXPECT_EQ(sentTarget->parent(), workTarget->parent()->parent());
    EXPECT_EQ(childNames(m.target->root()), (std::vector<std::wstring>{L"Account"}));
    EXPECT_EQ(childNames(sentTarget->parent()), (std::vector<std::wstring>{L"Inbox", L"Sent"}));
    // The source store's root maps to the target root itself.
    EXPECT_EQ(m.map(m.source->root()), m.target->root());
}

TEST(MirrorFolderPath, TwoSourceFoldersNeverShareATargetFolder) {
    Mapping m;
    auto root = m.source->root();
    auto q1 = root->addChild(L"Customer Correspondence 2019 - Quarter 1");
    auto q2 = root->addChild(L"Customer Correspondence 2019 - Quarter 2");
    auto upper = root->addChild(L"INBOX");
    auto lower = root->addChild(L"Inbox");

    auto t1 = m.map(q1);
    auto t2 = m.map(q2);
    ASSERT_TRUE(t1 && t2);
    EXPECT_NE(t1, t2);
    EXPECT_EQ(t1->name(), L"Customer Correspondence 2019 - Q...");
    EXPECT_EQ(t2->name(), L"Customer Correspondence 2019 - Q... (1)");
    EXPECT_EQ(t2->path(), "/target/Customer Correspondence 2019 - Q... (1)");
    auto t3 = m.map(upper);
    auto t4 = m.map(lower);
    EXPECT_EQ(t4->name(), L"Inbox (1)");
    EXPECT_NE(t3, t4);

    // Each keeps its own target on every later mapping, in any order.
    EXPECT_EQ(m.map(q2), t2);
    EXPECT_EQ(m.map(q1), t1);
    EXPECT_EQ(m.map(lower), t4);

    // Below two different parents the same name is no conflict.
    auto a = root->addChild(L"A", FolderTypeGeneric)->addChild(L"Inbox");
    auto b = root->addChild(L"B", FolderTypeGeneric)->addChild(L"Inbox");
    EXPECT_EQ(m.map(a)->name(), L"Inbox");
    EXPECT_EQ(m.map(b)->name(), L"Inbox");
    EXPECT_NE(m.map(a), m.map(b));
}

TEST(MirrorFolderPath, EmptyResults) {
    Mapping m;
    auto inbox = m.source->root()->addChild(L"Inbox", FolderTypeMail);
    EXPECT_EQ(mirrorFolderPath(nullptr, m.target->root()), nullptr);
    EXPECT_EQ(mirrorFolderPath(inbox, nullptr), nullptr);

    // A level whose name is taken by a child of a type that does not fit
    // (made outside any mapping, so it belongs to no source folder).
    std::wstring people = L"People";
    ASSERT_NE(m.target->root()->getOrCreateChildFolder(people, FolderTypeMail), nullptr);
    auto contacts = m.source->root()->addChild(L"People", FolderTypeContacts);
    EXPECT_EQ(m.map(contacts), nullptr);

    // A source folder that is not below its store's root (its chain is cut).
    auto loose = std::make_shared<ScriptedFolder>(L"Loose", FolderTypeMail, m.source->selfLink(), nullptr);
    EXPECT_EQ(m.map(loose), nullptr);

    // A source whose store is gone.
    std::shared_ptr<ScriptedFolder> orphan;
    {
        auto gone = ScriptedStore::create();
        orphan = gone->root()->addChild(L"Orphan");
    }
    EXPECT_EQ(m.map(orphan), nullptr);

    // A target store that was never populated has no root.
    auto unpopulated = std::make_shared<RecordingTargetStore>("/t", L"T", StoreKindEml);
    EXPECT_EQ(unpopulated->folderForSource(inbox), nullptr);
}
