#include "engine/mbox/DirectoryWalk.h"

#include <boost/filesystem.hpp>

namespace QuorvelMIMEEngineCommon::walk {

namespace fs = boost::filesystem;

bool isHiddenName(const fs::path& entry)
{
    const std::string name = entry.filename().string();
    return !name.empty() && name[0] == '.';
}

std::vector<fs::path> listDirectory(const std::string& directory)
{
    std::vector<fs::path> entries;
    boost::system::error_code ec;
    fs::directory_iterator it(directory, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        entries.push_back(it->path());
    }
    return entries;
}

bool firstVisit(const fs::path& directory, std::set<std::string>& visited)
{
    boost::system::error_code ec;
    const fs::path canonical = fs::canonical(directory, ec);
    return visited.insert(ec ? directory.string() : canonical.string()).second;
}

bool isDirectory(const fs::path& entry)
{
    boost::system::error_code ec;
    return fs::is_directory(entry, ec) && !ec;
}

} // namespace QuorvelMIMEEngineCommon::walk

namespace QuorvelMIMEEngineCommon::walk {

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace QuorvelMIMEEngineCommon::walk
