#include "engine/export/QuorvelLogger.h"

#include "util/CompactText.h"
#include "util/TextConversion.h"
#include "util/Utf8.h"

#include <cstddef>

namespace QuorvelMIMEEngineCommon {

namespace {

constexpr std::size_t kBriefBlockBytes = 64 * 1024;

}  // namespace

QuorvelLogger::QuorvelLogger(const std::string& logFilePath) : m_logFilePath(logFilePath) {
    m_logFile.open(boost::filesystem::path(logFilePath), std::ios::out | std::ios::binary | std::ios::trunc);
    m_logFileOpen = m_logFile.is_open();
    if (!m_logFileOpen) {
        appendBrief(L"The detailed log report could not be created: " + utf8ToWide(logFilePath) + L"\r\n");
    }
}

QuorvelLogger::~QuorvelLogger() {
    try {
        close();
    } catch (...) {
        // Only the notice's allocation can throw; the file is closed by the
        // stream's own destructor.
    }
}

void QuorvelLogger::logMessage(const std::wstring& text, bool toBrief, bool toDetailed) {
    if (toBrief) {
        appendBrief(text);
    }
    if (toDetailed && m_logFileOpen) {
        const std::string bytes = WStringToMultiBytes(text);
        m_logFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!m_logFile) {
            reportWriteFailure();
        }
    }
}

void QuorvelLogger::close() {
    if (!m_logFileOpen) {
        return;
    }
    m_logFileOpen = false;
    // The stream's close flushes its buffer and closes the file, and fails
    // when either does.
    m_logFile.flush();
    const bool flushed = static_cast<bool>(m_logFile);
    m_logFile.close();
    if (!flushed || !m_logFile) {
        reportWriteFailure();
    }
}

void QuorvelLogger::reportWriteFailure() {
    if (m_writeFailureReported) {
        return;
    }
    m_writeFailureReported = true;
    appendBrief(L"\r\nThe detailed log report could not be written completely: " + utf8ToWide(m_logFilePath) + L"\r\n");
}

void QuorvelLogger::appendBrief(const std::wstring& text) {
    for (const wchar_t unit : text) {
        if (m_briefBlocks.empty() || m_briefBlocks.back().size() + compacttext::kMaxUnitBytes > kBriefBlockBytes) {
            m_briefBlocks.emplace_back().reserve(kBriefBlockBytes);
        }
        compacttext::appendUnit(m_briefBlocks.back(), unit);
    }
}

std::wstring QuorvelLogger::briefText() const {
    std::size_t units = 0;
    for (const std::string& block : m_briefBlocks) {
        units += compacttext::unitCount(block);
    }
    std::wstring text;
    text.reserve(units);
    compacttext::Reader reader;
    for (const std::string& block : m_briefBlocks) {
        reader.read(block, text);
    }
    return text;
}

}  // namespace QuorvelMIMEEngineCommon
