#include "engine/applemail/AppleMailLayout.h"
#include "engine/applemail/MailSourceClassifier.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/TempDir.h"
#include "util/Utf8.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace QuorvelMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;
using namespace brindlemark::testsupport;

class AppleMailLayoutTest : public TempDirTest {
protected:
    const fs::path& root = tmp.path();
};

TEST(AppleMailNames, UuidLikeVersionAndMessageNames) {
    EXPECT_TRUE(applemail::isUuidName("0B3D2A7C-1E4F-4A8B-9C0D-112233445566"));
    EXPECT_TRUE(applemail::isUuidName(uuidName(7)));
    // Length and two dashes alone make no UUID.
    EXPECT_FALSE(applemail::isUuidName("xxxxxxxx-xxxx-xxxx_xxxxxxxxxxxxxxxxx"));
    EXPECT_FALSE(applemail::isUuidName("0B3D2A7C-1E4F-4A8B-9C0D-11223344556"));
    EXPECT_FALSE(applemail::isUuidName("0B3D2A7C_1E4F-4A8B-9C0D-112233445566"));
    EXPECT_FALSE(applemail::isUuidName("0B3D2A7C-1E4F_4A8B-9C0D-112233445566"));

    EXPECT_EQ(applemail::libraryVersionNumber("V2"), 2u);
    EXPECT_EQ(applemail::libraryVersionNumber("V10"), 10u);
    EXPECT_EQ(applemail::libraryVersionNumber("v3"), 3u);
    for (const char* no : {"V1", "V0", "V", "V2a", "VV2", "X2", "V-2", "V99999999999999999999"}) {
        EXPECT_FALSE(applemail::libraryVersionNumber(no)) << no;
    }

    EXPECT_TRUE(applemail::isMessageFileName("1.emlx"));
    EXPECT_TRUE(applemail::isMessageFileName("2.partial.EMLX"));
    for (const char* no : {"._1.emlx", ".1.emlx", "3.emlxpart", ".DS_Store", "emlx", "1.emlx.txt"}) {
        EXPECT_FALSE(applemail::isMessageFileName(no)) << no;
    }
    EXPECT_EQ(applemail::emlxBaseName("/x/Messages/1234.partial.emlx"), "1234");
    EXPECT_EQ(applemail::emlxBaseName("/x/Messages/1234.emlx"), "1234");
}

// A UUID-named directory is the standard text form only: Apple Mail names
// its message directories so, and a user's folder that merely has the same
// length and dashes in the same places is no such directory.
TEST(AppleMailNames, UuidNamesAreTheStandardFormOnly) {
    const struct {
        const char* name;
        bool uuid;
    } cases[] = {
        {"0B3D2A7C-1E4F-4A8B-9C0D-112233445566", true},
        {"0b3d2a7c-1e4f-4a8b-9c0d-11223344aabb", true},
        {"0b3d2a7c-1E4F-4a8b-9C0D-11223344AaBb", true},
        {"00000000-0000-0000-0000-000000000000", true},
        // Look-alikes of 36 characters with '-' as 9th and 14th character.
        {"Projects-2019-Final report drafts v2", false},
        {"Holidays-2019-Photos-from-the-trip-1", false},
        {"ABCDEFGH-IJKL-MNOP-QRST-UVWXYZ012345", false},
        // Near misses.
        {"0B3D2A7C-1E4F-4A8B-9C0D-11223344556G", false},       // a letter beyond F
        {"0B3D2A7C-1E4F-4A8B-9C0D-1122334455 6", false},       // a blank
        {"0B3D2A7C1-E4F-4A8B-9C0D-112233445566", false},       // first dash moved
        {"0B3D2A7C-1E4F-4A8B9-C0D-112233445566", false},       // third dash moved
        {"0B3D2A7C-1E4F-4A8B-9C0D112233445566-", false},       // last dash moved
        {"0B3D2A7C-1E4F-4A8B-9C0D-11223344556", false},        // 35 characters
        {"0B3D2A7C-1E4F-4A8B-9C0D-1122334455667", false},      // 37 characters
        {"{0B3D2A7C-1E4F-4A8B-9C0D-1122334455}", false},       // braces
        {"0B3D2A7C-1E4F-4A8B-9C0D-11223344556\u00e9", false},  // 36 characters, 37 bytes
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applemail::isUuidName(c.name), c.uuid) << c.name;
    }
}

