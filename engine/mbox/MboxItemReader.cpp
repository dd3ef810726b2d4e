#include "engine/mbox/MboxItemReader.h"

#include "engine/mbox/MBOXEmailAsset.h"
#include "engine/model/ExportSummary.h"
#include "engine/model/IAssetQueryResult.h"
#include "engine/model/UnreadablePath.h"

#include <boost/filesystem/operations.hpp>

#include <utility>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

namespace {

// A message buffer grown beyond this is released after the message, so one
// large message does not pin its memory for the rest of the enumeration.
constexpr std::size_t kKeptMessageCapacity = std::size_t(4) << 20;

}  // namespace

MboxItemReader::MboxItemReader() = default;

MboxItemReader::~MboxItemReader() = default;

int64_t MboxItemReader::progressTotal(const std::string& path) {
    // Progress must never end an export: whatever cannot be read counts 0.
    try {
        boost::system::error_code ec;
        // One query: the size is an error for anything but a regular file.
        const boost::uintmax_t size = fs::file_size(path, ec);
        return ec ? 0 : static_cast<int64_t>(size);
    } catch (...) {
        return 0;
    }
}

int64_t MboxItemReader::countMessages(const std::string& path) {
    try {
        MboxReader reader;
        if (!reader.open(path)) return 0;
        std::vector<char> message;
        int64_t count = 0;
        while (reader.nextMessage(message))
            ++count;
        return count;
    } catch (...) {
        return 0;
    }
}

AssetJob MboxItemReader::nextJob(const std::string& path, Unit unit, Missing missing) {
    if (m_ended) {
        return {};
    }
    if (!m_reader) {
        m_reader = std::make_unique<MboxReader>();
        if (!m_reader->open(path)) {
            // Nothing at the path: an empty mailbox, unless it failed or the
            // file was there when the source was loaded.
            const std::string gone = missing == Missing::Error ? m_reader->nothingThere() : std::string();
            end();
            if (m_readFailure.empty()) {
                m_readFailure = gone;
            }
            return noMoreMessages(path);
        }
    }
    if (!m_reader->nextMessage(m_messageBuffer)) {
        end();  // the file is closed once read, not when its folder goes
    } else {
        std::vector<char> bytes(m_messageBuffer.begin(), m_messageBuffer.end());
        if (m_messageBuffer.capacity() > kKeptMessageCapacity) {
            std::vector<char>().swap(m_messageBuffer);
        }
        const auto size = unit == Unit::Bytes ? static_cast<int64_t>(bytes.size()) : int64_t(1);
        return [bytes = std::make_shared<std::vector<char>>(std::move(bytes)),
                size]() -> std::shared_ptr<IAssetQueryResult> {
            return std::make_shared<AssetQueryResult>(MBOXEmailAsset::fromMessage(std::move(*bytes)), size);
        };
    }
    return noMoreMessages(path);
}

AssetJob MboxItemReader::noMoreMessages(const std::string& path) const {
    if (!m_readFailure.empty()) {
        throw SourceReadError(unreadableFileLogText({path, m_readFailure}));
    }
    return {};
}

void MboxItemReader::end() {
    m_readFailure = m_reader ? m_reader->failure() : std::string();
    m_reader.reset();
    std::vector<char>().swap(m_messageBuffer);
    m_ended = true;
}

void MboxItemReader::reset() {
    m_reader.reset();
    std::vector<char>().swap(m_messageBuffer);
    m_ended = false;
    m_readFailure.clear();
}

}  // namespace QuorvelMIMEEngineCommon
