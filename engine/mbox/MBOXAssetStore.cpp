#include "engine/mbox/MBOXAssetStore.h"

#include "util/DirectoryWalk.h"
#include "engine/mbox/MBOXAssetFolder.h"
#include "engine/mbox/MboxFormat.h"
#include "engine/model/AssetCodes.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <boost/filesystem.hpp>

#include <vector>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

using namespace walk;

MBOXAssetStore::MBOXAssetStore(const std::string& path, const std::wstring& name)
    : AssetStoreBase(walk::withoutTrailingSlash(path), name.empty() ? std::wstring(L"MBOX Store") : name,
                     StoreKindMbox) {}

int32_t MBOXAssetStore::populate(const std::shared_ptr<IProgressPresenter>& presenter,
                                 const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                                 bool createRoot, bool recurse) {
    if (createRoot) {
        fs::create_directories(m_path);
    }
    if (presenter) {
        presenter->setFilePath(utf8ToWide(m_path));
    }
    // Named after the directory; its own file is <path>/<last element>.mbox.
    auto root = std::make_shared<MBOXAssetFolder>(m_path, std::wstring(), selfLink(), nullptr, false);
    root->countItems();
    m_root = root;

    if (recurse) {
        walk::VisitedDirectories visited;
        visited.enter(m_path);
        buildMboxFolderTree(m_path, root, presenter, cancel, visited);
    }

    return finishPopulate(cancel, presenter, reserved);
}

void MBOXAssetStore::buildMboxFolderTree(const std::string& directory, const std::shared_ptr<MBOXAssetFolder>& parent,
                                         const std::shared_ptr<IProgressPresenter>& presenter,
                                         const std::shared_ptr<ICancelable>& cancel,
                                         walk::VisitedDirectories& visited) {
    try {
        if (presenter) {
            presenter->setCurrentLabel(utf8ToWide(directory));
        }
    } catch (...) {
    }
    const std::vector<fs::path> entries = listDirectory(directory);
    const fs::path ownFile(parent->mboxFilePath());

    // First pass: the mbox files of this directory. The directory's own file
    // (Inbox/Inbox.mbox) is read by the folder of the directory itself and is
    // not listed a second time. Each file found is marked so on its folder:
    // gone at export time, it is an error, not an empty folder.
    for (const fs::path& entry : entries) {
        if (cancelRequested(cancel)) {
            return;
        }
        try {
            if (entry == ownFile) {
                boost::system::error_code ec;
                if (fs::is_regular_file(fs::status(entry, ec)) && !ec) {
                    parent->markMboxFileFound();
                }
                continue;
            }
            if (isHiddenName(entry) || !equalsIgnoreCase(entry.extension().string(), std::string_view(".mbox")) ||
                !isMboxFile(entry.string())) {
                continue;
            }
            auto child = std::make_shared<MBOXAssetFolder>(directory, utf8ToWide(entry.stem().string()), selfLink(),
                                                           parent, false);
            child->setMboxFilePath(entry.string());
            child->markMboxFileFound();
            parent->addChildFolder(child);
            child->countItems();
        } catch (...) {
            // One entry that cannot be read hides nothing else.
        }
    }

    // Second pass: directories of mbox folders, each reading <dir>/<dir>.mbox.
    for (const fs::path& entry : entries) {
        if (cancelRequested(cancel)) {
            return;
        }
        try {
            if (isHiddenName(entry) || !isDirectory(entry) || !visited.enter(entry)) {
                continue;
            }
            auto child = std::make_shared<MBOXAssetFolder>(entry.string(), std::wstring(), selfLink(), parent, false);
            buildMboxFolderTree(entry.string(), child, presenter, cancel, visited);
            // Listed when it holds messages of its own or folders below it.
            if (child->childCount() > 0 || isMboxFile(child->mboxFilePath())) {
                parent->addChildFolder(child);
            }
        } catch (...) {
        }
    }
}

bool MBOXAssetStore::supportsItemType(int32_t) { return false; }

std::shared_ptr<IAssetFolderMutable> MBOXAssetStore::getOrCreateRootFolder(int32_t type, bool) {
    if (type == FolderTypeMail || type == FolderTypeGeneric) {
        return m_root;
    }
    return {};
}

}  // namespace QuorvelMIMEEngineCommon
