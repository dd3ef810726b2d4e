#include "engine/vcard/VCFAssetStore.h"

#include "engine/itemfiles/ItemFiles.h"
#include "engine/model/AssetCodes.h"
#include "util/Utf8.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace QuorvelMIMEEngineCommon {

VCFAssetStore::VCFAssetStore(const std::string& path, const std::string& contactsDir, const std::wstring& name,
                             int32_t contactOption, bool mergeContacts)
    : AssetStoreBase(path, name.empty() ? std::wstring(L"VCF Store") : name, StoreKindVcf),
      m_mergeContacts(mergeContacts),
      m_contactOption(contactOption),
      m_contactsDir(contactsDir) {}

int32_t VCFAssetStore::populate(const std::shared_ptr<IProgressPresenter>& presenter,
                                const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                                bool createRoot, bool) {
    if (createRoot) fs::create_directories(fs::path(m_path));

    auto root = std::make_shared<VCFAssetFolder>(m_path, selfLink(), nullptr, m_contactOption, m_mergeContacts, true);
    root->countItems();
    m_root = root;

    buildVcfFolderTree(m_path, root, presenter, cancel);

    return finishPopulate(cancel, presenter, reserved);
}

void VCFAssetStore::buildVcfFolderTree(const std::string& directory, const std::shared_ptr<AssetFolderBase>& parent,
                                       const std::shared_ptr<IProgressPresenter>& presenter,
                                       const std::shared_ptr<ICancelable>& cancel) {
    buildItemFolderTree(directory, parent, presenter, cancel,
                        [this](const std::string& entry, const std::shared_ptr<AssetFolderBase>& under) {
                            return std::make_shared<VCFAssetFolder>(entry, selfLink(), under, m_contactOption,
                                                                    m_mergeContacts, false);
                        });
}

bool VCFAssetStore::supportsItemType(int32_t type) { return type == FolderTypeContacts; }

std::shared_ptr<IAssetFolderMutable> VCFAssetStore::getOrCreateRootFolder(int32_t type, bool create) {
    if ((type == FolderTypeContacts || type == FolderTypeGeneric) && !m_contactsFolder) {
        if (create) {
            fs::create_directories(fs::path(m_contactsDir));
        } else {
            boost::system::error_code ec;
            if (!fs::exists(fs::path(m_contactsDir), ec)) return {};
        }
        auto folder = std::make_shared<VCFAssetFolder>(m_contactsDir, selfLink(), nullptr, m_contactOption,
                                                       m_mergeContacts, true);
        folder->countItems();
        if (m_root) m_root->addChildFolder(folder);
        m_contactsFolder = folder;
    }
    return m_contactsFolder;
}

}  // namespace QuorvelMIMEEngineCommon
