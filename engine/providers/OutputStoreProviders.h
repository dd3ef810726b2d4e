#pragma once

#include "engine/model/AssetStoreBase.h"
#include "engine/model/IOutputStoreProvider.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

class AppleMailArchiveStore;
class ICSAssetStore;
class MSEAssetStore;
class VCFAssetStore;

// The target side of one export. Each provider makes its target stores
// directly in the export root the first time a source folder of their kind
// comes by (directory names made unique), populates each once (createRoot,
// no recurse) and keeps them for the export.

// Mail as an EML tree ("Mails", useEml not 0) or as mbox files, contacts as
// vCard files ("Contacts"), calendars as iCalendar files ("Calendar").
class OutputGeneralFormatStoreProvider : public IOutputStoreProvider {
public:
    OutputGeneralFormatStoreProvider(std::string outputRoot, bool mergeContacts, bool mergeCalendar,
                                     bool contactsInOneFolder, bool calendarInOneFolder, int32_t useEml);

    std::shared_ptr<IAssetFolderMutable> targetFolderFor(const std::shared_ptr<IAssetFolder>& source) override;
    std::string outputRootPath() override;

private:
    std::string m_outputRoot;
    std::shared_ptr<AssetStoreBase> m_mailStore;
    std::shared_ptr<ICSAssetStore> m_calendarStore;
    std::shared_ptr<VCFAssetStore> m_contactsStore;
    bool m_mergeContacts;
    bool m_mergeCalendar;
    bool m_contactsInOneFolder;
    bool m_calendarInOneFolder;
    int32_t m_useEml;
};

// One Entourage / Outlook for Mac archive package, "Outlook Mac Export.rge",
// for every kind of folder.
class OutputMSEStoreProvider : public IOutputStoreProvider {
public:
    explicit OutputMSEStoreProvider(std::string outputRoot);

    std::shared_ptr<IAssetFolderMutable> targetFolderFor(const std::shared_ptr<IAssetFolder>& source) override;
    std::string outputRootPath() override;

private:
    std::string m_outputRoot;
    std::shared_ptr<MSEAssetStore> m_archiveStore;
};

// The Apple Mail mailbox export layout ("Mails"), with contacts and calendars
// merged into one file each.
class OutputAMAStoreProvider : public IOutputStoreProvider {
public:
    explicit OutputAMAStoreProvider(std::string outputRoot);

    std::shared_ptr<IAssetFolderMutable> targetFolderFor(const std::shared_ptr<IAssetFolder>& source) override;
    std::string outputRootPath() override;

private:
    std::string m_outputRoot;
    std::shared_ptr<AppleMailArchiveStore> m_mailStore;
    std::shared_ptr<ICSAssetStore> m_calendarStore;
    std::shared_ptr<VCFAssetStore> m_contactsStore;
};

// The provider for a target format code (TargetFormat): 1 the mailbox export
// layout, 2 the Entourage archive package, 5 mbox files in mirrored folders,
// 12 .eml files with every contacts folder and every calendar folder gathered
// in one, and every other code .eml files in mirrored folders (6). The merge
// options reach the vCard and iCalendar stores of the general provider.
std::shared_ptr<IOutputStoreProvider> makeOutputStoreProvider(int32_t targetFormat, const std::string& outputRoot,
                                                              bool mergeContacts, bool mergeCalendar);

}  // namespace QuorvelMIMEEngineCommon
