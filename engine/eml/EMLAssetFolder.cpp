#include "engine/eml/EMLAssetFolder.h"

#include "engine/eml/EMLEmailAsset.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/IAssetQueryResult.h"
#include "engine/model/PreparedEmailAsset.h"
#include "util/NameUtils.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

namespace {

bool isHidden(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.empty() && name[0] == '.';
}

// Every byte of the file; false when it cannot be opened or read.
bool readWholeFile(const fs::path& file, std::vector<char>& content) {
    std::ifstream in(file.string(), std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

EMLAssetFolder::EMLAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                               const std::shared_ptr<AssetFolderBase>& parent, bool appendMode)
    : EMLAssetFolder(path, pathToWide(fs::path(path).stem()), std::move(store), parent, appendMode) {}

EMLAssetFolder::EMLAssetFolder(const std::string& path, const std::wstring& name,
                               std::weak_ptr<IAssetStoreMutable> store, const std::shared_ptr<AssetFolderBase>& parent,
                               bool appendMode)
    : AssetFolderBase(0, name, path, std::move(store), parent, appendMode) {
    m_folderType = FolderTypeMail;
}

EMLAssetFolder::~EMLAssetFolder() = default;

// The entry is a message the enumeration yields: not hidden, named ".eml" in
// any case, and something that can be read as a file (not a directory, not a
// dangling link). The count and the enumeration use this one test, so that a
// folder whose messages are named "X.EML" is counted and listed, not dropped.
bool EMLAssetFolder::isMessageEntry(const fs::path& entry) {
    if (isHidden(entry) || !isItemFile(entry.string())) {
        return false;
    }
    boost::system::error_code ec;
    const fs::file_status status = fs::status(entry, ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

void EMLAssetFolder::countItems() {
    boost::system::error_code ec;
    fs::directory_iterator it(m_path, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (isMessageEntry(it->path())) {
            ++m_itemCount;
        }
    }
}

int64_t EMLAssetFolder::progressTotal() { return m_itemCount; }

std::shared_ptr<IAssetQueryResult> EMLAssetFolder::nextAsset() { return runNextAssetJob(*this); }

AssetJob EMLAssetFolder::nextAssetJob() {
    if (!m_enumerating) {
        m_cursor = fs::directory_iterator(m_path);  // an error starting the listing is raised
        m_enumerating = true;
    }
    boost::system::error_code ec;
    while (m_cursor != fs::directory_iterator()) {
        const fs::path entry = m_cursor->path();
        m_cursor.increment(ec);
        if (ec) {
            m_cursor = fs::directory_iterator();  // the listing broke off: end after this entry
        }
        // A dangling link or a directory named like a message is no message;
        // the enumeration goes on with the next entry.
        if (!isMessageEntry(entry)) {
            continue;
        }
        return [entry]() -> std::shared_ptr<IAssetQueryResult> {
            // A file that cannot be read still yields an item, without
            // content, so the copy reports it instead of losing it without a word.
            std::vector<char> content;
            if (!readWholeFile(entry, content)) {
                content.clear();
            }
            return std::make_shared<AssetQueryResult>(std::make_shared<EMLEmailAsset>(std::move(content)), 1);
        };
    }
    m_enumerating = false;
    return {};
}

void EMLAssetFolder::resetEnumeration() {
    m_cursor = fs::directory_iterator();
    m_enumerating = false;
}

std::shared_ptr<IAssetFolderMutable> EMLAssetFolder::getOrCreateChildFolder(std::wstring& name, int32_t type) {
    name = sanitizeItemName(name);
    return findOrMakeChildFolder(name, type, [this](const std::wstring& finalName) -> std::shared_ptr<AssetFolderBase> {
        const fs::path directory = fs::path(m_path) / wideToPath(finalName);
        boost::system::error_code ec;
        if (!fs::exists(fs::status(directory, ec))) {
            fs::create_directory(directory);
        }
        return std::make_shared<EMLAssetFolder>(directory.string(), finalName, storeLink(), shared_from_this(), false);
    });
}

int32_t EMLAssetFolder::writeAssetFile(const std::shared_ptr<IAsset>& item, const std::shared_ptr<IProgressPresenter>&,
                                       const std::shared_ptr<ILogger>&, const std::shared_ptr<ICancelable>&) {
    const std::shared_ptr<IEmailAsset> email = std::dynamic_pointer_cast<IEmailAsset>(item);
    if (!email || !email->hasContent()) {
        return WriteFailed;
    }
    // Never replace a file: take the next free number.
    fs::path file;
    for (;;) {
        file = fs::path(m_path) / wideToPath(itemFileName(item));
        boost::system::error_code ec;
        const fs::file_status status = fs::symlink_status(file, ec);
        if (fs::status_known(status) && !fs::exists(status)) {
            break;
        }
        if (ec && ec != boost::system::errc::no_such_file_or_directory) {
            return WriteCouldNotOpen;  // the directory cannot be read
        }
        ++m_itemCount;
    }

    std::ofstream out(file.string(), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return WriteCouldNotOpen;
    }
    bool written = false;
    try {
        written = email->writeMime(out);
    } catch (...) {
        // A cut-off message must not pass for a whole one, nor an empty file.
        out.close();
        boost::system::error_code ec;
        fs::remove(file, ec);
        throw;
    }
    out.close();
    written = written && !out.fail();
    ++m_itemCount;
    if (!written) {
        // A cut-off message must not pass for a whole one.
        boost::system::error_code ec;
        fs::remove(file, ec);
        return WriteFailed;
    }
    return WriteOk;
}

ItemPipeline::Prepared EMLAssetFolder::prepareForWriting(const std::shared_ptr<IAsset>& item) const {
    return PreparedEmailAsset::prepareForTarget(item, PreparedEmailAsset::Rendering::Mime);
}

std::wstring EMLAssetFolder::itemFileName(const std::shared_ptr<IAsset>& item) {
    const std::wstring name = item ? item->name() : std::wstring();
    return name + L"_" + std::to_wstring(static_cast<long long>(m_itemCount + 1)) + L".eml";
}

bool EMLAssetFolder::isItemFile(const std::string& path) {
    return equalsIgnoreCase(fs::path(path).extension().string(), std::string_view(".eml"));
}

}  // namespace QuorvelMIMEEngineCommon
