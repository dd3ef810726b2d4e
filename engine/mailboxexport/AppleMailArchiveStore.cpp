#include "engine/mailboxexport/AppleMailArchiveStore.h"

#include "engine/mailboxexport/AppleMailArchiveAssetFolder.h"
#include "util/DirectoryWalk.h"
#include "engine/model/AssetCodes.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <boost/filesystem.hpp>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;
using namespace walk;

namespace {

// A name with every character upper-case mapped: two names are equal
// without regard to case (equalsIgnoreCase) when their folded names are equal.
std::wstring foldedName(const std::string& utf8Name) { return upperInvariant(utf8ToWide(utf8Name)); }

bool hasMailboxExtension(const fs::path& entry) {
    return equalsIgnoreCase(entry.extension().string(), std::string_view(".mbox"));
}

// One directory entry of a walked directory.
struct DirectoryEntry {
    fs::path path;
    bool mailbox = false;                     // X.mbox: an export
    bool claimed = false;                     // a plain directory holding the sub-mailboxes of a mailbox beside it
    std::optional<std::size_t> subMailboxes;  // for a mailbox: its plain directory of sub-mailboxes
};

// The status of a path (links followed). A status that cannot be read, for
// anything but a path that leads nowhere (a link to nowhere, an entry gone
// meanwhile), is noted on the folder it belongs to, with the system's words.
fs::file_status statusOrNote(const fs::path& path, AppleMailArchiveAssetFolder& folder) {
    boost::system::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::status_error) {
        folder.noteUnreadable({path.string(), ec.message()});
    }
    return status;
}

}  // namespace

AppleMailArchiveStore::AppleMailArchiveStore(const std::string& path, const std::wstring& name)
    : AssetStoreBase(walk::withoutTrailingSlash(path), name.empty() ? std::wstring(L"Apple Mail Mailbox") : name,
                     StoreKindAppleMailMailbox) {}

int32_t AppleMailArchiveStore::populate(const std::shared_ptr<IProgressPresenter>& presenter,
                                        const std::shared_ptr<ICancelable>& cancel,
                                        const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) {
    if (presenter) {
        presenter->setFilePath(utf8ToWide(m_path));
    }
    if (createRoot) {
        boost::system::error_code ec;
        if (!fs::exists(m_path, ec)) {
            fs::create_directories(m_path);
        }
    }
    auto root = std::make_shared<AppleMailArchiveAssetFolder>(m_path, std::wstring(), selfLink(), nullptr);
    m_root = root;

    if (recurse) {
        walk::VisitedDirectories visited;
        visited.enter(m_path);
        const fs::path chosen(m_path);
        boost::system::error_code ec;
        if (hasMailboxExtension(chosen) && fs::is_regular_file(chosen / "mbox", ec)) {
            // The chosen directory is itself one export: a store with that
            // mailbox, and its sub-mailboxes from the directory beside it.
            try {
                const fs::path subMailboxes = chosen.parent_path() / chosen.stem();
                auto mailbox = std::make_shared<AppleMailArchiveAssetFolder>(
                    subMailboxes.string(), pathToWide(chosen.stem()), selfLink(), root, m_path);
                root->addChildFolder(mailbox);
                if (!cancelRequested(cancel) && fs::is_directory(statusOrNote(subMailboxes, *mailbox)) &&
                    visited.enter(subMailboxes)) {
                    buildArchiveFolderTree(subMailboxes.string(), mailbox, presenter, cancel, visited);
                }
            } catch (...) {
            }
        } else {
            buildArchiveFolderTree(m_path, root, presenter, cancel, visited);
        }
    }

    return finishPopulate(cancel, presenter, reserved);
}

