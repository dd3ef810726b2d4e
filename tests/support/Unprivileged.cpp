#include "tests/support/Unprivileged.h"

#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace brindlemark::testsupport {

namespace fs = boost::filesystem;

namespace {

constexpr const char* kStepDirectoryVariable = "BRINDLEMARK_UNPRIVILEGED_STEP_DIR";
constexpr uid_t kNobody = 65534;

// The gtest filter that selects exactly the running test.
std::string currentTestFilter() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// True when every directory above path may be searched by others and path
// itself read and run by them: nobody can start it where it lies.
bool othersCanRun(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH)) return false;
    for (fs::path dir = path.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (::stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (dir == dir.root_path()) break;
    }
    return true;
}

// This test binary, at a place nobody can run it from: where it lies, or a
// copy in a directory of its own below the temporary directory (a checkout
// below root's home cannot be reached by others), made once a process and
// removed when the process ends.
fs::path runnableTestBinary() {
    static const fs::path binary = [] {
        const fs::path self = fs::read_symlink("/proc/self/exe");
        if (othersCanRun(self)) return self;
        static const fs::path copyDir = fs::temp_directory_path() / fs::unique_path("brindlemark-bin-%%%%-%%%%");
        fs::create_directories(copyDir);
        fs::permissions(copyDir, fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
        const fs::path copy = copyDir / self.filename();
        fs::copy_file(self, copy);
        fs::permissions(copy, fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
        std::atexit([] {
            boost::system::error_code ignored;
            fs::remove_all(copyDir, ignored);
        });
        return copy;
    }();
    return binary;
}

}  // namespace

bool ranAsUnprivilegedStep(const UnprivilegedStep& step) {
    const char* dir = std::getenv(kStepDirectoryVariable);
    if (!dir || !*dir) return false;
    step(fs::path(dir));
    return true;
}

UnprivilegedRun runUnprivileged(const fs::path& dir, const UnprivilegedStep& step) {
    if (::geteuid() != 0) {
        step(dir);
        return UnprivilegedRun::InProcess;
    }
    const auto setpriv = findTool("setpriv");
    if (!setpriv) return UnprivilegedRun::Impossible;

    // The step's run reads the fixture below dir: every directory above it
    // must let others pass (temporary directories are made 0755).
    const std::string uid = std::to_string(kNobody);
    const std::vector<std::string> argv = {*setpriv,
                                           "--reuid=" + uid,
                                           "--regid=" + uid,
                                           "--clear-groups",
                                           "--",
                                           runnableTestBinary().string(),
                                           "--gtest_filter=" + currentTestFilter(),
                                           "--gtest_brief=1"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv(kStepDirectoryVariable, dir.c_str(), 1);
        ::setenv("TMPDIR", "/tmp", 1);  // a temporary directory the step's user may write
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed for the unprivileged run";
        return UnprivilegedRun::AsNobody;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the step run as nobody (uid " << uid << ") through setpriv failed; its output is above";
    return UnprivilegedRun::AsNobody;
}

void handToUnprivilegedUser(const fs::path& path) {
    if (::geteuid() != 0) return;
    if (::chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "cannot hand " << path << " to nobody";
}

}  // namespace brindlemark::testsupport
