#pragma once

#include "engine/model/AssetFolderBase.h"
#include "engine/model/IAssetStore.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

// State and default operations of every store. The store holds its root
// folder strongly; the folders hold only a weak link to the store.
// populate and supportsItemType are left to the concrete stores.
class AssetStoreBase : public IAssetStoreMutable, public std::enable_shared_from_this<AssetStoreBase> {
public:
    AssetStoreBase(std::string path, std::wstring name, int32_t storeKind);

    std::wstring name() const override;
    std::string path() const override;
    int32_t storeKind() const override;
    bool isLoaded() const override;
    // Drops the root folder; the store is no longer loaded. Arguments unused.
    void closeStore(const std::shared_ptr<IProgressPresenter>& presenter,
                    const std::shared_ptr<void>& reserved) override;
    std::shared_ptr<IAssetFolder> rootFolder() const override;
    // getOrCreateRootFolder(type, false).
    std::shared_ptr<IAssetFolder> folderForType(int32_t type) override;

    std::shared_ptr<IAssetFolderMutable> mutableRootFolder() const override;
    // Throws std::runtime_error("Not implemented."); target stores override it.
    std::shared_ptr<IAssetFolderMutable> getOrCreateRootFolder(int32_t type, bool create) override;
    // mirrorFolderPath(source, mutableRootFolder()).
    std::shared_ptr<IAssetFolderMutable> folderForSource(const std::shared_ptr<IAssetFolder>& source) override;

    // This store as the weak link its folders keep. Throws std::bad_weak_ptr
    // when the store is not owned by a shared pointer.
    std::weak_ptr<IAssetStoreMutable> selfLink();

protected:
    // The last step of every populate: asks the cancel source once. Cancelled:
    // the store is closed again and not loaded (PopulateCancelled); otherwise,
    // or without a cancel source, it is loaded (PopulateOk).
    int32_t finishPopulate(const std::shared_ptr<ICancelable>& cancel,
                           const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<void>& reserved);

    std::shared_ptr<AssetFolderBase> m_root;
    std::string m_path;
    std::wstring m_name;
    int32_t m_storeKind;
    bool m_isLoaded = false;
};

// The folder below target that mirrors source's chain of folders from its
// store's root: each level is found or made with the target level's
// getOrCreateChildFolder(level name, level type), on behalf of that source
// level (so two source folders never share a target folder). A source that
// is its store's root maps to target itself. Empty when source or target is
// empty, when the source's store or the chain to its root is gone, or when a
// level yields no folder. File-system errors are raised to the caller.
std::shared_ptr<IAssetFolderMutable> mirrorFolderPath(const std::shared_ptr<IAssetFolder>& source,
                                                      std::shared_ptr<IAssetFolderMutable> target);

}  // namespace QuorvelMIMEEngineCommon
