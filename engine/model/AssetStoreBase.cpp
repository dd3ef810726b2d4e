#include "engine/model/AssetStoreBase.h"

#include "engine/model/AssetCodes.h"
#include "engine/model/ICancelable.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace QuorvelMIMEEngineCommon {

AssetStoreBase::AssetStoreBase(std::string path, std::wstring name, int32_t storeKind)
    : m_path(std::move(path)), m_name(std::move(name)), m_storeKind(storeKind) {}

std::wstring AssetStoreBase::name() const { return m_name; }
std::string AssetStoreBase::path() const { return m_path; }
int32_t AssetStoreBase::storeKind() const { return m_storeKind; }
bool AssetStoreBase::isLoaded() const { return m_isLoaded; }

void AssetStoreBase::closeStore(const std::shared_ptr<IProgressPresenter>&, const std::shared_ptr<void>&) {
    m_root.reset();
    m_isLoaded = false;
}

int32_t AssetStoreBase::finishPopulate(const std::shared_ptr<ICancelable>& cancel,
                                       const std::shared_ptr<IProgressPresenter>& presenter,
                                       const std::shared_ptr<void>& reserved) {
    if (cancelRequested(cancel)) {
        m_isLoaded = false;
        closeStore(presenter, reserved);
        return PopulateCancelled;
    }
    m_isLoaded = true;
    return PopulateOk;
}

std::shared_ptr<IAssetFolder> AssetStoreBase::rootFolder() const { return m_root; }
std::shared_ptr<IAssetFolderMutable> AssetStoreBase::mutableRootFolder() const { return m_root; }

std::shared_ptr<IAssetFolder> AssetStoreBase::folderForType(int32_t type) { return getOrCreateRootFolder(type, false); }

std::shared_ptr<IAssetFolderMutable> AssetStoreBase::getOrCreateRootFolder(int32_t, bool) {
    throw std::runtime_error("Not implemented.");
}

std::shared_ptr<IAssetFolderMutable> AssetStoreBase::folderForSource(const std::shared_ptr<IAssetFolder>& source) {
    return mirrorFolderPath(source, mutableRootFolder());
}

std::weak_ptr<IAssetStoreMutable> AssetStoreBase::selfLink() {
    std::shared_ptr<IAssetStoreMutable> self = shared_from_this();
    return self;
}

std::shared_ptr<IAssetFolderMutable> mirrorFolderPath(const std::shared_ptr<IAssetFolder>& source,
                                                      std::shared_ptr<IAssetFolderMutable> target) {
    if (!source || !target) {
        return {};
    }
    const std::shared_ptr<IAssetStore> sourceStore = source->store();
    if (!sourceStore) {
        return {};
    }
    const std::shared_ptr<IAssetFolder> sourceRoot = sourceStore->rootFolder();

    // From the source up to the child of its store's root.
    std::vector<std::shared_ptr<IAssetFolder>> chain;
    std::shared_ptr<IAssetFolder> level = source;
    while (level && level != sourceRoot) {
        chain.push_back(level);
        level = level->parent();
    }
    if (!level) {
        return {};  // the chain broke off before the root: nothing to mirror
    }

    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::shared_ptr<IAssetFolder>& f = *it;
        std::wstring name = f->name();
        std::shared_ptr<IAssetFolderMutable> child;
        if (const auto base = std::dynamic_pointer_cast<AssetFolderBase>(target)) {
            AssetFolderBase::ChildRequestForSource request(*base, f);
            child = target->getOrCreateChildFolder(name, f->folderType());
        } else {
            child = target->getOrCreateChildFolder(name, f->folderType());
        }
        if (!child) {
            return {};
        }
        if (const auto childBase = std::dynamic_pointer_cast<AssetFolderBase>(child)) {
            if (childBase->isMappedForOtherThan(f)) {
                // Never let two source folders share one target folder.
                return {};
            }
            if (!childBase->isMapped()) {
                childBase->setMappedSource(f);
            }
        }
        target = std::move(child);
    }
    return target;
}

}  // namespace QuorvelMIMEEngineCommon
