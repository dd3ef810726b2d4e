// What an Apple Mail message is read from and is simply not there (no such
// file, a link to nowhere, something else where a file or directory is
// looked for) is no error: the item names nothing, and a part without its
// body leaves the message uncached, as ever. A message file that exists but
// cannot be read is named with the system's reason. (Files whose permission
// is refused: tests/engine/targets/UnreadableItemFilesEndToEndTest.cpp.)

#include "engine/applemail/EMLXEmailAsset.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace QuorvelMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;
using namespace brindlemark::testsupport;

class EMLXUnreadableFilesTest : public TempDirTest {
protected:
    fs::path messages() const { return tmp.path() / "Acct" / "INBOX.mbox" / "Messages"; }
};

TEST_F(EMLXUnreadableFilesTest, WhatIsNotThereIsNamedNowhere) {
    const std::string b64 = base64Lines("attachment bytes");
    const std::string message = mixedMessage("Partial", "See it.", "report.bin", b64, true);
    const fs::path attachments = messages().parent_path() / "Attachments";
    const struct {
        const char* label;
        std::string id;
        // Lays out what the message is read from; returns the path to read.
        std::function<fs::path(const std::string& id)> lay;
        bool content;
    } cases[] = {
        {"missing message file", "1", [&](const std::string& id) { return messages() / (id + ".emlx"); }, false},
        {"message file that is a link to nowhere", "2",
         [&](const std::string& id) {
             fs::create_directories(messages());
             fs::create_symlink(messages() / "nowhere.emlx", messages() / (id + ".emlx"));
             return messages() / (id + ".emlx");
         },
         false},
        {".emlxpart that is a link to nowhere", "3",
         [&](const std::string& id) {
             const fs::path file = writePartialEmlx(messages(), id, message);
             fs::create_symlink(messages() / "nowhere", messages() / (id + ".2.emlxpart"));
             return file;
         },
         true},
        {".emlxpart that is a directory", "4",
         [&](const std::string& id) {
             const fs::path file = writePartialEmlx(messages(), id, message);
             fs::create_directories(messages() / (id + ".2.emlxpart"));
             return file;
         },
         true},
        {"attachment directory that is a link to nowhere", "5",
         [&](const std::string& id) {
             const fs::path file = writePartialEmlx(messages(), id, message);
             fs::create_directories(attachments);
             fs::create_symlink(attachments / "nowhere", attachments / id);
             return file;
         },
         true},
        {"attachment directory that is a file", "6",
         [&](const std::string& id) {
             const fs::path file = writePartialEmlx(messages(), id, message);
             writeBytesFile(attachments / id / "2", "a file");
             return file;
         },
         true},
        {"attachment file that is a link to nowhere", "7",
         [&](const std::string& id) {
             const fs::path file = writePartialEmlx(messages(), id, message);
             fs::create_directories(attachments / id / "2");
             fs::create_symlink(attachments / "nowhere", attachments / id / "2" / "report.bin");
             return file;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = c.lay(c.id);
        const auto item = makeEmlxEmailAsset(file.string());
        EXPECT_EQ(item->hasContent(), c.content);
        EXPECT_EQ(item->attachmentsUncached(), c.content);
        EXPECT_EQ(item->unreadablePaths(), std::vector<UnreadableItemPath>());
    }
}

TEST_F(EMLXUnreadableFilesTest, AMessageFileThatIsADirectoryIsNamed) {
    const fs::path directory = messages() / "1.emlx";
    fs::create_directories(directory);
    const auto item = makeEmlxEmailAsset(directory.string());
    EXPECT_FALSE(item->hasContent());
    EXPECT_EQ(item->description(), L"");
    const std::vector<UnreadableItemPath> expected = {{{directory.string(), "Is a directory"}, false}};
    EXPECT_EQ(item->unreadablePaths(), expected);
}

}  // namespace
}  // namespace QuorvelMIMEEngineCommon