TEST_F(AppleMailLayoutTest, HighestVersionDirectoryIsRead) {
    fs::create_directories(root / "V2" / "MailData");
    fs::create_directories(root / "V10" / "Acct");
    fs::create_directories(root / "V10" / "MailData");
    fs::create_directories(root / "V9" / "MailData");
    writeBytesFile(root / "V11", "a plain file is no library");
    fs::create_directories(root / "V12");  // empty: merely named so
    fs::create_directories(root / "V1" / "MailData");
    EXPECT_EQ(applemail::findLibraryVersionDirectory(root), root / "V10");
    // A version directory chosen itself is its own library.
    EXPECT_EQ(applemail::findLibraryVersionDirectory(root / "V9"), root / "V9");
    EXPECT_FALSE(applemail::findLibraryVersionDirectory(root / "V1"));
    EXPECT_FALSE(applemail::findLibraryVersionDirectory(root / "missing"));
}

// A directory named "V<n>" is a version directory only when it holds the
// "MailData" every library of the V2 layout and later keeps its index in;
// one merely named so is read as any folder.
TEST_F(AppleMailLayoutTest, WhatMakesAVersionDirectory) {
    const struct {
        const char* label;
        void (*build)(const fs::path& dir);
        bool version;
    } cases[] = {
        {"MailData", [](const fs::path& d) { fs::create_directories(d / "MailData"); }, true},
        {"MailData in other case", [](const fs::path& d) { fs::create_directories(d / "maildata"); }, true},
        {"MailData beside accounts",
         [](const fs::path& d) {
             fs::create_directories(d / "MailData");
             fs::create_directories(d / uuidName(1) / "INBOX.mbox");
         },
         true},
        {"account folder without MailData",
         [](const fs::path& d) { fs::create_directories(d / uuidName(1) / "INBOX.mbox"); }, false},
        {"a user's own folders",
         [](const fs::path& d) { writeBytesFile(d / "Correspondence" / "X.mbox" / "mbox", "From x\n"); }, false},
        {"account beside an export",
         [](const fs::path& d) {
             fs::create_directories(d / "Acct");
             writeBytesFile(d / "Other.mbox" / "mbox", "From x\n");
         },
         false},
        {"empty", [](const fs::path& d) { fs::create_directories(d); }, false},
        {"a file named MailData", [](const fs::path& d) { writeBytesFile(d / "MailData", "x"); }, false},
        {"dot directory only", [](const fs::path& d) { fs::create_directories(d / ".Spotlight"); }, false},
        {"an export's sub-mailboxes", [](const fs::path& d) { writeBytesFile(d / "Sub.mbox" / "mbox", "From x\n"); },
         false},
        {"sub-mailboxes nested beside their export",
         [](const fs::path& d) {
             writeBytesFile(d / "Sub.mbox" / "mbox", "From x\n");
             writeBytesFile(d / "Sub" / "Deep.mbox" / "mbox", "From x\n");
         },
         false},
        {"library mailboxes only", [](const fs::path& d) { fs::create_directories(d / "Top.imapmbox" / "Messages"); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path library = root / c.label;
        c.build(library / "V3");
        EXPECT_EQ(applemail::isLibraryVersionFolder(library / "V3"), c.version);
        EXPECT_EQ(applemail::findLibraryVersionDirectory(library).has_value(), c.version);
        EXPECT_EQ(applemail::findLibraryVersionDirectory(library / "V3").has_value(), c.version);
    }
    // Not named so, or not a directory: none.
    fs::create_directories(root / "Plain" / "MailData");
    EXPECT_FALSE(applemail::isLibraryVersionFolder(root / "Plain"));
    EXPECT_FALSE(applemail::isLibraryVersionFolder(root / "V4"));
    // A link back up named like one is none, whatever it leads to.
    fs::create_directories(root / "Up" / "MailData");
    fs::create_symlink(".", root / "Up" / "V5");
    EXPECT_FALSE(applemail::findLibraryVersionDirectory(root / "Up"));
}

// Of a library's version directories, the newest that holds a message is
// read, and the newest when none does: a library whose newest version
// directory Mail made empty on a new Mac, beside the older one restored with
// every message, is read from the older one.
TEST_F(AppleMailLayoutTest, TheNewestVersionDirectoryThatHoldsAMessageIsRead) {
    const auto account = [](const fs::path& version) { return makeLibraryVersionDirectory(version) / uuidName(1); };
    const auto message = [](const fs::path& messages) { writeEmlx(messages, "1", textMessage("m", "x")); };
    const struct {
        const char* label;
        void (*buildV10)(const fs::path& account);  // V10's account; V8 always holds a message
        const char* read;
    } cases[] = {
        {"the newest holds a message",
         [](const fs::path& a) { writeEmlx(makeV2Mailbox(a / "INBOX.mbox", uuidName(2)), "1", textMessage("m", "x")); },
         "V10"},
        {"a message in the newest's own Messages",
         [](const fs::path& a) { writeEmlx(makeV1Mailbox(a / "INBOX.mbox"), "1", textMessage("m", "x")); }, "V10"},
        {"the newest keeps mail in an mbox file",
         [](const fs::path& a) {
             writeBytesFile(a / "Saved.mbox" / "mbox", "From - Mon Jan 03 10:00:00 2005\nSubject: s\n\nb\n");
         },
         "V10"},
        {"an empty mailbox", [](const fs::path& a) { makeV2Mailbox(a / "INBOX.mbox", uuidName(2)); }, "V8"},
        {"an empty mbox file", [](const fs::path& a) { writeBytesFile(a / "Saved.mbox" / "mbox", ""); }, "V8"},
        {"only an attachment's message file",
         [](const fs::path& a) {
             writeEmlx(makeV2Mailbox(a / "INBOX.mbox", uuidName(2)).parent_path() / "Attachments" / "1" / "2", "1",
                       textMessage("m", "x"));
         },
         "V8"},
        {"only a dot-named companion",
         [](const fs::path& a) {
             writeBytesFile(makeV2Mailbox(a / "INBOX.mbox", uuidName(2)) / "._1.emlx", "AppleDouble");
         },
         "V8"},
        {"only a link to nowhere",
         [](const fs::path& a) {
             fs::create_symlink("/nonexistent/1.emlx", makeV2Mailbox(a / "INBOX.mbox", uuidName(2)) / "1.emlx");
         },
         "V8"},
        {"only Mail's own data in its MailData", [](const fs::path&) {}, "V8"},
        // A MailData that holds mail is no data of Mail's own: its mail is read.
        {"only a message in its MailData",
         [](const fs::path& a) {
             writeEmlx(makeV1Mailbox(a.parent_path() / "MailData" / "X.mbox"), "1", textMessage("m", "x"));
         },
         "V10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path library = root / c.label;
        const fs::path v10 = account(library / "V10");
        fs::create_directories(v10);
        c.buildV10(v10);
        message(makeV2Mailbox(account(library / "V8") / "INBOX.mbox", uuidName(3)));
        EXPECT_EQ(applemail::findLibraryVersionDirectory(library), library / c.read);
        EXPECT_EQ(applemail::holdsMessage(library / "V10"), std::string(c.read) == "V10");
    }
    // No version directory holds a message: the newest is read.
    const fs::path empty = root / "empty";
    fs::create_directories(account(empty / "V8") / "INBOX.mbox");
    fs::create_directories(account(empty / "V10") / "INBOX.mbox");
    EXPECT_EQ(applemail::findLibraryVersionDirectory(empty), empty / "V10");
}

TEST_F(AppleMailLayoutTest, MessagesDirectoriesDepthFirstSkippingAttachments) {
    const fs::path uuid = root / "INBOX.mbox" / uuidName(1);
    fs::create_directories(uuid / "Data" / "1" / "2" / "Messages" / "Messages");
    fs::create_directories(uuid / "Data" / "Messages");
    fs::create_directories(uuid / "Data" / "1" / "2" / "Attachments" / "4" / "Messages");
    fs::create_directories(uuid / "Data" / "attachments" / "Messages");
    writeBytesFile(uuid / "Data" / "9" / "Messages", "a file named Messages is no directory");

    std::vector<fs::path> dirs;
    collectMessagesDirectories(uuid, dirs);
    std::sort(dirs.begin(), dirs.end());
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0], uuid / "Data" / "1" / "2" / "Messages");
    EXPECT_EQ(dirs[1], uuid / "Data" / "Messages");

    dirs.clear();
    collectMessagesDirectories(root / "nowhere", dirs);
    EXPECT_TRUE(dirs.empty());
}

TEST_F(AppleMailLayoutTest, MessagesDirectoriesSurviveSymlinkLoopsAndUnreadableEntries) {
    const fs::path uuid = root / uuidName(1);
    fs::create_directories(uuid / "Data" / "a" / "Messages");
    fs::create_directories(uuid / "Data" / "b" / "Messages");
    fs::create_symlink(uuid / "Data", uuid / "Data" / "a" / "loop");  // a loop back up
    fs::create_symlink(uuid / "Data" / "b", uuid / "Data" / "c");     // a second way in
    fs::create_symlink(root / "gone", uuid / "Data" / "dangling");
    fs::create_directories(uuid / "Data" / "locked" / "Messages");
    fs::permissions(uuid / "Data" / "locked", fs::no_perms);

    std::vector<fs::path> dirs;
    collectMessagesDirectories(uuid, dirs);
    fs::permissions(uuid / "Data" / "locked", fs::owner_all);

    std::vector<std::string> names;
    for (const auto& d : dirs)
        names.push_back(d.parent_path().filename().string());
    std::sort(names.begin(), names.end());
    // Each real Messages directory once (b or its link c, whichever came
    // first); the locked one only when the test runs as root.
    names.erase(std::remove(names.begin(), names.end(), "locked"), names.end());
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "a");
    EXPECT_TRUE(names[1] == "b" || names[1] == "c");
}

