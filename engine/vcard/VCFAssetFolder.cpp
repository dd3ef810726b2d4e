#include "engine/vcard/VCFAssetFolder.h"

#include "engine/ical/ItemFiles.h"
#include "engine/model/AssetCodes.h"
#include "util/NameUtils.h"
#include "util/Utf8.h"
#include "engine/vcard/VCFContactAsset.h"

#include <boost/filesystem/fstream.hpp>

namespace fs = boost::filesystem;

namespace QuorvelMIMEEngineCommon {

VCFAssetFolder::VCFAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                               const std::shared_ptr<AssetFolderBase>& parent, int32_t contactOption,
                               bool mergeIntoOneFile, bool appendMode)
    : AssetFolderBase(0, directoryStemName(path), path, std::move(store), parent, appendMode),
      m_contactOption(contactOption),
      m_mergeIntoOneFile(mergeIntoOneFile)
{
    m_folderType = FolderTypeGeneric;
}

void VCFAssetFolder::countItems()
{
    m_itemCount += countItemFiles(m_path, [this](const std::string& path) { return isItemFile(path); });
    if (m_itemCount > 0)
        m_folderType = FolderTypeContacts;
}

int64_t VCFAssetFolder::progressTotal() { return m_itemCount; }

std::shared_ptr<IAssetQueryResult> VCFAssetFolder::nextAsset()
{
    if (!nextItemFile(m_cursor, m_path, [this](const std::string& path) { return isItemFile(path); }))
        return {};
    return std::make_shared<AssetQueryResult>(std::make_shared<VCFContactAsset>(), 1);
}

void VCFAssetFolder::resetEnumeration() { m_cursor.reset(); }

std::shared_ptr<IAssetFolderMutable> VCFAssetFolder::getOrCreateChildFolder(std::wstring& name, int32_t type)
{
    name = sanitizeItemName(name);
    return findOrMakeChildFolder(name, type, [this](const std::wstring& finalName) -> std::shared_ptr<AssetFolderBase> {
        const fs::path dir = fs::path(m_path) / wideToPath(finalName);
        boost::system::error_code ec;
        if (!fs::exists(dir, ec))
            fs::create_directory(dir);
        return std::make_shared<VCFAssetFolder>(dir.string(), m_store, shared_from_this(), m_contactOption,
                                                m_mergeIntoOneFile, false);
    });
}

int32_t VCFAssetFolder::writeAssetFile(const std::shared_ptr<IAsset>& item, const std::shared_ptr<IProgressPresenter>&,
                                       const std::shared_ptr<ILogger>&, const std::shared_ptr<ICancelable>&)
{
    int32_t result = WriteOk;
    const auto contact = std::dynamic_pointer_cast<IContactAsset>(item);
    if (item && !contact) {
        result = WriteFailed;  // not a contact: nothing this folder can write
    } else if (contact && contact->hasContent()) {
        const std::wstring fileName = itemFileName(item);
        // One file per contact never goes into a file that is already there;
        // merged contacts all go to the folder's one file.
        const fs::path file = m_mergeIntoOneFile ? fs::path(m_path) / wideToPath(fileName)
                                                 : freeItemFilePath(fs::path(m_path), fileName);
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
    if (m_itemCount > 0)
        m_folderType = FolderTypeContacts;
    return result;
}

std::wstring VCFAssetFolder::itemFileName(const std::shared_ptr<IAsset>& item)
{
    if (m_mergeIntoOneFile)
        return m_name + L".vcf";
    return numberedItemFileName(item, m_itemCount + 1, L".vcf");
}

bool VCFAssetFolder::isItemFile(const std::string& path) { return hasItemExtension(path, L".vcf"); }

} // namespace QuorvelMIMEEngineCommon
