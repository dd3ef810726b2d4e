#pragma once

#include "engine/model/AssetStoreBase.h"
#include "util/DirectoryWalk.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

class AppleMailArchiveAssetFolder;

// A folder of Apple Mail mailbox exports: every directory M.mbox (any case of
// ".mbox") is a mailbox whose messages are in M.mbox/mbox and whose
// sub-mailboxes lie in the directory M beside it; other directories are
// containers. Also the layout of the mailbox-export target.
class AppleMailArchiveStore : public AssetStoreBase {
public:
    // name empty: "Apple Mail Mailbox".
    AppleMailArchiveStore(const std::string& path, const std::wstring& name);

    // createRoot: makes the store's directory. recurse: reads the exports
    // below it; a chosen directory that is itself one export (X.mbox holding
    // "mbox") gives a root with that one mailbox and its sub-mailboxes.
    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override;
    // False for every type.
    bool supportsItemType(int32_t type) override;

private:
    void buildArchiveFolderTree(const std::string& directory,
                                const std::shared_ptr<AppleMailArchiveAssetFolder>& parent,
                                const std::shared_ptr<IProgressPresenter>& presenter,
                                const std::shared_ptr<ICancelable>& cancel, walk::VisitedDirectories& visited);
    // Links a container folder for a directory not walked yet, and walks it.
    void addContainer(const boost::filesystem::path& directory,
                      const std::shared_ptr<AppleMailArchiveAssetFolder>& parent,
                      const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                      walk::VisitedDirectories& visited);
};

}  // namespace QuorvelMIMEEngineCommon
