#include "platform/resources/ResourceLocator.h"

#include <cstdlib>

#include <boost/filesystem.hpp>
#include <boost/system/error_code.hpp>

#ifndef BRINDLEMARK_BUILD_RESOURCES_DIR
#define BRINDLEMARK_BUILD_RESOURCES_DIR ""
#endif

namespace fs = boost::filesystem;

namespace brindlemark::platform {

namespace {

fs::path programDirectory() {
    boost::system::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path();
}

}  // namespace

std::vector<std::string> resourceSearchDirectories() {
    if (const char* dir = std::getenv(kResourcesDirVariable); dir && *dir) return {dir};

    std::vector<std::string> dirs;
    const fs::path program = programDirectory();
    if (!program.empty()) {
        dirs.push_back((program / "resources").string());
        dirs.push_back((program.parent_path() / "share" / "brindlemark" / "resources").string());
    }
    const std::string buildTree = BRINDLEMARK_BUILD_RESOURCES_DIR;
    if (!buildTree.empty()) dirs.push_back(buildTree);
    return dirs;
}

std::string pathForResource(const std::string& name, const std::string& type) {
    if (name.empty()) return {};
    const std::string file = type.empty() ? name : name + "." + type;
    for (const std::string& dir : resourceSearchDirectories()) {
        const fs::path candidate = fs::path(dir) / file;
        boost::system::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

}  // namespace brindlemark::platform