struct ClassifyCase {
    const char* label;
    void (*build)(const fs::path& root);
    const char* chosen;  // relative to root
    std::int32_t expected;
};

const ClassifyCase kClassifyCases[] = {
    {"export", [](const fs::path& r) { writeBytesFile(r / "x.mbox" / "mbox", ""); }, "x.mbox", 0},
    {"v1 imap mailbox", [](const fs::path& r) { fs::create_directories(r / "Inbox.imapmbox" / "Messages"); },
     "Inbox.imapmbox", 1},
    {"v1 mailbox any case", [](const fs::path& r) { fs::create_directories(r / "Inbox.MBOX" / "messages"); },
     "Inbox.MBOX", 1},
    {"v2 mailbox", [](const fs::path& r) { fs::create_directories(r / "INBOX.mbox" / uuidName(3)); }, "INBOX.mbox", 2},
    // An "mbox" left by an upgrade beside the mailbox's messages is stale.
    {"stale mbox beside Messages",
     [](const fs::path& r) {
         writeBytesFile(r / "x.mbox" / "mbox", "");
         fs::create_directories(r / "x.mbox" / "Messages");
     },
     "x.mbox", 1},
    {"stale mbox beside a UUID directory",
     [](const fs::path& r) {
         writeBytesFile(r / "x.imapmbox" / "mbox", "");
         fs::create_directories(r / "x.imapmbox" / uuidName(3) / "Data" / "Messages");
     },
     "x.imapmbox", 2},
    {"mbox beside files named Messages and like a UUID",
     [](const fs::path& r) {
         writeBytesFile(r / "x.mbox" / "mbox", "");
         writeBytesFile(r / "x.mbox" / "Messages", "");
         writeBytesFile(r / "x.mbox" / uuidName(3), "");
     },
     "x.mbox", 0},
    {"mbox beside a folder only named like a UUID", [](const fs::path& r) { buildLookAlikeMailbox(r); }, "Work.mbox",
     0},
    {"upgraded older library", [](const fs::path& r) { buildUpgradedOlderLibrary(r / "Mail"); }, "Mail", 1},
    {"first V2 library's INBOX", [](const fs::path& r) { buildFirstV2Library(r / "Mail"); },
     "Mail/V2/000000C8-0000-4000-8000-000000182AB8/INBOX.mbox", 1},
    // A container an upgrade left: "mbox" (empty) and no messages of its own,
    // a library mailbox inside it, which decides; chosen itself or through
    // the folder that holds it.
    {"container in an older library", [](const fs::path& r) { buildMboxFileLibrary(r / "Mail", FixtureLayout::Older); },
     "Mail/IMAP-jdoe@imap.example.com/Archive.mbox", 1},
    {"container in a V2 library", [](const fs::path& r) { buildMboxFileLibrary(r / "Mail", FixtureLayout::V2); },
     "Mail/V2/0000012C-0000-4000-8000-000000244014/Archive.mbox", 2},
    {"container below a folder",
     [](const fs::path& r) {
         writeBytesFile(r / "F" / "Archive.mbox" / "mbox", "");
         fs::create_directories(r / "F" / "Archive.mbox" / "2019.mbox" / "Messages");
     },
     "F", 1},
    // An export holding nothing but exports is searched and stays one.
    {"export holding an export",
     [](const fs::path& r) {
         writeBytesFile(r / "X.mbox" / "mbox", "From x\n");
         writeBytesFile(r / "X.mbox" / "Y.mbox" / "mbox", "From y\n");
         fs::create_directories(r / "X.mbox" / "Plain" / "Messages");
     },
     "X.mbox", 0},
    // An export whose "mbox" holds messages stays one whatever lies inside
    // it: a library mailbox nested there is its child, not a library.
    {"export holding a library mailbox",
     [](const fs::path& r) {
         writeBytesFile(r / "Exports" / "A.mbox" / "mbox", "From a\n");
         writeBytesFile(r / "Exports" / "Projects.mbox" / "mbox", "From p\n");
         fs::create_directories(r / "Exports" / "Projects.mbox" / "Old.mbox" / "Messages");
     },
     "Exports", 0},
    {"export holding a V2 mailbox",
     [](const fs::path& r) {
         writeBytesFile(r / "Exports" / "Projects.mbox" / "mbox", "From p\n");
         fs::create_directories(r / "Exports" / "Projects.mbox" / "Old.mbox" / uuidName(4) / "Data" / "Messages");
     },
     "Exports", 0},
    // A container mailbox of neither shape is told by the mailboxes inside it.
    {"container mailbox holding a V2 mailbox",
     [](const fs::path& r) { fs::create_directories(r / "Archive.mbox" / "2019.mbox" / uuidName(5) / "Data"); },
     "Archive.mbox", 2},
    {"container mailbox holding an older mailbox",
     [](const fs::path& r) { fs::create_directories(r / "Archive.mbox" / "2019.mbox" / "Messages"); }, "Archive.mbox",
     1},
    {"mailbox holding nothing", [](const fs::path& r) { fs::create_directories(r / "Empty.mbox" / "x"); }, "Empty.mbox",
     4},
    {"rssmbox is not tested", [](const fs::path& r) { fs::create_directories(r / "F.rssmbox" / "Messages"); },
     "F.rssmbox", 4},
    {"older library", [](const fs::path& r) { buildOlderLibrary(r / "Mail"); }, "Mail", 1},
    {"v2 library below V2", [](const fs::path& r) { buildV2Library(r / "Mail", "V2"); }, "Mail", 2},
    {"folder of exports",
     [](const fs::path& r) {
         writeBytesFile(r / "Exports" / "A.mbox" / "mbox", "");
         writeBytesFile(r / "Exports" / "A" / "B.mbox" / "mbox", "");
     },
     "Exports", 0},
    {"library wins over an export met first",
     [](const fs::path& r) {
         // Whatever the directory order, the library mailbox decides.
         for (int i = 0; i < 8; ++i)
             writeBytesFile(r / "Mixed" / ("E" + std::to_string(i) + ".mbox") / "mbox", "");
         fs::create_directories(r / "Mixed" / "Acct" / "INBOX.mbox" / "Messages");
         for (int i = 8; i < 16; ++i)
             writeBytesFile(r / "Mixed" / ("E" + std::to_string(i) + ".mbox") / "mbox", "");
     },
     "Mixed", 1},
    {"plain file named like a mailbox",
     [](const fs::path& r) {
         writeBytesFile(r / "F" / "Work.mbox", "From x\n");
         writeBytesFile(r / "F" / "Work" / "Inner.mbox" / "mbox", "");
     },
     "F", 0},
    {"chosen plain file", [](const fs::path& r) { writeBytesFile(r / "a.mbox", "x"); }, "a.mbox", 4},
    {"missing", [](const fs::path&) {}, "nothing-here", 4},
    {"symlink loop",
     [](const fs::path& r) {
         fs::create_directories(r / "L" / "a");
         fs::create_symlink(r / "L", r / "L" / "a" / "up");
         fs::create_symlink(r / "L" / "a", r / "L" / "a" / "self");
     },
     "L", 4},
    // A link back up out of the chosen folder tells nothing of it.
    {"link up to a library mailbox above the chosen folder",
     [](const fs::path& r) {
         writeBytesFile(r / "F" / "A.mbox" / "mbox", "From a\n");
         fs::create_directories(r / "Lib.mbox" / "Messages");
         fs::create_symlink("..", r / "F" / "up");
     },
     "F", 0},
    {"symlink loop beside a mailbox",
     [](const fs::path& r) {
         fs::create_directories(r / "L" / "a");
         fs::create_symlink(r / "L", r / "L" / "a" / "up");
         fs::create_directories(r / "L" / "z" / "Sent.mbox" / uuidName(9));
     },
     "L", 2},
};

