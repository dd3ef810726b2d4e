#include "util/DirectoryWalk.h"

#include <sys/stat.h>

namespace QuorvelMIMEEngineCommon::walk {

namespace fs = boost::filesystem;

bool isHiddenName(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.empty() && name[0] == '.';
}

bool isDirectory(const fs::path& path) {
    boost::system::error_code ec;
    return fs::is_directory(fs::status(path, ec)) && !ec;
}

fs::file_status entryStatus(const fs::directory_entry& entry) {
    boost::system::error_code ec;
    fs::file_status st = entry.status(ec);
    if (ec) return fs::file_status(fs::status_error);
    return st;
}

std::vector<fs::path> listDirectory(const std::string& directory) {
    std::vector<fs::path> entries;
    forEachEntry(directory, [&](const fs::directory_entry& entry) {
        entries.push_back(entry.path());
        return true;
    });
    return entries;
}

bool VisitedDirectories::enter(const fs::path& directory) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) return true;
    return m_seen.emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)).second;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace QuorvelMIMEEngineCommon::walk
