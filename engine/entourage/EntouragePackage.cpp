#include "engine/entourage/EntouragePackage.h"

#include "platform/filetype/HfsCodes.h"
#include "platform/resources/ResourceLocator.h"

#include <boost/filesystem/operations.hpp>

#include <stdexcept>

namespace fs = boost::filesystem;
namespace platform = brindlemark::platform;

namespace QuorvelMIMEEngineCommon {

std::wstring encodeIndexSuffix(const std::wstring& tmpl, int64_t index)
{
    std::wstring digits = std::to_wstring(static_cast<long long>(index < 0 ? 0 : index));
    for (wchar_t& c : digits)
        c = static_cast<wchar_t>(c + 17);
    if (digits.size() >= tmpl.size())
        return digits;
    return tmpl.substr(0, tmpl.size() - digits.size()) + digits;
}

namespace {

// Copies the resource to target unless target exists already.
void copyTemplate(const char* resource, const char* type, const fs::path& target)
{
    boost::system::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)))
        return;
    const std::string fileName = std::string(resource) + (*type ? std::string(".") + type : std::string());
    const std::string source = platform::pathForResource(resource, type);
    if (source.empty())
        throw std::runtime_error("Package template not found: " + fileName);
    fs::copy_file(source, target, ec);
    if (ec)
        throw std::runtime_error("Package template " + fileName + " could not be copied to " + target.string() +
                                 ": " + ec.message());
}

} // namespace

void createEntourageArchivePackage(const std::string& packagePath)
{
    const fs::path package(packagePath);

    const fs::path archive = package / "Archive.xml";
    copyTemplate("Entourage_Archive", "xml", archive);
    platform::setHfsTypeAndCreator(archive.string(), platform::hfsCode("TEXT"), platform::hfsCode("OPIM"));

    boost::system::error_code ec;
    fs::create_directory(package / "Contents", ec);  // a missing Contents shows in the copies below

    copyTemplate("Entourage_Info", "plist", package / "Contents" / "Info.plist");
    copyTemplate("Entourage_PkgInfo", "", package / "Contents" / "PkgInfo");
}

} // namespace QuorvelMIMEEngineCommon
