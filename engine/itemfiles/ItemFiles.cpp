#include "engine/itemfiles/ItemFiles.h"

#include "util/NameUtils.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace QuorvelMIMEEngineCommon {

std::wstring directoryStemName(const std::string& directory) { return pathToWide(fs::path(directory).stem()); }

bool hasItemExtension(const std::string& path, const std::wstring& extension) {
    const std::string name = fs::path(path).filename().string();
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos) return extension.empty();
    return equalsIgnoreCase(utf8ToWide(std::string_view(name).substr(dot)), extension);
}

namespace {

bool startsWithDot(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.empty() && name[0] == '.';
}

}  // namespace

int64_t countItemFiles(const std::string& directory, const ItemFileTest& isItemFile) {
    int64_t count = 0;
    try {
        for (fs::directory_iterator it{fs::path(directory)}, end; it != end; ++it) {
            if (!startsWithDot(it->path()) && isItemFile(it->path().string())) ++count;
        }
    } catch (...) {
        // A missing or unreadable directory counts what was seen so far.
    }
    return count;
}

bool nextItemFile(std::optional<fs::directory_iterator>& cursor, const std::string& directory,
                  const ItemFileTest& isItemFile) {
    if (!cursor) cursor.emplace(fs::path(directory));  // a missing directory is raised to the caller

    const fs::directory_iterator end;
    while (*cursor != end) {
        const fs::path entry = (*cursor)->path();
        boost::system::error_code ec;
        const fs::file_status status = fs::status(entry, ec);
        const bool item = !ec && fs::exists(status) && !startsWithDot(entry) && isItemFile(entry.string());
        ++*cursor;
        if (item) return true;
    }
    cursor.reset();
    return false;
}

void buildItemFolderTree(const std::string& directory, const std::shared_ptr<AssetFolderBase>& parent,
                         const std::shared_ptr<IProgressPresenter>& presenter,
                         const std::shared_ptr<ICancelable>& cancel, const ItemFolderMaker& makeChild) {
    try {
        if (presenter) presenter->setCurrentLabel(utf8ToWide(directory));
        for (fs::directory_iterator it{fs::path(directory)}, end; it != end; ++it) {
            if (cancelRequested(cancel)) return;
            boost::system::error_code ec;
            if (!fs::is_directory(it->path(), ec)) continue;  // a plain file holds no items and no folders
            const std::string entry = it->path().string();
            const std::shared_ptr<AssetFolderBase> child = makeChild(entry, parent);
            child->countItems();
            buildItemFolderTree(entry, child, presenter, cancel, makeChild);
            if (child->itemCount() != 0 || child->childCount() != 0) parent->addChildFolder(child);
        }
    } catch (...) {
        // The rest of this directory is dropped; what was attached stays.
    }
}

std::wstring numberedItemFileName(const std::shared_ptr<IAsset>& item, int64_t number, const std::wstring& extension) {
    const std::wstring name = item ? sanitizeItemName(item->name()) : std::wstring();
    return name + L"_" + std::to_wstring(static_cast<long long>(number)) + extension;
}

fs::path freeItemFilePath(const fs::path& directory, const std::wstring& fileName) {
    fs::path candidate = directory / wideToPath(fileName);
    if (!fs::exists(candidate)) return candidate;

    std::wstring stem = fileName;
    std::wstring extension;
    const std::wstring::size_type dot = fileName.rfind(L'.');
    if (dot != std::wstring::npos && dot != 0) {
        stem = fileName.substr(0, dot);
        extension = fileName.substr(dot);
    }
    for (unsigned long long n = 1;; ++n) {
        candidate = directory / wideToPath(stem + L" (" + std::to_wstring(n) + L")" + extension);
        if (!fs::exists(candidate)) return candidate;
    }
}

}  // namespace QuorvelMIMEEngineCommon
