#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brindlemark::test {

namespace fs = boost::filesystem;

TempDir::TempDir()
{
    m_path = fs::temp_directory_path() / fs::unique_path("brindlemark-test-%%%%-%%%%-%%%%-%%%%");
    fs::create_directories(m_path);
}

TempDir::~TempDir()
{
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

void writeFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    out << bytes;
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace brindlemark::test
