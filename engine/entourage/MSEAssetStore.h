#pragma once

#include "engine/entourage/MSEAssetFolders.h"
#include "engine/model/AssetStoreBase.h"

namespace QuorvelMIMEEngineCommon {

// The Entourage / Outlook for Mac archive package as a target store: the
// package directory with its package files, the "Mail" tree of mbox files and
// the "Contacts" and "Calendar" folders.
class MSEAssetStore : public AssetStoreBase {
public:
    // name empty: "Entourage Archive".
    MSEAssetStore(const std::string& packagePath, const std::wstring& name);

    // createRoot: makes the package directory, Mail, Contacts and Calendar and
    // writes the package files. Always reads the Mail tree; recurse is unused.
    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override;
    // True for 1 and 2.
    bool supportsItemType(int32_t type) override;
    // The Calendar (1), Contacts (2) or Mail (4) folder; with create, the
    // package files are written again where missing. Empty for other types.
    std::shared_ptr<IAssetFolderMutable> getOrCreateRootFolder(int32_t type, bool create) override;
    // 1: Calendar, 2: Contacts, 4: the folder below Mail that mirrors the
    // source's path; empty for other types.
    std::shared_ptr<IAssetFolderMutable> folderForSource(const std::shared_ptr<IAssetFolder>& source) override;

private:
    void buildMseMailFolderTree(const std::string& directory, const std::shared_ptr<AssetFolderBase>& parent,
                                const std::shared_ptr<IProgressPresenter>& presenter,
                                const std::shared_ptr<ICancelable>& cancel);

    std::shared_ptr<AssetFolderBase> m_mailRoot;
    std::shared_ptr<AssetFolderBase> m_contactsRoot;
    std::shared_ptr<AssetFolderBase> m_calendarRoot;
};

}  // namespace QuorvelMIMEEngineCommon
