#include "engine/model/AssetFolderBase.h"

#include "engine/model/AssetJobs.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace QuorvelMIMEEngineCommon {

namespace {

// Same object, by ownership: also right when the watched object is gone and
// another one took its address.
bool sameOwner(const std::weak_ptr<IAssetFolder>& watched, const std::shared_ptr<IAssetFolder>& folder) {
    return !watched.owner_before(folder) && !folder.owner_before(watched);
}

}  // namespace

AssetFolderBase::AssetFolderBase(int64_t itemCount, std::wstring name, std::string path,
                                 std::weak_ptr<IAssetStoreMutable> store,
                                 const std::shared_ptr<AssetFolderBase>& parent, bool appendMode)
    : m_itemCount(itemCount),
      m_name(std::move(name)),
      m_path(std::move(path)),
      m_store(std::move(store)),
      m_parent(parent),
      m_appendMode(appendMode) {
    if (m_name.empty()) {
        m_name = pathToWide(boost::filesystem::path(m_path).filename());
    }
    if (parent) {
        m_displayPath = parent->displayPath() + L"\\" + m_name;
    } else {
        const std::shared_ptr<IAssetStoreMutable> owner = m_store.lock();
        if (!owner) {
            throw std::runtime_error("A folder without parent needs its store, which no longer exists.");
        }
        m_displayPath = owner->name() + L"\\" + m_name;
    }
}

int32_t AssetFolderBase::folderType() const { return m_folderType; }
int64_t AssetFolderBase::itemCount() const { return m_itemCount; }
std::wstring AssetFolderBase::name() const { return m_name; }
std::wstring AssetFolderBase::displayPath() const { return m_displayPath; }
std::string AssetFolderBase::path() const { return m_path; }

std::shared_ptr<IAssetFolder> AssetFolderBase::parent() const { return m_parent.lock(); }
std::shared_ptr<IAssetStore> AssetFolderBase::store() const { return m_store.lock(); }
std::shared_ptr<IAssetStoreMutable> AssetFolderBase::mutableStore() const { return m_store.lock(); }

void AssetFolderBase::countItems() {}
void AssetFolderBase::markTouched() { m_touched = true; }

std::vector<std::shared_ptr<IAssetFolder>> AssetFolderBase::children() const {
    return {m_children.begin(), m_children.end()};
}

int64_t AssetFolderBase::childCount() const { return static_cast<int64_t>(m_children.size()); }

std::vector<std::shared_ptr<AssetFolderBase>> AssetFolderBase::mutableChildren() const { return m_children; }

std::shared_ptr<IAssetFolder> AssetFolderBase::findChild(const std::wstring& name) { return findChildFolder(name); }

std::shared_ptr<AssetFolderBase> AssetFolderBase::findChildFolder(const std::wstring& name) {
    markTouched();
    for (const auto& child : m_children) {
        if (folderNameEquals(name, child)) {
            return child;
        }
    }
    return {};
}

std::shared_ptr<IAssetFolderMutable> AssetFolderBase::getOrCreateChildFolder(std::wstring&, int32_t) { return {}; }

bool AssetFolderBase::removeChildFolder(const std::wstring& name) {
    const auto found = std::find_if(m_children.begin(), m_children.end(),
                                    [&](const auto& child) { return folderNameEquals(name, child); });
    if (found == m_children.end()) {
        return false;
    }
    m_children.erase(found);
    return true;
}

int32_t AssetFolderBase::writeAssetFile(const std::shared_ptr<IAsset>&, const std::shared_ptr<IProgressPresenter>&,
                                        const std::shared_ptr<ILogger>&, const std::shared_ptr<ICancelable>&) {
    return WriteFailed;
}

void AssetFolderBase::addChildFolder(const std::shared_ptr<AssetFolderBase>& child) {
    if (!child || child.get() == this) {
        return;
    }
    const std::shared_ptr<IAssetStore> childStore = child->store();
    if (!childStore || childStore != store()) {
        return;
    }
    std::shared_ptr<AssetFolderBase> self = shared_from_this();
    if (std::find(m_children.begin(), m_children.end(), child) != m_children.end()) {
        return;
    }
    child->m_parent = self;
    m_children.push_back(child);
}

