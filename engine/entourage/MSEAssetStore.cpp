#include "engine/entourage/MSEAssetStore.h"

#include "engine/entourage/EntouragePackage.h"
#include "engine/model/AssetCodes.h"
#include "util/Utf8.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace QuorvelMIMEEngineCommon {

namespace {
const wchar_t* const kMail = L"Mail";
const wchar_t* const kContacts = L"Contacts";
const wchar_t* const kCalendar = L"Calendar";
}  // namespace

MSEAssetStore::MSEAssetStore(const std::string& packagePath, const std::wstring& name)
    : AssetStoreBase(packagePath, name.empty() ? std::wstring(L"Entourage Archive") : name, StoreKindEntourageArchive) {
}

int32_t MSEAssetStore::populate(const std::shared_ptr<IProgressPresenter>& presenter,
                                const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                                bool createRoot, bool) {
    const fs::path package(m_path);
    if (createRoot) {
        fs::create_directories(package);
        fs::create_directories(package / "Mail");
        fs::create_directories(package / "Contacts");
        fs::create_directories(package / "Calendar");
        createEntourageArchivePackage(m_path);
    }
    if (presenter) presenter->setFilePath(utf8ToWide(m_path));

    auto root = std::make_shared<MSEMailAssetFolder>(m_path, std::wstring(), selfLink(), nullptr, false);
    m_root = root;

    const std::string mailDir = (package / "Mail").string();
    auto mail = std::make_shared<MSEMailAssetFolder>(mailDir, std::wstring(), selfLink(), root, true);
    root->addChildFolder(mail);
    buildMseMailFolderTree(mailDir, mail, presenter, cancel);

    auto contacts = std::make_shared<MSEVCFAssetFolder>((package / "Contacts").string(), selfLink(), root);
    contacts->countItems();
    root->addChildFolder(contacts);

    auto calendar = std::make_shared<MSEICSAssetFolder>((package / "Calendar").string(), selfLink(), root);
    calendar->countItems();
    root->addChildFolder(calendar);

    m_mailRoot = root->findChildFolder(kMail);
    m_contactsRoot = root->findChildFolder(kContacts);
    m_calendarRoot = root->findChildFolder(kCalendar);

    return finishPopulate(cancel, presenter, reserved);
}

void MSEAssetStore::buildMseMailFolderTree(const std::string& directory, const std::shared_ptr<AssetFolderBase>& parent,
                                           const std::shared_ptr<IProgressPresenter>& presenter,
                                           const std::shared_ptr<ICancelable>& cancel) {
    try {
        if (presenter) presenter->setCurrentLabel(utf8ToWide(directory));
        for (fs::directory_iterator it{fs::path(directory)}, end; it != end; ++it) {
            if (cancelRequested(cancel)) return;
            if (!fs::is_directory(it->path())) continue;
            const std::string entry = it->path().string();
            auto child = std::make_shared<MSEMailAssetFolder>(entry, std::wstring(), selfLink(), parent, false);
            parent->addChildFolder(child);
            child->countItems();
            buildMseMailFolderTree(entry, child, presenter, cancel);
        }
    } catch (...) {
        // The rest of this directory is dropped; what was linked stays.
    }
}

bool MSEAssetStore::supportsItemType(int32_t type) { return type == FolderTypeCalendar || type == FolderTypeContacts; }

std::shared_ptr<IAssetFolderMutable> MSEAssetStore::getOrCreateRootFolder(int32_t type, bool create) {
    if (create) {
        const fs::path package(m_path);
        fs::create_directories(package);
        createEntourageArchivePackage(m_path);
        if (m_root) {
            if (!m_mailRoot && type == FolderTypeMail) {
                fs::create_directories(package / "Mail");
                auto mail = std::make_shared<MSEMailAssetFolder>((package / "Mail").string(), std::wstring(),
                                                                 selfLink(), m_root, true);
                m_root->addChildFolder(mail);
                m_mailRoot = m_root->findChildFolder(kMail);
            }
            if (!m_contactsRoot && type == FolderTypeContacts) {
                fs::create_directories(package / "Contacts");
                auto contacts =
                    std::make_shared<MSEVCFAssetFolder>((package / "Contacts").string(), selfLink(), m_root);
                m_root->addChildFolder(contacts);
                m_contactsRoot = m_root->findChildFolder(kContacts);
            }
            if (!m_calendarRoot && type == FolderTypeCalendar) {
                fs::create_directories(package / "Calendar");
                auto calendar =
                    std::make_shared<MSEICSAssetFolder>((package / "Calendar").string(), selfLink(), m_root);
                m_root->addChildFolder(calendar);
                m_calendarRoot = m_root->findChildFolder(kCalendar);
            }
        }
    }
    switch (type) {
    case FolderTypeCalendar:
        return m_calendarRoot;
    case FolderTypeMail:
        return m_mailRoot;
    case FolderTypeContacts:
        return m_contactsRoot;
    default:
        return {};
    }
}

std::shared_ptr<IAssetFolderMutable> MSEAssetStore::folderForSource(const std::shared_ptr<IAssetFolder>& source) {
    if (!source) return {};
    switch (source->folderType()) {
    case FolderTypeCalendar:
        return m_calendarRoot;
    case FolderTypeContacts:
        return m_contactsRoot;
    case FolderTypeMail:
        return mirrorFolderPath(source, m_mailRoot);
    default:
        return {};
    }
}

}  // namespace QuorvelMIMEEngineCommon
