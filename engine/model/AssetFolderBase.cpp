#include "engine/model/AssetFolderBase.h"

#include "engine/model/AssetJobs.h"
#include "util/CompactText.h"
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

// Takes `child` out of the list filed under `key` in `index` (a map of keys
// to child lists), and the key too once its list is empty.
template <typename Index, typename Key>
void eraseListed(Index& index, const Key& key, const std::shared_ptr<AssetFolderBase>& child) {
    const auto found = index.find(key);
    if (found == index.end()) {
        return;
    }
    auto& list = found->second;
    const auto listed = std::find(list.begin(), list.end(), child);
    if (listed != list.end()) {
        list.erase(listed);
    }
    if (list.empty()) {
        index.erase(found);
    }
}

}  // namespace

AssetFolderBase::AssetFolderBase(int64_t itemCount, std::wstring name, std::string path,
                                 std::weak_ptr<IAssetStoreMutable> store,
                                 const std::shared_ptr<AssetFolderBase>& parent, bool appendMode)
    : m_itemCount(itemCount),
      m_path(std::move(path)),
      m_store(std::move(store)),
      m_parent(parent),
      m_appendMode(appendMode) {
    if (name.empty()) {
        name = pathToWide(boost::filesystem::path(m_path).filename());
    }
    m_name = compacttext::fromWide(name);
    if (parent) {
        m_displayPath = compacttext::fromWide(parent->displayPath() + L"\\" + name);
    } else {
        const std::shared_ptr<IAssetStoreMutable> owner = m_store.lock();
        if (!owner) {
            throw std::runtime_error("A folder without parent needs its store, which no longer exists.");
        }
        m_displayPath = compacttext::fromWide(owner->name() + L"\\" + name);
    }
}

int32_t AssetFolderBase::folderType() const { return m_folderType; }
int64_t AssetFolderBase::itemCount() const { return m_itemCount; }
std::wstring AssetFolderBase::name() const { return ownName(); }
std::wstring AssetFolderBase::ownName() const { return compacttext::toWide(m_name); }
std::wstring AssetFolderBase::displayPath() const { return compacttext::toWide(m_displayPath); }
std::string AssetFolderBase::path() const { return m_path; }

std::shared_ptr<IAssetFolder> AssetFolderBase::parent() const { return m_parent.lock(); }
std::shared_ptr<IAssetStore> AssetFolderBase::store() const { return m_store.lock(); }
std::shared_ptr<IAssetStoreMutable> AssetFolderBase::mutableStore() const { return m_store.lock(); }

void AssetFolderBase::countItems() {}
void AssetFolderBase::markTouched() { m_touched = true; }

std::vector<UnreadablePath> AssetFolderBase::unreadablePaths() const {
    return m_unreadable ? *m_unreadable : std::vector<UnreadablePath>();
}

void AssetFolderBase::noteUnreadable(UnreadablePath unreadable) {
    if (!m_unreadable) m_unreadable = std::make_unique<std::vector<UnreadablePath>>();
    m_unreadable->push_back(std::move(unreadable));
}

std::vector<std::shared_ptr<IAssetFolder>> AssetFolderBase::children() const {
    return {m_children.begin(), m_children.end()};
}

int64_t AssetFolderBase::childCount() const { return static_cast<int64_t>(m_children.size()); }

std::vector<std::shared_ptr<AssetFolderBase>> AssetFolderBase::mutableChildren() const { return m_children; }

std::shared_ptr<IAssetFolder> AssetFolderBase::findChild(const std::wstring& name) { return findChildFolder(name); }

std::shared_ptr<AssetFolderBase> AssetFolderBase::findChildFolder(const std::wstring& name) {
    markTouched();
    const auto& named = listedUnder(childIndex().byName, upperInvariant(name));
    return named.empty() ? nullptr : named.front();
}

std::shared_ptr<IAssetFolderMutable> AssetFolderBase::getOrCreateChildFolder(std::wstring&, int32_t) { return {}; }

