#include "engine/entourage/EntouragePackage.h"

#include "platform/filetype/HfsCodes.h"
#include "platform/resources/ResourceLocator.h"

#include <boost/filesystem/operations.hpp>

#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;
namespace platform = brindlemark::platform;

namespace QuorvelMIMEEngineCommon {

std::wstring encodeIndexSuffix(const std::wstring& tmpl, int64_t index) {
    std::wstring digits = std::to_wstring(static_cast<long long>(index < 0 ? 0 : index));
    for (wchar_t& c : digits)
        c = static_cast<wchar_t>(c + 17);
    if (digits.size() >= tmpl.size()) return digits;
    return tmpl.substr(0, tmpl.size() - digits.size()) + digits;
}

namespace {

// Copies the file source to a new file target (never over an existing one);
// on failure the reason, and no partial target is left.
std::string copyBytes(const std::string& source, const std::string& target) {
    const auto failure = [](int error) { return std::error_code(error, std::generic_category()).message(); };
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failure(errno);
    struct stat info {};
    const mode_t mode = ::fstat(in, &info) == 0 ? (info.st_mode & 0777) : 0644;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return failure(error);
    }
    int error = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR)
                error = errno;
            else if (put > 0)
                done += put;
        }
        if (error != 0) break;
    }
    ::close(in);
    if (::close(out) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(target.c_str());
        return failure(error);
    }
    return {};
}

// Copies the resource to target unless target exists already.
void copyTemplate(const char* resource, const char* type, const fs::path& target) {
    boost::system::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) return;
    const std::string fileName = std::string(resource) + (*type ? std::string(".") + type : std::string());
    const std::string source = platform::pathForResource(resource, type);
    if (source.empty()) throw std::runtime_error("Package template not found: " + fileName);
    // The bytes are read and written here: the library's own file copy fails
    // between two file systems (an export to an external disk) in the Boost
    // versions this builds with.
    const std::string reason = copyBytes(source, target.string());
    if (!reason.empty())
        throw std::runtime_error("Package template " + fileName + " could not be copied to " + target.string() + ": " +
                                 reason);
}

}  // namespace

void createEntourageArchivePackage(const std::string& packagePath) {
    const fs::path package(packagePath);

    const fs::path archive = package / "Archive.xml";
    copyTemplate("Entourage_Archive", "xml", archive);
    platform::setHfsTypeAndCreator(archive.string(), platform::hfsCode("TEXT"), platform::hfsCode("OPIM"));

    boost::system::error_code ec;
    fs::create_directory(package / "Contents", ec);  // a missing Contents shows in the copies below

    copyTemplate("Entourage_Info", "plist", package / "Contents" / "Info.plist");
    copyTemplate("Entourage_PkgInfo", "", package / "Contents" / "PkgInfo");
}

}  // namespace QuorvelMIMEEngineCommon
