#pragma once

#include "engine/model/AssetStoreBase.h"
#include "util/DirectoryWalk.h"

#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

class MBOXAssetFolder;

// The root of a tree of mbox folders: one directory per folder, each holding
// the folder's own mbox file named after the directory (Inbox/Inbox.mbox),
// with the child folders' directories beside it.
class MBOXAssetStore : public AssetStoreBase {
public:
    // name empty: "MBOX Store".
    MBOXAssetStore(const std::string& path, const std::wstring& name);

    // createRoot: makes the store's directory. recurse: reads the tree below
    // it (mbox files and directories of mbox folders); a folder whose mbox
    // file the walk found (listed, a regular file) is marked so
    // (MBOXAssetFolder::markMboxFileFound), and that file gone at export time
    // is an error. PopulateCancelled when the cancel source reports a request
    // at the end.
    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override;
    // False for every type.
    bool supportsItemType(int32_t type) override;
    // The root for types 4 and 7, otherwise empty; makes nothing.
    std::shared_ptr<IAssetFolderMutable> getOrCreateRootFolder(int32_t type, bool create) override;

private:
    void buildMboxFolderTree(const std::string& directory, const std::shared_ptr<MBOXAssetFolder>& parent,
                             const std::shared_ptr<IProgressPresenter>& presenter,
                             const std::shared_ptr<ICancelable>& cancel, walk::VisitedDirectories& visited);
};

}  // namespace QuorvelMIMEEngineCommon
