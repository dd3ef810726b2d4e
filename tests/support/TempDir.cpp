#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

namespace brindlemark::testsupport {

namespace fs = boost::filesystem;

TempDir::TempDir() {
    m_path = fs::temp_directory_path() / fs::unique_path("brindlemark-test-%%%%-%%%%-%%%%-%%%%");
    fs::create_directories(m_path);
}

TempDir::~TempDir() {
    boost::system::error_code ignored;
    // Give back search and write permission that a test took away, so that
    // everything can be removed.
    fs::permissions(m_path, fs::owner_all | fs::add_perms, ignored);
    for (fs::recursive_directory_iterator it(m_path, ignored), end; !ignored && it != end; it.increment(ignored)) {
        if (fs::is_directory(it->symlink_status())) {
            fs::permissions(it->path(), fs::owner_all | fs::add_perms, ignored);
        }
    }
    fs::remove_all(m_path, ignored);
}

}  // namespace brindlemark::testsupport
