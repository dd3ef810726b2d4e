#include "util/DirectoryWalk.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>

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
    // The entry's own kind first: for anything but a link it is its status too.
    if (leadsBackUp(entry)) return fs::file_status(fs::file_not_found);
    boost::system::error_code ec;
    fs::file_status st = entry.status(ec);
    if (ec) return fs::file_status(fs::status_error);
    return st;
}

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

std::optional<Identity> identityOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// True when the directory at path, or one of the directories its elements
// name above it, is target.
bool isAtOrBelow(const fs::path& path, const Identity& target) {
    for (fs::path at = path; !at.empty(); at = at.parent_path()) {
        if (identityOf(at) == target) return true;
        if (at == at.root_path() || at.parent_path() == at) break;
    }
    return false;
}

}  // namespace

bool leadsBackUp(const fs::directory_entry& entry) {
    try {
        boost::system::error_code ec;
        if (!fs::is_symlink(entry.symlink_status(ec)) || ec) return false;
        struct stat target {};
        if (::stat(entry.path().c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return false;
        const Identity leadsTo{static_cast<std::uint64_t>(target.st_dev), static_cast<std::uint64_t>(target.st_ino)};
        const fs::path holder = fs::absolute(entry.path()).parent_path();
        if (isAtOrBelow(holder, leadsTo)) return true;
        // The directory's real place: a link on the walked path may have led
        // there, and ".." in the link means the real parent.
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(holder.c_str(), nullptr), &std::free);
        return real && fs::path(real.get()) != holder && isAtOrBelow(fs::path(real.get()), leadsTo);
    } catch (...) {
        return false;
    }
}

std::vector<fs::path> listDirectory(const std::string& directory) {
    std::vector<fs::path> entries;
    forEachEntry(directory, [&](const fs::directory_entry& entry) {
        entries.push_back(entry.path());
        return true;
    });
    return entries;
}

std::vector<fs::directory_entry> listEntries(const fs::path& directory, boost::system::error_code& ec) {
    std::vector<fs::directory_entry> entries;
    forEachEntry(
        directory,
        [&](const fs::directory_entry& entry) {
            entries.push_back(entry);
            return true;
        },
        ec);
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