bool AssetFolderBase::folderNameEquals(const std::wstring& name, const std::shared_ptr<IAssetFolder>& folder) {
    return folder && equalsIgnoreCase(name, folder->name());
}

bool AssetFolderBase::childTypeFits(int32_t childType, int32_t requested) {
    return childType == FolderTypeGeneric || requested == FolderTypeGeneric || requested == FolderTypeStore ||
           childType == requested;
}

ItemPipeline::Prepared AssetFolderBase::prepareForWriting(const std::shared_ptr<IAsset>& item) const {
    return {item, 0};
}

ExportSummary AssetFolderBase::exportAssetsFrom(const std::shared_ptr<IAssetFolder>& source,
                                                const std::shared_ptr<IProgressPresenter>& presenter,
                                                const std::shared_ptr<ILogger>& logger,
                                                const std::shared_ptr<ICancelable>& cancel, ExportSummary given) {
    if (!source || (source->folderType() != m_folderType && m_folderType != FolderTypeGeneric)) {
        return ExportSummary{ExportFailed, 0, 0, WriteOk};
    }

    // A copy starts afresh unless it continues one that filled its target.
    const bool continuing = given.lastWriteResult == WriteTargetFull;
    ExportSummary running = continuing ? given : ExportSummary{ExportCompleted, 0, 0, WriteOk};

    bool itemInHand = false;
    try {
        // Items made ahead when the source, this folder and the thread count
        // allow it; else each item is made when its turn comes. The workers
        // are the export's (made once for all its folders); a copy run
        // outside an export makes its own.
        std::unique_ptr<ExportWorkers> ownWorkers;
        std::optional<ItemPipeline> pipeline;
        IAssetJobSource* const jobs = dynamic_cast<IAssetJobSource*>(source.get());
        const int threads = jobs && takesItemsMadeAhead() ? exportThreadCount() : 1;
        if (threads > 1) {
            try {
                ExportWorkers* workers = ExportWorkers::current();
                if (!workers) {
                    ownWorkers = std::make_unique<ExportWorkers>(threads - 1);
                    workers = ownWorkers.get();
                }
                pipeline.emplace(
                    *jobs, [this](const std::shared_ptr<IAsset>& asset) { return prepareForWriting(asset); },
                    ItemPipeline::limitsFor(workers->size()), *workers);
            } catch (const std::system_error&) {
                // No thread to spare: one thread does it all.
            }
        }
        // A source file that cannot be read ends this folder's copy with
        // errors; the export goes on with the next folder.
        const auto nextItem = [&]() -> std::shared_ptr<IAssetQueryResult> {
            try {
                return pipeline ? pipeline->next() : source->nextAsset();
            } catch (const SourceReadError& error) {
                if (logger) {
                    logger->logMessage(error.logText(), true, true);
                }
                running.status = ExportCompletedWithErrors;
                return nullptr;
            }
        };

        std::shared_ptr<IAssetQueryResult> item = nextItem();
        if (!continuing && presenter) {
            presenter->setCurrentTotal(source->progressTotal());
            presenter->setCurrentLabel(L"Folder: " + source->name());
        }

        while (item) {
            itemInHand = true;
            const std::shared_ptr<IAsset> asset = item->asset();
            const std::wstring description = asset ? asset->description() : std::wstring();
            if (presenter) {
                presenter->advance(item->size());
                presenter->setMessage(description);
            }
            if (logger) {
                logger->logMessage(description, false, true);
            }

            const int32_t result = writeAssetFile(asset, presenter, logger, cancel);
            // Only a written item counts as processed: a failed write and a
            // file that did not open both leave the item out of the target.
            if (result == WriteOk || result == WriteTargetFull) {
                ++running.processedCount;
            } else {
                ++running.skippedCount;
                running.status = ExportCompletedWithErrors;
            }
            itemInHand = false;
            if (result != WriteOk && result != WriteTargetFull && logger) {
                logger->logMessage(L"\r\nERROR : Error occurred while converting this item.", false, true);
            }
            if (logger) {
                logger->logMessage(L"\r\n\r\n", false, true);
            }
            running.lastWriteResult = result;

            if (cancelRequested(cancel)) {
                running.status = ExportCancelled;
                break;
            }
            if (result == WriteTargetFull) {
                running.status = ExportCompletedWithErrors;
                break;
            }
            item = nextItem();
        }
    } catch (const std::exception& error) {
        if (itemInHand) {
            ++running.skippedCount;  // the item in hand was not written
        }
        throw CopyInterruptedError(running, std::current_exception(), error.what());
    } catch (...) {
        if (itemInHand) {
            ++running.skippedCount;
        }
        throw CopyInterruptedError(running, std::current_exception(), "Unknown error.");
    }
    return running;
}

