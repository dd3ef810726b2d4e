#include "tests/support/ExternalTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"
#include "tests/support/Unprivileged.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

using namespace brindlemark::testsupport;

TEST(TestSupport, DefaultsArePinned) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    EXPECT_TRUE(id == icu::UnicodeString(u"UTC"));
    EXPECT_STREQ(icu::Locale::getDefault().getName(), "en_US_POSIX");
    std::time_t epoch = 0;
    std::tm local{};
    localtime_r(&epoch, &local);
    EXPECT_EQ(local.tm_hour, 0);
}

TEST(TestSupport, TempDirIsRemovedWithItsContent) {
    boost::filesystem::path kept;
    {
        TempDir tmp;
        kept = tmp.path();
        boost::filesystem::create_directories(tmp.path() / "a/b");
        boost::filesystem::permissions(tmp.path() / "a", boost::filesystem::no_perms);
        EXPECT_TRUE(boost::filesystem::is_directory(kept));
    }
    EXPECT_FALSE(boost::filesystem::exists(kept));
}

TEST(TestSupport, RunsExternalToolsWithoutAShell) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const CommandResult r = runPython("import sys; sys.stdout.write(sys.argv[1]); sys.exit(3)", {"$HOME; echo x"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "$HOME; echo x");
    const CommandResult cat =
        runCommand({"python3", "-c", "import sys; sys.stdout.write(sys.stdin.read().upper())"}, "mail\r\n");
    EXPECT_EQ(cat.out, "MAIL\r\n");
    EXPECT_FALSE(findTool("no-such-tool-brindlemark"));
    EXPECT_EQ(runCommand({"no-such-tool-brindlemark"}).exitCode, 127);
}

// The step meets a directory of mode 000 as a normal user does: it cannot be
// listed. The result comes back through a file the step writes.
TEST(TestSupport, UnprivilegedStepIsRefusedAnUnreadableDirectory) {
    namespace fs = boost::filesystem;
    const auto step = [](const fs::path& dir) {
        boost::system::error_code ec;
        fs::directory_iterator it(dir / "locked", ec);
        std::ofstream(dir / "out" / "result") << (ec ? ec.message() : std::string("listed"));
    };
    if (ranAsUnprivilegedStep(step)) return;

    TempDir tmp;
    fs::create_directories(tmp.path() / "locked" / "inside");
    fs::create_directories(tmp.path() / "out");
    handToUnprivilegedUser(tmp.path() / "out");
    fs::permissions(tmp.path() / "locked", fs::no_perms);
    const UnprivilegedRun run = runUnprivileged(tmp.path(), step);
    if (run == UnprivilegedRun::Impossible) GTEST_SKIP() << "root without setpriv: no permission can be refused";

    std::ifstream in((tmp.path() / "out" / "result").string());
    const std::string result((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(result, "Permission denied");
}