TEST_F(AppleMailLayoutTest, ClassifyMailSourceTable) {
    for (const auto& c : kClassifyCases) {
        const fs::path caseRoot = root / c.label;
        fs::create_directories(caseRoot);
        c.build(caseRoot);
        EXPECT_EQ(classifyMailSource((caseRoot / c.chosen).string()), c.expected) << c.label;
    }
}

// With a presenter and a cancel source that never cancels, the walk gives the
// same answers, and names each directory it reads once, before reading it.
TEST_F(AppleMailLayoutTest, ClassifyMailSourceTableWithReportsAndACancelSource) {
    for (const auto& c : kClassifyCases) {
        const fs::path caseRoot = root / "reported" / c.label;
        fs::create_directories(caseRoot);
        c.build(caseRoot);
        CancelProbe probe(CancelProbe::AtPoll, 0);
        EXPECT_EQ(classifyMailSource((caseRoot / c.chosen).string(), probe.presenter, probe.cancel), c.expected)
            << c.label;
        const auto labels = probe.labels();
        EXPECT_EQ(std::set<std::wstring>(labels.begin(), labels.end()).size(), labels.size()) << c.label;
        EXPECT_EQ(probe.presenter->calls.size(), labels.size()) << "only labels are reported";
    }
}

// A tree the walk reads in full (no library mailbox decides early): plain
// folders, hidden ones, mailbox exports, a plain file.
const char* const kWalkedDirectories[] = {"a",       "a/a1", "a/a1/a2",   "b",       "b/b1",
                                          "E1.mbox", "c",    "c/E2.mbox", ".hidden", ".hidden/h1"};

