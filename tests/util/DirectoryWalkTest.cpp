#include "util/DirectoryWalk.h"

#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace QuorvelMIMEEngineCommon;
using brindlemark::testsupport::TempDirTest;
namespace fs = boost::filesystem;

namespace {

class LeadsBackUpTest : public TempDirTest {
protected:
    // The entry of directory named name, as a walk lists it.
    static fs::directory_entry entryOf(const fs::path& directory, const std::string& name) {
        for (fs::directory_iterator it(directory), end; it != end; ++it) {
            if (it->path().filename() == name) return *it;
        }
        ADD_FAILURE() << "no entry " << name << " in " << directory;
        return fs::directory_entry(directory / name);
    }
};

}  // namespace

// Links in top/a/b, reached through the walked path top/a/b: each leads back
// up when it leads to b, a, top or a directory above them, by any spelling.
TEST_F(LeadsBackUpTest, ALinkToTheDirectoryHoldingItOrAboveLeadsBackUp) {
    const fs::path top = tmp.path() / "top";
    const fs::path b = top / "a" / "b";
    fs::create_directories(b / "child");
    fs::create_directories(top / "a" / "sibling");
    fs::create_directories(top / "elsewhere");
    std::ofstream(b.string() + "/file") << "not a directory\n";
    const struct {
        const char* name;
        std::string target;
        bool backUp;
    } cases[] = {
        {"self", ".", true},
        {"parent", "..", true},
        {"grandparent", "../..", true},
        {"absoluteTop", top.string(), true},
        {"theRoot", "/", true},
        {"aboveTheStart", tmp.path().string(), true},
        {"selfRoundabout", "../../a/b", true},
        {"down", "child", false},
        {"sibling", "../sibling", false},
        {"elsewhere", "../../elsewhere", false},
        {"toAFile", "file", false},
        {"nowhere", "gone", false},
    };
    for (const auto& c : cases) {
        fs::create_symlink(c.target, b / c.name);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk::leadsBackUp(entryOf(b, c.name)), c.backUp);
    }
    // A directory, and a file, are no links.
    EXPECT_FALSE(walk::leadsBackUp(entryOf(b, "child")));
    EXPECT_FALSE(walk::leadsBackUp(entryOf(b, "file")));
    // The status a walk reads of a link back up says nothing is there.
    EXPECT_EQ(walk::entryStatus(entryOf(b, "parent")).type(), fs::file_not_found);
    EXPECT_EQ(walk::entryStatus(entryOf(b, "sibling")).type(), fs::directory_file);
}

// A directory reached through a link (walked/in -> real/deep/in): a link in it
// back up leads back up whether ".." is its real parent (real/deep) or the
// directory above it on the walked path (walked).
TEST_F(LeadsBackUpTest, BothTheWalkedPathAndTheRealPathCount) {
    const fs::path real = tmp.path() / "real" / "deep" / "in";
    const fs::path walked = tmp.path() / "walked";
    fs::create_directories(real);
    fs::create_directories(walked);
    fs::create_symlink(real, walked / "in");
    fs::create_symlink("..", real / "up");                    // real/deep, above it on the real path only
    fs::create_symlink(walked, real / "toWalked");            // above it on the walked path only
    fs::create_symlink(tmp.path() / "real", real / "other");  // above it on the real path only
    const fs::path in = walked / "in";
    EXPECT_TRUE(walk::leadsBackUp(entryOf(in, "up")));
    EXPECT_TRUE(walk::leadsBackUp(entryOf(in, "toWalked")));
    EXPECT_TRUE(walk::leadsBackUp(entryOf(in, "other")));
    // The link that led the walk there is none: it leads down.
    EXPECT_FALSE(walk::leadsBackUp(entryOf(walked, "in")));
}

// The folder a walk starts from, top/lib/Mail, spelled through top/Ext/.. or
// through the link top/u/alias -> top/lib: links in it are judged on its real
// path. A link to a directory the spelling passes through (Ext, u) leads to
// other mail; a link to a directory that holds the folder leads back up.
// Without a start, the path is the walked path up to its first "..".
TEST_F(LeadsBackUpTest, TheStartOfTheWalkIsJudgedOnItsRealPath) {
    const fs::path top = tmp.path() / "top";
    const fs::path mail = top / "lib" / "Mail";
    fs::create_directories(mail);
    fs::create_directories(top / "Ext");
    fs::create_directories(top / "u");
    fs::create_symlink(top / "lib", top / "u" / "alias");
    const struct {
        const char* name;
        fs::path target;
        bool backUp;
    } cases[] = {
        {"ext", top / "Ext", false}, {"u", top / "u", false}, {"self", mail, true},
        {"lib", top / "lib", true},  {"top", top, true},
    };
    for (const auto& c : cases)
        fs::create_symlink(c.target, mail / c.name);

    for (const fs::path& spelled : {top / "Ext" / ".." / "lib" / "Mail", top / "u" / "alias" / "Mail"}) {
        const walk::WalkStart start(spelled);
        for (const auto& c : cases) {
            SCOPED_TRACE(spelled.string() + " " + c.name);
            EXPECT_EQ(walk::leadsBackUp(entryOf(spelled, c.name)), c.backUp);
        }
    }
    const fs::path dotDot = top / "Ext" / ".." / "lib" / "Mail";
    ASSERT_EQ(walk::WalkStart::current(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("no start ") + c.name);
        EXPECT_EQ(walk::leadsBackUp(entryOf(dotDot, c.name)), c.backUp);
    }
}
