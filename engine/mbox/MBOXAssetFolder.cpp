#include "engine/mbox/MBOXAssetFolder.h"

#include "engine/model/AssetCodes.h"
#include "engine/model/ExportSummary.h"
#include "engine/model/IAssetQueryResult.h"
#include "engine/model/PreparedEmailAsset.h"
#include "util/NameUtils.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <boost/filesystem.hpp>

#include <stdexcept>
#include <utility>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

MBOXAssetFolder::MBOXAssetFolder(const std::string& directory, const std::wstring& name,
                                 std::weak_ptr<IAssetStoreMutable> store,
                                 const std::shared_ptr<AssetFolderBase>& parent, bool appendMode)
    : AssetFolderBase(-1, name, directory, std::move(store), parent, appendMode) {
    m_folderType = FolderTypeMail;
    // The file is named after the folder; without a given name the directory's
    // own bytes are used, so a name that is not valid UTF-8 still finds its file.
    const fs::path dir(directory);
    const std::string fileName = name.empty() ? dir.filename().string() : wideToUtf8(name);
    m_mboxFilePath = (dir / (fileName + ".mbox")).string();
}

MBOXAssetFolder::~MBOXAssetFolder() = default;

void MBOXAssetFolder::setMboxFilePath(std::string path) {
    resetEnumeration();
    closeWriter();
    m_mboxFilePath = std::move(path);
    m_mboxFileFound = false;
}

void MBOXAssetFolder::countItems() {}

int64_t MBOXAssetFolder::progressTotal() { return MboxItemReader::progressTotal(m_mboxFilePath); }

std::shared_ptr<IAssetQueryResult> MBOXAssetFolder::nextAsset() { return runNextAssetJob(*this); }

AssetJob MBOXAssetFolder::nextAssetJob() {
    return m_itemReader.nextJob(m_mboxFilePath, MboxItemReader::Unit::Bytes,
                                m_mboxFileFound ? MboxItemReader::Missing::Error
                                                : MboxItemReader::Missing::EmptyMailbox);
}

void MBOXAssetFolder::resetEnumeration() { m_itemReader.reset(); }

void MBOXAssetFolder::releaseEnumeration() { resetEnumeration(); }

std::shared_ptr<IAssetFolderMutable> MBOXAssetFolder::getOrCreateChildFolder(std::wstring& name, int32_t type) {
    name = sanitizeItemName(name);
    keepClearOfOwnMboxFile(name);
    return findOrMakeChildFolder(name, type, [this](const std::wstring& finalName) -> std::shared_ptr<AssetFolderBase> {
        const fs::path directory = fs::path(m_path) / wideToPath(finalName);
        fs::create_directory(directory);  // an existing directory is no error
        return std::make_shared<MBOXAssetFolder>(directory.string(), finalName, storeLink(), shared_from_this(), false);
    });
}

void MBOXAssetFolder::keepClearOfOwnMboxFile(std::wstring& childName) const {
    if (equalsIgnoreCase(childName, pathToWide(fs::path(m_mboxFilePath).filename()))) {
        childName += L" (1)";
    }
}

bool MBOXAssetFolder::openForAppending() {
    closeWriter();
    m_writer = std::make_unique<std::ofstream>();
    // Unbuffered: each entry goes to the file in one write of its rendered
    // bytes, and a failed write is the entry's own (no buffer holds part of
    // an earlier entry), so no flush per entry is needed.
    m_writer->rdbuf()->pubsetbuf(nullptr, 0);
    m_writer->open(m_mboxFilePath, std::ios::out | std::ios::binary | std::ios::app);
    if (!m_writer->is_open()) {
        m_writer.reset();
        return false;
    }
    return true;
}

void MBOXAssetFolder::closeWriter() {
    if (m_writer && m_writer->is_open()) {
        m_writer->close();
    }
    m_writer.reset();
}

ExportSummary MBOXAssetFolder::exportAssetsFrom(const std::shared_ptr<IAssetFolder>& source,
                                                const std::shared_ptr<IProgressPresenter>& presenter,
                                                const std::shared_ptr<ILogger>& logger,
                                                const std::shared_ptr<ICancelable>& cancel, ExportSummary) {
    if (!m_writer && !openForAppending()) {
        if (logger) {
            logger->logMessage(L"\r\nError while opening file: " + utf8ToWide(m_mboxFilePath), true, true);
        }
        return ExportSummary{ExportFailed, 0, 0, WriteOk};
    }
    ExportSummary result;
    try {
        result = AssetFolderBase::exportAssetsFrom(source, presenter, logger, cancel, ExportSummary{});
    } catch (...) {
        closeWriter();
        throw;
    }
    closeWriter();
    return result;
}

int32_t MBOXAssetFolder::writeAssetFile(const std::shared_ptr<IAsset>& item, const std::shared_ptr<IProgressPresenter>&,
                                        const std::shared_ptr<ILogger>&, const std::shared_ptr<ICancelable>&) {
    const std::shared_ptr<IEmailAsset> email = std::dynamic_pointer_cast<IEmailAsset>(item);
    if (!email || !email->hasContent()) {
        return WriteFailed;
    }
    if (!m_writer) {
        return WriteFailed;  // only a copy (exportAssetsFrom) opens the file
    }
    // The whole entry rendered first (a copy with several threads did it
    // ahead), then written at once.
    std::shared_ptr<PreparedEmailAsset> prepared = std::dynamic_pointer_cast<PreparedEmailAsset>(email);
    if (!prepared) {
        prepared = PreparedEmailAsset::prepare(email, PreparedEmailAsset::Rendering::MboxEntry);
    }
    boost::system::error_code ec;
    const boost::uintmax_t sizeBefore = fs::file_size(m_mboxFilePath, ec);
    const bool sizeKnown = !ec;

    bool written = prepared->writeMboxEntry(*m_writer);
    written = written && m_writer->good();
    if (!written) {
        // Take back what part of the entry reached the file, so that the next
        // entry starts on a line of its own, then carry on with a fresh stream.
        closeWriter();
        if (sizeKnown) {
            fs::resize_file(m_mboxFilePath, sizeBefore, ec);
        }
        openForAppending();
        return WriteFailed;
    }
    return WriteOk;
}

ItemPipeline::Prepared MBOXAssetFolder::prepareForWriting(const std::shared_ptr<IAsset>& item) const {
    return PreparedEmailAsset::prepareForTarget(item, PreparedEmailAsset::Rendering::MboxEntry);
}

std::wstring MBOXAssetFolder::itemFileName(const std::shared_ptr<IAsset>&) {
    throw std::runtime_error("Not implemented.");
}

bool MBOXAssetFolder::isItemFile(const std::string& path) {
    return equalsIgnoreCase(fs::path(path).extension().string(), std::string_view(".mbox"));
}

}  // namespace QuorvelMIMEEngineCommon