void AppleMailArchiveStore::buildArchiveFolderTree(const std::string& directory,
                                                   const std::shared_ptr<AppleMailArchiveAssetFolder>& parent,
                                                   const std::shared_ptr<IProgressPresenter>& presenter,
                                                   const std::shared_ptr<ICancelable>& cancel,
                                                   walk::VisitedDirectories& visited) {
    try {
        if (presenter) {
            presenter->setCurrentLabel(utf8ToWide(directory));
        }
    } catch (...) {
    }

    // Only directories count; names beginning with "." are ignored. What of
    // the directory cannot be read (the directory itself, or an entry whose
    // kind cannot be read) is noted on its folder, which stays in the tree;
    // the walk goes on with what was read.
    std::vector<DirectoryEntry> entries;
    bool cancelled = false;
    boost::system::error_code listError;
    forEachEntry(
        directory,
        [&](const fs::directory_entry& entry) {
            if (cancelRequested(cancel)) {
                cancelled = true;
                return false;
            }
            const fs::path& path = entry.path();
            if (!isHiddenName(path) && fs::is_directory(statusOrNote(path, *parent))) {
                entries.push_back(DirectoryEntry{path, hasMailboxExtension(path), false, std::nullopt});
            }
            return true;
        },
        listError);
    if (cancelled) {
        return;
    }
    if (listError) {
        parent->noteUnreadable({directory, listError.message()});
    }

    // Each mailbox takes the plain directory named like it (the same name
    // first, then one that differs only in case) as its directory of
    // sub-mailboxes; a directory serves one mailbox only, so it is listed once.
    // The plain directories are looked up by name and by folded name, in
    // directory order, so that a folder of thousands of mailboxes is matched
    // in one pass.
    std::unordered_map<std::string, std::vector<std::size_t>> plainByName;
    std::unordered_map<std::wstring, std::vector<std::size_t>> plainByFoldedName;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].mailbox) {
            const std::string name = entries[i].path.filename().string();
            plainByName[name].push_back(i);
            plainByFoldedName[foldedName(name)].push_back(i);
        }
    }
    const auto claimFirst = [&entries](const auto& index, const auto& key) -> std::optional<std::size_t> {
        const auto found = index.find(key);
        if (found != index.end()) {
            for (std::size_t i : found->second) {
                if (!entries[i].claimed) {
                    entries[i].claimed = true;
                    return i;
                }
            }
        }
        return std::nullopt;
    };
    if (!plainByName.empty()) {
        for (DirectoryEntry& mailbox : entries) {
            if (!mailbox.mailbox) {
                continue;
            }
            const std::string stem = mailbox.path.stem().string();
            mailbox.subMailboxes = claimFirst(plainByName, stem);
            if (!mailbox.subMailboxes) {
                mailbox.subMailboxes = claimFirst(plainByFoldedName, foldedName(stem));
            }
        }
    }

    for (const DirectoryEntry& entry : entries) {
        if (cancelRequested(cancel)) {
            return;
        }
        try {
            // The same export reached again through a link is listed once; a
            // directory of sub-mailboxes beside the link is then a container.
            const bool linkedAgain = entry.mailbox && !visited.enter(entry.path);
            if (linkedAgain && entry.subMailboxes) {
                addContainer(entries[*entry.subMailboxes].path, parent, presenter, cancel, visited);
            } else if (linkedAgain) {
                continue;
            } else if (entry.mailbox) {
                try {  // the mailbox being read; a failing report stops nothing
                    if (presenter) presenter->setCurrentLabel(utf8ToWide(entry.path.string()));
                } catch (...) {
                }
                const fs::path subMailboxes = entry.subMailboxes ? entries[*entry.subMailboxes].path
                                                                 : entry.path.parent_path() / entry.path.stem();
                auto mailbox = std::make_shared<AppleMailArchiveAssetFolder>(
                    subMailboxes.string(), pathToWide(entry.path.stem()), selfLink(), parent, entry.path.string());
                parent->addChildFolder(mailbox);
                mailbox->countItems();
                if (entry.subMailboxes && visited.enter(subMailboxes)) {
                    buildArchiveFolderTree(subMailboxes.string(), mailbox, presenter, cancel, visited);
                }
            } else if (!entry.claimed) {
                addContainer(entry.path, parent, presenter, cancel, visited);
            }
        } catch (...) {
            // One entry that cannot be read hides nothing else.
        }
    }
}

void AppleMailArchiveStore::addContainer(const fs::path& directory,
                                         const std::shared_ptr<AppleMailArchiveAssetFolder>& parent,
                                         const std::shared_ptr<IProgressPresenter>& presenter,
                                         const std::shared_ptr<ICancelable>& cancel,
                                         walk::VisitedDirectories& visited) {
    if (!visited.enter(directory)) {
        return;
    }
    auto container = std::make_shared<AppleMailArchiveAssetFolder>(directory.string(), pathToWide(directory.filename()),
                                                                   selfLink(), parent);
    parent->addChildFolder(container);
    buildArchiveFolderTree(directory.string(), container, presenter, cancel, visited);
}

bool AppleMailArchiveStore::supportsItemType(int32_t) { return false; }

}  // namespace QuorvelMIMEEngineCommon
