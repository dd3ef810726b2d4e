/*
 * Tests the TreeNode tree: child lists in which hidden (not live) children are skipped by indexed
 * queries, parent links kept through insertion and removal, cached live rows, descendant checks
 * and the minimum cover of a node set. Each node wraps a FolderNodeData made from a new child of a
 * ScriptedStore's root, so the store's own hierarchy stays flat and the tree shape comes only from
 * TreeNode calls. The Family fixture builds root with a, b and c, and a1 under a.
 */
#include "app/tree/TreeNode.h"

#include "tests/support/EngineDoubles.h"

#include <gtest/gtest.h>

using namespace brindlemark::app;
using namespace brindlemark::testsupport;

namespace {

// Each call adds a new child with the given name under the store's root and wraps its data in a
// fresh TreeNode.
TreeNodePtr node(const std::shared_ptr<ScriptedStore>& store, const std::wstring& name) {
    return TreeNode::treeNodeWithData(std::make_shared<FolderNodeData>(store->root()->addChild(name)));
}

struct Family {
    // Declared first because the node initialisers below use it, and members initialise in
    // declaration order.
    std::shared_ptr<ScriptedStore> store = ScriptedStore::create();
    TreeNodePtr root = node(store, L"root");
    TreeNodePtr a = node(store, L"a");
    TreeNodePtr b = node(store, L"b");
    TreeNodePtr c = node(store, L"c");
    TreeNodePtr a1 = node(store, L"a1");

