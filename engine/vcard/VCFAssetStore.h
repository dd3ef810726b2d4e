#pragma once

#include "engine/model/AssetStoreBase.h"
#include "engine/vcard/VCFAssetFolder.h"

namespace QuorvelMIMEEngineCommon {

// A target store of contacts folders. Its root folder is the store's
// directory; getOrCreateRootFolder makes (once) the contacts folder at
// contactsDir, linked below the root.
class VCFAssetStore : public AssetStoreBase {
public:
    // name empty: "VCF Store".
    VCFAssetStore(const std::string& path, const std::string& contactsDir, const std::wstring& name,
                  int32_t contactOption, bool mergeContacts);

    // Walks the directory tree whatever recurse says.
    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override;
    bool supportsItemType(int32_t type) override;
    // Type 2 or 7: the contacts folder, made when create is set; once it
    // exists every type gets it. Empty otherwise.
    std::shared_ptr<IAssetFolderMutable> getOrCreateRootFolder(int32_t type, bool create) override;

    bool mergeContacts() const { return m_mergeContacts; }
    int32_t contactOption() const { return m_contactOption; }
    const std::string& contactsDir() const { return m_contactsDir; }

private:
    void buildVcfFolderTree(const std::string& directory, const std::shared_ptr<AssetFolderBase>& parent,
                            const std::shared_ptr<IProgressPresenter>& presenter,
                            const std::shared_ptr<ICancelable>& cancel);

    bool m_mergeContacts;
    int32_t m_contactOption;
    std::shared_ptr<VCFAssetFolder> m_contactsFolder;
    std::string m_contactsDir;
};

}  // namespace QuorvelMIMEEngineCommon
