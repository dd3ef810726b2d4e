#include "engine/vcard/VCFAssetFolder.h"

#include "engine/itemfiles/ItemFiles.h"
#include "engine/model/AssetCodes.h"
#include "util/Utf8.h"
#include "engine/vcard/VCFContactAsset.h"

#include <boost/filesystem/fstream.hpp>

namespace fs = boost::filesystem;

namespace QuorvelMIMEEngineCommon {

VCFAssetFolder::VCFAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                               const std::shared_ptr<AssetFolderBase>& parent, int32_t contactOption,
                               bool mergeIntoOneFile, bool appendMode)
    : ItemFileFolder(path, std::move(store), parent, appendMode, FolderTypeContacts, L".vcf"),
      m_contactOption(contactOption),
      m_mergeIntoOneFile(mergeIntoOneFile) {}

std::shared_ptr<IAsset> VCFAssetFolder::makeItem() { return std::make_shared<VCFContactAsset>(); }

std::shared_ptr<AssetFolderBase> VCFAssetFolder::makeChildFolder(const std::string& directory) {
    return std::make_shared<VCFAssetFolder>(directory, m_store, shared_from_this(), m_contactOption, m_mergeIntoOneFile,
                                            false);
}

int32_t VCFAssetFolder::writeAssetFile(const std::shared_ptr<IAsset>& item, const std::shared_ptr<IProgressPresenter>&,
                                       const std::shared_ptr<ILogger>&, const std::shared_ptr<ICancelable>&) {
    int32_t result = WriteOk;
    const auto contact = std::dynamic_pointer_cast<IContactAsset>(item);
    if (item && !contact) {
        result = WriteFailed;  // not a contact: nothing this folder can write
    } else if (contact && contact->hasContent()) {
        const std::wstring fileName = itemFileName(item);
        // One file per contact never goes into a file that is already there;
        // merged contacts all go to the folder's one file.
        const fs::path file =
            m_mergeIntoOneFile ? fs::path(m_path) / wideToPath(fileName) : freeItemFilePath(fs::path(m_path), fileName);
        fs::ofstream out(file, std::ios::binary | std::ios::app);
        if (!out) {
            result = WriteCouldNotOpen;
        } else {
            const bool ok = contact->writeVCard(out, m_contactOption);
            out.close();
            result = ok && !out.fail() ? WriteOk : WriteFailed;
            ++m_itemCount;
        }
    }
    takeItemTypeWhenFilled();
    return result;
}

std::wstring VCFAssetFolder::itemFileName(const std::shared_ptr<IAsset>& item) {
    if (m_mergeIntoOneFile) return ownName() + L".vcf";
    return numberedFileName(item);
}

}  // namespace QuorvelMIMEEngineCommon
