#include "engine/model/UnreadablePathsInTree.h"

#include "tests/support/EngineDoubles.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;

// Notes at the root, in a leaf, below a folder without any, and on siblings
// come back all of them, in tree order: a folder's own before its children's,
// each child's subtree whole before the next child.
TEST(UnreadablePathsInTree, GathersEveryNoteOfTheTreeInTreeOrder) {
    auto store = ScriptedStore::create();
    store->populate(nullptr, nullptr, nullptr, false, true);
    const auto root = store->root();
    const auto mail = root->addChild(L"Mail", FolderTypeGeneric);
    const auto work = mail->addChild(L"Work");
    const auto old = work->addChild(L"Old");
    const auto archive = root->addChild(L"Archive", FolderTypeGeneric);
    root->addChild(L"Inbox");
    old->noteUnreadable({"/m/Work/Old/Q1", "Permission denied"});
    root->noteUnreadable({"/m/Locked", "Permission denied"});
    archive->noteUnreadable({"/m/Archive", "Input/output error"});
    mail->noteUnreadable({"/m/Mail/a", "Permission denied"});
    root->noteUnreadable({"/m/Loop", "Too many levels of symbolic links"});
    old->noteUnreadable({"/m/Work/Old/Q2", "Permission denied"});

    const std::vector<UnreadablePath> expected = {
        {"/m/Locked", "Permission denied"},      {"/m/Loop", "Too many levels of symbolic links"},
        {"/m/Mail/a", "Permission denied"},      {"/m/Work/Old/Q1", "Permission denied"},
        {"/m/Work/Old/Q2", "Permission denied"}, {"/m/Archive", "Input/output error"},
    };
    EXPECT_EQ(unreadablePathsInTree(root), expected);
    EXPECT_EQ(unreadablePathsInTree(work), (std::vector<UnreadablePath>{expected[3], expected[4]}));
    EXPECT_TRUE(unreadablePathsInTree(root->children().back()).empty());
    EXPECT_TRUE(unreadablePathsInTree(nullptr).empty());
}
