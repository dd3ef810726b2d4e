#include "engine/ical/ItemFiles.h"

#include "engine/util/NameUtils.h"
#include "engine/util/TextCompare.h"
#include "engine/util/Utf8.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace QuorvelMIMEEngineCommon {

std::wstring directoryStemName(const std::string& directory)
{
    return pathToWide(fs::path(directory).stem());
}

bool hasItemExtension(const std::string& path, const std::wstring& extension)
{
    const std::string name = fs::path(path).filename().string();
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        return extension.empty();
    return equalsIgnoreCase(utf8ToWide(std::string_view(name).substr(dot)), extension);
}

std::wstring numberedItemFileName(const std::shared_ptr<IAsset>& item, int64_t number, const std::wstring& extension)
{
    const std::wstring name = item ? sanitizeItemName(item->name()) : std::wstring();
    return name + L"_" + std::to_wstring(static_cast<long long>(number)) + extension;
}

fs::path freeItemFilePath(const fs::path& directory, const std::wstring& fileName)
{
    fs::path candidate = directory / wideToPath(fileName);
    if (!fs::exists(candidate))
        return candidate;

    std::wstring stem = fileName;
    std::wstring extension;
    const std::wstring::size_type dot = fileName.rfind(L'.');
    if (dot != std::wstring::npos && dot != 0) {
        stem = fileName.substr(0, dot);
        extension = fileName.substr(dot);
    }
    for (unsigned long long n = 1;; ++n) {
        candidate = directory / wideToPath(stem + L" (" + std::to_wstring(n) + L")" + extension);
        if (!fs::exists(candidate))
            return candidate;
    }
}

} // namespace QuorvelMIMEEngineCommon
