#include "util/PathUtils.h"

#include "util/Utf8.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

std::string makeUniquePath(const std::string& directory, const std::wstring& name, const std::wstring& extension) {
    const std::string utf8Name = wideToUtf8(name);
    const std::string utf8Extension = wideToUtf8(extension);

    fs::path candidate = fs::path(directory) / utf8Name;
    if (!extension.empty()) {
        if (utf8Name.empty()) {
            // Appending an empty name leaves the directory itself, whose own
            // extension must not be replaced: that path lies beside it.
            candidate = fs::path(directory) / ("." + utf8Extension);
        } else {
            candidate.replace_extension(utf8Extension);
        }
    }
    for (unsigned long long n = 1; fs::exists(fs::symlink_status(candidate)); ++n) {
        std::string numbered = utf8Name + " (" + std::to_string(n) + ")";
        if (!extension.empty()) {
            numbered += "." + utf8Extension;
        }
        candidate = fs::path(directory) / numbered;
    }
    return candidate.string();
}

}  // namespace QuorvelMIMEEngineCommon