void buildWalkedTree(const fs::path& chosen) {
    for (const char* dir : kWalkedDirectories)
        fs::create_directories(chosen / dir);
    writeBytesFile(chosen / "E1.mbox" / "mbox", "");
    writeBytesFile(chosen / "c" / "E2.mbox" / "mbox", "");
    writeBytesFile(chosen / "notes.txt", "x");
}

TEST_F(AppleMailLayoutTest, ClassifierNamesEveryDirectoryItReadsAndStopsAtTheCancelBeforeTheNextRead) {
    const fs::path chosen = root / "Walk";
    buildWalkedTree(chosen);

    // In full: every directory named once, the chosen one first.
    CancelProbe full(CancelProbe::AtPoll, 0);
    ASSERT_EQ(classifyMailSource(chosen.string(), full.presenter, full.cancel), MailSourceMailboxExport);
    const auto labels = full.labels();
    std::set<std::wstring> expected{utf8ToWide(chosen.string())};
    for (const char* dir : kWalkedDirectories)
        expected.insert(utf8ToWide((chosen / dir).string()));
    ASSERT_EQ(labels.size(), expected.size());
    EXPECT_EQ(std::set<std::wstring>(labels.begin(), labels.end()), expected);
    EXPECT_EQ(labels.front(), utf8ToWide(chosen.string()));
    const int polls = full.cancel->polls.load();
    ASSERT_GE(polls, static_cast<int>(labels.size()));

    // A cancel at the Nth directory named, or at the Nth poll, for every N:
    // the walk reads no directory after it, and its answer is 4.
    for (const auto trigger : {CancelProbe::AtLabel, CancelProbe::AtPoll}) {
        const int last = trigger == CancelProbe::AtLabel ? static_cast<int>(labels.size()) : polls;
        for (int n = 1; n <= last; ++n) {
            SCOPED_TRACE((trigger == CancelProbe::AtLabel ? "at label " : "at poll ") + std::to_string(n));
            CancelProbe probe(trigger, n);
            EXPECT_EQ(classifyMailSource(chosen.string(), probe.presenter, probe.cancel), MailSourceUnknown);
            ASSERT_TRUE(probe.cancelTookHold());
            EXPECT_EQ(probe.labelsAfterCancel(), 0u);
            if (trigger == CancelProbe::AtLabel) {
                EXPECT_EQ(probe.labels().size(), static_cast<std::size_t>(n));
            }
        }
    }

    // Cancelled before it starts: nothing is read past the chosen folder's name.
    CancelProbe before(CancelProbe::AtPoll, 1);
    EXPECT_EQ(classifyMailSource(chosen.string(), before.presenter, before.cancel), MailSourceUnknown);
    EXPECT_EQ(before.labels(), std::vector<std::wstring>{utf8ToWide(chosen.string())});

    // A library mailbox decides as before, with or without the reports.
    fs::create_directories(chosen / "z" / "INBOX.mbox" / "Messages");
    CancelProbe decided(CancelProbe::AtPoll, 0);
    EXPECT_EQ(classifyMailSource(chosen.string(), decided.presenter, decided.cancel), MailSourceLibraryV1Mailbox);
    EXPECT_EQ(classifyMailSource(chosen.string()), MailSourceLibraryV1Mailbox);
}