// ---- Which source folder a target folder receives ---------------------------

std::shared_ptr<IAssetFolder> AssetFolderBase::mappedSource() const { return m_mappedSource.lock(); }

bool AssetFolderBase::isMappedFor(const std::shared_ptr<IAssetFolder>& source) const {
    return m_isMapped && source && sameOwner(m_mappedSource, source);
}

bool AssetFolderBase::isMappedForOtherThan(const std::shared_ptr<IAssetFolder>& source) const {
    return m_isMapped && !(source && sameOwner(m_mappedSource, source));
}

void AssetFolderBase::setMappedSource(const std::shared_ptr<IAssetFolder>& source) {
    m_mappedSource = source;
    m_isMapped = static_cast<bool>(source);
}

AssetFolderBase::ChildRequestForSource::ChildRequestForSource(AssetFolderBase& target,
                                                              const std::shared_ptr<IAssetFolder>& source)
    : m_target(target), m_previous(target.m_pendingSource), m_hadPrevious(target.m_hasPendingSource) {
    m_target.m_pendingSource = source;
    m_target.m_hasPendingSource = true;
}

AssetFolderBase::ChildRequestForSource::~ChildRequestForSource() {
    m_target.m_pendingSource = m_previous;
    m_target.m_hasPendingSource = m_hadPrevious;
}

std::wstring AssetFolderBase::uniqueChildNameForPendingSource(const std::wstring& name) const {
    if (!m_hasPendingSource) {
        return name;
    }
    const std::shared_ptr<IAssetFolder> source = m_pendingSource.lock();
    const auto takenByAnotherSource = [&](const std::wstring& candidate) {
        for (const auto& child : m_children) {
            const bool named = equalsIgnoreCase(candidate, child->m_name) ||
                               (!child->m_requestedName.empty() && equalsIgnoreCase(candidate, child->m_requestedName));
            if (named && child->isMappedForOtherThan(source)) {
                return true;
            }
        }
        return false;
    };
    if (!takenByAnotherSource(name)) {
        return name;
    }
    for (unsigned long long n = 1;; ++n) {
        std::wstring candidate = name + L" (" + std::to_wstring(n) + L")";
        if (!takenByAnotherSource(candidate)) {
            return candidate;
        }
    }
}

std::shared_ptr<IAssetFolderMutable> AssetFolderBase::findOrMakeChildFolder(std::wstring& name, int32_t type,
                                                                            const ChildMaker& make) {
    name = uniqueChildNameForPendingSource(name);
    if (const std::shared_ptr<AssetFolderBase> existing = findChildFolder(name)) {
        if (childTypeFits(existing->folderType(), type)) {
            return existing;
        }
        return {};
    }
    std::shared_ptr<AssetFolderBase> child = make(name);
    if (!child) {
        return {};
    }
    child->m_requestedName = name;
    addChildFolder(child);
    return child;
}

}  // namespace QuorvelMIMEEngineCommon
