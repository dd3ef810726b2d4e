#include "engine/eml/EMLAssetStore.h"

#include "engine/eml/EMLAssetFolder.h"
#include "util/DirectoryWalk.h"
#include "engine/model/AssetCodes.h"
#include "util/Utf8.h"

#include <boost/filesystem.hpp>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;
using namespace walk;

namespace {

std::wstring storeName(const std::string& path) {
    const std::wstring name = pathToWide(fs::path(path).filename());
    return name.empty() ? std::wstring(L"EML Store") : name;
}

}  // namespace

EMLAssetStore::EMLAssetStore(const std::string& path)
    : AssetStoreBase(withoutTrailingSlash(path), storeName(withoutTrailingSlash(path)), StoreKindEml) {}

int32_t EMLAssetStore::populate(const std::shared_ptr<IProgressPresenter>& presenter,
                                const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                                bool createRoot, bool recurse) {
    if (createRoot) {
        fs::create_directories(m_path);
    }
    if (presenter) {
        presenter->setFilePath(utf8ToWide(m_path));
    }
    auto root = std::make_shared<EMLAssetFolder>(m_path, selfLink(), nullptr, true);
    root->countItems();
    m_root = root;

    if (recurse) {
        walk::VisitedDirectories visited;
        visited.enter(m_path);
        buildEmlFolderTree(m_path, root, presenter, cancel, visited);
    }

    return finishPopulate(cancel, presenter, reserved);
}

void EMLAssetStore::buildEmlFolderTree(const std::string& directory, const std::shared_ptr<EMLAssetFolder>& parent,
                                       const std::shared_ptr<IProgressPresenter>& presenter,
                                       const std::shared_ptr<ICancelable>& cancel, walk::VisitedDirectories& visited) {
    try {
        if (presenter) {
            presenter->setCurrentLabel(utf8ToWide(directory));
        }
    } catch (...) {
    }
    for (const fs::path& entry : listDirectory(directory)) {
        if (cancelRequested(cancel)) {
            return;
        }
        try {
            // Only directories can hold messages; a directory reached again
            // through a symbolic link is not walked a second time.
            if (!isDirectory(entry) || !visited.enter(entry)) {
                continue;
            }
            auto folder = std::make_shared<EMLAssetFolder>(entry.string(), selfLink(), parent, false);
            folder->countItems();
            buildEmlFolderTree(entry.string(), folder, presenter, cancel, visited);
            if (folder->itemCount() != 0 || folder->childCount() != 0) {
                parent->addChildFolder(folder);
            }
        } catch (...) {
            // One entry that cannot be read hides nothing else.
        }
    }
}

bool EMLAssetStore::supportsItemType(int32_t type) { return type == FolderTypeMail; }

std::shared_ptr<IAssetFolderMutable> EMLAssetStore::getOrCreateRootFolder(int32_t type, bool) {
    if (type == FolderTypeMail || type == FolderTypeGeneric) {
        return m_root;
    }
    return {};
}

}  // namespace QuorvelMIMEEngineCommon