    Family() {
        root->insertChildren({a, b, c}, 0);
        a->addChild(a1);
    }
};

TEST(TreeNode, ChildQueriesSeeLiveChildrenOnlyAndAllChildrenSeesEvery) {
    Family f;
    f.b->setIsLive(false);
    EXPECT_EQ(f.root->numberOfChildren(), 2u);
    EXPECT_EQ(f.root->childAtIndex(0), f.a.get());
    EXPECT_EQ(f.root->childAtIndex(1), f.c.get());
    EXPECT_EQ(f.root->childAtIndex(2), nullptr);
    EXPECT_EQ(f.root->children(), (TreeNodeList{f.a, f.c}));
    // children() and allchildren() differ only by the hidden b. indexOfChild counts hidden
    // children too, so c is at 2, not 1. indexOfChildIdenticalTo looks only at direct children, so
    // the grandchild a1 is NotFound.
    EXPECT_EQ(f.root->allchildren(), (TreeNodeList{f.a, f.b, f.c}));
    EXPECT_EQ(f.root->indexOfChild(f.c.get()), 2u);
    EXPECT_EQ(f.root->indexOfChildIdenticalTo(f.a1.get()), TreeNode::NotFound);
    EXPECT_EQ(f.root->firstChild(), f.a.get());
    EXPECT_EQ(f.root->lastChild(), f.c.get());
    EXPECT_EQ(f.c->firstChild(), nullptr);
    EXPECT_EQ(f.c->lastChild(), nullptr);
}

// The live rows answer after each change, read between the changes (the
// answers are kept between changes, so a stale one would show here).
TEST(TreeNode, LiveRowsFollowEveryInsertionRemovalAndHiding) {
    Family f;
    // Reads liveRow for every child in full order, hidden ones included, so a hidden child shows
    // up as NotFound in its slot.
    auto rowsOf = [&](const TreeNodePtr& parent) {
        std::vector<std::size_t> rows;
        for (const auto& child : parent->allchildren())
            rows.push_back(child->liveRow());
        return rows;
    };
    using Rows = std::vector<std::size_t>;
    constexpr std::size_t gone = TreeNode::NotFound;
    EXPECT_EQ(rowsOf(f.root), (Rows{0, 1, 2}));
    f.a->setIsLive(false);
    EXPECT_EQ(rowsOf(f.root), (Rows{gone, 0, 1}));
    EXPECT_EQ(f.root->childAtIndex(0), f.b.get());
    auto d = node(f.store, L"d");
    f.root->insertChild(d, 0);
    // d goes in at 0, before the hidden a, and takes live row 0; b and c shift to 1 and 2.
    EXPECT_EQ(rowsOf(f.root), (Rows{0, gone, 1, 2}));
    EXPECT_EQ(f.root->numberOfChildren(), 3u);
    f.a->setIsLive(true);
    f.c->setIsLive(false);
    EXPECT_EQ(rowsOf(f.root), (Rows{0, 1, 2, gone}));
    EXPECT_EQ(f.root->childAtIndex(2), f.b.get());
    EXPECT_EQ(f.root->childAtIndex(3), nullptr);
    f.root->removeChild(f.b.get());
    EXPECT_EQ(rowsOf(f.root), (Rows{0, 1, gone}));
    EXPECT_EQ(f.b->liveRow(), gone);  // no parent now
    f.root->removeAllChildren();
    EXPECT_EQ(f.root->numberOfChildren(), 0u);
    EXPECT_EQ(f.root->childAtIndex(0), nullptr);

    // A node listed by two parents: its row is the one in the parent it names.
    auto other = node(f.store, L"other");
    auto shared = node(f.store, L"shared");
    f.root->insertChildren({f.a, shared}, 0);
    EXPECT_EQ(shared->liveRow(), 1u);
    // Inserting shared into other does not drop it from root, which still lists it at 1, but its
    // liveRow now answers for other, where it is row 0.
    other->insertChildren({shared}, 0);
    EXPECT_EQ(f.root->childAtIndex(1), shared.get());
    EXPECT_EQ(shared->liveRow(), 0u);
    f.a->setIsLive(false);
    EXPECT_EQ(f.root->childAtIndex(0), shared.get());
    EXPECT_EQ(other->numberOfChildren(), 1u);
    // Hiding shared takes it out of the live counts of both parents at once.
    shared->setIsLive(false);
    EXPECT_EQ(f.root->numberOfChildren(), 0u);
    EXPECT_EQ(other->numberOfChildren(), 0u);
}

TEST(TreeNode, InsertingAndRemovingKeepsOrderAndParentLinks) {
    Family f;
    auto d = node(f.store, L"d");
    auto e = node(f.store, L"e");
    // Inserting at 1 places the pair, in order, before b, and each gets root as its parent.
    f.root->insertChildren({d, e}, 1);
    EXPECT_EQ(f.root->allchildren(), (TreeNodeList{f.a, d, e, f.b, f.c}));
    EXPECT_EQ(e->nodeParent(), f.root.get());

    d->removeFromParent();
    EXPECT_EQ(d->nodeParent(), nullptr);
    f.root->removeChild(f.a1.get());  // not a child of root: nothing happens
    EXPECT_EQ(f.root->allchildren(), (TreeNodeList{f.a, e, f.b, f.c}));
    EXPECT_EQ(f.a1->nodeParent(), f.a.get());

    // Clearing a's children also clears a1's parent link.
    f.a->removeAllChildren();
    EXPECT_EQ(f.a1->nodeParent(), nullptr);
    EXPECT_EQ(f.a->numberOfChildren(), 0u);
}

TEST(TreeNode, AChildThatOutlivesItsParentForgetsIt) {
    TreeNodePtr child;
    {
        Family f;
        // a1 outlives the fixture; once root and a are destroyed, its parent must read as null.
        child = f.a1;
    }
    EXPECT_EQ(child->nodeParent(), nullptr);
}

TEST(TreeNode, DescendantTestsAndMinimumCover) {
    Family f;
    // A node counts as its own descendant.
    EXPECT_TRUE(f.a1->isDescendantOfNode(f.a1.get()));
    EXPECT_TRUE(f.a1->isDescendantOfNode(f.root.get()));
    EXPECT_FALSE(f.a->isDescendantOfNode(f.a1.get()));
    EXPECT_TRUE(f.a1->isDescendantOfNodeInArray({f.b.get(), f.a.get()}));
    EXPECT_FALSE(f.a1->isDescendantOfNodeInArray({f.b.get(), f.c.get()}));

    using Nodes = std::vector<TreeNode*>;
    // a1 is dropped because a is present, root covers every node, the unrelated c and a1 both
    // stay, and an empty input gives an empty cover.
    EXPECT_EQ(TreeNode::minimumNodeCoverFromNodesInArray({f.a1.get(), f.b.get(), f.a.get()}),
              (Nodes{f.a.get(), f.b.get()}));
    EXPECT_EQ(TreeNode::minimumNodeCoverFromNodesInArray({f.a1.get(), f.root.get(), f.c.get()}), (Nodes{f.root.get()}));
    EXPECT_EQ(TreeNode::minimumNodeCoverFromNodesInArray({f.c.get(), f.a1.get()}), (Nodes{f.c.get(), f.a1.get()}));
    EXPECT_TRUE(TreeNode::minimumNodeCoverFromNodesInArray({}).empty());
}

}  // namespace