bool AssetFolderBase::removeChildFolder(const std::wstring& name) {
    const auto& named = listedUnder(childIndex().byName, upperInvariant(name));
    if (named.empty()) {
        return false;
    }
    const std::shared_ptr<AssetFolderBase> child = named.front();
    m_children.erase(std::find(m_children.begin(), m_children.end(), child));
    unlistChild(child);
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
    if (isChild(child)) {
        return;
    }
    if (const std::shared_ptr<AssetFolderBase> previous = child->m_parent.lock();
        previous && previous != self && previous->isChild(child)) {
        // Listed by two folders, the child reports its mapping to one only.
        previous->m_numberHintsOff = true;
        m_numberHintsOff = true;
    }
    child->m_parent = self;
    m_children.push_back(child);
    listChild(child);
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
        std::optional<ItemPipeline> pipeline;
        IAssetJobSource* const jobs = dynamic_cast<IAssetJobSource*>(source.get());
        const int threads = jobs && takesItemsMadeAhead() ? exportThreadCount() : 1;
        if (threads > 1) {
            try {
                auto prepare = [this](const std::shared_ptr<IAsset>& asset) { return prepareForWriting(asset); };
                if (ExportWorkers* workers = ExportWorkers::current()) {
                    pipeline.emplace(*jobs, std::move(prepare), ItemPipeline::limitsFor(workers->size()), *workers);
                } else {
                    pipeline.emplace(*jobs, std::move(prepare), ItemPipeline::limitsFor(threads - 1));
                }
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
            // What of the item could not be read is named with it; the item
            // is written with the rest, and the copy ends with errors.
            if (asset) {
                const std::vector<UnreadableItemPath> unreadable = asset->unreadablePaths();
                if (!unreadable.empty()) {
                    running.status = ExportCompletedWithErrors;
                }
                if (logger) {
                    for (const UnreadableItemPath& path : unreadable) {
                        logger->logMessage(unreadableLogText(path), true, true);
                    }
                }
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
    // The parent that lists this folder keeps its mapped children by source.
    const std::shared_ptr<AssetFolderBase> self = weak_from_this().lock();
    const std::shared_ptr<AssetFolderBase> parent = m_parent.lock();
    const bool listed = self && parent && parent->isChild(self);
    if (listed) {
        parent->forgetMapping(self);
    }
    const bool wasMapped = m_isMapped;
    m_mappedSource = source;
    m_isMapped = static_cast<bool>(source);
    if (listed) {
        parent->rememberMapping(self);
        if (wasMapped && !m_isMapped && parent->m_index) {
            parent->m_index->numberHints.clear();  // a numbered name it held may be free now
        }
    }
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

std::wstring AssetFolderBase::uniqueChildNameForPendingSource(const std::wstring& name) {
    if (!m_hasPendingSource) {
        return name;
    }
    const std::shared_ptr<IAssetFolder> source = m_pendingSource.lock();
    // A child named so, or made under that name, that holds another source.
    const auto takenByAnotherSource = [&](const std::wstring& key) {
        for (const ChildrenByName* index : {&childIndex().byName, &childIndex().byRequestedName}) {
            for (const auto& child : listedUnder(*index, key)) {
                if (child->isMappedForOtherThan(source)) {
                    return true;
                }
            }
        }
        return false;
    };
    const std::wstring nameKey = upperInvariant(name);
    if (!takenByAnotherSource(nameKey)) {
        return name;
    }

    // "<name> (N)": its key is the name's key, " (", N and ")", as the
    // upper-case mapping leaves blanks, parentheses and digits alone.
    const std::wstring prefix = nameKey + L" (";
    std::wstring key;
    const auto numberedKey = [&](unsigned long long n) -> const std::wstring& {
        key = prefix;
        key += std::to_wstring(n);
        key += L')';
        return key;
    };
    // The N of a key "<name> (N)" (N as std::to_wstring writes it), or 0.
    const auto numberIn = [&](const std::wstring& listedKey) -> unsigned long long {
        if (listedKey.size() < prefix.size() + 2 || listedKey.size() > prefix.size() + 20 ||
            listedKey.compare(0, prefix.size(), prefix) != 0 || listedKey.back() != L')' ||
            listedKey[prefix.size()] == L'0') {
            return 0;
        }
        unsigned long long n = 0;
        for (std::size_t i = prefix.size(); i + 1 < listedKey.size(); ++i) {
            if (listedKey[i] < L'0' || listedKey[i] > L'9') {
                return 0;
            }
            n = n * 10 + static_cast<unsigned long long>(listedKey[i] - L'0');
        }
        return n;
    };

    // Every N below the hint is mapped: taken, unless this source holds it.
    unsigned long long hint = 1;
    if (!m_numberHintsOff) {
        const auto& hints = childIndex().numberHints;
        if (const auto found = hints.find(compacttext::fromWide(nameKey)); found != hints.end()) {
            hint = found->second;
        }
    }
    unsigned long long free = 0;
    if (hint > 1 && source) {
        const auto& bySource = childIndex().byMappedSource;
        if (const auto mine = bySource.find(source); mine != bySource.end()) {
            for (const auto& child : mine->second) {
                for (const std::wstring& listedKey : {upperInvariant(child->ownName()), requestedNameKey(*child)}) {
                    const unsigned long long n = numberIn(listedKey);
                    if (n != 0 && n < hint && (free == 0 || n < free) && !takenByAnotherSource(listedKey)) {
                        free = n;
                    }
                }
            }
        }
    }
    unsigned long long n = hint;
    while (takenByAnotherSource(numberedKey(n))) {
        ++n;
    }
    if (!m_numberHintsOff) {
        // Every N passed over is taken, so mapped.
        childIndexToChange().numberHints[compacttext::fromWide(nameKey)] = n;
    }
    if (free == 0 || n < free) {
        free = n;
    }
    return name + L" (" + std::to_wstring(free) + L")";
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
    if (isChild(child)) {
        // Already here: listed again under the name it now answers to.
        unlistChild(child);
        child->m_requestedName = compacttext::fromWide(name);
        listChild(child);
        return child;
    }
    child->m_requestedName = compacttext::fromWide(name);
    addChildFolder(child);
    return child;
}

// ---- Children by name -----------------------------------------------------------

const AssetFolderBase::ChildIndex& AssetFolderBase::childIndex() const {
    static const ChildIndex none;
    return m_index ? *m_index : none;
}

AssetFolderBase::ChildIndex& AssetFolderBase::childIndexToChange() {
    if (!m_index) {
        m_index = std::make_unique<ChildIndex>();
    }
    return *m_index;
}

const std::vector<std::shared_ptr<AssetFolderBase>>& AssetFolderBase::listedUnder(const ChildrenByName& index,
                                                                                  const std::wstring& key) {
    static const std::vector<std::shared_ptr<AssetFolderBase>> none;
    const auto found = index.find(compacttext::fromWide(key));
    return found == index.end() ? none : found->second;
}

std::wstring AssetFolderBase::requestedNameKey(const AssetFolderBase& child) {
    if (child.m_requestedName.empty()) {
        return {};
    }
    std::wstring key = upperInvariant(compacttext::toWide(child.m_requestedName));
    return key == upperInvariant(child.ownName()) ? std::wstring() : key;
}

bool AssetFolderBase::isChild(const std::shared_ptr<AssetFolderBase>& child) const {
    const auto& named = listedUnder(childIndex().byName, upperInvariant(child->ownName()));
    return std::find(named.begin(), named.end(), child) != named.end();
}

void AssetFolderBase::listChild(const std::shared_ptr<AssetFolderBase>& child) {
    ChildIndex& index = childIndexToChange();
    index.byName[compacttext::fromWide(upperInvariant(child->ownName()))].push_back(child);
    const std::wstring requested = requestedNameKey(*child);
    if (!requested.empty()) {
        index.byRequestedName[compacttext::fromWide(requested)].push_back(child);
    }
    rememberMapping(child);
}

void AssetFolderBase::unlistChild(const std::shared_ptr<AssetFolderBase>& child) {
    if (!m_index) {
        return;  // nothing was ever listed
    }
    const auto unlist = [&](ChildrenByName& index, const std::wstring& key) {
        eraseListed(index, compacttext::fromWide(key), child);
    };
    unlist(m_index->byName, upperInvariant(child->ownName()));
    const std::wstring requested = requestedNameKey(*child);
    if (!requested.empty()) {
        unlist(m_index->byRequestedName, requested);
    }
    if (child->m_isMapped) {
        forgetMapping(child);
        m_index->numberHints.clear();  // a numbered name it held may be free now
    }
}

void AssetFolderBase::rememberMapping(const std::shared_ptr<AssetFolderBase>& child) {
    if (child->m_isMapped) {
        childIndexToChange().byMappedSource[child->m_mappedSource].push_back(child);
    }
}

void AssetFolderBase::forgetMapping(const std::shared_ptr<AssetFolderBase>& child) {
    if (!child->m_isMapped || !m_index) {
        return;
    }
    eraseListed(m_index->byMappedSource, child->m_mappedSource, child);
}

}  // namespace QuorvelMIMEEngineCommon
