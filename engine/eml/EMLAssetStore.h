#pragma once

#include "engine/model/AssetStoreBase.h"
#include "util/DirectoryWalk.h"

#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

class EMLAssetFolder;

// A tree of directories of .eml files; the root folder is the store's directory.
class EMLAssetStore : public AssetStoreBase {
public:
    // Named after the path's last element, or "EML Store".
    explicit EMLAssetStore(const std::string& path);

    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override;
    // True for e-mail only.
    bool supportsItemType(int32_t type) override;
    // The root for types 4 and 7, otherwise empty; makes nothing.
    std::shared_ptr<IAssetFolderMutable> getOrCreateRootFolder(int32_t type, bool create) override;

private:
    void buildEmlFolderTree(const std::string& directory, const std::shared_ptr<EMLAssetFolder>& parent,
                            const std::shared_ptr<IProgressPresenter>& presenter,
                            const std::shared_ptr<ICancelable>& cancel, walk::VisitedDirectories& visited);
};

}  // namespace QuorvelMIMEEngineCommon
