#include "engine/providers/OutputStoreProviders.h"

#include "engine/eml/EMLAssetStore.h"
#include "engine/entourage/MSEAssetStore.h"
#include "engine/ical/ICSAssetStore.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/mbox/MBOXAssetStore.h"
#include "engine/model/AssetCodes.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"
#include "engine/vcard/VCFAssetStore.h"

#include <boost/filesystem/path.hpp>

#include <utility>

namespace fs = boost::filesystem;

namespace QuorvelMIMEEngineCommon {

namespace {

// The last element of a path as wide text.
std::wstring lastElement(const std::string& path) { return pathToWide(fs::path(path).filename()); }

// Makes a target store ready: its directory created, its root folder made.
template <class Store>
void populateTarget(const std::shared_ptr<Store>& store) {
    store->populate(nullptr, nullptr, nullptr, true, false);
}

}  // namespace

// ---- General ------------------------------------------------------------------

OutputGeneralFormatStoreProvider::OutputGeneralFormatStoreProvider(std::string outputRoot, bool mergeContacts,
                                                                   bool mergeCalendar, bool contactsInOneFolder,
                                                                   bool calendarInOneFolder, int32_t useEml)
    : m_outputRoot(std::move(outputRoot)),
      m_mergeContacts(mergeContacts),
      m_mergeCalendar(mergeCalendar),
      m_contactsInOneFolder(contactsInOneFolder),
      m_calendarInOneFolder(calendarInOneFolder),
      m_useEml(useEml) {}

std::shared_ptr<IAssetFolderMutable> OutputGeneralFormatStoreProvider::targetFolderFor(
    const std::shared_ptr<IAssetFolder>& source) {
    if (!source) return {};
    const int32_t type = source->folderType();
    if (type == FolderTypeMail && !m_mailStore) {
        const std::string p = makeUniquePath(m_outputRoot, L"Mails", L"");
        if (m_useEml != 0) {
            auto store = std::make_shared<EMLAssetStore>(p);
            populateTarget(store);
            m_mailStore = store;
        } else {
            const std::wstring name = lastElement(p);
            auto store = std::make_shared<MBOXAssetStore>(p, name.empty() ? std::wstring(L"MBOX Store") : name);
            populateTarget(store);
            m_mailStore = store;
        }
    }
    if (type == FolderTypeContacts && !m_contactsStore) {
        const std::string p = makeUniquePath(m_outputRoot, L"Contacts", L"");
        m_contactsStore = std::make_shared<VCFAssetStore>(p, p, std::wstring(), 0, m_mergeContacts);
        populateTarget(m_contactsStore);
    }
    if (type == FolderTypeCalendar && !m_calendarStore) {
        const std::string p = makeUniquePath(m_outputRoot, L"Calendar", L"");
        m_calendarStore = std::make_shared<ICSAssetStore>(p, p, std::wstring(), m_mergeCalendar);
        populateTarget(m_calendarStore);
    }

    switch (source->folderType()) {
    case FolderTypeCalendar:
        return m_calendarInOneFolder ? m_calendarStore->getOrCreateRootFolder(FolderTypeCalendar, true)
                                     : m_calendarStore->folderForSource(source);
    case FolderTypeContacts:
        return m_contactsInOneFolder ? m_contactsStore->getOrCreateRootFolder(FolderTypeContacts, true)
                                     : m_contactsStore->folderForSource(source);
    case FolderTypeMail:
        return m_mailStore->folderForSource(source);
    default:
        return {};
    }
}

std::string OutputGeneralFormatStoreProvider::outputRootPath() { return m_outputRoot; }

// ---- Entourage archive --------------------------------------------------------

OutputMSEStoreProvider::OutputMSEStoreProvider(std::string outputRoot) : m_outputRoot(std::move(outputRoot)) {}

std::shared_ptr<IAssetFolderMutable> OutputMSEStoreProvider::targetFolderFor(
    const std::shared_ptr<IAssetFolder>& source) {
    if (!source) return {};
    if (!m_archiveStore) {
        const std::string p = makeUniquePath(m_outputRoot, L"Outlook Mac Export", L"rge");
        const std::wstring name = lastElement(p);
        auto store = std::make_shared<MSEAssetStore>(p, name.empty() ? std::wstring(L"Entourage Archive") : name);
        populateTarget(store);
        m_archiveStore = store;
    }
    const int32_t type = source->folderType();
    if (type == FolderTypeCalendar || type == FolderTypeContacts)
        return m_archiveStore->getOrCreateRootFolder(type, true);
    return m_archiveStore->folderForSource(source);
}

std::string OutputMSEStoreProvider::outputRootPath() { return m_outputRoot; }

// ---- Apple Mail mailbox export ------------------------------------------------

OutputAMAStoreProvider::OutputAMAStoreProvider(std::string outputRoot) : m_outputRoot(std::move(outputRoot)) {}

std::shared_ptr<IAssetFolderMutable> OutputAMAStoreProvider::targetFolderFor(
    const std::shared_ptr<IAssetFolder>& source) {
    if (!source) return {};
    const int32_t type = source->folderType();
    if (type == FolderTypeMail && !m_mailStore) {
        const std::string p = makeUniquePath(m_outputRoot, L"Mails", L"");
        auto store = std::make_shared<AppleMailArchiveStore>(p, lastElement(p));
        populateTarget(store);
        m_mailStore = store;
    }
    if (type == FolderTypeContacts && !m_contactsStore) {
        const std::string p = makeUniquePath(m_outputRoot, L"Contacts", L"");
        m_contactsStore = std::make_shared<VCFAssetStore>(m_outputRoot, p, std::wstring(), 1, true);
        populateTarget(m_contactsStore);
    }
    if (type == FolderTypeCalendar && !m_calendarStore) {
        const std::string p = makeUniquePath(m_outputRoot, L"Calendar", L"");
        m_calendarStore = std::make_shared<ICSAssetStore>(m_outputRoot, p, std::wstring(), true);
        populateTarget(m_calendarStore);
    }

    switch (type) {
    case FolderTypeMail:
        return m_mailStore->folderForSource(source);
    case FolderTypeContacts:
        return m_contactsStore->getOrCreateRootFolder(FolderTypeContacts, true);
    case FolderTypeCalendar:
        return m_calendarStore->getOrCreateRootFolder(FolderTypeCalendar, true);
    default:
        return {};
    }
}

std::string OutputAMAStoreProvider::outputRootPath() { return m_outputRoot; }

// ---- Choice by target format --------------------------------------------------

std::shared_ptr<IOutputStoreProvider> makeOutputStoreProvider(int32_t targetFormat, const std::string& outputRoot,
                                                              bool mergeContacts, bool mergeCalendar) {
    switch (targetFormat) {
    case TargetFormatAppleMailMailbox:
        return std::make_shared<OutputAMAStoreProvider>(outputRoot);
    case TargetFormatEntourageArchive:
        return std::make_shared<OutputMSEStoreProvider>(outputRoot);
    case TargetFormatMbox:
        return std::make_shared<OutputGeneralFormatStoreProvider>(outputRoot, mergeContacts, mergeCalendar, false,
                                                                  false, 0);
    case TargetFormatEmlGathered:
        return std::make_shared<OutputGeneralFormatStoreProvider>(outputRoot, mergeContacts, mergeCalendar, true, true,
                                                                  1);
    default:  // TargetFormatEmlMirrored and every code not listed
        return std::make_shared<OutputGeneralFormatStoreProvider>(outputRoot, mergeContacts, mergeCalendar, false,
                                                                  false, 1);
    }
}

}  // namespace QuorvelMIMEEngineCommon
