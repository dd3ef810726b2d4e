#pragma once

#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

class IAssetFolder;
class IAssetFolderMutable;

// Read view of a store: the root of one folder tree on disk.
class IAssetStore {
public:
    virtual ~IAssetStore() = default;

    virtual std::wstring name() const = 0;
    virtual std::string path() const = 0;   // narrow UTF-8 path of the store's directory
    virtual int32_t storeKind() const = 0;  // StoreKind
    // Builds the tree from disk (recurse) and/or creates the store's directory
    // (createRoot); a PopulateResult. reserved is passed empty and never read.
    virtual int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter,
                             const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                             bool createRoot, bool recurse) = 0;
    virtual bool isLoaded() const = 0;
    virtual void closeStore(const std::shared_ptr<IProgressPresenter>& presenter,
                            const std::shared_ptr<void>& reserved) = 0;
    virtual std::shared_ptr<IAssetFolder> rootFolder() const = 0;
    virtual std::shared_ptr<IAssetFolder> folderForType(int32_t type) = 0;
};

// Write view of a store: hands out target folders.
class IAssetStoreMutable : public IAssetStore {
public:
    virtual bool supportsItemType(int32_t type) = 0;
    virtual std::shared_ptr<IAssetFolderMutable> mutableRootFolder() const = 0;
    // The store's folder for that content type, made when create is true.
    virtual std::shared_ptr<IAssetFolderMutable> getOrCreateRootFolder(int32_t type, bool create) = 0;
    // The folder of this store that receives the source folder's items.
    virtual std::shared_ptr<IAssetFolderMutable> folderForSource(const std::shared_ptr<IAssetFolder>& source) = 0;
};

}  // namespace QuorvelMIMEEngineCommon
