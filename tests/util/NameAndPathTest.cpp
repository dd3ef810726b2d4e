#include "util/NameUtils.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace QuorvelMIMEEngineCommon;
using brindlemark::testsupport::TempDirTest;
namespace fs = boost::filesystem;

TEST(SanitizeItemName, Table) {
    const std::wstring n32(32, L'a');
    const std::wstring n33 = n32 + L"b";
    const std::wstring dot40 = L"." + std::wstring(39, L'x');
    struct Case {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"", L""},
        {L"Inbox", L"Inbox"},
        {n32, n32},
        {n33, n32 + L"..."},
        {L".hidden:a/b", L"_.hidden_a\u2215b"},
        {dot40, L"_" + dot40.substr(0, 32) + L"..."},
        {L"Re: a/b", L"Re_ a\u2215b"},
        {L"Customer Correspondence 2019 - Quarter 1", L"Customer Correspondence 2019 - Q..."},
        {std::wstring(L"a\0b", 3), L"a_b"},
        {L"tab\there\r\nnew\x1F\x7F", L"tab_here__new__"},
        {L"..", L"_.."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizeItemName(c.in), c.out) << wideToUtf8(c.in);
    }
    EXPECT_EQ(sanitizeItemName(dot40).size(), 36u);
}

using MakeUniquePath = TempDirTest;

TEST_F(MakeUniquePath, CountsUpWhileTaken) {
    const std::string d = tmp.str();
    EXPECT_EQ(makeUniquePath(d, L"Mails", L""), d + "/Mails");
    fs::create_directory(d + "/Mails");
    EXPECT_EQ(makeUniquePath(d, L"Mails", L""), d + "/Mails (1)");
    // A plain file takes the name just as a directory does.
    brindlemark::testsupport::writeFile(d + "/Mails (1)", "");
    EXPECT_EQ(makeUniquePath(d, L"Mails", L""), d + "/Mails (2)");
    // Nothing is created.
    EXPECT_FALSE(fs::exists(d + "/Mails (2)"));
}

TEST_F(MakeUniquePath, ExtensionsAndNames) {
    const std::string d = tmp.str();
    EXPECT_EQ(makeUniquePath(d, L"Outlook Mac Export", L"rge"), d + "/Outlook Mac Export.rge");
    fs::create_directory(d + "/Outlook Mac Export.rge");
    EXPECT_EQ(makeUniquePath(d, L"Outlook Mac Export", L"rge"), d + "/Outlook Mac Export (1).rge");

    EXPECT_EQ(makeUniquePath(d, L"a.b", L"x"), d + "/a.x");
    brindlemark::testsupport::writeFile(d + "/a.x", "");
    EXPECT_EQ(makeUniquePath(d, L"a.b", L"x"), d + "/a.b (1).x");

    // Names are UTF-8 below the directory; the directory gets no second slash.
    EXPECT_EQ(makeUniquePath(d + "/", L"Brindlemark \u00E4", L""), d + "/Brindlemark \xC3\xA4");
    EXPECT_EQ(makeUniquePath("", L"rel", L""), "rel");
}

TEST_F(MakeUniquePath, AnEmptyNameStaysBelowTheDirectory) {
    // The extension must never be put on the directory itself, which would
    // give a path beside it.
    const std::string d = tmp / "Inbox";
    fs::create_directory(d);
    EXPECT_EQ(makeUniquePath(d, L"", L"eml"), d + "/.eml");
    brindlemark::testsupport::writeFile(d + "/.eml", "");
    EXPECT_EQ(makeUniquePath(d, L"", L"eml"), d + "/ (1).eml");
    EXPECT_EQ(makeUniquePath(d, L"", L""), d + "/ (1)");
}

TEST_F(MakeUniquePath, DanglingLinkTakesTheName) {
    const std::string d = tmp.str();
    fs::create_symlink(d + "/nowhere", d + "/Mails");
    EXPECT_EQ(makeUniquePath(d, L"Mails", L""), d + "/Mails (1)");
}

TEST_F(MakeUniquePath, UnreadableDirectoryRaisesTheFileSystemError) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    const std::string locked = tmp / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::no_perms);
    EXPECT_THROW(makeUniquePath(locked, L"Mails", L""), fs::filesystem_error);
    fs::permissions(locked, fs::owner_all);
}
