#pragma once
// Permissions really refused. Root reads and lists everything whatever its
// mode, so a test of an unreadable directory proves nothing when it runs as
// root, as it does in CI. Such a test puts the work that must meet the
// refusal into a step, run on a directory the test prepared:
//
//     const auto step = [](const boost::filesystem::path& dir) { ...load, export, write results below dir... };
//     if (ranAsUnprivilegedStep(step)) return;   // this run was the step: nothing else to do
//     ...build the fixture below tmp, take the permissions away (chmod 000)...
//     const UnprivilegedRun run = runUnprivileged(tmp.path(), step);
//     if (run == UnprivilegedRun::Impossible) GTEST_SKIP() << "...";
//     ...check the results as the test's own user (root may read them all)...
//
// Not root: the step runs in this process, where the modes refuse. Root:
// this test binary runs again, limited to the current test, as the
// unprivileged user nobody (uid and gid 65534, no supplementary groups)
// through setpriv; that run sees ranAsUnprivilegedStep call the step on the
// directory and ends the test there. A failure inside the step fails that
// run, and so this test. Where the step writes, the test hands the place to
// the step's user first (handToUnprivilegedUser).

#include <boost/filesystem/path.hpp>

#include <functional>

namespace brindlemark::testsupport {

using UnprivilegedStep = std::function<void(const boost::filesystem::path& dir)>;

enum class UnprivilegedRun {
    InProcess,       // not root: the step ran here
    AsNobody,        // root: the step ran as nobody through setpriv (its failures are this test's)
    Impossible,      // root without setpriv: no way to have a permission refused
};

// True in the unprivileged run of a test: the step has been run on the
// directory handed over, and the test returns.
bool ranAsUnprivilegedStep(const UnprivilegedStep& step);

// Runs step on dir with the permissions of an unprivileged user (see above).
UnprivilegedRun runUnprivileged(const boost::filesystem::path& dir, const UnprivilegedStep& step);

// Makes path (a directory made by the test) the step's to write in: owned by
// nobody when this process is root; nothing otherwise.
void handToUnprivilegedUser(const boost::filesystem::path& path);

}  // namespace brindlemark::testsupport
