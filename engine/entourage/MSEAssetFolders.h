#pragma once

#include "engine/ical/ICSAssetFolder.h"
#include "engine/mbox/MBOXAssetFolder.h"
#include "engine/vcard/VCFAssetFolder.h"

namespace QuorvelMIMEEngineCommon {

// A mail folder of the Entourage archive package: one directory per folder
// holding the folder's mbox file named after the directory
// (Mail/Inbox/Inbox.mbox), marked with HFS type 'MBOX' and creator 'OPIM'
// after each copy.
class MSEMailAssetFolder : public MBOXAssetFolder {
public:
    MSEMailAssetFolder(const std::string& directory, const std::wstring& name, std::weak_ptr<IAssetStoreMutable> store,
                       const std::shared_ptr<AssetFolderBase>& parent, bool appendMode);

    // Sanitises the name (handed back) and makes the child's directory.
    std::shared_ptr<IAssetFolderMutable> getOrCreateChildFolder(std::wstring& name, int32_t type) override;
    ExportSummary exportAssetsFrom(const std::shared_ptr<IAssetFolder>& source,
                                   const std::shared_ptr<IProgressPresenter>& presenter,
                                   const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel,
                                   ExportSummary summary) override;

private:
    void markMailbox();
};

// The package's contacts folder: one file per contact, named
// OUTLOOKEXPORTEDADR with the letter-coded index of the contact.
class MSEVCFAssetFolder : public VCFAssetFolder {
public:
    MSEVCFAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                      const std::shared_ptr<AssetFolderBase>& parent);

    std::wstring itemFileName(const std::shared_ptr<IAsset>& item) override;
    // Every file of the folder is a contact.
    bool isItemFile(const std::string& path) override;
};

// The package's calendar folder: one file per event, named
// OUTLOOKEXPORTEDCAL with the letter-coded index of the event.
class MSEICSAssetFolder : public ICSAssetFolder {
public:
    MSEICSAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                      const std::shared_ptr<AssetFolderBase>& parent);

    std::wstring itemFileName(const std::shared_ptr<IAsset>& item) override;
    // Every file of the folder is an event.
    bool isItemFile(const std::string& path) override;
};

}  // namespace QuorvelMIMEEngineCommon