// A presenter that throws changes no answer and stops no walk.
TEST_F(AppleMailLayoutTest, AFailingReportChangesNoAnswer) {
    class ThrowingPresenter : public RecordingPresenter {
    public:
        void setCurrentLabel(const std::wstring& label) override {
            RecordingPresenter::setCurrentLabel(label);
            throw std::runtime_error("report failed");
        }
    };
    for (const auto& c : kClassifyCases) {
        const fs::path caseRoot = root / "throwing" / c.label;
        fs::create_directories(caseRoot);
        c.build(caseRoot);
        auto presenter = std::make_shared<ThrowingPresenter>();
        EXPECT_EQ(classifyMailSource((caseRoot / c.chosen).string(), presenter, nullptr), c.expected) << c.label;
    }
}

TEST_F(AppleMailLayoutTest, ClassifierPassesByUnreadableDirectories) {
    fs::create_directories(root / "F" / "locked" / "x.mbox" / "Messages");
    writeBytesFile(root / "F" / "open" / "y.mbox" / "mbox", "");
    fs::permissions(root / "F" / "locked", fs::no_perms);
    const std::int32_t result = classifyMailSource((root / "F").string());
    fs::permissions(root / "F" / "locked", fs::owner_all);
    // root reads through the missing permissions and then finds the library mailbox.
    EXPECT_EQ(result, ::geteuid() == 0 ? 1 : 0);
}

}  // namespace
}  // namespace QuorvelMIMEEngineCommon
